/*
 * Checks a convolution kernel that carries its own input history and filters blocks in place. The
 * reference is a direct double loop over taps and samples; the kernel's output must match it
 * however the signal is cut into blocks. Other tests replace taps, copy kernels, copy or clear
 * histories and reserve storage in mid-signal, and compare what follows with the same reference.
 * Each typed test runs for mono double and for S_Sample, compared channel by channel.
 */
#include "dsp/design/KernelBuffer.h"

#include "support/AllocationCounter.h"
#include "support/SampleSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** y[i] = sum over k of taps[k] x[i - k], zero before the start. */
template <typename T>
std::vector<T> convolve (const std::vector<double>& taps, const std::vector<T>& x)
{
    std::vector<T> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k < taps.size() && k <= i; ++k)
            y[i] += taps[k] * x[i - k];
    return y;
}

// Samples before from are skipped, for signals whose first part was filtered by other taps. A
// failed ASSERT leaves only this helper, so the first wrong sample is reported and the calling
// test goes on.
template <typename T>
void expectClose (const std::vector<T>& actual, const std::vector<T>& expected, size_t from = 0)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = from; i < actual.size(); ++i)
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            ASSERT_NEAR (SampleTraits<T>::channel (actual[i], ch), SampleTraits<T>::channel (expected[i], ch), 1e-12)
                << "sample " << i << " channel " << ch;
}

/** Runs the signal through the kernel in blocks of the given size. */
template <typename T>
std::vector<T> runInBlocks (KernelBuffer<T>& kernel, std::vector<T> x, int blockSize)
{
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
        kernel.process (x.data() + start, (int) std::min ((size_t) blockSize, x.size() - start));
    return x;
}
} // namespace

template <typename T>
class KernelBufferOnEachSampleType : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (KernelBufferOnEachSampleType, SampleTypeList);

TYPED_TEST (KernelBufferOnEachSampleType, NewKernelIsEmptyAndOutputsZeros)
{
    KernelBuffer<TypeParam> kernel;
    EXPECT_TRUE (kernel.isEmpty());
    EXPECT_EQ (kernel.historyLength, 0u);
    EXPECT_EQ (kernel.position, 0u);
    EXPECT_EQ (kernel.historyHead, kernel.history.data() + 32);

    // Blocks of every size, also longer than the 32 spare entries.
    for (int n : { 1, 32, 33, 100 })
    {
        // The input is noise, so zeros in the result prove that an empty kernel overwrites the
        // block instead of passing it through.
        auto x = testenv::noiseSignal<TypeParam> ((size_t) n, 3);
        kernel.process (x.data(), n);
        for (const auto& s : x)
            EXPECT_EQ (s, TypeParam());
    }
}

TYPED_TEST (KernelBufferOnEachSampleType, OddKernelLosesATrailingExactZeroOnly)
{
    struct Case
    {
        std::vector<double> taps;
        uint32_t expectedLength;
    };

    const Case cases[] = {
        { { 0.5, 0.25, 0.0 }, 2 },       // odd, last exactly 0: dropped
        { { 0.5, 0.25, 0.0, 0.0 }, 4 },  // even: kept
        { { 0.5, 0.25, 1e-300 }, 3 },    // odd, last not zero: kept
        { { 0.0 }, 0 },
        { { 0.5, 0.0, 0.25 }, 3 },
    };

    for (const auto& c : cases)
    {
        KernelBuffer<TypeParam> kernel;
        kernel.init (c.taps.data(), (uint32_t) c.taps.size());
        // Only length is trimmed; the history keeps the size of the tap count given. For { 0.5,
        // 0.25, 0.0 } length becomes 2 while historyLength and position are 3.
        EXPECT_EQ (kernel.length, c.expectedLength);
        EXPECT_EQ (kernel.historyLength, (uint32_t) c.taps.size());
        EXPECT_EQ (kernel.position, (uint32_t) c.taps.size());
    }
}

TYPED_TEST (KernelBufferOnEachSampleType, PaddingStaysZeroWhenAShorterKernelFollows)
{
    KernelBuffer<TypeParam> kernel;
    const auto longTaps = testenv::uniformNoise (13, 5);
    kernel.setTaps (longTaps.data(), 13, 20);
    // The loop below reads coefficients up to index 15, so the storage for 13 taps must already
    // reach 16 entries.
    ASSERT_GE (kernel.coefficients.size(), 16u);

    const double shortTaps[] = { 1.0, 2.0, 3.0 };
    // Taps 3 to 12 of the longer kernel must be cleared here, or they would remain behind the new
    // length of 3.
    kernel.setTaps (shortTaps, 3, 20);
    EXPECT_EQ (kernel.length, 3u);
    for (size_t i = 3; i < 16; ++i)
        EXPECT_EQ (kernel.coefficients[i], 0.0) << i;
}

TYPED_TEST (KernelBufferOnEachSampleType, AnyBlockSplitGivesTheDirectConvolution)
{
    const auto x = testenv::noiseSignal<TypeParam> (1000, 11);

    for (uint32_t taps : { 1u, 7u, 37u, 144u })
    {
        // History beyond the tap count may only cost storage; the output has to be the same with 0
        // or 20 extra entries.
        for (uint32_t extraHistory : { 0u, 20u })
        {
            const auto kernelTaps = testenv::uniformNoise (taps, taps);
            const auto expected = convolve (kernelTaps, x);

            // 31, 32 and 33 lie on either side of the 32 spare history entries, and 200 exceeds
            // them several times over. A new kernel for each size makes each run start from
            // silence.
            for (int blockSize : { 1, 31, 32, 33, 200 })
            {
                KernelBuffer<TypeParam> kernel;
                kernel.setTaps (kernelTaps.data(), taps, taps + extraHistory);
                SCOPED_TRACE (testing::Message() << taps << " taps, H " << taps + extraHistory << ", blocks of " << blockSize);
                expectClose (runInBlocks (kernel, x, blockSize), expected);
            }
        }
    }
}

TYPED_TEST (KernelBufferOnEachSampleType, CopyKeepsTheHistoryOnlyAtEqualHistoryLength)
{
    const auto x = testenv::noiseSignal<TypeParam> (300, 21);
    const auto tapsA = testenv::uniformNoise (40, 1);
    const auto tapsB = testenv::uniformNoise (25, 2);

    // Equal history length: the new taps continue on the running history, as if they had always
    // been there.
    {
        KernelBuffer<TypeParam> running, source;
        running.setTaps (tapsA.data(), 40, 64);
        source.setTaps (tapsB.data(), 25, 64);

        auto y = x;
        running.process (y.data(), 150);
        running.copyFrom (source);
        EXPECT_EQ (running.length, 25u);
        running.process (y.data() + 150, 150);

        const auto expected = convolve (tapsB, x);
        // Samples before 150 were made by tapsA and are skipped. Sample 150 needs inputs 126 to
        // 150 for its 25 taps, which the 64 entries of kept history cover.
        expectClose (y, expected, 150);
    }

    // Another history length: the history starts again from silence.
    {
        KernelBuffer<TypeParam> running, source;
        running.setTaps (tapsA.data(), 40, 40);
        source.setTaps (tapsB.data(), 25, 64);

        auto y = x;
        running.process (y.data(), 150);
        running.copyFrom (source);
        EXPECT_EQ (running.historyLength, 64u);
        EXPECT_EQ (running.position, 64u);

        std::vector<TypeParam> rest (x.begin() + 150, x.end());
        running.process (rest.data(), (int) rest.size());
        // The expected signal is the second half convolved on its own, so no input from before the
        // copy may be heard.
        expectClose (rest, convolve (tapsB, std::vector<TypeParam> (x.begin() + 150, x.end())));
    }
}

TYPED_TEST (KernelBufferOnEachSampleType, CopiedHistoryContinuesExactlyAndClearedHistoryStartsAnew)
{
    const auto x = testenv::noiseSignal<TypeParam> (400, 31);
    const auto taps = testenv::uniformNoise (50, 3);

    KernelBuffer<TypeParam> original, follower;
    original.init (taps.data(), 50);
    follower.init (taps.data(), 50);

    auto head = std::vector<TypeParam> (x.begin(), x.begin() + 123);
    original.process (head.data(), 123);
    // Only the history moves over; both kernels already have the same 50 taps, so from here on
    // they must give the same output.
    follower.copyHistoryFrom (original);
    EXPECT_EQ (follower.position, original.position);

    auto a = std::vector<TypeParam> (x.begin() + 123, x.end());
    auto b = a;
    original.process (a.data(), (int) a.size());
    follower.process (b.data(), (int) b.size());
    expectClose (b, a);

    follower.clearHistory();
    // Clearing puts position back to the history length, the value it has after init.
    EXPECT_EQ (follower.position, 50u);
    auto again = x;
    follower.process (again.data(), (int) again.size());
    expectClose (again, convolve (taps, x));
}

TYPED_TEST (KernelBufferOnEachSampleType, ReservedKernelCopiesAndRunsWithoutAllocating)
{
    const auto longTaps = testenv::uniformNoise (576, 7);
    const auto shortTaps = testenv::uniformNoise (90, 8);

    KernelBuffer<TypeParam> source, target;
    source.setTaps (longTaps.data(), 576, 576);
    target.reserve (576, 576);

    const auto x = testenv::noiseSignal<TypeParam> (32, 9);
    auto y = x;

    // The counter starts after the reserve and the test vectors, so only the calls below are
    // counted. They go from 576 taps down to 90 and back up, which shows that a smaller kernel
    // does not give up the reserved storage.
    testenv::ScopedAllocationCounter counter;
    target.copyFrom (source);
    target.process (y.data(), 32);
    target.setTaps (shortTaps.data(), 90, 144);
    target.copyHistoryFrom (source);
    target.copyFrom (source);
    target.process (y.data(), 32);
    EXPECT_EQ (counter.count(), 0u);
}

TYPED_TEST (KernelBufferOnEachSampleType, ReserveKeepsARunningFilterIntact)
{
    const auto x = testenv::noiseSignal<TypeParam> (200, 41);
    const auto taps = testenv::uniformNoise (30, 4);

    KernelBuffer<TypeParam> kernel;
    kernel.init (taps.data(), 30);

    auto y = x;
    kernel.process (y.data(), 77);
    // Reserving far more than the 30 taps in use makes the storage grow in mid-signal. Taps, past
    // input and the place in the history must all survive, or the output from sample 77 on would
    // differ.
    kernel.reserve (1000, 1000);
    kernel.process (y.data() + 77, 123);
    expectClose (y, convolve (taps, x));
}
