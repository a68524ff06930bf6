#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The picture of a mouse on the settings page "Sliders": a toggle that tells which mouse button
    drags the knobs continuously and which one steps them. On: the left button drags freely. */
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override;

    void resized() override {}
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    /** The caption drawn left of the mouse and the one drawn right of it. */
    juce::String getLeftCaption() const;
    juce::String getRightCaption() const;

    /** The outline of a computer mouse with its cable, wheel and button split, about 254 by 475
        units, filled with non-zero winding. */
    static juce::Path makeMouseSymbol();

private:
    juce::Path mouseSymbol;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseToggleButton)
};
