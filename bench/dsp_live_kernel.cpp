#include "DspScenario.h"

#include "dsp/design/LiveEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

// One "Live" rebuild as the "eq" thread runs it after a parameter change, on the scenario's bands
// and its 30 Hz high-pass: the snapshot of the design network, both responses on the kernel grid,
// three transforms of the kernel FFT size, the truncation and the install; with "custom" 1 the
// bands count as a custom model's, each corrected on its own and the cepstrum tapered. Targets: at
// most 1 ms at 48 kHz and 4 ms at 192 kHz.
namespace
{
void liveKernelRebuild (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto live = std::make_unique<LiveEngine<S_Sample>>();
    live->prepare (rate);

    {
        RecursiveMutex::ScopedLock lock (live->designMutex);
        designScenarioBands (live->designNetwork);
        live->designNetwork.model = state.range (1) != 0 ? eqModelCustom : eqModelAmerican;
        live->designNetwork.designHighPass (true, highPassNormal, 30.0 / rate);
    }

    for (auto _ : state)
    {
        {
            RecursiveMutex::ScopedLock lock (live->designMutex);
            live->dirty = true;
        }

        live->rebuild();
        benchmark::DoNotOptimize (live->pendingKernel.coefficients.data());
    }

    state.counters["fft_size"] = 2.0 * live->halfFftSize;
    state.counters["taps"] = live->pendingKernel.length;
    state.counters["target_ms"] = rate > 100000.0 ? 4.0 : 1.0;
}

/** The correction kernel on the audio thread: host blocks of 32 frames through a kernel of the
    given length (144 taps is the longest at 48 kHz, 128 at 44.1 kHz). The counter is the cost of
    one host frame. */
template <typename T>
void liveKernelProcess (benchmark::State& state)
{
    const auto taps = (uint32_t) state.range (0);
    const auto values = noiseSignal<double> (taps, 7);
    KernelBuffer<T> kernel;
    kernel.init (values.data(), taps);

    constexpr int blockFrames = 32;
    const auto source = noiseSignal<T> (64 * blockFrames);
    alignas (16) T block[blockFrames];
    int next = 0;

    for (auto _ : state)
    {
        std::copy (source.begin() + next * blockFrames, source.begin() + (next + 1) * blockFrames, block);
        kernel.process (block, blockFrames);
        benchmark::DoNotOptimize (block);
        next = (next + 1) % 64;
    }

    state.counters["per_frame"] = perFrame (blockFrames);
}
} // namespace

BENCHMARK_TEMPLATE (liveKernelProcess, double)->ArgName ("taps")->Arg (84)->Arg (144);
BENCHMARK_TEMPLATE (liveKernelProcess, S_Sample)->ArgName ("taps")->Arg (84)->Arg (144);
BENCHMARK (liveKernelRebuild)
    ->ArgNames ({ "rate", "custom" })
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
