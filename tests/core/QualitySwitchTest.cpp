#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "support/TestMath.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

/*  A quality change while audio plays restarts the engines; the output still goes from the old
    quality's sound to the new one's without a click, a step or a gap: the peak after the change
    stays within 1 dB of the larger of the two steady outputs on the same signal, no
    sample-to-sample step is larger than the steady outputs make, and nothing falls silent. A
    setting changed in the other quality is what the returning one plays from its first block. */

namespace
{
using namespace ProductParams;

constexpr double inputPeak = 0.1; // noise at -20 dBFS
constexpr double settleSeconds = 0.15;
constexpr double windowSeconds = 0.1;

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

    /** The left output of a processor that starts with the quality and values given and meets
        the events on its way through the input (the same on both channels). */
    static std::vector<double> run (const Switch& c, int startQuality, const Values& start,
                                    const std::vector<Event>& events, const std::vector<double>& input)
    {
        SarnivoTemplateAudioProcessor processor;
        auto& manager = processor.paramController.getParamManager();
        const auto set = [&] (const Values& values)
        {
            for (const auto& [index, value] : values)
                manager.getParameter (index).setValue (false, value);
        };

        if (c.customRange)
            useCustomGainRange (processor);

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
                    // As the message thread applies a quality the audio thread handed to it.
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    manager.getParameter (qualityParam).setValue (false, e.quality);
                    processor.dispatchAllParameterChanges();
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

    /** Runs the case and its four steady states; false (with the reasons added) when a switch
        overshoots, steps or falls silent. */
    static testing::AssertionResult check (const Switch& c)
    {
        const int settleBlocks = (int) std::ceil (settleSeconds * c.rate / c.hostBlock);
        const int switchAway = settleBlocks, change = 2 * settleBlocks, switchHome = 3 * settleBlocks;
        const int total = 4 * settleBlocks * c.hostBlock;

        const auto noise = testenv::uniformNoise ((size_t) total, 11);
        std::vector<double> input (noise.size());
        std::transform (noise.begin(), noise.end(), input.begin(), [] (double v) { return v * inputPeak; });

        const auto y = run (c, c.home, c.before,
                            { { switchAway, c.away }, { change, -1, &c.after }, { switchHome, c.home } }, input);

        // The steady outputs: each state in force from the start.
        const auto homeBefore = run (c, c.home, c.before, {}, input);
        const auto awayBefore = run (c, c.away, c.before, {}, input);
        const auto awayAfter = run (c, c.away, c.after, {}, input);
        const auto homeAfter = run (c, c.home, c.after, {}, input);

        const int window = (int) (windowSeconds * c.rate);
        const double oneDb = testenv::gainOf (1.0);
        auto result = testing::AssertionSuccess();
        bool ok = true;

        const auto judge = [&] (const char* what, int atBlock, const std::vector<double>& old, const std::vector<double>& now)
        {
            const int from = atBlock * c.hostBlock;
            const auto got = measure (y, from, window);
            const auto a = measure (old, from, window), b = measure (now, from, window);
            const double peakBound = std::max (a.peak, b.peak) * oneDb;
            const double stepBound = std::max (a.step, b.step) * 1.25;

            if (got.peak > peakBound || got.step > stepBound || got.silentRun > 8)
            {
                ok = false;
                result << what << ": peak " << got.peak << " (steady " << peakBound / oneDb << "), step " << got.step
                       << " (steady " << stepBound / 1.25 << "), silent run " << got.silentRun << "; ";
            }
        };

        judge ("away", switchAway, homeBefore, awayBefore);
        judge ("home", switchHome, awayAfter, homeAfter);
        return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << result.message();
    }
};
} // namespace

TEST_F (QualitySwitchTest, EverySwitchGoesFromTheOldSoundToTheNewWithoutAClickOrAGap)
{
    std::vector<Switch> cases;
    const int qualities[] = { qualityFull, qualityEco, qualityLive };

    for (double rate : { 48000.0, 192000.0 })
        for (int home : qualities)
            for (int away : qualities)
                if (home != away)
                    cases.push_back ({ home, away, rate, bandsUp18, bandsDown18 });

    for (double rate : { 44100.0, 96000.0 })
    {
        cases.push_back ({ qualityLive, qualityFull, rate, bandsUp18, bandsDown18 });
        cases.push_back ({ qualityEco, qualityFull, rate, bandsDown18, bandsUp18 });
        cases.push_back ({ qualityFull, qualityEco, rate, bandsUp18, bandsDown18 });
    }

    // "Live" left for another quality and come back to after a setting changed there.
    cases.push_back ({ qualityLive, qualityFull, 48000.0, bandsUp30, bandsDown30, true });
    cases.push_back ({ qualityLive, qualityEco, 96000.0, bandsUp30, bandsDown30, true });

    // Other host blocks: the hand-over runs in the engines' own chunks, whatever the host's.
    for (int block : { 1, 64, 4096 })
    {
        cases.push_back ({ qualityLive, qualityFull, 48000.0, bandsUp18, bandsDown18, false, block });
        cases.push_back ({ qualityEco, qualityFull, 44100.0, bandsDown18, bandsUp18, false, block });
    }

    for (const auto& c : cases)
        EXPECT_TRUE (check (c)) << qualityName (c.home) << " -> " << qualityName (c.away) << " -> " << qualityName (c.home)
                                << " at " << c.rate << " Hz, host blocks of " << c.hostBlock
                                << (c.customRange ? ", custom range" : "");
}
