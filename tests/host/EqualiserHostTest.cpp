// The built plug-in equalises, in real hosts (JUCE's own VST3 and LV2 hosting): latency and
// neutral pass-through in every quality, the band and filter levels on test tones, and finite
// output under automation of every parameter; quality changes while the host plays.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
namespace ps = processorSignals;

using hosting::blockSize;
using hosting::rate;

using hosting::Format;
using hosting::formatName;

class EqualiserHostTest : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /** A value text as the host reads it: a VST3 host asks the plug-in; JUCE's LV2 hosting reads
        a number in the unit the parameter declares (the plug-in's own, dB or Hz) or the label of
        one of its scale points. */
    static float normalisedFor (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
    {
        auto* parameter = ps::findParameter (plugin, name);
        return parameter != nullptr ? parameter->getValueForText (text) : -1.0f;
    }

    /** Sets parameters by their value texts as a host does, without processing. */
    void setTexts (juce::AudioPluginInstance& plugin, const std::vector<std::pair<const char*, const char*>>& settings)
    {
        for (const auto& [name, text] : settings)
        {
            auto* parameter = ps::findParameter (plugin, name);
            const float value = normalisedFor (plugin, name, text);
            ASSERT_TRUE (parameter != nullptr && value >= 0.0f) << name;
            parameter->setValue (value);
        }
    }

    /** setTexts, then blocks of silence so that the plug-in takes the values over. */
    void set (juce::AudioPluginInstance& plugin, const std::vector<std::pair<const char*, const char*>>& settings)
    {
        setTexts (plugin, settings);
        ps::settle (plugin, blockSize);
    }

    /** Every section off, auto gain off. */
    void makeNeutral (juce::AudioPluginInstance& plugin)
    {
        set (plugin, { { "LOW Bypass", "On" }, { "MID Bypass", "On" }, { "HIGH Bypass", "On" }, { "Tilt Bypass", "On" },
                       { "Auto Gain", "Off" } });
    }
};

//==============================================================================
TEST_P (EqualiserHostTest, ANeutralSettingIsAPureDelayOfTheReportedLatency)
{
    struct Case
    {
        const char* quality;
        int latency;
    };

    for (const auto& c : { Case { "Full", 183 }, Case { "Eco", 16 }, Case { "Live", 0 } })
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        makeNeutral (*plugin);
        set (*plugin, { { "Quality", c.quality } });

        plugin->releaseResources();
        plugin->prepareToPlay (rate, blockSize);

        // The host learns of the latency after a block (LV2: JUCE's wrapper prepares before the
        // host restores the state, so the quality arrives with the first blocks) or when the
        // plug-in asks it to restart its component (VST3).
        testenv::pumpMessagesUntil ([&]
        {
            ps::settle (*plugin, blockSize, 1);
            return plugin->getLatencySamples() == c.latency;
        });
        EXPECT_EQ (plugin->getLatencySamples(), c.latency) << c.quality;

        // The latency is told as the new engines take over; they are heard once they hold their
        // settings and design ("Live": rebuilt on its "eq" thread, in real time) and have
        // settled: the blocks until then come at the pace of real time.
        for (int i = 0; i < (int) (0.1 * rate) / blockSize + 1; ++i)
        {
            ps::settle (*plugin, blockSize, 1);
            testenv::pumpMessagesFor ((int) std::ceil (1000.0 * blockSize / rate));
        }

        const auto left = ps::noise ((int) rate / 2, 17);
        const auto right = ps::noise ((int) rate / 2, 18);
        const auto out = ps::process (*plugin, left, right, blockSize);

        for (int i = c.latency; i < (int) left.size(); ++i)
        {
            ASSERT_EQ (out[0][(size_t) i], left[(size_t) (i - c.latency)]) << c.quality << ", frame " << i;
            ASSERT_EQ (out[1][(size_t) i], right[(size_t) (i - c.latency)]) << c.quality << ", frame " << i;
        }

        for (int i = 0; i < c.latency; ++i)
            ASSERT_EQ (out[0][(size_t) i], 0.0f) << c.quality << ", frame " << i;
    }
}

TEST_P (EqualiserHostTest, BandsAndFiltersShapeTestTonesAsSet)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        double frequency;
        double expectedDb;
    };

    const Case cases[] = {
        { "mid bell", { { "MID Gain", "6" }, { "MID Freq", "1000" }, { "MID Shape", "Bell" } }, 1000.0, 6.0 },
        { "high-pass", { { "HP Bypass", "Off" }, { "HP Freq", "100" }, { "HP Mode", "Normal" } }, 100.0, -3.01 },
        { "low shelf", { { "LOW Gain", "12" }, { "LOW Freq", "100" }, { "LOW Shape", "Shelf" } }, 100.0, 6.0 },
    };

    for (const auto& c : cases)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        set (*plugin, { { "EQ Model", "American" }, { "Auto Gain", "Off" } });
        set (*plugin, c.settings);
        EXPECT_NEAR (ps::sineGainDb (*plugin, c.frequency, rate, blockSize), c.expectedDb, 0.1) << c.what;
    }
}

TEST_P (EqualiserHostTest, EqSatSwitchedOffAndOnByTheHostTakesItsHarmonicAwayAndBack)
{
    // A 1 kHz tone that the mid band boosts by 12 dB: the second harmonic the EQ saturation makes
    // is gone within its fade (20 ms) after the host switches it off, and back after it switches
    // it on again. "Full" used to keep it on until the quality changed.
    for (const auto* quality : { "Full", "Eco" })
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        makeNeutral (*plugin);
        set (*plugin, { { "MID Bypass", "Off" }, { "MID Gain", "12" }, { "MID Freq", "1000" }, { "MID Shape", "Bell" },
                        { "EQ Sat", "On" }, { "Quality", quality } });
        auto* eqSat = ps::findParameter (*plugin, "EQ Sat");
        ASSERT_NE (eqSat, nullptr);

        // The latency the quality reports reaches the host with the first blocks.
        testenv::pumpMessagesUntil ([&] {
            ps::settle (*plugin, blockSize, 1);
            return plugin->getLatencySamples() == (std::string (quality) == "Full" ? 183 : 16);
        });

        const int offBlock = (int) (0.2 * rate) / blockSize, onBlock = 2 * offBlock;
        const auto tone = ps::sine (1000.0, rate, 3 * offBlock * blockSize, 0.25);
        const auto out = ps::process (*plugin, tone, tone, blockSize, [&] (int block) {
            if (block == offBlock || block == onBlock)
                eqSat->setValue (block == onBlock ? 1.0f : 0.0f);
        })[0];

        const auto window = (size_t) (0.02 * rate);
        const auto harmonicDb = [&] (size_t from) {
            return 20.0 * std::log10 (std::max (1.0e-15, testenv::toneAmplitude (out.data() + from, window, 2000.0, rate)));
        };
        const auto heard = [&] (int block) { return (size_t) (block * blockSize + plugin->getLatencySamples()) + (size_t) (0.022 * rate); };

        const double onDb = harmonicDb ((size_t) (offBlock * blockSize) - window);
        const double offDb = harmonicDb (heard (offBlock));
        const double backDb = harmonicDb (heard (onBlock));

        EXPECT_LT (offDb, -130.0) << quality << ": " << onDb << " dBFS while on";

        if (std::string (quality) == "Full")
        {
            EXPECT_GT (onDb, -110.0) << quality;
            EXPECT_NEAR (backDb, onDb, 1.0) << quality;
        }
        else // "Eco" runs no saturation stage
        {
            EXPECT_LT (std::max (onDb, backDb), -130.0) << quality;
        }
    }
}

TEST_P (EqualiserHostTest, OutputStaysFiniteUnderAutomationOfEveryParameter)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    auto& parameters = plugin->getParameters();
    juce::Random random (29);
    const int blocks = 400;
    const int frames = 256;

    // Loud noise; every block a few parameters jump, often to the ends of their ranges.
    const auto left = ps::noise (blocks * frames, 41, 0.9f);
    const auto right = ps::noise (blocks * frames, 42, 0.9f);
    const auto out = ps::process (*plugin, left, right, frames, [&] (int)
    {
        for (int k = 0; k < 4; ++k)
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            const int choice = random.nextInt (4);
            parameter->setValue (choice == 0 ? 0.0f : (choice == 1 ? 1.0f : random.nextFloat()));
        }
    });

    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < out[(size_t) ch].size(); ++i)
            ASSERT_TRUE (std::isfinite (out[(size_t) ch][i])) << "channel " << ch << ", frame " << i;
}

// The host changes the quality from its message thread while its audio thread plays: each new
// latency reaches the host (under the thread sanitizer: without a race on the way). The hosts
// keep their own copy of the latency unsynchronised, written on the audio thread (LV2) or the
// message thread (VST3), so it is read only while no audio thread runs.
TEST_P (EqualiserHostTest, QualityChangesReachTheHostWhileAudioRuns)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* quality = ps::findParameter (*plugin, "Quality");
    ASSERT_NE (quality, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& [name, latency] : { std::pair { "Eco", 16 }, std::pair { "Live", 0 }, std::pair { "Full", 183 } })
        {
            quality->setValue (normalisedFor (*plugin, "Quality", name));
            bool reached = false;

            for (int attempt = 0; attempt < 50 && ! reached; ++attempt)
            {
                {
                    const hosting::HostAudioThread audio (*plugin);
                    testenv::pumpMessagesFor (100);
                }

                testenv::pumpMessagesFor (10);
                reached = plugin->getLatencySamples() == latency;
            }

            EXPECT_TRUE (reached) << name << ": the host reports " << plugin->getLatencySamples();
        }
    }
}

// A custom model whose filters depend on the band gains, over the +60 dB bound with the gains a
// project's state brings with it: every quality refuses it and plays what the bands had (bells of
// a built-in model, at 0 dB or, where the restored gains came first, at +6 dB; never the refused
// filter, which plays at the +24 dBFS ceiling), restored over an instance in any quality and
// model, in the blocks that follow the restore at once (while the plug-in's message thread builds
// the engines of the quality the state asks for and hands them over) as well as once that thread
// has been. Each restore is made several times: the message thread meets the restore and the
// blocks wherever it happens to run.
TEST_P (EqualiserHostTest, AnExpressionOverTheGainBoundIsRefusedInEveryQualityAfterARestore)
{
    // Still open, left to the other trees under the thread sanitizer: in the VST3 the plug-in's
    // own message thread builds a quality's engines and announces its latency while the host's
    // thread restores the next state and reads the latency.
    if (FERROWIN_THREAD_SANITIZER && GetParam() == hosting::Format::vst3)
        GTEST_SKIP() << "the latency announced from the plug-in's message thread races the host's reads";

    // +59.9 dB at 0 dB of band gain, +65.9 dB at the +6 dB the state brings.
    const juce::String text = "filter(band, peak(988.55 * gain, 0.7, freq))";

    struct Case
    {
        const char* quality;
        int latency; // of the quality restored
        const char* before;
        const char* modelBefore;
    };

    std::vector<Case> cases;

    for (const auto& [quality, latency] : { std::pair { "Full", 183 }, std::pair { "Eco", 16 }, std::pair { "Live", 0 } })
        for (const char* before : { "Full", "Eco", "Live" })
            for (const char* modelBefore : { "British", "American" })
                cases.push_back ({ quality, latency, before, modelBefore });

    // 36 of the 54 restores of each format change the quality: a fault that shows in 3 of 40 of
    // those escapes both formats about once in 300 runs.
    constexpr int repetitions = 3;

    for (int repetition = 0; repetition < repetitions; ++repetition)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.quality << " restored over " << c.before << ", " << c.modelBefore << ", time "
                                             << repetition + 1);
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            set (*plugin, { { "Quality", c.before }, { "Auto Gain", "Off" }, { "EQ Model", c.modelBefore } });

            auto state = hosting::stateElement (hosting::pluginStateBlock (*plugin));
            ASSERT_NE (state, nullptr);
            state->setAttribute ("qualityParam", c.quality);
            state->setAttribute ("eqModelParam", "American");
            state->setAttribute ("CUSTOM_MODEL_American_EXPRESSION", text);

            for (const char* band : { "lowBand", "midBand", "highBand" })
                state->setAttribute (juce::String (band) + "GainParam", "6.0");

            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*state, block);
            ASSERT_TRUE (hosting::restorePluginStateBlock (*plugin, block));

            const auto x = ps::noise ((int) rate, 61, 0.05f);
            const auto largestPlayed = [&] {
                float largest = 0.0f;

                for (const auto& channel : ps::process (*plugin, x, x, blockSize))
                    for (const float v : channel)
                        largest = std::max (largest, std::abs (v));

                return largest;
            };

            // The input peaks at 0.05; three +6 dB bells keep it below 0.25.
            EXPECT_LE (largestPlayed(), 0.25f) << "at once";

            testenv::drainPendingMessages();
            EXPECT_LE (largestPlayed(), 0.25f) << "once the message thread has been";

            // The engines that end up playing are those of the quality restored, whatever quality
            // the message thread read first. A set is taken once the hand-over before it has
            // ended and its set has been freed, which the plug-in does at the pace of real time.
            const bool reached = testenv::pumpMessagesUntil ([&]
            {
                ps::settle (*plugin, blockSize, 1);
                return plugin->getLatencySamples() == c.latency;
            });

            EXPECT_TRUE (reached) << "the host reports a latency of " << plugin->getLatencySamples();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, EqualiserHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
