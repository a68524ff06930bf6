#include "dsp/engine/EngineSet.h"

#include <benchmark/benchmark.h>

// A set of engines made as a preparation or a quality change makes one, off the audio thread:
// a host that prepares an instance, or a user who changes the quality, waits for it; an instance
// makes several (the spare sets of a preparation), a project holds many instances.
namespace
{
void engineSetMake (benchmark::State& state)
{
    const EngineExtras extras;

    for (auto _ : state)
        benchmark::DoNotOptimize (EngineSet::make ((int32_t) state.range (0), (double) state.range (1), extras));
}
} // namespace

BENCHMARK (engineSetMake)
    ->ArgNames ({ "quality", "rate" })
    ->ArgsProduct ({ { qualityFull, qualityEco, qualityLive }, { 48000, 192000 } })
    ->Unit (benchmark::kMillisecond);
