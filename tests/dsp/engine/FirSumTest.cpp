/*
 * Checks the dot product of filter taps with a window of samples in the forms that FirSumForm
 * offers. The forms listed by availableSumForms() are held to a long double sum within 1e-13,
 * while inside one form the stereo sums, single windows and runs of windows must agree bit for
 * bit. The portable and wide forms are not compared exactly with each other, but the 512-bit form
 * must equal the 256-bit one. Signals supplies the taps and noise from fixed seeds.
 */
#include "dsp/engine/FirSum.h"

#include "platform/AlignedBuffer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The stereo signal is built from the same values as the two mono ones, so each channel of a
// stereo sum can be compared exactly with a mono sum.
struct Signals
{
    AlignedBuffer<double, 16> taps;
    std::vector<double> left, right;
    std::vector<S_Sample> stereo;

    // The signals are `extra` frames longer than the taps, so a window may start anywhere from 0
    // to `extra`. With 8 taps and the default 3 there are 11 frames, and the window from 2 ends at
    // frame 9.
    explicit Signals (uint32_t count, size_t extra = 3)
        : taps (count), left (testenv::uniformNoise (count + extra, 5)), right (testenv::uniformNoise (count + extra, 6))
    {
        const auto t = testenv::uniformNoise (count, 7);
        for (uint32_t k = 0; k < count; ++k)
            taps[k] = t[k];
        for (size_t i = 0; i < left.size(); ++i)
            stereo.emplace_back (left[i], right[i]);
    }
};

// The portable form is listed unconditionally, the wide one only where wide() is not null. Where
// wide() is the 512-bit form, the 256-bit one is not in this list and is reached by the last test
// instead.
std::vector<const FirSumForm*> availableSumForms()
{
    std::vector<const FirSumForm*> forms { &FirSumForm::portable };
    if (FirSumForm::wide() != nullptr)
        forms.push_back (FirSumForm::wide());
    return forms;
}
} // namespace

TEST (FirSum, EveryFormGivesTheDotProductAndStereoChannelsEqualMono)
{
    // Whole steps of 8, also an odd number of them (the wide form's half step), and windows at
    // every alignment.
    for (uint32_t count : { 8u, 16u, 24u, 64u, 176u })
    {
        SCOPED_TRACE (count);
        Signals s (count);

        for (const auto* form : availableSumForms())
        {
            for (size_t offset = 0; offset < 3; ++offset)
            {
                // Tap k meets sample offset + k, so the taps are not reversed. Summing in long
                // double keeps the reference's own rounding no worse than that of the sums under
                // test.
                long double exactLeft = 0.0L, exactRight = 0.0L;
                for (uint32_t k = 0; k < count; ++k)
                {
                    exactLeft += (long double) s.taps[k] * s.left[offset + k];
                    exactRight += (long double) s.taps[k] * s.right[offset + k];
                }

                const double mono = form->mono (s.taps.data(), s.left.data() + offset, count);
                const double monoRight = form->mono (s.taps.data(), s.right.data() + offset, count);
                const S_Sample stereo = form->stereo (s.taps.data(), s.stereo.data() + offset, count);

                EXPECT_NEAR (mono, (double) exactLeft, 1e-13);
                EXPECT_NEAR (monoRight, (double) exactRight, 1e-13);
                // Exact equality, not a tolerance: a stereo sum has to round in each channel just
                // as the mono sum does.
                EXPECT_EQ (stereo.left(), mono);
                EXPECT_EQ (stereo.right(), monoRight);
            }
        }
    }
}

TEST (FirSum, TheChosenFormIsTheWideOneWhereAvailable)
{
    const auto* wide = FirSumForm::wide();
    EXPECT_EQ (&FirSumForm::chosen(), wide != nullptr ? wide : &FirSumForm::portable);

    Signals s (24);
    EXPECT_EQ (firSum (s.taps.data(), s.left.data(), 24), FirSumForm::chosen().mono (s.taps.data(), s.left.data(), 24));
}

TEST (FirSum, RunsGiveEachWindowTheSameSumWhereverItFallsInTheRun)
{
    // A run of n windows from window `last` down: window j starts at last - j. Whatever n and
    // wherever a window lies in the run (groups of eight, four, two or one inside the loop), its
    // sum is the same, and close to the exact one.
    for (uint32_t count : { 8u, 24u, 176u })
    {
        SCOPED_TRACE (count);
        Signals s (count, 40);
        // Windows start at 25 - j, so j runs from 0 to 25 and the longest run has 26 windows,
        // ending with the one at frame 0. The 40 extra frames keep window 25 inside the signal.
        const size_t last = 25;

        for (const auto* form : availableSumForms())
        {
            std::vector<double> alone (26), aloneRight (26);
            std::vector<S_Sample> aloneStereo (26);
            for (uint32_t j = 0; j <= last; ++j)
            {
                // A run of one window is the reference for that window; the longer runs below must
                // repeat its bits.
                form->monoRun (s.taps.data(), s.left.data() + last - j, count, &alone[j], 1, 1);
                form->monoRun (s.taps.data(), s.right.data() + last - j, count, &aloneRight[j], 1, 1);
                form->stereoRun (s.taps.data(), s.stereo.data() + last - j, count, &aloneStereo[j], 1, 1);

                long double exact = 0.0L;
                for (uint32_t k = 0; k < count; ++k)
                    exact += (long double) s.taps[k] * s.left[last - j + k];
                EXPECT_NEAR (alone[j], (double) exact, 1e-13);
                EXPECT_EQ (aloneStereo[j].left(), alone[j]);
                EXPECT_EQ (aloneStereo[j].right(), aloneRight[j]);
            }

            for (uint32_t n = 1; n <= 26; ++n)
            {
                // Results are written with a stride of 2, so the odd slots belong to nobody and
                // must still hold -1.0 afterwards.
                std::vector<double> mono (2 * n, -1.0);
                std::vector<S_Sample> stereo (n);
                form->monoRun (s.taps.data(), s.left.data() + last, count, mono.data(), 2, n);
                form->stereoRun (s.taps.data(), s.stereo.data() + last, count, stereo.data(), 1, n);

                for (uint32_t j = 0; j < n; ++j)
                {
                    ASSERT_EQ (mono[2 * j], alone[j]) << "n " << n << " window " << j;
                    ASSERT_EQ (mono[2 * j + 1], -1.0) << "stride";
                    ASSERT_EQ (stereo[j].left(), alone[j]) << "n " << n << " window " << j;
                    ASSERT_EQ (stereo[j].right(), aloneRight[j]) << "n " << n << " window " << j;
                }
            }
        }
    }
}

TEST (FirSum, RunsOn512BitVectorsGiveTheSame256BitSums)
{
    const auto* wide256 = FirSumForm::wide256();
    const auto* wide512 = FirSumForm::wide512();

    if (wide512 == nullptr)
        GTEST_SKIP() << "no full-speed AVX-512 here";

    // A machine with the 512-bit form must offer the 256-bit one too, which is called below
    // without a further check.
    ASSERT_NE (wide256, nullptr);
    EXPECT_EQ (FirSumForm::wide(), wide512);

    for (uint32_t count : { 8u, 24u, 176u })
    {
        SCOPED_TRACE (count);
        Signals s (count, 48);
        const size_t last = 40;

        // Run lengths 1 to 41 cover whole groups of eight and every remainder; 41 is five groups
        // and one window, which starts at frame 40 - 40 = 0.
        for (uint32_t n = 1; n <= 41; ++n)
        {
            std::vector<double> mono256 (n), mono512 (n);
            std::vector<S_Sample> stereo256 (n), stereo512 (n);
            wide256->monoRun (s.taps.data(), s.left.data() + last, count, mono256.data(), 1, n);
            wide512->monoRun (s.taps.data(), s.left.data() + last, count, mono512.data(), 1, n);
            wide256->stereoRun (s.taps.data(), s.stereo.data() + last, count, stereo256.data(), 1, n);
            wide512->stereoRun (s.taps.data(), s.stereo.data() + last, count, stereo512.data(), 1, n);

            EXPECT_TRUE (mono512 == mono256) << "n " << n;
            EXPECT_TRUE (stereo512 == stereo256) << "n " << n;
        }
    }
}
