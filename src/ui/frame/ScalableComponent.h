#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component drawn for an interface scale; the owner sets the scale, then lays it out and
    repaints it. */
class ScalableComponent : public juce::Component
{
public:
    using juce::Component::Component;

    float scale = 1.0f;
};
