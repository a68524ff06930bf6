#pragma once

#include "core/Parameter.h"

/** A switch with two states and a text for each ("Off|On", "Shelf|Bell"): range 0..1, two
    steps, no label. Built with the arguments of Parameter. */
class BooleanParameter : public Parameter
{
public:
    using Parameter::Parameter;

    /** The kind text that switches have always reported; no code reads it. */
    juce::String getTypeName() const override { return "TimeParameter"; }

    int getNumSteps() const override { return 2; }

    /** The range stays 0..1 whatever is asked. */
    void setLimits (double newMinimum, double newMaximum) override;

    /** The minimum's text below 0.5, the maximum's text from 0.5 on. */
    juce::String valueToText (double x) const override;
};
