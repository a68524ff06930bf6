#include "DspScenario.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
/** The benchmark scenario's bands at a network rate, with the tilt cascade on. */
std::unique_ptr<EQFilterNetwork<S_Sample>> scenarioNetwork (double rate)
{
    auto network = std::make_unique<EQFilterNetwork<S_Sample>>();
    network->prepare (1, 1, rate);
    designScenarioBands (*network);
    designScenarioTilt (*network);

    network->autoGainOn = true;
    return network;
}

/** What follows a design of a main network on the audio thread that changed its bands or tilt
    (the measure taken afresh), and one that left them as they were (the last measure serves). */
void autoGainUpdate (benchmark::State& state)
{
    auto network = scenarioNetwork (192000.0);
    const bool afresh = state.range (0) != 0;

    for (auto _ : state)
    {
        if (afresh)
            network->lastMeasure.valid = false;

        network->updateResponse();
        benchmark::DoNotOptimize (network->autoGainFactor);
    }
}

/** Both evaluations of the "Live" rebuild on its kernel grid (M / 2 + 1 points at the host rate). */
void liveKernelGridEvaluations (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int halfSize = (int) state.range (1);
    auto network = scenarioNetwork (rate);

    std::vector<double> frequencies ((size_t) halfSize + 1);

    for (size_t k = 0; k < frequencies.size(); ++k)
        frequencies[k] = (double) k * rate / (2.0 * halfSize);

    FrequencyGrid grid;
    grid.build (frequencies, rate);
    std::vector<Complex> digital (grid.size()), analog (grid.size());

    for (auto _ : state)
    {
        network->computeResponse (grid, digital, nullptr, true, false);
        network->computeResponse (grid, analog, nullptr, true, true);
        benchmark::DoNotOptimize (digital.data());
        benchmark::DoNotOptimize (analog.data());
    }
}
} // namespace

BENCHMARK (autoGainUpdate)->ArgName ("afresh")->Arg (1)->Arg (0);
BENCHMARK (liveKernelGridEvaluations)->Args ({ 48000, 144 })->Args ({ 192000, 576 });
