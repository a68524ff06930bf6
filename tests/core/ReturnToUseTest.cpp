#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestMath.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

/*  What stood still comes back from rest: the processing path under the host's bypass, and the
    engines and delay a channel mode brings in. The plug-in plays the start of a loud passage in
    one state, the rest of it and a quiet passage in another, and is switched back at the window's
    start; over the window its output
    never peaks more than 1 dB above the larger of the two states' steady outputs on the same
    signal (noise), and no sample-to-sample step exceeds 1.5 times the larger steady step (a low
    tone, where a cut between two sounds shows). */

namespace returntouse
{
namespace
{
using namespace ProductParams;

constexpr int hostBlock = 512;
constexpr double loudness = 100.0; // 40 dB above the quiet passage

/** The blocks of a run at a rate: the loud passage (the state changes in its middle, so that
    what stops running stops on loud audio), the quiet passage, and the window, long enough for
    every fade to end. */
struct Timeline
{
    explicit Timeline (double rate)
        : loud (blocks (0.08, rate)), quiet (blocks (0.1, rate)), window (blocks (0.1, rate))
    {
    }

    static int blocks (double seconds, double rate) { return (int) std::ceil (seconds * rate / hostBlock); }

    int stateChange() const { return loud / 2; }
    int windowStart() const { return loud + quiet; }
    int total() const { return loud + quiet + window; }

    int loud, quiet, window;
};

using Values = std::vector<std::pair<int, double>>;

/** A state of the plug-in: parameter values, and whether the host bypasses its blocks. */
struct State
{
    Values values;
    bool hostBypassesBlocks = false;
};

/** Both channels of one run. */
struct Output
{
    std::vector<double> left, right;
};

enum class Signal
{
    noise,
    lowTone
};

/** The input of a run: a loud passage, a quiet one, then the window, the same each time. */
Output inputOf (Signal signal, double rate)
{
    const Timeline t (rate);
    const size_t n = (size_t) (t.total() * hostBlock);
    Output x { std::vector<double> (n), std::vector<double> (n) };

    if (signal == Signal::noise)
    {
        const auto l = testenv::uniformNoise (n, 71), r = testenv::uniformNoise (n, 72);

        for (size_t i = 0; i < n; ++i)
        {
            x.left[i] = 0.01 * l[i];
            x.right[i] = 0.01 * r[i];
        }
    }
    else
    {
        // Two tones, so that every channel mode sounds different.
        for (size_t i = 0; i < n; ++i)
        {
            x.left[i] = 0.01 * std::sin (2.0 * testenv::pi * 70.0 * (double) i / rate);
            x.right[i] = 0.0075 * std::sin (2.0 * testenv::pi * 110.0 * (double) i / rate + 1.0);
        }
    }

    for (size_t i = 0; i < (size_t) (t.loud * hostBlock); ++i)
    {
        x.left[i] *= loudness;
        x.right[i] *= loudness;
    }

    return x;
}

/** Runs the input through a processor that starts in `common` plus `loud`, takes `quiet` in the
    middle of the loud passage and `window` at the window's start. */
Output run (double rate, const Values& common, const State& loud, const State& quiet, const State& window, Signal signal)
{
    SarnivoTemplateAudioProcessor processor;
    auto& manager = processor.paramController.getParamManager();

    const auto set = [&] (const Values& values)
    {
        for (const auto& [index, value] : values)
            manager.getParameter (index).setValue (false, value);
    };

    set (common);
    set (loud.values);
    processor.setPlayConfigDetails (2, 2, rate, hostBlock);
    processor.prepareToPlay (rate, hostBlock);

    const auto x = inputOf (signal, rate);
    Output y { x.left, x.right };
    juce::MidiBuffer midi;
    const State* state = &loud;

    const Timeline t (rate);

    for (int b = 0; b < t.total(); ++b)
    {
        if (b == t.stateChange() || b == t.windowStart())
        {
            state = b == t.stateChange() ? &quiet : &window;
            set (state->values);
        }

        // The "eq" thread keeps up with the audio, as it does in real time.
        processor.refreshThread.refresh (true);

        double* channels[] = { y.left.data() + b * hostBlock, y.right.data() + b * hostBlock };
        juce::AudioBuffer<double> block (channels, 2, hostBlock);

        if (state->hostBypassesBlocks)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    processor.releaseResources();
    return y;
}

struct Measure
{
    double peak = 0.0, step = 0.0;
};

Measure windowOf (const Output& y, double rate)
{
    Measure m;

    for (const auto* channel : { &y.left, &y.right })
        for (size_t i = (size_t) (Timeline (rate).windowStart() * hostBlock); i < channel->size(); ++i)
        {
            m.peak = std::max (m.peak, std::abs ((*channel)[i]));
            m.step = std::max (m.step, std::abs ((*channel)[i] - (*channel)[i - 1]));
        }

    return m;
}

/** The window of a run on noise and on the low tone. */
struct Measures
{
    Measure noise, tone;
};

Measures measureRun (double rate, const Values& common, const State& loud, const State& quiet, const State& window)
{
    return { windowOf (run (rate, common, loud, quiet, window, Signal::noise), rate),
             windowOf (run (rate, common, loud, quiet, window, Signal::lowTone), rate) };
}

/** Whether a switch (`got`) stays within the steady outputs of its two states: the peak on noise,
    the step on the low tone. */
testing::AssertionResult withinSteady (const Measures& got, const Measures& a, const Measures& b)
{
    const double peakBound = std::max (a.noise.peak, b.noise.peak);
    const double stepBound = std::max (a.tone.step, b.tone.step);
    auto result = testing::AssertionFailure();
    bool ok = true;

    if (got.noise.peak > peakBound * testenv::gainOf (1.0))
    {
        ok = false;
        result << "peak " << got.noise.peak << " against steady " << peakBound << " (" << got.noise.peak / peakBound << "x); ";
    }

    if (got.tone.step > stepBound * 1.5)
    {
        ok = false;
        result << "step " << got.tone.step << " against steady " << stepBound << " (" << got.tone.step / stepBound << "x); ";
    }

    return ok ? testing::AssertionSuccess() : result;
}

/** Switching from `from` back to `to` after `to` played the loud passage. */
testing::AssertionResult returnsFromRest (double rate, const Values& common, const State& from, const State& to)
{
    return withinSteady (measureRun (rate, common, to, from, to), measureRun (rate, common, from, from, from),
                         measureRun (rate, common, to, to, to));
}

const char* qualityName (int q)
{
    return q == qualityFull ? "Full" : (q == qualityEco ? "Eco" : "Live");
}

/** British, LOW +12 dB at 100 Hz: an everyday setting that the low tone hears. */
Values lowBoost (int quality)
{
    return { { qualityParam, quality }, { eqModelParam, eqModelBritish }, { lowBandGainParam, 12.0 },
             { lowBandFreqParam, 100.0 }, { autoGainParam, 0.0 } };
}

class ReturnToUseTest : public FreshSettingsTest
{
};
} // namespace

TEST_F (ReturnToUseTest, TheHostsBypassTurnedOffAfterALoudPassagePlaysNothingOfIt)
{
    const State on { {}, false };

    for (const double rate : { 48000.0, 96000.0, 192000.0 })
        for (const int quality : { qualityFull, qualityEco, qualityLive })
        {
            // The Bypass parameter (a VST3 host's bypass, an LV2 host's enabled port), and a host
            // that bypasses the blocks themselves.
            EXPECT_TRUE (returnsFromRest (rate, lowBoost (quality), { { { bypassParam, 1.0 } }, false }, { { { bypassParam, 0.0 } }, false }))
                << qualityName (quality) << " at " << rate << " Hz, Bypass parameter";
            if (rate == 48000.0)
            {
                EXPECT_TRUE (returnsFromRest (rate, lowBoost (quality), { {}, true }, on))
                    << qualityName (quality) << " at " << rate << " Hz, bypassed blocks";
            }
        }
}

TEST_F (ReturnToUseTest, EveryChannelModeTakenUpAgainAfterALoudPassagePlaysNothingOfIt)
{
    const char* names[] = { "Mono", "Stereo", "Sum", "Diff", "Left", "Right", "Dual Mono*" };

    const double rate = 48000.0;

    for (const int quality : { qualityFull, qualityEco, qualityLive })
    {
        const auto common = lowBoost (quality);
        const auto mode = [] (int m) { return State { { { modeParam, m } } }; };
        std::vector<Measures> steady;

        for (int m = channelMono; m <= channelDualMono; ++m)
            steady.push_back (measureRun (rate, common, mode (m), mode (m), mode (m)));

        for (int from = channelMono; from <= channelDualMono; ++from)
            for (int to = channelMono; to <= channelDualMono; ++to)
            {
                if (from == to)
                    continue;

                EXPECT_TRUE (withinSteady (measureRun (rate, common, mode (to), mode (from), mode (to)), steady[(size_t) from], steady[(size_t) to]))
                    << qualityName (quality) << ": " << names[from] << " to " << names[to];
            }
    }
}
} // namespace returntouse
