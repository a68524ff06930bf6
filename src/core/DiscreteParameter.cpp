/*
 * Handles whole-number parameters whose values may carry names. The names pass through the base
 * class as alias texts; the constructor then empties the end and centre texts. Both text
 * conversions index the names by distance from the minimum, so the first name belongs to the
 * minimum itself.
 */
#include "core/DiscreteParameter.h"

#include "core/NumberText.h"

#include <cmath>
#include <limits>

DiscreteParameter::DiscreteParameter (const juce::String& idSpec,
                                      const juce::String& nameToUse,
                                      const juce::String& labelToUse,
                                      int minimumValue,
                                      int maximumValue,
                                      int defaultToUse,
                                      const juce::String& valueNames,
                                      int flagBits)
    : Parameter (idSpec,
                 nameToUse,
                 labelToUse,
                 0,
                 valueNames,
                 flagBits,
                 minimumValue,
                 maximumValue,
                 defaultToUse)
{
    // The alias texts are value names here, not texts for the ends and the centre.
    minText.clear();
    maxText.clear();
    centreText.clear();
}

// Counts both ends, so 0..2 gives 3. The clamp comes before the cast because converting a double
// beyond the range of int is undefined.
int DiscreteParameter::getNumSteps() const
{
    const auto range = limits.load();
    return (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), std::floor (range.maximum - range.minimum + 1.0));
}

double DiscreteParameter::getProcessingValue() const
{
    return getValue();
}

juce::String DiscreteParameter::valueToText (double x) const
{
    if (aliasTexts.isEmpty())
        return NumberText::formatRounded (x);

    // Halves go up: with minimum 1, a value of 2.5 gives index 2, the third name.
    const double index = std::floor (x - limits.load().minimum + 0.5);

    if (index >= 0.0 && index < (double) aliasTexts.size())
        return aliasTexts[(int) index];

    return {};
}

bool DiscreteParameter::textToValue (const juce::String& text, double& out) const
{
    double result = getValue();
    bool ok = NumberText::readLeadingDouble (text, result);
    const double minimum = limits.load().minimum;

    // There is no early exit: if a name occurs twice, the last one wins.
    for (int i = 0; i < aliasTexts.size(); ++i)
    {
        if (text.equalsIgnoreCase (aliasTexts[i]))
        {
            result = minimum + i;
            ok = true;
        }
    }

    out = result;
    return ok;
}
