#include "DspScenario.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
/** The scenario's bands and tilt at the processing rate of "Full" at 48 kHz with 4x
    oversampling. Every section boosts, so with the EQ saturation on the stage splits off the
    boost difference. */
template <typename T>
std::unique_ptr<EQFilterNetwork<T>> bandNetwork (bool eqSaturation)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (4, 1, 192000.0);
    designScenarioBands (*network);
    designScenarioTilt (*network);
    network->saturation.eqSaturationOn = eqSaturation;
    return network;
}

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

/** The band and tilt stage on blocks of 32 frames; the counter is the cost of one frame. */
template <typename T>
void bandStage (benchmark::State& state)
{
    constexpr int blockFrames = 32, sourceBlocks = 64;
    auto network = bandNetwork<T> (state.range (0) != 0);

    std::mt19937 generator (1);
    std::vector<T> source ((size_t) (blockFrames * sourceBlocks));

    for (auto& s : source)
        s = noiseSample<T> (generator);

    SampleBlock<T> block, boostDifference;
    bool split = false;
    int next = 0;

    for (auto _ : state)
    {
        block.count = blockFrames;
        const T* from = source.data() + next * blockFrames;

        for (int i = 0; i < blockFrames; ++i)
            block[i] = from[i];

        network->processBands (block, boostDifference, split);
        benchmark::DoNotOptimize (block.frames);
        benchmark::DoNotOptimize (boostDifference.frames);
        next = (next + 1) % sourceBlocks;
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    state.counters["per_frame"] = benchmark::Counter ((double) blockFrames,
                                                      benchmark::Counter::kIsIterationInvariantRate
                                                          | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_TEMPLATE (bandStage, double)->ArgName ("eqSat")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (bandStage, S_Sample)->ArgName ("eqSat")->Arg (0)->Arg (1);
