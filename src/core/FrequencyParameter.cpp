/*
 * Maps frequencies between Hz, a logarithmic 0..1 scale and text. Rounding and display share one
 * threshold, so the processed value agrees with the number shown. Both text readers go through
 * readFrequency, which tries a number first and the alias texts only when there is none.
 */
#include "core/FrequencyParameter.h"

#include "core/NumberText.h"

#include <cmath>

namespace
{
// Up to here frequencies are whole Hz, above it tenths of a kHz.
constexpr double kiloHertzThreshold = 2500.0;
} // namespace

// normalisedValue is set again in the body because virtual calls made during base construction do
// not reach this class's logarithmic conversion.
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
    // The base class could only place the default on its linear scale.
    normalisedValue = FrequencyParameter::convertToNormalised (getValue());
}

double FrequencyParameter::getProcessingValue() const
{
    return roundToTextStep (getValue());
}

double FrequencyParameter::roundToTextStep (double x) const
{
    if (x <= kiloHertzThreshold)
        return roundToDecimals (0, x);

    // 12345 Hz becomes 12.3 kHz and so 12300 Hz.
    return roundToDecimals (1, x / 1000.0) * 1000.0;
}

// The logarithms of the ends are taken from the one set of limits read, so that a scale never
// mixes the ends of two ranges.
double FrequencyParameter::convertFromNormalised (float normalised) const
{
    const auto range = limits.load();

    // Written as a negation so that NaN also gives the minimum.
    if (! (normalised > 0.0f))
        return range.minimum;

    if (normalised >= 1.0f)
        return range.maximum;

    const double logMinimum = std::log (range.minimum);
    // Equal steps are equal ratios: 0.5 on 20..20000 Hz gives about 632 Hz.
    return std::exp (logMinimum + (double) normalised * (std::log (range.maximum) - logMinimum));
}

float FrequencyParameter::convertToNormalised (double x) const
{
    const auto range = limits.load();
    const double logMinimum = std::log (range.minimum);
    const double span = std::log (range.maximum) - logMinimum;
    // On a range above zero, limiting x first keeps zero and negative values out of the logarithm.
    // 200 Hz on 20..20000 Hz gives 1/3. Equal ends divide 0 by 0, and the check below catches the
    // NaN.
    const double t = (std::log (limit (x, range.minimum, range.maximum)) - logMinimum) / span;

    // A range that does not lie above zero has no logarithmic scale.
    if (! std::isfinite (t))
        return 0.0f;

    return (float) t;
}

juce::String FrequencyParameter::valueToScaledText (double x, bool scaled) const
{
    const auto range = limits.load();

    if (x <= range.minimum && minText.isNotEmpty())
        return minText;

    if (x >= range.maximum && maxText.isNotEmpty())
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
    const auto range = limits.load();
    // Must match the tests in valueToScaledText, or a unit would be appended to an alias text.
    const bool showsLimitText = (x <= range.minimum && minText.isNotEmpty()) || (x >= range.maximum && maxText.isNotEmpty());

    if (label.isEmpty() || showsLimitText)
        return valueToScaledText (x, true);

    // Uses the same threshold as the scaled number: exactly 2500 is still in Hz.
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

    // A comma counts as a decimal point: "2,5k" reads as 2.5 and becomes 2500.
    if (NumberText::readLeadingDouble (text.replaceCharacter (',', '.'), x))
    {
        const double thousandfold = x * 1000.0;
        const auto range = limits.load();

        // The "k" is tested first, so a typed "2k" is multiplied only once.
        if (text.containsAnyOf ("kK"))
            x = thousandfold;
        else if (typed && x < range.minimum && thousandfold >= range.minimum && thousandfold <= range.maximum)
            x = thousandfold;

        // Multiplying can overflow to infinity; such input yields the current value and false.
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
