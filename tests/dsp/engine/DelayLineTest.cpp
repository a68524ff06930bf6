/*
 * Feeds numbered samples through a delay line and checks which numbers come out, and when, for a
 * plain double and for the two-channel sample type. The tests fill a line, then change its length,
 * reset it or write to it, and run on with the next numbers, so a lost, repeated or misplaced
 * sample shows up as a wrong number. Numbering starts at 1 because 0 stands for silence.
 */
#include "dsp/engine/DelayLine.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
/** Sample number k of a test ramp: k on the left, -k on the right, so both channels are checked. */
template <typename T>
T rampSample (int k);

// The primary template has no body, so a sample type without its own specialization here fails at
// link time.
template <>
double rampSample<double> (int k)
{
    return (double) k;
}

template <>
S_Sample rampSample<S_Sample> (int k)
{
    return S_Sample ((double) k, (double) -k);
}

/** Runs `count` ramp samples, numbered from `first`, through the line in blocks of varied sizes
    (1 to 32 frames) and returns what came out. */
template <typename T>
std::vector<T> runRamp (DelayLine<T>& line, int first, int count)
{
    static const int blockSizes[] = { 7, 32, 1, 19, 32, 3, 25 };
    std::vector<T> out;
    int k = first;
    int sizeIndex = 0;

    while (k < first + count)
    {
        SampleBlock<T> block;
        // The last block is cut to what is left: a count of 50 runs as 7, 32, 1 and 10. The size
        // cycle starts over with each call.
        block.count = std::min (blockSizes[sizeIndex++ % 7], first + count - k);

        for (int i = 0; i < block.count; ++i)
            block[i] = rampSample<T> (k + i);

        // The line works in place: after this call the block holds the delayed output, not the
        // ramp.
        line.process (block);
        out.insert (out.end(), block.begin(), block.end());
        k += block.count;
    }

    return out;
}

/** The ramp numbers expected out of a line: 0 stands for silence. */
template <typename T>
void expectRamp (const std::vector<T>& out, size_t from, const std::vector<int>& numbers)
{
    // Guards the indexing below. A fatal assertion leaves only this helper, and the calling test
    // goes on.
    ASSERT_GE (out.size(), from + numbers.size());

    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ (out[from + i], rampSample<T> (numbers[i])) << "output " << from + i;
}

std::vector<int> numbersFrom (int first, int count)
{
    std::vector<int> numbers ((size_t) count);

    for (int i = 0; i < count; ++i)
        numbers[(size_t) i] = first + i;

    return numbers;
}
} // namespace

template <typename T>
class DelayLineOnEachSampleType : public ::testing::Test
{
};

using DelaySampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (DelayLineOnEachSampleType, DelaySampleTypes);

TYPED_TEST (DelayLineOnEachSampleType, DelaysByItsLengthWhateverTheBlockSizes)
{
    // 31, 32 and 33 straddle the largest block; the others lie well below or above it, so a block
    // may span the whole line or only part of it.
    for (uint32_t length : { 1u, 5u, 31u, 32u, 33u, 74u, 183u })
    {
        DelayLine<TypeParam> line;
        ASSERT_TRUE (line.setLength (length));

        const auto out = runRamp (line, 1, 400);

        for (int k = 0; k < 400; ++k)
        {
            // With length 5, outputs 0 to 4 are silence and output 5 is ramp number 1.
            const int expected = k + 1 - (int) length;
            ASSERT_EQ (out[(size_t) k], rampSample<TypeParam> (expected > 0 ? expected : 0))
                << "length " << length << ", output " << k;
        }
    }
}

TYPED_TEST (DelayLineOnEachSampleType, ShorteningKeepsTheNewestSamples)
{
    DelayLine<TypeParam> line;
    ASSERT_TRUE (line.setLength (183));
    // 400 samples wrap the 183-sample line twice and end at position 34, so the kept samples must
    // be picked relative to the position, not from the start of the storage.
    runRamp (line, 1, 400);

    ASSERT_TRUE (line.setLength (16));
    EXPECT_EQ (line.getPosition(), 0u);

    // The 16 newest samples (385 ... 400) come first, then the new input 16 samples late.
    const auto out = runRamp (line, 401, 40);
    expectRamp (out, 0, numbersFrom (385, 16));
    expectRamp (out, 16, numbersFrom (401, 24));
}

TYPED_TEST (DelayLineOnEachSampleType, LengtheningPutsSilenceBeforeTheKeptSamples)
{
    DelayLine<TypeParam> line;
    ASSERT_TRUE (line.setLength (16));
    runRamp (line, 1, 50);

    ASSERT_TRUE (line.setLength (183));

    // 167 zeros, then the 16 kept samples (35 ... 50), then the new input.
    const auto out = runRamp (line, 51, 220);
    expectRamp (out, 0, std::vector<int> (167, 0));
    expectRamp (out, 167, numbersFrom (35, 16));
    expectRamp (out, 183, numbersFrom (51, 37));
}

TYPED_TEST (DelayLineOnEachSampleType, TheSameLengthAgainKeepsContentAndPosition)
{
    DelayLine<TypeParam> line;
    ASSERT_TRUE (line.setLength (10));
    runRamp (line, 1, 13);
    // 13 samples through a length of 10 wrap once and leave the position at 3, a non-zero value
    // that an unwanted restart would change.
    ASSERT_EQ (line.getPosition(), 3u);

    testenv::ScopedAllocationCounter allocations;
    ASSERT_TRUE (line.setLength (10));
    // Read before runRamp is called again, since its output vector allocates.
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (line.getPosition(), 3u);

    const auto out = runRamp (line, 14, 10);
    // The line still holds 4 to 13, which come out ahead of the new input.
    expectRamp (out, 0, numbersFrom (4, 10));
}

TYPED_TEST (DelayLineOnEachSampleType, LengthZeroPassesSamplesUnchanged)
{
    DelayLine<TypeParam> fresh;
    EXPECT_EQ (fresh.getLength(), 0u);
    expectRamp (runRamp (fresh, 1, 70), 0, numbersFrom (1, 70));

    DelayLine<TypeParam> emptied;
    ASSERT_TRUE (emptied.setLength (40));
    runRamp (emptied, 1, 100);
    // The 40 samples still held (61 to 100) are dropped: the next output is 101.
    ASSERT_TRUE (emptied.setLength (0));
    expectRamp (runRamp (emptied, 101, 70), 0, numbersFrom (101, 70));
}

TYPED_TEST (DelayLineOnEachSampleType, WritingOnlyKeepsTheLineFed)
{
    DelayLine<TypeParam> line;
    ASSERT_TRUE (line.setLength (20));
    runRamp (line, 1, 30);

    SampleBlock<TypeParam> block;
    // 25 frames exceed the length of 20, so this one write replaces the whole content and leaves
    // 36 to 55 in the line.
    block.count = 25;

    for (int i = 0; i < block.count; ++i)
        block[i] = rampSample<TypeParam> (31 + i);

    const SampleBlock<TypeParam> written = block;
    line.write (block);

    for (int i = 0; i < block.count; ++i)
        EXPECT_EQ (block[i], written[i]) << "the written block must stay as it was";

    expectRamp (runRamp (line, 56, 30), 0, numbersFrom (36, 30));
}

TYPED_TEST (DelayLineOnEachSampleType, ResetSilencesTheLine)
{
    DelayLine<TypeParam> line;
    ASSERT_TRUE (line.setLength (12));
    runRamp (line, 1, 17);

    line.reset();
    EXPECT_EQ (line.getPosition(), 0u);
    EXPECT_EQ (line.getLength(), 12u);

    const auto out = runRamp (line, 1, 20);
    // A full length of silence comes first, although the line was filled before the reset; the
    // remaining 8 of the 20 outputs are new input.
    expectRamp (out, 0, std::vector<int> (12, 0));
    expectRamp (out, 12, numbersFrom (1, 8));
}

TYPED_TEST (DelayLineOnEachSampleType, RunningAllocatesNothing)
{
    DelayLine<TypeParam> line;
    ASSERT_TRUE (line.setLength (183));

    // Allocated before the counter starts, so that only the line's own calls are counted.
    std::vector<TypeParam> longRun (600, rampSample<TypeParam> (3));
    SampleBlock<TypeParam> block;
    block.count = 32;

    testenv::ScopedAllocationCounter allocations;

    for (int i = 0; i < 20; ++i)
    {
        line.process (block);
        line.write (block);
    }

    // The pointer overload gets 600 frames in one call, more than three times the line's length.
    line.process (longRun.data(), (int) longRun.size());
    line.reset();
    EXPECT_EQ (allocations.count(), 0u);
}
