#pragma once

#include "dsp/design/FilterSections.h"

/*  The fixed filters of the saturation stages. Frequencies are normalised to the rate the stages
    run at (Hz / rate); like every design, these write coefficients only, never a state. The
    first- and second-order low- and high-passes they also use are in dsp/design/FilterDesign.h. */

/** Second-order smoothing low-pass without resonance, unity at 0 Hz (a level detector's filter):
    at 88200 Hz, 200 Hz is -1.6 dB at 200 Hz and -19 dB at 1 kHz. Identity at and above half the rate. */
void designSmoothingLowPass (BiquadCoefficients& section, double f) noexcept;

/** Second-order low-pass 1 / (s^2 + s / q + 1) through the prewarped bilinear transform; identity
    at and above half the rate. */
void designResonantLowPass (BiquadCoefficients& section, double f, double q) noexcept;

/** The cookbook low shelf with shelf slope 1 and the linear gain below f; at and above half the
    rate a plain gain. */
void designCookbookLowShelf (BiquadCoefficients& section, double f, double gain) noexcept;

/** High shelf with a double real pole: gain 1 at 0 Hz and gain towards half the rate. The shelves
    of gains g and 1 / g are exact inverses (numerator and denominator exchanged). */
void designFixedShelf (BiquadCoefficients& section, double f, double gain) noexcept;
