/*
 * Turns a shelf's linear gain, frequency and processing rate into a digital section and its
 * prototype, by the law of the chosen model. The two dispatchers at the end pick the model; most
 * cases get a quality from a gain law and pass it to a plain shelf design, while the special
 * shelves fill in prototype coefficients themselves. The functions keep no state: results go out
 * through the section and prototype references.
 */
#include "dsp/design/EQModelLaws.h"

#include "dsp/design/EQTypes.h"
#include "dsp/design/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double britishShelfQ = 0.2;
} // namespace

double lawDecibels (double gain) noexcept
{
    // The gain must be above 0, as the logarithm of 0 is minus infinity. A gain of 4 gives about
    // 12.04 dB.
    return decibelsPerNeper * std::log (gain);
}

double germanShelfQ (double gain) noexcept
{
    // The sign is dropped, so a cut and a boost of equal depth share one quality: about 0.157 at 0
    // dB, 0.417 at 12 dB.
    const double x = std::abs (lawDecibels (gain));
    return 0.0003195806 * x * x + 0.01789 * x + 0.156495;
}

double sovietQ (double gain, double cutC, double boostC) noexcept
{
    const double amplitude = std::sqrt (gain);
    const bool cut = amplitude < 1.0;
    const double c = cut ? cutC : boostC;
    // A gain of exactly 1 counts as a boost: a becomes 1.01, the root comes to about 4.3 with c =
    // 0.75, and the cap below returns 1.
    const double a = cut ? std::min (amplitude, 0.99) : std::max (amplitude, 1.01);
    const double q = std::sqrt (c * a / (2.0 * std::abs (a * a - 1.0) - (a - 1.0) * (a - 1.0) * c));
    return std::min (q, 1.0);
}

double japaneseShelfQ (double gain) noexcept
{
    // The polynomial holds only in this range: past it, its negative seventh-power term takes
    // over. Depths under 1 dB all get about 1.378.
    const double x = std::min (std::max (std::abs (lawDecibels (gain)), 1.0), 18.0);
    return 1.910430607175112
           + x * (-0.73923903636875
                  + x * (0.248659915577594
                         + x * (-0.046589596084621
                                + x * (0.005049465447151
                                       + x * (-0.0003140802422039923
                                              + x * (1.039121159604326e-05 + x * -1.415578696994926e-07))))));
}

void designBritishLowShelf (BiquadCoefficients& section, AnalogSection& prototype, double gain, double f, double rate)
{
    // Designed above f, so that the shelf's half-gain point lands on f.
    const double q = britishShelfQ;
    // Solves W * W + W / (q * q) = gain for the squared half-gain frequency W of a prototype at 1
    // rad/s, then divides f by its root. A gain of 4 gives about 2.51 f.
    const double designF = f * q / std::sqrt ((std::sqrt (1.0 + 4.0 * gain * q * q * q * q) - 1.0) / 2.0);
    designFromPrototype (section, prototype, 1.0, 1.0 / q, gain, 1.0, 1.0 / q, 1.0, designF, rate);
}

void designBritishHighShelf (BiquadCoefficients& section, AnalogSection& prototype, double gain, double f, double rate)
{
    const double q = britishShelfQ;
    // The reciprocal of the low shelf's shift: a gain of 4 gives about 0.40 f.
    const double designF =
        f * q / std::sqrt ((std::sqrt (1.0 + 4.0 * gain * q * q * q * q) + 1.0) / (2.0 * gain));
    designFromPrototype (section, prototype, gain, 1.0 / q, 1.0, 1.0, 1.0 / q, 1.0, designF, rate);
}

void designJapaneseBoostShelf (BiquadCoefficients& section,
                               AnalogSection& prototype,
                               double gain,
                               double f,
                               double rate)
{
    const double root = std::sqrt (gain + 1.0);
    // u * u equals root - 1, which puts half the dB gain at f without shifting the design
    // frequency. For a gain of 8, root is 3 and u * u is 2: the leading terms 4 and 0.5 give 8 at
    // high frequencies.
    const double u = std::sqrt (gain / (root + 1.0));
    designFromPrototype (section,
                         prototype,
                         root + 1.0,
                         1.4142135623730951 * root / u,
                         1.0,
                         1.0 / (u * u),
                         2.0 / u,
                         1.0,
                         f,
                         rate);
}

void designModelLowShelf (int model, BiquadCoefficients& section, AnalogSection& prototype, double gain, double f, double rate)
{
    switch (model)
    {
        case eqModelAmerican:
            designLowShelf (section, prototype, gain, 0.47, f, rate);
            break;
        case eqModelBritish:
            designBritishLowShelf (section, prototype, gain, f, rate);
            break;
        case eqModelGerman:
            designLowShelf (section, prototype, gain, germanShelfQ (gain), f, rate);
            break;
        case eqModelSoviet:
            designLowShelf (section, prototype, gain, sovietQ (gain, 0.5, 0.75), f, rate);
            break;
        case eqModelJapanese:
            designLowShelf (section, prototype, gain, japaneseShelfQ (gain), f, rate);
            break;
        default:
            designLowShelf (section, prototype, gain, 0.5, f, rate);
            break;
    }
}

void designModelHighShelf (int model,
                           BiquadCoefficients& section,
                           AnalogSection& prototype,
                           double gain,
                           double f,
                           double rate)
{
    switch (model)
    {
        case eqModelAmerican:
            designHighShelf (section, prototype, gain, 0.5, f, rate);
            break;
        case eqModelBritish:
            designBritishHighShelf (section, prototype, gain, f, rate);
            break;
        case eqModelGerman:
            designHighShelf (section, prototype, gain, germanShelfQ (gain), f, rate);
            break;
        case eqModelSoviet:
            // The weights are swapped against the low shelf: a gain of 4 gives about 0.43 here,
            // 0.53 there.
            designHighShelf (section, prototype, gain, sovietQ (gain, 0.75, 0.5), f, rate);
            break;
        case eqModelJapanese:
            if (gain >= 1.0)
                designJapaneseBoostShelf (section, prototype, gain, f, rate);
            else
                designHighShelf (section, prototype, gain, japaneseShelfQ (gain), f, rate);
            break;
        default:
            designHighShelf (section, prototype, gain, 0.5, f, rate);
            break;
    }
}
