/*
 * Supplies the contents of four fixed dialogs; the classes add no behaviour here. Each constructor
 * packs its texts, message, button labels, size and button placement into one braced list for
 * ConfirmationOverlay. The entries have no names at the call, so their order is what gives them
 * meaning: swapping two strings still compiles but puts them in the wrong place.
 */
#include "ui/overlays/PresetConfirmationOverlays.h"

// "present" and the revert dialog's "Yes, Delete" are the product's own wording.

OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay()
    : ConfirmationOverlay ({ "OVERWRITE DEFAULT PRESET",
                             "You are about to overwrite the default preset. Are you sure?\n"
                             "(the default present can be reset to factory any time).",
                             "overwriteDefaultPresetOverlay_overwrite",
                             "Yes, overwrite",
                             "Cancel",
                             330.5f,
                             140.5f,
                             ButtonPlacement::wide })
{
}

// The base is built before presetName, so the question has to be put together from the parameter,
// not the member. The closing true is an entry the other three dialogs leave at its default.
DeleteUserPresetOverlay::DeleteUserPresetOverlay (const juce::String& nameOfPreset)
    : ConfirmationOverlay ({ "DELETE USER PRESET",
                             "You are about to delete \"" + nameOfPreset + "\", are you sure?",
                             "deleteUserPresetOverlay_delete",
                             "Yes, Delete",
                             "Cancel",
                             320.5f,
                             110.5f,
                             ButtonPlacement::narrow,
                             true }),
      presetName (nameOfPreset)
{
}

RevertDefaultPresetOverlay::RevertDefaultPresetOverlay()
    : ConfirmationOverlay ({ "REVERT DEFAULT PRESET",
                             "You are about to revert your default preset back to the factory setting, are you sure?",
                             "revertDefaultPresetOverlay_revert",
                             "Yes, Delete",
                             "Cancel",
                             360.5f,
                             140.5f,
                             ButtonPlacement::narrow })
{
}

// The message and the confirm label are empty, and "Ok" stands in the cancel entry, the button the
// header's okButton refers to. A click on it therefore confirms nothing.
CannotCreatePresetOverlay::CannotCreatePresetOverlay()
    : ConfirmationOverlay ({ "ALL USER PRESET SLOTS IN USE",
                             "All available preset slots are already in use. You'll have to delete at least one preset before "
                             "creating a new one.",
                             {},
                             {},
                             "Ok",
                             320.5f,
                             110.5f,
                             ButtonPlacement::single })
{
}
