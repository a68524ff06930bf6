#include "DspScenario.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
/** One parameter change as the audio thread applies it in "Full": a band redesign under each
    built-in model, with (range 1 = 1) or without the auto-gain update that follows it. */
void bandDesign (benchmark::State& state)
{
    auto network = std::make_unique<EQFilterNetwork<S_Sample>>();
    network->prepare (4, 1, 192000.0);
    network->model = (int32_t) state.range (0);
    network->autoGainOn = state.range (1) != 0;
    network->lagOn = true;
    runBandRedesigns (state, *network);
}

/** The high-pass, steep low-pass and both tilt forms, without the auto-gain update. */
void filterAndTiltDesign (benchmark::State& state)
{
    auto network = std::make_unique<EQFilterNetwork<S_Sample>>();
    network->prepare (4, 1, 192000.0);
    double gain = 1.1;

    for (auto _ : state)
    {
        gain = gain > 1.5 ? 0.7 : gain * 1.01;
        network->designHighPass (true, highPassNormal, 30.0 / 192000.0);
        network->designLowPass (true, lowPassSteep, 18000.0 / 192000.0);
        network->designTilt (true, tiltNormal, 650.0 / 192000.0, gain);
        network->designTilt (true, tiltVShape, 650.0 / 192000.0, gain);
        benchmark::DoNotOptimize (network->tiltSections.sections[1].b0);
    }

    state.SetItemsProcessed (4 * state.iterations());
}
} // namespace

BENCHMARK (bandDesign)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 } });
BENCHMARK (filterAndTiltDesign);
