/*
 * Checks how filter sections are evaluated on a grid of frequencies. A grid is built first and
 * holds, per frequency, z (here z^-1 on the unit circle) for digital sections and omega in radians
 * per second for analog prototypes. The response functions then read the grid and fill a vector of
 * complex gains. Expected values are worked out by hand or taken from a closed form, so a changed
 * sign convention or a mishandled 0/0 shows up directly.
 */
#include "dsp/design/FrequencyResponse.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testenv::pi;
}

TEST (FrequencyGrid, PointsAboveHalfTheRateSitAtNyquistWithTheirTrueOmega)
{
    const std::vector<double> frequencies { 0.0, 12000.0, 24000.0, 30000.0 };
    FrequencyGrid grid;
    // At 48 kHz, 12 kHz is a quarter turn, so z is -i. 24 kHz gives exactly -1, and 30 kHz stays
    // at -1 rather than turning back towards 1, while its omega goes on rising.
    grid.build (frequencies, 48000.0);

    ASSERT_EQ (grid.size(), 4u);
    EXPECT_EQ (grid.z[0], Complex (1.0, 0.0));
    EXPECT_NEAR (std::abs (grid.z[1] - Complex (0.0, -1.0)), 0.0, 1e-15);
    EXPECT_EQ (grid.z[2], Complex (-1.0, 0.0));
    EXPECT_EQ (grid.z[3], Complex (-1.0, 0.0));
    EXPECT_DOUBLE_EQ (grid.omega[3], 2.0 * pi * 30000.0);

    // Building again with no frequencies must drop the four earlier points, not keep them.
    grid.build (nullptr, 0, 48000.0);
    EXPECT_TRUE (grid.empty());
}

TEST (FrequencyGrid, ScaledGridRaisesZToThePowerOfTheFactor)
{
    const std::vector<double> frequencies { 100.0, 5000.0, 11000.0 };
    FrequencyGrid grid, half;
    grid.build (frequencies, 48000.0);
    // Factor 2 doubles the angle, hence z squared: 11 kHz acts as 22 kHz, still below Nyquist, so
    // no point meets the limit at z = -1.
    FrequencyGrid::scaled (half, grid, 2.0);

    ASSERT_EQ (half.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (std::abs (half.z[i] - grid.z[i] * grid.z[i]), 0.0, 1e-15);
        EXPECT_DOUBLE_EQ (half.omega[i], 2.0 * grid.omega[i]);
    }
}

TEST (FrequencyResponse, IdentityBiquadAnswersExactlyOne)
{
    const std::vector<double> frequencies { 10.0, 1000.0, 24000.0 };
    FrequencyGrid grid;
    grid.build (frequencies, 48000.0);

    std::vector<Complex> out;
    biquadResponse (BiquadCoefficients(), grid, out);

    ASSERT_EQ (out.size(), 3u);

    for (const auto& h : out)
        EXPECT_EQ (h, Complex (1.0, 0.0));
}

TEST (FrequencyResponse, VanishingDenominatorGivesTheLimit)
{
    // (1 + z)(1 - 0.5 z) / ((1 + z)(1 - 0.3 z)) with z = z^-1: at Nyquist the common factor
    // vanishes and the response is the limit (1 - 0.5 z) / (1 - 0.3 z) = 1.5 / 1.3.
    BiquadCoefficients s;
    s.b0 = 1.0;
    s.b1 = 0.5;
    s.b2 = -0.5;
    // The feedback coefficients are stored negated: the denominator is 1 - minusA1 z - minusA2 z^2
    // = 1 + 0.7 z - 0.3 z^2. At z = -1 the numerator is 1 - 0.5 - 0.5 = 0 and the denominator 1 -
    // 0.7 - 0.3 = 0.
    s.minusA1 = -0.7;
    s.minusA2 = 0.3;

    const std::vector<double> frequencies { 24000.0, 6000.0 };
    FrequencyGrid grid;
    grid.build (frequencies, 48000.0);

    std::vector<Complex> out;
    biquadResponse (s, grid, out);

    EXPECT_NEAR (std::abs (out[0] - Complex (1.5 / 1.3, 0.0)), 0.0, 1e-14);

    // Away from Nyquist the common factor cancels numerically, so the reduced fraction must agree
    // at 6 kHz too.
    const Complex z = grid.z[1];
    EXPECT_NEAR (std::abs (out[1] - (1.0 - 0.5 * z) / (1.0 - 0.3 * z)), 0.0, 1e-14);
}

TEST (FrequencyResponse, FirstAndThirdOrderSectionsAndPrototypes)
{
    const std::vector<double> frequencies { 0.0, 3000.0, 24000.0 };
    FrequencyGrid grid;
    grid.build (frequencies, 48000.0);

    FirstOrderSection<double> firstOrder;
    firstOrder.b0 = 0.25;
    firstOrder.b1 = 0.25;
    firstOrder.feedback = 0.5; // DC gain 1, zero at Nyquist

    BiquadSection<double> secondOrder;
    // With b0 alone set this section is a plain gain of 2, so the third order pair must give twice
    // the first order response.
    secondOrder.b0 = 2.0;

    std::vector<Complex> out;
    firstOrderResponse (firstOrder, grid, out);
    EXPECT_NEAR (std::abs (out[0] - 1.0), 0.0, 1e-15);
    EXPECT_EQ (out[2], Complex (0.0, 0.0));

    FirstAndSecondOrder<S_Sample> pair;
    pair.firstOrder.copyCoefficientsFrom (firstOrder);
    pair.secondOrder.copyCoefficientsFrom (secondOrder);
    thirdOrderResponse (pair, grid, out);
    EXPECT_NEAR (std::abs (out[0] - 2.0), 0.0, 1e-15);
    EXPECT_NEAR (std::abs (out[1] - 2.0 * firstOrderResponseAt (firstOrder, grid.z[1])), 0.0, 1e-15);

    // A cascade of prototypes is evaluated at the true omega, one value per element of out.
    AnalogSection integratorPole;
    integratorPole.den1 = 1.0 / (2.0 * pi * 3000.0); // 1 / (1 + s / W): -3 dB at 3000 Hz
    // Two elements against a grid of three points: the size of out decides how many values are
    // written. The 7s show that old contents are replaced, not multiplied into.
    std::vector<Complex> analog (2, Complex (7.0, 7.0));
    analogCascadeResponse ({ integratorPole, AnalogSection() }, grid, analog);
    EXPECT_EQ (analog[0], Complex (1.0, 0.0));
    // std::norm is the squared magnitude: at s = iW the pole gives 1 / (1 + i), whose square is
    // 0.5.
    EXPECT_NEAR (std::norm (analog[1]), 0.5, 1e-15);

    analogCascadeResponse ({}, grid, analog);
    EXPECT_EQ (analog[1], Complex (1.0, 0.0));
}

TEST (FrequencyResponse, TheQuotientIsTheLibrarysDivisionWithinRoundingAndAtTheLimitsExactlyIt)
{
    struct Case
    {
        const char* what;
        Complex n, d;
        bool library; // taken by the library's division, bit for bit
    };

    const double inf = HUGE_VAL;
    const Case cases[] = {
        { "a section's response", { 0.9, -0.3 }, { 1.2, 0.4 }, false },
        { "a deep cut", { 1e-6, 2e-7 }, { 0.5, -0.5 }, false },
        { "a strong boost", { 40.0, -25.0 }, { 1e-4, 3e-5 }, false },
        { "a custom gain of 1e300", { 1e300, 0.0 }, { 1.0, 0.5 }, true },
        { "a denominator near the least double", { 1.0, 1.0 }, { 1e-160, 1e-160 }, true },
        { "a denominator near the largest", { 1.0, 1.0 }, { 1e160, -1e160 }, true },
        { "a lossless pole on the point", { 1.0, 0.5 }, { 0.0, 0.0 }, true },
        { "an infinite denominator", { 1.0, 0.0 }, { inf, 0.0 }, true },
        { "not a number", { std::nan (""), 0.0 }, { 1.0, 0.0 }, true },
    };

    for (const auto& c : cases)
    {
        const Complex q = quotient (c.n, c.d), library = c.n / c.d;
        // NaN compares unequal to itself, so two NaN parts are accepted as the same result
        // explicitly.
        const auto same = [] (double a, double b) { return a == b || (std::isnan (a) && std::isnan (b)); };

        if (c.library)
            EXPECT_TRUE (same (q.real(), library.real()) && same (q.imag(), library.imag())) << c.what << ": " << q << " against " << library;
        else
            EXPECT_LE (std::abs (q - library), 4e-16 * std::abs (library)) << c.what << ": " << q << " against " << library;
    }
}
