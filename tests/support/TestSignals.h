#pragma once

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
} // namespace testenv
