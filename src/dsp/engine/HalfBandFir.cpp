/*
 * Computes windowed-sinc half-band kernels and runs them as two phases, one multiplying by the
 * centre tap and the other summing the remaining non-zero taps. The design call must come first,
 * since it sets the taps and history that the block calls use. These then work in chunks of at
 * most the history's spare entries: store the input, read the windows, settle the history. The
 * decimator borrows the interpolator's taps and history for the odd inputs and sends the even ones
 * through its own delay, so both must advance by the same count.
 */
#include "dsp/engine/HalfBandFir.h"
#include "dsp/design/Angles.h"
#include "platform/SharedTables.h"

#include <algorithm>
#include <cmath>

namespace
{
using angles::pi;

/** The 7-term Blackman-Harris window at t = i / (N - 1). */
double blackmanHarris7 (double t) noexcept
{
    constexpr double a0 = 0.2712203605850388, a1 = -0.4334446123274422, a2 = 0.2180041228929303,
                     a3 = -0.06578534329560609, a4 = 0.01076186730534183, a5 = -0.0007700127105808265,
                     a6 = 1.368088305992921e-05;
    // The coefficients alternate in sign, so at t = 0.5, where the cosines are +1 and -1 in turn,
    // their magnitudes add up to 1: the centre tap is left unattenuated.
    const double w = 2.0 * pi * t;
    return a0 + a1 * std::cos (w) + a2 * std::cos (2.0 * w) + a3 * std::cos (3.0 * w) + a4 * std::cos (4.0 * w)
         + a5 * std::cos (5.0 * w) + a6 * std::cos (6.0 * w);
}

/** sin(pi x) / (pi x) at half the sampling rate's spacing; exactly 0 at the other integers. */
double halfBandSinc (double x) noexcept
{
    if (x == 0.0)
        return 1.0;

    // Tested rather than computed, because sin (pi x) in floating point leaves a tiny residue at
    // integers. The exact zeros are what lets design() drop these taps without changing the
    // filter.
    if (std::floor (x) == x)
        return 0.0;

    return std::sin (pi * x) / (pi * x);
}
/** The N taps, normalised to 1 at DC. */
std::vector<double> normalisedKernel (uint32_t numTaps)
{
    // A whole number for odd N, so taps an even distance from the centre get an integer argument
    // below. N = 1 would divide by zero in the window's position; design() refuses it beforehand.
    const double centre = (double) (numTaps - 1) / 2.0;
    std::vector<double> kernel (numTaps, 0.0);

    for (uint32_t i = 0; i < numTaps; ++i)
        kernel[i] = halfBandSinc (((double) i - centre) * 0.5) * blackmanHarris7 ((double) i / (double) (numTaps - 1));

    double sum = 0.0;

    for (double h : kernel)
        sum += h;

    for (double& h : kernel)
        h /= sum;

    return kernel;
}
} // namespace

//==================================================================================================
template <typename T>
bool HalfBandFir<T>::design (uint32_t numTaps, double gain)
{
    if (numTaps < 3 || numTaps % 2 == 0)
        return false;

    // Every engine designs the same few lengths, each tap seven cosines and a sine: the process
    // makes each length once.
    static SharedTables<uint32_t, std::vector<double>> kernels;
    // The shared table is keyed by length alone, so it must stay free of the gain, which is
    // applied to the taps taken from it below.
    kernel = *kernels.get (numTaps, [numTaps] { return normalisedKernel (numTaps); });

    centreTap = kernel[numTaps >> 1] * gain;

    // The centre lies on an even index when bit 1 of N is clear (N = 4m + 1): the other phase is
    // then the odd taps; otherwise it is the even taps.
    const uint32_t firstOther = (numTaps & 2u) == 0 ? 1u : 0u;
    std::vector<double> other;

    // For 345 taps the centre is index 172 and this takes 1, 3 ... 343, 172 taps; for 47 the
    // centre is 23 and it takes 0, 2 ... 46, 24 taps.
    for (uint32_t i = firstOther; i < numTaps; i += 2)
        other.push_back (kernel[i] * gain);

    const uint32_t historyLength = (numTaps >> 1) + 1;
    polyphase.setTaps (other.data(), (uint32_t) other.size(), historyLength);
    polyphase.clearHistory();
    return true;
}

template <typename T>
template <typename Outputs>
void HalfBandFir<T>::interpolate (const T* input, T* output, int numFrames, Outputs&& makeOutputs) noexcept
{
    while (numFrames > 0)
    {
        // 70 frames run as 32, 32 and 6. Output advances twice as fast as input, so the buffers
        // must not overlap: a chunk's outputs would overwrite inputs not yet read.
        const uint32_t n = (uint32_t) std::min (numFrames, (int) KernelBuffer<T>::spareEntries);
        polyphase.storeBlock (input, n);
        makeOutputs (output, n);
        polyphase.settleBlock (n);
        input += n;
        output += 2 * n;
        numFrames -= (int) n;
    }
}

template <typename T>
void HalfBandFir<T>::upsample (const T* input, T* output, int numFrames) noexcept
{
    interpolate (input, output, numFrames, [this] (T* pairs, uint32_t n) noexcept
                 {
                     const uint32_t centreOffset = polyphase.historyLength >> 1;

                     for (uint32_t j = 0; j < n; ++j)
                         pairs[2 * j] = polyphase.window (j)[centreOffset] * centreTap;

                     polyphase.sumWindows (pairs + 1, 2, n);
                 });
}

template <typename T>
void HalfBandFir<T>::zeroStuff (const T* input, T* output, int numFrames) noexcept
{
    interpolate (input, output, numFrames, [this] (T* pairs, uint32_t n) noexcept
                 {
                     const uint32_t centreOffset = polyphase.historyLength >> 1;

                     for (uint32_t j = 0; j < n; ++j)
                     {
                         // Twice the sample followed by a zero averages to the sample itself,
                         // which keeps the level at DC.
                         pairs[2 * j] = polyphase.window (j)[centreOffset] * 2.0;
                         pairs[2 * j + 1] = T();
                     }
                 });
}

//==================================================================================================
template <typename T>
bool HalfBandDecimator<T>::design (uint32_t numTaps, double gain)
{
    if (! fir.design (numTaps, gain))
        return false;

    const uint32_t p = fir.getNumPolyphaseTaps();
    centreTap = fir.centreTap;

    // With P = 24 the odd-phase taps span inputs 2i + 1 down to 2i - 45, centred on 2i - 22: the
    // even sample 11 places back, and (25 >> 1) - 1 = 11.
    if (! evenPhaseDelay.setLength (((p + 1) >> 1) - 1))
        return false;

    evenPhaseDelay.reset();
    return true;
}

template <typename T>
void HalfBandDecimator<T>::downsample (const T* input, T* output, int numFrames) noexcept
{
    auto& history = fir.polyphase;

    while (numFrames > 0)
    {
        const uint32_t n = (uint32_t) std::min (numFrames, (int) KernelBuffer<T>::spareEntries);

        for (uint32_t i = 0; i < n; ++i)
            evens[i] = input[2 * i];

        evenPhaseDelay.process (evens, (int) n);
        history.storeBlock (input + 1, n, 2);

        history.sumWindows (output, 1, n);

        // The output already holds the odd phase's sums, so the delayed even samples are added to
        // it, not written over it.
        for (uint32_t i = 0; i < n; ++i)
            output[i] = evens[i] * centreTap + output[i];

        history.settleBlock (n);
        input += 2 * n;
        output += n;
        numFrames -= (int) n;
    }
}

template <typename T>
void HalfBandDecimator<T>::follow (const T* input, int numFrames) noexcept
{
    auto& history = fir.polyphase;

    while (numFrames > 0)
    {
        const uint32_t n = (uint32_t) std::min (numFrames, (int) KernelBuffer<T>::spareEntries);

        for (uint32_t i = 0; i < n; ++i)
            evens[i] = input[2 * i];

        // Only the delay's state matters here, so nothing is read back; the history likewise is
        // stored and settled without summing its windows.
        evenPhaseDelay.write (evens, (int) n);
        history.storeBlock (input + 1, n, 2);
        history.settleBlock (n);
        input += 2 * n;
        numFrames -= (int) n;
    }
}

template <typename T>
void HalfBandDecimator<T>::reset() noexcept
{
    fir.reset();
    evenPhaseDelay.reset();
}

// The template bodies are visible only here, and the header declares these four extern: another
// sample type needs its line in both places.
template class HalfBandFir<double>;
template class HalfBandFir<S_Sample>;
template class HalfBandDecimator<double>;
template class HalfBandDecimator<S_Sample>;
