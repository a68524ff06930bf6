#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace testenv
{
/** n values uniformly drawn from [-1, 1), the same for the same seed on every run. */
inline std::vector<double> uniformNoise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** n samples of a sine at hz for the rate, starting at phase 0. */
inline std::vector<double> sineTone (size_t n, double hz, double rate, double amplitude)
{
    std::vector<double> x (n);

    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin (6.283185307179586 * hz * (double) i / rate);

    return x;
}
} // namespace testenv
