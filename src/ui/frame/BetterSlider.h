#pragma once

#include "ui/frame/ParamManagerComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The ruler drawn around a knob; laid out for an interface scale of its own. */
class RotaryRuler : public juce::Component
{
public:
    float scale = 1.0f;
};

/** The knob: a slider bound to a parameter, laid out for the editor's interface scale. */
class BetterSlider : public juce::Slider,
                     public ParamManagerComponent
{
public:
    BetterSlider() = default;

    void attachParameter (Parameter* p, int index) override
    {
        parameter = p;
        parameterIndex = index;
    }

    /** The knob snaps to its parameter's snap points unless told otherwise. */
    bool snapByDefault = false;

    /** Interface scale the knob is laid out for; the editor stores it and lays the knob out. */
    float scale = 1.0f;

    RotaryRuler ruler;
};
