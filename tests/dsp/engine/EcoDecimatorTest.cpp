/*
 * Checks the x2 and x4 decimating filters at two levels: first the coefficient tables themselves,
 * then the decimator that runs them. The table tests pin exact values, symmetry and frequency
 * response. The later tests call init with a factor, feed processing-rate samples through
 * downsample and compare the output with a direct convolution, a delayed input or a second
 * decimator. Signal history stays in the decimator between calls, so results depend on init or
 * reset coming first and on the order in which blocks arrive.
 */
#include "dsp/engine/EcoDecimator.h"

#include "OversamplingProbes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
struct EcoCase
{
    uint32_t factor;
    size_t tableLength;
    double sum;
    double dryGain; // of a zero-stuffed signal
};

// The dry gain is the factor times the centre tap: 2 * 0.50000024 gives about 1.0000005 for x2,
// and 4 * 0.25 gives exactly 1 for x4.
const EcoCase ecoCases[] = {
    { 2, 65, 0.9999964562211971, 2.0 * 0.5000002384185791 },
    { 4, 129, 0.9999974112979544, 4.0 * 0.25 },
};

// Returns one output frame per step inputs. The block size counts output frames, so 32 frames at
// x4 consume 128 inputs. The decimator is not reset here: a used one continues from its old
// history.
template <typename T>
std::vector<T> decimateInBlocks (EcoDecimator<T>& decimator, const std::vector<T>& v, size_t blockFrames)
{
    // init must have run before this, since step divides the input length below.
    const size_t step = decimator.step;
    return probe::runInBlocks<T> ([&] (const T* in, T* out, int n) { decimator.downsample (in, out, n); },
                                  v,
                                  v.size() / step,
                                  step,
                                  1,
                                  blockFrames);
}
} // namespace

TEST (EcoTables, AreTheSymmetricSinglePrecisionKernels)
{
    for (const auto& c : ecoCases)
    {
        SCOPED_TRACE (c.factor);
        const auto table = EcoDecimator<double>::table (c.factor);
        ASSERT_EQ (table.size(), c.tableLength);

        double sum = 0.0;
        const size_t centre = table.size() / 2;

        for (size_t i = 0; i < table.size(); ++i)
        {
            sum += table[i];
            // The round trip through float must lose nothing: the taps are single-precision values
            // held in doubles, so a table with more digits would fail.
            EXPECT_EQ (table[i], (double) (float) table[i]) << i;
            EXPECT_EQ (table[i], table[table.size() - 1 - i]) << i;

            const size_t distance = i > centre ? i - centre : centre - i;
            // Taps a multiple of the factor away from the centre are zero. In a zero-stuffed
            // signal the centre tap alone then meets the dry samples, which is why they come
            // through delayed and scaled but not smeared.
            if (distance != 0 && distance % c.factor == 0)
            {
                EXPECT_EQ (table[i], 0.0) << i;
            }
        }

        // Exact equality holds for this order of addition, from the first tap to the last; another
        // order may round differently.
        EXPECT_EQ (sum, c.sum);
        // The end taps are negative zeros. They lie 32 (x2) or 64 (x4) from the centre, so the
        // loop has compared them with 0.0, but that comparison cannot see the sign.
        EXPECT_TRUE (std::signbit (table.front()) && std::signbit (table.back()));
        EXPECT_EQ (table[centre], c.factor == 2 ? (double) 0.50000024f : 0.25);
    }

    // Spot values beside the centre and next to the edge catch a table that is symmetric but
    // wrongly scaled or shifted.
    const auto x2 = EcoDecimator<double>::table (2);
    EXPECT_EQ (x2[31], (double) 0.31673935f);
    EXPECT_EQ (x2[1], (double) -1.3862592e-05f);
    const auto x4 = EcoDecimator<double>::table (4);
    EXPECT_EQ (x4[66], (double) 0.15834606f);
    EXPECT_EQ (x4[1], (double) -2.144266e-06f);
}

TEST (EcoTables, ResponsesHaveTheirPassAndStopBands)
{
    using probe::kernelGainDb;
    const auto x2 = EcoDecimator<double>::table (2);
    const auto x4 = EcoDecimator<double>::table (4);

    // The table's ripple reaches 5.8e-6 in amplitude below 0.18 (the sum alone is 3.5e-6 short
    // of 1).
    for (double f = 0.0; f <= 0.18; f += 0.0025)
        EXPECT_NEAR (std::pow (10.0, kernelGainDb (x2, f) / 20.0), 1.0, 6e-6) << f;
    EXPECT_NEAR (kernelGainDb (x2, 0.2), -0.002, 0.001);
    // A quarter of the processing rate is the output's Nyquist frequency at x2; the amplitude
    // there is one half, or -6.02 dB.
    EXPECT_NEAR (kernelGainDb (x2, 0.25), -6.02, 0.01);
    EXPECT_NEAR (kernelGainDb (x2, 0.3), -75.0, 2.0);
    for (double f = 0.33; f <= 0.5; f += 0.001)
        EXPECT_LT (kernelGainDb (x2, f), -100.0) << f;

    for (double f = 0.0; f <= 0.1; f += 0.005)
        EXPECT_NEAR (kernelGainDb (x4, f), 0.0, 0.0025) << f;
    EXPECT_NEAR (kernelGainDb (x4, 0.15), -72.0, 2.0);
    // The stopband's first lobe peaks at -108.07 dB (0.184).
    for (double f = 0.18; f <= 0.5; f += 0.001)
        EXPECT_LT (kernelGainDb (x4, f), -108.0) << f;
}

template <typename T>
class EcoOnEachSampleType : public ::testing::Test
{
};

using EcoSampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EcoOnEachSampleType, EcoSampleTypes);

// The last tap is a zero, so the kernel runs one tap short (64 of 65 at x2) without changing the
// sum. The history keeps the full table length, and the position starts at its end.
TYPED_TEST (EcoOnEachSampleType, InitDropsTheTrailingZero)
{
    for (const auto& c : ecoCases)
    {
        EcoDecimator<TypeParam> decimator;
        decimator.init (c.factor);
        EXPECT_EQ (decimator.step, c.factor);
        EXPECT_EQ (decimator.kernel.length, (uint32_t) c.tableLength - 1);
        EXPECT_EQ (decimator.kernel.historyLength, (uint32_t) c.tableLength);
        EXPECT_EQ (decimator.kernel.position, (uint32_t) c.tableLength);
    }
}

TYPED_TEST (EcoOnEachSampleType, OutputIsTheKernelOverTheWindowFromEachGroupsFirstInput)
{
    using T = TypeParam;

    for (const auto& c : ecoCases)
    {
        SCOPED_TRACE (c.factor);
        EcoDecimator<T> decimator;
        decimator.init (c.factor);
        const auto table = EcoDecimator<T>::table (c.factor);

        const auto v = probe::noise<T> (c.factor * 300, 17);
        const auto y = decimateInBlocks (decimator, v, 32);

        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
        {
            const auto exact = probe::convolve (table, probe::channelOf (v, ch));

            // Output i belongs to the first input of its group: at x4, output 3 is compared with
            // exact[12], so inputs 13 to 15 first count in output 4.
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_NEAR (probe::channel (y[i], ch), exact[c.factor * i], 1e-14) << i;
        }
    }
}

TYPED_TEST (EcoOnEachSampleType, ZeroStuffedDrySignalComesOut16SamplesLate)
{
    using T = TypeParam;

    for (const auto& c : ecoCases)
    {
        SCOPED_TRACE (c.factor);
        EcoDecimator<T> decimator;
        decimator.init (c.factor);

        const auto x = probe::noise<T> (200, 19);
        std::vector<T> v (c.factor * x.size());
        // Only the first slot of each group carries a sample, scaled by the factor to make up for
        // the zeros between.
        for (size_t m = 0; m < x.size(); ++m)
            v[c.factor * m] = x[m] * (double) c.factor;

        const auto y = decimateInBlocks (decimator, v, 32);
        for (size_t i = 0; i < y.size(); ++i)
        {
            // The delay is the centre index over the factor: 32 / 2 and 64 / 4 both give 16.
            // Before that the output is silent.
            const T expected = i >= 16 ? x[i - 16] * c.dryGain : T();
            ASSERT_LT (probe::largestDifference (std::vector<T> { y[i] }, std::vector<T> { expected }), 1e-15) << i;
        }
    }
}

TYPED_TEST (EcoOnEachSampleType, AnyBlockSplitGivesIdenticalOutput)
{
    using T = TypeParam;

    for (const auto& c : ecoCases)
    {
        SCOPED_TRACE (c.factor);
        const auto v = probe::noise<T> (c.factor * 700, 23);
        EcoDecimator<T> reference;
        reference.init (c.factor);
        const auto expected = decimateInBlocks (reference, v, 32);

        // The comparison is bit for bit, so a split may not even change the rounding.
        for (size_t blockFrames : { 1, 7, 8, 9, 31, 32, 33, 200 })
        {
            SCOPED_TRACE (blockFrames);
            EcoDecimator<T> decimator;
            decimator.init (c.factor);
            probe::expectIdentical (decimateInBlocks (decimator, v, blockFrames), expected, "eco");
        }
    }
}

TYPED_TEST (EcoOnEachSampleType, ResetAndZeroFrames)
{
    using T = TypeParam;
    const auto v = probe::noise<T> (4 * 100, 29);

    EcoDecimator<T> fresh, used;
    fresh.init (4);
    used.init (4);
    const auto expected = decimateInBlocks (fresh, v, 32);

    // Leaves foreign history and a moved position behind, so that a reset which missed either
    // would show.
    decimateInBlocks (used, probe::noise<T> (4 * 41, 30), 5);
    const uint32_t position = used.kernel.position;
    // A marker value: a call for zero frames must neither write to the output nor move the
    // position.
    T untouched = probe::sample<T> (3.0, 3.0);
    used.downsample (v.data(), &untouched, 0);
    EXPECT_TRUE (untouched == probe::sample<T> (3.0, 3.0));
    EXPECT_EQ (used.kernel.position, position);

    used.reset();
    EXPECT_EQ (used.kernel.position, 129u);
    probe::expectIdentical (decimateInBlocks (used, v, 32), expected, "after reset");

    // An engine that never loaded a kernel puts out silence.
    EcoDecimator<T> unloaded;
    // Filled with ones so that silence has to be written, not merely left in place.
    std::vector<T> y (4, probe::sample<T> (1.0, 1.0));
    unloaded.downsample (v.data(), y.data(), 4);
    for (const auto& s : y)
        EXPECT_TRUE (s == T());
}

TYPED_TEST (EcoOnEachSampleType, ProcessingAllocatesNothing)
{
    using T = TypeParam;
    EcoDecimator<T> x2, x4;
    x2.init (2);
    x4.init (4);
    const auto v = probe::noise<T> (4 * 64, 31);
    std::vector<T> y (64);

    // Counting starts after init and the buffers, which may allocate; downsample and reset may
    // not.
    testenv::ScopedAllocationCounter counter;
    x2.downsample (v.data(), y.data(), 32);
    x2.downsample (v.data(), y.data(), 64);
    x4.downsample (v.data(), y.data(), 32);
    x4.downsample (v.data(), y.data(), 64);
    x2.reset();
    x4.reset();
    EXPECT_EQ (counter.count(), 0u);
}

// The "Eco" decimators see the zero-stuffed, equalised signal. A sine at a stopband frequency of
// the processing rate shows how much of what lies there folds back into the host-rate output.
TEST (EcoDecimation, StopbandRejectionMeasured)
{
    struct Probe
    {
        uint32_t factor;
        double frequency; // cycles per processing-rate sample
        double atMostDb;
    };

    // The limits follow the table's response with its tolerance: -75 ± 2 dB at 0.3 allows -73. At
    // x2 that sine becomes 0.6 cycles per output sample and folds to 0.4.
    const Probe probes[] = {
        { 2, 0.3, -73.0 },   { 2, 0.33, -100.0 },   { 2, 0.35, -100.0 },  { 2, 0.4, -100.0 },
        { 2, 0.49, -100.0 }, { 4, 0.15, -70.0 },    { 4, 0.184, -107.5 }, { 4, 0.25, -107.5 },
        { 4, 0.35, -107.5 }, { 4, 0.49, -107.5 },
    };

    for (const auto& p : probes)
    {
        EcoDecimator<double> decimator;
        decimator.init (p.factor);

        std::vector<double> v (p.factor * 4096);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = std::sin (2.0 * probe::pi * p.frequency * (double) i);

        const auto y = decimateInBlocks (decimator, v, 32);
        const double level = probe::sineLevelDb (y, 256);
        std::printf ("[ rejection ] Eco x%u decimator, sine at %.4f of the processing rate: %.1f dB\n", p.factor, p.frequency, level);
        EXPECT_LT (level, p.atMostDb) << "x" << p.factor << " at " << p.frequency;
    }
}
