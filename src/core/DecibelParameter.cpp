#include "core/DecibelParameter.h"

#include <cmath>

DecibelParameter::DecibelParameter (const juce::String& idSpec,
                                    const juce::String& nameToUse,
                                    const juce::String& labelToUse,
                                    int decimalCount,
                                    const juce::String& aliasSpec,
                                    int flagBits,
                                    double minimumValue,
                                    double maximumValue,
                                    double defaultToUse)
    : Parameter (idSpec,
                 nameToUse,
                 labelToUse,
                 decimalCount,
                 aliasSpec,
                 flagBits,
                 minimumValue,
                 maximumValue,
                 defaultToUse)
{
    typeName = "DecibelParameter";
}

double DecibelParameter::getProcessingValue() const
{
    static const double decibelsToLog = std::log (10.0) / 20.0;
    return std::exp (roundToPrecision (getValue()) * decibelsToLog);
}
