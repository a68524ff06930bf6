/*
 * Checks the low-pass cascades that the live engine designs for its oversampling, from the analog
 * prototype to the running digital sections. The first test pins the prototype's pole pairs and
 * ripple. The others call prepare() on an engine at a host rate, then read the factor and cascades
 * it leaves behind and judge them by exact coefficients, by gain at single frequencies or by
 * running noise through them. Gains are computed at the oversampled rate, host rate times factor,
 * not at the host rate.
 */
#include "dsp/design/FilterDesign.h"
#include "dsp/design/FrequencyResponse.h"
#include "dsp/design/LiveEngine.h"
#include "dsp/engine/SectionProcessing.h"

#include "support/TestSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using testenv::pi;

/** The cascade's gain in dB at hz, running at rate. */
template <typename T>
double cascadeDb (const BiquadCascade<T>& cascade, double hz, double rate)
{
    // One sample of delay at hz as a unit phasor: 44100 Hz at a rate of 176400 Hz is a quarter
    // turn, -pi/2. With real coefficients the sign of the angle doesn't change the magnitude.
    const Complex z = std::polar (1.0, -2.0 * pi * hz / rate);
    Complex h (1.0, 0.0);
    for (int i = 0; i < cascade.count; ++i)
        h *= biquadResponseAt (cascade.sections[(size_t) i], z);
    return 20.0 * std::log10 (std::abs (h));
}

template <typename T>
std::unique_ptr<LiveEngine<T>> preparedAt (double rate)
{
    auto live = std::make_unique<LiveEngine<T>>();
    live->prepare (rate);
    return live;
}

// Compares bit for bit, without tolerance, so both sides must come from the same arithmetic. a0 is
// not compared.
void expectSameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.minusA1, b.minusA1);
    EXPECT_EQ (a.minusA2, b.minusA2);
}
} // namespace

TEST (ChebyshevPrototype, FourSectionsOfTheEighthOrderLowPass)
{
    // Starts with the wrong size on purpose: the prototype must resize the vector to 4 sections,
    // not append or leave extras.
    std::vector<AnalogSection> sections (7);
    makeChebyshevPrototype (sections, 4);
    ASSERT_EQ (sections.size(), 4u);

    const double expected[4][2] = {
        { 0.145874763713, 1.10171456921 },
        { 0.415416180721, 0.831116519138 },
        { 0.621714249971, 0.448433086773 },
        { 0.733361960518, 0.1778350367 },
    };

    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        const auto& s = sections[k];
        EXPECT_EQ (s.den2, 1.0);
        EXPECT_NEAR (s.den1, expected[k][0], 1e-11);
        EXPECT_NEAR (s.den0, expected[k][1], 1e-10);
        EXPECT_EQ (s.num2, 0.0);
        EXPECT_EQ (s.num1, 0.0);
        EXPECT_EQ (s.num0, s.den0); // gain 1 at DC
    }

    // Ripple between 0 and +0.05 dB up to the edge at 1 rad/s, where it is back at 0 dB.
    double highest = -1.0, lowest = 1.0;
    // The steps accumulate rounding, so the sweep may miss w = 1.0 itself; the edge gets its own
    // check below.
    for (double w = 0.0; w <= 1.0; w += 0.0005)
    {
        const double db = 20.0 * std::log10 (std::abs (analogCascadeResponseAt (sections, w)));
        highest = std::max (highest, db);
        lowest = std::min (lowest, db);
    }
    // An even-order Chebyshev response sits at the bottom of its ripple at DC. With DC scaled to
    // gain 1, the ripple therefore rises above 0 dB instead of dipping below it.
    EXPECT_NEAR (highest, 0.05, 1e-4);
    EXPECT_GT (lowest, -1e-9);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (analogCascadeResponseAt (sections, 1.0))), 0.0, 1e-9);

    makeChebyshevPrototype (sections, 0);
    EXPECT_TRUE (sections.empty());
}

TEST (LiveOversamplingFilters, At44100TheCascadesAreTheChebyshevLowPassAt20kHz)
{
    auto live = preparedAt<double> (44100.0);
    ASSERT_EQ (live->factor, 4u);
    const double rate = 176400.0;

    for (const auto* cascade : { &live->upFilter, &live->feedFilter, &live->downFilter })
    {
        ASSERT_EQ (cascade->count, 4);
        ASSERT_EQ (cascade->sections.size(), 4u);

        for (size_t i = 0; i < 4; ++i)
            expectSameCoefficients (cascade->sections[i], live->upFilter.sections[i]);
    }

    const auto& first = live->upFilter.sections[0];
    // The bilinear transform of prototype section 0 with a prewarped cut-off: K = tan(pi * 20000 /
    // 176400) = 0.37206, so b0 = 1.10171 K² / (1 + 0.14587 K + 1.10171 K²) = 0.15251 / 1.20678 =
    // 0.12638. b1 is twice b0, a double zero at the oversampled Nyquist frequency.
    EXPECT_NEAR (first.b0, 0.1263757056, 1e-10);
    EXPECT_NEAR (first.b1, 0.2527514111, 1e-10);
    EXPECT_NEAR (first.b2, 0.1263757056, 1e-10);
    EXPECT_EQ (first.a0, 1.0);
    // The feedback coefficients are stored negated, so DC gain is (b0 + b1 + b2) / (1 - minusA1 -
    // minusA2) = 0.5055 / 0.5055 = 1.
    EXPECT_NEAR (first.minusA1, 1.404548866, 1e-9);
    EXPECT_NEAR (first.minusA2, -0.9100516885, 1e-10);

    for (double hz = 0.0; hz <= 20000.0; hz += 50.0)
    {
        const double db = cascadeDb (live->upFilter, hz, rate);
        EXPECT_GT (db, -1e-9) << hz;
        EXPECT_LT (db, 0.05 + 1e-6) << hz;
    }

    EXPECT_NEAR (cascadeDb (live->upFilter, 22050.0, rate), -8.07, 0.01);
    EXPECT_NEAR (cascadeDb (live->upFilter, 24000.0, rate), -20.3, 0.05);
    EXPECT_NEAR (cascadeDb (live->upFilter, 30000.0, rate), -46.8, 0.05);
    EXPECT_NEAR (cascadeDb (live->upFilter, 44100.0, rate), -88.9, 0.05);
}

TEST (LiveOversamplingFilters, CutOffFollowsTheFactor)
{
    struct Case
    {
        double hostRate;
        uint32_t factor;
        double cutoff;
    };

    // The pairs 49999/50000 and 99999/100000 pin both sides of each factor change. The cut-off is
    // 20 kHz at factor 4 and 30 kHz at factors 2 and 1.
    const Case cases[] = {
        { 32000.0, 4, 20000.0 }, { 49999.0, 4, 20000.0 },  { 50000.0, 2, 30000.0 },
        { 96000.0, 2, 30000.0 }, { 99999.0, 2, 30000.0 },  { 100000.0, 1, 30000.0 },
        { 192000.0, 1, 30000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostRate);
        auto live = preparedAt<S_Sample> (c.hostRate);
        ASSERT_EQ (live->factor, c.factor);
        const double rate = c.factor * c.hostRate;

        // The passband edge: back at 0 dB exactly there, well down a fifth above it.
        EXPECT_NEAR (cascadeDb (live->feedFilter, c.cutoff, rate), 0.0, 1e-6);
        // The lowest oversampled rate in the table is 100 kHz, so even 1.2 * 30 kHz = 36 kHz stays
        // below its Nyquist frequency of 50 kHz.
        EXPECT_LT (cascadeDb (live->feedFilter, 1.2 * c.cutoff, rate), -15.0);
        EXPECT_GT (cascadeDb (live->feedFilter, 0.9 * c.cutoff, rate), -1e-9);
    }
}

TEST (LiveOversamplingFilters, AtOrBelow10kHzTheCascadesPassTheSignalUnchanged)
{
    // At factor 4 these rates put the oversampled Nyquist frequency at 16 and 20 kHz, so the 20
    // kHz cut-off is not below it. At 10001 Hz it is 20002 Hz, just enough for a filter.
    for (double rate : { 8000.0, 10000.0 })
    {
        SCOPED_TRACE (rate);
        auto live = preparedAt<double> (rate);
        ASSERT_EQ (live->factor, 4u);

        for (const auto& section : live->downFilter.sections)
            EXPECT_TRUE (section.isIdentity());

        const auto x = testenv::uniformNoise (500, 3);
        // processCascade works in place, so the input is kept for the exact comparison.
        auto y = x;
        processCascade (live->downFilter, y.data(), (int) y.size());
        EXPECT_EQ (y, x);
    }

    // Just above, the cut-off lies below the oversampled Nyquist frequency: a real low-pass.
    auto live = preparedAt<double> (10001.0);
    EXPECT_FALSE (live->downFilter.sections[0].isIdentity());
}

TEST (LiveOversamplingFilters, PreparingAgainKeepsTheCascadesStates)
{
    auto live = preparedAt<S_Sample> (48000.0);

    // Before any preparation each cascade is one identity section at rest.
    LiveEngine<double> fresh;
    EXPECT_EQ (fresh.upFilter.count, 1);
    ASSERT_EQ (fresh.upFilter.sections.size(), 1u);
    EXPECT_TRUE (fresh.upFilter.sections[0].isIdentity());

    // The noise moves the states away from rest; otherwise kept states and cleared ones would look
    // alike.
    std::vector<S_Sample> x;
    for (double v : testenv::uniformNoise (64, 9))
        x.emplace_back (v, -v);
    processCascade (live->upFilter, x.data(), (int) x.size());

    // A copy, not a reference: prepare() changes the engine's own cascade.
    const auto before = live->upFilter;
    live->prepare (48000.0);

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& a = live->upFilter.sections[i];
        const auto& b = before.sections[i];
        EXPECT_TRUE (a.band == b.band && a.low == b.low) << i;
        expectSameCoefficients (a, b);
    }

    // A new rate designs new coefficients and still keeps the states.
    live->prepare (96000.0);
    // Both host rates run oversampled at 192 kHz (4 * 48000 and 2 * 96000), so b0 differs through
    // the cut-off alone, 20 against 30 kHz.
    EXPECT_NE (live->upFilter.sections[0].b0, before.sections[0].b0);
    EXPECT_TRUE (live->upFilter.sections[0].low == before.sections[0].low);
}
