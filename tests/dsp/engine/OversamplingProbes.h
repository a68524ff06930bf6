#pragma once

#include "dsp/engine/SampleTypes.h"

#include "support/SampleSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

/*  Signals and measurements for the oversampling filter tests, on both sample types. */
namespace probe
{
using testenv::pi;

using testenv::channelOf;

template <typename T>
T sample (double left, double right)
{
    return testenv::sampleOf<T> (left, right);
}

template <typename T>
std::vector<T> noise (size_t n, unsigned seed)
{
    return testenv::noiseSignal<T> (n, seed);
}

/** A sum of sines at the given frequencies (cycles per sample), on both channels (the right one
    phase-shifted). */
template <typename T>
std::vector<T> sines (size_t n, const std::vector<double>& frequencies, double amplitude = 0.25)
{
    std::vector<T> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        double left = 0.0, right = 0.0;
        for (size_t k = 0; k < frequencies.size(); ++k)
        {
            left += amplitude * std::sin (2.0 * pi * frequencies[k] * (double) i + 0.3 * (double) k);
            right += amplitude * std::cos (2.0 * pi * frequencies[k] * (double) i + 0.7 * (double) k);
        }
        x[i] = sample<T> (left, right);
    }
    return x;
}

template <typename T>
double channel (const T& s, int ch)
{
    return SampleTraits<T>::channel (s, ch);
}

/** A filter run as `run (input, output, numFrames)` over a whole signal in blocks of the given
    number of output frames; `inPerOut` and `outPerIn` give the rate change. */
template <typename T>
std::vector<T> runInBlocks (const std::function<void (const T*, T*, int)>& run,
                            const std::vector<T>& input,
                            size_t frames,
                            size_t inputPerFrame,
                            size_t outputPerFrame,
                            size_t blockFrames)
{
    std::vector<T> output (frames * outputPerFrame);
    for (size_t start = 0; start < frames; start += blockFrames)
    {
        const size_t n = std::min (blockFrames, frames - start);
        run (input.data() + start * inputPerFrame, output.data() + start * outputPerFrame, (int) n);
    }
    return output;
}

/** Bit-identical signals, channel by channel. */
template <typename T>
void expectIdentical (const std::vector<T>& actual, const std::vector<T>& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_TRUE (actual[i] == expected[i]) << what << ": sample " << i;
}

/** The largest difference over both channels from index `from` on. */
template <typename T>
double largestDifference (const std::vector<T>& a, const std::vector<T>& b, size_t from = 0)
{
    double largest = 0.0;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            largest = std::max (largest, std::abs (channel (a[i], ch) - channel (b[i], ch)));
    return largest;
}

/** The kernel's magnitude in dB at f cycles per sample. */
inline double kernelGainDb (const std::vector<double>& kernel, double f)
{
    std::complex<double> sum;
    for (size_t k = 0; k < kernel.size(); ++k)
        sum += kernel[k] * std::polar (1.0, -2.0 * pi * f * (double) k);
    return 20.0 * std::log10 (std::abs (sum));
}

/** y[i] = sum over k of kernel[k] x[i - k], zero before the start. */
inline std::vector<double> convolve (const std::vector<double>& kernel, const std::vector<double>& x)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k < kernel.size() && k <= i; ++k)
            y[i] += kernel[k] * x[i - k];
    return y;
}

/** The level in dB (relative to a full-scale sine of amplitude 1) of a mono signal from `from`
    on: its RMS times sqrt 2. */
inline double sineLevelDb (const std::vector<double>& y, size_t from)
{
    double power = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        power += y[i] * y[i];
    power /= (double) (y.size() - from);
    return 10.0 * std::log10 (2.0 * power + 1.0e-300);
}
} // namespace probe
