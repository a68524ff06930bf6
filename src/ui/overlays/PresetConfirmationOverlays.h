#pragma once

#include "ui/overlays/ConfirmationOverlay.h"

/** Asks before the current settings become the default preset; sends
    "overwriteDefaultPresetOverlay_overwrite". */
class OverwriteDefaultPresetOverlay : public ConfirmationOverlay
{
public:
    OverwriteDefaultPresetOverlay();
};

/** Asks before the current user preset is deleted, naming it; sends
    "deleteUserPresetOverlay_delete". The editor deletes only while the current preset still has
    the name asked about. */
class DeleteUserPresetOverlay : public ConfirmationOverlay
{
public:
    explicit DeleteUserPresetOverlay (const juce::String& nameOfPreset);

    /** The name the question shows. */
    const juce::String presetName;
};

/** Asks before the default preset goes back to the factory's; sends
    "revertDefaultPresetOverlay_revert". */
class RevertDefaultPresetOverlay : public ConfirmationOverlay
{
public:
    RevertDefaultPresetOverlay();
};

/** Tells that no user preset slot is free; "Ok" only closes it. */
class CannotCreatePresetOverlay : public ConfirmationOverlay
{
public:
    CannotCreatePresetOverlay();

protected:
    /** The only button, which closes the notice. */
    juce::TextButton& okButton { cancelButton };
};
