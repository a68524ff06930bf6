#include "DspScenario.h"

#include "dsp/engine/EcoDecimator.h"
#include "dsp/engine/OversamplerX4.h"

#include <benchmark/benchmark.h>

#include <memory>

// The oversampling filters as the engine runs them on one host block of 32 frames: up to the
// processing rate and back down again (the network in between is left out). The counter is the
// cost of one host-rate frame.
namespace
{
constexpr int blockFrames = 32;

/** Cycles through a stretch of noise, one block of `size` samples per call. */
template <typename T>
class NoiseBlocks
{
public:
    explicit NoiseBlocks (int size) : size (size), source (noiseSignal<T> ((size_t) (size * count))) {}

    const T* next() noexcept
    {
        const T* block = source.data() + index * size;
        index = (index + 1) % count;
        return block;
    }

private:
    static constexpr int count = 64;
    int size, index = 0;
    std::vector<T> source;
};

/** "Full" at factor 2. Arg 1: the interpolator and the 345-tap decimator (a saturation stage is
    active); arg 0: zero-stuffing from the interpolator's history and the 47-tap decimator. */
template <typename T>
void fullX2 (benchmark::State& state)
{
    const bool nonlinear = state.range (0) != 0;
    auto up = std::make_unique<HalfBandFir<T>>();
    auto down = std::make_unique<HalfBandDecimator<T>>();
    up->design (345, 2.0);
    down->design (nonlinear ? 345 : 47);

    NoiseBlocks<T> input (blockFrames);
    alignas (16) T fast[2 * blockFrames];
    alignas (16) T output[blockFrames];

    for (auto _ : state)
    {
        if (nonlinear)
            up->upsample (input.next(), fast, blockFrames);
        else
            up->zeroStuff (input.next(), fast, blockFrames);

        down->downsample (fast, output, blockFrames);
        benchmark::DoNotOptimize (output);
    }

    state.counters["per_frame"] = perFrame (blockFrames);
}

/** "Full" at factor 4: the x4 upsampler (arg 1) or its zero-stuffing (arg 0), then the x4
    downsampler, which always filters. */
template <typename T>
void fullX4 (benchmark::State& state)
{
    const bool nonlinear = state.range (0) != 0;
    auto up = std::make_unique<UpsamplerX4<T>>();
    auto down = std::make_unique<DownsamplerX4<T>>();

    NoiseBlocks<T> input (blockFrames);
    alignas (16) T fast[4 * blockFrames];
    alignas (16) T output[blockFrames];

    for (auto _ : state)
    {
        if (nonlinear)
            up->upsample (input.next(), fast, blockFrames);
        else
            up->zeroStuff (input.next(), fast, blockFrames);

        down->downsample (fast, output, blockFrames);
        benchmark::DoNotOptimize (output);
    }

    state.counters["per_frame"] = perFrame (blockFrames);
}

/** "Eco" at factor 2 or 4 (the arg): the decimation kernel on the processed stream. */
template <typename T>
void ecoDecimation (benchmark::State& state)
{
    const auto factor = (uint32_t) state.range (0);
    auto decimator = std::make_unique<EcoDecimator<T>>();
    decimator->init (factor);

    NoiseBlocks<T> input ((int) factor * blockFrames);
    alignas (16) T output[blockFrames];

    for (auto _ : state)
    {
        decimator->downsample (input.next(), output, blockFrames);
        benchmark::DoNotOptimize (output);
    }

    state.counters["per_frame"] = perFrame (blockFrames);
}
} // namespace

BENCHMARK_TEMPLATE (fullX2, double)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (fullX2, S_Sample)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (fullX4, double)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (fullX4, S_Sample)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (ecoDecimation, double)->ArgName ("factor")->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (ecoDecimation, S_Sample)->ArgName ("factor")->Arg (2)->Arg (4);
