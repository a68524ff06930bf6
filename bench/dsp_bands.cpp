#include "DspScenario.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

/*  The filter network's stages on blocks of 32 frames at the processing rate of "Full" at 48 kHz
    with 4x oversampling (192 kHz). The counter "per_frame" is the cost of one frame at that rate;
    one host frame costs four of them. */

namespace
{
constexpr double processingRate = 192000.0;

/** The scenario's bands and tilt. Every section boosts, so with the EQ saturation on the band
    stage splits off the boost difference. */
template <typename T>
std::unique_ptr<EQFilterNetwork<T>> scenarioNetwork (bool eqSaturation)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (4, 1, processingRate);
    designScenarioBands (*network);
    designScenarioTilt (*network);
    network->saturation.eqSaturationOn = eqSaturation;
    return network;
}

/** Feeds blocks of noise to stage (block) for as long as the benchmark runs. */
template <typename T, typename Stage>
void runOnNoise (benchmark::State& state, Stage&& stage)
{
    constexpr int blockFrames = 32, sourceBlocks = 64;
    const auto source = noiseSignal<T> ((size_t) (blockFrames * sourceBlocks));

    SampleBlock<T> block;
    int next = 0;

    for (auto _ : state)
    {
        block.count = blockFrames;
        const T* from = source.data() + next * blockFrames;

        for (int i = 0; i < blockFrames; ++i)
            block[i] = from[i];

        stage (block);
        benchmark::DoNotOptimize (block.frames);
        next = (next + 1) % sourceBlocks;
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    state.counters["per_frame"] = perFrame (blockFrames);
}

/** The band and tilt stage alone. */
template <typename T>
void bandStage (benchmark::State& state)
{
    auto network = scenarioNetwork<T> (state.range (0) != 0);
    SampleBlock<T> boostDifference;
    bool split = false;

    runOnNoise<T> (state, [&] (SampleBlock<T>& block) {
        network->processBands (block, boostDifference, split);
        benchmark::DoNotOptimize (boostDifference.frames);
    });
}

/** The band and tilt stage while a knob moves: every block the bell gets new coefficients, as a
    drag's smoothing gives it, so each block pays for taking a new set over. */
template <typename T>
void bandStageWhileMoving (benchmark::State& state)
{
    auto network = scenarioNetwork<T> (false);
    SampleBlock<T> boostDifference;
    bool split = false;
    int step = 0;

    runOnNoise<T> (state, [&] (SampleBlock<T>& block) {
        const double gain = 1.585 * (1.0 + 0.001 * (step++ % 64));
        designPeak (network->bandSections.sections[1], network->bandAnalog[1], gain, 0.6, 1000.0 / processingRate, processingRate);
        network->processBands (block, boostDifference, split);
    });
}

/** The "Full" chain of one network with the scenario's high-pass: bands and tilt, output stage,
    EQ saturation, high-/low-pass. Arguments: output model, EQ saturation. */
template <typename T>
void chain (benchmark::State& state)
{
    auto network = scenarioNetwork<T> (state.range (1) != 0);
    designScenarioHighPass (*network);
    network->saturation.outputModel = (int32_t) state.range (0);
    network->saturation.outputDrive = NetworkSaturation<T>::driveForDecibels (6.0); // the default

    runOnNoise<T> (state, [&] (SampleBlock<T>& block) { network->processChain (block); });
}

/** The output stage alone, one model (argument) at the default drive, on the scenario's level. */
template <typename T>
void outputStage (benchmark::State& state)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (4, 1, processingRate);
    network->reset();
    network->saturation.outputModel = (int32_t) state.range (0);
    network->saturation.outputDrive = NetworkSaturation<T>::driveForDecibels (6.0);

    runOnNoise<T> (state, [&] (SampleBlock<T>& block) { network->processOutStage (block); });
}

/** The EQ saturation alone, on a boost difference of noise. */
template <typename T>
void eqSaturation (benchmark::State& state)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (4, 1, processingRate);
    network->reset();
    network->saturation.outputDrive = NetworkSaturation<T>::driveForDecibels (6.0);
    SampleBlock<T> block;

    runOnNoise<T> (state, [&] (SampleBlock<T>& boostDifference) {
        block.count = boostDifference.count;
        network->processEqSaturation (block, boostDifference, true);
        benchmark::DoNotOptimize (block.frames);
    });
}

/** "Linear" with and without the EQ saturation, then every model with it. */
void chainArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "model", "eqSat" });
    b->Args ({ saturationLinear, 0 });

    for (int model = saturationLinear; model <= saturationSeven; ++model)
        b->Args ({ model, 1 });
}
} // namespace

BENCHMARK_TEMPLATE (bandStage, double)->ArgName ("eqSat")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (bandStage, S_Sample)->ArgName ("eqSat")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (bandStageWhileMoving, double);
BENCHMARK_TEMPLATE (bandStageWhileMoving, S_Sample);
BENCHMARK_TEMPLATE (chain, double)->Apply (chainArguments);
BENCHMARK_TEMPLATE (chain, S_Sample)->Apply (chainArguments);
BENCHMARK_TEMPLATE (outputStage, double)->ArgName ("model")->DenseRange (saturationSilky, saturationSeven);
BENCHMARK_TEMPLATE (outputStage, S_Sample)->ArgName ("model")->DenseRange (saturationSilky, saturationSeven);
BENCHMARK_TEMPLATE (eqSaturation, double);
BENCHMARK_TEMPLATE (eqSaturation, S_Sample);
