#include "ui/overlays/OverwriteUserPresetOverlay.h"

#include "core/ParamController.h"

OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (ParamController& controller, const juce::String& currentPresetName)
    : AddUserPresetOverlay ("OVERWRITE USER PRESET",
                            "You are about to overwrite the user preset.",
                            "Overwrite preset",
                            "overwriteUserPresetOverlay_",
                            controller)
{
    presetName = currentPresetName;
    presetNameEditor.setText (currentPresetName, false);
    confirmButton.setEnabled (true);
}

bool OverwriteUserPresetOverlay::isAcceptableName (const juce::String& name) const
{
    // The field filters what is typed; the current name may be one stored before that rule and
    // is still kept.
    if (name.isEmpty())
        return false;

    if (! paramController->presetNameExists (name, true))
        return true;

    // Keeping the current name is fine; another preset's name, in any case, is not.
    const RecursiveMutex::ScopedLock sl (paramController->getLock());
    const auto& manager = paramController->getParamManager();
    const auto current = manager.currentSlot.load();
    return current >= 0 && current < (int) manager.slots.size() && manager.slots[(size_t) current].name == name;
}
