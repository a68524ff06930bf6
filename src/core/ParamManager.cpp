/*
 * Moves parameter state between the live list, the preset slots, the A and B records and XML
 * preset elements. Capturing copies live values into records. Applying goes the other way in a
 * fixed order: custom settings first, since they may be refused, then values, then the range rule.
 * XML is read into and written from records, with the live parameters used only to convert between
 * text and number, so reading an element changes nothing live until its record is applied.
 */
#include "core/ParamManager.h"

#include "core/NumberText.h"
#include "core/SafeXml.h"

#include <cmath>

ParamManager::ParamManager (int parameterCount, int factorySlotCount, int userSlotCount)
    : ParamList (parameterCount)
    , factoryCount (juce::jmax (0, factorySlotCount))
    , userCount (juce::jmax (0, userSlotCount))
    , recordA (parameterCount)
    , recordB (parameterCount)
{
    createPresetSlots();
}

void ParamManager::createPresetSlots()
{
    const PresetSlot empty (getParameterCount());
    slots.assign ((size_t) (factoryCount + userCount), empty);
    referenceSlots.assign ((size_t) (factoryCount + userCount), empty);
}

int ParamManager::getPresetNumber (int slot) const noexcept
{
    if (slot < 0 || slot >= (int) slots.size())
        return -1;

    // With 22 factory slots, slot 0 gives 1, slot 21 gives 22, slot 22 gives 1000 and slot 41
    // gives 1019.
    return slot < factoryCount ? slot + 1 : slot - factoryCount + 1000;
}

int ParamManager::getSlotForPresetNumber (int number) const noexcept
{
    // Worked out in 64 bits so that a number near the limits of int cannot overflow. With 22
    // factory and 20 user slots, 1019 gives slot 41, while 1020 gives 42 and so -1, as does 0.
    const int64_t slot = number >= 1000 ? (int64_t) number - 1000 + factoryCount : (int64_t) number - 1;
    return slot >= 0 && slot < (int64_t) slots.size() ? (int) slot : -1;
}

//==============================================================================
void ParamManager::captureInto (PresetSlot& record) const
{
    for (int i = 0; i < record.valueCount; ++i)
    {
        const double v = getParameter (i).getValue();

        // A NaN in the record counts as different.
        if (! (v == record.values[(size_t) i]))
        {
            record.values[(size_t) i] = v;
            record.changed = true;
        }

        record.present[(size_t) i] = true;
    }

    // Copied without a comparison: a difference in custom settings alone does not raise the
    // changed mark.
    record.customSettings = customSettings;
}

void ParamManager::captureValues()
{
    if (currentSlot >= 0 && currentSlot < (int) slots.size())
        captureInto (slots[(size_t) currentSlot]);

    // While linked, both records follow the live state, so A and B start out equal when the link
    // is dropped.
    if (linked)
    {
        captureInto (recordA);
        captureInto (recordB);
    }
    else
    {
        captureInto (bActive ? recordB : recordA);
    }
}

bool ParamManager::canTakeCustomSettings (const CustomSettings& settings, bool merge) const
{
    return merge ? customSettingsFit (customSettings, settings) : customSettingsFit (settings);
}

bool ParamManager::takeCustomSettings (const CustomSettings& settings, bool merge)
{
    if (! canTakeCustomSettings (settings, merge))
    {
        customSettingsRefused = true;
        return false;
    }

    if (! merge)
    {
        customSettings = settings;
        return true;
    }

    // The check above has already measured the merged result. Live keys a and b with new keys b
    // and c end as the old a, the new b and c.
    for (const auto& [key, text] : settings)
        customSettings[key] = text;

    return true;
}

bool ParamManager::applyRecord (const PresetSlot& slot, bool respectPresetFlag, bool withDefaults)
{
    // A partial record adds its custom settings to the live ones, which may then be too many.
    if (! takeCustomSettings (slot.customSettings, slot.partial))
        return false;

    for (int i = 0; i < getParameterCount(); ++i)
    {
        auto& parameter = getParameter (i);

        if (respectPresetFlag && (parameter.getFlags() & Parameter::notSetByPresets) != 0)
            continue;

        // In a partial record an index past valueCount counts as absent; that test comes first so
        // that present is not read beyond its end.
        if (slot.partial && ! (i < slot.valueCount && slot.present[(size_t) i]))
            continue;

        parameter.setValue (true, slot.getValue (i));

        if (withDefaults)
            parameter.setDefaultValue (slot.getDefault (i));
    }

    // Runs last because the rule may depend on both the driving parameter and the custom settings,
    // which are in place only now.
    followRanges();
    return true;
}

bool ParamManager::applyPresetSlot (const PresetSlot& slot)
{
    return applyRecord (slot, true, true);
}

bool ParamManager::applyValues (const PresetSlot& slot)
{
    return applyRecord (slot, false, false);
}

bool ParamManager::applySlotWithDefaults (const PresetSlot& slot)
{
    // Passes false even for a partial record: the live settings are replaced, not merged, and the
    // loop below ignores the present marks too.
    if (! takeCustomSettings (slot.customSettings, false))
        return false;

    for (int i = 0; i < getParameterCount(); ++i)
    {
        auto& parameter = getParameter (i);
        parameter.setValue (true, slot.getValue (i));
        parameter.setDefaultValue (slot.getDefault (i));
    }

    followRanges();
    return true;
}

void ParamManager::setRangeRule (int drivingParameter, std::function<void()> rule)
{
    // Installing a rule does not run it; call followRanges to bring the ranges in line at once.
    rangeRuleDriver = drivingParameter;
    rangeRule = std::move (rule);
}

void ParamManager::followRanges()
{
    if (rangeRule != nullptr)
        rangeRule();
}

void ParamManager::followRangesAfterEdit (int index)
{
    if (index == rangeRuleDriver)
        followRanges();
}

void ParamManager::restoreFactoryPreset()
{
    if (currentSlot < 0 || currentSlot >= (int) slots.size() || currentSlot >= (int) referenceSlots.size())
        return;

    auto& slot = slots[(size_t) currentSlot];
    // A copy, not a reference, since the next line overwrites the slot and its name.
    const auto oldName = slot.name;
    slot = referenceSlots[(size_t) currentSlot];

    if (slot.name != oldName)
        namesChanged = true;

    applySlotWithDefaults (slot);

    // Factory slots 1 and up keep their marks; the default slot and user slots start afresh.
    if (currentSlot == 0 || currentSlot >= factoryCount)
    {
        // The assignment above also copied the reference's marks. With 22 factory slots, slots 1
        // to 21 keep those, while slot 0 and slots 22 and up are cleared here.
        slot.changed = false;
        slot.used = false;
    }

    if (currentSlot == 0)
        defaultStored = false;
}

//==============================================================================
bool ParamManager::liveStateEquals (const PresetSlot& record) const
{
    // The comparison is exact, so a record must hold a value just as the parameter does, which is
    // why applyPresetElement rounds what it reads. A NaN on either side counts as different.
    for (int i = 0; i < getParameterCount(); ++i)
        if (getParameter (i).getValue() != record.getValue (i))
            return false;

    return customSettings == record.customSettings;
}

bool ParamManager::abStatesEqual() const
{
    return liveStateEquals (bActive ? recordA : recordB);
}

bool ParamManager::isPresetModified() const
{
    if (currentSlot < 0 || currentSlot >= (int) slots.size() || currentSlot >= (int) referenceSlots.size())
        return false;

    const auto& reference = referenceSlots[(size_t) currentSlot];

    if (slots[(size_t) currentSlot].name != reference.name)
        return true;

    return ! liveStateEquals (reference);
}

const juce::String& ParamManager::getCustomSetting (const juce::String& key) const
{
    // Static so that a missing key can be answered by reference. A reference to a found text
    // points into the live map and lasts only until that entry is replaced or removed.
    static const juce::String none;
    const auto found = customSettings.find (key);
    return found != customSettings.end() ? found->second : none;
}

//==============================================================================
void ParamManager::writePresetValues (const PresetSlot& slot, juce::XmlElement& element, bool withLogical) const
{
    auto isWritten = [] (const Parameter& parameter)
    {
        return (parameter.getFlags() & Parameter::notSaved) == 0 && juce::XmlElement::isValidXmlName (parameter.getId());
    };

    for (int i = 0; i < getParameterCount(); ++i)
    {
        const auto& parameter = getParameter (i);

        if (isWritten (parameter))
            element.setAttribute (parameter.getId(), parameter.valueToText (slot.getValue (i)));
    }

    // Written after the parameters, so a key equal to a parameter id replaces that attribute.
    for (const auto& [key, text] : slot.customSettings)
        if (juce::XmlElement::isValidXmlName (key))
            element.setAttribute (key, text);

    if (! withLogical)
        return;

    // An existing child is reused, so writing into the same element again does not add a second
    // one.
    auto* logical = SafeXml::findChildIgnoringCase (element, "logical");

    if (logical == nullptr)
        logical = element.createNewChildElement ("logical");

    for (int i = 0; i < getParameterCount(); ++i)
    {
        const auto& parameter = getParameter (i);
        const double v = slot.getValue (i);

        // NaN and infinity are left out of the exact numbers; only their value text is written.
        if (isWritten (parameter) && std::isfinite (v))
            logical->setAttribute (parameter.getId(), v);
    }
}

void ParamManager::applyPresetElement (PresetSlot& slot, const juce::XmlElement& element) const
{
    const auto* logical = SafeXml::findChildIgnoringCase (element, "logical");
    slot.partial = SafeXml::readBoolText (element.getStringAttribute ("_Partial_"));

    // The text attribute first (its reader falls back to the live value), then the exact number
    // of "logical" (0 when it holds none).
    auto readNamed = [&] (const Parameter& parameter, const juce::String& attributeName, double& v)
    {
        if (attributeName.isEmpty())
            return false;

        if (element.hasAttribute (attributeName) && parameter.textToValue (element.getStringAttribute (attributeName), v))
            return true;

        if (logical != nullptr && logical->hasAttribute (attributeName))
        {
            // An unreadable number still counts as found: "abc" gives 0.0, and the short name is
            // then not tried.
            if (! NumberText::readLeadingDouble (logical->getStringAttribute (attributeName), v))
                v = 0.0;

            return true;
        }

        return false;
    };

    for (int i = 0; i < getParameterCount(); ++i)
    {
        const auto& parameter = getParameter (i);
        // Starts from the record's own value, which therefore stays when the element does not name
        // the parameter.
        double v = slot.getValue (i);
        bool found = readNamed (parameter, parameter.getId(), v);

        if (! found && parameter.hasShortName())
            found = readNamed (parameter, parameter.getShortName(), v);

        // Stored as the parameter will hold it, so that a preset applied is not already modified.
        if (found)
            v = parameter.roundToTextStep (v);

        if (i < slot.valueCount)
        {
            if (v != slot.values[(size_t) i])
            {
                slot.values[(size_t) i] = v;
                slot.changed = true;
            }

            // In a full element every parameter counts as present, named or not. In a partial one
            // only those named do, and applyRecord skips the rest.
            slot.present[(size_t) i] = found || ! slot.partial;
        }
    }

    CustomSettings stored;

    for (const auto& key : customKeys)
        if (element.hasAttribute (key))
            stored[key] = element.getStringAttribute (key);

    // A full preset starts from the defaults, so a key it lacks does not keep the record's earlier
    // text. A partial one starts empty because applyRecord merges it over the live settings, where
    // defaults would overwrite keys the element never named.
    slot.customSettings = slot.partial ? CustomSettings() : defaultCustomSettings;

    // Settings larger than a state may carry would make every later save of this state one that
    // cannot be read back: an element holding them (never one of ours) gives its values only.
    if (customSettingsFit (slot.customSettings, stored))
        for (auto& [key, value] : stored)
            slot.customSettings[key] = std::move (value);

    slot.used = true;
}
