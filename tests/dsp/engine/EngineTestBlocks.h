#pragma once

#include "dsp/design/FilterSections.h"
#include "dsp/engine/SampleTypes.h"
#include "dsp/engine/SwitchFade.h"

#include "support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

/*  Blocks and signals for the engine's stage tests, on both sample types. */

/** A fade standing at `position`, as one in progress would. */
inline void placeFadeAt (SwitchFade& fade, uint32_t position)
{
    fade.restAt (false);
    fade.advance ((int) position, true);
}

/** A block of noise; on S_Sample the right channel gets its own noise. */
template <typename T>
SampleBlock<T> noiseBlock (unsigned seed, int count = 32);

template <>
inline SampleBlock<double> noiseBlock<double> (unsigned seed, int count)
{
    const auto noise = testenv::uniformNoise ((size_t) count, seed);
    SampleBlock<double> block;
    block.count = count;
    std::copy (noise.begin(), noise.end(), block.frames);
    return block;
}

template <>
inline SampleBlock<S_Sample> noiseBlock<S_Sample> (unsigned seed, int count)
{
    const auto left = noiseBlock<double> (seed, count);
    const auto right = noiseBlock<double> (seed + 1000, count);
    SampleBlock<S_Sample> block;
    block.count = count;

    for (int i = 0; i < count; ++i)
        block[i] = S_Sample (left[i], right[i]);

    return block;
}

template <typename T>
double largestDifference (const SampleBlock<T>& a, const SampleBlock<T>& b)
{
    double largest = a.count == b.count ? 0.0 : INFINITY;

    for (int i = 0; i < a.count; ++i)
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            largest = std::max (largest, std::abs (SampleTraits<T>::channel (a[i], ch) - SampleTraits<T>::channel (b[i], ch)));

    return largest;
}

template <typename T>
bool sameFrames (const SampleBlock<T>& a, const SampleBlock<T>& b)
{
    if (a.count != b.count)
        return false;

    for (int i = 0; i < a.count; ++i)
        if (a[i] != b[i])
            return false;

    return true;
}

template <typename T>
bool sameState (const BiquadState<T>& a, const BiquadState<T>& b)
{
    return a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2;
}

/** The same state held the same way. */
template <typename T>
bool sameState (const StateVariableState<T>& a, const StateVariableState<T>& b)
{
    if (a.onHistory != b.onHistory)
        return false;

    if (a.onHistory)
        return a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2;

    return a.band == b.band && a.low == b.low;
}

/** The same integrator values to within rounding, however each state is held: a history turns
    back into the integrators through sums of terms some thousand times their result. */
template <typename T>
bool sameIntegrators (const StateVariableState<T>& a, const StateVariableState<T>& b, double tolerance = 1e-10)
{
    T bandA, lowA, bandB, lowB;
    a.integrators (bandA, lowA);
    b.integrators (bandB, lowB);

    for (int channel = 0; channel < SampleTraits<T>::numChannels; ++channel)
    {
        const double values[4] = { SampleTraits<T>::channel (bandA, channel), SampleTraits<T>::channel (lowA, channel),
                                   SampleTraits<T>::channel (bandB, channel), SampleTraits<T>::channel (lowB, channel) };

        if (std::abs (values[0] - values[2]) > tolerance * (1.0 + std::abs (values[2]))
            || std::abs (values[1] - values[3]) > tolerance * (1.0 + std::abs (values[3])))
            return false;
    }

    return true;
}

/** Runs a signal through stage (block, index of the block's first frame) in blocks of at most
    blockSize frames and returns what comes out. */
template <typename T>
std::vector<T> runInBlocks (const std::vector<T>& input,
                            int blockSize,
                            const std::function<void (SampleBlock<T>&, size_t)>& stage)
{
    std::vector<T> output (input.size());

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        SampleBlock<T> block;
        block.count = (int) std::min ((size_t) blockSize, input.size() - start);
        std::copy (input.begin() + (long) start, input.begin() + (long) start + block.count, block.frames);
        stage (block, start);
        std::copy (block.begin(), block.end(), output.begin() + (long) start);
    }

    return output;
}

/** n frames of noise; on S_Sample the right channel gets its own noise. */
template <typename T>
std::vector<T> noiseSignal (size_t n, unsigned seed)
{
    const auto left = testenv::uniformNoise (n, seed);

    if constexpr (SampleTraits<T>::numChannels == 1)
    {
        return left;
    }
    else
    {
        const auto right = testenv::uniformNoise (n, seed + 1000);
        std::vector<T> x (n);

        for (size_t i = 0; i < n; ++i)
            x[i] = T (left[i], right[i]);

        return x;
    }
}

/** The ramp law: frame i of a fade that starts at position p0 towards the end has weight
    (p0 + i) / length, or 1 once there; a curved fade (a hand-over) takes that through the raised
    cosine. */
template <typename T>
std::vector<T> expectedFade (const std::vector<T>& from, const std::vector<T>& to, uint32_t length, uint32_t startPosition = 0, bool curved = false)
{
    std::vector<T> out (from.size());

    for (size_t i = 0; i < from.size(); ++i)
    {
        const double r = SwitchFade::shape (std::min (1.0, (double) (startPosition + i) / (double) length), curved);
        out[i] = to[i] * r + from[i] * (1.0 - r);
    }

    return out;
}

/** A hand-over's law: the curved fade from the start. */
template <typename T>
std::vector<T> expectedHandOver (const std::vector<T>& from, const std::vector<T>& to, uint32_t length)
{
    return expectedFade (from, to, length, 0, true);
}

/** A hand-over whose design from rest first settles unheard for `hold` frames: the curved
    fade from frame `hold` on. */
template <typename T>
std::vector<T> expectedHandOverAfter (const std::vector<T>& from, const std::vector<T>& to, uint32_t length, uint32_t hold)
{
    std::vector<T> out (from.size());

    for (size_t i = 0; i < from.size(); ++i)
    {
        const double r = i < hold ? 0.0 : SwitchFade::shape (std::min (1.0, (double) (i - hold) / (double) length), true);
        out[i] = to[i] * r + from[i] * (1.0 - r);
    }

    return out;
}

/** The largest difference between two signals over every channel. */

template <typename T>
double largestDifference (const std::vector<T>& a, const std::vector<T>& b)
{
    double largest = a.size() == b.size() ? 0.0 : INFINITY;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            largest = std::max (largest, std::abs (SampleTraits<T>::channel (a[i], ch) - SampleTraits<T>::channel (b[i], ch)));

    return largest;
}

/** Amplitude and phase lag (radians, within half a period) of the component at hz of x, found by
    correlation with a sine and a cosine over the last whole periods that fit in the second half
    of x: for x[i] = g sin (2 pi hz i / rate - lag) it gives g and lag. */
struct ToneMeasure
{
    double amplitude, lag;
};

inline ToneMeasure measureTone (const std::vector<double>& x, double hz, double rate)
{
    constexpr double twoPi = 6.283185307179586;
    const size_t n = x.size();
    const size_t periods = (size_t) std::floor ((double) (n / 2) * hz / rate);
    const size_t length = std::max<size_t> (1, (size_t) std::llround ((double) periods * rate / hz));
    double s = 0.0, c = 0.0;

    for (size_t i = n - length; i < n; ++i)
    {
        const double phase = twoPi * hz * (double) i / rate;
        s += x[i] * std::sin (phase);
        c += x[i] * std::cos (phase);
    }

    return { 2.0 * std::hypot (s, c) / (double) length, std::remainder (-std::atan2 (c, s), twoPi) };
}

inline std::vector<double> sineSignal (size_t n, double hz, double rate, double amplitude = 1.0)
{
    return testenv::sineTone (n, hz, rate, amplitude);
}
