#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button drawn for an interface scale; the owner sets the scale and repaints. */
class ScalableButton : public juce::Button
{
public:
    explicit ScalableButton (const juce::String& name = {}) : juce::Button (name) {}

    float scale = 1.0f;
};
