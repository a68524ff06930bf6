/*
 * Passes a typed name through the controller's check, and uses that one result both to allow
 * confirming and as the name handed over.
 */
#include "ui/overlays/AddUserPresetOverlay.h"

#include "core/ParamController.h"

AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& titleText, ParamController& controller)
    : AddUserPresetOverlay (titleText,
                            "You are about to create a new global user preset.",
                            "Create preset",
                            "addUserPresetOverlay_",
                            controller)
{
}

// The controller is kept as a plain pointer and asked at each name check, so it must outlive the
// overlay.
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& titleText,
                                            const juce::String& messageText,
                                            const juce::String& confirmText,
                                            const juce::String& prefix,
                                            ParamController& controller)
    : NameEntryOverlay (titleText, messageText, "New preset name:", confirmText, "presetNameEditor"),
      actionPrefix (prefix),
      paramController (&controller)
{
}

juce::String AddUserPresetOverlay::keptName (const juce::String& name) const
{
    return paramController->acceptablePresetName (name);
}

bool AddUserPresetOverlay::isAcceptableName (const juce::String& name) const
{
    return keptName (name).isNotEmpty();
}

void AddUserPresetOverlay::confirm (const juce::String& name)
{
    // Set before the action goes out, because its receiver reads presetName: "  My   Pad " is
    // stored as "My Pad" unless refused.
    presetName = keptName (name);
    sendActionMessage (actionPrefix + "add");
    // Sent last, so the action is already posted when closing is requested.
    sendChangeMessage();
}
