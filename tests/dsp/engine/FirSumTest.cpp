#include "dsp/engine/FirSum.h"

#include "platform/AlignedBuffer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Signals
{
    AlignedBuffer<double, 16> taps;
    std::vector<double> left, right;
    std::vector<S_Sample> stereo;

    explicit Signals (uint32_t count)
        : taps (count), left (testenv::uniformNoise (count + 3, 5)), right (testenv::uniformNoise (count + 3, 6))
    {
        const auto t = testenv::uniformNoise (count, 7);
        for (uint32_t k = 0; k < count; ++k)
            taps[k] = t[k];
        for (size_t i = 0; i < left.size(); ++i)
            stereo.emplace_back (left[i], right[i]);
    }
};

std::vector<const FirSumForm*> availableForms()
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

        for (const auto* form : availableForms())
        {
            for (size_t offset = 0; offset < 3; ++offset)
            {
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
