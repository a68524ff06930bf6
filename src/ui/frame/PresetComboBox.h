#pragma once

#include "ui/frame/LookAndFeelContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset selector of the top bar. A plain click opens the preset list; a popup click opens
    the preset menu, whose chosen item goes to the editor's menu handler. The editor's refresh sets
    the flags the menu is enabled from. */
class PresetComboBox : public juce::ComboBox
{
public:
    PresetComboBox();
    ~PresetComboBox() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    /** Lays the box out again for a changed interface scale; the same scale changes nothing. */
    virtual void setScale (float newScale);

    /** The preset menu for the current flags, in the menu's look. */
    juce::PopupMenu buildPresetMenu();

    /** Width the box keeps whatever room the top bar has; -1 for none. */
    int fixedWidth = -1;

    LookAndFeelContextMenu menuLookAndFeel;

    /** The live values differ from the selected preset. */
    bool resetEnabled = false;
    /** The selected preset is a user preset. */
    bool userPresetSelected = false;
    /** The selected user preset is stored and may be deleted. */
    bool deleteEnabled = false;
    /** User presets exist: the menu offers more than the reset. */
    bool presetManagementEnabled = false;
    /** The default state differs from the factory one. */
    bool revertDefaultEnabled = false;
    float requestedScale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
