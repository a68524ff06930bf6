#include "core/BooleanParameter.h"

BooleanParameter::BooleanParameter (const juce::String& idSpec,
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
    // The kind text that switches have always reported; no code reads it.
    typeName = "TimeParameter";
}

void BooleanParameter::setLimits (double, double)
{
    Parameter::setLimits (0.0, 1.0);
}

juce::String BooleanParameter::valueToText (double x) const
{
    return x < 0.5 ? minText : maxText;
}
