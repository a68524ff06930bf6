/*
 * Keeps one answer per data query in storage sized by reserve(). A writer asks values() for room
 * and fills it, and build() later turns the stored numbers into a juce::var. This split keeps
 * allocation away from the writer: with fixedCapacity set, values() hands out only room that is
 * already there.
 */
#include "core/ProcessorDataAnswers.h"

#include <algorithm>

namespace
{
constexpr size_t displayPoints = 400;
constexpr size_t learnPoints = 63;
} // namespace

juce::var ProcessorDataAnswers::arrayOf (const double* values, size_t count)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) count);

    for (size_t i = 0; i < count; ++i)
        array.add (values[i]);

    return array;
}

void ProcessorDataAnswers::reserve (size_t spectrumValues, bool fixed)
{
    fixedCapacity = fixed;

    for (int id : { displayGridFrequenciesData, displaySpectrumData })
        arrays[(size_t) id].reserve (displayPoints);

    for (int id : { learnGridFrequenciesData, learnedSpectrumData, learnGridCurveData })
        arrays[(size_t) id].reserve (learnPoints);

    arrays[responseCurvesData].reserve (2 * curvePairs);
    arrays[learnAccumulatorData].reserve (spectrumValues);
    // Takes 1024 doubles, the larger of 2 * 512 and 400.
    scratch.reserve (std::max (2 * curvePairs, displayPoints));
}

double* ProcessorDataAnswers::values (int id, size_t n)
{
    auto& array = arrays[(size_t) id];

    // Within the capacity resize() does not allocate, and shrinking keeps the capacity, so a
    // longer answer still fits after a short one.
    if (fixedCapacity && n > array.capacity())
        return nullptr;

    array.resize (n);
    return array.data();
}

juce::var ProcessorDataAnswers::build (int id)
{
    const double number = numbers[(size_t) id];
    const auto& array = arrays[(size_t) id];

    switch (id)
    {
        case mainInputIsMonoData:
        case lastBlockBypassedData:
        case learningActiveData:
            return number != 0.0;

        case analyserModeData:
            return (int) number;

        case outputPeakData:
        case outputSaturationMeterData:
        case eqSaturationMeterData:
            return number;

        case responseCurvesData:
        {
            juce::Array<juce::var> pairs;
            pairs.ensureStorageAllocated ((int) curvePairs);

            // The array must have been sized to 1024 values beforehand: pair 3, for example, is
            // read from elements 6 and 7.
            for (size_t i = 0; i < curvePairs; ++i)
                pairs.add (arrayOf (array.data() + 2 * i, 2));

            return pairs;
        }

        case expressionErrorData:
        {
            // The text is taken before the record is cleared, so an error is reported once;
            // without one the answer is a void var.
            const auto text = error.toString();
            error = {};
            return text.isEmpty() ? juce::var() : juce::var (text);
        }

        // The remaining ids are plain curves or spectra, as long as the last values() call made
        // them.
        default:
            return arrayOf (array.data(), array.size());
    }
}
