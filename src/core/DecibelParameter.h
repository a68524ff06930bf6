#pragma once

#include "core/Parameter.h"

/** A gain in dB (label "dB"), built with the arguments of Parameter. The DSP sees only the
    linear gain of the rounded value. */
class DecibelParameter : public Parameter
{
public:
    using Parameter::Parameter;

    juce::String getTypeName() const override { return "DecibelParameter"; }

    /** exp (dB · ln (10) / 20) of the value rounded to its decimals. */
    double getProcessingValue() const override;

    bool hasLinearSnapSteps() const override { return false; }
};
