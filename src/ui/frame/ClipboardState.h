#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class ParamController;

/** The plug-in's state as one line of text (copied, pasted, shared by mail), and the reading of
    such a text when it comes back. A pasted text comes from anywhere, so it is read as untrusted:
    what it may change is limited to what a copied state holds, and each value is read by its own
    parameter's rules. */
namespace ClipboardState
{
/** A shortcut with the command key as this platform's keyboard labels it: "Ctrl+C" on Linux and
    Windows, "Cmd+C" on macOS. */
juce::String commandShortcutText (juce::juce_wchar key);

/** The menu items that copy and paste the state, naming their shortcuts: "Copy State (Ctrl+C)". */
juce::String copyMenuText();
juce::String pasteMenuText();

/** The live state: the state element on one line, without an XML declaration or a line break. */
juce::String makeStateText (const ParamController& controller);

/** The parts of a pasted text that may be applied, as a partial state element: the parameters it
    names by id (each read by the parameter's own text rules, kept within its range, and left out
    when it reads as the live value), the custom-model keys it holds that differ from the live
    ones, and its `_preset_name`. nullptr when the text is no state of this product (larger than
    shared text may be, refused by SafeXml, or with another root element), or when its custom
    settings would leave the live ones larger than a state may carry
    (ParamManager::canTakeCustomSettings). */
std::unique_ptr<juce::XmlElement> readPastedState (ParamController& controller, const juce::String& text);

/** What a paste did. */
struct PasteResult
{
    /** The text was a state of this product (even one that changed nothing). */
    bool recognised = false;

    /** Something changed: values (one undo step), a new preset, or both. */
    bool applied = false;

    /** The user slot of the preset the text's name made, or -1. */
    int presetSlot = -1;

    /** Refused, nothing changed: its custom settings would make the state larger than a state
        may be. */
    bool tooLarge = false;
};

/** Reads a pasted text and applies what it may change: the values as one undo step, and a new user
    preset in a free user slot when the text names one that ParamController::acceptablePresetName
    accepts. A text that is no state changes nothing; neither does one that only repeats the live
    state without a new preset name. */
PasteResult applyPastedState (ParamController& controller, const juce::String& text);
} // namespace ClipboardState
