// A custom EQ model re-ranges band controls on the message thread while a host reads their texts
// and positions (and sets them) on its own threads.

#include "core/DecibelParameter.h"
#include "core/FrequencyParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct Range
{
    double minimum, maximum, defaultValue;

    bool holds (double x) const { return x >= minimum && x <= maximum; }
};

/** Re-ranges the parameter between two ranges with no value in common on one thread, while this
    thread reads what a host reads and sets positions as a host does. Every value it sees must lie
    in one of the two ranges, every position in 0..1. */
void reRangeWhileReading (Parameter& parameter, const Range (&ranges)[2])
{
    const auto inEither = [&ranges] (double x) { return ranges[0].holds (x) || ranges[1].holds (x); };
    std::atomic<bool> started { false }, finished { false };
    const auto& first = ranges[0];
    parameter.setRange (parameter.getDecimals(), true, first.minimum, first.maximum, first.defaultValue);

    std::thread messageThread ([&]
    {
        started = true;

        for (int i = 1; i <= 20000; ++i)
        {
            const auto& r = ranges[i % 2];
            parameter.setRange (parameter.getDecimals(), true, r.minimum, r.maximum, r.defaultValue);
        }

        finished = true;
    });

    while (! started)
        std::this_thread::yield();

    // Stops at the first failure, so that the writer is always joined.
    bool ok = true;
    const auto check = [&ok] (bool condition, const juce::String& what)
    {
        EXPECT_TRUE (condition) << what;
        ok = ok && condition;
    };

    for (int reads = 0; ok && (! finished || reads < 100); ++reads)
    {
        if (reads % 16 == 0)
            parameter.setNormalisedValue (false, Parameter::valueChange, (float) (reads % 7) / 6.0f);

        const auto range = parameter.getLimits();
        check ((range.minimum == ranges[0].minimum && range.maximum == ranges[0].maximum)
                   || (range.minimum == ranges[1].minimum && range.maximum == ranges[1].maximum),
               "limits " + juce::String (range.minimum) + " .. " + juce::String (range.maximum));
        check (range.visibleMinimum == range.minimum && range.visibleMaximum == range.maximum, "visible range");

        const float position = parameter.getNormalisedValue();
        check (position >= 0.0f && position <= 1.0f, "position " + juce::String (position));
        check (inEither (parameter.getValue()), "value " + juce::String (parameter.getValue()));
        check (inEither (parameter.getDefaultValue()), "default " + juce::String (parameter.getDefaultValue()));
        check (inEither (parameter.convertFromNormalised (0.3f)), "value at 0.3");

        const float defaultPosition = parameter.convertToNormalised (parameter.getDefaultValue());
        check (defaultPosition >= 0.0f && defaultPosition <= 1.0f, "default position " + juce::String (defaultPosition));

        // The host's texts: each one reads back as a value of one of the ranges.
        double x = 0.0;
        const auto text = parameter.normalisedToText (position);
        check (parameter.textToValue (text, x) && inEither (x), "text " + text);
        const auto current = parameter.getText();
        check (parameter.textToValue (current, x) && inEither (x), "current text " + current);

        const float step = parameter.getNormalisedInterval (true);
        check (step >= 0.0f && step <= 1.0f, "step " + juce::String (step));
    }

    messageThread.join();
}
} // namespace

TEST (ParameterThreading, ReRangingAFrequencyWhileAHostReadsTextsAndPositions)
{
    FrequencyParameter frequency ("midBandFreqParam", "MID Freq", "", 100.0, 10000.0, 500.0);
    reRangeWhileReading (frequency, { { 100.0, 1000.0, 500.0 }, { 3000.0, 40000.0, 12000.0 } });
}

TEST (ParameterThreading, ReRangingAGainWhileAHostReadsTextsAndPositions)
{
    DecibelParameter gain ("midBandGainParam", "MID Gain", "dB", 1, "", Parameter::resetGroup, -18.0, 18.0, 0.0);
    reRangeWhileReading (gain, { { -18.0, -3.0, -6.0 }, { 3.0, 24.0, 6.0 } });
}
