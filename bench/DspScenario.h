#pragma once

#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/engine/SampleTypes.h"

#include <benchmark/benchmark.h>

#include <random>
#include <type_traits>
#include <vector>

/** Uniform noise in [-0.5, 0.5), drawn independently for each channel. */
template <typename T>
T noiseSample (std::mt19937& generator)
{
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);

    if constexpr (std::is_same<T, S_Sample>::value)
    {
        const double left = uniform (generator);
        return S_Sample (left, uniform (generator));
    }
    else
    {
        return uniform (generator);
    }
}

/** n noise samples, the same on every run. */
template <typename T>
std::vector<T> noiseSignal (size_t n, unsigned seed = 1)
{
    std::mt19937 generator (seed);
    std::vector<T> signal (n);

    for (auto& s : signal)
        s = noiseSample<T> (generator);

    return signal;
}

/** The "per_frame" counter: the time of one iteration divided by the frames it processed. */
inline benchmark::Counter perFrame (double framesPerIteration)
{
    return benchmark::Counter (framesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The benchmark scenario's bands, designed straight into a network at its own rate: +6 dB low
    shelf at 100 Hz, +4 dB bell at 1 kHz, +6 dB high shelf at 10 kHz, all three boosting. */
template <typename T>
void designScenarioBands (EQFilterNetwork<T>& network)
{
    const double rate = network.sampleRate;
    auto& bands = network.bandSections.sections;
    designLowShelf (bands[0], network.bandAnalog[0], 2.0, 0.47, 100.0 / rate, rate);
    designPeak (bands[1], network.bandAnalog[1], 1.585, 0.6, 1000.0 / rate, rate);
    designHighShelf (bands[2], network.bandAnalog[2], 2.0, 0.5, 10000.0 / rate, rate);
    network.bandEnableMask = network.bandAnalogMask = network.bandBoostMask = 7u;
}

/** A tilt cascade of three gentle boosting shelves, switched on. */
template <typename T>
void designScenarioTilt (EQFilterNetwork<T>& network)
{
    const double rate = network.sampleRate;
    network.tiltOn = true;
    network.tiltBoostMask = 7u;

    for (int i = 0; i < 3; ++i)
        designHighShelf (network.tiltSections.sections[(size_t) i], network.tiltAnalog[(size_t) i], 1.2, 0.43, 0.002 * (i + 1), rate);
}

/** The scenario's high-pass: "Normal" at 30 Hz, switched on and at rest. */
template <typename T>
void designScenarioHighPass (EQFilterNetwork<T>& network)
{
    network.designHighPass (true, highPassNormal, 30.0 / network.sampleRate);
    network.hpFade.restAt (true);
}

/** Parameter changes as the audio thread applies them, one per iteration: the three bands
    redesigned at 100 Hz, 1 kHz and 10 kHz (the middle one narrow) with a gain that sweeps
    0.5 ... 3. Three designs per item. */
inline void runBandRedesigns (benchmark::State& state, EQFilterNetwork<S_Sample>& network)
{
    const double rate = network.sampleRate;
    const double low = 100.0 / rate, mid = 1000.0 / rate, high = 10000.0 / rate;
    double gain = 1.5;

    for (auto _ : state)
    {
        gain = gain > 3.0 ? 0.5 : gain * 1.01;
        network.designBand (0, 0, false, low, gain);
        network.designBand (1, 1, false, mid, gain);
        network.designBand (2, 0, false, high, gain);
        benchmark::DoNotOptimize (network.bandSections.sections[2].b0);
    }

    state.SetItemsProcessed (3 * state.iterations());
}
