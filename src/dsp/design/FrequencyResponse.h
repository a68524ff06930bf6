#pragma once

#include "dsp/design/FilterSections.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

using Complex = std::complex<double>;

/** The points at which a frequency response is evaluated, at one rate.

    Per frequency f: z, the value of z^-1 on the unit circle at f (frequencies above half the rate
    are evaluated at the Nyquist point, z^-1 = -1), and omega = 2 pi f in rad/s, the true angular
    frequency at which the analog prototypes are evaluated.
*/
struct FrequencyGrid
{
    std::vector<Complex> z;
    std::vector<double> omega;

    size_t size() const noexcept { return z.size(); }
    bool empty() const noexcept { return z.empty(); }

    /** Resizes the grid to n points and fills them for the given frequencies (Hz) at the rate. */
    void build (const double* frequencies, size_t n, double rate);

    void build (const std::vector<double>& frequencies, double rate)
    {
        build (frequencies.data(), frequencies.size(), rate);
    }

    /** Reserves room for n points, so later builds and copies of up to n points do not allocate. */
    void reserve (size_t n);

    /** The grid of a stage that runs at the rate divided by k: every z raised to the power k (its
        angle times k on the circle) and every omega times k. */
    static void scaled (FrequencyGrid& result, const FrequencyGrid& source, double k);
};

/*  Point-wise responses. z is the grid's z^-1 value at the point, omega its angular frequency. */

/** n / d through the conjugate, where the library's division guards against magnitudes near
    the limits of a double at several times the cost. A built-in design never comes near them; a
    custom model's section can (a gain of 1e300, a lossless pole on a grid point), and takes the
    library's division, as before. */
inline Complex quotient (Complex n, Complex d) noexcept
{
    constexpr double least = 1e-290, most = 1e290;
    const double dd = std::norm (d), nn = std::norm (n);

    if (! (dd >= least && dd <= most && nn <= most))
        return n / d;

    const double scale = 1.0 / dd;
    return { (n.real() * d.real() + n.imag() * d.imag()) * scale, (n.imag() * d.real() - n.real() * d.imag()) * scale };
}

/** A second-order section at one point. The exact identity answers 1 without evaluating; where the
    denominator vanishes (a pole cancelled by a zero at that point) the ratio of the derivatives
    with respect to z gives the limit instead of an infinity. */
inline Complex biquadResponseAt (const BiquadCoefficients& s, Complex z) noexcept
{
    if (s.isIdentity())
        return { 1.0, 0.0 };

    const Complex z2 = z * z;
    Complex n = s.b0 + s.b1 * z + s.b2 * z2;
    Complex d = 1.0 - s.minusA1 * z - s.minusA2 * z2;

    // |d| <= 1e-9, squared: without the square root of std::abs, the test costs a fraction of
    // the evaluation rather than most of it.
    if (std::norm (d) <= 1e-18)
    {
        n = s.b1 + 2.0 * s.b2 * z;
        d = -s.minusA1 - 2.0 * s.minusA2 * z;
    }

    return quotient (n, d);
}

inline Complex firstOrderResponseAt (const FirstOrderCoefficients& s, Complex z) noexcept
{
    return quotient (s.b0 + s.b1 * z, 1.0 - s.feedback * z);
}

inline Complex directThirdOrderResponseAt (const ThirdOrderCoefficients& s, Complex z) noexcept
{
    const Complex z2 = z * z;
    const Complex z3 = z2 * z;
    return quotient (s.b0 + s.b1 * z + s.b2 * z2 + s.b3 * z3, 1.0 - s.minusA1 * z - s.minusA2 * z2 - s.minusA3 * z3);
}

inline Complex analogResponseAt (const AnalogSection& a, double omega) noexcept
{
    const double w2 = omega * omega;
    return quotient (Complex (a.num0 - a.num2 * w2, a.num1 * omega), Complex (a.den0 - a.den2 * w2, a.den1 * omega));
}

inline Complex analogResponseAt (const AnalogFirstOrder& a, double omega) noexcept
{
    return quotient (Complex (a.num0, a.num1 * omega), Complex (a.den0, a.den1 * omega));
}

/** The product of a cascade of prototypes at one angular frequency (1 for an empty cascade). */
inline Complex analogCascadeResponseAt (const std::vector<AnalogSection>& cascade, double omega) noexcept
{
    Complex h { 1.0, 0.0 };

    for (const auto& a : cascade)
        h *= analogResponseAt (a, omega);

    return h;
}

/*  Responses over a grid. */

/** Writes the section's response at every grid point; out is resized to the grid. */
void biquadResponse (const BiquadCoefficients& section, const FrequencyGrid& grid, std::vector<Complex>& out);

/** Writes the section's response at every grid point; out is resized to the grid. */
void firstOrderResponse (const FirstOrderCoefficients& section, const FrequencyGrid& grid, std::vector<Complex>& out);

/** A first-order section followed by a second-order one; out is resized to the grid. */
void thirdOrderResponse (const FirstOrderCoefficients& firstOrder,
                         const BiquadCoefficients& secondOrder,
                         const FrequencyGrid& grid,
                         std::vector<Complex>& out);

template <typename T>
void thirdOrderResponse (const FirstAndSecondOrder<T>& sections, const FrequencyGrid& grid, std::vector<Complex>& out)
{
    thirdOrderResponse (sections.firstOrder, sections.secondOrder, grid, out);
}

/** The response of a cascade of prototypes at the grid's angular frequencies, one value per
    element of out (the caller sizes it; points beyond the grid are left alone). */
void analogCascadeResponse (const std::vector<AnalogSection>& cascade,
                            const FrequencyGrid& grid,
                            std::vector<Complex>& out);
