#include "core/FrequencyParameter.h"

#include "core/NumberText.h"

#include <cmath>

namespace
{
// Up to here frequencies are whole Hz, above it tenths of a kHz.
constexpr double kiloHertzThreshold = 2500.0;
} // namespace

FrequencyParameter::FrequencyParameter (const juce::String& idSpec,
                                        const juce::String& nameToUse,
                                        const juce::String& aliasSpec,
                                        double minimumValue,
                                        double maximumValue,
                                        double defaultToUse)
    : Parameter (idSpec,
                 nameToUse,
                 "Hz",
                 0,
                 aliasSpec,
                 dependsOnSampleRate,
                 minimumValue,
                 maximumValue,
                 defaultToUse)
{
    FrequencyParameter::setLimits (minimumValue, maximumValue);
    normalisedValue = FrequencyParameter::convertToNormalised (getValue());
}

void FrequencyParameter::setLimits (double newMinimum, double newMaximum)
{
    Parameter::setLimits (newMinimum, newMaximum);
    logMinimum = std::log (newMinimum);
    logMaximum = std::log (newMaximum);
}

double FrequencyParameter::getProcessingValue() const
{
    const double v = getValue();

    if (v <= kiloHertzThreshold)
        return roundToDecimals (0, v);

    return roundToDecimals (1, v / 1000.0) * 1000.0;
}

double FrequencyParameter::convertFromNormalised (float normalised) const
{
    if (! (normalised > 0.0f))
        return minimum;

    if (normalised >= 1.0f)
        return maximum;

    return std::exp (logMinimum + (double) normalised * (logMaximum - logMinimum));
}

float FrequencyParameter::convertToNormalised (double x) const
{
    const double span = logMaximum - logMinimum;
    const double t = (std::log (limit (x, minimum, maximum)) - logMinimum) / span;

    // A range that does not lie above zero has no logarithmic scale.
    if (! std::isfinite (t))
        return 0.0f;

    return (float) t;
}

juce::String FrequencyParameter::valueToScaledText (double x, bool scaled) const
{
    if (x <= minimum && minText.isNotEmpty())
        return minText;

    if (x >= maximum && maxText.isNotEmpty())
        return maxText;

    if (x <= kiloHertzThreshold)
        return NumberText::formatRounded (x);

    const double kiloHertz = roundToDecimals (1, x / 1000.0);

    if (scaled)
        return NumberText::formatFixed (kiloHertz, 1);

    return NumberText::formatRounded (kiloHertz * 1000.0);
}

juce::String FrequencyParameter::valueToText (double x) const
{
    return valueToScaledText (x, false);
}

juce::String FrequencyParameter::valueToTextWithLabel (double x) const
{
    const bool showsLimitText = (x <= minimum && minText.isNotEmpty()) || (x >= maximum && maxText.isNotEmpty());

    if (label.isEmpty() || showsLimitText)
        return valueToScaledText (x, true);

    return valueToScaledText (x, true) + (x > kiloHertzThreshold ? " kHz" : " Hz");
}

bool FrequencyParameter::textToValue (const juce::String& text, double& out) const
{
    return readFrequency (text, out, false);
}

bool FrequencyParameter::userTextToValue (const juce::String& text, double& out) const
{
    return readFrequency (text, out, true);
}

bool FrequencyParameter::readFrequency (const juce::String& text, double& out, bool typed) const
{
    double x = 0.0;

    if (NumberText::readLeadingDouble (text.replaceCharacter (',', '.'), x))
    {
        const double thousandfold = x * 1000.0;

        if (text.containsAnyOf ("kK"))
            x = thousandfold;
        else if (typed && x < minimum && thousandfold >= minimum && thousandfold <= maximum)
            x = thousandfold;

        if (std::isfinite (x))
        {
            out = x;
            return true;
        }

        out = getValue();
        return false;
    }

    // Frequencies have no centre text.
    return readNumberOrAlias (text, out, false);
}
