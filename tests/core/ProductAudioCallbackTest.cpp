#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorSignals.h"
#include "support/SettingsAwayFromDefaults.h"
#include "support/TestEnvironment.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using namespace ProductParams;
namespace ps = processorSignals;

constexpr double callbackRate = 48000.0;
constexpr int callbackBlockSize = 512;

class AudioCallbackTest : public FreshSettingsTest
{
protected:
    Parameter& param (int index) { return processor.paramController.getParamManager().getParameter (index); }

    void prepare (int quality = qualityFull)
    {
        param (qualityParam).setValue (false, quality);
        processor.setPlayConfigDetails (2, 2, callbackRate, callbackBlockSize);
        processor.prepareToPlay (callbackRate, callbackBlockSize);
    }

    /** Every section switched off: the engines pass the signal through, delayed by the latency. */
    void makeNeutral()
    {
        for (int index : { lowBandBypassParam, midBandBypassParam, highBandBypassParam, tiltBypassParam })
            param (index).setValue (false, 1.0);

        param (autoGainParam).setValue (false, 0.0);
    }

    /** One block of the given frames through the double-precision callback, in place. */
    void run (juce::AudioBuffer<double>& buffer, bool bypassed = false)
    {
        juce::MidiBuffer midi;

        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }

    juce::AudioBuffer<double> constantBlock (int channels, int frames, double value)
    {
        juce::AudioBuffer<double> buffer (channels, frames);

        for (int ch = 0; ch < channels; ++ch)
            std::fill (buffer.getWritePointer (ch), buffer.getWritePointer (ch) + frames, value);

        return buffer;
    }

    SarnivoTemplateAudioProcessor processor;
};

//==============================================================================
TEST_F (AudioCallbackTest, BlocksRunInChunksOfAtMost32FramesWithAPollAfterEach)
{
    prepare();
    processor.pollSampleCounter = 0;

    auto block = constantBlock (2, 70, 0.0);
    run (block);
    EXPECT_EQ (processor.pollSampleCounter, 70) << "32 + 32 + 6 frames polled";

    // An empty block processes nothing but still hands changes over.
    param (outGainParam).setValue (false, -6.0);
    auto empty = constantBlock (2, 0, 0.0);
    run (empty);
    EXPECT_EQ (processor.pollSampleCounter, 70);
    EXPECT_NEAR (processor.eqDsp.stereoEngine().outputGain, std::pow (10.0, -6.0 / 20.0), 1e-12);
}

TEST_F (AudioCallbackTest, AnUnusableInputSampleSilencesItsChunkOnMonoAndStereoInputs)
{
    struct Case
    {
        int channels;
        int badChannel;
        double badValue;
    };

    const Case cases[] = {
        { 2, 1, 100000.0 },
        { 2, 1, std::numeric_limits<double>::quiet_NaN() },
        { 2, 0, -1.0e6 },
        { 1, 0, 100000.0 },
        { 1, 0, std::numeric_limits<double>::quiet_NaN() },
    };

    makeNeutral();
    prepare (qualityLive);

    for (const auto& c : cases)
    {
        const auto layout = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        ASSERT_TRUE (processor.setBusesLayout (buses));

        // Past the hand-over of every parameter to the engine the new layout puts in use.
        for (int i = 0; i < 8; ++i)
        {
            auto settle = constantBlock (c.channels, callbackBlockSize, 0.25);
            run (settle);
        }

        auto block = constantBlock (c.channels, 96, 0.25);
        block.setSample (c.badChannel, 40, c.badValue);
        run (block);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 96; ++i)
                ASSERT_EQ (block.getSample (ch, i), i >= 32 && i < 64 ? 0.0 : 0.25)
                    << c.channels << " channels, bad value " << c.badValue << ", channel " << ch << " frame " << i;
    }
}

TEST_F (AudioCallbackTest, NoOutputSampleIsSubnormalInEitherPrecision)
{
    // Live and neutral passes the input through unchanged, as a bypassed block does: input at the
    // edges of both precisions' normal ranges shows whether anything subnormal is handed on.
    struct Case
    {
        double value;
        bool bypassed;
    };

    const Case cases[] = {
        { 1.0e-320, false }, // subnormal in double
        { 1.0e-320, true },
        { 1.0e-40, false }, // normal in double, subnormal in single precision
        { 1.0e-40, true },
        { 2.0e-38, false }, // normal in both
    };

    makeNeutral();
    prepare (qualityLive);

    for (const auto& c : cases)
    {
        for (int i = 0; i < 8; ++i)
        {
            auto settle = constantBlock (2, callbackBlockSize, 0.0);
            run (settle, c.bypassed);
        }

        auto doubles = constantBlock (2, 64, c.value);
        run (doubles, c.bypassed);

        juce::AudioBuffer<float> floats (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                floats.setSample (ch, i, (float) c.value);

        juce::MidiBuffer midi;
        if (c.bypassed)
            processor.processBlockBypassed (floats, midi);
        else
            processor.processBlock (floats, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 64; ++i)
            {
                const double d = doubles.getSample (ch, i);
                const float f = floats.getSample (ch, i);
                ASSERT_TRUE (d == 0.0 || std::fpclassify (d) == FP_NORMAL) << c.value << ", frame " << i << ": " << d;
                ASSERT_TRUE (f == 0.0f || std::fpclassify (f) == FP_NORMAL) << c.value << ", frame " << i << ": " << f;
            }
        }

        if (c.value > 1.0e-38)
        {
            EXPECT_EQ (doubles.getSample (0, 63), c.value) << "a normal sample passes unchanged";
        }
    }
}

TEST_F (AudioCallbackTest, AMonoInputHandsEveryParameterToMonoOneOnce)
{
    prepare();
    param (midBandGainParam).setValue (false, 7.0);
    auto stereoBlock = constantBlock (2, callbackBlockSize, 0.0);
    run (stereoBlock);
    ASSERT_NEAR (processor.eqDsp.stereoEngine().mainNetwork.scope.bandParams[1].gain, std::pow (10.0, 0.35), 1e-12);
    ASSERT_NE (processor.eqDsp.mono1().mainNetwork.scope.bandParams[1].gain, processor.eqDsp.stereoEngine().mainNetwork.scope.bandParams[1].gain);

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::mono());
    buses.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (buses));

    for (int i = 0; i < 4; ++i)
    {
        auto monoBlock = constantBlock (1, callbackBlockSize, 0.0);
        run (monoBlock);
    }

    EXPECT_TRUE (processor.mainInputIsMono);
    EXPECT_TRUE (processor.eqDsp.monoInput);
    EXPECT_NEAR (processor.eqDsp.mono1().mainNetwork.scope.bandParams[1].gain, std::pow (10.0, 0.35), 1e-12);
}

TEST_F (AudioCallbackTest, TheAnalysersHearTheInputWhileLearningEvenWithoutAnEditor)
{
    prepare();
    const auto second = ps::noise ((int) callbackRate, 3);
    const auto feedOneSecond = [&] (bool bypassed)
    {
        juce::AudioBuffer<double> buffer (2, callbackBlockSize);

        for (int start = 0; start + callbackBlockSize <= (int) second.size(); start += callbackBlockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < callbackBlockSize; ++i)
                    buffer.setSample (ch, i, second[(size_t) (start + i)]);

            run (buffer, bypassed);
        }
    };

    // No editor and no learning: nothing reaches the analysers, whatever the display asks for.
    processor.analyserMode = analyserFeedInput;
    feedOneSecond (false);
    EXPECT_EQ (processor.eqDsp.stereoEngine().accumulatedFrames, 0u);

    // Learning, bypassed: the analysers are fed, but no learn data is claimed.
    processor.learningActive = true;
    feedOneSecond (true);
    EXPECT_GT (processor.eqDsp.stereoEngine().accumulatedFrames, 0u);
    EXPECT_FALSE (processor.hasLearnData);
    EXPECT_TRUE (processor.lastBlockBypassed);

    feedOneSecond (false);
    EXPECT_TRUE (processor.hasLearnData);
    EXPECT_FALSE (processor.lastBlockBypassed);
}

TEST_F (AudioCallbackTest, LongBlocksAndOfflineRenderingRefreshTheLivePathsThemselves)
{
    prepare (qualityLive);
    processor.refreshThread.stop();
    auto& live = processor.eqDsp.stereoEngine().liveEngine;

    // Playing: the first block after a preparation designs what moved before it in any case.
    auto first = constantBlock (2, 32, 0.0);
    run (first);

    struct Case
    {
        int frames;
        bool offline;
        bool refreshed;
    };

    const Case cases[] = { { 1023, false, false }, { 1024, false, true }, { 32, true, true } };

    for (const auto& c : cases)
    {
        processor.setNonRealtime (c.offline);
        param (midBandGainParam).setValue (false, (double) c.frames / 1000.0);
        auto block = constantBlock (2, c.frames, 0.0);
        run (block);
        EXPECT_EQ (! live.dirty, c.refreshed) << c.frames << " frames, offline " << c.offline;

        live.rebuild();
    }
}

TEST_F (AudioCallbackTest, LiveIsFullyEqualisedFromTheFirstBlockAfterEveryPreparation)
{
    // +6 dB at 1 kHz; hosts prepare again on many transport starts, also at other rates.
    makeNeutral();
    param (midBandBypassParam).setValue (false, 0.0);
    param (midBandFreqParam).setValue (false, 1000.0);
    param (midBandGainParam).setValue (false, 6.0);
    param (qualityParam).setValue (false, qualityLive);

    for (double sampleRate : { callbackRate, 96000.0, callbackRate, callbackRate })
    {
        SCOPED_TRACE (sampleRate);
        processor.setPlayConfigDetails (2, 2, sampleRate, callbackBlockSize);
        processor.prepareToPlay (sampleRate, callbackBlockSize);

        // The output comes back from silence through the arrival fade: silent while the filters
        // settle, then fading in. What fades in is the whole bell from its very first frame, not
        // a fade from another design: the level against the input times the fade's envelope.
        const int hold = processor.getLatencySamples() + (int) SwitchFade::framesFor (EQDsp::settleSeconds, sampleRate);
        const int fade = (int) SwitchFade::framesFor (EQDsp::arrivalFadeSeconds, sampleRate);
        const int departure = (int) SwitchFade::framesFor (EQDsp::departureFadeSeconds, sampleRate);
        const int blocks = (hold + fade) / callbackBlockSize + 2;
        const auto tone = ps::sine (1000.0, sampleRate, blocks * callbackBlockSize, 0.25);
        double in = 0.0, out = 0.0, silentBefore = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<double> buffer (2, callbackBlockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < callbackBlockSize; ++i)
                    buffer.setSample (ch, i, tone[(size_t) (b * callbackBlockSize + i)]);

            run (buffer);

            for (int i = 0; i < callbackBlockSize; ++i)
            {
                const int at = b * callbackBlockSize + i;
                const double envelope = at < hold ? 0.0 : SwitchFade::shape (std::min (1.0, (at - hold) / (double) fade), true);
                const double y = buffer.getSample (0, i);

                // A preparation while playing lets what was heard last fade out first.
                if (at < hold && at >= departure)
                    silentBefore = std::max (silentBefore, std::abs (y));

                // From a tenth of the way in, past the bell's own onset.
                if (envelope >= 0.1 && at < hold + fade)
                {
                    in += tone[(size_t) at] * envelope * tone[(size_t) at] * envelope;
                    out += y * y;
                }
            }
        }

        EXPECT_EQ (silentBefore, 0.0);
        EXPECT_NEAR (10.0 * std::log10 (out / in), 6.0, 0.2);
    }
}

TEST_F (AudioCallbackTest, APlaybackStartedAfterAStopIsEqualisedFromItsFirstBlockWithoutAFade)
{
    // A host that stopped and plays again prepares anew: the input itself starts there, and so
    // does the output, with no fade (which is for a reset or preparation while playing).
    makeNeutral();
    param (midBandBypassParam).setValue (false, 0.0);
    param (midBandFreqParam).setValue (false, 1000.0);
    param (midBandGainParam).setValue (false, 6.0);
    param (qualityParam).setValue (false, qualityLive);
    processor.setPlayConfigDetails (2, 2, callbackRate, callbackBlockSize);
    processor.prepareToPlay (callbackRate, callbackBlockSize);

    const auto tone = ps::sine (1000.0, callbackRate, callbackBlockSize, 0.25);
    juce::AudioBuffer<double> buffer (2, callbackBlockSize);

    for (int round = 0; round < 2; ++round)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < callbackBlockSize; ++i)
                buffer.setSample (ch, i, tone[(size_t) i]);

        run (buffer);

        // Stopped for longer than a reset while playing takes.
        juce::Thread::sleep (400);
        processor.prepareToPlay (callbackRate, callbackBlockSize);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < callbackBlockSize; ++i)
            buffer.setSample (ch, i, tone[(size_t) i]);

    run (buffer);

    // The second half of the very first block, after the bell's own onset.
    double in = 0.0, out = 0.0;

    for (int i = callbackBlockSize / 2; i < callbackBlockSize; ++i)
    {
        in += (double) tone[(size_t) i] * tone[(size_t) i];
        out += buffer.getSample (0, i) * buffer.getSample (0, i);
    }

    EXPECT_NEAR (10.0 * std::log10 (out / in), 6.0, 0.2);
}

TEST_F (AudioCallbackTest, EqSatSwitchedOffByTheHostStopsItsHarmonicWithinTheFadeInEveryQuality)
{
    // A 1 kHz tone that the mid band boosts by 12 dB, "EQ Sat" switched off by the host after
    // the saturation had come in: its second harmonic falls to the level of a run that never
    // saturated within the fade (20 ms), and comes back as the host switches it on again.
    // "Full" used to keep the saturation on until the quality changed.
    makeNeutral();
    param (midBandBypassParam).setValue (false, 0.0);
    param (midBandFreqParam).setValue (false, 1000.0);
    param (midBandGainParam).setValue (false, 12.0);
    auto* eqSat = ps::findParameter (processor, "EQ Sat");
    ASSERT_NE (eqSat, nullptr);

    for (const int quality : { (int) qualityFull, (int) qualityEco })
    {
        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (quality == qualityFull ? "Full" : "Eco") + " at " + juce::String (rate) + " Hz");
            const int offBlock = (int) (0.2 * rate) / callbackBlockSize, onBlock = 2 * offBlock;
            const auto tone = ps::sine (1000.0, rate, 3 * offBlock * callbackBlockSize, 0.25);

            const auto play = [&] (bool switched) {
                eqSat->setValue (switched ? 1.0f : 0.0f);
                param (qualityParam).setValue (false, quality);
                processor.setPlayConfigDetails (2, 2, rate, callbackBlockSize);
                processor.prepareToPlay (rate, callbackBlockSize);

                return ps::process (processor, tone, tone, callbackBlockSize, [&] (int block) {
                    if (switched && (block == offBlock || block == onBlock))
                        eqSat->setValue (block == onBlock ? 1.0f : 0.0f);
                })[0];
            };

            const auto switched = play (true);
            const auto plain = play (false);
            const auto window = (size_t) (0.02 * rate + 0.5);
            const auto heard = [&] (int block) {
                return (size_t) (block * callbackBlockSize + processor.getLatencySamples()) + (size_t) (0.022 * rate);
            };
            const auto harmonicDb = [&] (const std::vector<float>& out, size_t from) {
                return testenv::decibels (std::max (1.0e-15, testenv::toneAmplitude (out.data() + from, window, 2000.0, rate)));
            };

            const double saturatedDb = harmonicDb (switched, (size_t) (offBlock * callbackBlockSize) - window);
            const double unsaturatedDb = std::max (harmonicDb (plain, heard (offBlock)) + 3.0, -140.0);

            const double backDb = harmonicDb (switched, heard (onBlock));
            EXPECT_LE (harmonicDb (switched, heard (offBlock)), unsaturatedDb) << saturatedDb << " dBFS while on";

            if (quality == qualityEco) // it runs no saturation stage
            {
                EXPECT_LE (std::max (saturatedDb, backDb), unsaturatedDb);
                continue;
            }

            EXPECT_GT (saturatedDb, unsaturatedDb + 20.0);
            EXPECT_NEAR (backDb, saturatedDb, 1.0);
        }
    }
}

using AudioCallbackThreading = AudioCallbackTest; // run under the thread sanitizer too

TEST_F (AudioCallbackThreading, AQualityChangeFromARealtimeAudioThreadIsMadeOnTheMessageThread)
{
    // Once audio has played: before, the engines readied at the preparation take it at once.
    prepare (qualityFull);
    auto played = constantBlock (2, callbackBlockSize, 0.0);
    run (played);
    param (qualityParam).setValue (false, qualityEco);

    std::thread audio ([this]
    {
        auto block = constantBlock (2, callbackBlockSize, 0.0);
        run (block);
    });
    audio.join();

    EXPECT_EQ (processor.eqDsp.stereoEngine().quality, qualityFull) << "not re-prepared on the audio thread";
    EXPECT_TRUE (testenv::pumpMessagesUntil ([this] { return processor.eqDsp.stereoEngine().quality == qualityEco; }));
}

TEST_F (AudioCallbackTest, ProcessingAllocatesNothingAfterPreparation)
{
    // Every parameter a host automates that is handled on the audio thread, changed every block.
    const int automated[] = { lowBandGainParam, lowBandFreqParam, lowBandShapeParam, lowBandLagParam, midBandGainParam,
                              midBandFreqParam, midBandShapeParam, highBandGainParam, highBandFreqParam, highBandShapeParam,
                              eqModelParam, eqSatParam, lpBypassParam, lpFreqParam, lpModeParam, hpBypassParam, hpFreqParam,
                              hpModeParam, tiltFreqParam, tiltValueParam, tiltBypassParam, tiltTypeParam, outSatModelParam,
                              outSatDriveParam, outGainParam, bypassParam, modeParam, lowBandBypassParam,
                              midBandBypassParam, highBandBypassParam, autoGainParam };

    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        prepare (quality);
        juce::Random random (quality + 11);
        const auto input = ps::noise (callbackBlockSize, 5);
        juce::AudioBuffer<double> buffer (2, callbackBlockSize);

        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < callbackBlockSize; ++i)
                    buffer.setSample (ch, i, input[(size_t) i]);

            const int index = automated[(size_t) random.nextInt ((int) std::size (automated))];
            processor.paramController.setNormalisedValueFromHost (index, random.nextFloat());

            testenv::ScopedAllocationCounter counter;
            run (buffer);
            ASSERT_EQ (counter.count(), 0u) << "quality " << quality << ", block " << block << ", parameter " << index;
        }
    }
}
} // namespace

namespace
{
TEST_F (AudioCallbackTest, ANewQualityTakenOverByTheAudioThreadAllocatesNothing)
{
    // The message thread built the engines but found a block running: the next block takes them
    // over, and every block of the hand-over runs both sets.
    processor.refreshThread.stop();
    const auto input = ps::noise (callbackBlockSize, 7);
    juce::AudioBuffer<double> buffer (2, callbackBlockSize);

    const auto play = [&] (int blocks, bool counted)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < callbackBlockSize; ++i)
                    buffer.setSample (ch, i, input[(size_t) i]);

            processor.refreshThread.refresh (true); // the "eq" thread, between blocks

            testenv::ScopedAllocationCounter counter;
            run (buffer);

            if (counted)
            {
                ASSERT_EQ (counter.count(), 0u) << "block " << block;
            }
        }
    };

    for (const auto& [from, to] : { std::pair { qualityFull, qualityLive }, std::pair { qualityLive, qualityEco }, std::pair { qualityEco, qualityFull } })
    {
        SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to));
        prepare (from);
        play (4, false);

        param (qualityParam).setValue (false, to);
        param (qualityParam).checkAndClearChanged (Parameter::engineChange);

        {
            const RecursiveMutex::ScopedLock sl (processor.refreshThread.refreshLock);
            processor.eqDsp.offerEngineSet (EQDsp::makeEngineSet (to, callbackRate, processor.engineExtras));
        }

        play (1, true);
        EXPECT_EQ (processor.eqDsp.qualityInUse(), to);
        EXPECT_TRUE (processor.eqDsp.isChangingQuality());

        play (12, true); // 128 ms: longer than any hand-over
        EXPECT_FALSE (processor.eqDsp.isChangingQuality());
        EXPECT_EQ (processor.reportedLatency.load(), to == qualityFull ? 183 : (to == qualityEco ? 16 : 0));
    }
}
} // namespace

namespace
{
TEST_F (AudioCallbackTest, OfflineAQualityChangeBeginsAtTheBlockThatCarriesIt)
{
    // Rendering offline nothing waits for real time: the block that carries the change builds the
    // new engines itself and starts handing over to them ("Live" rebuilt there too).
    processor.setNonRealtime (true);

    for (const auto& [from, to] : { std::pair { qualityFull, qualityLive }, std::pair { qualityLive, qualityEco } })
    {
        prepare (from);
        auto block = constantBlock (2, callbackBlockSize, 0.1);
        run (block);

        param (qualityParam).setValue (false, to);
        run (block);
        EXPECT_EQ (processor.eqDsp.qualityInUse(), to);
        EXPECT_TRUE (processor.eqDsp.isChangingQuality());
        EXPECT_TRUE (processor.eqDsp.stereoEngine().takeCurrentDesign());
    }

    processor.setNonRealtime (false);
}

TEST_F (AudioCallbackTest, OfflineAChangeDuringAHandOverIsTakenAtTheSameBlockInEveryRender)
{
    // The second change waits for the first hand-over to end (about 55 ms here), then for the set
    // that one left to be freed. Offline the block frees it, whenever the "eq" thread comes round:
    // here it never does.
    processor.setNonRealtime (true);
    processor.refreshThread.stop();
    const auto input = ps::noise (callbackBlockSize, 3);

    const auto render = [&]
    {
        prepare (qualityFull);
        std::vector<double> out;
        int takenAt = -1;

        for (int block = 0; block < 24; ++block)
        {
            if (block == 1)
                param (qualityParam).setValue (false, qualityLive);

            if (block == 2)
                param (qualityParam).setValue (false, qualityEco);

            juce::AudioBuffer<double> buffer (2, callbackBlockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < callbackBlockSize; ++i)
                    buffer.setSample (ch, i, input[(size_t) i]);

            run (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + callbackBlockSize);

            if (takenAt < 0 && processor.eqDsp.qualityInUse() == qualityEco)
                takenAt = block;
        }

        EXPECT_EQ (processor.eqDsp.qualityInUse(), qualityEco);
        EXPECT_FALSE (processor.eqDsp.isChangingQuality());
        return std::pair { takenAt, out };
    };

    const auto first = render();
    const auto second = render();
    EXPECT_GT (first.first, 2);
    EXPECT_LE (first.first, 9) << "about 55 ms after the first change";
    EXPECT_EQ (first.first, second.first);
    EXPECT_EQ (first.second, second.second);

    processor.setNonRealtime (false);
}
} // namespace

namespace
{
/** Counts the parameters handed to the engines. */
struct DispatchCountingProcessor : SarnivoTemplateAudioProcessor
{
    void parameterChanged (int index) override
    {
        ++dispatched;
        SarnivoTemplateAudioProcessor::parameterChanged (index);
    }

    int dispatched = 0;
};

TEST_F (FreshSettingsTest, NewEnginesTakeTheirSettingsAFewPerBlockAsTheBlockLengthAllows)
{
    // Each setting costs a new engine a design (up to about 45 us at 384 kHz): a block of 32
    // frames there lasts 83 us and applies one, a longer block more, one of 512 at 48 kHz all it
    // has time for. Every block applies at least one, so the wait ends; with auto gain on, what
    // is left of the share (or the next blocks) takes the measures the designs left, and then
    // the start of the engines from rest, whose first run waits for a block with share left.
    struct Case
    {
        double rate;
        int frames, mostPerBlock;
        bool autoGain;
    };

    DispatchCountingProcessor processor;
    processor.refreshThread.stop();
    auto& manager = processor.paramController.getParamManager();
    auto& quality = manager.getParameter (qualityParam);
    juce::MidiBuffer midi;
    double gain = 0.0;

    for (const auto& c : { Case { 384000.0, 32, 1, false }, Case { 192000.0, 64, 3, true }, Case { 44100.0, 32, 7, false },
                           Case { 48000.0, 512, 106, true } })
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, blocks of " + std::to_string (c.frames) + (c.autoGain ? ", auto gain" : ""));
        quality.setValue (false, qualityFull);
        manager.getParameter (autoGainParam).setValue (false, c.autoGain ? 1.0 : 0.0);
        processor.setPlayConfigDetails (2, 2, c.rate, c.frames);
        processor.prepareToPlay (c.rate, c.frames);
        juce::AudioBuffer<double> block (2, c.frames);
        block.clear();

        for (int i = 0; i < 8; ++i)
            processor.processBlock (block, midi);

        quality.setValue (false, qualityEco);
        quality.checkAndClearChanged (Parameter::engineChange);

        {
            const RecursiveMutex::ScopedLock sl (processor.refreshThread.refreshLock);
            processor.eqDsp.offerEngineSet (EQDsp::makeEngineSet (qualityEco, c.rate, processor.engineExtras));
        }

        // The block that takes the set applies nothing, its polls leaving everything to the next
        // blocks, the model too (a priority parameter, which designs every band). What the host
        // moved in it joins the new engines' round, rather than being designed first into the
        // engines on their way out, which take nothing more.
        const double moved = -3.0 - gain;
        manager.getParameter (lowBandGainParam).setValue (false, moved);
        processor.dispatched = 0;
        processor.processBlock (block, midi);
        ASSERT_TRUE (processor.eqDsp.isWaitingForSettings());
        EXPECT_EQ (processor.dispatched, 0);
        EXPECT_TRUE (manager.getParameter (lowBandGainParam).hasChanged (Parameter::engineChange));

        int blocks = 0, total = 0, applyingNothing = 0;

        while (processor.eqDsp.isWaitingForSettings() && blocks < 1000)
        {
            processor.dispatched = 0;
            processor.processBlock (block, midi);
            ++blocks;
            total += processor.dispatched;
            EXPECT_LE (processor.dispatched, c.mostPerBlock) << "block " << blocks;

            if (processor.eqDsp.isWaitingForSettings() && processor.dispatched == 0)
                ++applyingNothing;
        }

        // At most the stereo engine's two main networks' measures, working out how long it takes
        // to settle and its start from rest take a block of their own each (a long block takes
        // them after its settings while its share of time lasts, which a slow build may spend
        // first).
        EXPECT_GE (total, 15);
        EXPECT_LE (applyingNothing, c.autoGain ? 4 : 2) << "the measures, the settle time and the start";
        EXPECT_LE (blocks, total + applyingNothing + 1);
        EXPECT_FALSE (manager.getParameter (lowBandGainParam).hasChanged (Parameter::engineChange));
        EXPECT_NEAR (processor.eqDsp.stereoEngine().mainNetwork.scope.bandParams[0].gain, juce::Decibels::decibelsToGain (moved), 1e-12);

        // Once the new engines hold their settings, the blocks dispatch as before: one parameter
        // per 32 frames at the block's start.
        gain += 1.0;

        for (int index : { lowBandGainParam, midBandGainParam, highBandGainParam })
            manager.getParameter (index).setValue (false, gain);

        processor.dispatched = 0;
        processor.processBlock (block, midi);
        EXPECT_GE (processor.dispatched, std::min (3, c.frames / 32));
    }
}
} // namespace

namespace
{
/** A processor playing blocks of noise at 48 kHz, 512 frames, through a stereo or a mono bus,
    with every kind of setting away from its default. */
struct SettingsProcessor : DispatchCountingProcessor
{
    SettingsProcessor (int quality, int mode, int channelsToPlay) : channels (channelsToPlay)
    {
        for (const auto& [index, value] : settingsAwayFromDefaults (mode, quality))
            parameter (index).setValue (false, value);

        dualMonoSeed = 4321; // one pair of "Dual Mono*" curves in every instance

        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (juce::AudioChannelSet::mono());
            buses.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (setBusesLayout (buses));
        }

        setPlayConfigDetails (channels, channels, callbackRate, callbackBlockSize);
        prepareToPlay (callbackRate, callbackBlockSize);
    }

    Parameter& parameter (int index) { return paramController.getParamManager().getParameter (index); }

    /** Blocks of the noise from `position` on, in place; each channel's output appended to `out`. */
    void play (int blocks, int& position, std::vector<double>* out = nullptr)
    {
        static const auto input = ps::noise (48000, 21);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b, position += callbackBlockSize)
        {
            juce::AudioBuffer<double> buffer (channels, callbackBlockSize);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < callbackBlockSize; ++i)
                    buffer.setSample (ch, i, input[(size_t) (position + i + 7 * ch) % input.size()]);

            processBlock (buffer, midi);

            if (out != nullptr)
                for (int ch = 0; ch < channels; ++ch)
                    out->insert (out->end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + callbackBlockSize);
        }
    }

    const int channels;
};

TEST_F (FreshSettingsTest, ANewRoutingAndAnOvertakenQualityChangeTakeTheirSettingsAFewPerBlock)
{
    // A channel mode's new engines take every setting, a quality's new set what it missed, both
    // at the block's share (as above) while the old routing or set alone is heard; a host moving
    // settings at every block meanwhile only adds to the share, never to one block, and holds
    // neither back for long.
    struct Case
    {
        double rate;
        int frames, mostPerBlock;
    };

    for (const bool hostMoves : { false, true })
    {
        for (const auto& c : { Case { 192000.0, 64, 3 }, Case { 44100.0, 32, 7 }, Case { 48000.0, 512, 106 } })
        {
            SCOPED_TRACE (std::to_string (c.rate) + " Hz, blocks of " + std::to_string (c.frames) + (hostMoves ? ", the host moving bands" : ""));
            DispatchCountingProcessor processor, reference;
            const int count = processor.paramController.getParamManager().getParameterCount();
            // At least one setting a block (a block's time may hold no more), every marked one
            // at most twice.
            const int blocksAtMost = 2 * count + 4;
            juce::MidiBuffer midi;
            const auto noise = processorSignals::noise (c.frames * 4096, 61);
            int position = 0;
            double move = 0.0;

            for (auto* p : { &processor, &reference })
            {
                p->refreshThread.stop();
                p->paramController.getParamManager().getParameter (modeParam).setValue (false, channelStereo);
                p->setPlayConfigDetails (2, 2, c.rate, c.frames);
                p->prepareToPlay (c.rate, c.frames);
            }

            // One block through both, the same noise; true while they sound alike.
            const auto play = [&] (bool compare)
            {
                juce::AudioBuffer<double> block (2, c.frames), alike (2, c.frames);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.frames; ++i)
                        block.setSample (ch, i, noise[(size_t) (position + i)]);

                position = (position + c.frames) % (c.frames * 4000);
                alike.makeCopyOf (block);

                if (hostMoves)
                {
                    move = move > 5.0 ? 0.0 : move + 0.5;

                    for (int index : { lowBandGainParam, midBandGainParam, highBandGainParam, lowBandFreqParam, tiltValueParam })
                    {
                        processor.paramController.getParamManager().getParameter (index).setValue (false, move + (index == lowBandFreqParam ? 100.0 : 0.0));
                        reference.paramController.getParamManager().getParameter (index).setValue (false, move + (index == lowBandFreqParam ? 100.0 : 0.0));
                    }
                }

                processor.dispatched = 0;
                processor.processBlock (block, midi);

                if (compare)
                    reference.processBlock (alike, midi);

                for (int ch = 0; compare && ch < 2; ++ch)
                    for (int i = 0; i < c.frames; ++i)
                        if (block.getSample (ch, i) != alike.getSample (ch, i))
                            return false;

                return true;
            };

            for (int i = 0; i < 16; ++i)
                play (true);

            // The mode: the block that takes it applies it and its share.
            processor.paramController.getParamManager().getParameter (modeParam).setValue (false, channelDualMono);
            EXPECT_TRUE (play (! hostMoves));
            ASSERT_TRUE (processor.eqDsp.isWaitingForSettings());
            EXPECT_LE (processor.dispatched, c.mostPerBlock + 1);

            int blocks = 0;

            while (processor.eqDsp.isWaitingForSettings() && blocks < 1000)
            {
                EXPECT_TRUE (play (! hostMoves)) << "the new routing was heard before it held its settings, block " << blocks;
                EXPECT_LE (processor.dispatched, c.mostPerBlock) << "block " << blocks;
                ++blocks;
            }

            EXPECT_LE (blocks, blocksAtMost);
            EXPECT_TRUE (processor.eqDsp.isHandingOver());

            while (processor.eqDsp.isHandingOver() && blocks < 4000)
            {
                play (false);
                ++blocks;
            }

            EXPECT_EQ (processor.eqDsp.modeInUse(), channelDualMono);

            // A quality's set, taken while the host goes on moving.
            processor.paramController.getParamManager().getParameter (qualityParam).setValue (false, qualityEco);
            processor.paramController.getParamManager().getParameter (qualityParam).checkAndClearChanged (Parameter::engineChange);

            {
                const RecursiveMutex::ScopedLock sl (processor.refreshThread.refreshLock);
                processor.eqDsp.offerEngineSet (EQDsp::makeEngineSet (qualityEco, c.rate, processor.engineExtras));
            }

            play (false);
            ASSERT_TRUE (processor.eqDsp.isWaitingForSettings());
            blocks = 0;

            while (processor.eqDsp.isWaitingForSettings() && blocks < 1000)
            {
                play (false);
                EXPECT_LE (processor.dispatched, c.mostPerBlock) << "block " << blocks;
                ++blocks;
            }

            EXPECT_LE (blocks, blocksAtMost);
        }
    }
}

TEST_F (FreshSettingsTest, ALiveRoutingTakesItsSettingsAFewPerBlockThenItsDesign)
{
    // In "Live" too a channel mode's new engines take every setting at the block's share, the old
    // routing alone heard; the "eq" thread then designs them, and the hand-over follows. Blocks of
    // 32 frames at 44.1 kHz hold about seven settings each; all at once took five times that.
    constexpr double rate = 44100.0;
    constexpr int frames = 32, mostPerBlock = 7;
    DispatchCountingProcessor processor;
    auto& manager = processor.paramController.getParamManager();

    for (const auto& [index, value] : settingsAwayFromDefaults (channelStereo, qualityLive))
        manager.getParameter (index).setValue (false, value);

    processor.setPlayConfigDetails (2, 2, rate, frames);
    processor.prepareToPlay (rate, frames);
    ASSERT_EQ (processor.eqDsp.qualityInUse(), qualityLive);
    const auto noise = processorSignals::noise (frames * 1024, 67);
    juce::AudioBuffer<double> block (2, frames);
    juce::MidiBuffer midi;
    int position = 0;

    // Blocks as a real-time host plays them, so that the "eq" thread keeps up with them.
    const auto play = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                block.setSample (ch, i, noise[(size_t) (position + i + 5 * ch) % noise.size()]);

        position += frames;
        processor.dispatched = 0;
        processor.processBlock (block, midi);
        std::this_thread::sleep_for (std::chrono::microseconds (700));
    };

    const auto changing = [&processor] { return processor.eqDsp.isWaitingForSettings() || processor.eqDsp.isHandingOver(); };

    for (const int mode : { channelMono, channelDualMono, channelStereo })
    {
        SCOPED_TRACE ("to mode " + std::to_string (mode));

        for (int i = 0; i < 200 || (changing() && i < 20000); ++i)
            play();

        const int from = processor.eqDsp.modeInUse();
        manager.getParameter (modeParam).setValue (false, mode);
        play();
        ASSERT_TRUE (processor.eqDsp.isWaitingForSettings());
        EXPECT_LE (processor.dispatched, mostPerBlock + 1);

        const int count = manager.getParameterCount();
        int blocks = 0;

        while (processor.eqDsp.isWaitingForSettings() && blocks < 1000)
        {
            play();
            EXPECT_LE (processor.dispatched, mostPerBlock) << "block " << blocks;

            // "Mono" plays the left channel on both sides: not before its engine holds its settings.
            if (from == channelStereo && mode == channelMono)
            {
                EXPECT_NE (block.getSample (0, frames - 1), block.getSample (1, frames - 1)) << "heard before it held its settings, block " << blocks;
            }

            ++blocks;
        }

        EXPECT_LE (blocks, 2 * count + 4);

        for (int i = 0; changing() && i < 20000; ++i)
            play();

        EXPECT_EQ (processor.eqDsp.modeInUse(), mode);
    }
}

TEST_F (FreshSettingsTest, NewEnginesMeasureTheirAutoGainOnceAfterTheRoundAndStartWithIt)
{
    // Auto gain measures the whole response after each design, most of a design's cost. A new
    // routing's engines, unheard while they take every setting, leave it to the end of the round
    // and take it then, one network a block, before they start, with the factor their settings
    // give: the one the engines heard until then hold. Their start from rest takes a block of
    // its own too, their first run the next one.
    for (const int quality : { qualityFull, qualityEco })
    {
        SCOPED_TRACE (quality == qualityFull ? "Full" : "Eco");
        DispatchCountingProcessor processor;
        processor.refreshThread.stop();
        auto& manager = processor.paramController.getParamManager();

        for (const auto& [index, value] : settingsAwayFromDefaults (channelStereo, quality))
            manager.getParameter (index).setValue (false, value);

        manager.getParameter (autoGainParam).setValue (false, 1.0);
        processor.setPlayConfigDetails (2, 2, 192000.0, 32);
        processor.prepareToPlay (192000.0, 32);
        juce::AudioBuffer<double> block (2, 32);
        juce::MidiBuffer midi;
        const auto playBlock = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 32; ++i)
                    block.setSample (ch, i, 0.1 * std::sin (0.01 * i + ch));

            processor.dispatched = 0;
            processor.processBlock (block, midi);
        };

        for (int i = 0; i < 16; ++i)
            playBlock();

        const auto heard = processor.eqDsp.stereoEngine().mainNetwork.autoGainFactor;
        ASSERT_NE (heard, 1.0) << "the settings move the factor";

        manager.getParameter (modeParam).setValue (false, channelMono);
        playBlock();
        ASSERT_TRUE (processor.eqDsp.isWaitingForSettings());

        // The incoming engine's two main networks: their factors, and whether a measure waits.
        const auto incoming = [&processor]
        {
            std::array<double, 2> factors {};
            int held = 0;
            processor.eqDsp.forEachEngineInUse ([&] (const auto& engine)
            {
                factors = { engine.mainDesign.autoGainFactor, engine.mainNetwork.autoGainFactor };
                held = (int) engine.mainDesign.responseHeld + (int) engine.mainNetwork.responseHeld;
            });
            return std::make_pair (factors, held);
        };

        const auto before = incoming().first;
        int settingBlocks = 0, measureBlocks = 0, startedUnrun = 0;

        while (processor.eqDsp.isWaitingForSettings() && settingBlocks + measureBlocks < 1000)
        {
            const int heldBefore = incoming().second;
            playBlock();
            const auto [factors, held] = incoming();

            if (processor.eqDsp.waitingEnginesStarted() && processor.eqDsp.isWaitingForSettings())
            {
                ++startedUnrun;
                EXPECT_EQ (held, 0) << "started before their measures";
            }

            if (processor.dispatched > 0 && held > 0)
            {
                ++settingBlocks;
                EXPECT_EQ (factors, before) << "measured during the round";
            }
            else if (held < heldBefore)
            {
                ++measureBlocks;
                EXPECT_EQ (heldBefore - held, 1) << "one measure a block";
            }
        }

        EXPECT_GT (settingBlocks, 10);
        EXPECT_EQ (measureBlocks, 2);
        EXPECT_EQ (startedUnrun, 1) << "blocks that ended with the engines started and not run";
        const auto [factors, held] = incoming();
        EXPECT_EQ (held, 0);
        EXPECT_NEAR (factors[0], heard, 1e-12);
        EXPECT_NEAR (factors[1], heard, 1e-12);
    }
}

TEST_F (FreshSettingsTest, ANewQualitysEnginesComeWithTheSettingsAndMissOnlyWhatChangedSince)
{
    // The message thread gives the engines it builds for a new quality every setting: the blocks
    // that take them apply only what changed after that ("Dual Mono*", whose engines take their
    // settings through calibration curves, all of them). After a reset they then play exactly as
    // engines prepared in that quality with the same settings: the stereo engine, a mono engine
    // beside a delayed channel, and mono #1 alone on a mono bus.
    struct Case
    {
        int from, to, mode, channels;
        int mostDispatched; // by the blocks that hand over
    };

    for (const auto& c : { Case { qualityFull, qualityEco, channelStereo, 2, 3 },
                           Case { qualityEco, qualityFull, channelStereo, 2, 3 },
                           Case { qualityFull, qualityLive, channelStereo, 2, 3 },
                           Case { qualityLive, qualityEco, channelLeft, 2, 3 },
                           Case { qualityEco, qualityLive, channelStereo, 1, 3 },
                           Case { qualityEco, qualityFull, channelDualMono, 2, (int) parameterCount } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to) + ", mode " + std::to_string (c.mode) + ", "
                      + std::to_string (c.channels) + " channels");
        SettingsProcessor processor (c.from, c.mode, c.channels);
        int position = 0;
        processor.play (4, position);

        // The quality as a host sets it; the block running meanwhile keeps the new engines
        // offered, and the LOW Gain changes after they took the settings.
        processor.parameter (qualityParam).setValue (false, c.to);
        processor.play (1, position);
        std::atomic<bool> release { false }, locked { false };
        std::thread block ([&]
        {
            const juce::ScopedLock holding (processor.getCallbackLock());
            locked = true;

            while (! release)
                std::this_thread::yield();
        });

        while (! locked)
            std::this_thread::yield();

        EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return processor.eqDsp.hasOfferedSet(); }));
        processor.parameter (lowBandGainParam).setValue (false, -2.0);
        release = true;
        block.join();

        processor.dispatched = 0;
        int blocks = 0;

        for (; blocks < 20 && (processor.eqDsp.hasOfferedSet() || processor.eqDsp.isChangingQuality()); ++blocks)
        {
            processor.refreshThread.refresh (true); // the "eq" thread, between blocks
            processor.play (1, position);
        }

        EXPECT_EQ (processor.eqDsp.qualityInUse(), c.to);
        EXPECT_FALSE (processor.eqDsp.isChangingQuality()) << blocks << " blocks";
        EXPECT_GE (processor.dispatched, 1) << "the change of LOW Gain";
        EXPECT_LE (processor.dispatched, c.mostDispatched);

        SettingsProcessor reference (c.to, c.mode, c.channels);
        reference.parameter (lowBandGainParam).setValue (false, -2.0);
        int referencePosition = position;
        reference.play (4, referencePosition);
        processor.play (4, position);

        std::vector<double> out, expected;

        for (auto* p : { &processor, &reference })
        {
            p->reset();
            p->refreshThread.refresh (true);
        }

        processor.play (8, position, &out);
        reference.play (8, referencePosition, &expected);
        ASSERT_EQ (position, referencePosition);
        ASSERT_EQ (out.size(), expected.size());
        double largest = 0.0;

        // After the reset while playing, each fades out what it played last, then both play the
        // same.
        const auto departure = (size_t) SwitchFade::framesFor (EQDsp::departureFadeSeconds, processor.getSampleRate());
        const auto frames = (size_t) callbackBlockSize;

        for (size_t i = 0; i < out.size(); ++i)
            if (i / (frames * (size_t) c.channels) * frames + i % frames >= departure) // the frame of sample i
                largest = std::max (largest, std::abs (out[i] - expected[i]));

        EXPECT_EQ (largest, 0.0);
    }
}
} // namespace
