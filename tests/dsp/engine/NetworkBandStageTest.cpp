#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/engine/SectionProcessing.h"

#include "EngineTestBlocks.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double bandRate = 48000.0;

/** A network whose bands and tilt are set directly, with the sets a design would leave. */
template <typename T>
struct BandNetwork
{
    std::unique_ptr<EQFilterNetwork<T>> network = std::make_unique<EQFilterNetwork<T>>();

    BandNetwork() { network->prepare (1, 1, bandRate); }

    StateVariableSection<T>& band (int i) { return network->bandSections.sections[(size_t) i]; }
    StateVariableSection<T>& tilt (int j) { return network->tiltSections.sections[(size_t) j]; }

    void setBand (int i, double gain, double hz)
    {
        designPeak (band (i), network->bandAnalog[(size_t) i], gain, 0.8, hz / bandRate, bandRate);
        const uint32_t bit = 1u << i;
        network->bandEnableMask |= bit;
        network->bandBoostMask = gain > 1.0 ? (network->bandBoostMask | bit) : (network->bandBoostMask & ~bit);
        network->bandIdentityMask = band (i).isIdentity() ? (network->bandIdentityMask | bit) : (network->bandIdentityMask & ~bit);
    }

    void switchBandOff (int i) { network->bandEnableMask &= ~(1u << i); }

    /** Three shelves whose gains multiply to the tilt's. */
    void setTilt (std::array<double, 3> gains)
    {
        network->tiltOn = true;
        network->tiltBoostMask = 0;
        network->tiltUnity = false;

        for (int j = 0; j < 3; ++j)
        {
            designHighShelf (tilt (j), network->tiltAnalog[(size_t) j], gains[(size_t) j], 0.5, (500.0 + 1500.0 * j) / bandRate, bandRate);

            if (gains[(size_t) j] > 1.0)
                network->tiltBoostMask |= 1u << j;
        }
    }

    /** Warms every section up, so that untouched and changed histories can be told apart. */
    void warmUp()
    {
        for (auto* cascade : { &network->bandSections, &network->tiltSections })
            for (auto& section : cascade->sections)
            {
                auto warm = noiseBlock<T> (77);
                processSection (section, warm);
            }
    }

    /** The stage on the block; true when it split off a boost difference. */
    bool run (SampleBlock<T>& block, SampleBlock<T>& boostDifference)
    {
        bool split = true; // the stage must clear it itself
        network->processBands (block, boostDifference, split);
        return split;
    }

    bool run (SampleBlock<T>& block) { return run (block, unusedDifference); }

    SampleBlock<T> unusedDifference;

    /** What the enabled sections give in their plain order, run on copies of the sections. */
    SampleBlock<T> reference (SampleBlock<T> block)
    {
        for (int i = 0; i < 3; ++i)
            if ((network->bandEnableMask & (1u << i)) != 0)
            {
                auto copy = band (i);
                processSection (copy, block);
            }

        if (network->tiltOn)
            for (int j = 0; j < 3; ++j)
            {
                auto copy = tilt (j);
                processSection (copy, block);
            }

        return block;
    }
};
} // namespace

template <typename T>
class BandStageOnEachSampleType : public ::testing::Test
{
};

using BandSampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (BandStageOnEachSampleType, BandSampleTypes);

TYPED_TEST (BandStageOnEachSampleType, BandsAndTiltOffLeaveBlockAndHistoriesUntouched)
{
    for (const bool eqSaturation : { false, true })
    {
        BandNetwork<TypeParam> n;
        n.setBand (0, 3.0, 100.0);
        n.setBand (1, 0.5, 1000.0);
        n.setTilt ({ 2.0, 1.5, 0.5 });
        n.warmUp();
        n.network->bandEnableMask = 0; // boost bits left over must not matter
        n.network->tiltOn = false;
        n.network->saturation.eqSaturationOn = eqSaturation;

        const auto bandBefore = n.band (0);
        const auto tiltBefore = n.tilt (1);
        const auto input = noiseBlock<TypeParam> (1);
        auto block = input;
        SampleBlock<TypeParam> difference;

        EXPECT_FALSE (n.run (block, difference));
        EXPECT_TRUE (sameFrames (block, input));
        EXPECT_TRUE (sameState<TypeParam> (n.band (0), bandBefore));
        EXPECT_TRUE (sameState<TypeParam> (n.tilt (1), tiltBefore));
        EXPECT_EQ (difference.count, 0) << "no difference is written without a split";
    }
}

TYPED_TEST (BandStageOnEachSampleType, BandsAtZeroDecibelsStandStillAndLeaveTheBlockAsItIs)
{
    // The bands designed at 0 dB under every law, in both shapes (the tilt at 0 dB too), with
    // their states warm from an earlier cut: the block comes out bit for bit and no state moves.
    // Leaving 0 dB, a band starts from rest.
    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
        for (const int type : { 0, 1 })
        {
            BandNetwork<TypeParam> n;
            auto& network = *n.network;
            network.model = model;
            network.saturation.eqSaturationOn = true;
            const double hz[3] = { 100.0, 1000.0, 10000.0 };

            for (int b = 0; b < 3; ++b)
                network.designBand (b, type, false, hz[b] / bandRate, 0.5);

            for (int i = 0; i < 4; ++i)
            {
                auto warm = noiseBlock<TypeParam> (40 + (unsigned) i);
                n.run (warm);
            }

            for (int b = 0; b < 3; ++b)
                network.designBand (b, type, false, hz[b] / bandRate, 1.0);

            network.designTilt (true, tiltNormal, 650.0 / bandRate, 1.0);
            const auto where = testing::Message() << "model " << model << " type " << type;
            ASSERT_EQ (network.bandFlatMask | network.bandIdentityMask, 7u) << where;

            const auto before = n.band (1);
            const auto input = noiseBlock<TypeParam> (5);
            auto block = input;
            SampleBlock<TypeParam> difference;

            EXPECT_FALSE (n.run (block, difference)) << where;
            EXPECT_TRUE (sameFrames (block, input)) << where;
            EXPECT_TRUE (sameState<TypeParam> (n.band (1), before)) << where;

            // MID back to a cut: from rest, as a fresh section would run.
            network.designBand (1, type, false, hz[1] / bandRate, 0.5);
            auto fresh = n.band (1);
            fresh.clearState();
            auto expected = input;
            processSection (fresh, expected);
            block = input;
            n.run (block);
            EXPECT_TRUE (sameFrames (block, expected)) << where;
        }
}

TYPED_TEST (BandStageOnEachSampleType, WithoutABoostTheSplitIsNotMade)
{
    BandNetwork<TypeParam> n;
    n.setBand (0, 0.5, 100.0);
    n.setBand (1, 0.25, 1000.0);
    n.setBand (2, 0.7, 8000.0);
    n.setTilt ({ 0.8, 0.9, 0.7 });
    n.network->saturation.eqSaturationOn = true;
    n.warmUp();

    const auto input = noiseBlock<TypeParam> (2);
    const auto expected = n.reference (input);
    auto block = input;

    EXPECT_FALSE (n.run (block));
    EXPECT_TRUE (sameFrames (block, expected)) << "the plain order runs without a split";
}

TYPED_TEST (BandStageOnEachSampleType, OnlyTheMidBandBoostingSplitsOffItsDifference)
{
    // The same design with and without the EQ saturation, both from rest: the split only moves
    // the boosting section to the front, which a chain of linear sections does not notice.
    BandNetwork<TypeParam> n, plain;

    for (auto* each : { &n, &plain })
    {
        each->setBand (0, 0.5, 100.0);
        each->setBand (1, 4.0, 1000.0);
        each->setBand (2, 0.7, 8000.0);
        each->setTilt ({ 0.8, 0.9, 0.7 });
    }

    n.network->saturation.eqSaturationOn = true;

    for (unsigned seed = 3; seed < 8; ++seed) // histories carried over blocks of several sizes
    {
        const auto input = noiseBlock<TypeParam> (seed, seed == 3 ? 1 : (int) seed * 4);
        auto midAlone = input;
        auto midCopy = n.band (1);
        processSection (midCopy, midAlone);

        auto block = input, plainBlock = input;
        SampleBlock<TypeParam> difference;

        ASSERT_TRUE (n.run (block, difference));
        ASSERT_FALSE (plain.run (plainBlock));
        ASSERT_EQ (difference.count, input.count);

        for (int i = 0; i < input.count; ++i)
            EXPECT_EQ (difference[i], midAlone[i] - input[i]) << i;

        EXPECT_LT (largestDifference (block, plainBlock), 1e-12) << "every enabled section still runs once";
    }
}

TYPED_TEST (BandStageOnEachSampleType, BoostingTiltSectionsAreSplitOffTogetherWithBoostingBands)
{
    BandNetwork<TypeParam> n;
    n.setBand (0, 2.0, 100.0);
    n.setBand (1, 0.5, 1000.0);
    n.setTilt ({ 1.5, 0.5, 1.25 });
    n.network->saturation.eqSaturationOn = true;

    const auto input = noiseBlock<TypeParam> (7);
    const auto expected = n.reference (input);
    auto boosted = input;
    auto low = n.band (0);
    auto tilt0 = n.tilt (0);
    auto tilt2 = n.tilt (2);
    processSection (low, boosted);
    processSection (tilt0, boosted);
    processSection (tilt2, boosted);

    auto block = input;
    SampleBlock<TypeParam> difference;
    ASSERT_TRUE (n.run (block, difference));

    for (int i = 0; i < input.count; ++i)
        EXPECT_EQ (difference[i], boosted[i] - input[i]) << i;

    EXPECT_LT (largestDifference (block, expected), 1e-12);
    EXPECT_TRUE (sameState<TypeParam> (n.tilt (2), tilt2));

    // With the EQ saturation off the boosting sections still run first, bit for bit as with it,
    // only without the split: no section changes places when the saturation is switched.
    BandNetwork<TypeParam> plain;
    plain.setBand (0, 2.0, 100.0);
    plain.setBand (1, 0.5, 1000.0);
    plain.setTilt ({ 1.5, 0.5, 1.25 });
    auto plainBlock = input;
    EXPECT_FALSE (plain.run (plainBlock));
    EXPECT_TRUE (sameFrames (plainBlock, block));
}

TYPED_TEST (BandStageOnEachSampleType, IdentitySectionsPassTheSignal)
{
    for (const bool eqSaturation : { false, true })
    {
        BandNetwork<TypeParam> n;
        n.setBand (0, 2.0, 100.0);
        n.setBand (1, 2.0, 1000.0);
        n.band (1).setIdentity(); // as the design leaves a 0 dB band
        n.network->bandIdentityMask = 2u;
        n.network->bandBoostMask = 0u;
        n.switchBandOff (0);
        n.network->tiltOn = true;
        n.network->tiltUnity = true;
        n.network->tiltBoostMask = 0;
        n.network->saturation.eqSaturationOn = eqSaturation;
        n.warmUp();
        ASSERT_NE (n.network->bandIdentityMask & 2u, 0u);
        const std::array<StateVariableSection<TypeParam>, 3> tiltBefore { n.tilt (0), n.tilt (1), n.tilt (2) };

        const auto input = noiseBlock<TypeParam> (8);
        auto block = input;

        EXPECT_FALSE (n.run (block));
        EXPECT_TRUE (sameFrames (block, input));

        EXPECT_EQ (n.band (1).low, input[31]);
        EXPECT_EQ (n.band (1).band, TypeParam());

        // The tilt at 0 dB is left out, its sections standing still.
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE (sameState<TypeParam> (n.tilt (j), tiltBefore[(size_t) j])) << j;
    }
}

TYPED_TEST (BandStageOnEachSampleType, ABandSwitchedOffAndOnResumesFromItsHistory)
{
    BandNetwork<TypeParam> n;
    n.setBand (0, 3.0, 200.0);

    auto alone = n.band (0); // the band as if it had seen only the blocks while on

    auto first = noiseBlock<TypeParam> (9);
    auto firstExpected = first;
    processSection (alone, firstExpected);
    n.run (first);
    EXPECT_TRUE (sameFrames (first, firstExpected));

    n.switchBandOff (0);
    const auto restingState = n.band (0);
    const auto off = noiseBlock<TypeParam> (10);
    auto offBlock = off;
    n.run (offBlock);
    EXPECT_TRUE (sameFrames (offBlock, off));
    EXPECT_TRUE (sameState<TypeParam> (n.band (0), restingState));

    n.setBand (0, 3.0, 200.0);
    auto again = noiseBlock<TypeParam> (11);
    auto againExpected = again;
    processSection (alone, againExpected);
    n.run (again);
    EXPECT_TRUE (sameFrames (again, againExpected));
}

TYPED_TEST (BandStageOnEachSampleType, RunningTheStageAllocatesNothing)
{
    BandNetwork<TypeParam> n;
    n.setBand (0, 2.0, 100.0);
    n.setBand (1, 0.5, 1000.0);
    n.setBand (2, 2.0, 10000.0);
    n.setTilt ({ 1.2, 1.2, 1.2 });
    n.network->saturation.eqSaturationOn = true;

    auto block = noiseBlock<TypeParam> (12);
    SampleBlock<TypeParam> difference;
    bool split = false;

    testenv::ScopedAllocationCounter allocations;

    for (int i = 0; i < 10; ++i)
    {
        n.network->processBands (block, difference, split);
        n.network->processEnabledBands (block);
        n.network->processEcoTilt (block);
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (BandStage, StereoMatchesMonoPerChannelAndKeepsASilentChannelAtRest)
{
    BandNetwork<S_Sample> stereo;
    BandNetwork<double> monoLeft;

    for (auto* setUp : { &stereo.network->saturation.eqSaturationOn, &monoLeft.network->saturation.eqSaturationOn })
        *setUp = true;

    stereo.setBand (0, 0.5, 100.0);
    stereo.setBand (1, 4.0, 1000.0);
    stereo.setTilt ({ 1.5, 0.8, 1.1 });
    monoLeft.setBand (0, 0.5, 100.0);
    monoLeft.setBand (1, 4.0, 1000.0);
    monoLeft.setTilt ({ 1.5, 0.8, 1.1 });

    for (unsigned seed = 20; seed < 24; ++seed)
    {
        const auto left = noiseBlock<double> (seed);
        SampleBlock<S_Sample> block;
        block.count = left.count;

        for (int i = 0; i < left.count; ++i)
            block[i] = S_Sample (left[i], 0.0);

        auto mono = left;
        SampleBlock<S_Sample> stereoDifference;
        SampleBlock<double> monoDifference;
        ASSERT_TRUE (stereo.run (block, stereoDifference));
        ASSERT_TRUE (monoLeft.run (mono, monoDifference));

        for (int i = 0; i < left.count; ++i)
        {
            ASSERT_EQ (block[i].left(), mono[i]);
            ASSERT_EQ (block[i].right(), 0.0);
            ASSERT_EQ (stereoDifference[i].left(), monoDifference[i]);
            ASSERT_EQ (stereoDifference[i].right(), 0.0);
        }
    }

    for (auto* cascade : { &stereo.network->bandSections, &stereo.network->tiltSections })
        for (const auto& section : cascade->sections)
            for (auto state : { section.band, section.low })
                EXPECT_EQ (state.right(), 0.0);
}

TYPED_TEST (BandStageOnEachSampleType, EcoTiltRunsItsSingleSectionOnlyWhileOn)
{
    BandNetwork<TypeParam> n;
    AnalogSection prototype;
    designHighShelf (n.network->tiltEcoSection, prototype, 1.5, 0.5, 1000.0 / bandRate, bandRate);
    const auto input = noiseBlock<TypeParam> (30);

    auto block = input;
    n.network->processEcoTilt (block);
    EXPECT_TRUE (sameFrames (block, input));
    EXPECT_TRUE (sameState<TypeParam> (n.network->tiltEcoSection, StateVariableState<TypeParam>()));

    n.network->tiltOn = true;
    auto expected = input;
    auto copy = n.network->tiltEcoSection;
    processSection (copy, expected);
    n.network->processEcoTilt (block);
    EXPECT_TRUE (sameFrames (block, expected));

    // At 0 dB the tilt is left out: the samples pass as they are and the section stands still
    // (leaving 0 dB, the design starts it from rest).
    n.network->tiltEcoUnity = true;
    block = input;
    const auto standing = n.network->tiltEcoSection;
    n.network->processEcoTilt (block);
    EXPECT_TRUE (sameFrames (block, input));
    EXPECT_TRUE (sameState<TypeParam> (n.network->tiltEcoSection, standing));
}

TYPED_TEST (BandStageOnEachSampleType, DesignedBoostsAndCutsGiveTheSameResultWithTheSplit)
{
    // The band and tilt designs set the sets this stage reads; with the EQ saturation the result
    // is that of the plain order, from rest and across blocks, under every tilt type.
    for (const int tiltType : { tiltNormal, tiltVShape })
    {
        BandNetwork<TypeParam> split, plain;

        for (auto* each : { &split, &plain })
        {
            each->network->model = eqModelBritish;
            each->network->designBand (0, 0, false, 120.0 / bandRate, 2.0);
            each->network->designBand (1, 0, false, 900.0 / bandRate, 0.4);
            each->network->designBand (2, 1, false, 7000.0 / bandRate, 1.0);
            each->network->designTilt (true, tiltType, 1000.0 / bandRate, 1.4);
        }

        split.network->saturation.eqSaturationOn = true;
        ASSERT_EQ (split.network->bandBoostMask, 1u);
        ASSERT_NE (split.network->tiltBoostMask, 0u);

        for (unsigned seed = 40; seed < 46; ++seed)
        {
            auto block = noiseBlock<TypeParam> (seed, 1 + (int) (seed * 5) % 32);
            auto plainBlock = block;
            SampleBlock<TypeParam> difference;

            ASSERT_TRUE (split.run (block, difference));
            ASSERT_FALSE (plain.run (plainBlock));
            EXPECT_LT (largestDifference (block, plainBlock), 1e-12) << tiltType;
        }
    }
}

namespace
{
/** What a section (a copy) makes of a signal, in blocks of 32. */
template <typename T>
std::vector<T> throughSection (StateVariableSection<T> section, const std::vector<T>& input)
{
    return runInBlocks<T> (input, 32, [&section] (SampleBlock<T>& b, size_t) { processSection (section, b); });
}

template <typename T>
using TiltCopy = std::array<StateVariableSection<T>, 3>;

template <typename T>
TiltCopy<T> tiltOf (const EQFilterNetwork<T>& network)
{
    return { network.tiltSections.sections[0], network.tiltSections.sections[1], network.tiltSections.sections[2] };
}

/** The tilt sections whose bits are in `which`, first to last. */
template <typename T>
std::vector<T> throughTilt (const TiltCopy<T>& tilt, std::vector<T> signal, uint32_t which = 7u)
{
    for (size_t j = 0; j < tilt.size(); ++j)
        if (((which >> j) & 1u) != 0)
            signal = throughSection (tilt[j], signal);

    return signal;
}
} // namespace

TYPED_TEST (BandStageOnEachSampleType, ABandOrTheTiltSwitchedOffFadesOutAndRestsAtZeroUntilItComesBack)
{
    // As the engines' main networks design them: switched off, a band (and the tilt) leaves the
    // chain, the whole chain handing over to the chain without it, and then rests at zero, so
    // that, switched on again, it comes back from rest rather than replaying what it held.
    auto network = std::make_unique<EQFilterNetwork<TypeParam>>();
    network->fadeFarMoves = true;
    network->prepare (1, 1, bandRate);
    network->designBand (0, 0, false, 100.0 / bandRate, 0.25);
    network->designTilt (true, tiltNormal, 650.0 / bandRate, 1.0 / 1.5);
    network->reset();

    const auto run = [&network] (const std::vector<TypeParam>& input) {
        SampleBlock<TypeParam> unused;
        bool split = false;
        return runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processBands (b, unused, split); });
    };

    run (noiseSignal<TypeParam> (2000, 40));
    const uint32_t n = network->chainFade.fade.getLength();
    ASSERT_EQ (n, 960u); // 20 ms

    const auto input = noiseSignal<TypeParam> (n + 100, 41);
    const auto band = network->bandSections.sections[0];
    auto tilt = tiltOf (*network);
    network->designBand (0, 0, true, 100.0 / bandRate, 0.25);
    // A cutting tilt has a boosting section: it runs first, the band and the tilt's other
    // sections after it.
    const uint32_t boosting = network->tiltBoostMask & 7u;
    ASSERT_NE (boosting, 0u);
    const auto bandOut = run (input);
    const auto tiltFirst = throughTilt (tilt, input, boosting);
    const auto withBand = throughTilt (tilt, throughSection (band, tiltFirst), 7u & ~boosting);
    const auto withoutBand = throughTilt (tilt, tiltFirst, 7u & ~boosting);
    EXPECT_LT (largestDifference (bandOut, expectedHandOver (withBand, withoutBand, n)), 1e-12);
    EXPECT_TRUE (sameState<TypeParam> (network->bandSections.sections[0], StateVariableState<TypeParam>()));

    tilt = tiltOf (*network);
    network->designTilt (false, tiltNormal, 650.0 / bandRate, 1.0 / 1.5);
    EXPECT_LT (largestDifference (run (input), expectedHandOver (throughTilt (tilt, throughTilt (tilt, input, boosting), 7u & ~boosting), input, n)),
               1e-12);

    for (const auto& section : network->tiltSections.sections)
        EXPECT_TRUE (sameState<TypeParam> (section, StateVariableState<TypeParam>()));

    // Back on: from the dry signal, the band from rest, heard once it has settled.
    network->designBand (0, 0, false, 100.0 / bandRate, 0.25);
    const uint32_t hold = network->chainFade.fade.framesHeld();
    EXPECT_GT (hold, 0u);
    auto fromRest = band;
    fromRest.clearState();
    const auto longer = noiseSignal<TypeParam> (hold + n + 100, 42);
    const auto again = run (longer);
    EXPECT_TRUE (again[0] == longer[0]);
    EXPECT_LT (largestDifference (again, expectedHandOverAfter (longer, throughSection (fromRest, longer), n, hold)), 1e-12);
}
