/*
 * Checks the four-times up- and downsamplers for delay, level, history handling, block
 * independence, reset and allocation. Helpers push whole signals through a filter in blocks, and
 * because the filter keeps its history between calls, a test can split a signal or switch modes
 * midway. Expected values come from arithmetic on the input, from a fresh filter run another way,
 * or from the two-times stages chained by hand. The typed tests run for double and for S_Sample.
 */
#include "dsp/engine/OversamplerX4.h"

#include "OversamplingProbes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Frames are counted at the host rate, with four outputs for each. The history stays in `up`, so a
// second call continues the signal; a test that wants a fresh start passes a new or reset object.
template <typename T>
std::vector<T> upsampleX4 (UpsamplerX4<T>& up, const std::vector<T>& x, size_t blockFrames, bool zeroStuff = false)
{
    return probe::runInBlocks<T> (
        [&] (const T* in, T* out, int n)
        {
            if (zeroStuff)
                up.zeroStuff (in, out, n);
            else
                up.upsample (in, out, n);
        },
        x,
        x.size(),
        1,
        4,
        blockFrames);
}

// Here a frame is one output sample, so n outputs consume 4 n inputs. Up to three trailing inputs
// that do not fill a frame are left unread.
template <typename T>
std::vector<T> downsampleX4 (DownsamplerX4<T>& down, const std::vector<T>& x, size_t blockFrames)
{
    return probe::runInBlocks<T> ([&] (const T* in, T* out, int n) { down.downsample (in, out, n); }, x, x.size() / 4, 4, 1, blockFrames);
}

// Runs a single two-times stage in fixed blocks of 32 input frames.
template <typename T>
std::vector<T> upsampleX2 (HalfBandFir<T>& up, const std::vector<T>& x)
{
    return probe::runInBlocks<T> ([&] (const T* in, T* out, int n) { up.upsample (in, out, n); }, x, x.size(), 1, 2, 32);
}

// The block of 32 counts output frames, so each full call reads 64 inputs.
template <typename T>
std::vector<T> downsampleX2 (HalfBandDecimator<T>& down, const std::vector<T>& x)
{
    return probe::runInBlocks<T> ([&] (const T* in, T* out, int n) { down.downsample (in, out, n); }, x, x.size() / 2, 2, 1, 32);
}

/** The delay in samples at which `y` best matches `x`, by the smallest largest difference. */
template <typename T>
size_t bestDelay (const std::vector<T>& x, const std::vector<T>& y, size_t maxDelay, double& difference)
{
    size_t best = 0;
    difference = 1.0e300;
    // The comparison starts at index 1000, which skips the filters' start-up and keeps i - d from
    // wrapping, so maxDelay may be at most 1000. y needs more than 1000 samples; otherwise nothing
    // is compared and delay 0 wins with difference 0.
    for (size_t d = 0; d <= maxDelay; ++d)
    {
        double largest = 0.0;
        for (size_t i = 1000; i < y.size(); ++i)
            for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
                largest = std::max (largest, std::abs (probe::channel (y[i], ch) - probe::channel (x[i - d], ch)));
        // The strict comparison keeps the smallest delay when several fit equally well.
        if (largest < difference)
        {
            difference = largest;
            best = d;
        }
    }
    return best;
}
} // namespace

template <typename T>
class OversamplingOnEachSampleType : public ::testing::Test
{
};

using OversamplingSampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (OversamplingOnEachSampleType, OversamplingSampleTypes);

TYPED_TEST (OversamplingOnEachSampleType, RoundTripsDelayBy171And183HostSamples)
{
    using T = TypeParam;
    // Band-limited to well inside the passbands: below 0.2 of the host rate.
    const auto x = probe::sines<T> (3000, { 0.011, 0.0533, 0.1212, 0.1871 });

    auto up4 = std::make_unique<UpsamplerX4<T>>();
    auto down4 = std::make_unique<DownsamplerX4<T>>();
    const auto y4 = downsampleX4 (*down4, upsampleX4 (*up4, x, 32), 32);

    double difference = 0.0;
    // 183 is the sum of 368 / 4 = 92 for the upsampler, (11 + 1) / 2 = 6 for the short decimator
    // plus the carried sample at twice the host rate, and 171 - 86 = 85 for the long decimator.
    // Without the carried sample, 11 / 2 would leave half a host sample. bestDelay also fills
    // difference, so it has to run before the next check.
    EXPECT_EQ (bestDelay (x, y4, 250, difference), 183u);
    EXPECT_LT (difference, 1e-6);

    // By two: through the long decimator, and through the short one (86 + 11 host samples, which
    // the engine's 74-sample alignment brings to 171).
    const struct
    {
        uint32_t decimatorTaps;
        size_t delay;
        double largestError;
    } paths[] = { { 345, 171, 1e-8 }, { 47, 97, 1e-3 } };

    for (const auto& path : paths)
    {
        // New filters for each path, so neither starts with the other's history.
        HalfBandFir<T> up2;
        HalfBandDecimator<T> down2;
        up2.design (345, 2.0);
        down2.design (path.decimatorTaps);
        const auto y2 = downsampleX2 (down2, upsampleX2 (up2, x));
        EXPECT_EQ (bestDelay (x, y2, 250, difference), path.delay);
        EXPECT_LT (difference, path.largestError);
    }
}

TYPED_TEST (OversamplingOnEachSampleType, ZeroStuffedUpsamplingHasTheInterpolatorsDelay)
{
    using T = TypeParam;
    const auto x = probe::noise<T> (200, 3);

    // Each stage puts twice its input (86, then 12 of its input frames back) on its even frames and
    // zeros between: input m reappears, times four, at frame 4 m + 2 x 172 + 24 = 4 m + 368.
    auto up = std::make_unique<UpsamplerX4<T>>();
    const auto y = upsampleX4 (*up, x, 32, true);

    for (size_t q = 0; q < y.size(); ++q)
    {
        // q >= 368 must be tested first, since q - 368 is unsigned and would wrap. Frame 368 holds
        // 4 x[0], 369 to 371 are zero and 372 holds 4 x[1]. Exact equality is possible because
        // scaling by powers of two does not round.
        const bool carries = q >= 368 && (q - 368) % 4 == 0;
        const T expected = carries ? x[(q - 368) / 4] * 4.0 : T();
        ASSERT_TRUE (y[q] == expected) << q;
    }

    // The interpolated signal has the same delay: 368 samples at four times the host rate.
    auto interpolating = std::make_unique<UpsamplerX4<T>>();
    // With a single frequency the phase offsets in probe::sines are zero, so the expected signal
    // is a plain sine and cosine at its default amplitude of 0.25.
    const auto slow = probe::sines<T> (400, { 0.01 });
    const auto z = upsampleX4 (*interpolating, slow, 32);
    std::vector<T> held (4 * slow.size());
    for (size_t q = 0; q < held.size(); ++q)
    {
        // The slow sine at a quarter of the step.
        const double t = ((double) q - 368.0) / 4.0;
        held[q] = probe::sample<T> (0.25 * std::sin (2.0 * probe::pi * 0.01 * t), 0.25 * std::cos (2.0 * probe::pi * 0.01 * t));
    }
    // Starts at output 1200, input frame 300, because the sine begins abruptly and the filters
    // need their history filled before the output follows the ideal curve.
    EXPECT_LT (probe::largestDifference (z, held, 1200), 1e-8);
}

TYPED_TEST (OversamplingOnEachSampleType, SwitchingBetweenZeroStuffingAndInterpolationCarriesTheHistoryOver)
{
    using T = TypeParam;
    const auto x = probe::noise<T> (400, 5);
    const size_t switchAt = 240; // host-rate frames before the switch
    // The switch falls at output index 4 x 240 = 960, and the remaining 160 frames are compared
    // from there.
    const std::vector<T> before (x.begin(), x.begin() + (long) switchAt), after (x.begin() + (long) switchAt, x.end());

    // Interpolating, then zero-stuffing: exactly what zero-stuffing all along gives.
    {
        auto reference = std::make_unique<UpsamplerX4<T>>();
        const auto expected = upsampleX4 (*reference, x, 32, true);
        auto up = std::make_unique<UpsamplerX4<T>>();
        upsampleX4 (*up, before, 32);
        // Converts between two calls, after the last interpolated block and before the first
        // stuffed one. The comparison below starts at index 0, so this direction may not need any
        // settling.
        up->historyToStuffed();
        const auto got = upsampleX4 (*up, after, 32, true);
        const std::vector<T> tail (expected.begin() + (long) (4 * switchAt), expected.end());
        EXPECT_LT (probe::largestDifference (got, tail, 0), 1e-14);
    }

    // Zero-stuffing, then interpolating: each frame's first output at once, the rest once the
    // second stage has refilled its history. Without the conversion, even the first outputs are
    // those of the zero-stuffed history, twice as large.
    for (bool converted : { true, false })
    {
        // The reference interpolates the whole signal without a switch. The run with converted =
        // false shows that the check on the first outputs really depends on the conversion.
        auto reference = std::make_unique<UpsamplerX4<T>>();
        const auto expectedAll = upsampleX4 (*reference, x, 32);
        const std::vector<T> expected (expectedAll.begin() + (long) (4 * switchAt), expectedAll.end());
        auto up = std::make_unique<UpsamplerX4<T>>();
        upsampleX4 (*up, before, 32, true);
        if (converted)
            up->historyToInterpolated();
        const auto got = upsampleX4 (*up, after, 32);

        double firstOutputs = 0.0;
        // Steps by four to look at the first output of each host frame only, from the very first
        // frame after the switch.
        for (size_t q = 0; q < got.size(); q += 4)
            for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
                firstOutputs = std::max (firstOutputs, std::abs (probe::channel (got[q], ch) - probe::channel (expected[q], ch)));

        if (converted)
        {
            EXPECT_LT (firstOutputs, 1e-14);
            EXPECT_GT (probe::largestDifference (got, expected, 0), 0.01); // the other outputs before it settles
            // settlingFrames() counts host frames, hence the factor 4 to turn it into an output
            // index.
            EXPECT_LT (probe::largestDifference (got, expected, 4 * (size_t) up->settlingFrames()), 1e-14);
        }
        else
        {
            EXPECT_GT (firstOutputs, 0.1);
        }
    }

    // The zero-stuffed signal is the interpolated one's first output of each frame at 4 /
    // phaseZeroGain(), zero elsewhere.
    auto stuffing = std::make_unique<UpsamplerX4<T>>();
    auto interpolating = std::make_unique<UpsamplerX4<T>>();
    const auto stuffed = upsampleX4 (*stuffing, x, 32, true);
    auto derived = upsampleX4 (*interpolating, x, 32);
    // At q = 368 the stuffed signal holds 4 x[0] and the interpolated one phaseZeroGain() times
    // x[0], so the quotient of the two factors maps one to the other. The remaining three outputs
    // of each frame are replaced by zero.
    for (size_t q = 0; q < derived.size(); ++q)
        derived[q] = q % 4 == 0 ? derived[q] * (4.0 / interpolating->phaseZeroGain()) : T();
    EXPECT_LT (probe::largestDifference (derived, stuffed, 0), 1e-14);
}

TYPED_TEST (OversamplingOnEachSampleType, AnyBlockSplitGivesIdenticalOutput)
{
    using T = TypeParam;
    const auto x = probe::noise<T> (800, 5);
    const auto fast = probe::noise<T> (4 * 800, 6);

    auto referenceUp = std::make_unique<UpsamplerX4<T>>();
    auto referenceStuffed = std::make_unique<UpsamplerX4<T>>();
    auto referenceDown = std::make_unique<DownsamplerX4<T>>();
    const auto up = upsampleX4 (*referenceUp, x, 32);
    const auto stuffed = upsampleX4 (*referenceStuffed, x, 32, true);
    const auto down = downsampleX4 (*referenceDown, fast, 32);

    // The sizes sit just below, at and above 16 and 32, with 1 and 200 as extremes. Some leave a
    // short last block: 800 frames in blocks of 17 end with a single frame. New filters are built
    // per size because the results must match bit for bit from zero history.
    for (size_t blockFrames : { 1, 15, 16, 17, 31, 32, 33, 200 })
    {
        SCOPED_TRACE (blockFrames);
        auto u = std::make_unique<UpsamplerX4<T>>();
        auto s = std::make_unique<UpsamplerX4<T>>();
        auto d = std::make_unique<DownsamplerX4<T>>();
        probe::expectIdentical (upsampleX4 (*u, x, blockFrames), up, "upsample");
        probe::expectIdentical (upsampleX4 (*s, x, blockFrames, true), stuffed, "zero-stuff");
        probe::expectIdentical (downsampleX4 (*d, fast, blockFrames), down, "downsample");
    }
}

TYPED_TEST (OversamplingOnEachSampleType, DownsamplerIsBothStagesWithOneCarriedSample)
{
    using T = TypeParam;
    const auto fast = probe::noise<T> (4 * 300, 7);

    auto down = std::make_unique<DownsamplerX4<T>>();
    const auto y = downsampleX4 (*down, fast, 32);

    HalfBandDecimator<T> first, second;
    first.design (47);
    second.design (345);
    auto twice = downsampleX2 (first, fast);
    // Has to be read before twice is shifted: the last first-stage output is still waiting in
    // carried and has not entered the second stage.
    EXPECT_TRUE (down->carried == twice.back());

    // Delays the intermediate signal by one sample at unchanged length: of the outputs a0 to a599,
    // the second stage receives 0, a0, ..., a598. This mirrors a carried sample that starts at
    // zero.
    twice.insert (twice.begin(), T());
    twice.pop_back();
    probe::expectIdentical (y, downsampleX2 (second, twice), "two stages");
}

TYPED_TEST (OversamplingOnEachSampleType, ResetSilencesBothStagesAndTheCarriedSample)
{
    using T = TypeParam;
    const auto x = probe::noise<T> (256, 9);

    auto fresh = std::make_unique<DownsamplerX4<T>>();
    auto used = std::make_unique<DownsamplerX4<T>>();
    const auto expected = downsampleX4 (*fresh, x, 32);
    // Leaves non-zero history behind, using 37 frames in blocks of 7 so that the last block is a
    // short one.
    downsampleX4 (*used, probe::noise<T> (4 * 37, 10), 7);
    // Makes sure there is something to clear; otherwise the check after the reset would pass even
    // if reset() left carried alone.
    EXPECT_FALSE (used->carried == T());
    used->reset();
    EXPECT_TRUE (used->carried == T());
    // Comparing with an untouched filter also reveals leftovers in the two stages' histories,
    // which carried alone would not show.
    probe::expectIdentical (downsampleX4 (*used, x, 32), expected, "after reset");

    auto freshUp = std::make_unique<UpsamplerX4<T>>();
    auto usedUp = std::make_unique<UpsamplerX4<T>>();
    const auto expectedUp = upsampleX4 (*freshUp, x, 32);
    upsampleX4 (*usedUp, probe::noise<T> (77, 11), 32);
    usedUp->reset();
    probe::expectIdentical (upsampleX4 (*usedUp, x, 32), expectedUp, "upsampler after reset");
}

TYPED_TEST (OversamplingOnEachSampleType, ProcessingAllocatesNothing)
{
    using T = TypeParam;
    auto up = std::make_unique<UpsamplerX4<T>>();
    auto down = std::make_unique<DownsamplerX4<T>>();
    const auto x = probe::noise<T> (4 * 64, 13);
    // Sized for the largest calls below: zero-stuffing 64 frames writes 256 samples, and
    // downsampling to 64 frames reads 256.
    std::vector<T> y (4 * 64);

    // Declared after the filters and buffers so that their own allocations are not counted; only
    // the processing and reset calls that follow are.
    testenv::ScopedAllocationCounter counter;
    up->upsample (x.data(), y.data(), 32);
    up->zeroStuff (x.data(), y.data(), 64);
    down->downsample (x.data(), y.data(), 32);
    down->downsample (x.data(), y.data(), 64);
    up->reset();
    down->reset();
    EXPECT_EQ (counter.count(), 0u);
}
