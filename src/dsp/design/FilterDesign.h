#pragma once

#include "dsp/design/FilterSections.h"

#include <vector>

/*  The basic filter designs. Each takes a frequency f normalised to the processing rate of the
    network that runs the section (Hz / rate) and the processing rate itself, and writes two things:
    the digital section (the bilinear transform prewarped at f) and the continuous-time prototype
    with s in rad/s, which the response evaluation uses as the curve the equaliser is meant to have.
    The designs write coefficients only, never a section's state, and hold no state of their own.

    A design that would put a pole on the unit circle (at or above half the rate, or with a
    degenerate quality) writes the equivalent plain gain instead, so a section never carries a
    marginally stable pole that the processing could excite.
*/

/** Bell: gain at f, unity far from it. The digital quality is narrowed towards half the rate so
    that the digital bell keeps the prototype's shape; the prototype uses q as given. */
void designPeak (BiquadCoefficients& section, AnalogSection& prototype, double gain, double q, double f, double rate);

/** High shelf: gain above f, unity below. At f >= 0.39 the digital section is the identity while
    the prototype still describes the shelf. */
void designHighShelf (BiquadCoefficients& section,
                      AnalogSection& prototype,
                      double gain,
                      double q,
                      double f,
                      double rate);

/** Low shelf: gain below f, unity above; with q <= 0 a flat gain. */
void designLowShelf (BiquadCoefficients& section, AnalogSection& prototype, double gain, double q, double f, double rate);

/** Any normalised prototype (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0), with the design
    frequency at 1 rad/s, through the prewarped bilinear transform at f. */
void designFromPrototype (BiquadCoefficients& section,
                          AnalogSection& prototype,
                          double n2,
                          double n1,
                          double n0,
                          double d2,
                          double d1,
                          double d0,
                          double f,
                          double rate);

/** The same transform without keeping the prototype, for fixed filters that are never evaluated
    against their analogue curve. */
void designFromPrototype (BiquadCoefficients& section,
                          double n2,
                          double n1,
                          double n0,
                          double d2,
                          double d1,
                          double d0,
                          double f) noexcept;

/** First-order low-pass 1 / (s + 1) at f through the prewarped bilinear transform; at and above
    half the rate the plain unity (no pole at z = -1 for a stale state to excite). */
void designFirstOrderLowPass (FirstOrderCoefficients& section, double f) noexcept;

/** First-order high-pass s / (s + 1) at f, the complement of the low-pass; at and above half the
    rate it blocks everything. */
void designFirstOrderHighPass (FirstOrderCoefficients& section, double f) noexcept;

/** Second-order high-pass at f with alpha = sin (2 pi f) / twoQ (the usual cookbook form). At and
    above half the rate it blocks everything: written as zeros rather than with the double pole at
    z = -1 that the formula reaches there, which would keep any stored state ringing. */
void designSecondOrderHighPass (BiquadCoefficients& section, double f, double twoQ) noexcept;

/** The third-order Bessel low-pass prototype, 3 dB down at 1 rad/s, as a first-order section
    followed by a second-order one. The caller scales it to its cut-off (s^2 terms / W^2, s terms / W). */
std::vector<AnalogSection> makeBessel3Prototype();

/** The same without allocating, for designs that run on the audio thread. */
void makeBessel3Prototype (AnalogSection& firstOrder, AnalogSection& secondOrder) noexcept;

/** Replaces `out` by the n second-order sections of a Chebyshev type-I low-pass of order 2n with
    0.05 dB of passband ripple and its passband edge at 1 rad/s, the highest-Q section first.
    Each section is p2 / (s^2 - 2 sigma s + p2): gain 1 at DC, so the cascade ripples between 0 and
    +0.05 dB in its passband. n <= 0 leaves `out` empty. */
void makeChebyshevPrototype (std::vector<AnalogSection>& out, int n);

/** Prewarped bilinear constant 1 / tan(pi f), or 0 at and above half the rate. */
double bilinearConstant (double f) noexcept;
