/*
 * Checks the half-band interpolator and decimator at 345 and 47 taps: first the designed kernels
 * and their responses, then the streaming output against plain convolution. The decimator contains
 * a HalfBandFir and adds a delay for the other phase, so several tests reach through decimator.fir
 * to the shared history. The two block helpers feed signals through in pieces and keep the
 * filter's state between them, so a test that needs a clean start designs a new filter or calls
 * reset(). Further tests cover block splits, zero-length calls, switching modes, allocation,
 * stereo against mono, stopband rejection and handing over between decimators.
 */
#include "dsp/engine/HalfBandFir.h"

#include "OversamplingProbes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
// The expected layout of one filter length. The centre tap sits at taps / 2, and whether that
// index is even or odd decides which phase holds the other nonzero taps, hence the different lags
// of the two filters.
struct HalfBandCase
{
    uint32_t taps;
    // With 345 taps the centre is 172, so the other nonzero taps have the odd indices 1 to 343,
    // which makes 172. With 47 the centre is 23 and they have the even indices 0 to 46, which
    // makes 24.
    uint32_t polyphaseTaps;
    uint32_t historyLength;
    // Equals (taps / 2 - decimatorIndex) / 2, the centre tap's distance in input pairs: (172 - 2)
    // / 2 = 85 and (23 - 1) / 2 = 11.
    uint32_t evenPhaseDelay;
    size_t interpolatorLag; // output samples between the exact filtered signal and upsample()
    size_t decimatorIndex;  // output i is the full filter's output at input 2i + this
};

const HalfBandCase halfBandCases[] = {
    { 345, 172, 173, 85, 0, 2 },
    { 47, 24, 24, 11, 1, 1 },
};

// One input frame gives two output samples, so the result is twice as long as x. The filter is not
// reset here and goes on from whatever history it holds.
template <typename T>
std::vector<T> upsampleInBlocks (HalfBandFir<T>& fir, const std::vector<T>& x, size_t blockFrames)
{
    return probe::runInBlocks<T> ([&] (const T* in, T* out, int n) { fir.upsample (in, out, n); }, x, x.size(), 1, 2, blockFrames);
}

// A frame here is two inputs and one output, and blockFrames counts those. An odd last input is
// left out, as x.size() / 2 rounds down.
template <typename T>
std::vector<T> downsampleInBlocks (HalfBandDecimator<T>& decimator, const std::vector<T>& x, size_t blockFrames)
{
    return probe::runInBlocks<T> ([&] (const T* in, T* out, int n) { decimator.downsample (in, out, n); },
                                  x,
                                  x.size() / 2,
                                  2,
                                  1,
                                  blockFrames);
}
} // namespace

TEST (HalfBandDesign, KernelsAreNormalisedHalfBandsWithTheirPhaseSplit)
{
    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandDecimator<double> decimator;
        ASSERT_TRUE (decimator.design (c.taps, 1.0));
        const auto& fir = decimator.fir;
        const auto& h = fir.kernel;

        ASSERT_EQ (h.size(), c.taps);
        EXPECT_EQ (fir.getNumPolyphaseTaps(), c.polyphaseTaps);
        EXPECT_EQ (fir.getHistoryLength(), c.historyLength);
        EXPECT_EQ (fir.polyphase.position, c.historyLength);
        EXPECT_EQ (decimator.evenPhaseDelay.getLength(), c.evenPhaseDelay);
        EXPECT_NEAR (fir.centreTap, 0.5, 1e-9);
        EXPECT_EQ (decimator.centreTap, fir.centreTap);

        double sum = 0.0;
        const size_t centre = c.taps / 2;

        for (size_t i = 0; i < h.size(); ++i)
        {
            sum += h[i];
            EXPECT_NEAR (h[i], h[h.size() - 1 - i], 1e-16) << i;

            // Taps at an even distance from the centre must be exactly zero, since the filters
            // skip them altogether. For 345 taps these are the even indices but 172, so even the
            // outermost taps 0 and 344 are zero.
            const bool evenDistance = (i > centre ? i - centre : centre - i) % 2 == 0;
            if (evenDistance && i != centre)
            {
                EXPECT_EQ (h[i], 0.0) << i;
            }
        }

        EXPECT_NEAR (sum, 1.0, 1e-15);

        // The polyphase taps are the other phase, in index order.
        const size_t first = centre % 2 == 0 ? 1 : 0;
        // The stored phase starts at index 1 for 345 taps and at index 0 for 47, so the last k
        // reads h[343] or h[46].
        for (size_t k = 0; k < c.polyphaseTaps; ++k)
            EXPECT_EQ (fir.polyphase.coefficients[k], h[first + 2 * k]) << k;
    }

    HalfBandFir<double> fir;
    // A half-band needs a middle tap with others around it, so an even length and a single tap are
    // both refused.
    EXPECT_FALSE (fir.design (344, 1.0));
    EXPECT_FALSE (fir.design (1, 1.0));

    ASSERT_TRUE (fir.design (345, 2.0));
    EXPECT_NEAR (fir.centreTap, 1.0, 2e-9);
    // The gain goes into the polyphase and centre taps while `kernel` stays at unity, so tests
    // that use a gain of 2 have to scale the kernel themselves.
    EXPECT_EQ (fir.polyphase.coefficients[0], 2.0 * fir.kernel[1]);
}

// Frequencies are in cycles per sample at the higher rate, so 0.25 is the band edge, where a
// half-band's gain is one half, or -6.02 dB.
TEST (HalfBandDesign, ResponsesHaveTheirPassAndStopBands)
{
    HalfBandFir<double> longFir, shortFir;
    longFir.design (345, 1.0);
    shortFir.design (47, 1.0);
    using probe::kernelGainDb;

    for (double f = 0.0; f <= 0.23; f += 0.005)
        EXPECT_NEAR (kernelGainDb (longFir.kernel, f), 0.0, 1e-8) << f; // 1e-9 in amplitude
    EXPECT_NEAR (kernelGainDb (longFir.kernel, 0.25), -6.02, 0.01);
    EXPECT_NEAR (kernelGainDb (longFir.kernel, 0.26), -42.0, 1.5);
    for (double f = 0.27; f <= 0.5; f += 0.0025)
        EXPECT_LT (kernelGainDb (longFir.kernel, f), -190.0) << f;

    // The short filter rolls off gently, and its gains mirrored about 0.25 add up to one: -0.5 dB
    // at 0.2 is about 0.944 and -25 dB at 0.3 about 0.056.
    EXPECT_NEAR (kernelGainDb (shortFir.kernel, 0.2), -0.5, 0.05);
    EXPECT_NEAR (kernelGainDb (shortFir.kernel, 0.25), -6.02, 0.01);
    EXPECT_NEAR (kernelGainDb (shortFir.kernel, 0.3), -25.0, 1.0);
    EXPECT_NEAR (kernelGainDb (shortFir.kernel, 0.35), -68.0, 2.0);
}

template <typename T>
class HalfBandOnEachSampleType : public ::testing::Test
{
};

using HalfBandSampleTypes = ::testing::Types<double, S_Sample>;
// Each TYPED_TEST below runs once on double and once on S_Sample; numChannels - 1 then picks the
// right channel, or the only one.
TYPED_TEST_SUITE (HalfBandOnEachSampleType, HalfBandSampleTypes);

// Equality can be exact because each output is a single tap times 1 or -1 plus zeros. The opposite
// sign on the right reveals channels that are swapped or mixed.
TYPED_TEST (HalfBandOnEachSampleType, ImpulseGivesTheKernelTimesTheGain)
{
    using T = TypeParam;

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandFir<T> fir;
        fir.design (c.taps, 2.0);

        // 200 frames give 400 outputs, more than the 345 taps, so the silence after the kernel is
        // checked as well.
        std::vector<T> x (200);
        x[0] = probe::sample<T> (1.0, -1.0);
        const auto y = upsampleInBlocks (fir, x, 32);

        for (size_t m = 0; m < y.size(); ++m)
        {
            const bool inKernel = m >= c.interpolatorLag && m < c.interpolatorLag + c.taps;
            const double expected = inKernel ? 2.0 * fir.kernel[m - c.interpolatorLag] : 0.0;
            ASSERT_EQ (probe::channel (y[m], 0), expected) << m;
            ASSERT_EQ (probe::channel (y[m], SampleTraits<T>::numChannels - 1),
                       SampleTraits<T>::numChannels == 2 ? -expected : expected)
                << m;
        }

        // The peak: output 172 of the long filter, output 24 of the short one.
        const size_t peak = c.interpolatorLag + c.taps / 2;
        EXPECT_EQ (peak, c.taps == 345 ? 172u : 24u);
        EXPECT_NEAR (probe::channel (y[peak], 0), 1.0, 2e-9);
    }
}

TYPED_TEST (HalfBandOnEachSampleType, InterpolatorIsTheZeroStuffedSignalFiltered)
{
    using T = TypeParam;

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandFir<T> fir;
        fir.design (c.taps, 2.0);

        const auto x = probe::noise<T> (300, 11);
        const auto y = upsampleInBlocks (fir, x, 32);

        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
        {
            // The vector starts as zeros and only even places are filled, which is the stuffed
            // signal by definition. The gain of 2 makes up for the level lost to the zeros in
            // between.
            std::vector<double> stuffed (2 * x.size()), gainKernel;
            for (size_t j = 0; j < x.size(); ++j)
                stuffed[2 * j] = probe::channel (x[j], ch);
            for (double h : fir.kernel)
                gainKernel.push_back (2.0 * h);

            const auto exact = probe::convolve (gainKernel, stuffed);
            // The short filter comes out one sample late, so its output 0 has no counterpart in
            // the exact signal and the comparison starts at the lag.
            for (size_t m = c.interpolatorLag; m < y.size(); ++m)
                ASSERT_NEAR (probe::channel (y[m], ch), exact[m - c.interpolatorLag], 1e-13) << m;
        }
    }
}

TYPED_TEST (HalfBandOnEachSampleType, DecimatorIsTheFullFilterAtEveryOtherInput)
{
    using T = TypeParam;

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandDecimator<T> decimator;
        decimator.design (c.taps);

        const auto u = probe::noise<T> (600, 21);
        const auto y = downsampleInBlocks (decimator, u, 32);

        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
        {
            auto mono = probe::channelOf (u, ch);
            mono.push_back (0.0); // room for the filter's output one input past the end
            const auto exact = probe::convolve (decimator.fir.kernel, mono);

            // The last output, i = 299, needs index 600 for the long filter, just past the 600
            // inputs. The decimator can match it without that input because the long kernel's tap
            // 0 is zero.
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_NEAR (probe::channel (y[i], ch), exact[2 * i + c.decimatorIndex], 1e-13) << i;
        }
    }
}

// Even outputs come from the centre tap alone and odd ones from the polyphase taps, so a constant
// shows whether the two phases have the same gain. The tolerance is 1e-9 because the centre tap is
// 0.5 only to about that.
TYPED_TEST (HalfBandOnEachSampleType, ConstantPassesAtUnityOnceTheHistoryIsFull)
{
    using T = TypeParam;

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        const std::vector<T> x (400, probe::sample<T> (0.75, -0.25));

        HalfBandFir<T> interpolator;
        interpolator.design (c.taps, 2.0);
        const auto up = upsampleInBlocks (interpolator, x, 32);
        for (size_t m = c.taps + 1; m < up.size(); ++m)
        {
            ASSERT_NEAR (probe::channel (up[m], 0), 0.75, 1e-9) << m;
            ASSERT_NEAR (probe::channel (up[m], SampleTraits<T>::numChannels - 1),
                         SampleTraits<T>::numChannels == 2 ? -0.25 : 0.75,
                         1e-9)
                << m;
        }

        HalfBandDecimator<T> decimator;
        decimator.design (c.taps);
        const auto down = downsampleInBlocks (decimator, x, 32);
        // From output 173 or 24 on, the window reaches input 348 or 49, so every tap sees the
        // constant and not the empty history.
        for (size_t i = c.taps / 2 + 1; i < down.size(); ++i)
            ASSERT_NEAR (probe::channel (down[i], 0), 0.75, 1e-9) << i;
    }
}

TYPED_TEST (HalfBandOnEachSampleType, AnyBlockSplitGivesIdenticalOutput)
{
    using T = TypeParam;
    const auto x = probe::noise<T> (1000, 31);

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandFir<T> reference;
        reference.design (c.taps, 2.0);
        const auto up = upsampleInBlocks (reference, x, 32);

        HalfBandDecimator<T> referenceDecimator;
        referenceDecimator.design (c.taps);
        const auto down = downsampleInBlocks (referenceDecimator, x, 32);

        // Sizes on both sides of the reference's 32, single frames and one much larger. Filters
        // are designed anew for each size, as leftover history would change the output.
        for (size_t blockFrames : { 1, 31, 32, 33, 200 })
        {
            SCOPED_TRACE (blockFrames);
            HalfBandFir<T> fir;
            fir.design (c.taps, 2.0);
            probe::expectIdentical (upsampleInBlocks (fir, x, blockFrames), up, "upsample");

            HalfBandDecimator<T> decimator;
            decimator.design (c.taps);
            probe::expectIdentical (downsampleInBlocks (decimator, x, blockFrames), down, "downsample");
        }
    }
}

TYPED_TEST (HalfBandOnEachSampleType, ZeroFramesChangeNothing)
{
    using T = TypeParam;
    HalfBandDecimator<T> decimator;
    decimator.design (345);

    const auto x = probe::noise<T> (100, 41);
    std::vector<T> y (50);
    // Puts the filter in mid-stream first, so the positions compared below are those of a filter
    // in use.
    decimator.downsample (x.data(), y.data(), 50);

    const uint32_t position = decimator.fir.polyphase.position;
    const uint32_t delayPosition = decimator.evenPhaseDelay.getPosition();
    // Serves as the output of all three empty calls, so a single stray write would change the 9.0.
    T untouched = probe::sample<T> (9.0, 9.0);
    decimator.downsample (x.data(), &untouched, 0);
    decimator.fir.upsample (x.data(), &untouched, 0);
    decimator.fir.zeroStuff (x.data(), &untouched, 0);

    EXPECT_TRUE (untouched == probe::sample<T> (9.0, 9.0));
    EXPECT_EQ (decimator.fir.polyphase.position, position);
    EXPECT_EQ (decimator.evenPhaseDelay.getPosition(), delayPosition);
}

TYPED_TEST (HalfBandOnEachSampleType, ZeroStuffingKeepsTheDelayAndTheHistory)
{
    using T = TypeParam;

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        const auto x = probe::noise<T> (300, 51);

        // Zero-stuffing: twice the input L >> 1 frames back at even outputs, zero at odd ones.
        HalfBandFir<T> fir;
        fir.design (c.taps, 2.0);
        std::vector<T> stuffed (2 * x.size());
        fir.zeroStuff (x.data(), stuffed.data(), (int) x.size());

        // 173 >> 1 = 86 frames and 24 >> 1 = 12, which at the output rate are 172 and 24 samples,
        // the places of the kernel's peak. Zero-stuffing therefore has the same delay as
        // upsample().
        const size_t lag = c.historyLength >> 1;
        for (size_t j = 0; j < x.size(); ++j)
        {
            const T expected = j >= lag ? x[j - lag] * 2.0 : T();
            ASSERT_TRUE (stuffed[2 * j] == expected) << j;
            ASSERT_TRUE (stuffed[2 * j + 1] == T()) << j;
        }

        // Switching between the two at block boundaries continues on the same history.
        HalfBandFir<T> interpolating, switching;
        interpolating.design (c.taps, 2.0);
        switching.design (c.taps, 2.0);
        std::vector<T> expected (2 * x.size()), actual (2 * x.size()), scratch (64);

        interpolating.upsample (x.data(), expected.data(), (int) x.size());
        // Blocks of 30 frames alternate, starting with zeroStuff, whose 60 outputs go to scratch.
        // Its only lasting effect is on the history that the next upsample() reads.
        for (size_t start = 0; start < x.size(); start += 30)
        {
            const int n = (int) std::min<size_t> (30, x.size() - start);
            if ((start / 30) % 2 == 0)
                switching.zeroStuff (x.data() + start, scratch.data(), n);
            else
                switching.upsample (x.data() + start, actual.data() + 2 * start, n);
        }

        // Compares just the upsampled blocks, which start at 30, 90 and so on; the places in
        // between were not written in `actual`.
        for (size_t start = 30; start < x.size(); start += 60)
            for (size_t m = 2 * start; m < std::min (2 * (start + 30), actual.size()); ++m)
                ASSERT_TRUE (actual[m] == expected[m]) << m;
    }
}

TYPED_TEST (HalfBandOnEachSampleType, ResetReturnsToTheDesignedState)
{
    using T = TypeParam;
    const auto x = probe::noise<T> (200, 61);

    HalfBandDecimator<T> fresh, used;
    fresh.design (47);
    used.design (47);
    const auto expected = downsampleInBlocks (fresh, x, 32);

    // Leaves other noise in the decimator, and the next line puts more into the history of its
    // inner filter, so reset() has both the filter and the even-phase delay to clear.
    downsampleInBlocks (used, probe::noise<T> (333, 62), 17);
    used.fir.upsample (x.data(), std::vector<T> (2 * x.size()).data(), (int) x.size());
    used.reset();
    probe::expectIdentical (downsampleInBlocks (used, x, 32), expected, "after reset");
}

TYPED_TEST (HalfBandOnEachSampleType, ProcessingAllocatesNothing)
{
    using T = TypeParam;
    HalfBandDecimator<T> decimator;
    decimator.design (345);
    const auto x = probe::noise<T> (512, 71);
    std::vector<T> y (1024);

    // Counting starts only after design() and the vectors have done their allocating. The block
    // sizes include some well above 32, and reset() has to stay free of allocations too.
    testenv::ScopedAllocationCounter counter;
    decimator.fir.upsample (x.data(), y.data(), 32);
    decimator.fir.upsample (x.data(), y.data(), 200);
    decimator.fir.zeroStuff (x.data(), y.data(), 33);
    decimator.downsample (x.data(), y.data(), 32);
    decimator.downsample (x.data(), y.data(), 250);
    decimator.reset();
    EXPECT_EQ (counter.count(), 0u);
}

TEST (HalfBandStereo, EachChannelMatchesTheMonoFilterBitForBit)
{
    const auto stereo = probe::noise<S_Sample> (500, 81);
    const auto left = probe::channelOf (stereo, 0), right = probe::channelOf (stereo, 1);

    for (const auto& c : halfBandCases)
    {
        SCOPED_TRACE (c.taps);
        HalfBandDecimator<S_Sample> stereoDecimator;
        HalfBandDecimator<double> leftDecimator, rightDecimator;
        stereoDecimator.design (c.taps);
        leftDecimator.design (c.taps);
        rightDecimator.design (c.taps);

        const auto down = downsampleInBlocks (stereoDecimator, stereo, 32);
        const auto downLeft = downsampleInBlocks (leftDecimator, left, 32);
        const auto downRight = downsampleInBlocks (rightDecimator, right, 32);

        // These filters have just decimated and are not reset, so upsampling starts on a used
        // history. The comparison holds because the stereo filter and the two mono ones have the
        // same past.
        const auto up = upsampleInBlocks (stereoDecimator.fir, stereo, 32);
        const auto upLeft = upsampleInBlocks (leftDecimator.fir, left, 32);
        const auto upRight = upsampleInBlocks (rightDecimator.fir, right, 32);

        for (size_t i = 0; i < down.size(); ++i)
        {
            ASSERT_EQ (down[i].left(), downLeft[i]) << i;
            ASSERT_EQ (down[i].right(), downRight[i]) << i;
        }

        for (size_t i = 0; i < up.size(); ++i)
        {
            ASSERT_EQ (up[i].left(), upLeft[i]) << i;
            ASSERT_EQ (up[i].right(), upRight[i]) << i;
        }
    }
}

// What a user can expect of aliasing: a full-scale sine in the stopband of each decimator, run
// through it, and the level of what comes out (folded to the output rate). The figures are
// printed for the record.
TEST (HalfBandDecimation, StopbandRejectionMeasured)
{
    // One sine and the level its output must stay below. At 0.4 of the input rate it lies at 0.8
    // of the output rate and folds to 0.2.
    struct Probe
    {
        uint32_t taps;
        double frequency; // cycles per input sample
        double atMostDb;
    };

    // The kernels' documented stopband points (345 taps: -42 dB at 0.26, below -190 dB from 0.27;
    // 47 taps: -25 dB at 0.3, -68 dB at 0.35, negligible from 0.4), and besides them the lower
    // edges of what folds into 0-20 kHz of the output at 44.1 and 48 kHz: 0.2732 and 0.2917 for
    // the long filter (twice the host rate in), 0.3866 and 0.3958 for the short one (four times
    // the host rate in).
    const Probe probes[] = {
        { 345, 0.26, -40.0 },   { 345, 0.27, -195.0 },  { 345, 0.2732, -195.0 }, { 345, 0.2917, -195.0 },
        { 345, 0.4, -195.0 },   { 345, 0.49, -195.0 },  { 47, 0.3, -24.0 },      { 47, 0.35, -66.0 },
        { 47, 0.3866, -130.0 }, { 47, 0.3958, -165.0 }, { 47, 0.45, -165.0 },    { 47, 0.49, -165.0 },
    };

    for (const auto& p : probes)
    {
        HalfBandDecimator<double> decimator;
        decimator.design (p.taps);

        // 8192 inputs at amplitude 1 give 4096 outputs.
        std::vector<double> u (8192);
        for (size_t i = 0; i < u.size(); ++i)
            u[i] = std::sin (2.0 * probe::pi * p.frequency * (double) i);

        const auto y = downsampleInBlocks (decimator, u, 32);
        const double level = probe::sineLevelDb (y, 512);
        std::printf ("[ rejection ] %u-tap decimator, sine at %.4f of the input rate: %.1f dB\n", p.taps, p.frequency, level);
        EXPECT_LT (level, p.atMostDb) << p.taps << " taps at " << p.frequency;
    }
}

// A decimator standing by (follow) takes over at any block exactly where one that decimated all
// along stands: the engine's x2 path switches between its long and short decimators this way.
TEST (HalfBandDecimation, OneThatFollowedTakesOverExactly)
{
    for (const uint32_t taps : { 345u, 47u })
    {
        SCOPED_TRACE (taps);
        HalfBandDecimator<double> all, standingBy;
        ASSERT_TRUE (all.design (taps));
        ASSERT_TRUE (standingBy.design (taps));

        std::vector<double> input (2 * 1024);
        uint32_t seed = 12345;

        // The unsigned product wraps at 2^32, so the division gives values from 0 up to just below
        // 1, and the noise lies between -0.5 and 0.5.
        for (auto& x : input)
            x = (double) (seed = seed * 1664525u + 1013904223u) / 4294967296.0 - 0.5;

        std::vector<double> a (1024), b (1024);
        all.downsample (input.data(), a.data(), 1024);
        // follow() takes its length in output frames, as downsample() does: 700 frames use up 1400
        // inputs, which is why the next call starts at 2 * 700. It is given no output buffer.
        standingBy.follow (input.data(), 700);
        standingBy.downsample (input.data() + 2 * 700, b.data() + 700, 1024 - 700);

        // Starts at 700 because the first 700 places of b were not written. From the first frame
        // after the takeover the bits must match, with no settling time allowed.
        for (size_t i = 700; i < a.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << i;
    }
}
