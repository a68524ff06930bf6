#include "dsp/engine/EQEngine.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using testenv::gainOf;

/** An engine prepared and reset for a quality at a host rate, active (not bypassed, no fade). */
template <typename T>
std::unique_ptr<EQEngine<T>> activeEngine (QualityMode quality, double rate)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (rate);
    engine->reset();
    return engine;
}

/** A network that changes the signal everywhere but stays linear: the three bands boosting, the
    tilt, a 30 Hz high-pass and a 15 kHz "Steep" low-pass, designed through the engine's quality. */
template <typename T>
void designBoosts (EQEngine<T>& engine, double gainDb = 6.0)
{
    const double rate = engine.sampleRate;

    if (engine.quality == qualityLive)
    {
        auto& live = engine.liveEngine;
        live.setBand (0, 0, false, 100.0 / rate, gainOf (gainDb));
        live.setBand (1, 0, false, 1000.0 / rate, gainOf (gainDb));
        live.setBand (2, 0, false, 10000.0 / rate, gainOf (gainDb));
    }
    else
    {
        const double f = (double) engine.factor;
        engine.mainNetwork.designBand (0, 0, false, 100.0 / rate / f, gainOf (gainDb));
        engine.mainNetwork.designBand (1, 0, false, 1000.0 / rate / f, gainOf (gainDb));
        engine.mainNetwork.designBand (2, 0, false, 10000.0 / rate / f, gainOf (gainDb));
    }

    engine.setTilt (true, tiltNormal, 700.0 / rate, gainOf (2.0));
    engine.setHighPass (true, highPassNormal, 30.0 / rate);
    engine.setLowPass (true, lowPassSteep, 15000.0 / rate);
}

template <typename T>
std::vector<T> runEngine (EQEngine<T>& engine, const std::vector<T>& input, int blockSize = 32, int32_t feed = analyserFeedNothing)
{
    return runInBlocks<T> (input, blockSize, [&engine, feed] (SampleBlock<T>& b, size_t) { engine.process (b, false, feed); });
}

/** The input delayed by `latency` frames (zeros in front). */
template <typename T>
std::vector<T> delayed (const std::vector<T>& x, uint32_t latency, double gain = 1.0)
{
    std::vector<T> y (x.size());

    for (size_t i = latency; i < x.size(); ++i)
        y[i] = x[i - latency] * gain;

    return y;
}

template <typename T>
class EngineOnEachSampleType : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EngineOnEachSampleType, SampleTypeList);
} // namespace

TYPED_TEST (EngineOnEachSampleType, NeutralFullIsExactlyItsLatency)
{
    // With every section neutral the network changes nothing, so the decimated difference is
    // exactly zero and the output is the input delayed by the latency, bit for bit.
    using T = TypeParam;
    const auto input = noiseSignal<T> (3000, 21);

    for (auto [rate, latency] : { std::pair { 48000.0, 183u }, { 44100.0, 183u }, { 96000.0, 171u }, { 192000.0, 0u } })
    {
        SCOPED_TRACE (rate);
        for (int blockSize : { 32, 13 })
        {
            auto engine = activeEngine<T> (qualityFull, rate);
            ASSERT_EQ (engine->latency, latency);
            EXPECT_EQ (largestDifference (runEngine (*engine, input, blockSize), delayed (input, latency)), 0.0);
        }
    }
}

TYPED_TEST (EngineOnEachSampleType, NeutralEcoIsItsKernelsDelayAndGain)
{
    using T = TypeParam;
    const auto input = noiseSignal<T> (3000, 22);

    for (auto [rate, gain] : { std::pair { 44100.0, 1.0 }, { 48000.0, 1.0 }, { 88200.0, 1.0000004768371582 },
                               { 96000.0, 1.0000004768371582 }, { 192000.0, 1.0 } })
    {
        SCOPED_TRACE (rate);
        auto engine = activeEngine<T> (qualityEco, rate);
        EXPECT_EQ (largestDifference (runEngine (*engine, input), delayed (input, engine->latency, gain)), 0.0);
    }
}

TYPED_TEST (EngineOnEachSampleType, AnySplitIntoBlocksGivesTheSameOutput)
{
    // Every stage of a linear network carries its state sample by sample, and the oversampling
    // filters do too: chunks of 7 frames give the output of chunks of 32.
    using T = TypeParam;
    const auto input = noiseSignal<T> (2500, 23);

    for (auto [quality, rate] : { std::pair { qualityFull, 48000.0 }, { qualityFull, 96000.0 }, { qualityEco, 44100.0 },
                                  { qualityEco, 96000.0 }, { qualityLive, 48000.0 } })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality << " at " << rate);
        auto whole = activeEngine<T> (quality, rate);
        auto split = activeEngine<T> (quality, rate);
        designBoosts (*whole);
        designBoosts (*split);
        whole->liveEngine.rebuild();
        split->liveEngine.rebuild();

        const auto reference = runEngine (*whole, input, 32);
        EXPECT_EQ (largestDifference (runEngine (*split, input, 7), reference), 0.0);
        EXPECT_GT (largestDifference (reference, delayed (input, whole->latency)), 0.1); // it equalises
    }
}

TEST (EngineBlockPath, FullOversampledBoostMatchesTheNetworkAtTheProcessingRate)
{
    // A 1 kHz tone through "Full" x4 and x2 comes out with the gain of the designed network at
    // that frequency (the +4 dB bell of the scenario, centred on it).
    for (double rate : { 48000.0, 96000.0 })
    {
        auto engine = activeEngine<double> (qualityFull, rate);
        engine->mainNetwork.designBand (1, 0, false, 1000.0 / (rate * engine->factor), gainOf (4.0));
        const auto out = runEngine (*engine, sineSignal (8000, 1000.0, rate));
        EXPECT_NEAR (20.0 * std::log10 (measureTone (out, 1000.0, rate).amplitude), 4.0, 0.01) << rate;
    }
}

TEST (EngineBlockPath, BypassFadesOverThirtySixMillisecondsToTheDelayedInput)
{
    auto engine = activeEngine<double> (qualityFull, 48000.0);
    engine->outputGain = 2.0; // processed = twice the delayed input
    const uint32_t length = engine->bypassFade.getLength();
    ASSERT_EQ (length, 1728u);

    const auto input = noiseSignal<double> (6016, 24);
    const auto dry = delayed (input, 183);
    std::vector<double> output;

    for (size_t start = 0; start < input.size(); start += 32)
    {
        SampleBlock<double> block;
        block.count = 32;
        std::copy (input.begin() + (long) start, input.begin() + (long) start + 32, block.frames);
        engine->forcedBypass = start >= 1024;
        engine->process (block, false, analyserFeedNothing);
        output.insert (output.end(), block.begin(), block.end());
    }

    EXPECT_EQ (output[1023], 2.0 * dry[1023]);
    EXPECT_EQ (output[1024], 2.0 * dry[1024]); // the first frame of the fade: processed alone

    for (uint32_t k : { 1u, 500u, 1727u })
    {
        const double w = (double) (length - k) / (double) length;
        EXPECT_NEAR (output[1024 + k], w * 2.0 * dry[1024 + k] + (1.0 - w) * dry[1024 + k], 1e-15) << k;
    }

    // Then the input delayed by the latency, without the output gain.
    for (size_t i = 1024 + length; i < output.size(); ++i)
        ASSERT_EQ (output[i], dry[i]) << i;

    EXPECT_EQ (engine->bypassFade.getPosition(), 0u);
}

TEST (EngineBlockPath, BypassReversesInMidFadeAndFadesBackIn)
{
    auto engine = activeEngine<double> (qualityEco, 44100.0);
    engine->outputGain = 0.5;
    SampleBlock<double> block = noiseBlock<double> (25);

    engine->forcedBypass = true;
    for (int i = 0; i < 10; ++i) // 320 frames into the fade-out
        engine->process (block, false, analyserFeedNothing);

    EXPECT_EQ (engine->bypassFade.getPosition(), engine->bypassFade.getLength() - 320);

    engine->forcedBypass = false;
    engine->process (block, true, analyserFeedNothing); // the caller's request bypasses as well
    EXPECT_TRUE (engine->bypassState);
    EXPECT_EQ (engine->bypassFade.getPosition(), engine->bypassFade.getLength() - 352);

    for (int i = 0; i < 11; ++i)
        engine->process (block, false, analyserFeedNothing);

    EXPECT_FALSE (engine->bypassState);
    EXPECT_EQ (engine->bypassFade.getPosition(), engine->bypassFade.getLength());
}

TEST (EngineBlockPath, ANewOutputGainGlidesInOverTwentyMilliseconds)
{
    // A neutral network at 96 kHz: the output is the input delayed by 171 samples, times the
    // gain. Each change glides linearly from the gain heard, a change in mid-glide from where the
    // glide stands; settled, the gain is exact.
    auto engine = activeEngine<double> (qualityFull, 96000.0);
    const std::vector<double> ones (9600, 1.0);
    const uint32_t length = 1920;

    const auto run = [&engine, &ones] (double gain, size_t frames)
    {
        engine->outputGain = gain;
        return runEngine (*engine, std::vector<double> (ones.begin(), ones.begin() + (long) frames));
    };

    run (1.0, 640); // past the latency
    const auto up = run (4.0, 3200);

    for (uint32_t k : { 0u, 1u, 960u, length - 1 })
        EXPECT_NEAR (up[k], 1.0 + 3.0 * k / length, 1e-12) << k;

    for (size_t k = length; k < up.size(); ++k)
        ASSERT_EQ (up[k], 4.0) << k;

    run (0.5, 960);                          // half-way down
    const auto back = run (2.0, 3200);       // from 2.25 up to 2.0
    EXPECT_NEAR (back[0], 2.25, 1e-12);
    EXPECT_NEAR (back[960], 2.125, 1e-12);
    EXPECT_EQ (back.back(), 2.0);
}

TEST (EngineBlockPath, FullyBypassedWithoutLatencyPassesTheBlockUnchanged)
{
    for (auto quality : { qualityLive, qualityFull })
    {
        auto engine = activeEngine<S_Sample> (quality, 192000.0);
        designBoosts (*engine);
        engine->outputGain = 3.0;
        engine->bypassState = true;
        engine->bypassFade.restAt (false);

        const auto block = noiseBlock<S_Sample> (26);
        auto b = block;
        engine->process (b, true, analyserFeedNothing);
        EXPECT_TRUE (sameFrames (b, block));
    }
}

TEST (EngineBlockPath, LiveTakesANewDesignOverAtOnceDuringTheRunningCrossFade)
{
    // Two engines with the same history take a first design over at the first block; only the
    // first receives further designs while the cross-fade that follows runs. A far one (a band
    // switched on) starts a new cross-fade at once from what is heard, its first frame what the
    // twin plays; a ramp's step after it moves the design coming in at once and the cross-fade
    // runs on. Neither waits for the running cross-fade to end.
    auto engine = activeEngine<double> (qualityLive, 48000.0);
    auto twin = activeEngine<double> (qualityLive, 48000.0);
    auto& live = engine->liveEngine;
    ASSERT_EQ (live.networkFade.getLength(), 960u); // 30 blocks of 32

    const auto input = noiseSignal<double> (80 * 32, 27);
    auto blockAt = [&input] (int b) {
        SampleBlock<double> block;
        block.count = 32;
        std::copy (input.begin() + b * 32, input.begin() + (b + 1) * 32, block.frames);
        return block;
    };

    constexpr int farAt = 16, stepAt = 20;
    uint32_t secondHold = 0, positionBeforeStep = 0;

    for (int b = 0; b < 80; ++b)
    {
        if (b == 0)
        {
            for (auto* each : { engine.get(), twin.get() })
            {
                each->liveEngine.setBand (0, 0, false, 200.0 / 48000.0, gainOf (4.0));
                each->liveEngine.rebuild();
            }

            const auto& pending = live.pendingNetwork;
            ASSERT_LT (pending.bandSections.sections[0].framesToSettle (pending.settleLimit()), (uint32_t) (farAt * 32))
                << "the first cross-fade must be under way when the far design comes";
        }

        if (b == farAt)
        {
            live.setBand (1, 0, false, 1000.0 / 48000.0, gainOf (9.0));
            live.rebuild();
            ASSERT_TRUE (live.ready);
            secondHold = live.pendingNetwork.bandSections.sections[1].framesToSettle (live.pendingNetwork.settleLimit());
        }

        if (b == stepAt)
        {
            positionBeforeStep = live.networkFade.getPosition();
            live.setBand (1, 0, false, 1000.0 / 48000.0, gainOf (9.2));
            live.rebuild();
            ASSERT_TRUE (live.ready);
        }

        auto x = blockAt (b);
        auto y = blockAt (b);
        engine->process (x, false, analyserFeedNothing);
        twin->process (y, false, analyserFeedNothing);
        EXPECT_FALSE (live.ready) << b; // taken over at once

        if (b < farAt)
        {
            EXPECT_TRUE (sameFrames (x, y)) << b;
        }
        else if (b == farAt)
        {
            // Its first frame, and every frame while the new band settles, is what was heard.
            EXPECT_EQ (live.networkFade.getPosition(), (uint32_t) std::max (0, 32 - (int) secondHold));
            EXPECT_NEAR (x[0], y[0], 1e-12);
        }
        else if (b == stepAt)
        {
            EXPECT_EQ (live.networkFade.getPosition(), std::min (960u, positionBeforeStep + 32));
            EXPECT_NEAR (live.currentNetwork.scope.bandParams[1].gain, gainOf (9.2), 1e-12);
        }
    }

    EXPECT_TRUE (live.networkFade.restsAt (true));
    EXPECT_FALSE (live.olderRuns);
}

TEST (EngineBlockPath, AnalyserFeedAndLearnAccumulation)
{
    const double rate = 48000.0;
    const auto tone = sineSignal (20000, 1000.0, rate, 0.5);

    for (int32_t feed : { analyserFeedNothing, analyserFeedInput, analyserFeedOutput, analyserFeedLearning })
    {
        SCOPED_TRACE (feed);
        auto engine = activeEngine<double> (qualityFull, rate);
        engine->outputGain = 0.0; // the output is silent: the analyser shows which side it saw
        engine->reset();           // from the first frame, with no glide from the former gain
        runEngine (*engine, tone, 32, feed);

        const bool input = feed == analyserFeedInput || feed == analyserFeedLearning;
        double display[400];
        engine->analyser.getDisplaySpectrumDb (display);
        const double loudest = *std::max_element (display, display + 400);

        EXPECT_EQ (loudest > -50.0, input);
        EXPECT_EQ (engine->analyser.isLearnAccumulationOn(), feed == analyserFeedNothing || feed == analyserFeedLearning);
        EXPECT_EQ (engine->accumulatedFrames > 0, input);

        if (input)
        {
            // The sum of the completed frames' power spectra: the tone's bin dominates.
            const auto& sums = engine->learnAccumulator;
            const size_t bin = (size_t) std::lround (1000.0 * engine->analyser.getFftSize() / rate);
            EXPECT_GT (sums[bin], 1e6f * sums[sums.size() - 10]);
            EXPECT_GT (sums[bin], 0.0f);
        }
        else
        {
            EXPECT_TRUE (std::all_of (engine->learnAccumulator.begin(), engine->learnAccumulator.end(), [] (float v) { return v == 0.0f; }));
        }
    }
}

TEST (EngineBlockPath, StereoLearnAccumulatorHoldsLeftThenRight)
{
    const double rate = 44100.0;
    auto engine = activeEngine<S_Sample> (qualityEco, rate);
    const auto tone = sineSignal (12000, 2000.0, rate, 0.5);
    std::vector<S_Sample> input (tone.size());

    for (size_t i = 0; i < tone.size(); ++i)
        input[i] = S_Sample (tone[i], 0.0);

    runEngine (*engine, input, 32, analyserFeedLearning);

    const size_t bins = engine->getLearnBinsPerChannel();
    ASSERT_GT (engine->accumulatedFrames, 0u);

    // One frame's power of the latest left frame, computed here from the raw frame.
    std::vector<float> frame ((size_t) engine->analyser.getFftSize());
    ASSERT_TRUE (engine->analyser.copyLatestFrame (frame.data(), 0));
    const size_t bin = (size_t) std::lround (2000.0 * engine->analyser.getFftSize() / rate);
    const float power = frame[2 * bin] * frame[2 * bin] + frame[2 * bin + 1] * frame[2 * bin + 1];
    EXPECT_NEAR (engine->learnAccumulator[bin] / (float) engine->accumulatedFrames, power, power * 0.05f);

    for (size_t k = 0; k < bins; ++k)
        ASSERT_EQ (engine->learnAccumulator[bins + k], 0.0f) << k; // the silent right channel
}

TEST (EngineBlockPath, SwitchingBetweenLongAndShortDecimationKeepsTheOutputContinuous)
{
    // "Full" x2 with a network that is a plain gain (auto gain at 0.5, every section off): EQ
    // saturation switched on changes nothing in the network but moves the path from zero-stuffing
    // and the short decimator to interpolation and the long one. Compared with an engine that
    // never switches, only the switches themselves may leave a trace, and a faint one: the images
    // fade over 2 ms, which with the decimators' length makes 400 frames. Mixing interpolated and
    // zero-stuffed samples in one block gave about half the difference signal for a few frames
    // (0.22 here, where the difference peaks at 0.4).
    const double rate = 96000.0;
    auto switched = activeEngine<double> (qualityFull, rate);
    auto steady = activeEngine<double> (qualityFull, rate);

    for (auto* engine : { switched.get(), steady.get() })
    {
        engine->mainNetwork.autoGainOn = true;
        engine->mainNetwork.autoGainFactor = 0.5;
    }

    const int period = 40 * 32, settle = 8 * period;
    std::vector<double> input = sineSignal ((size_t) (settle + 6 * period), 500.0, rate, 0.4);
    const auto high = sineSignal (input.size(), 3000.0, rate, 0.4);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] += high[i];

    double settled = 0.0, atSwitches = 0.0;

    for (int start = 0, k = 0; start < (int) input.size(); start += 32, ++k)
    {
        SampleBlock<double> x;
        x.count = 32;
        std::copy (input.begin() + start, input.begin() + start + 32, x.frames);
        auto y = x;
        switched->mainNetwork.saturation.eqSaturationOn = start >= settle && ((start - settle) / period) % 2 == 1;
        switched->process (x, false, analyserFeedNothing);
        steady->process (y, false, analyserFeedNothing);

        if (start < settle + period)
            continue;

        for (int i = 0; i < 32; ++i)
        {
            double& worst = (start + i - settle) % period < 400 ? atSwitches : settled;
            worst = std::max (worst, std::abs (x[i] - y[i]));
        }
    }

    EXPECT_LT (settled, 1e-6);
    EXPECT_LT (atSwitches, 2e-3);
}

TYPED_TEST (EngineOnEachSampleType, AnEmptyBlockChangesNothing)
{
    using T = TypeParam;

    for (auto [quality, rate] : { std::pair { qualityFull, 44100.0 }, { qualityFull, 96000.0 }, { qualityEco, 48000.0 },
                                  { qualityEco, 96000.0 }, { qualityLive, 48000.0 } })
    {
        auto engine = activeEngine<T> (quality, rate);
        designBoosts (*engine);
        auto block = noiseBlock<T> (30);
        engine->process (block, false, analyserFeedNothing);

        const uint32_t dryPosition = engine->dryDelay.getPosition();
        const auto after = engine->mainNetwork.bandSections.sections[0].low;
        SampleBlock<T> empty;
        engine->process (empty, false, analyserFeedInput);

        EXPECT_EQ (empty.count, 0);
        EXPECT_EQ (engine->dryDelay.getPosition(), dryPosition);
        EXPECT_TRUE (engine->mainNetwork.bandSections.sections[0].low == after);
    }
}

TYPED_TEST (EngineOnEachSampleType, ProcessingAllocatesNothing)
{
    using T = TypeParam;
    const auto input = noiseSignal<T> (24000, 29);

    for (auto [quality, rate] : { std::pair { qualityFull, 44100.0 }, { qualityFull, 96000.0 }, { qualityFull, 192000.0 },
                                  { qualityEco, 48000.0 }, { qualityEco, 88200.0 }, { qualityLive, 48000.0 },
                                  { qualityLive, 96000.0 } })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality << " at " << rate);
        auto engine = activeEngine<T> (quality, rate);
        designBoosts (*engine);
        engine->mainNetwork.saturation.outputModel = saturationSilky;
        engine->mainNetwork.saturation.eqSaturationOn = true;
        engine->liveEngine.rebuild();
        engine->outputGain = 0.7;

        testenv::ScopedAllocationCounter counter;

        for (size_t start = 0; start + 32 <= input.size(); start += 32)
        {
            SampleBlock<T> block;
            block.count = 32;
            std::copy (input.begin() + (long) start, input.begin() + (long) start + 32, block.frames);
            engine->forcedBypass = start > 23000 && start < 23500;
            engine->process (block, false, start < 22600 ? analyserFeedLearning : analyserFeedOutput);
        }

        EXPECT_EQ (counter.count(), 0u);
        EXPECT_GT (engine->accumulatedFrames, 0u);
    }
}

TEST (EngineBlockPath, ASaturationStageSwitchedOnAndOffNeverStepsOnALowTone)
{
    // With a boost and a tilt in use. In "Full" x4 and x2 a saturation stage switched on or off
    // moves the network's input between the zero-stuffed block and the interpolated one: cut in
    // one block, the images the filters shaped left a step (x19 to x23 the steady step here), and
    // x4's second stage interpolated from a history of zero-stuffed samples. The EQ saturation
    // also ran the boosting sections first only while it was on, so that sections changed places
    // with their histories as it came or went (x5 to x10 at every rate). Judged by the largest
    // sample-to-sample step against the steady ones.
    const auto design = [] (EQEngine<double>& engine, bool saturated, bool byModel) {
        const double rate = engine.sampleRate;
        engine.setBand (0, 0, false, 100.0 / rate, gainOf (6.0));
        engine.setTilt (true, tiltNormal, 300.0 / rate, gainOf (4.0));
        engine.setOutputDrive (1.995 * gainOf (6.0));
        engine.setOutputStage (byModel && saturated ? saturationToasted : saturationLinear);
        engine.setEqSaturation (! byModel && saturated);
    };

    for (double rate : { 48000.0, 96000.0, 192000.0 })
        for (bool byModel : { true, false })
        {
            const int period = (int) (0.1 * rate) / 32 * 32;
            const auto input = sineSignal ((size_t) (5 * period), 100.0, rate, 0.25);

            const auto largestStep = [&] (const std::function<bool (int)>& saturatedAt) {
                auto engine = activeEngine<double> (qualityFull, rate);
                design (*engine, saturatedAt (0), byModel);
                engine->reset();
                double largest = 0.0, last = 0.0;

                for (int start = 0; start < (int) input.size(); start += 32)
                {
                    design (*engine, saturatedAt (start), byModel);
                    SampleBlock<double> x;
                    x.count = 32;
                    std::copy (input.begin() + start, input.begin() + start + 32, x.frames);
                    engine->process (x, false, analyserFeedNothing);

                    for (int i = 0; i < 32; ++i)
                    {
                        if (start + i > period)
                            largest = std::max (largest, std::abs (x[i] - last));
                        last = x[i];
                    }
                }

                return largest;
            };

            const double steady = std::max (largestStep ([] (int) { return false; }), largestStep ([] (int) { return true; }));
            const double switched = largestStep ([period] (int start) { return (start / period) % 2 == 1; });
            EXPECT_LE (switched, 1.5 * steady) << rate << " Hz, " << (byModel ? "the output model" : "the EQ saturation") << ": x"
                                               << switched / steady;
        }
}

