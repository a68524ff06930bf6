#pragma once

#include "core/Parameter.h"

/** A gain in dB. The DSP sees only the linear gain of the rounded value. */
class DecibelParameter : public Parameter
{
public:
    DecibelParameter (const juce::String& idSpec,
                      const juce::String& name,
                      const juce::String& label,
                      int decimals,
                      const juce::String& aliasSpec,
                      int flags,
                      double minimum,
                      double maximum,
                      double defaultValue);

    /** exp (dB · ln (10) / 20) of the value rounded to its decimals. */
    double getProcessingValue() const override;

    bool hasLinearSnapSteps() const override { return false; }
};
