#include "dsp/design/LiveEngine.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using testenv::gainOf;

struct LiveSettings
{
    double bandGainDb = 6.0; // all three bands boost (> 0) or cut (< 0) by this much
    int outputModel = saturationLinear;
    bool eqSaturation = false;
    bool lag = false;
    bool lowPass = false;
};

/** A "Live" path at a host rate whose current slot holds the settings' design and its kernel, all
    states at rest. */
template <typename T>
std::unique_ptr<LiveEngine<T>> liveWith (double rate, const LiveSettings& s)
{
    auto live = std::make_unique<LiveEngine<T>>();
    live->prepare (rate);
    live->setLagOn (s.lag);
    live->setBand (0, 0, false, 120.0 / rate, gainOf (s.bandGainDb));
    live->setBand (1, 0, false, 1500.0 / rate, gainOf (s.bandGainDb));
    live->setBand (2, 0, false, 9000.0 / rate, gainOf (s.bandGainDb));
    live->setHighPass (true, highPassNormal, 30.0 / rate);
    live->setLowPass (s.lowPass, lowPassSmooth, 15000.0 / rate);

    {
        RecursiveMutex::ScopedLock lock (live->designMutex);
        auto& saturation = live->designNetwork.saturation;
        saturation.outputModel = s.outputModel;
        saturation.eqSaturationOn = s.eqSaturation;
        saturation.outputDrive = NetworkSaturation<T>::driveForDecibels (12.0);
        live->dirty = true;
    }

    live->rebuild();
    live->currentNetwork.copyFrom (live->pendingNetwork);
    live->currentKernel.copyFrom (live->pendingKernel);
    return live;
}

/** A private copy of a slot: the same design and taps, states at rest. */
template <typename T>
struct SlotCopy
{
    SlotCopy (const LiveEngine<T>& live)
    {
        network.prepare (1, live.factor, live.currentNetwork.sampleRate);
        network.copyFrom (live.currentNetwork);
        kernel.copyFrom (live.currentKernel);
    }

    EQFilterNetwork<T> network;
    KernelBuffer<T> kernel;
};

template <typename T>
std::vector<T> runSlot (LiveEngine<T>& live, const std::vector<T>& input, int blockSize = 32)
{
    return runInBlocks<T> (input, blockSize, [&live] (SampleBlock<T>& b, size_t) {
        live.processNetwork (live.currentNetwork, live.currentKernel, b);
    });
}

/** The stages without any oversampling: lag, bands, kernel, the saturation stages when asked,
    high-/low-pass and auto gain. */
template <typename T>
std::vector<T> runStagesDirectly (SlotCopy<T>& slot, const std::vector<T>& input, bool withSaturation)
{
    auto& n = slot.network;
    return runInBlocks<T> (input, 32, [&] (SampleBlock<T>& b, size_t) {
        SampleBlock<T> feed;
        bool feedMade = false;
        n.processLag (b);
        n.processBands (b, feed, feedMade);
        slot.kernel.process (b.frames, b.count);

        if (withSaturation)
        {
            if (n.saturation.outputModel != saturationLinear)
                n.processOutStage (b);

            n.processEqSaturation (b, feed, feedMade);
        }

        n.processFilters (b);
    });
}

template <typename T>
bool cascadeAtRest (const BiquadCascade<T>& cascade)
{
    for (const auto& s : cascade.sections)
    {
        T band, low;
        s.integrators (band, low);

        if (band != T() || low != T())
            return false;
    }

    return true;
}

template <typename T>
class LivePathOnEachSampleType : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (LivePathOnEachSampleType, SampleTypeList);
} // namespace

TYPED_TEST (LivePathOnEachSampleType, LinearPathIsLagBandsKernelAndFiltersAlone)
{
    using T = TypeParam;
    const auto input = noiseSignal<T> (4000, 11);

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto live = liveWith<T> (rate, { 6.0, saturationLinear, false, true, true });
        SlotCopy<T> reference (*live);

        EXPECT_EQ (largestDifference (runSlot (*live, input), runStagesDirectly (reference, input, false)), 0.0);

        // Nothing was oversampled: the cascades never moved.
        EXPECT_TRUE (cascadeAtRest (live->upFilter));
        EXPECT_TRUE (cascadeAtRest (live->feedFilter));
        EXPECT_TRUE (cascadeAtRest (live->downFilter));
    }
}

TYPED_TEST (LivePathOnEachSampleType, StagesThatChangeNothingGiveExactlyTheLinearOutput)
{
    // EQ saturation on, but every band cuts: no boost to saturate, the output stage "Linear". The
    // oversampled run then adds a residual of exactly zero, though the cascades advance.
    using T = TypeParam;
    const auto input = noiseSignal<T> (3000, 12);

    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto live = liveWith<T> (rate, { -6.0, saturationLinear, true });
        SlotCopy<T> reference (*live);

        EXPECT_EQ (largestDifference (runSlot (*live, input), runStagesDirectly (reference, input, false)), 0.0);
        EXPECT_FALSE (cascadeAtRest (live->upFilter));
        EXPECT_TRUE (cascadeAtRest (live->feedFilter));
        EXPECT_TRUE (cascadeAtRest (live->downFilter));
    }
}

TYPED_TEST (LivePathOnEachSampleType, AtFactorOneTheStagesRunOnTheBlockItself)
{
    using T = TypeParam;
    const auto input = noiseSignal<T> (3000, 13);
    auto live = liveWith<T> (192000.0, { 6.0, saturationSilky, true });
    ASSERT_EQ (live->factor, 1u);
    SlotCopy<T> reference (*live);

    const auto output = runSlot (*live, input);
    EXPECT_EQ (largestDifference (output, runStagesDirectly (reference, input, true)), 0.0);

    SlotCopy<T> linear (*live);
    EXPECT_GT (largestDifference (output, runStagesDirectly (linear, input, false)), 1e-4); // it saturates
    EXPECT_TRUE (cascadeAtRest (live->upFilter));
    EXPECT_TRUE (cascadeAtRest (live->downFilter));
}

TEST (LivePath, StereoChannelsEachRunAsTheMonoPath)
{
    for (const LiveSettings settings : { LiveSettings { 6.0, saturationSilky, true, true },
                                         LiveSettings { 9.0, saturationLinear, true },
                                         LiveSettings { 3.0, saturationToasted, false } })
    {
        auto stereo = liveWith<S_Sample> (48000.0, settings);
        auto mono = liveWith<double> (48000.0, settings);
        const auto left = testenv::uniformNoise (2000, 14);
        std::vector<S_Sample> input (left.size());

        for (size_t i = 0; i < left.size(); ++i)
            input[i] = S_Sample (left[i], 0.0);

        const auto both = runSlot (*stereo, input);
        const auto alone = runSlot (*mono, left);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (both[i].left(), alone[i]) << i;
            ASSERT_EQ (both[i].right(), 0.0) << i;
        }
    }
}

TEST (LivePath, OversampledSaturationKeepsItsAliasesOutOfTheAudioBand)
{
    // A loud 9 kHz tone saturated at 44.1 kHz: the third harmonic at 27 kHz would fold to 17.1 kHz
    // at the host rate. Oversampled four times, the cascades take it out before it can fold
    // (measured: 34 dB lower than the same stages at the host rate, for each stage).
    const double rate = 44100.0;
    const auto input = sineSignal (44100, 9000.0, rate, 0.9);

    for (const LiveSettings settings : { LiveSettings { 0.0, saturationSilky, false },   // output stage
                                         LiveSettings { 12.0, saturationLinear, true },  // EQ saturation
                                         LiveSettings { 12.0, saturationSilky, true } }) // both
    {
        SCOPED_TRACE (testing::Message() << "model " << settings.outputModel << ", EQ Sat " << settings.eqSaturation);
        auto live = liveWith<double> (rate, settings);
        SlotCopy<double> direct (*live);
        const auto output = runSlot (*live, input);
        const auto folded = runStagesDirectly (direct, input, true);

        const double fundamental = measureTone (output, 9000.0, rate).amplitude;
        const double alias = measureTone (output, 17100.0, rate).amplitude / fundamental;
        const double aliasWithout = measureTone (folded, 17100.0, rate).amplitude / fundamental;

        EXPECT_GT (aliasWithout, gainOf (-110.0)); // the stage does make the harmonic
        EXPECT_LT (alias, aliasWithout * gainOf (-25.0));
        EXPECT_LT (alias, gainOf (-90.0));
    }
}

TYPED_TEST (LivePathOnEachSampleType, ProcessingAllocatesNothing)
{
    using T = TypeParam;
    const auto block = noiseBlock<T> (15);

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const LiveSettings settings : { LiveSettings { 6.0, saturationLinear, false, true, true },
                                             LiveSettings { 6.0, saturationSilky, true },
                                             LiveSettings { 6.0, saturationLinear, true },
                                             LiveSettings { 6.0, saturationFunky, false } })
        {
            auto live = liveWith<T> (rate, settings);
            auto b = block;
            testenv::ScopedAllocationCounter counter;

            for (int i = 0; i < 4; ++i)
                live->processNetwork (live->currentNetwork, live->currentKernel, b);

            EXPECT_EQ (counter.count(), 0u);
        }
    }
}

TYPED_TEST (LivePathOnEachSampleType, ATakeOverOfTheSameDesignChangesNothingHeard)
{
    // During the cross-fade both slots run; each must go on from where the oversampled signal
    // stood at the take-over, as its own cascades hold it. Run through the same cascades after
    // the current slot, the previous one would filter the block a second time, and the residue
    // of a strongly saturating model ("Excited") would come out of the cascades broken.
    for (const double rate : { 48000.0, 96000.0 })
    {
        for (const int model : { saturationExcited, saturationToasted })
        {
            LiveSettings settings;
            settings.outputModel = model;
            settings.eqSaturation = true;
            auto live = liveWith<TypeParam> (rate, settings);
            auto reference = liveWith<TypeParam> (rate, settings);
            const auto input = noiseSignal<TypeParam> (4000, 50);
            const size_t takeOver = 32 * 60;

            const auto output = runInBlocks<TypeParam> (input, 32, [&live] (SampleBlock<TypeParam>& b, size_t start) {
                if (start == takeOver)
                {
                    live->dirty = true; // the same design, rebuilt
                    live->rebuild();
                }

                live->process (b);
            });
            const auto steady = runInBlocks<TypeParam> (input, 32, [&reference] (SampleBlock<TypeParam>& b, size_t) { reference->process (b); });

            ASSERT_FALSE (live->networkFade.restsAt (true) && live->ready) << "the take-over must have happened";
            EXPECT_LT (largestDifference (output, steady), 1e-12) << rate << " Hz, model " << model;
        }
    }
}
