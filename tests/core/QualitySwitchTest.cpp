#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"
#include "support/TestMath.h"
#include "support/TestSignals.h"
#include "support/TransitionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/*  A quality change while audio plays brings in new engines; the output still goes from the old
    quality's sound to the new one's without a click, a step or a gap: the peak after the change
    stays within 1 dB of the larger of the two steady outputs on the same noise and on a low tone,
    no sample-to-sample step is larger than the steady outputs make on that noise, nor more than
    1.5 times theirs on the tone (support/TransitionCheck.h), and nothing falls silent. Before the
    next change the output is the new quality's steady one. A setting changed in the other quality
    is what the returning one plays. */

namespace
{
using namespace ProductParams;

constexpr double inputPeak = 0.1; // noise at -20 dBFS
constexpr double settleSeconds = 0.15;
constexpr double windowSeconds = 0.1;
constexpr double toneHz = 100.0;

/** Parameter values (plain) in force at one moment. */
using Values = std::vector<std::pair<int, double>>;

const Values bandsUp18 = { { lowBandGainParam, 18.0 }, { midBandGainParam, 18.0 }, { highBandGainParam, 18.0 } };
const Values bandsDown18 = { { lowBandGainParam, -18.0 }, { midBandGainParam, -18.0 }, { highBandGainParam, -18.0 } };
const Values bandsUp30 = { { lowBandGainParam, 30.0 }, { midBandGainParam, 30.0 }, { highBandGainParam, 30.0 } };
const Values bandsDown30 = { { lowBandGainParam, -30.0 }, { midBandGainParam, -30.0 }, { highBandGainParam, -30.0 } };

const char* qualityName (int q)
{
    return q == qualityFull ? "Full" : (q == qualityEco ? "Eco" : "Live");
}

/** One case: quality `home` with `before`, switched to `away`, the setting changed to `after`
    there, and switched back home. */
struct Switch
{
    int home, away;
    double rate;
    Values before, after;
    bool customRange = false; // band gains on a custom range of +-30 dB
    int hostBlock = 512;
};

class QualitySwitchTest : public FreshSettingsTest
{
protected:
    /** At a host block of the run, a new quality or new values. */
    struct Event
    {
        int block;
        int quality = -1; // unless values are given
        const Values* values = nullptr;
    };

    /** The left output of the processor started anew (prepared) with the quality and values given,
        meeting the events on its way through the input (the same on both channels). */
    static std::vector<double> run (SarnivoTemplateAudioProcessor& processor, const Switch& c, int startQuality, const Values& start,
                                    const std::vector<Event>& events, const std::vector<double>& input)
    {
        auto& manager = processor.paramController.getParamManager();
        const auto set = [&] (const Values& values)
        {
            for (const auto& [index, value] : values)
                manager.getParameter (index).setValue (false, value);
        };

        set (start);
        manager.getParameter (qualityParam).setValue (false, startQuality);
        processor.setPlayConfigDetails (2, 2, c.rate, c.hostBlock);
        processor.prepareToPlay (c.rate, c.hostBlock);

        std::vector<double> out (input.size());
        juce::AudioBuffer<double> buffer (2, c.hostBlock);
        juce::MidiBuffer midi;

        for (int start = 0, index = 0; start < (int) input.size(); start += c.hostBlock, ++index)
        {
            for (const auto& e : events)
            {
                if (e.block != index)
                    continue;

                if (e.values != nullptr)
                {
                    set (*e.values); // reaches the engines with the next blocks
                }
                else
                {
                    // As a host's edit reaches the processor: dispatched under the callback lock,
                    // the engines then built on the message thread and taken over at once.
                    {
                        const juce::ScopedLock sl (processor.getCallbackLock());
                        manager.getParameter (qualityParam).setValue (false, e.quality);
                        processor.dispatchAllParameterChanges();
                    }

                    testenv::drainPendingMessages();
                }
            }

            // The "eq" thread keeps up with the audio, as it does when the host plays in real
            // time; the blocks here run far faster.
            processor.refreshThread.refresh (true);

            const int n = std::min (c.hostBlock, (int) input.size() - start);
            juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), 2, n);

            for (int ch = 0; ch < 2; ++ch)
                std::copy (input.begin() + start, input.begin() + start + n, block.getWritePointer (ch));

            processor.processBlock (block, midi);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, out.begin() + start);
        }

        return out;
    }

    /** American with band gains from -30 to +30 dB, as a custom model's ranges give them. */
    static void useCustomGainRange (SarnivoTemplateAudioProcessor& processor)
    {
        auto& manager = processor.paramController.getParamManager();

        {
            const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());

            for (const char* band : { "LOW", "MID", "HIGH" })
            {
                manager.customSettings[juce::String ("CUSTOM_MODEL_American_") + band + "_GAIN_MIN"] = "-30";
                manager.customSettings[juce::String ("CUSTOM_MODEL_American_") + band + "_GAIN_MAX"] = "30";
            }
        }

        auto& model = manager.getParameter (eqModelParam);
        model.setValue (true, eqModelAmerican);
        model.checkAndClearChanged (Parameter::editorChange);

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.dispatchAllParameterChanges();
        }

        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return model.hasChanged (Parameter::editorChange); }));
        ASSERT_EQ (manager.getParameter (lowBandGainParam).getMaximum(), 30.0);
    }

    struct Measure
    {
        double peak = 0.0, step = 0.0;
        int silentRun = 0; // the longest run of samples below a thousandth of the peak
    };

    static Measure measure (const std::vector<double>& y, int from, int length)
    {
        Measure m;

        for (int i = from; i < from + length; ++i)
        {
            m.peak = std::max (m.peak, std::abs (y[(size_t) i]));
            m.step = std::max (m.step, std::abs (y[(size_t) i] - y[(size_t) i - 1]));
        }

        int run = 0;

        for (int i = from; i < from + length; ++i)
        {
            run = std::abs (y[(size_t) i]) < 1.0e-3 * m.peak ? run + 1 : 0;
            m.silentRun = std::max (m.silentRun, run);
        }

        return m;
    }

    /** A case's run with its switches and the four steady outputs (each state in force from the
        start), on one input. */
    struct Outputs
    {
        std::vector<double> y, homeBefore, awayBefore, awayAfter, homeAfter;
    };

    struct Schedule
    {
        int switchAway, change, switchHome, total;
    };

    static Schedule scheduleOf (const Switch& c)
    {
        const int settleBlocks = (int) std::ceil (settleSeconds * c.rate / c.hostBlock);
        return { settleBlocks, 2 * settleBlocks, 3 * settleBlocks, 4 * settleBlocks * c.hostBlock };
    }

    /** The case on noise and on a low tone. One processor serves every run: each starts it anew.
        Its "Live" rebuilds are the run's own, before each block, so that every run takes a design
        over at the same block. */
    static std::pair<Outputs, Outputs> outputsOf (const Switch& c)
    {
        const auto s = scheduleOf (c);
        SarnivoTemplateAudioProcessor processor;
        processor.refreshThread.stop();

        if (c.customRange)
            useCustomGainRange (processor);

        const auto outputsFor = [&] (const std::vector<double>& input) {
            return Outputs { run (processor, c, c.home, c.before, { { s.switchAway, c.away }, { s.change, -1, &c.after }, { s.switchHome, c.home } }, input),
                             run (processor, c, c.home, c.before, {}, input), run (processor, c, c.away, c.before, {}, input),
                             run (processor, c, c.away, c.after, {}, input), run (processor, c, c.home, c.after, {}, input) };
        };

        auto noise = testenv::uniformNoise ((size_t) s.total, 11);

        for (auto& v : noise)
            v *= inputPeak;

        return { outputsFor (noise), outputsFor (testenv::sineTone ((size_t) s.total, toneHz, c.rate, inputPeak)) };
    }

    /** The switch at a host block from one steady output to another: its peak and step on the
        noise, its peak and step on the tone, the longest silence, and the new steady output
        reached before `untilBlock`. */
    static testing::AssertionResult judge (const Switch& c, const std::pair<Outputs, Outputs>& outputs, int atBlock, int untilBlock,
                                           std::vector<double> Outputs::*old, std::vector<double> Outputs::*now)
    {
        const auto& [onNoise, onTone] = outputs;
        const int from = atBlock * c.hostBlock, window = (int) (windowSeconds * c.rate);
        testenv::TransitionVerdict v;
        v.rate = c.rate;
        testenv::judgePeak (v, onNoise.y, onNoise.*old, onNoise.*now, (size_t) from, (size_t) (from + window));
        testenv::judgeStep (v, onTone.y, onTone.*old, onTone.*now, (size_t) from, (size_t) (from + window));

        testenv::TransitionVerdict onTonePeak;
        onTonePeak.rate = c.rate;
        testenv::judgePeak (onTonePeak, onTone.y, onTone.*old, onTone.*now, (size_t) from, (size_t) (from + window));

        const auto got = measure (onNoise.y, from, window);
        const double noiseStep = std::max (measure (onNoise.*old, from, window).step, measure (onNoise.*now, from, window).step);

        // Arrived: over the last 20 ms before the next change, the new quality's own output.
        const int arrivalEnd = untilBlock * c.hostBlock, arrivalStart = arrivalEnd - (int) (0.02 * c.rate);
        double apart = 0.0;

        for (const auto* o : { &onNoise, &onTone })
            for (int i = arrivalStart; i < arrivalEnd; ++i)
                apart = std::max (apart, std::abs ((o->y)[(size_t) i] - ((*o).*now)[(size_t) i]));

        const bool arrived = apart <= 1.0e-4 * inputPeak;

        if (v.holds() && onTonePeak.holds() && got.step <= noiseStep * 1.25 && got.silentRun <= 8 && arrived)
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << v.describe() << "; on the tone: " << onTonePeak.describe() << "; step on noise " << got.step
                                           << " (steady " << noiseStep << "), silent run " << got.silentRun << "; "
                                           << (arrived ? "arrived" : "not at the new steady output") << " (apart by " << apart << ")";
    }

    /** Runs the case; false (with the reasons) when a switch overshoots, steps or falls silent. */
    static testing::AssertionResult check (const Switch& c)
    {
        const auto s = scheduleOf (c);
        const auto outputs = outputsOf (c);
        const auto away = judge (c, outputs, s.switchAway, s.change, &Outputs::homeBefore, &Outputs::awayBefore);
        const auto home = judge (c, outputs, s.switchHome, s.total / c.hostBlock, &Outputs::awayAfter, &Outputs::homeAfter);

        if (away && home)
            return testing::AssertionSuccess();

        auto result = testing::AssertionFailure();

        if (! away)
            result << "away: " << away.message() << "; ";

        if (! home)
            result << "home: " << home.message();

        return result;
    }
};
} // namespace

TEST_F (QualitySwitchTest, EverySwitchGoesFromTheOldSoundToTheNewWithoutAClickOrAGap)
{
    FERROWIN_SKIP_SIGNAL_TABLE_UNDER_THREAD_SANITIZER();

    std::vector<Switch> cases;
    const int qualities[] = { qualityFull, qualityEco, qualityLive };

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int home : qualities)
            for (int away : qualities)
                if (home != away)
                    cases.push_back ({ home, away, rate, home < away ? bandsUp18 : bandsDown18, home < away ? bandsDown18 : bandsUp18 });

    // "Live" left for another quality and come back to after a setting changed there.
    cases.push_back ({ qualityLive, qualityFull, 48000.0, bandsUp30, bandsDown30, true });
    cases.push_back ({ qualityLive, qualityEco, 96000.0, bandsUp30, bandsDown30, true });

    // Other host blocks: the hand-over runs in the engines' own chunks, whatever the host's.
    for (int block : { 1, 64, 4096 })
    {
        cases.push_back ({ qualityLive, qualityFull, 48000.0, bandsUp18, bandsDown18, false, block });
        cases.push_back ({ qualityEco, qualityFull, 44100.0, bandsDown18, bandsUp18, false, block });
    }

    for (size_t i = 0; i < cases.size(); ++i)
    {
        if (! testenv::takesCase (i))
            continue;

        const auto& c = cases[i];
        EXPECT_TRUE (check (c)) << qualityName (c.home) << " -> " << qualityName (c.away) << " -> " << qualityName (c.home)
                                << " at " << c.rate << " Hz, host blocks of " << c.hostBlock
                                << (c.customRange ? ", custom range" : "");
    }
}

TEST_F (QualitySwitchTest, ASplicedCutFailsTheTableThoughItPassesTheStepOnNoise)
{
    // The switch's own run replaced by the two steady outputs cut into each other a quarter period
    // after the switch, with no hand-over at all.
    const Switch c { qualityFull, qualityEco, 48000.0, bandsUp18, bandsDown18 };
    const auto s = scheduleOf (c);
    auto outputs = outputsOf (c);
    const size_t cut = (size_t) (s.switchAway * c.hostBlock) + (size_t) (c.rate / toneHz / 4.0);

    for (auto* o : { &outputs.first, &outputs.second })
        o->y = testenv::splice (o->homeBefore, o->awayBefore, cut);

    const auto verdict = judge (c, outputs, s.switchAway, s.change, &Outputs::homeBefore, &Outputs::awayBefore);
    EXPECT_FALSE (verdict);
    EXPECT_NE (std::string (verdict.message()).find ("step on tone"), std::string::npos) << verdict.message();

    const auto window = (int) (windowSeconds * c.rate);
    const auto noiseCut = measure (outputs.first.y, s.switchAway * c.hostBlock, window);
    const auto noiseSteady = std::max (measure (outputs.first.homeBefore, s.switchAway * c.hostBlock, window).step,
                                       measure (outputs.first.awayBefore, s.switchAway * c.hostBlock, window).step);
    EXPECT_LE (noiseCut.step, noiseSteady * 1.25) << "the noise's own steps hide the cut";
}

namespace qualityLatencyTelling
{
using namespace ProductParams;

/** Each latency the host is told of, and whether it was told on the message thread. */
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;

        told = processor->getLatencySamples();
        ++(juce::MessageManager::getInstance()->isThisTheMessageThread() ? onMessageThread : elsewhere);
    }

    std::atomic<int> told { -1 }, onMessageThread { 0 }, elsewhere { 0 };
};

class QualityLatencyTest : public FreshSettingsTest
{
};

// A VST3 host hears of a new latency through a call into it that the framework turns into a posted
// message when it comes from the audio thread: a quality changed by the host while blocks play
// tells its latency on the message thread, before any block plays the new engines.
TEST_F (QualityLatencyTest, AVst3HostIsToldANewQualitysLatencyOnTheMessageThreadBeforeABlockPlaysIt)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<SarnivoTemplateAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::AudioProcessorParameter* hostQuality = nullptr;

    for (auto* p : processor->getParameters())
        if (p->getName (32) == "Quality")
            hostQuality = p;

    ASSERT_NE (hostQuality, nullptr);
    processor->prepareToPlay (48000.0, 64);
    LatencyListener listener;
    processor->addListener (&listener);

    std::atomic<bool> stop { false };
    std::atomic<int> playedUntold { 0 }, qualityPlayed { -1 }, latencyPlayed { -1 };

    // A sound card's thread, the host's callback lock held around each block as the wrappers do,
    // and here between the blocks too: the message thread finds it busy, and the blocks take the
    // new engines.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! stop)
        {
            const juce::ScopedLock sl (processor->getCallbackLock());

            {
                buffer.clear();
                processor->processBlock (buffer, midi);

                const int latency = (int) processor->eqDsp.getLatency();
                const int quality = processor->eqDsp.qualityInUse();

                // Engines taken with a latency the host has not heard of yet.
                if (quality != qualityPlayed.load() && qualityPlayed.load() >= 0 && latency != listener.told.load())
                    ++playedUntold;

                latencyPlayed = latency;
                qualityPlayed = quality;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (const char* text : { "Eco", "Live", "Full", "Eco" })
    {
        SCOPED_TRACE (text);
        hostQuality->setValueNotifyingHost (hostQuality->getValueForText (text));
        const int asked = processor->paramController.getParamManager().getParameter (qualityParam).getIntValue();

        EXPECT_TRUE (testenv::pumpMessagesUntil ([&]
        {
            return qualityPlayed.load() == asked && latencyPlayed.load() == listener.told.load();
        }, 20000));

        // The hand-over ends and the set it left is freed before the next change is taken.
        testenv::pumpMessagesFor (150);
    }

    stop = true;
    audio.join();
    processor->removeListener (&listener);

    EXPECT_EQ (listener.elsewhere.load(), 0) << "a latency was told from the audio thread";
    EXPECT_GE (listener.onMessageThread.load(), 3);
    EXPECT_EQ (playedUntold.load(), 0);
}

// A quality asked before the first block is taken by that block when the host hands the value
// over with it (a VST3 host's process data): the block plays it, and the message thread tells
// the host its latency.
TEST_F (QualityLatencyTest, AVst3QualityTakenByTheFirstBlockIsToldOnTheMessageThread)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<SarnivoTemplateAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->setPlayConfigDetails (2, 2, 48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    LatencyListener listener;
    processor->addListener (&listener);

    // Marked only: the first block's dispatch finds it.
    processor->paramController.getParamManager().getParameter (qualityParam).setValue (false, qualityEco);

    std::thread audio ([&]
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();
        processor->processBlock (buffer, midi);
    });

    audio.join();
    EXPECT_EQ (processor->eqDsp.qualityInUse(), qualityEco) << "the first block did not take the quality";

    const int ecoLatency = (int) processor->eqDsp.getLatency();
    EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return listener.told.load() == ecoLatency; }, 5000))
        << "the host was never told the latency " << ecoLatency;

    processor->removeListener (&listener);
    EXPECT_EQ (listener.elsewhere.load(), 0) << "a latency was told from the audio thread";
    EXPECT_EQ (processor->getLatencySamples(), ecoLatency);
}
} // namespace qualityLatencyTelling
