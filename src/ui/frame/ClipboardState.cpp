#include "ui/frame/ClipboardState.h"

#include "core/NumberText.h"
#include "core/ParamController.h"
#include "core/ProductIdentity.h"
#include "core/SafeXml.h"
#include "platform/WellFormedUtf8.h"

#include <cmath>

namespace
{
const char* const partialAttribute = "_Partial_";

/** The value a pasted text gives a parameter, or false when it gives none: unreadable, or the
    same as the live value as far as the parameter's text tells them apart (a copied state holds
    the texts, so a value between two texts pastes back as it was). */
bool readPastedValue (const Parameter& parameter, const juce::String& text, double& out)
{
    double v = 0.0;

    if (! parameter.textToValue (text, v) || ! std::isfinite (v))
        return false;

    v = juce::jlimit (parameter.getMinimum(), parameter.getMaximum(), v);

    if (parameter.valueToText (v) == parameter.valueToText (parameter.getValue()))
        return false;

    out = v;
    return true;
}

/** readPastedState; tooLarge tells a text refused because its custom settings would leave the
    live ones larger than a state may carry. */
std::unique_ptr<juce::XmlElement> readPasted (ParamController& controller, const juce::String& text, bool& tooLarge)
{
    tooLarge = false;

    // Measured on the stored bytes before anything is copied: a clipboard can hold any amount,
    // and malformed UTF-8 that the string's own character walks would read past the end of.
    if (WellFormedUtf8::storedSize (text.toRawUTF8()) > SafeXml::maxSmallDocumentBytes)
        return nullptr;

    const auto pasted = SafeXml::parse (SafeXml::withWellFormedUtf8 (text).trim(), SafeXml::maxSmallDocumentBytes);

    if (pasted == nullptr || pasted->getTagName() != productStateTagName())
        return nullptr;

    // Partial: the parameters the text does not name keep their values, and so do custom keys.
    auto state = std::make_unique<juce::XmlElement> (productStateTagName());
    state->setAttribute (partialAttribute, 1);

    const RecursiveMutex::ScopedLock sl (controller.getLock());
    const auto& manager = controller.getParamManager();

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        const auto& parameter = manager.getParameter (i);
        const auto id = parameter.getId();

        // Only what a copied state holds.
        if ((parameter.getFlags() & Parameter::notSaved) != 0 || ! juce::XmlElement::isValidXmlName (id)
            || ! pasted->hasAttribute (id))
            continue;

        double v = 0.0;

        // Written back as an exact number, which every parameter's text rules read as it is.
        if (readPastedValue (parameter, pasted->getStringAttribute (id), v))
            state->setAttribute (id, NumberText::formatGeneral (v, 17));
    }

    CustomSettings changes;

    for (const auto& key : manager.customKeys)
        if (pasted->hasAttribute (key) && pasted->getStringAttribute (key) != manager.getCustomSetting (key))
            changes[key] = pasted->getStringAttribute (key);

    // Pastes add up custom settings: each must leave a state that copies, saves and restores whole.
    if (! manager.canTakeCustomSettings (changes, true))
    {
        tooLarge = true;
        return nullptr;
    }

    for (const auto& [key, value] : changes)
        state->setAttribute (key, value);

    const auto name = controller.acceptablePresetName (pasted->getStringAttribute (presetNameAttribute));

    if (name.isNotEmpty())
        state->setAttribute (presetNameAttribute, name);

    return state;
}
} // namespace

juce::String ClipboardState::commandShortcutText (juce::juce_wchar key)
{
   #if JUCE_MAC
    const juce::String command ("Cmd+");
   #else
    const juce::String command ("Ctrl+");
   #endif
    return command + juce::String::charToString (juce::CharacterFunctions::toUpperCase (key));
}

juce::String ClipboardState::copyMenuText()
{
    return "Copy State (" + commandShortcutText ('C') + ")";
}

juce::String ClipboardState::pasteMenuText()
{
    return "Paste State (" + commandShortcutText ('V') + ")";
}

namespace ClipboardState
{
juce::String makeStateText (const ParamController& controller)
{
    juce::XmlElement state (productStateTagName());
    controller.writeCurrentValuesToXml (state);
    return state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<juce::XmlElement> readPastedState (ParamController& controller, const juce::String& text)
{
    bool tooLarge = false;
    return readPasted (controller, text, tooLarge);
}

PasteResult applyPastedState (ParamController& controller, const juce::String& text)
{
    PasteResult result;
    const RecursiveMutex::ScopedLock sl (controller.getLock());
    const auto state = readPasted (controller, text, result.tooLarge);

    if (state == nullptr)
        return result;

    result.recognised = true;

    // Only the partial mark: the text repeats the live state and names no new preset.
    if (state->getNumAttributes() <= 1)
        return result;

    result.presetSlot = controller.applyStateXml (*state, false);
    result.applied = true;
    return result;
}
} // namespace ClipboardState
