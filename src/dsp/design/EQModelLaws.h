#pragma once

#include "dsp/design/FilterSections.h"

/*  The curve laws of the five built-in EQ models ("American", "British", "German", "Soviet",
    "Japanese"): how the shelves' quality follows the gain, and the special shelves two of the
    models use. The bells' quality laws are EQFilterNetwork::bellQ.

    Frequencies are normalised to the processing rate, gains linear; every shelf writes its digital
    section and its prototype, like the basic designs of FilterDesign.h.
*/

/** 20 / ln 10: a linear gain is decibelsPerNeper * ln (gain) dB. */
constexpr double decibelsPerNeper = 8.685889638065035;

/** The gain in dB the laws work with. */
double lawDecibels (double gain) noexcept;

/** The "German" shelf quality: a parabola in the shelf's depth in dB. */
double germanShelfQ (double gain) noexcept;

/** The "Soviet" quality law, shared by its bells and shelves: c weighs the law, cutC for a cut
    (sqrt (gain) below 1), boostC otherwise. At most 1; the gain is kept at least 1 % away from 1
    so that the law's denominator never vanishes. */
double sovietQ (double gain, double cutC, double boostC) noexcept;

/** The "Japanese" shelf quality: a polynomial in the shelf's depth in dB, clamped to 1 ... 18 dB. */
double japaneseShelfQ (double gain) noexcept;

/** The "British" low shelf (q = 0.2): its prototype is at half its dB gain at f. */
void designBritishLowShelf (BiquadCoefficients& section, AnalogSection& prototype, double gain, double f, double rate);

/** The "British" high shelf (q = 0.2): its prototype is at half its dB gain at f. */
void designBritishHighShelf (BiquadCoefficients& section, AnalogSection& prototype, double gain, double f, double rate);

/** The "Japanese" boosting high shelf (gain >= 1): a double real pole, gain at high frequencies,
    exactly unity at a gain of 1. */
void designJapaneseBoostShelf (BiquadCoefficients& section,
                               AnalogSection& prototype,
                               double gain,
                               double f,
                               double rate);

/** The low-band shelf of a model (any model number outside 0 ... 4 gets a plain shelf, q = 0.5). */
void designModelLowShelf (int model, BiquadCoefficients& section, AnalogSection& prototype, double gain, double f, double rate);

/** The high-band shelf of a model (any model number outside 0 ... 4 gets a plain shelf, q = 0.5). */
void designModelHighShelf (int model,
                           BiquadCoefficients& section,
                           AnalogSection& prototype,
                           double gain,
                           double f,
                           double rate);
