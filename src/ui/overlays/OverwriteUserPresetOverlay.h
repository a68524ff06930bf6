#pragma once

#include "ui/overlays/AddUserPresetOverlay.h"

/** Saves the current settings over the current user preset, perhaps under a new name: the field
    starts with the preset's name, and a name is accepted when it is that name exactly or one no
    preset has in any letter case. Confirming sends "overwriteUserPresetOverlay_add". */
class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    OverwriteUserPresetOverlay (ParamController& controller, const juce::String& currentPresetName);

protected:
    juce::String keptName (const juce::String& name) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteUserPresetOverlay)
};
