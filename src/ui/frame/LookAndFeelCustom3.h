#pragma once

#include "ui/frame/LookAndFeelCustom.h"

/** Buttons and labels on the dark field image: a button gets a thin rounded outline that
    brightens under the mouse and is full strength while pressed. */
class LookAndFeelCustom3 : public LookAndFeelCustom
{
public:
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
};
