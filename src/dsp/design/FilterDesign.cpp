#include "dsp/design/FilterDesign.h"
#include "dsp/design/Angles.h"

#include "dsp/design/OperatingLimits.h"

#include <cmath>

namespace
{
using angles::pi;

using operatingLimits::atLowestDesignFrequency;

/** A normalised second-order prototype, design frequency at 1 rad/s. */
struct Prototype
{
    double n2, n1, n0, d2, d1, d0;
};

/** The prewarped bilinear transform of p with constant k.

    Where both s^2 terms vanish (a first-order or constant prototype) or k is 0 (at or above half
    the rate), the general second-order result has a pole at z = -1 cancelled by a zero there. The
    same transfer function is written without that factor: a first-order section, or a plain gain. */
void bilinear (BiquadCoefficients& c, const Prototype& p, double k) noexcept
{
    const bool firstOrder = p.n2 == 0.0 && p.d2 == 0.0;
    const bool constant = k == 0.0 || (firstOrder && p.n1 == 0.0 && p.d1 == 0.0);

    if (constant)
    {
        c.setGain (p.n0 / p.d0);
        return;
    }

    if (firstOrder)
    {
        const double m = p.d1 * k + p.d0;
        c.b0 = (p.n1 * k + p.n0) / m;
        c.b1 = (p.n0 - p.n1 * k) / m;
        c.b2 = 0.0;
        c.a0 = 1.0;
        c.minusA1 = -(p.d0 - p.d1 * k) / m;
        c.minusA2 = 0.0;
        return;
    }

    const double k2 = k * k;
    const double m = p.d2 * k2 + p.d1 * k + p.d0;
    c.b0 = (p.n2 * k2 + p.n1 * k + p.n0) / m;
    c.b1 = 2.0 * (p.n0 - p.n2 * k2) / m;
    c.b2 = (p.n2 * k2 - p.n1 * k + p.n0) / m;
    c.a0 = 1.0;
    c.minusA1 = -2.0 * (p.d0 - p.d2 * k2) / m;
    c.minusA2 = -(p.d2 * k2 - p.d1 * k + p.d0) / m;
}

/** Stores p denormalised for design frequency f at the rate, so it evaluates at s in rad/s. */
void storePrototype (AnalogSection& a, const Prototype& p, double f, double rate) noexcept
{
    const double w = 2.0 * pi * atLowestDesignFrequency (f) * rate;
    a.num2 = p.n2 / (w * w);
    a.num1 = p.n1 / w;
    a.num0 = p.n0;
    a.den2 = p.d2 / (w * w);
    a.den1 = p.d1 / w;
    a.den0 = p.d0;
}
} // namespace

double bilinearConstant (double f) noexcept
{
    // At 0 the constant would be infinite, below 0 negative: poles outside the unit circle.
    f = atLowestDesignFrequency (f);
    return 2.0 * pi * f < pi ? 1.0 / std::tan (pi * f) : 0.0;
}

void designFromPrototype (BiquadCoefficients& section,
                          AnalogSection& prototype,
                          double n2,
                          double n1,
                          double n0,
                          double d2,
                          double d1,
                          double d0,
                          double f,
                          double rate)
{
    const Prototype p { n2, n1, n0, d2, d1, d0 };
    bilinear (section, p, bilinearConstant (f));
    storePrototype (prototype, p, f, rate);
}

void designFromPrototype (BiquadCoefficients& section,
                          double n2,
                          double n1,
                          double n0,
                          double d2,
                          double d1,
                          double d0,
                          double f) noexcept
{
    bilinear (section, { n2, n1, n0, d2, d1, d0 }, bilinearConstant (f));
}

void designFirstOrderLowPass (FirstOrderCoefficients& section, double f) noexcept
{
    const double k = bilinearConstant (f);

    if (k > 0.0)
    {
        section.b0 = section.b1 = 1.0 / (k + 1.0);
        section.feedback = (k - 1.0) / (k + 1.0);
    }
    else
    {
        section.b0 = 1.0;
        section.b1 = section.feedback = 0.0;
    }
}

void designFirstOrderHighPass (FirstOrderCoefficients& section, double f) noexcept
{
    const double k = bilinearConstant (f);

    if (k > 0.0)
    {
        section.b0 = k / (k + 1.0);
        section.b1 = -k / (k + 1.0);
        section.feedback = (k - 1.0) / (k + 1.0);
    }
    else
    {
        section.b0 = section.b1 = section.feedback = 0.0;
    }
}

void designSecondOrderHighPass (BiquadCoefficients& c, double f, double twoQ) noexcept
{
    c.a0 = 1.0;
    f = atLowestDesignFrequency (f); // at 0 a double pole at z = 1

    if (! (f < 0.5))
    {
        c.b0 = c.b1 = c.b2 = c.minusA1 = c.minusA2 = 0.0;
        return;
    }

    const double w = 2.0 * pi * f;
    const double alpha = std::sin (w) / twoQ;
    const double cosW = std::cos (w);
    const double m = 1.0 + alpha;
    c.b0 = (1.0 + cosW) / 2.0 / m;
    c.b1 = -(1.0 + cosW) / m;
    c.b2 = c.b0;
    c.minusA1 = 2.0 * cosW / m;
    c.minusA2 = -(1.0 - alpha) / m;
}

void designPeak (BiquadCoefficients& section, AnalogSection& prototype, double gain, double q, double f, double rate)
{
    const double a = std::sqrt (gain);

    // The digital bell is narrowed towards half the rate, where the bilinear transform widens it.
    const double c = std::cos (pi * f);
    const double qe = q * 1.5 * c * (1.0 + c) / (1.0 + 2.0 * c);

    if (qe > 0.0)
        bilinear (section, { 1.0, a / qe, 1.0, 1.0, 1.0 / (a * qe), 1.0 }, bilinearConstant (f));
    else
        section.setIdentity();

    if (q > 0.0)
        storePrototype (prototype, { 1.0, a / q, 1.0, 1.0, 1.0 / (a * q), 1.0 }, f, rate);
    else
        prototype.setIdentity();
}

void designHighShelf (BiquadCoefficients& section,
                      AnalogSection& prototype,
                      double gain,
                      double q,
                      double f,
                      double rate)
{
    const double a = std::sqrt (gain);
    const double sqrtA = std::sqrt (a);

    if (f >= 0.39 || std::isnan (f))
    {
        section.setIdentity();
    }
    else
    {
        // R corrects the shelf's slope near half the rate; it equals q at low frequencies.
        const double w = 2.0 * pi * atLowestDesignFrequency (f);
        const double sinW = std::sin (w);
        const double r = std::sqrt (a * sinW / (a * w / (q * q) + (w - sinW) * (a - 1.0) * (a - 1.0)));

        if (r > 0.0)
        {
            const double p = sqrtA / r;
            bilinear (section, { a * a, a * p, a, 1.0, p, a }, bilinearConstant (f));
        }
        else
        {
            section.setIdentity();
        }
    }

    if (q > 0.0)
        storePrototype (prototype, { a * a, a * sqrtA / q, a, 1.0, sqrtA / q, a }, f, rate);
    else
        prototype.setIdentity();
}

void designLowShelf (BiquadCoefficients& section, AnalogSection& prototype, double gain, double q, double f, double rate)
{
    const double a = std::sqrt (gain);
    Prototype p { 0.0, 0.0, gain, 0.0, 0.0, 1.0 };

    if (q > 0.0)
    {
        const double pq = std::sqrt (a) / q;
        p = { a, a * pq, gain, a, pq, 1.0 };
    }

    bilinear (section, p, bilinearConstant (f));
    storePrototype (prototype, p, f, rate);
}

void makeBessel3Prototype (AnalogSection& firstOrder, AnalogSection& secondOrder) noexcept
{
    // s^3 + 6 s^2 + 15 s + 15 split into (s + 2.32...) and (s^2 + 3.67... s + 6.45...), then the
    // frequency scaled by 1.7556723686812092 so that the cascade is 3 dB down at 1 rad/s.
    firstOrder = { 0.0, 0.0, 1.0, 0.0, 1.0, 2.32218535462609 };
    secondOrder = { 0.0, 0.0, 15.0, 1.0, 3.67781464537391, 6.45943269348337 };

    for (auto* s : { &firstOrder, &secondOrder })
    {
        s->num2 /= 0.32442405759485027;
        s->den2 /= 0.32442405759485027;
        s->num1 /= 0.5695823536547198;
        s->den1 /= 0.5695823536547198;
    }
}

std::vector<AnalogSection> makeBessel3Prototype()
{
    std::vector<AnalogSection> sections (2);
    makeBessel3Prototype (sections[0], sections[1]);
    return sections;
}

void makeChebyshevPrototype (std::vector<AnalogSection>& out, int n)
{
    out.clear();

    if (n <= 0)
        return;

    // 1 / epsilon for a ripple of 10 log10 (1 + epsilon^2) = 0.05 dB.
    const double order = 2.0 * n;
    const double mu = std::asinh (9.293000365274168) / order;

    for (int k = 1; k <= n; ++k)
    {
        const double theta = (2.0 * k - 1.0) * (pi / 2.0) / order;
        const double sigma = -std::sin (theta) * std::sinh (mu);
        const double omega = std::cos (theta) * std::cosh (mu);
        const double p2 = omega * omega + sigma * sigma;
        out.push_back ({ 0.0, 0.0, p2, 1.0, -2.0 * sigma, p2 });
    }
}
