#include "DesignProbes.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

// The probes by their plain names in this file only, not in files batched after it.
namespace eqPassFilterDesignTest
{
using namespace probe;

namespace
{
constexpr double halfPowerDb = -3.0102999566398120; // 10 log10 (1/2)

struct RateCase
{
    double hz;
    double rate;
};

/** The roots of z^3 - a1 z^2 - a2 z - a3 (the poles of a third-order section), by Durand-Kerner. */
std::array<Complex, 3> thirdOrderPoles (const ThirdOrderCoefficients& s)
{
    std::array<Complex, 3> r { Complex (0.4, 0.9), Complex (0.4, 0.9) * Complex (0.4, 0.9),
                               Complex (0.4, 0.9) * Complex (0.4, 0.9) * Complex (0.4, 0.9) };
    const auto p = [&s] (Complex z) { return z * z * z - s.minusA1 * z * z - s.minusA2 * z - s.minusA3; };

    for (int iteration = 0; iteration < 500; ++iteration)
        for (size_t i = 0; i < 3; ++i)
        {
            Complex d { 1.0, 0.0 };

            for (size_t j = 0; j < 3; ++j)
                if (j != i)
                    d *= r[i] - r[j];

            r[i] -= p (r[i]) / d;
        }

    return r;
}

/** Runs an impulse through the section in direct form; returns the largest output magnitude
    among the last 1000 of n samples. */
double impulseTail (const ThirdOrderCoefficients& s, int n)
{
    double x[4] {}, y[4] {};
    double tail = 0.0;

    for (int i = 0; i < n; ++i)
    {
        x[3] = x[2], x[2] = x[1], x[1] = x[0], x[0] = i == 0 ? 1.0 : 0.0;
        y[3] = y[2], y[2] = y[1], y[1] = y[0];
        y[0] = s.b0 * x[0] + s.b1 * x[1] + s.b2 * x[2] + s.b3 * x[3] + s.minusA1 * y[1] + s.minusA2 * y[2]
               + s.minusA3 * y[3];

        if (i >= n - 1000)
            tail = std::max (tail, std::abs (y[0]));
    }

    return tail;
}
} // namespace

TEST (PassFilterDesign, HighPassesAreHalfPowerAtTheirFrequency)
{
    const RateCase cases[] = { { 10.0, 44100.0 }, { 30.0, 48000.0 }, { 350.0, 44100.0 }, { 350.0, 88200.0 },
                               { 10.0, 768000.0 }, { 200.0, 176400.0 } };

    for (const auto& c : cases)
    {
        auto n = network (c.rate);
        n->designHighPass (true, highPassNormal, c.hz / c.rate);
        n->designHighPass (true, highPassBump, c.hz / c.rate);

        const auto normal = digital (n->hpThirdOrder.firstOrder, c.hz, c.rate)
                            * digital (n->hpThirdOrder.secondOrder, c.hz, c.rate);
        const auto where = testing::Message() << c.hz << " Hz at " << c.rate;
        EXPECT_NEAR (db (normal), halfPowerDb, 1e-6) << where; // rounding, at 10 Hz of 768 kHz
        // The bump's corner lies above f, where the bilinear transform bends the response a little.
        EXPECT_NEAR (db (digital (n->hpBumpSection, c.hz, c.rate)), halfPowerDb, 0.005) << where;

        EXPECT_NEAR (std::abs (response (*n, c.rate * 0.49, false)), 1.0, 0.01) << where;
        EXPECT_LT (std::abs (response (*n, c.hz / 100.0, false)), 1e-4) << where; // the bump, 12 dB per octave
        EXPECT_FALSE (n->hpOff);
        EXPECT_FALSE (n->hpNormalMode);
    }
}

TEST (PassFilterDesign, HighPassShapes)
{
    const double rate = 48000.0;
    auto n = network (rate);

    // "Normal": 18 dB per octave well below f.
    n->designHighPass (true, highPassNormal, 400.0 / rate);
    EXPECT_NEAR (db (response (*n, 25.0, false)) - db (response (*n, 50.0, false)), -18.06, 0.05);

    // "Bump": a slight rise above f, 12 dB per octave below.
    n->designHighPass (true, highPassBump, 100.0 / rate);
    double peak = -100.0;

    for (double hz = 100.0; hz < 1000.0; hz *= 1.01)
        peak = std::max (peak, db (response (*n, hz, false)));

    EXPECT_GT (peak, 0.1);
    EXPECT_LT (peak, 1.0);
    EXPECT_NEAR (db (response (*n, 1.0, false)) - db (response (*n, 2.0, false)), -12.04, 0.01);
}

TEST (PassFilterDesign, HighPassesBlockEverythingAboveTheirLimits)
{
    // "Bump" designs normally up to 0.840897 x 0.5 of the rate, "Normal" below half the rate.
    auto n = network (44100.0);
    n->designHighPass (true, highPassBump, 0.42);
    EXPECT_NE (n->hpBumpSection.minusA1, 0.0);

    const double beyond[] = { 0.4205, 0.5, 0.7, std::nan ("") };

    for (const double f : beyond)
    {
        n->designHighPass (true, highPassBump, f);
        const auto& b = n->hpBumpSection;
        EXPECT_TRUE (b.b0 == 0.0 && b.b1 == 0.0 && b.b2 == 0.0 && b.minusA1 == 0.0 && b.minusA2 == 0.0) << f;
        EXPECT_EQ (b.a0, 1.0);
        EXPECT_EQ (std::abs (response (*n, 1000.0, false)), 0.0) << f;
    }

    for (const double f : { 0.5, 0.6 })
    {
        n->designHighPass (true, highPassNormal, f);
        const auto& first = n->hpThirdOrder.firstOrder;
        const auto& second = n->hpThirdOrder.secondOrder;
        EXPECT_TRUE (first.b0 == 0.0 && first.b1 == 0.0 && first.feedback == 0.0) << f;
        // Zeros rather than a double pole at z = -1, which would keep a stored state ringing.
        EXPECT_TRUE (second.b0 == 0.0 && second.minusA1 == 0.0 && second.minusA2 == 0.0) << f;
        EXPECT_EQ (std::abs (response (*n, 1000.0, false)), 0.0) << f;
    }
}

TEST (PassFilterDesign, LowPassesAreHalfPowerAtTheirFrequency)
{
    const RateCase cases[] = { { 2500.0, 44100.0 }, { 10000.0, 48000.0 }, { 17000.0, 44100.0 },
                               { 40000.0, 192000.0 }, { 2500.0, 768000.0 }, { 22000.0, 88200.0 } };

    for (const auto& c : cases)
        for (const bool eco : { false, true })
            for (const int mode : { lowPassSmooth, lowPassSteep })
            {
                auto n = network (c.rate);
                n->ecoMode = eco;
                n->designLowPass (true, mode, c.hz / c.rate);

                const auto where = testing::Message()
                                   << c.hz << " Hz at " << c.rate << (eco ? " eco" : "") << " mode " << mode;
                // The second-order Bessel's constants are given to 16 digits: 2e-9 dB off.
                EXPECT_NEAR (db (response (*n, c.hz, false)), halfPowerDb, 1e-8) << where;
                EXPECT_NEAR (db (response (*n, c.hz, true)), halfPowerDb, 1e-8) << where;
                EXPECT_NEAR (std::abs (response (*n, 0.0, false)), 1.0, 1e-9) << where;
                EXPECT_TRUE (n->lpAnalogOn && n->lpDigitalOn) << where;
                EXPECT_EQ (n->lpSmoothMode, mode == lowPassSmooth) << where;
            }
}

TEST (PassFilterDesign, SteepLowPassFormsAndPrototypes)
{
    const double rate = 96000.0;
    const double hz = 12000.0;
    const double w = 2.0 * pi * hz;

    auto n = network (rate);
    n->designLowPass (true, lowPassSteep, hz / rate);
    ASSERT_EQ (n->lpAnalog.size(), 2u);

    // The full form's DC gain is 1 (numerator and denominator both 120 / M at z = 1).
    const auto& s = n->lpThirdOrder;
    EXPECT_NEAR ((s.b0 + s.b1 + s.b2 + s.b3) / (1.0 - s.minusA1 - s.minusA2 - s.minusA3), 1.0, 1e-12);
    EXPECT_EQ (s.a0, 1.0);
    EXPECT_NEAR (std::abs (analog (n->lpAnalog, 0.0)), 1.0, 1e-12);

    // The "Eco" form leaves exactly one prototype section, whatever was there before.
    n->ecoMode = true;
    n->designLowPass (true, lowPassSteep, hz / rate);
    ASSERT_EQ (n->lpAnalog.size(), 1u);
    const auto& p = n->lpAnalog[0];
    EXPECT_EQ (p.num2, 0.0);
    EXPECT_EQ (p.num1, 0.0);
    EXPECT_EQ (p.num0, 1.0);
    EXPECT_DOUBLE_EQ (p.den2, 0.6180339891312989 / (w * w));
    EXPECT_DOUBLE_EQ (p.den1, 1.3616541291362856 / w);
    EXPECT_EQ (p.den0, 1.0);

    // "Smooth": a first-order prototype.
    n->designLowPass (true, lowPassSmooth, hz / rate);
    EXPECT_EQ (n->lpAnalogFirstOrder.num1, 0.0);
    EXPECT_EQ (n->lpAnalogFirstOrder.num0, 1.0);
    EXPECT_DOUBLE_EQ (n->lpAnalogFirstOrder.den1, 1.0 / w);
    EXPECT_EQ (n->lpAnalogFirstOrder.den0, 1.0);
    EXPECT_EQ (n->lpAnalog.size(), 1u); // "Smooth" leaves the steep prototype alone
}

TEST (PassFilterDesign, SteepLowPassRunsAsFactorsWhoseProductIsItsDesign)
{
    // Run as a first- and a second-order section, its state is the signal across a change of
    // frequency; the transfer function stays the third-order design's.
    for (const auto& c : { RateCase { 2500.0, 48000.0 }, RateCase { 12000.0, 96000.0 }, RateCase { 40000.0, 384000.0 } })
    {
        auto n = network (c.rate);
        n->designLowPass (true, lowPassSteep, c.hz / c.rate);
        const auto& s = n->lpThirdOrder;

        for (const double f : { 0.0, 0.01, 0.1, 0.3, 0.49 })
        {
            const Complex z = std::polar (1.0, -2.0 * pi * f);
            const Complex product = firstOrderResponseAt (s.factors.firstOrder, z) * biquadResponseAt (s.factors.secondOrder, z);
            EXPECT_LT (std::abs (product - directThirdOrderResponseAt (s, z)), 1e-9 * (1.0 + std::abs (product))) << c.hz << " Hz at " << c.rate << ", f " << f;
        }
    }
}

TEST (PassFilterDesign, SteepLowPassStaysStableAtItsExtremes)
{
    const RateCase cases[] = { { 2500.0, 768000.0 }, { 2500.0, 352800.0 }, { 40000.0, 88200.0 },
                               { 22000.0, 44100.0 }, { 40000.0, 44100.0 } };

    for (const auto& c : cases)
    {
        auto n = network (c.rate);
        n->designLowPass (true, lowPassSteep, c.hz / c.rate);
        const auto& s = n->lpThirdOrder;
        const auto where = testing::Message() << c.hz << " Hz at " << c.rate;

        for (const auto& pole : thirdOrderPoles (s))
            EXPECT_LT (std::abs (pole), 1.0 - 1e-6) << where;

        EXPECT_LT (impulseTail (s, 200000), 1e-12) << where;

        n->ecoMode = true;
        n->designLowPass (true, lowPassSteep, c.hz / c.rate);
        const auto& e = n->lpEcoSection;
        EXPECT_LT (-e.minusA2, 1.0) << where;
        EXPECT_LT (std::abs (e.minusA1), 1.0 - e.minusA2) << where;
    }

    // At or above half the rate the steep low-pass passes everything.
    auto n = network (44100.0);
    n->designLowPass (true, lowPassSteep, 40000.0 / 44100.0);
    const auto& s = n->lpThirdOrder;
    EXPECT_TRUE (s.b0 == 1.0 && s.a0 == 1.0 && s.b1 == 0.0 && s.b3 == 0.0 && s.minusA1 == 0.0 && s.minusA3 == 0.0);
}

TEST (PassFilterDesign, SmoothLowPassAtHalfTheRateIsAPlainUnity)
{
    // The formula's b0 = b1 = 1, feedback = -1 is the same unity with a pole at z = -1, which would
    // keep an old state alternating at half the rate for ever.
    for (const double f : { 0.5, 0.907 })
    {
        auto n = network (44100.0);
        n->lpFirstOrder.b1 = 0.3;
        n->designLowPass (true, lowPassSmooth, f);
        EXPECT_EQ (n->lpFirstOrder.b0, 1.0);
        EXPECT_EQ (n->lpFirstOrder.b1, 0.0);
        EXPECT_EQ (n->lpFirstOrder.feedback, 0.0);
    }
}

TEST (PassFilterDesign, SwitchingOffKeepsTheSectionsAndFollowsTheFlags)
{
    auto n = network (48000.0);
    n->designHighPass (true, highPassNormal, 0.001);
    n->designLowPass (true, lowPassSteep, 0.2);
    const auto hp = n->hpThirdOrder.secondOrder;
    const auto lp = n->lpThirdOrder;

    n->designHighPass (false, highPassBump, 0.01);
    n->designLowPass (false, lowPassSmooth, 0.1);

    EXPECT_TRUE (n->hpOff);
    EXPECT_FALSE (n->hpNormalMode);
    EXPECT_FALSE (n->lpAnalogOn || n->lpDigitalOn);
    EXPECT_TRUE (n->lpSmoothMode);
    EXPECT_EQ (n->hpThirdOrder.secondOrder.b0, hp.b0);
    EXPECT_TRUE (n->hpBumpSection.isIdentity()); // never designed
    EXPECT_EQ (n->lpThirdOrder.minusA2, lp.minusA2);
    EXPECT_EQ (n->lpFirstOrder.b0, 1.0);
    EXPECT_EQ (n->lpAnalog.size(), 2u);

    // Each mode writes only its own sections.
    n->designHighPass (true, highPassBump, 0.002);
    EXPECT_EQ (n->hpThirdOrder.secondOrder.b0, hp.b0);
    n->designLowPass (true, lowPassSmooth, 0.05);
    EXPECT_EQ (n->lpThirdOrder.minusA2, lp.minusA2);
}

TEST (PassFilterDesign, InstantSwitchingPutsTheFadesAtTheirEnds)
{
    struct Case
    {
        bool on;
        int mode;
        uint32_t hpFade, hpModeFade, lpModeFade; // as multiples of the length
    };

    const Case cases[] = {
        { true, 0, 1, 0, 0 },
        { true, 1, 1, 1, 1 },
        { false, 0, 0, 0, 0 },
        { false, 1, 0, 1, 1 },
    };

    for (const auto& c : cases)
    {
        auto n = network (48000.0);
        n->instantSwitching = true;
        placeFadeAt (n->hpFade, 7);
        placeFadeAt (n->hpModeFade, 7);
        placeFadeAt (n->lpModeFade, 7);
        placeFadeAt (n->lpFade, 7);
        n->designHighPass (c.on, c.mode, 0.001);
        n->designLowPass (c.on, c.mode, 0.2);

        EXPECT_EQ (n->hpFade.getPosition(), c.hpFade * n->hpFade.getLength());
        EXPECT_EQ (n->hpModeFade.getPosition(), c.hpModeFade * n->hpModeFade.getLength());
        EXPECT_EQ (n->lpModeFade.getPosition(), c.lpModeFade * n->lpModeFade.getLength());
        EXPECT_EQ (n->lpFade.getPosition(), 7u); // the processing moves the low-pass on/off fade
    }

    // Without instant switching the processing moves every fade.
    auto n = network (48000.0);
    placeFadeAt (n->hpFade, 7);
    placeFadeAt (n->hpModeFade, 7);
    placeFadeAt (n->lpModeFade, 7);
    n->designHighPass (true, highPassBump, 0.001);
    n->designLowPass (true, lowPassSteep, 0.2);
    EXPECT_EQ (n->hpFade.getPosition() + n->hpModeFade.getPosition() + n->lpModeFade.getPosition(), 21u);
}

TEST (PassFilterDesign, ResponseUpdateRunsAlsoWhenSwitchedOff)
{
    // Auto gain measured on the whole response sees the filters.
    auto n = network (44100.0);
    n->autoGainOn = true;
    n->legacyAutoGain = true;

    n->designHighPass (true, highPassNormal, 300.0 / 44100.0);
    EXPECT_GT (n->autoGainFactor, 1.0);
    n->designHighPass (false, highPassNormal, 300.0 / 44100.0);
    EXPECT_DOUBLE_EQ (n->autoGainFactor, 1.0);

    n->designLowPass (true, lowPassSteep, 2500.0 / 44100.0);
    EXPECT_GT (n->autoGainFactor, 1.0);
    n->designLowPass (false, lowPassSteep, 2500.0 / 44100.0);
    EXPECT_DOUBLE_EQ (n->autoGainFactor, 1.0);

    n->deferResponseUpdate = true;
    n->designLowPass (true, lowPassSteep, 2500.0 / 44100.0);
    EXPECT_DOUBLE_EQ (n->autoGainFactor, 1.0);
}

TEST (PassFilterDesign, DesignsAllocateNothing)
{
    auto n = network<S_Sample> (176400.0, 4);
    n->autoGainOn = true;
    n->designLowPass (true, lowPassSteep, 0.1); // the steep prototype takes its two sections

    testenv::ScopedAllocationCounter counter;

    for (const bool eco : { true, false })
    {
        n->ecoMode = eco;
        n->designHighPass (true, highPassNormal, 0.001);
        n->designHighPass (true, highPassBump, 0.001);
        n->designLowPass (true, lowPassSteep, 0.1);
        n->designLowPass (true, lowPassSmooth, 0.1);
    }

    EXPECT_EQ (counter.count(), 0u);
}
} // namespace eqPassFilterDesignTest
