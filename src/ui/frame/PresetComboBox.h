#pragma once

#include "ui/frame/LookAndFeelContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset selector of the top bar, with the state the preset menu is enabled from (written by
    the editor's refresh). */
class PresetComboBox : public juce::ComboBox
{
public:
    PresetComboBox() : juce::ComboBox (juce::String()) {}

    /** Interface scale the box is laid out for. */
    float scale = 1.0f;

    /** Width the box keeps whatever room the top bar has; -1 for none. */
    int fixedWidth = -1;

    bool currentIsUserPreset = false;
    bool currentUserPresetInUse = false;
    bool presetModified = false;
    bool userPresetsAvailable = false;
    bool defaultPresetOverridden = false;

    LookAndFeelContextMenu menuLookAndFeel;
};
