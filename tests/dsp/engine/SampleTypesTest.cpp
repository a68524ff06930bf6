/*
 * Checks the arithmetic of the two-channel sample value and the start state of sample blocks. The
 * operands and results are exact in binary, so the comparisons can ask for equality instead of a
 * tolerance.
 */
#include "dsp/engine/SampleTypes.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (SampleTypes, StereoSampleKeepsItsChannelsApart)
{
    const S_Sample a (1.5, -2.0);
    const S_Sample b (0.25, 4.0);

    const S_Sample sum = a + b;
    const S_Sample difference = a - b;
    const S_Sample product = a * b;
    const S_Sample quotient = a / b;
    const S_Sample scaled = 0.5 * a;
    const S_Sample negated = -a;

    EXPECT_EQ (sum.left(), 1.75);
    EXPECT_EQ (sum.right(), 2.0);
    EXPECT_EQ (difference.left(), 1.25);
    EXPECT_EQ (difference.right(), -6.0);
    EXPECT_EQ (product.left(), 0.375);
    EXPECT_EQ (product.right(), -8.0);
    EXPECT_EQ (quotient.left(), 6.0);
    EXPECT_EQ (quotient.right(), -0.5);
    EXPECT_EQ (scaled.left(), 0.75);
    EXPECT_EQ (scaled.right(), -1.0);
    EXPECT_EQ (negated.left(), -1.5);
    EXPECT_EQ (negated.right(), 2.0);

    // Starts at (0, 0), goes to (1.5, -2) and (3, -4), and ends at (2, -5): the one-argument
    // constructor puts its value in both channels.
    S_Sample accumulator;
    accumulator += a;
    accumulator *= 2.0;
    accumulator -= S_Sample (1.0);
    EXPECT_EQ (accumulator, S_Sample (2.0, -5.0));
    EXPECT_EQ (SampleTraits<S_Sample>::channel (accumulator, 1), -5.0);
}

TEST (SampleTypes, SamplesAndBlocksStartSilentAndAligned)
{
    const S_Sample silent;
    EXPECT_EQ (silent.left(), 0.0);
    EXPECT_EQ (silent.right(), 0.0);

    SampleBlock<S_Sample> stereo;
    SampleBlock<double> mono;
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (stereo.frames) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (mono.frames) % 16, 0u);
    EXPECT_EQ (stereo.count, 0);

    // The bound is inclusive, so a block must hold one readable frame beyond maxFrames, silent
    // like the rest.
    for (int i = 0; i <= SampleBlock<S_Sample>::maxFrames; ++i)
    {
        EXPECT_EQ (stereo[i], S_Sample());
        EXPECT_EQ (mono[i], 0.0);
    }
}
