// The whole parameter state in and out of ParamController as one unit: the state element (host
// state, copy and share texts), its apply as one undo step (operation results, pasted and shared
// texts, the host state), and the snapshots the smart-operations preview is built on.

#include "core/ParamController.h"

#include "core/ProductIdentity.h"
#include "core/SafeXml.h"

#include <utility>

void ParamController::writeCurrentValuesToXml (juce::XmlElement& element) const
{
    const RecursiveMutex::ScopedLock sl (lock);
    PresetSlot live (parameterCount);
    paramManager->captureInto (live);
    paramManager->writePresetValues (live, element, false);
}

bool ParamController::applyPresetXml (const juce::XmlElement& element, bool resetUnlisted)
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;
    const auto step = makeUndoStep (valuesUndoStep);

    // Where the parameters the element does not name start from; a partial element never
    // changes them.
    const bool partial = SafeXml::readBoolText (element.getStringAttribute ("_Partial_"));
    PresetSlot record (parameterCount);

    for (int i = 0; i < parameterCount; ++i)
    {
        const auto& parameter = m.getParameter (i);
        const bool reset = resetUnlisted && ! partial && (parameter.getFlags() & Parameter::notSaved) == 0;
        record.values[(size_t) i] = reset ? parameter.getResetValue() : parameter.getValue();
    }

    m.applyPresetElement (record, element);

    // A partial element adds its custom settings to the live ones, which may then be too many.
    if (! m.applyValues (record))
        return false;

    pushUndoStep (step);
    refreshMarks();
    return true;
}

int ParamController::applyStateXml (const juce::XmlElement& element, bool resetUnlisted)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (! applyPresetXml (element, resetUnlisted) || ! element.hasAttribute (presetNameAttribute))
        return -1;

    // A name the rule refuses, or one a preset has already (a text pasted twice), makes no
    // preset; neither does a full set of user slots.
    const auto name = acceptablePresetName (element.getStringAttribute (presetNameAttribute));

    if (name.isEmpty())
        return -1;

    const int slot = findFreeUserPresetSlot();

    if (slot < 0)
        return -1;

    // Undo first leaves the new preset for the one that was current, then takes back the values.
    const bool recording = undoEnabled;
    recordUndoStep (presetUndoStep);

    if (! saveAsUserPreset (slot, name))
    {
        if (recording)
            undoHistory.removeNewest();

        // Asked for by the state itself: the user is told why it was not made.
        unsavedStatePreset = { name, paramManager->storeFault };
        return -1;
    }

    return slot;
}

ParamController::UnsavedStatePreset ParamController::takeUnsavedStatePreset()
{
    const RecursiveMutex::ScopedLock sl (lock);
    return std::exchange (unsavedStatePreset, {});
}

void ParamController::resetToFactoryState()
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;

    m.slots = m.referenceSlots;
    m.namesChanged = true;

    if (m.currentSlot != 0)
    {
        m.currentSlot = 0;
        m.currentSlotChanged = true;
    }

    const PresetSlot factoryDefault = m.slots.empty() ? PresetSlot (parameterCount) : m.slots[0];
    m.bActive = false;
    m.applySlotWithDefaults (factoryDefault);
    m.recordA = factoryDefault;
    m.recordB = factoryDefault;
    m.linked = true;
    refreshMarks();
}

void ParamController::captureValuesInto (PresetSlot& snapshot) const
{
    const RecursiveMutex::ScopedLock sl (lock);
    paramManager->captureInto (snapshot);
}

bool ParamController::applyValuesWithUndo (const PresetSlot& record)
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto step = makeUndoStep (valuesUndoStep);

    if (! paramManager->applyValues (record))
        return false;

    pushUndoStep (step);
    refreshMarks();
    return true;
}
