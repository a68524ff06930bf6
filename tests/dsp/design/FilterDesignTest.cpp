/*
 * Checks the filter design functions by comparing each digital section they write with the analog
 * prototype written beside it, both evaluated as complex frequency responses. Frequencies are
 * fractions of the sample rate, so 0.5 is half the rate. The helpers turn such a fraction into a
 * point on the unit circle for a section, or into radians per second for a prototype, and the
 * tests then compare decibels, complex values or single coefficients. Besides ordinary bells and
 * shelves the tests cover designs with no usable q or frequency, a first-order prototype and the
 * third-order Bessel cascade.
 */
#include "dsp/design/FilterDesign.h"
#include "dsp/design/FrequencyResponse.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using testenv::pi;
// The prototypes hold coefficients in radians per second, so a design and the analogAt call that
// reads its prototype must use the same rate. Digital sections are read by normalised frequency
// alone and need no rate.
constexpr double designRate = 48000.0;

// Takes an amplitude ratio, hence the factor 20: a magnitude of 4 gives 12.04 dB. A response of
// exactly zero gives minus infinity.
double toDb (Complex h)
{
    return 20.0 * std::log10 (std::abs (h));
}

Complex digitalAt (const BiquadCoefficients& s, double normalisedFrequency)
{
    // The negative angle makes the argument the one-sample delay, z to the power -1, so b1
    // multiplies it once and b2 twice. plainBilinearAt uses the same sign, which lets the two be
    // compared as complex values and not only as magnitudes.
    return biquadResponseAt (s, std::polar (1.0, -2.0 * pi * normalisedFrequency));
}

Complex analogAt (const AnalogSection& a, double normalisedFrequency)
{
    // At 0.02 this evaluates the prototype at 2 pi x 960 radians per second.
    return analogResponseAt (a, 2.0 * pi * normalisedFrequency * designRate);
}

/** The general second-order bilinear result, as written without any reduction. */
Complex plainBilinearAt (double n2, double n1, double n0, double d2, double d1, double d0, double f, double x)
{
    // With z as the one-sample delay, s becomes k (1 - z) / (1 + z). Multiplying numerator and
    // denominator by (1 + z) squared gives the three terms of each polynomial below, for example 2
    // (n0 - n2 k k) for the middle one.
    const double k = bilinearConstant (f);
    // This is the denominator's constant term; dividing everything by it makes that term 1, which
    // is why d starts with 1.0.
    const double m = d2 * k * k + d1 * k + d0;
    const Complex z = std::polar (1.0, -2.0 * pi * x);
    const Complex n = (n2 * k * k + n1 * k + n0) / m + 2.0 * (n0 - n2 * k * k) / m * z
                      + (n2 * k * k - n1 * k + n0) / m * z * z;
    const Complex d = 1.0 + 2.0 * (d0 - d2 * k * k) / m * z + (d2 * k * k - d1 * k + d0) / m * z * z;
    return n / d;
}

using Design = std::function<void (BiquadCoefficients&, AnalogSection&, double gain, double q, double f)>;

// The name only labels a failed expectation, so that a failure inside a loop over shapes can be
// told apart.
struct NamedDesign
{
    const char* name;
    Design design;
};

// The lambdas bind designRate and give the three designs one signature, so a single loop can drive
// them all.
const NamedDesign shapes[] = {
    { "peak", [] (auto& s, auto& a, double g, double q, double f) { designPeak (s, a, g, q, f, designRate); } },
    { "high shelf", [] (auto& s, auto& a, double g, double q, double f) { designHighShelf (s, a, g, q, f, designRate); } },
    { "low shelf", [] (auto& s, auto& a, double g, double q, double f) { designLowShelf (s, a, g, q, f, designRate); } },
};
} // namespace

TEST (FilterDesign, DigitalSectionsFollowTheirPrototypesBelowAQuarterOfTheRate)
{
    // The bilinear transform squeezes the whole frequency axis into half the rate, so a digital
    // section can follow its prototype only while the prototype has little left to do near the top:
    // up to 0.003 of the rate (530 Hz at 176.4 kHz) the widest shapes stay within 0.05 dB up to a
    // quarter of the rate. Above that the "Live" correction kernel restores the prototype.
    const double gainsDb[] = { -18.0, -6.0, 3.0, 12.0, 18.0 };
    const double qs[] = { 0.2, 0.47, 0.7, 1.4 };
    const double frequencies[] = { 0.0005, 0.001, 0.002, 0.003 };

    for (const auto& shape : shapes)
    {
        // Starts again for each shape, so the one expectation after the loops judges the largest
        // error over that shape's 80 designs (5 gains, 4 qualities, 4 frequencies).
        double worst = 0.0;

        for (double gainDb : gainsDb)
            for (double q : qs)
                for (double f : frequencies)
                {
                    BiquadCoefficients section;
                    AnalogSection prototype;
                    shape.design (section, prototype, std::pow (10.0, gainDb / 20.0), q, f);

                    // Steps by a constant ratio, about 35 points per octave, so the low corners
                    // are sampled as densely as the top of the range.
                    for (double x = 0.0005; x <= 0.25; x *= 1.02)
                        worst = std::max (worst, std::abs (toDb (digitalAt (section, x)) - toDb (analogAt (prototype, x))));
                }

        EXPECT_LT (worst, 0.05) << shape.name;
    }
}

TEST (FilterDesign, BellAndShelvesMeetTheirGainsAtTheirCorners)
{
    // 9 dB is a linear gain of about 2.818. A bell reaches all of it at its centre, a shelf half
    // of it in decibels (4.5 dB) at its corner and the whole only on its plateau.
    const double gain = std::pow (10.0, 9.0 / 20.0);
    BiquadCoefficients section;
    AnalogSection prototype;

    designPeak (section, prototype, gain, 0.7, 0.02, designRate);
    EXPECT_NEAR (toDb (digitalAt (section, 0.02)), 9.0, 1e-9);
    EXPECT_NEAR (toDb (analogAt (prototype, 0.02)), 9.0, 1e-9);

    designHighShelf (section, prototype, gain, 0.5, 0.02, designRate);
    EXPECT_NEAR (toDb (analogAt (prototype, 0.02)), 4.5, 1e-9);
    // 0.49 lies far up the shelf's plateau but not at its end, so the tolerance is wider than for
    // the low shelf, whose plateau is met exactly at DC.
    EXPECT_NEAR (toDb (digitalAt (section, 0.49)), 9.0, 0.05);

    designLowShelf (section, prototype, gain, 0.47, 0.02, designRate);
    EXPECT_NEAR (toDb (digitalAt (section, 0.02)), 4.5, 1e-9);
    EXPECT_NEAR (toDb (digitalAt (section, 0.0)), 9.0, 1e-9);
}

TEST (FilterDesign, UnityBellHasAUnityResponse)
{
    BiquadCoefficients section;
    AnalogSection prototype;
    designPeak (section, prototype, 1.0, 0.7, 0.05, designRate);

    // These comparisons are exact on purpose: at gain 1 numerator and denominator must come out as
    // the same numbers, not merely close ones. The section stores its feedback coefficients
    // negated, so equal polynomials mean b1 == -minusA1.
    EXPECT_EQ (section.b0, 1.0);
    EXPECT_EQ (section.b1, -section.minusA1);
    EXPECT_EQ (section.b2, -section.minusA2);
    EXPECT_EQ (section.a0, 1.0);

    for (double x = 0.001; x < 0.5; x *= 1.3)
        EXPECT_NEAR (std::abs (digitalAt (section, x)), 1.0, 1e-14);
}

TEST (FilterDesign, HighShelfNearHalfTheRateKeepsOnlyItsPrototype)
{
    const double gain = 4.0;
    // 0.39 itself already counts as too high for a digital high shelf; the limit is inclusive.
    const double f = 0.39;
    BiquadCoefficients section;
    AnalogSection prototype;
    designHighShelf (section, prototype, gain, 0.5, f, designRate);

    EXPECT_TRUE (section.isIdentity());

    // The square root of the gain 4. Far above the corner the prototype tends to num2 / den2 = a *
    // a = 4, at DC to num0 / den0 = a / a = 1, and at the corner its magnitude is a = 2, half the
    // gain in decibels.
    const double a = 2.0;
    const double w = 2.0 * pi * f * designRate;
    EXPECT_DOUBLE_EQ (prototype.num2, a * a / (w * w));
    EXPECT_DOUBLE_EQ (prototype.num1, a * std::sqrt (a) / 0.5 / w);
    EXPECT_DOUBLE_EQ (prototype.num0, a);
    EXPECT_DOUBLE_EQ (prototype.den2, 1.0 / (w * w));
    EXPECT_DOUBLE_EQ (prototype.den1, std::sqrt (a) / 0.5 / w);
    EXPECT_DOUBLE_EQ (prototype.den0, a);

    // A bell and a low shelf at the same frequency are designed normally.
    designPeak (section, prototype, gain, 0.5, f, designRate);
    // The section still held the identity from the high shelf, so this also shows that the bell
    // design replaced it.
    EXPECT_FALSE (section.isIdentity());
    designLowShelf (section, prototype, gain, 0.5, f, designRate);
    EXPECT_FALSE (section.isIdentity());
}

TEST (FilterDesign, DegenerateDesignsWriteAPlainGainWithoutPoles)
{
    // Poles that would sit on the unit circle: the design writes the same transfer function as a
    // plain gain (b0 alone), which also leaves nothing for the processing to excite.
    struct Case
    {
        const char* what;
        std::function<void (BiquadCoefficients&, AnalogSection&)> design;
        // The gain left over the whole band: 1 for a bell or a high shelf, the full 4 for a low
        // shelf, and for the bare prototype its DC gain, 3.0 / 1.5 = 2.
        double expectedGain;
    };

    const Case cases[] = {
        { "bell at half the designRate", [] (auto& s, auto& a) { designPeak (s, a, 4.0, 0.7, 0.5, designRate); }, 1.0 },
        { "bell above half the designRate", [] (auto& s, auto& a) { designPeak (s, a, 4.0, 0.7, 0.9, designRate); }, 1.0 },
        { "bell with q 0", [] (auto& s, auto& a) { designPeak (s, a, 4.0, 0.0, 0.1, designRate); }, 1.0 },
        { "high shelf with q 0", [] (auto& s, auto& a) { designHighShelf (s, a, 4.0, 0.0, 0.1, designRate); }, 1.0 },
        { "high shelf with NaN frequency",
          [] (auto& s, auto& a) { designHighShelf (s, a, 4.0, 0.5, std::nan (""), designRate); },
          1.0 },
        { "low shelf with q 0", [] (auto& s, auto& a) { designLowShelf (s, a, 4.0, 0.0, 0.1, designRate); }, 4.0 },
        { "low shelf at half the designRate", [] (auto& s, auto& a) { designLowShelf (s, a, 4.0, 0.5, 0.6, designRate); }, 4.0 },
        { "prototype at half the designRate",
          [] (auto& s, auto& a) { designFromPrototype (s, a, 1.0, 2.0, 3.0, 1.0, 1.0, 1.5, 0.5, designRate); },
          2.0 },
    };

    for (const auto& c : cases)
    {
        BiquadCoefficients section;
        section.b1 = 0.3; // something to overwrite
        AnalogSection prototype;
        c.design (section, prototype);

        // Compared exactly, since the design must write these constants outright; b1 was preset so
        // that a coefficient left untouched would show.
        EXPECT_EQ (section.b0, c.expectedGain) << c.what;
        EXPECT_EQ (section.b1, 0.0) << c.what;
        EXPECT_EQ (section.b2, 0.0) << c.what;
        EXPECT_EQ (section.a0, 1.0) << c.what;
        EXPECT_EQ (section.minusA1, 0.0) << c.what;
        EXPECT_EQ (section.minusA2, 0.0) << c.what;
    }
}

TEST (FilterDesign, DegeneratePrototypesKeepTheirPrototypeRules)
{
    BiquadCoefficients section;
    AnalogSection prototype;

    // Without a positive q the prototype must collapse to a constant, as its section does: 1 / 1
    // for the bell and the high shelf, 4 / 1 for the low shelf. Its response then needs no
    // division by q.
    designPeak (section, prototype, 4.0, 0.0, 0.1, designRate);
    EXPECT_EQ (prototype.num0, 1.0);
    EXPECT_EQ (prototype.num1, 0.0);
    EXPECT_EQ (prototype.den1, 0.0);

    designHighShelf (section, prototype, 4.0, -1.0, 0.1, designRate);
    EXPECT_EQ (prototype.num2, 0.0);
    EXPECT_EQ (prototype.num0, 1.0);
    EXPECT_EQ (prototype.den0, 1.0);

    designLowShelf (section, prototype, 4.0, 0.0, 0.1, designRate);
    EXPECT_EQ (prototype.num2, 0.0);
    EXPECT_EQ (prototype.num1, 0.0);
    EXPECT_EQ (prototype.num0, 4.0);
    EXPECT_EQ (prototype.den2, 0.0);
    EXPECT_EQ (prototype.den1, 0.0);
    EXPECT_EQ (prototype.den0, 1.0);

    // The bell's prototype uses the undistorted q at every frequency.
    designPeak (section, prototype, 4.0, 0.5, 0.7, designRate);
    // 0.7 lies above half the rate, where the digital bell is flat, yet the prototype still peaks
    // at 20 log10 (4) = 12.0412 dB.
    EXPECT_NEAR (toDb (analogAt (prototype, 0.7)), 12.0412, 1e-3);
}

TEST (FilterDesign, FirstOrderPrototypeBecomesAFirstOrderSection)
{
    // (s + 2) / (s + 0.5): a first-order shelf. The general second-order result would carry a
    // pole at z = -1 cancelled by a zero; the section carries the first-order factor alone.
    const double f = 0.05;
    BiquadCoefficients section;
    AnalogSection prototype;
    // The arguments run from the highest power down, numerator first: 0, 1, 2 over 0, 1, 0.5. The
    // zero squared terms are what make this a first-order case.
    designFromPrototype (section, prototype, 0.0, 1.0, 2.0, 0.0, 1.0, 0.5, f, designRate);

    EXPECT_EQ (section.b2, 0.0);
    EXPECT_EQ (section.minusA2, 0.0);
    EXPECT_LT (std::abs (section.minusA1), 1.0);

    // Stops short of 0.5, where the unreduced form's common factor (1 + z) vanishes and the
    // expected value would be 0 / 0.
    for (double x = 0.001; x < 0.499; x *= 1.4)
    {
        // Unreduced, the numerator is (k + 2) + 4 z + (2 - k) z z, which factors into ((k + 2) +
        // (2 - k) z)(1 + z). The section keeps the first factor, so both agree wherever the second
        // is not zero.
        const Complex expected = plainBilinearAt (0.0, 1.0, 2.0, 0.0, 1.0, 0.5, f, x);
        EXPECT_NEAR (std::abs (digitalAt (section, x) - expected), 0.0, 1e-12) << x;
    }

    // At its design frequency the section meets the prototype exactly (prewarping).
    EXPECT_NEAR (std::abs (digitalAt (section, f) - analogAt (prototype, f)), 0.0, 1e-12);
}

TEST (FilterDesign, BesselPrototypeIsUnityAtDcAndThreeDbDownAtOneRadian)
{
    const auto sections = makeBessel3Prototype();
    ASSERT_EQ (sections.size(), 2u);

    // The cascade is evaluated directly in radians per second, not through analogAt, because this
    // prototype is normalised to a corner of 1 and belongs to no sample rate.
    EXPECT_NEAR (std::abs (analogCascadeResponseAt (sections, 0.0)), 1.0, 1e-13);
    EXPECT_NEAR (toDb (analogCascadeResponseAt (sections, 1.0)), -3.0103, 1e-4);
    // std::norm is the squared magnitude, so 0.5 is half power, the same point as -3.0103 dB but
    // held to a much tighter tolerance.
    EXPECT_NEAR (std::norm (analogCascadeResponseAt (sections, 1.0)), 0.5, 1e-12);

    EXPECT_EQ (sections[0].den2, 0.0);
    EXPECT_EQ (sections[0].num1, 0.0);
    // One frequency scale runs through both sections: 1.75567 appears here to the first power, and
    // its square, about 3.0824, is the 1 / 0.324424 expected of the second section's den2.
    EXPECT_DOUBLE_EQ (sections[0].den1, 1.7556723686812092);
    EXPECT_DOUBLE_EQ (sections[1].den2, 1.0 / 0.32442405759485027);
}
