#pragma once

#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/FrequencyResponse.h"
#include "support/TestMath.h"

#include <cmath>
#include <memory>

/*  Point probes of designed sections for the band, filter and tilt design tests: every response
    is taken at a frequency in Hz, digitally at the section's own rate, or from the prototype. */
namespace probe
{
using testenv::pi;

inline double db (Complex h)
{
    return 20.0 * std::log10 (std::abs (h));
}

inline double dbOf (double gain)
{
    return 20.0 * std::log10 (gain);
}

using testenv::gainOf;

/** z^-1 at hz for a section running at rate. */
inline Complex zAt (double hz, double rate)
{
    return std::polar (1.0, -2.0 * pi * hz / rate);
}

inline Complex digital (const BiquadCoefficients& s, double hz, double rate)
{
    return biquadResponseAt (s, zAt (hz, rate));
}

inline Complex digital (const FirstOrderCoefficients& s, double hz, double rate)
{
    return firstOrderResponseAt (s, zAt (hz, rate));
}

inline Complex digital (const ThirdOrderCoefficients& s, double hz, double rate)
{
    return directThirdOrderResponseAt (s, zAt (hz, rate));
}

template <typename Prototype>
Complex analog (const Prototype& a, double hz)
{
    return analogResponseAt (a, 2.0 * pi * hz);
}

inline Complex analog (const std::vector<AnalogSection>& cascade, double hz)
{
    return analogCascadeResponseAt (cascade, 2.0 * pi * hz);
}

/** A network prepared at a processing rate (and a divisor to the host rate). */
template <typename T = double>
std::unique_ptr<EQFilterNetwork<T>> network (double rate, uint32_t divisor = 1)
{
    auto n = std::make_unique<EQFilterNetwork<T>>();
    n->prepare (divisor, 1, rate);
    return n;
}

/** The network's whole response at one frequency (auto gain left out). */
template <typename T>
Complex response (const EQFilterNetwork<T>& n, double hz, bool analogEvaluation)
{
    FrequencyGrid grid;
    grid.build (&hz, 1, n.sampleRate);
    Complex out;
    n.computeResponse (grid, &out, nullptr, 1, true, analogEvaluation);
    return out;
}
} // namespace probe
