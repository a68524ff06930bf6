// A quality change while the host plays, through the built plug-in in both formats at host blocks
// of 512: the output goes from the old quality's sound to the new one's without a click, a step
// or a gap, arrives at the new one, and "Live" come back to plays the setting changed while it
// was away.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace ps = processorSignals;

using hosting::blockSize;
using hosting::rate;

using hosting::Format;
using hosting::formatName;

using Settings = std::vector<std::pair<const char*, const char*>>;

const Settings bandsUp = { { "LOW Gain", "18" }, { "MID Gain", "18" }, { "HIGH Gain", "18" } };
const Settings bandsDown = { { "LOW Gain", "-18" }, { "MID Gain", "-18" }, { "HIGH Gain", "-18" } };

constexpr int settleBlocks = 16; // 0.17 s

/** What the plug-in reports for each quality at the tests' 48 kHz. */
int latencyAt48k (const std::string& quality)
{
    return quality == "Full" ? 183 : (quality == "Eco" ? 16 : 0);
}
constexpr int windowBlocks = 10;

class QualitySwitchHostTest : public testing::TestWithParam<Format>
{
protected:
    struct Event
    {
        int block;
        const Settings* settings;
    };

    /** The left output for the noise: the plug-in set to `start` over a few blocks of silence, then
        the noise, with further settings given before the blocks the events name. The host's
        message thread runs between blocks, where the plug-in applies a quality. */
    std::vector<float> play (const Settings& start, const std::vector<Event>& events, const std::vector<float>& input)
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);

        if (plugin == nullptr)
        {
            ADD_FAILURE() << error;
            return {};
        }

        // The quality a group of settings asks for, if any.
        const auto qualityOf = [] (const Settings& settings) -> const char*
        {
            for (const auto& [name, text] : settings)
                if (std::string (name) == "Quality")
                    return text;

            return nullptr;
        };

        const auto apply = [&] (const Settings& settings)
        {
            for (const auto& [name, text] : settings)
                if (! ps::setParameterText (*plugin, name, text))
                    ADD_FAILURE() << name;
        };

        const auto heard = [&] (const char* quality) { return plugin->getLatencySamples() == latencyAt48k (quality); };

        // The VST3 host hears of the latency a preparation set only when its message loop has run:
        // until then it still reports "Live"'s latency of 0, and a start in "Live" would look
        // heard before the plug-in had taken it.
        if (GetParam() == Format::vst3)
            testenv::pumpMessagesUntil ([&] { return heard ("Full"); }, 20000);

        // Asked before the first block, a quality is taken over at rest by the plug-in's message
        // thread, at once and whole. Asked later, the new engines take over from the old ones over
        // blocks, and "Live" waits for its kernel from the "eq" thread: on a busy machine that
        // outlasted the blocks of silence below, and the noise's first change came while the
        // start's own hand-over still ran. The LV2 host hears of a latency only after a block:
        // building takes a few milliseconds, and should it take longer the blocks wait for the
        // hand-over as before.
        apply (start);

        if (const auto* quality = qualityOf (start))
        {
            if (GetParam() == Format::vst3)
                testenv::pumpMessagesUntil ([&] { return heard (quality); }, 20000);
            else
                testenv::pumpMessagesFor (FERROWIN_ANY_SANITIZER ? 500 : 100);

            testenv::pumpMessagesUntil ([&]
            {
                ps::settle (*plugin, blockSize, 1);
                juce::Thread::sleep (2);
                return heard (quality);
            });
        }

        for (int i = 0; i < 8; ++i)
        {
            ps::settle (*plugin, blockSize, 1);
            testenv::drainPendingMessages();
        }

        // "Live" builds a setting's kernel on its "eq" thread every 20 ms of real time and fades
        // to it over 20 ms of audio: the start is steady before the noise comes.
        for (int i = 0; i < 3; ++i)
        {
            juce::Thread::sleep (40);
            ps::settle (*plugin, blockSize, 3);
        }

        // The plug-in builds a new quality's engines on its own message thread while blocks go
        // on, as a real-time host plays them. These blocks run far faster than real time, so the
        // block after the one that carried the change waits until the engines have taken over:
        // the VST3 host hears of their latency as soon as they are built, with no block needed, so
        // it waits for that as long as the start does (under the thread sanitizer with every core
        // busy several times over, building took over a second); the LV2 host only after a block,
        // so there the wait is long enough for a busy machine (building took up to 0.2 s with
        // every core busy). Engines ready while a block runs are taken by the next block: a host
        // that has not heard after that wait goes on, a tenth of a second per block (a quarter
        // under the sanitizers), until it has.
        // Taken over, the new engines get their settings over the next blocks and "Live" its
        // kernel from the "eq" thread: the blocks until the next comparison come at the pace of
        // real time too (under the thread sanitizer on a busy machine, half of them were once too
        // few for that kernel).
        const char* qualityCarried = nullptr;
        const char* qualityAwaited = nullptr;
        int realTimeBlocks = 0;
        const auto blockDuration = (int) std::ceil (1000.0 * blockSize / rate);

        const auto output = ps::process (*plugin, input, input, blockSize, [&] (int block)
        {
            testenv::drainPendingMessages();

            if (const auto* quality = std::exchange (qualityCarried, nullptr))
            {
                if (GetParam() == Format::vst3)
                {
                    if (! testenv::pumpMessagesUntil ([&] { return heard (quality); }, 20000))
                        qualityAwaited = quality;
                }
                else
                {
                    testenv::pumpMessagesFor (FERROWIN_ANY_SANITIZER ? 2000 : 500);

                    if (! heard (quality))
                        qualityAwaited = quality;
                }

                realTimeBlocks = settleBlocks;
            }
            else if (qualityAwaited != nullptr || realTimeBlocks > 0)
            {
                if (qualityAwaited != nullptr && heard (qualityAwaited))
                {
                    qualityAwaited = nullptr;
                    realTimeBlocks = settleBlocks;
                }

                // Until it hears, the host is a slow one: on a machine with every core busy
                // (several times over) building the engines outlasted the blocks at real-time pace,
                // and under the sanitizers it took over a second.
                realTimeBlocks = std::max (0, realTimeBlocks - 1);
                testenv::pumpMessagesFor (qualityAwaited != nullptr ? std::max (blockDuration, FERROWIN_ANY_SANITIZER ? 250 : 100)
                                                                    : blockDuration);
            }

            for (const auto& e : events)
            {
                if (e.block != block)
                    continue;

                apply (*e.settings);

                if (const auto* quality = qualityOf (*e.settings))
                    qualityCarried = quality;
            }
        });

        return output[0];
    }

    static void measure (const std::vector<float>& y, int fromBlock, double& peak, double& step, int& silentRun)
    {
        peak = step = 0.0;
        silentRun = 0;
        const int from = fromBlock * blockSize, to = std::min ((int) y.size(), from + windowBlocks * blockSize);

        for (int i = from; i < to; ++i)
        {
            peak = std::max (peak, (double) std::abs (y[(size_t) i]));
            step = std::max (step, (double) std::abs (y[(size_t) i] - y[(size_t) i - 1]));
        }

        for (int i = from, run = 0; i < to; ++i)
        {
            run = std::abs (y[(size_t) i]) < 1.0e-3 * peak ? run + 1 : 0;
            silentRun = std::max (silentRun, run);
        }
    }
};

TEST_P (QualitySwitchHostTest, SwitchesHandOverWithoutAClickOrAGap)
{
    struct Case
    {
        const char *home, *away;
    };

    const int total = 4 * settleBlocks * blockSize;
    const auto input = ps::noise (total, 23, 0.1f);

    for (const auto& c : { Case { "Live", "Full" }, Case { "Full", "Eco" } })
    {
        SCOPED_TRACE (std::string (c.home) + " -> " + c.away + " -> " + c.home);

        const Settings home = { { "Quality", c.home } }, away = { { "Quality", c.away } };
        auto homeUp = home, awayUp = away, awayDown = away, homeDown = home;

        for (auto* s : { &homeUp, &awayUp })
            s->insert (s->end(), bandsUp.begin(), bandsUp.end());

        for (auto* s : { &awayDown, &homeDown })
            s->insert (s->end(), bandsDown.begin(), bandsDown.end());

        const auto y = play (homeUp, { { settleBlocks, &away }, { 2 * settleBlocks, &bandsDown }, { 3 * settleBlocks, &home } }, input);
        const auto steady = std::vector<std::vector<float>> { play (homeUp, {}, input), play (awayUp, {}, input),
                                                              play (awayDown, {}, input), play (homeDown, {}, input) };

        ASSERT_EQ (y.size(), input.size());

        const auto judge = [&] (const char* what, int atBlock, const std::vector<float>& old, const std::vector<float>& now)
        {
            double peak, step, oldPeak, oldStep, newPeak, newStep;
            int silent, unused;
            measure (y, atBlock, peak, step, silent);
            measure (old, atBlock, oldPeak, oldStep, unused);
            measure (now, atBlock, newPeak, newStep, unused);

            EXPECT_LE (peak, std::max (oldPeak, newPeak) * std::pow (10.0, 1.0 / 20.0)) << what;
            EXPECT_LE (step, std::max (oldStep, newStep) * 1.25) << what;
            EXPECT_LE (silent, 8) << what;
        };

        // Arrived: the last 20 ms before `untilBlock` are the new quality's own output.
        const auto arrived = [&] (const char* what, int untilBlock, const std::vector<float>& now)
        {
            const int end = untilBlock * blockSize, start = end - (int) (0.02 * rate);
            double apart = 0.0;

            for (int i = start; i < end; ++i)
                apart = std::max (apart, (double) std::abs (y[(size_t) i] - now[(size_t) i]));

            EXPECT_LE (apart, 1.0e-4) << what;
        };

        judge ("away", settleBlocks, steady[0], steady[1]);
        arrived ("away", 2 * settleBlocks, steady[1]);
        judge ("home", 3 * settleBlocks, steady[2], steady[3]);
        arrived ("home", 4 * settleBlocks, steady[3]);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, QualitySwitchHostTest, testing::Values (Format::vst3, Format::lv2), formatName);

/** Runs a block from another thread whenever the host hears that the plug-in changed, and notes
    whether it could run while the host handled that news. */
struct BlockDuringHostNews : juce::AudioProcessorListener
{
    explicit BlockDuringHostNews (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun) {}

    ~BlockDuringHostNews() override
    {
        for (auto& t : blocks)
            t.join();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;

        auto done = std::make_shared<juce::WaitableEvent>();
        blocks.emplace_back ([this, done]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            buffer.clear();
            plugin.processBlock (buffer, midi);
            done->signal();
        });

        ++latencyNews;
        ranMeanwhile += done->wait (2000) ? 1 : 0;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioPluginInstance& plugin;
    std::vector<std::thread> blocks;
    int latencyNews = 0, ranMeanwhile = 0;
};

TEST (BuiltVst3, TheHostHearsOfANewQualitysLatencyWhileTheBlocksMayRun)
{
    // A VST3 host handles the restart a new latency asks for inside the plug-in's call: the
    // plug-in must not hold the lock its blocks wait for meanwhile, or the host's audio thread
    // waits as long as the host takes (3 ms blocks in the framework's own host).
    juce::String error;
    auto plugin = hosting::loadBuilt (Format::vst3, rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    hosting::processSilence (*plugin, blockSize);
    testenv::pumpMessagesUntil ([&] { return plugin->getLatencySamples() == latencyAt48k ("Full"); }, 20000);

    // With the plug-in's view open, the framework's host lends the plug-in its run loop: the
    // plug-in's message thread is then the host's, which handles the restart at once.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<hosting::EditorWindow> (*editor, juce::Point<int> { 20, 20 }, false);
    testenv::pumpMessagesFor (150);

    BlockDuringHostNews news (*plugin);
    plugin->addListener (&news);

    for (const auto* quality : { "Eco", "Live", "Full" })
    {
        SCOPED_TRACE (quality);

        // The last hand-over ends over 0.2 s of blocks, and the "eq" thread frees what it left.
        ps::settle (*plugin, blockSize, 20);
        testenv::pumpMessagesFor (100);

        ASSERT_TRUE (ps::setParameterText (*plugin, "Quality", quality));

        // A block hands the change to the plug-in's message thread, which builds the engines and,
        // no block running, takes them over itself.
        ps::settle (*plugin, blockSize, 1);
        EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return plugin->getLatencySamples() == latencyAt48k (quality); }, 20000));
    }

    plugin->removeListener (&news);
    window.reset();
    editor.reset();
    EXPECT_GE (news.latencyNews, 3);
    EXPECT_EQ (news.ranMeanwhile, news.latencyNews);
}
} // namespace
