#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The caption printed above a knob ("FREQ", "GAIN", ...): the knob's component name, placed,
    scaled and faded with its owner by the editor. */
class ControlLabel : public juce::Label
{
public:
    ControlLabel() = default;
    ~ControlLabel() override = default;

    float scale = 1.0f;

    /** The captioned control; not owned. */
    juce::Component* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlLabel)
};
