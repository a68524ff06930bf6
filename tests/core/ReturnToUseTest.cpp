#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/Sanitizers.h"
#include "support/TestMath.h"
#include "support/TestSignals.h"
#include "support/TransitionCheck.h"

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

/** The blocks of a run at a rate: the loud passage (the state changes early in it, so that what
    stops running stops on loud audio, after the 36 ms of a bypass fade), the quiet passage, and
    the window, long enough for every fade to end. */
struct Timeline
{
    explicit Timeline (double rate)
        : loud (blocks (0.1, rate)), change (blocks (0.02, rate)), quiet (blocks (0.05, rate)), window (blocks (0.08, rate))
    {
    }

    static int blocks (double seconds, double rate) { return (int) std::ceil (seconds * rate / hostBlock); }

    int stateChange() const { return change; }
    int windowStart() const { return loud + quiet; }
    int total() const { return loud + quiet + window; }

    int loud, change, quiet, window;
};

using Values = std::vector<std::pair<int, double>>;

/** What a host may do between two blocks while it plays: its reset(), a new preparation at the
    same rate, or both, as a VST3 host's restart of the component does. */
enum class HostCall
{
    none,
    reset,
    prepare,
    restart
};

/** A state of the plug-in: parameter values, whether the host bypasses its blocks, and a call
    the host makes as the state is taken. */
struct State
{
    Values values;
    bool hostBypassesBlocks = false;
    HostCall call = HostCall::none;
    double preparedRate = 0.0; // a preparation at another rate than the run's (0: the run's)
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

/** The input of a run: `blocks` host blocks of the signal, the first `loudBlocks` of them loud.
    The same each time. */
Output inputOf (Signal signal, double rate, int blocks, int loudBlocks)
{
    const size_t n = (size_t) (blocks * hostBlock);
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

    for (size_t i = 0; i < (size_t) (loudBlocks * hostBlock); ++i)
    {
        x.left[i] *= loudness;
        x.right[i] *= loudness;
    }

    return x;
}

/** From a host block on, a state of the plug-in. */
struct Event
{
    int block;
    State state;
};

/** Runs the input through a processor that starts in `common` plus the state of the first event
    and takes each further event's state at its block. */
Output run (double rate, const Values& common, const std::vector<Event>& events, const Output& x)
{
    SarnivoTemplateAudioProcessor processor;
    auto& manager = processor.paramController.getParamManager();

    const auto set = [&] (const Values& values)
    {
        for (const auto& [index, value] : values)
            manager.getParameter (index).setValue (false, value);
    };

    processor.dualMonoSeed = 1234; // each instance draws its own: the same "Dual Mono*" in every run
    set (common);
    set (events.front().state.values);
    processor.setPlayConfigDetails (2, 2, rate, hostBlock);
    processor.prepareToPlay (rate, hostBlock);

    Output y = x;
    juce::MidiBuffer midi;
    const State* state = &events.front().state;
    const int blocks = (int) x.left.size() / hostBlock;

    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& e : events)
        {
            if (e.block == b && b > 0)
            {
                state = &e.state;
                set (state->values);

                if (state->call == HostCall::reset || state->call == HostCall::restart)
                    processor.reset();

                if (state->call == HostCall::prepare || state->call == HostCall::restart)
                {
                    const double newRate = state->preparedRate > 0.0 ? state->preparedRate : rate;
                    processor.releaseResources();
                    processor.setPlayConfigDetails (2, 2, newRate, hostBlock);
                    processor.prepareToPlay (newRate, hostBlock);
                }
            }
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

/** The loud passage begun in `loud`, ended in `quiet` with the quiet passage, then the window in
    `window`. */
Output run (double rate, const Values& common, const State& loud, const State& quiet, const State& window, Signal signal)
{
    const Timeline t (rate);
    return run (rate, common, { { 0, loud }, { t.stateChange(), quiet }, { t.windowStart(), window } },
                inputOf (signal, rate, t.total(), t.loud));
}

struct Measure
{
    double peak = 0.0, step = 0.0;
    int silentRun = 0; // the longest run of samples below a thousandth of the peak
};

/** Peak, largest step and longest near-silence of both channels from sample `from` on. */
Measure measureFrom (const Output& y, size_t from)
{
    Measure m;

    for (const auto* channel : { &y.left, &y.right })
        for (size_t i = from; i < channel->size(); ++i)
        {
            m.peak = std::max (m.peak, std::abs ((*channel)[i]));
            m.step = std::max (m.step, std::abs ((*channel)[i] - (*channel)[i - 1]));
        }

    for (const auto* channel : { &y.left, &y.right })
        for (size_t i = from, quiet = 0; i < channel->size(); ++i)
        {
            quiet = std::abs ((*channel)[i]) < 1.0e-3 * m.peak ? quiet + 1 : 0;
            m.silentRun = std::max (m.silentRun, (int) quiet);
        }

    return m;
}

/** A stretch of output on noise and on the low tone. */
struct Measures
{
    Measure noise, tone;
};

Measures measureRun (double rate, const Values& common, const State& loud, const State& quiet, const State& window)
{
    const size_t from = (size_t) (Timeline (rate).windowStart() * hostBlock);
    return { measureFrom (run (rate, common, loud, quiet, window, Signal::noise), from),
             measureFrom (run (rate, common, loud, quiet, window, Signal::lowTone), from) };
}

/** Whether a switch (`got`) stays within the steady outputs of its states: the peak on noise, the
    step on the low tone, and nothing falls silent. */
testing::AssertionResult withinSteady (const Measures& got, const std::vector<Measures>& steady)
{
    double peakBound = 0.0, stepBound = 0.0;

    for (const auto& m : steady)
    {
        peakBound = std::max (peakBound, m.noise.peak);
        stepBound = std::max (stepBound, m.tone.step);
    }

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

    if (got.noise.silentRun > 8)
    {
        ok = false;
        result << got.noise.silentRun << " samples of silence; ";
    }

    return ok ? testing::AssertionSuccess() : result;
}

/** Switching from `from` back to `to` after `to` played the loud passage. */
testing::AssertionResult returnsFromRest (double rate, const Values& common, const State& from, const State& to)
{
    return withinSteady (measureRun (rate, common, to, from, to),
                         { measureRun (rate, common, from, from, from), measureRun (rate, common, to, to, to) });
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
    unsigned long visited = 0;

    for (const int quality : { qualityFull, qualityEco, qualityLive })
    {
        const auto common = lowBoost (quality);
        const auto mode = [] (int m) { return State { { { modeParam, m } } }; };
        std::vector<Measures> steady;

        for (int m = channelMono; m <= channelDualMono; ++m)
            steady.push_back (measureRun (rate, common, mode (m), mode (m), mode (m)));

        // Every ordered pair in "Full"; in the others the pairs that bring in each kind of engine
        // and delay, among them the modes that process different signals through mono #1.
        for (int from = channelMono; from <= channelDualMono; ++from)
            for (int to = channelMono; to <= channelDualMono; ++to)
            {
                const bool sampled = (from == channelStereo) != (to == channelStereo) || (from == channelSum && to == channelDiff)
                                  || (from == channelDualMono) != (to == channelDualMono) || (from == channelRight && to == channelLeft);

                if (from == to || (quality != qualityFull && ! sampled) || ! testenv::takesCase (visited++))
                    continue;

                EXPECT_TRUE (withinSteady (measureRun (rate, common, mode (to), mode (from), mode (to)), { steady[(size_t) from], steady[(size_t) to] }))
                    << qualityName (quality) << ": " << names[from] << " to " << names[to];
            }
    }
}

TEST_F (ReturnToUseTest, ModesAskedForDuringAHandOverFollowWithoutAClickOrAGap)
{
    // Modes changed again while the last change is still being handed over (its cross-fade lasts
    // 36 ms after the latency): a third mode, the first one again, and a change at every block.
    const double rate = 48000.0;
    const int blocks = 60, from = 10;
    const auto mode = [] (int m) { return State { { { modeParam, m } } }; };

    struct Case
    {
        const char* name;
        std::vector<Event> events;
    };

    std::vector<Case> cases {
        { "Stereo, Mono, Sum", { { 0, mode (channelStereo) }, { from, mode (channelMono) }, { from + 2, mode (channelSum) } } },
        { "Sum, Diff, Dual Mono*", { { 0, mode (channelSum) }, { from, mode (channelDiff) }, { from + 3, mode (channelDualMono) } } },
        { "Stereo, Mono, Stereo", { { 0, mode (channelStereo) }, { from, mode (channelMono) }, { from + 2, mode (channelStereo) } } },
        { "Dual Mono*, Left, Dual Mono*", { { 0, mode (channelDualMono) }, { from, mode (channelLeft) }, { from + 1, mode (channelDualMono) } } },
    };

    juce::Random random (87);
    Case everyBlock { "a mode at every block", { { 0, mode (channelStereo) } } };

    for (int b = from; b < from + 30; ++b)
        everyBlock.events.push_back ({ b, mode (random.nextInt (7)) });

    cases.push_back (everyBlock);

    for (const int quality : { qualityFull, qualityEco, qualityLive })
    {
        const auto common = lowBoost (quality);
        std::vector<Measures> steady;
        std::vector<Output> steadyNoise;

        for (int m = channelMono; m <= channelDualMono; ++m)
        {
            steadyNoise.push_back (run (rate, common, { { 0, mode (m) } }, inputOf (Signal::noise, rate, blocks, 0)));
            steady.push_back ({ measureFrom (steadyNoise.back(), (size_t) (from * hostBlock)),
                                measureFrom (run (rate, common, { { 0, mode (m) } }, inputOf (Signal::lowTone, rate, blocks, 0)),
                                             (size_t) (from * hostBlock)) });
        }

        for (const auto& c : cases)
        {
            std::vector<Measures> bounds;

            for (const auto& e : c.events)
                bounds.push_back (steady[(size_t) e.state.values.front().second]);

            const auto noise = run (rate, common, c.events, inputOf (Signal::noise, rate, blocks, 0));
            const Measures got { measureFrom (noise, (size_t) (from * hostBlock)),
                                 measureFrom (run (rate, common, c.events, inputOf (Signal::lowTone, rate, blocks, 0)),
                                              (size_t) (from * hostBlock)) };
            EXPECT_TRUE (withinSteady (got, bounds)) << qualityName (quality) << ": " << c.name;

            // Settled, the last mode asked for plays as it does when it was never left.
            const auto& last = steadyNoise[(size_t) c.events.back().state.values.front().second];
            double difference = 0.0;

            for (size_t i = noise.left.size() - (size_t) hostBlock; i < noise.left.size(); ++i)
                difference = std::max ({ difference, std::abs (noise.left[i] - last.left[i]), std::abs (noise.right[i] - last.right[i]) });

            EXPECT_LT (difference, 1.0e-9) << qualityName (quality) << ": " << c.name;
        }
    }
}

namespace
{
/** A tone at -6 dBFS on the left, lower and a third of a period later on the right. */
Output toneOf (double hz, double rate, int blocks)
{
    const size_t n = (size_t) (blocks * hostBlock);
    Output x { std::vector<double> (n), std::vector<double> (n) };

    for (size_t i = 0; i < n; ++i)
    {
        x.left[i] = 0.5 * std::sin (2.0 * testenv::pi * hz * (double) i / rate);
        x.right[i] = 0.3 * std::sin (2.0 * testenv::pi * (hz * (double) i / rate - 1.0 / 3.0));
    }

    return x;
}

/** The worst of both channels, each judged on its own against its own steady outputs from
    sample `from` on: a click in the quieter channel must not hide behind the louder one. */
testenv::TransitionVerdict judgeEachChannel (const Output& change, const std::vector<const Output*>& steady, size_t from, double rate)
{
    testenv::TransitionVerdict worst;
    worst.rate = rate;

    for (const auto channel : { &Output::left, &Output::right })
    {
        testenv::TransitionVerdict v;
        v.rate = rate;
        std::vector<const std::vector<double>*> steadyChannel;

        for (const auto* s : steady)
            steadyChannel.push_back (&(s->*channel));

        const auto& c = change.*channel;
        testenv::judgeSide (v, testenv::Side::peakOnNoise, c, steadyChannel, from, c.size());
        testenv::judgeSide (v, testenv::Side::stepOnTone, c, steadyChannel, from, c.size());

        if (! worst.peakJudged || v.peakRatio() > worst.peakRatio())
        {
            worst.peakJudged = true;
            worst.peak = v.peak;
            worst.steadyPeak = v.steadyPeak;
            worst.peakWindowStart = v.peakWindowStart;
        }

        if (! worst.stepJudged || v.stepRatio() > worst.stepRatio())
        {
            worst.stepJudged = true;
            worst.step = v.step;
            worst.steadyStep = v.steadyStep;
            worst.stepWindowStart = v.stepWindowStart;
        }
    }

    return worst;
}
} // namespace

TEST_F (ReturnToUseTest, TheHostsResetPreparationAndBypassWhilePlayingComeBackThroughAFade)
{
    // Deep cuts and boosts that a low tone hears: a path that starts from rest rings under them.
    const auto strong = [] (int quality) {
        return Values { { qualityParam, quality },     { eqModelParam, eqModelBritish }, { autoGainParam, 0.0 },
                        { lowBandGainParam, 18.0 },    { lowBandFreqParam, 30.0 },       { midBandGainParam, -18.0 },
                        { midBandFreqParam, 100.0 },   { highBandGainParam, 18.0 },      { highBandFreqParam, 500.0 } };
    };

    const State playing {}, bypassedBlocks { {}, true }, bypassOn { { { bypassParam, 1.0 } } }, bypassOff { { { bypassParam, 0.0 } } };
    State reset, prepared, restarted;
    reset.call = HostCall::reset;
    prepared.call = HostCall::prepare;
    restarted.call = HostCall::restart;

    struct Case
    {
        const char* name;
        State before, after;
    };

    const Case cases[] = {
        { "the host's reset()", playing, reset },
        { "prepareToPlay", playing, prepared },
        { "a VST3 host's restart of the component", playing, restarted },
        { "the Bypass parameter let go of", bypassOn, bypassOff },
        { "the host's bypassed blocks let go of", bypassedBlocks, playing },
    };

    int failed = 0, judged = 0;

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        // The slow boost at 30 Hz settles before the call; the window holds the latency, the fade
        // and what the filters' start rings.
        const int at = Timeline::blocks (0.4, rate), blocks = at + Timeline::blocks (0.15, rate);
        std::vector<std::pair<std::string, Output>> inputs { { "noise", inputOf (Signal::noise, rate, blocks, 0) } };

        for (auto& x : inputs.front().second.left)
            x *= 10.0;
        for (auto& x : inputs.front().second.right)
            x *= 10.0;

        for (const double hz : { 30.0, 100.0, 300.0 })
            inputs.push_back ({ std::to_string ((int) hz) + " Hz", toneOf (hz, rate, blocks) });

        for (const int quality : { qualityFull, qualityEco, qualityLive })
        {
            for (const auto& [signal, x] : inputs)
            {
                const auto steadyOn = run (rate, strong (quality), { { 0, playing } }, x);
                const auto steadyBypassed = run (rate, strong (quality), { { 0, bypassOn } }, x);

                for (const auto& c : cases)
                {
                    if (! testenv::takesCase ((unsigned long) judged++))
                        continue;

                    const bool fromBypass = c.before.hostBypassesBlocks || ! c.before.values.empty();
                    const auto change = run (rate, strong (quality), { { 0, c.before }, { at, c.after } }, x);
                    std::vector<const Output*> steady { &steadyOn };

                    if (fromBypass)
                        steady.push_back (&steadyBypassed);

                    // Judged from the first frame after the call: a reset cuts what played
                    // before, as the host asks; what comes back must come back clean.
                    const auto v = judgeEachChannel (change, steady, (size_t) (at * hostBlock) + 1, rate);
                    failed += v.holds() ? 0 : 1;
                    EXPECT_TRUE (v.holds()) << c.name << " in " << qualityName (quality) << " at " << rate << " Hz on " << signal << ": "
                                            << v.describe();
                }
            }
        }
    }

    std::printf ("%d of %d restarts stepped or overshot\n", failed, judged);
}

TEST_F (ReturnToUseTest, APreparationAtAnotherRateDuringABypassFadeComesBackThroughAFade)
{
    const auto strong = [] (int quality) {
        return Values { { qualityParam, quality },     { eqModelParam, eqModelBritish }, { autoGainParam, 0.0 },
                        { lowBandGainParam, 18.0 },    { lowBandFreqParam, 30.0 },       { midBandGainParam, -18.0 },
                        { midBandFreqParam, 100.0 },   { highBandGainParam, 18.0 },      { highBandFreqParam, 500.0 } };
    };

    const State bypassOn { { { bypassParam, 1.0 } } }, bypassOff { { { bypassParam, 0.0 } } };
    int failed = 0, judged = 0;

    for (const auto& [rateFrom, rateTo] : { std::pair (44100.0, 96000.0), std::pair (96000.0, 44100.0), std::pair (48000.0, 192000.0) })
    {
        // The fade begins 10 ms before the preparation at the new rate; the new rate's signal
        // follows on from there as it runs in the steady runs at that rate.
        const int at = Timeline::blocks (0.4, rateFrom), window = Timeline::blocks (0.15, rateTo), fadeAt = at - Timeline::blocks (0.01, rateFrom);
        const int blocks = at + window;

        for (const double hz : { 0.0, 30.0, 100.0 })
        {
            const auto signalAt = [&] (double rate) {
                if (hz > 0.0)
                    return toneOf (hz, rate, blocks);

                auto x = inputOf (Signal::noise, rate, blocks, 0);

                for (auto* channel : { &x.left, &x.right })
                    for (auto& v : *channel)
                        v *= 10.0;

                return x;
            };

            const auto before = signalAt (rateFrom), after = signalAt (rateTo);
            auto x = after;
            std::copy (before.left.begin(), before.left.begin() + at * hostBlock, x.left.begin());
            std::copy (before.right.begin(), before.right.begin() + at * hostBlock, x.right.begin());

            for (const int quality : { qualityFull, qualityEco, qualityLive })
            {
                for (const bool towardsBypass : { true, false })
                {
                    if (! testenv::takesCase ((unsigned long) judged++))
                        continue;

                    const State& from = towardsBypass ? bypassOff : bypassOn;
                    State fading = towardsBypass ? bypassOn : bypassOff, prepared = fading;
                    prepared.call = HostCall::prepare;
                    prepared.preparedRate = rateTo;

                    const auto change = run (rateFrom, strong (quality), { { 0, from }, { fadeAt, fading }, { at, prepared } }, x);
                    const auto steadyOn = run (rateTo, strong (quality), { { 0, bypassOff } }, after);
                    const auto steadyBypassed = run (rateTo, strong (quality), { { 0, bypassOn } }, after);

                    const auto v = judgeEachChannel (change, { &steadyOn, &steadyBypassed }, (size_t) (at * hostBlock) + 1, rateTo);
                    failed += v.holds() ? 0 : 1;
                    EXPECT_TRUE (v.holds()) << qualityName (quality) << ", " << rateFrom << " to " << rateTo << " Hz, "
                                            << (towardsBypass ? "into" : "out of") << " the bypass, on "
                                            << (hz > 0.0 ? std::to_string ((int) hz) + " Hz" : std::string ("noise")) << ": " << v.describe();
                }
            }
        }
    }

    std::printf ("%d of %d preparations at another rate stepped or overshot\n", failed, judged);
}
} // namespace returntouse
