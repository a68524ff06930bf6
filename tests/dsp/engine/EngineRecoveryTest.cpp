/*
 * Plants NaN, infinity and huge values in running engines, or drives them far too loud, and checks
 * that the output stays finite and within the ceiling and that the signal returns. busyEngine
 * supplies an engine whose stages hold state, faultCases lists where a value can be planted, and
 * runningNetwork finds the network that is really in use. Blocks of noise are processed in place;
 * largestMagnitude then judges the bound and rms judges whether signal is present. Each engine has
 * to be warmed up before its normal level means anything, and latency is counted in blocks of 32
 * samples.
 */
#include "dsp/design/OperatingLimits.h"
#include "dsp/engine/EQDsp.h"
#include "dsp/engine/EQEngine.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
constexpr double ceiling = operatingLimits::outputCeiling;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using testenv::gainOf;

/** An engine at a quality and host rate, active, with boosting bands, the lag, tilt, both pass
    filters, auto gain and both saturation stages on: every stage runs and keeps state. */
template <typename T>
std::unique_ptr<EQEngine<T>> busyEngine (QualityMode quality, double rate)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (rate);
    engine->reset();

    engine->setLagOn (true);
    engine->setEqSaturation (true);
    engine->setOutputStage (saturationSilky);
    engine->setOutputDrive (NetworkSaturation<T>::driveForDecibels (6.0));
    engine->setAutoGain (true);

    const double hz[] = { 100.0, 1000.0, 8000.0 };

    // Frequencies are passed as a fraction of the host rate: 1000 Hz at 44100 Hz becomes about
    // 0.0227.
    for (int band = 0; band < 3; ++band)
        engine->setBand (band, 1, false, hz[band] / rate, gainOf (6.0));

    engine->setTilt (true, tiltNormal, 700.0 / rate, gainOf (2.0));
    engine->setHighPass (true, highPassNormal, 30.0 / rate);
    engine->setLowPass (true, lowPassSteep, 15000.0 / rate);
    // Setting a band leaves the Live engine marked dirty, so it is rebuilt here and the first
    // block already runs with these settings.
    engine->liveEngine.rebuild();
    return engine;
}

/** The network whose states the engine's quality runs. */
template <typename T>
EQFilterNetwork<T>& runningNetwork (EQEngine<T>& engine)
{
    // Live quality runs a network of its own, while Full and Eco share the main one. The result is
    // a reference, so a value planted through it lands in the state the next block uses.
    return engine.quality == qualityLive ? engine.liveEngine.currentNetwork : engine.mainNetwork;
}

/** Half-scale noise, a new stretch for every block. */
template <typename T>
SampleBlock<T> inputBlock (unsigned index)
{
    auto block = noiseBlock<T> (100 + index);

    for (auto& x : block)
        x = x * 0.5;

    return block;
}

// The largest absolute value over all samples and channels, or infinity once any of them is not
// finite. The explicit test is needed because std::max (largest, NaN) returns largest and would
// hide the fault; infinity survives every later comparison, so a check against the ceiling also
// rules out NaN.
template <typename T>
double largestMagnitude (const SampleBlock<T>& block)
{
    double largest = 0.0;

    for (const auto& x : block)
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            largest = std::isfinite (SampleTraits<T>::channel (x, ch)) ? std::max (largest, std::abs (SampleTraits<T>::channel (x, ch)))
                                                                       : INFINITY;

    return largest;
}

// The level over all samples and channels together. A NaN sample makes the result NaN, and since
// every comparison with NaN is false, the lower bounds in the tests fail on it as well.
template <typename T>
double rms (const SampleBlock<T>& block)
{
    double sum = 0.0;

    for (const auto& x : block)
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            sum += SampleTraits<T>::channel (x, ch) * SampleTraits<T>::channel (x, ch);

    return std::sqrt (sum / (block.count * SampleTraits<T>::numChannels));
}

/** Where a fault is planted: the value goes into one filter state of one stage. */
template <typename T>
struct FaultCase
{
    const char* name;
    QualityMode quality;
    double rate;
    // Writes the value straight into the engine's state, between two blocks.
    std::function<void (EQEngine<T>&, double value)> plant;
    bool reachesTheDelays = false; // the fault passes the dry and base delays too
};

// Each planting function looks up the running network when it is called, not when the list is
// built, so the same function serves every quality.
template <typename T>
std::vector<FaultCase<T>> faultCases()
{
    using E = EQEngine<T>;
    const auto band = [] (E& e, double v) { runningNetwork (e).bandSections.sections[1].low = T (v); };
    const auto tilt = [] (E& e, double v) { runningNetwork (e).tiltSections.sections[2].band = T (v); };
    const auto lag = [] (E& e, double v) { runningNetwork (e).lagSections.sections[0].band = T (v); };
    const auto highPass = [] (E& e, double v) { runningNetwork (e).hpThirdOrder.firstOrder.low = T (v); };
    const auto lowPass = [] (E& e, double v) { runningNetwork (e).lpThirdOrder.factors.secondOrder.low = T (v); };
    const auto saturation = [] (E& e, double v) { runningNetwork (e).saturation.silkySlowLevel.y1 = T (v); };
    const auto eqSaturation = [] (E& e, double v) { runningNetwork (e).saturation.eqResidueHighPass.y1 = T (v); };
    // The applied gain takes the plain double, where the other states are converted to the sample
    // type.
    const auto autoGain = [] (E& e, double v) { runningNetwork (e).appliedGain = v; };
    // Overwrites the history entry at the kernel's current position. The cases below capture this
    // helper by value because they outlive this function; a reference would dangle once the list
    // is returned.
    const auto newest = [] (KernelBuffer<T>& k, double v) { k.historyHead[k.position] = T (v); };

    // The host rate matters as much as the stage: the x4 resamplers are hit at 44.1 kHz and the x2
    // ones at 96 kHz. Only the lag in Full quality is marked as reaching the delays, so only that
    // case is granted silent blocks after the fault.
    return {
        { "band", qualityFull, 44100.0, band },
        { "band", qualityFull, 96000.0, band },
        { "band", qualityFull, 192000.0, band },
        { "band", qualityEco, 44100.0, band },
        { "band", qualityLive, 48000.0, band },
        { "tilt", qualityFull, 48000.0, tilt },
        { "tilt", qualityLive, 48000.0, tilt },
        { "lag", qualityFull, 48000.0, lag, true },
        { "lag", qualityLive, 48000.0, lag },
        { "high-pass", qualityFull, 48000.0, highPass },
        { "high-pass", qualityEco, 96000.0, highPass },
        { "low-pass", qualityFull, 96000.0, lowPass },
        { "output stage", qualityFull, 48000.0, saturation },
        { "output stage", qualityLive, 44100.0, saturation },
        { "EQ saturation", qualityFull, 192000.0, eqSaturation },
        { "auto gain", qualityFull, 48000.0, autoGain },
        { "auto gain", qualityLive, 48000.0, autoGain },
        { "x4 upsampler", qualityFull, 44100.0, [newest] (E& e, double v) { newest (e.x4Upsampler.longStage.polyphase, v); } },
        { "x4 downsampler", qualityFull, 44100.0, [newest] (E& e, double v) { newest (e.x4Downsampler.shortStage.fir.polyphase, v); } },
        { "x2 interpolator", qualityFull, 96000.0, [newest] (E& e, double v) { newest (e.x2Interpolator.polyphase, v); } },
        { "x2 decimator", qualityFull, 96000.0, [newest] (E& e, double v) { newest (e.x2Decimator.fir.polyphase, v); } },
        { "Eco decimator", qualityEco, 48000.0, [newest] (E& e, double v) { newest (e.ecoX4Decimator.kernel, v); } },
        { "Live kernel", qualityLive, 48000.0, [newest] (E& e, double v) { newest (e.liveEngine.currentKernel, v); } },
        { "Live cascade", qualityLive, 48000.0, [] (E& e, double v) { e.liveEngine.upFilter.sections[0].low = T (v); } },
    };
}

template <typename T>
class EngineRecovery : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EngineRecovery, SampleTypeList);
} // namespace

//==================================================================================================
TYPED_TEST (EngineRecovery, AFaultInAnyStageIsGoneOneBlockLater)
{
    using T = TypeParam;

    for (const auto& c : faultCases<T>())
    {
        // 1e200 is itself a finite double, but its square lies beyond the double range, so it
        // covers faults that only turn infinite inside the processing.
        for (double value : { notANumber, (double) INFINITY, 1.0e200 })
        {
            // A fresh engine for every value, so nothing left over from one fault can affect the
            // next.
            const auto engine = busyEngine<T> (c.quality, c.rate);
            unsigned index = 0;

            // Warms the engine up: 64 blocks of 32 samples are 2048 samples, enough to fill filter
            // states and histories before the reference level is taken.
            for (; index < 64; ++index)
            {
                auto block = inputBlock<T> (index);
                engine->process (block, false, analyserFeedNothing);
            }

            // Processes one more block and keeps its level as the reference. The assertion below
            // it makes sure the reference is a real signal, as a quarter of almost nothing would
            // be a bar that silence could nearly pass.
            const double usual = [&] { auto b = inputBlock<T> (index); engine->process (b, false, analyserFeedNothing); return rms (b); }();
            ASSERT_GT (usual, 0.1) << c.name;

            c.plant (*engine, value);

            // The faulty block: silent rather than carrying the fault.
            auto faulty = inputBlock<T> (++index);
            engine->process (faulty, false, analyserFeedNothing);
            // Only the bound is required of this block: silence passes, and so does any finite
            // output up to the ceiling.
            EXPECT_LE (largestMagnitude (faulty), ceiling) << c.name << " " << c.quality << " " << c.rate << " " << value;

            // From the next block on the signal is back, and stays; a fault that reached the
            // delays leaves them silent for the latency.
            const int silentBlocks = c.reachesTheDelays ? (int) (engine->latency + 31) / 32 + 1 : 0;

            // Without the delays involved, silentBlocks is 0 and all eight blocks must carry
            // signal. With them, a latency of 100 samples, for example, gives (100 + 31) / 32 = 4,
            // plus 1 = 5: blocks 0 to 4 need only stay bounded, and blocks 5 to 12 must be back at
            // level.
            for (int k = 0; k < silentBlocks + 8; ++k)
            {
                auto next = inputBlock<T> (++index);
                engine->process (next, false, analyserFeedNothing);
                EXPECT_LE (largestMagnitude (next), ceiling) << c.name << " " << c.quality << " " << c.rate << " " << value << " block " << k;

                if (k >= silentBlocks)
                {
                    EXPECT_GT (rms (next), 0.25 * usual) << c.name << " " << c.quality << " " << c.rate << " " << value << " block " << k;
                }
            }
        }
    }
}

TYPED_TEST (EngineRecovery, AFaultyInputOnlySilencesTheLatency)
{
    using T = TypeParam;

    for (auto quality : { qualityFull, qualityEco, qualityLive })
    {
        const auto engine = busyEngine<T> (quality, 44100.0);
        unsigned index = 0;

        for (; index < 64; ++index)
        {
            auto block = inputBlock<T> (index);
            engine->process (block, false, analyserFeedNothing);
        }

        // The processor keeps such input away; the engine copes with it all the same.
        auto faulty = inputBlock<T> (++index);
        // One bad sample in the middle of otherwise normal noise is enough to enter the filters
        // and the delays.
        faulty[5] = T (notANumber);
        engine->process (faulty, false, analyserFeedNothing);
        EXPECT_LE (largestMagnitude (faulty), ceiling) << quality;

        // Rounds the latency up to whole blocks: 64 samples give 2, 65 give 3.
        const int blocksOfLatency = (int) (engine->latency + 31) / 32;
        auto after = inputBlock<T> (++index);

        // Runs one block more than the latency fills, so the last block lies wholly behind the
        // fault. Each block must stay bounded, but only that last one, still held in after, is
        // tested for level below.
        for (int k = 0; k <= blocksOfLatency; ++k)
        {
            after = inputBlock<T> (++index);
            engine->process (after, false, analyserFeedNothing);
            EXPECT_LE (largestMagnitude (after), ceiling) << quality;
        }

        EXPECT_GT (rms (after), 0.1) << quality;
    }
}

TYPED_TEST (EngineRecovery, NoOutputSampleExceedsTheCeiling)
{
    using T = TypeParam;

    struct Case
    {
        QualityMode quality;
        bool bypassed;
        // Both are linear factors: the first scales the noise before processing, the second is set
        // on the engine.
        double inputGain, outputGain;
    };

    // A +40 dB output gain; an input already beyond the ceiling, processed and fully bypassed.
    const Case cases[] = { { qualityFull, false, 1.0, 100.0 }, { qualityEco, false, 1.0, 100.0 },
                           { qualityLive, false, 1.0, 100.0 }, { qualityFull, false, 1000.0, 1.0 },
                           { qualityFull, true, 1000.0, 1.0 },  { qualityLive, true, 1000.0, 1.0 } };

    for (const auto& c : cases)
    {
        auto engine = std::make_unique<EQEngine<T>>();
        engine->quality = c.quality;
        engine->setForcedBypass (c.bypassed);
        engine->prepare (48000.0);
        engine->reset();
        engine->outputGain = c.outputGain;

        double largest = 0.0;

        for (unsigned index = 0; index < 40; ++index)
        {
            auto block = inputBlock<T> (index);

            for (auto& x : block)
                x = x * c.inputGain;

            engine->process (block, false, analyserFeedNothing);
            largest = std::max (largest, largestMagnitude (block));
        }

        // Equality checks two things at once: no sample went above the ceiling, and the drive was
        // strong enough to reach it. A NaN in any block would have turned the maximum into
        // infinity and failed here too.
        EXPECT_EQ (largest, ceiling) << c.quality << " " << c.bypassed << " " << c.inputGain << " " << c.outputGain;
    }
}

TYPED_TEST (EngineRecovery, RecoveringAllocatesNothing)
{
    using T = TypeParam;

    for (auto quality : { qualityFull, qualityEco, qualityLive })
    {
        const auto engine = busyEngine<T> (quality, 44100.0);
        auto block = inputBlock<T> (0);
        engine->process (block, false, analyserFeedNothing);

        // The fault sits in a filter state and in the input at the same time, so both kinds are
        // recovered from within the one counted call.
        runningNetwork (*engine).bandSections.sections[0].low = T (notANumber);
        block = inputBlock<T> (1);
        block[3] = T (notANumber);

        // Created only once the block is ready, so that nothing but process is counted.
        testenv::ScopedAllocationCounter counter;
        engine->process (block, false, analyserFeedNothing);
        EXPECT_EQ (counter.count(), 0u) << quality;
    }
}

TEST (EngineRecoveryChannelModes, TheUnprocessedHalfStaysWithinTheCeilingToo)
{
    for (auto mode : { channelSum, channelDiff, channelLeft, channelRight })
    {
        EQDsp dsp;
        dsp.channelMode = mode;

        // Both mono engines are made active, so in every channel mode the processed part really
        // runs through an engine.
        for (auto* engine : { &dsp.mono1(), &dsp.mono2() })
            engine->bypassState = false;

        dsp.prepare (48000.0);
        dsp.reset();

        double largest = 0.0, peak = 0.0;

        for (unsigned index = 0; index < 20; ++index)
        {
            auto block = noiseBlock<S_Sample> (index);

            for (auto& x : block)
                x = x * 1000.0;

            dsp.process (block, false, analyserFeedNothing, &peak);
            largest = std::max (largest, largestMagnitude (block));
        }

        // The block maximum covers every channel of the output, the unprocessed one included. The
        // reported peak has to agree with it, which shows that it is measured on the clipped
        // signal and not on the input, which is 1000 times the noise.
        EXPECT_EQ (largest, ceiling) << mode;
        EXPECT_EQ (peak, ceiling) << mode;
    }
}

TYPED_TEST (EngineRecovery, ALoudMixAtTheLargestGainsIsClippedNeverDropped)
{
    using T = TypeParam;

    // +20 dBFS noise, two bands stacked at the largest gain a custom model allows, the tilt and
    // the output gain at their largest: far beyond the ceiling, yet no fault.
    const struct
    {
        QualityMode quality;
        double rate;
    } cases[] = { { qualityFull, 44100.0 }, { qualityFull, 96000.0 }, { qualityFull, 192000.0 },
                  { qualityEco, 48000.0 },  { qualityLive, 48000.0 } };

    for (const auto& c : cases)
    {
        for (bool saturated : { false, true })
        {
            const auto engine = busyEngine<T> (c.quality, c.rate);
            // Auto gain would lower the level to make up for the boosts, and this test needs them
            // at full strength.
            engine->setAutoGain (false);

            // busyEngine has switched both saturation stages on, so only the unsaturated run has
            // anything to undo.
            if (! saturated)
            {
                engine->setEqSaturation (false);
                engine->setOutputStage (saturationLinear);
            }

            // Both bands sit at 1 kHz, so their gains in decibels add up there.
            for (int band = 0; band < 2; ++band)
                engine->setBand (band, 1, false, 1000.0 / c.rate, gainOf (operatingLimits::largestBandGainDb));

            engine->setBand (2, 1, true, 8000.0 / c.rate, 1.0);

            engine->setTilt (true, tiltNormal, 700.0 / c.rate, gainOf (4.0));
            engine->outputGain = gainOf (18.0);
            // The bands and the tilt have changed since busyEngine rebuilt the Live engine, so it
            // needs another rebuild.
            engine->liveEngine.rebuild();

            // The latency rounded up to blocks, plus two: 100 samples give 4 + 2 = 6, so the level
            // is checked from block 6 on.
            const int settling = (int) (engine->latency + 31) / 32 + 2;

            for (unsigned index = 0; index < 400; ++index)
            {
                auto block = inputBlock<T> (index);

                // The noise is at half scale, so a factor of 20 brings it to 10 times full scale,
                // which is +20 dB.
                for (auto& x : block)
                    x = x * 20.0;

                engine->process (block, false, analyserFeedNothing);
                EXPECT_LE (largestMagnitude (block), ceiling);

                if ((int) index >= settling)
                {
                    // A block wrongly taken for faulty would come out silent, with a level near 0.
                    // Checking every block rather than an average catches even a single dropped
                    // one.
                    ASSERT_GT (rms (block), 1.0) << c.quality << " " << c.rate << " saturated " << saturated << " block " << index;
                }
            }
        }
    }
}
