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

/** "Full" at factor 2: the x2 interpolator, and the 345-tap decimator while a saturation stage
    is active (nonlinear), else zero-stuffing from the interpolator's history and the 47-tap
    decimator. */
template <typename T>
struct FullX2
{
    static constexpr int factor = 2;
    HalfBandFir<T> up;
    HalfBandDecimator<T> down;

    explicit FullX2 (bool nonlinear)
    {
        up.design (345, 2.0);
        down.design (nonlinear ? 345 : 47);
    }
};

/** "Full" at factor 4: the x4 upsampler (zero-stuffing while linear) and the x4 downsampler. */
template <typename T>
struct FullX4
{
    static constexpr int factor = 4;
    UpsamplerX4<T> up;
    DownsamplerX4<T> down;

    explicit FullX4 (bool) {}
};

/** One host block up to the processing rate and back. Arg: nonlinear (1) or linear (0). */
template <typename T, template <typename> class Path>
void fullRoundTrip (benchmark::State& state)
{
    const bool nonlinear = state.range (0) != 0;
    auto path = std::make_unique<Path<T>> (nonlinear);

    NoiseBlocks<T> input (blockFrames);
    alignas (16) T fast[Path<T>::factor * blockFrames];
    alignas (16) T output[blockFrames];

    for (auto _ : state)
    {
        if (nonlinear)
            path->up.upsample (input.next(), fast, blockFrames);
        else
            path->up.zeroStuff (input.next(), fast, blockFrames);

        path->down.downsample (fast, output, blockFrames);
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

BENCHMARK_TEMPLATE (fullRoundTrip, double, FullX2)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (fullRoundTrip, S_Sample, FullX2)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (fullRoundTrip, double, FullX4)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (fullRoundTrip, S_Sample, FullX4)->ArgName ("nonlinear")->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (ecoDecimation, double)->ArgName ("factor")->Arg (2)->Arg (4);
BENCHMARK_TEMPLATE (ecoDecimation, S_Sample)->ArgName ("factor")->Arg (2)->Arg (4);
