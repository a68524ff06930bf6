/*
 * Turns lists of frequencies into grid points and evaluates filter sections at them. A grid holds
 * two views of each frequency at equal length, z for the digital sections and omega for the analog
 * prototypes, so it must be built before a response is asked for. The loops apply the header's
 * point-wise functions, and a third-order response is the product of its two factors at the same
 * z.
 */
#include "dsp/design/FrequencyResponse.h"
#include "dsp/design/Angles.h"

#include <algorithm>

namespace
{
using angles::twoPi;
}

void FrequencyGrid::build (const double* frequencies, size_t n, double rate)
{
    z.resize (n);
    omega.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        const double f = frequencies[i];
        // Only z is held at half the rate. At a rate of 48000, 12000 Hz gives 0.25 and the angle
        // -pi/2, while 30000 Hz gives 0.625, held at 0.5.
        const double normalised = std::min (f / rate, 0.5);

        // The Nyquist point exactly, so zeros placed there by a design vanish exactly.
        z[i] = normalised == 0.5 ? Complex (-1.0, 0.0) : std::polar (1.0, -twoPi * normalised);
        omega[i] = twoPi * f;
    }
}

void FrequencyGrid::reserve (size_t n)
{
    z.reserve (n);
    omega.reserve (n);
}

void FrequencyGrid::scaled (FrequencyGrid& result, const FrequencyGrid& source, double k)
{
    const size_t n = source.size();
    result.z.resize (n);
    result.omega.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        // The power is taken on the angle: with k = 2, a point at -pi/4 moves to -pi/2.
        result.z[i] = std::polar (std::abs (source.z[i]), k * std::arg (source.z[i]));
        result.omega[i] = k * source.omega[i];
    }
}

void biquadResponse (const BiquadCoefficients& section, const FrequencyGrid& grid, std::vector<Complex>& out)
{
    out.resize (grid.size());

    for (size_t i = 0; i < grid.size(); ++i)
        out[i] = biquadResponseAt (section, grid.z[i]);
}

void firstOrderResponse (const FirstOrderCoefficients& section, const FrequencyGrid& grid, std::vector<Complex>& out)
{
    out.resize (grid.size());

    for (size_t i = 0; i < grid.size(); ++i)
        out[i] = firstOrderResponseAt (section, grid.z[i]);
}

void thirdOrderResponse (const FirstOrderCoefficients& firstOrder,
                         const BiquadCoefficients& secondOrder,
                         const FrequencyGrid& grid,
                         std::vector<Complex>& out)
{
    out.resize (grid.size());

    for (size_t i = 0; i < grid.size(); ++i)
        out[i] = firstOrderResponseAt (firstOrder, grid.z[i]) * biquadResponseAt (secondOrder, grid.z[i]);
}

void analogCascadeResponse (const std::vector<AnalogSection>& cascade,
                            const FrequencyGrid& grid,
                            std::vector<Complex>& out)
{
    const size_t n = std::min (out.size(), grid.size());

    for (size_t i = 0; i < n; ++i)
        out[i] = analogCascadeResponseAt (cascade, grid.omega[i]);
}
