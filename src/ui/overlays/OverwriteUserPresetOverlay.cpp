/*
 * Opens the preset dialog with the current name filled in and ready to confirm, and tests names
 * with the current slot passed along.
 */
#include "ui/overlays/OverwriteUserPresetOverlay.h"

#include "core/ParamController.h"

OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (ParamController& controller, const juce::String& currentPresetName)
    : AddUserPresetOverlay ("OVERWRITE USER PRESET",
                            "You are about to overwrite the user preset.",
                            "Overwrite preset",
                            "overwriteUserPresetOverlay_",
                            controller)
{
    // The field is filled without a change notification, so the name and the enabled button are
    // set by hand.
    presetName = currentPresetName;
    presetNameEditor.setText (currentPresetName, false);
    confirmButton.setEnabled (true);
}

juce::String OverwriteUserPresetOverlay::keptName (const juce::String& name) const
{
    // The current preset may keep its name, also one stored before the rule.
    const auto current = paramController->getParamManager().currentSlot.load();
    return paramController->acceptablePresetName (name, current);
}
