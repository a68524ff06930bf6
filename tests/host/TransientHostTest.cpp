// The control-change rule (tests/dsp/engine/ControlChangeTest.cpp) through the built plug-in in
// both formats at host blocks of 512: a step, a switch, a channel mode, the host's bypass or a
// program change never takes the output more than 1 dB above the larger of the old and the new
// setting's own peaks on the same noise (after a loud passage turned quiet, where the case has
// one), and where a tone is given, never steps by more than 1.5 times the larger of their own
// steps on it (support/TransitionCheck.h).

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/ProductHostView.h"
#include "support/Sanitizers.h"
#include "support/TransitionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace ps = processorSignals;

using hosting::blockSize;

using hosting::Format;
using hosting::formatName;

/** Parameter texts by name; "host bypass" is the host's own bypass ("On" or "Off"): the VST3
    bypass parameter, the LV2 enabled port. */
using Settings = std::vector<std::pair<const char*, const char*>>;

const char* const hostBypass = "host bypass";

constexpr double transientSettleSeconds = 0.32;
constexpr double transientWindowSeconds = 0.21;
constexpr double loudSeconds = 0.1;           // of a loud passage, when the case has one,
constexpr double loudSecondsAfterChange = 0.064; // the last of it after the start setting

/** Blocks that come within this of each other, the plug-in's own preparation aside, are a host
    that plays on: a host's call that takes no longer leaves no doubt. */
constexpr double hostCallWithinPlayingMs = 250.0;

/** Whole host blocks of about that long at the rate. */
int blocksOf (double seconds, double rate)
{
    return (int) std::lround (seconds * rate / blockSize);
}

/** One change: the plug-in set up with `common` and `from` (or a program), then `to` (or another
    program) at the window's start. */
struct Change
{
    std::string name;
    Settings common, from, to;
    int fromProgram = -1, toProgram = -1;
    bool afterLoudPassage = false; // `to` through a loud passage, `from` from its end through a quiet one
    double toneHz = 0.0;           // judged by its step on this tone too
    double rate = hosting::rate;
};

class TransientHostTest : public testing::TestWithParam<Format>
{
protected:
    static void setTexts (juce::AudioPluginInstance& plugin, const Settings& settings)
    {
        for (const auto& [name, text] : settings)
        {
            auto* parameter = std::string (name) == hostBypass ? plugin.getBypassParameter() : ps::findParameter (plugin, name);
            ASSERT_NE (parameter, nullptr) << name;

            if (std::string (name) == hostBypass)
                parameter->setValue (std::string (text) == "On" ? 1.0f : 0.0f);
            else
                parameter->setValue (parameter->getValueForText (text));
        }
    }

    /** The host's number for a factory program, found by name: JUCE's LV2 hosting numbers the
        presets in the order its world lists them, which differs from one instance to the next. */
    static int hostProgram (juce::AudioPluginInstance& plugin, int program)
    {
        const juce::String name (productHostView::factoryPrograms[(size_t) program]);

        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            if (plugin.getProgramName (i) == name)
                return i;

        ADD_FAILURE() << "no program named " << name;
        return program;
    }

    static void select (juce::AudioPluginInstance& plugin, const Change& c, bool to)
    {
        const int program = to ? c.toProgram : c.fromProgram;

        if (program >= 0)
            plugin.setCurrentProgram (hostProgram (plugin, program));
        else
            setTexts (plugin, to ? c.to : c.from);
    }

    /** Both output channels: `fromSide` selects the start setting, `toSide` the one at the
        window's start (the same: a steady output). The plug-in is prepared anew first, as a host
        does before it plays again: the engines start at rest. */
    static std::vector<std::vector<float>> play (juce::AudioPluginInstance& plugin, const Change& c, bool fromSide, bool toSide,
                                                 const std::vector<float>& left, const std::vector<float>& right)
    {
        setTexts (plugin, c.common);
        select (plugin, c, c.afterLoudPassage || fromSide);
        plugin.releaseResources();
        plugin.prepareToPlay (c.rate, blockSize);

        const int fromAt = blocksOf (loudSeconds - loudSecondsAfterChange, c.rate), windowAt = blocksOf (transientSettleSeconds, c.rate);

        return ps::process (plugin, left, right, blockSize, [&] (int block) {
            if (c.afterLoudPassage && block == fromAt)
                select (plugin, c, fromSide);
            if (block == windowAt && toSide != fromSide)
                select (plugin, c, toSide);
        });
    }

    /** The change judged on noise (and on its tone), one plug-in serving every run. */
    testenv::TransitionVerdict judge (const Change& c)
    {
        testenv::TransitionVerdict v;
        v.rate = c.rate;
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), c.rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin == nullptr)
            return v;

        const int length = (blocksOf (transientSettleSeconds, c.rate) + blocksOf (transientWindowSeconds, c.rate)) * blockSize;
        const auto window = (size_t) (blocksOf (transientSettleSeconds, c.rate) * blockSize);
        auto left = ps::noise (length, 21, 0.1f), right = ps::noise (length, 22, 0.1f);

        if (c.afterLoudPassage)
        {
            for (int i = 0; i < length; ++i)
            {
                const float gain = i < blocksOf (loudSeconds, c.rate) * blockSize ? 10.0f : 0.1f;
                left[(size_t) i] *= gain;
                right[(size_t) i] *= gain;
            }
        }

        const auto change = play (*plugin, c, false, true, left, right);
        const auto steadyFrom = play (*plugin, c, false, false, left, right);
        const auto steadyTo = play (*plugin, c, true, true, left, right);
        testenv::judgePeak (v, change, steadyFrom, steadyTo, window, (size_t) length);

        if (c.toneHz > 0.0)
        {
            Change plain = c;
            plain.afterLoudPassage = false;
            const auto toneLeft = ps::sine (c.toneHz, c.rate, length), toneRight = ps::sine (c.toneHz, c.rate, length, 0.06);
            const auto toneChange = play (*plugin, plain, false, true, toneLeft, toneRight);
            const auto toneFrom = play (*plugin, plain, false, false, toneLeft, toneRight);
            const auto toneTo = play (*plugin, plain, true, true, toneLeft, toneRight);
            testenv::judgeStep (v, toneChange, toneFrom, toneTo, window, (size_t) length);
        }

        return v;
    }
};

TEST_P (TransientHostTest, ChangesNeverOvershootTheLargerSteadyPeakNorStep)
{
    const Settings full { { "Quality", "Full" } };
    const Settings lowBoost { { "Quality", "Full" }, { "EQ Model", "British" }, { "LOW Gain", "12" }, { "LOW Freq", "100" } };
    const auto inMode = [] (const char* mode) { return Settings { { "Mode", mode } }; };

    std::vector<Change> changes {
        { "LP Steep 40000 to 2500 Hz", { { "Quality", "Full" }, { "LP Bypass", "Off" }, { "LP Mode", "Steep" } },
          { { "LP Freq", "40000" } }, { { "LP Freq", "2500" } }, -1, -1, false, 1000.0 },
        { "HIGH +18 dB 40000 to 500 Hz", { { "Quality", "Full" }, { "HIGH Gain", "18" } }, { { "HIGH Freq", "40000" } }, { { "HIGH Freq", "500" } } },
        { "LOW +18 dB at 30 Hz switched on after a loud passage",
          { { "Quality", "Full" }, { "EQ Model", "American" }, { "LOW Gain", "18" }, { "LOW Freq", "30" } },
          { { "LOW Bypass", "On" } }, { { "LOW Bypass", "Off" } }, -1, -1, true },
        { "MID +18 dB at 200 Hz switched off", { { "Quality", "Full" }, { "EQ Model", "British" }, { "MID Gain", "18" }, { "MID Freq", "200" } },
          { { "MID Bypass", "Off" } }, { { "MID Bypass", "On" } }, -1, -1, false, 200.0 },
        { "the host's bypass let go of after a loud passage", lowBoost, { { hostBypass, "On" } }, { { hostBypass, "Off" } }, -1, -1, true, 100.0 },
        { "Stereo to Mono to Stereo after a loud passage", lowBoost, inMode ("Mono"), inMode ("Stereo"), -1, -1, true, 100.0 },
        { "Dual Mono* to Stereo to Dual Mono* after a loud passage", lowBoost, inMode ("Stereo"), inMode ("Dual Mono*"), -1, -1, true, 100.0 },
        { "Left to Sum to Left after a loud passage", lowBoost, inMode ("Sum"), inMode ("Left"), -1, -1, true, 100.0 },
    };

    for (const auto& [from, to] : { std::pair (19, 4), std::pair (4, 17) })
        changes.push_back ({ "program " + std::to_string (from) + " to " + std::to_string (to), full, {}, {}, from, to });

    // The program change found overshooting at high rates.
    changes.push_back ({ "program 17 to 18 at 192 kHz", full, {}, {}, 17, 18, false, 0.0, 192000.0 });

    // A saturation stage switched with a boost and a tilt in use: the network's input changes
    // between zero-stuffed and interpolated, and the EQ saturation splits off the boosts.
    const Settings boostAndTilt { { "Quality", "Full" }, { "EQ Model", "British" }, { "LOW Gain", "6" }, { "LOW Freq", "100" }, { "Tilt Gain", "4" } };
    changes.push_back ({ "program 16 to 20", full, {}, {}, 16, 20, false, 100.0 });
    changes.push_back ({ "EQ Sat switched on", boostAndTilt, { { "EQ Sat", "Off" } }, { { "EQ Sat", "On" } }, -1, -1, false, 100.0 });
    changes.push_back ({ "EQ Sat switched off", boostAndTilt, { { "EQ Sat", "On" } }, { { "EQ Sat", "Off" } }, -1, -1, false, 100.0 });

    int failed = 0, judged = 0;

    for (size_t i = 0; i < changes.size(); ++i)
    {
        if (! testenv::takesCase (i))
            continue;

        const auto& c = changes[i];
        const auto v = judge (c);
        ++judged;
        failed += v.holds() ? 0 : 1;
        EXPECT_TRUE (v.holds()) << c.name << ": " << v.describe();
    }

    std::printf ("%d of %d changes overshot or stepped\n", failed, judged);
}

TEST_P (TransientHostTest, TheHostsResetAndPreparationWhilePlayingComeBackThroughAFade)
{
    // Whether the host was playing through its call is told by the time between blocks, which
    // the sanitizers' builds stretch; the main tree judges the sound.
    if (FERROWIN_ANY_SANITIZER)
        GTEST_SKIP() << "the time between blocks tells a playing host; the sanitizers stretch it";

    // Deep cuts and boosts on a low tone at -6 dBFS (the right channel lower and later) and on
    // noise; each channel judged on its own against the same run without the host's call.
    const Settings strong { { "EQ Model", "British" }, { "Auto Gain", "Off" }, { "LOW Gain", "18" }, { "LOW Freq", "30" },
                            { "MID Gain", "-18" }, { "MID Freq", "100" }, { "HIGH Gain", "18" }, { "HIGH Freq", "500" } };
    const double rate = hosting::rate;
    int failed = 0, judged = 0;

    for (const int hostBlock : { 64, 512 })
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, hostBlock, error);
        ASSERT_NE (plugin, nullptr) << error;

        const int settleBlocks = (int) std::lround (0.4 * rate / hostBlock), windowBlocks = (int) std::lround (0.15 * rate / hostBlock);
        const int length = (settleBlocks + windowBlocks) * hostBlock;
        // From the call's first frame on: what played before fades out, what comes back comes
        // back clean. The framework's LV2 hosting makes a new instance at every preparation: the
        // new one fades out what the old one played.
        const auto window = (size_t) (settleBlocks * hostBlock);

        for (const char* quality : { "Full", "Eco", "Live" })
        {
            Settings settings = strong;
            settings.push_back ({ "Quality", quality });

            // 0: nothing, 1: the host's reset(), 2: a new preparation at the same rate. `callMs`:
            // how long the host's call took, the time between the blocks around it.
            const auto play = [&] (int call, const std::vector<float>& left, const std::vector<float>& right, double& callMs) {
                setTexts (*plugin, settings);
                plugin->releaseResources();
                plugin->prepareToPlay (rate, hostBlock);
                EXPECT_EQ (ps::findParameter (*plugin, "Quality")->getCurrentValueAsText(), juce::String (quality));
                callMs = 0.0;

                return ps::process (*plugin, left, right, hostBlock, [&] (int block) {
                    if (block != settleBlocks || call == 0)
                        return;

                    const auto start = juce::Time::getMillisecondCounterHiRes();

                    if (call == 1)
                    {
                        plugin->reset();
                    }
                    else
                    {
                        plugin->releaseResources();
                        plugin->prepareToPlay (rate, hostBlock);
                    }

                    callMs = juce::Time::getMillisecondCounterHiRes() - start;
                });
            };

            std::vector<std::pair<std::vector<float>, std::vector<float>>> inputs { { ps::noise (length, 31, 0.1f), ps::noise (length, 32, 0.1f) } };

            for (const double hz : { 30.0, 100.0 })
            {
                std::vector<float> right ((size_t) length);

                for (int i = 0; i < length; ++i)
                    right[(size_t) i] = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * (hz * i / rate - 1.0 / 3.0)));

                inputs.push_back ({ ps::sine (hz, rate, length, 0.5), right });
            }

            for (const int call : { 1, 2 })
            {
                for (size_t input = 0; input < inputs.size(); ++input)
                {
                    const auto& [left, right] = inputs[input];
                    double callMs = 0.0;
                    const auto steady = play (0, left, right, callMs);
                    auto change = play (call, left, right, callMs);

                    // A host whose call outlasts a stop's shortest pause (the plug-in's own
                    // preparation aside) may have stopped: the plug-in then starts from rest, as
                    // it should. Such a run, on a machine busy elsewhere, is made again.
                    for (int again = 0; again < 3 && callMs >= hostCallWithinPlayingMs; ++again)
                        change = play (call, left, right, callMs);

                    if (callMs >= hostCallWithinPlayingMs)
                    {
                        std::printf ("not judged: the host's call took %.0f ms each time\n", callMs);
                        continue;
                    }

                    for (size_t ch = 0; ch < 2; ++ch)
                    {
                        const std::vector<std::vector<float>> c { change[ch] }, a { steady[ch] };
                        testenv::TransitionVerdict v;
                        v.rate = rate;
                        testenv::judgePeak (v, c, a, a, window, (size_t) length);
                        testenv::judgeStep (v, c, a, a, window, (size_t) length);
                        ++judged;
                        failed += v.holds() ? 0 : 1;
                        EXPECT_TRUE (v.holds()) << (call == 1 ? "reset()" : "prepareToPlay") << " in " << quality << " at host blocks of "
                                                << hostBlock << ", " << (input == 0 ? "noise" : (input == 1 ? "30 Hz" : "100 Hz"))
                                                << ", channel " << ch << ": " << v.describe();
                    }
                }
            }
        }
    }

    std::printf ("%d of %d channels stepped or overshot after the host's call\n", failed, judged);
}

TEST_P (TransientHostTest, ValuesGivenBeforeOneBlockAreOneChangeInEitherOrder)
{
    // MID from 0 dB at 10 kHz to +18 dB at 100 Hz, the host giving the gain first or the
    // frequency first before one block: the same output, sample for sample, at host blocks of 64
    // and 512. (A value taken alone while the other waited for its hand-over to end was heard
    // at the old frequency first.) The VST3 host hands a block's queued values over inside that
    // block's call; the framework's LV2 host was seen, on a loaded single core, to leave one of
    // two values set between blocks to a later block in "Eco", so there the two orders are two
    // changes in two blocks.
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "the LV2 host may hand two values set between blocks over in two blocks";

    const double rate = hosting::rate;

    for (const int hostBlock : { 64, 512 })
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, hostBlock, error);
        ASSERT_NE (plugin, nullptr) << error;

        const int changeAt = (int) std::lround (0.1 * rate / hostBlock), blocks = changeAt + (int) std::lround (0.1 * rate / hostBlock);
        const int length = blocks * hostBlock;
        const auto left = ps::sine (100.0, rate, length), right = ps::sine (100.0, rate, length, 0.06);

        for (const char* quality : { "Full", "Eco" })
        {
            const Settings start { { "Quality", quality }, { "EQ Model", "British" }, { "MID Gain", "0" }, { "MID Freq", "10000" } };
            const auto play = [&] (const Settings& change) {
                setTexts (*plugin, start);
                plugin->releaseResources();
                plugin->prepareToPlay (rate, hostBlock);

                return ps::process (*plugin, left, right, hostBlock, [&] (int block) {
                    if (block == changeAt)
                        setTexts (*plugin, change);
                });
            };

            // The quality in force before either run: a change of it is built on the plug-in's
            // message thread, and the host hears of its latency after a block.
            setTexts (*plugin, start);
            const int latency = std::string (quality) == "Full" ? 183 : 16;
            EXPECT_TRUE (testenv::waitUntil ([&] {
                ps::settle (*plugin, hostBlock, 1);
                testenv::pumpMessagesFor (5);
                return plugin->getLatencySamples() == latency;
            }, 20000)) << quality;

            const auto gainFirst = play ({ { "MID Gain", "18" }, { "MID Freq", "100" } });
            const auto frequencyFirst = play ({ { "MID Freq", "100" }, { "MID Gain", "18" } });
            double largest = 0.0;

            // From the change on: how a run comes back from its preparation depends on how long
            // the host paused before it.
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = (size_t) (changeAt * hostBlock); i < (size_t) length; ++i)
                    largest = std::max (largest, (double) std::abs (gainFirst[ch][i] - frequencyFirst[ch][i]));

            EXPECT_EQ (largest, 0.0) << quality << " at host blocks of " << hostBlock;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, TransientHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
