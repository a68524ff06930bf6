#pragma once

#include "ui/overlays/NameEntryOverlay.h"

class ParamController;

/** Asks for the name of a new user preset made from the current settings. A name is accepted
    when it is not blank and no preset has it in any letter case. Confirming stores the name in
    presetName and sends "addUserPresetOverlay_add"; the editor then saves the preset. */
class AddUserPresetOverlay : public NameEntryOverlay
{
public:
    AddUserPresetOverlay (const juce::String& titleText, ParamController& controller);

    /** The confirmed name as the preset keeps it (trimmed, runs of blanks folded); the editor
        reads it when the action string arrives. */
    juce::String presetName;

protected:
    AddUserPresetOverlay (const juce::String& titleText,
                          const juce::String& messageText,
                          const juce::String& confirmText,
                          const juce::String& prefix,
                          ParamController& controller);

    bool isAcceptableName (const juce::String& name) const override;
    void confirm (const juce::String& name) override;

    /** The name the preset would keep (ParamController::acceptablePresetName), or an empty
        string when it is refused. */
    virtual juce::String keptName (const juce::String& name) const;

    /** The name field by its own name. */
    BetterTextEditor& presetNameEditor { nameEditor };

    /** The action string sent is this prefix + "add". */
    const juce::String actionPrefix;
    ParamController* const paramController;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddUserPresetOverlay)
};
