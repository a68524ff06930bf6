/*
 * Turns an engine's current filter design into levels for display, and hands out its learned
 * spectrum, error record and active network. Both curve queries share one evaluation, which leaves
 * complex responses in the engine's curve buffers for the caller to scale by the output gain and
 * convert to decibels. The quality setting decides whether the live engine or the main design
 * answers, and the live one is read under its design mutex.
 */
#include "dsp/engine/EQDsp.h"

#include <algorithm>
#include <cmath>

/*  What the processor's data queries read of an engine: the response curves for the display, the
    curve on the learn grid, the mean learned spectrum and the expression error. */

namespace
{
/** The display's level of a response point: 10 log10 of its squared magnitude, floored at 1e-7. */
double displayLevel (Complex h) noexcept
{
    // A response that is not finite becomes infinite power and so an infinite level. Without this
    // check a NaN would fall through std::max to the floor and look like silence.
    const double power = std::isfinite (h.real()) && std::isfinite (h.imag()) ? std::norm (h)
                                                                             : std::numeric_limits<double>::infinity();
    // The floor of 1e-7 corresponds to -70 dB; a magnitude of 0.5 has power 0.25 and gives about
    // -6 dB.
    return 10.0 * std::log10 (std::max (1.0e-7, power));
}
} // namespace

template <typename T>
size_t EQEngine<T>::evaluateDesign (const FrequencyGrid& grid, size_t maxPoints, bool beforeFilters)
{
    // Limiting n to the reserved capacity keeps the resize of the response from allocating. An
    // empty grid gives 0 points.
    const size_t n = std::min ({ grid.size(), maxPoints, curves.response.capacity() });
    curves.response.resize (n);
    curves.responseBeforeFilters.resize (n);
    // When the second curve is not wanted, responseBeforeFilters holds no values of this
    // evaluation and must not be read.
    Complex* second = beforeFilters ? curves.responseBeforeFilters.data() : nullptr;

    if (quality == qualityLive)
    {
        // The lock covers both the design of the waiting bands and the evaluation, so the network
        // cannot change between them under another holder of this mutex.
        const RecursiveMutex::ScopedLock designing (liveEngine.designMutex);
        liveEngine.designWaitingBands();
        liveEngine.designNetwork.computeResponse (grid, curves.response.data(), second, n, false, true);
    }
    else
    {
        mainDesign.computeResponse (grid, curves.response.data(), second, n, false, mainDesign.analogResponse);
    }

    return n;
}

template <typename T>
size_t EQEngine<T>::getResponseCurves (double* out, size_t maxPoints)
{
    const size_t n = evaluateDesign (curves.requestedGrid, maxPoints, true);

    for (size_t i = 0; i < n; ++i)
    {
        // Two levels per point, whole response first, so out needs room for 2 x n values: 3 points
        // fill out[0] to out[5]. The gain goes in before the conversion, so the floor applies to
        // the level after gain.
        out[2 * i] = displayLevel (curves.response[i] * outputGain);
        out[2 * i + 1] = displayLevel (curves.responseBeforeFilters[i] * outputGain);
    }

    return n;
}

template <typename T>
size_t EQEngine<T>::getMagnitudeCurveDb (double* out, size_t maxPoints)
{
    const size_t n = evaluateDesign (curves.learnGrid, maxPoints, false);

    for (size_t i = 0; i < n; ++i)
        out[i] = displayLevel (curves.response[i] * outputGain);

    return n;
}

template <typename T>
size_t EQEngine<T>::getAccumulatedSpectrum (double* out, size_t capacity) const noexcept
{
    const size_t n = learnAccumulator.size();

    // All or nothing: a buffer too small for every channel's bins is left untouched and 0 is
    // returned.
    if (n > capacity)
        return 0;

    // The accumulator holds sums over frames, so 4 frames give a scale of 0.25. With no frames yet
    // the result is n zeros rather than a division by zero.
    const float scale = accumulatedFrames != 0 ? 1.0f / (float) accumulatedFrames : 0.0f;

    for (size_t i = 0; i < n; ++i)
        out[i] = accumulatedFrames != 0 ? (double) (learnAccumulator[i] * scale) : 0.0;

    return n;
}

template <typename T>
ExpressionError EQEngine<T>::takeExpressionErrorRecord() noexcept
{
    if (quality == qualityLive)
        return liveEngine.takeExpressionErrorRecord();

    return mainDesign.scope.takeErrorRecord();
}

template <typename T>
const EQFilterNetwork<T>& EQEngine<T>::getProcessingNetwork() const noexcept
{
    // The choice follows the quality at the time of the call, so a reference kept across a quality
    // change may name the network no longer in use.
    return quality == qualityLive ? liveEngine.currentNetwork : mainNetwork;
}

// The template bodies are defined in this source file, so a method added here needs an
// instantiation for both sample types to be linkable from elsewhere.
template size_t EQEngine<double>::evaluateDesign (const FrequencyGrid&, size_t, bool);
template size_t EQEngine<double>::getResponseCurves (double*, size_t);
template size_t EQEngine<double>::getMagnitudeCurveDb (double*, size_t);
template size_t EQEngine<double>::getAccumulatedSpectrum (double*, size_t) const noexcept;
template ExpressionError EQEngine<double>::takeExpressionErrorRecord() noexcept;
template const EQFilterNetwork<double>& EQEngine<double>::getProcessingNetwork() const noexcept;
template size_t EQEngine<S_Sample>::evaluateDesign (const FrequencyGrid&, size_t, bool);
template size_t EQEngine<S_Sample>::getResponseCurves (double*, size_t);
template size_t EQEngine<S_Sample>::getMagnitudeCurveDb (double*, size_t);
template size_t EQEngine<S_Sample>::getAccumulatedSpectrum (double*, size_t) const noexcept;
template ExpressionError EQEngine<S_Sample>::takeExpressionErrorRecord() noexcept;
template const EQFilterNetwork<S_Sample>& EQEngine<S_Sample>::getProcessingNetwork() const noexcept;

//==================================================================================================
void EQDsp::updateDisplayResponse()
{
    forEachEngineInUse ([] (auto& engine)
    {
        // This leaves only the lambda; the remaining engines are still visited.
        if (engine.quality != qualityLive)
            return;

        auto& live = engine.liveEngine;
        const RecursiveMutex::ScopedLock designing (live.designMutex);
        live.designWaitingBands();
        live.designNetwork.updateResponse();
    });
}
