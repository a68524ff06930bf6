#pragma once

#include "dsp/engine/SampleTypes.h"
#include "support/TestSignals.h"

#include <cstddef>
#include <vector>

namespace testenv
{
/** A signal of one sample type. */
template <typename T>
using Signal = std::vector<T>;

/** A sample of type T from two channel values; a mono sample takes the left one. */
template <typename T>
T sampleOf (double left, double right);

template <>
inline double sampleOf<double> (double left, double) { return left; }

template <>
inline S_Sample sampleOf<S_Sample> (double left, double right) { return S_Sample (left, right); }

/** n samples of uniform noise in [-1, 1): the left channel from `seed`, the right one from
    seed + 1, the same on every run. */
template <typename T>
std::vector<T> noiseSignal (size_t n, unsigned seed)
{
    const auto left = uniformNoise (n, seed);
    const auto right = uniformNoise (n, seed + 1);
    std::vector<T> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = sampleOf<T> (left[i], right[i]);
    return x;
}

/** One channel of a signal of either sample type. */
template <typename T>
std::vector<double> channelOf (const std::vector<T>& x, int channel)
{
    std::vector<double> values;
    values.reserve (x.size());
    for (const auto& s : x)
        values.push_back (SampleTraits<T>::channel (s, channel));
    return values;
}
} // namespace testenv
