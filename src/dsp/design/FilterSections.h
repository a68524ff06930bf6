#pragma once

#include "dsp/engine/SampleTypes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

/*  The section records the equaliser's filters are made of.

    Each z-domain section is its coefficients (always doubles) plus its filter state in the sample
    type T (`double` or `S_Sample`). The coefficients are a base of their own, so the designs and
    the response evaluation take the coefficients alone: they are the same code for both sample
    types, and they cannot touch a section's state.
*/

/** The coefficients of a second-order section:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - minusA1 z^-1 - minusA2 z^-2).
    Feedback coefficients are stored negated, as the processing uses them. A new set is the identity. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0; // always 1 after a design; never read by the processing
    double minusA1 = 0.0, minusA2 = 0.0;

    /** True for the exact identity (a0 is not tested): such a section is skipped everywhere. */
    bool isIdentity() const noexcept
    {
        return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && minusA1 == 0.0 && minusA2 == 0.0;
    }

    void setIdentity() noexcept { *this = BiquadCoefficients(); }

    /** How far the response can stand from 1 anywhere on the unit circle: the largest |N - D|
        over the smallest |D| (H = N / D), each found where it lies (both squares are quadratics in
        cos w). 0 exactly where the numerator is the denominator, coefficient for coefficient (a
        design at 0 dB whose law cancels exactly); infinite with a pole on or outside the circle.
        An upper bound: the two extremes need not fall at the same frequency. */
    double flatnessBound() const noexcept
    {
        const double p0 = b0 - 1.0, p1 = b1 + minusA1, p2 = b2 + minusA2;

        if (p0 == 0.0 && p1 == 0.0 && p2 == 0.0)
            return 0.0;

        // |q0 + q1 e^-jw + q2 e^-2jw|^2 = q0^2 + q1^2 + q2^2 - 2 q0 q2 + 2 q1 (q0 + q2) c + 4 q0 q2 c^2.
        const auto squareAt = [] (double q0, double q1, double q2, double c) {
            return q0 * q0 + q1 * q1 + q2 * q2 - 2.0 * q0 * q2 + 2.0 * q1 * (q0 + q2) * c + 4.0 * q0 * q2 * c * c;
        };
        const auto vertex = [] (double q0, double q1, double q2) {
            return q0 * q2 != 0.0 ? std::clamp (-q1 * (q0 + q2) / (4.0 * q0 * q2), -1.0, 1.0) : 1.0;
        };

        // |D| near a pole close to the circle is a small difference of large terms: taken from
        // its real and imaginary parts, not from the expanded square.
        const auto denominatorAt = [this] (double c) {
            const double s2 = std::max (0.0, (1.0 - c) * (1.0 + c));
            const double re = 1.0 - minusA1 * c - minusA2 * (2.0 * c * c - 1.0);
            const double im = minusA1 + 2.0 * minusA2 * c;
            return std::sqrt (re * re + s2 * im * im);
        };

        double largest = 0.0, smallest = INFINITY;

        for (const double c : { -1.0, 1.0, vertex (p0, p1, p2) })
            largest = std::max (largest, squareAt (p0, p1, p2, c));

        for (const double c : { -1.0, 1.0, vertex (1.0, -minusA1, -minusA2) })
            smallest = std::min (smallest, denominatorAt (c));

        if (! (smallest > 0.0))
            return INFINITY;

        const double bound = std::sqrt (largest) / smallest;
        return std::isfinite (bound) ? bound : INFINITY;
    }

    /** The response within this of 1 at every frequency counts as flat: such a band costs nothing. */
    static constexpr double flatTolerance = 1.0e-7;

    /** A plain gain: the pass-through that degenerate designs fall back to. */
    void setGain (double gain) noexcept
    {
        setIdentity();
        b0 = gain;
    }

    void copyCoefficientsFrom (const BiquadCoefficients& other) noexcept { *this = other; }

    /** How many samples a start from rest takes to die away to 0.1 % of what the design lets
        through (60 dB down), at most `limit`: from the largest pole radius and the size of the
        part of the response the state carries (H - b0, at DC, at half the rate and at the
        poles' angle). None where that part is that small already: a design at 0 dB, or a ramp's
        first step away from it, plays the input whatever its state. A high- or low-pass judges
        its start against its pass band (passBand 1): its stop band lets nothing through, and
        what dies away 60 dB below the signal it passes is not heard. */
    uint32_t framesToSettle (uint32_t limit, double passBand = 0.0) const noexcept
    {
        const double disc = minusA1 * minusA1 + 4.0 * minusA2;
        const double radius = disc < 0.0 ? std::sqrt (-minusA2) : 0.5 * (std::abs (minusA1) + std::sqrt (disc));
        const double poleAngle = disc < 0.0 && radius > 0.0 ? std::acos (std::clamp (minusA1 / (2.0 * radius), -1.0, 1.0)) : 0.0;

        // (H - b0) (z) = ((b1 + b0 minusA1) z^-1 + (b2 + b0 minusA2) z^-2) / (1 - minusA1 z^-1 - minusA2 z^-2),
        // against the quietest the design lets a signal through at the same points: a deep cut
        // must settle below the little it lets through.
        double carried = 0.0, quietest = INFINITY;

        for (const double angle : { 0.0, poleAngle, 3.141592653589793 })
        {
            const std::complex<double> z1 = std::polar (1.0, -angle), z2 = z1 * z1;
            const auto part = ((b1 + b0 * minusA1) * z1 + (b2 + b0 * minusA2) * z2) / (1.0 - minusA1 * z1 - minusA2 * z2);
            carried = std::max (carried, std::abs (part));
            quietest = std::min (quietest, std::abs (b0 + part));
        }

        return settleFrames (radius, carried, std::max (quietest, passBand), limit);
    }

    /** Samples for a start carrying `carried` to die away, with poles of `radius`, below 0.1 %
        of the quietest the design lets through (at most 1), at most `limit`. */
    static uint32_t settleFrames (double radius, double carried, double quietest, uint32_t limit) noexcept
    {
        if (! std::isfinite (carried) || ! (radius < 1.0))
            return limit;

        const double allowed = 0.001 * std::min (1.0, quietest);

        if (carried <= allowed || ! (radius > 0.0))
            return 0;

        return (uint32_t) std::min ((double) limit, std::ceil (std::log (allowed / carried) / std::log (radius)));
    }
};

template <typename T>
struct BiquadState
{
    T x1 {}, x2 {}; // the last two inputs
    T y1 {}, y2 {}; // the last two outputs

    void clearState() noexcept { x1 = x2 = y1 = y2 = T(); }

    /** Takes over another section's history. */
    void copyStateFrom (const BiquadState& other) noexcept { *this = other; }
};

/** A second-order section on sample type T: its state, then its coefficients. */
template <typename T>
struct BiquadSection : BiquadState<T>, BiquadCoefficients
{
};

/** The continuous-time prototype of a second-order section, with s in rad/s:
    H(s) = (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0). A new one is the identity. */
struct AnalogSection
{
    double num2 = 0.0, num1 = 0.0, num0 = 1.0;
    double den2 = 0.0, den1 = 0.0, den0 = 1.0;

    void setIdentity() noexcept { *this = AnalogSection(); }

    bool isIdentity() const noexcept
    {
        return num2 == 0.0 && num1 == 0.0 && num0 == 1.0 && den2 == 0.0 && den1 == 0.0 && den0 == 1.0;
    }
};

/** A section and its prototype, as the custom model's filter builders make them. */
template <typename T>
struct FilterEntry
{
    BiquadSection<T> section;
    AnalogSection prototype;
};

/** H(z) = (b0 + b1 z^-1) / (1 - feedback z^-1). A new one is the identity. */
struct FirstOrderCoefficients
{
    double b0 = 1.0, b1 = 0.0, feedback = 0.0;

    void copyCoefficientsFrom (const FirstOrderCoefficients& other) noexcept { *this = other; }

    /** As BiquadCoefficients::framesToSettle, for the one pole: the part the state carries is
        (b1 + b0 feedback) z^-1 / (1 - feedback z^-1), taken at DC and at half the rate. */
    uint32_t framesToSettle (uint32_t limit, double passBand = 0.0) const noexcept
    {
        double carried = 0.0, quietest = INFINITY;

        for (const double z1 : { 1.0, -1.0 })
        {
            const double part = (b1 + b0 * feedback) * z1 / (1.0 - feedback * z1);
            carried = std::max (carried, std::abs (part));
            quietest = std::min (quietest, std::abs (b0 + part));
        }

        return BiquadCoefficients::settleFrames (std::abs (feedback), carried, std::max (quietest, passBand), limit);
    }
};

template <typename T>
struct FirstOrderState
{
    T x1 {}, y1 {};

    void clearState() noexcept { x1 = y1 = T(); }

    /** Takes over another section's history. */
    void copyStateFrom (const FirstOrderState& other) noexcept { *this = other; }
};

/** A first-order section on sample type T: its coefficients, then its state. */
template <typename T>
struct FirstOrderSection : FirstOrderCoefficients, FirstOrderState<T>
{
};

/** A second-order section's coefficients as a state-variable filter with trapezoidal
    integrators: two states (the band and low integrators) updated as
        band' = a11 band + a12 low + in1 x,  low' = a21 band + a22 low + in2 x,
        y = out1 band + out2 low + direct x.
    The states are the filter's signals at the pole frequency, whatever the coefficients, so a
    new set of coefficients continues from where the signal stands: poles close to z = 1 (a low
    frequency at a high rate) cannot turn a coefficient step into a large transient, as a direct
    form's history does. `from` holds the direct-form coefficients the set was made from. */
struct StateVariableForm
{
    double from[5] = { NAN, NAN, NAN, NAN, NAN }; // b0, b1, b2, minusA1, minusA2: none yet
    double a11 = 0.0, a12 = 0.0, a21 = 0.0, a22 = 0.0, in1 = 0.0, in2 = 0.0;
    double out1 = 0.0, out2 = 0.0, direct = 1.0;

    /** While the coefficients stay, the direct form computes the same signal with five
        multiply-adds a sample instead of nine. The runners then move the state from the
        integrators to a direct-form history (x1 = x2 = 0 and y1, y2 from toHistory) and keep it
        there; when the coefficients change, the history goes back to the integrators
        (fromHistory on x1, x2, y1, y2) before the new form is made. Only where that round trip
        is exact to within rounding: not where the output barely depends on the state (a
        section very near unity, whose state the direct form would lose) or a pole lies near
        z = 0. */
    bool runsDirect = false;
    double toHistory[2][2] {};
    double fromHistory[2][4] {};

    bool isMadeFrom (const BiquadCoefficients& c) const noexcept
    {
        return from[0] == c.b0 && from[1] == c.b1 && from[2] == c.b2 && from[3] == c.minusA1 && from[4] == c.minusA2;
    }

    /** The same transfer function as c. A section with a pole on or outside the unit circle
        (only the designs' plain gains at or above half the rate, whose poles at z = -1 cancel)
        becomes the gain at DC, with the low state following the input. */
    void makeFrom (const BiquadCoefficients& c) noexcept;

private:
    void makeHistoryMaps (const BiquadCoefficients& c) noexcept;
};

/** The state of a section run as a state-variable filter, and its form (a cache of the
    coefficients, derived from the direct-form ones when these change). Zero is rest. The state
    is the two integrators, or, while the runners keep it there (onHistory), a direct-form
    history under the coefficients the form was made from. */
template <typename T>
struct StateVariableState
{
    T band {}, low {};
    T x1 {}, x2 {}, y1 {}, y2 {};
    bool onHistory = false;
    StateVariableForm form;

    void clearState() noexcept
    {
        band = low = T();
        onHistory = false;
    }

    /** The state of the same signal at k times its level. */
    void scaleState (double k) noexcept
    {
        band = band * k;
        low = low * k;
        x1 = x1 * k;
        x2 = x2 * k;
        y1 = y1 * k;
        y2 = y2 * k;
    }

    /** Takes over another section's state as it is held, with the form a history belongs to,
        so that the same coefficients go on exactly as the other section would. */
    void copyStateFrom (const StateVariableState& other) noexcept { *this = other; }

    /** At rest under a constant input x: the low integrator holds it, the band one nothing. */
    void settleAt (T x) noexcept
    {
        band = T();
        low = x;
        onHistory = false;
    }

    /** The integrators' values, whichever way the state is held. */
    void integrators (T& bandOut, T& lowOut) const noexcept
    {
        if (! onHistory)
        {
            bandOut = band;
            lowOut = low;
            return;
        }

        const auto& m = form.fromHistory;
        bandOut = x1 * m[0][0] + x2 * m[0][1] + y1 * m[0][2] + y2 * m[0][3];
        lowOut = x1 * m[1][0] + x2 * m[1][1] + y1 * m[1][2] + y2 * m[1][3];
    }

    /** Puts the state back on the integrators. */
    void leaveHistory() noexcept
    {
        if (onHistory)
        {
            integrators (band, low);
            onHistory = false;
        }
    }

    /** Puts the state on a direct-form history under the form's coefficients. */
    void enterHistory() noexcept
    {
        if (! onHistory)
        {
            const auto& m = form.toHistory;
            x1 = x2 = T();
            y1 = band * m[0][0] + low * m[0][1];
            y2 = band * m[1][0] + low * m[1][1];
            onHistory = true;
        }
    }
};

/** A second-order section that controls move: designed like a BiquadSection, run as a
    state-variable filter (SectionProcessing.h). */
template <typename T>
struct StateVariableSection : StateVariableState<T>, BiquadCoefficients
{
};

/** A first-order section's coefficients as a trapezoidal one-pole with one state (the low
    integrator): low' = a low + in x, y = out low + direct x. */
struct FirstOrderForm
{
    double from[3] = { NAN, NAN, NAN }; // b0, b1, feedback: none yet
    double a = 0.0, in = 0.0, out = 0.0, direct = 1.0;

    bool isMadeFrom (const FirstOrderCoefficients& c) const noexcept
    {
        return from[0] == c.b0 && from[1] == c.b1 && from[2] == c.feedback;
    }

    void makeFrom (const FirstOrderCoefficients& c) noexcept;
};

template <typename T>
struct FirstOrderFilterState
{
    T low {};
    FirstOrderForm form;

    void clearState() noexcept { low = T(); }
    void copyStateFrom (const FirstOrderFilterState& other) noexcept { low = other.low; }
    void scaleState (double k) noexcept { low = low * k; }
};

/** A first-order section that controls move, run as a one-pole with a physical state. */
template <typename T>
struct StateVariableFirstOrder : FirstOrderCoefficients, FirstOrderFilterState<T>
{
};

/** A third-order section in direct form:
    H(z) = (b0 + b1 z^-1 + b2 z^-2 + b3 z^-3) / (1 - minusA1 z^-1 - minusA2 z^-2 - minusA3 z^-3).
    A new one is all zero (it is always designed before it is used). */
struct ThirdOrderCoefficients
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
    double a0 = 0.0;
    double minusA1 = 0.0, minusA2 = 0.0, minusA3 = 0.0;

    void copyCoefficientsFrom (const ThirdOrderCoefficients& other) noexcept { *this = other; }
};

/** A third-order filter run as a first-order section followed by a second-order one. */
template <typename T>
struct FirstAndSecondOrder
{
    StateVariableFirstOrder<T> firstOrder;
    StateVariableSection<T> secondOrder;

    void copyCoefficientsFrom (const FirstAndSecondOrder& other) noexcept
    {
        firstOrder.copyCoefficientsFrom (other.firstOrder);
        secondOrder.copyCoefficientsFrom (other.secondOrder);
    }

    void clearState() noexcept
    {
        firstOrder.clearState();
        secondOrder.clearState();
    }

    void scaleState (double k) noexcept
    {
        firstOrder.scaleState (k);
        secondOrder.scaleState (k);
    }
};

/** A third-order filter designed as one transfer function (the coefficients) and run as its
    first- and second-order factors, whose product it is. Run that way its state is the signal
    rather than a direct-form history, so a new design continues from where the signal stands
    instead of turning the coefficient step into a click. The design writes both. */
template <typename T>
struct FactoredThirdOrder : ThirdOrderCoefficients
{
    FirstAndSecondOrder<T> factors;

    void copyCoefficientsFrom (const FactoredThirdOrder& other) noexcept
    {
        ThirdOrderCoefficients::copyCoefficientsFrom (other);
        factors.copyCoefficientsFrom (other.factors);
    }

    void clearState() noexcept { factors.clearState(); }
};

/** The continuous-time prototype of a first-order section, with s in rad/s:
    H(s) = (num1 s + num0) / (den1 s + den0). A new one is all zero. */
struct AnalogFirstOrder
{
    double num1 = 0.0, num0 = 0.0;
    double den1 = 0.0, den0 = 0.0;
};

/** Sections run in series: the first `count` sections of the vector. */
template <typename T>
struct BiquadCascade
{
    int32_t count = 0;
    std::vector<StateVariableSection<T>> sections;

    /** n identity sections with zero state. */
    void setSize (int n)
    {
        count = n > 0 ? n : 0;
        sections.assign ((size_t) count, StateVariableSection<T>());
    }

    /** Takes over the other cascade's count and coefficients; sections both have keep their state,
        added ones start at rest. Allocates only when the cascade grows beyond its capacity. */
    void copyCoefficientsFrom (const BiquadCascade& other)
    {
        count = other.count;
        sections.resize ((size_t) count);

        for (int i = 0; i < count; ++i)
            sections[(size_t) i].copyCoefficientsFrom (other.sections[(size_t) i]);
    }

    void clearState() noexcept
    {
        for (auto& s : sections)
            s.clearState();
    }
};
