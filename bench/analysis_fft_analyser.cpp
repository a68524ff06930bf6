#include "analysis/FftAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// Cost of one analyser fed by the engine at 48 kHz, in blocks of 32 frames, while learning (the
// most work: display update, learn smoothing and histograms). "core_percent" is the share of one
// core that an analyser takes in real time; the target is at most 0.5 %.
namespace
{
constexpr double rate = 48000.0;

template <typename Block>
std::vector<Block> makeBlocks (int seconds)
{
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 0.1);
    std::vector<Block> blocks ((size_t) (seconds * rate / 32));
    for (auto& block : blocks)
    {
        block.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            if constexpr (std::is_same<Block, SampleBlock<double>>::value)
                block.frames[i] = noise (rng);
            else
                block.frames[i] = S_Sample (noise (rng), noise (rng));
        }
    }
    return blocks;
}

template <typename Block>
void run (benchmark::State& state, bool learning)
{
    const auto blocks = makeBlocks<Block> (2);
    SpectrumAnalyser analyser;
    analyser.prepare (rate);
    analyser.setLearnAccumulation (learning);
    std::vector<float> accumulator ((size_t) analyser.getFftSize() * 2);

    size_t next = 0;
    for (auto _ : state)
    {
        const auto& block = blocks[next];
        next = next + 1 < blocks.size() ? next + 1 : 0;

        if constexpr (std::is_same<Block, SampleBlock<double>>::value)
            analyser.pushMonoBlock (block);
        else
            analyser.pushStereoBlock (block);

        // What the engine does after each push.
        if (analyser.takeFrameCompleted())
        {
            analyser.addLatestFrameTo (accumulator.data(), 0);
            analyser.addLatestFrameTo (accumulator.data() + analyser.getFftSize(), 1);
        }
    }

    const double samples = (double) state.iterations() * 32;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["core_percent"] = benchmark::Counter (samples / rate / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_AnalyserMono48k (benchmark::State& state) { run<SampleBlock<double>> (state, state.range (0) != 0); }
static void BM_AnalyserStereo48k (benchmark::State& state) { run<SampleBlock<S_Sample>> (state, state.range (0) != 0); }

BENCHMARK (BM_AnalyserMono48k)->ArgName ("learning")->Arg (0)->Arg (1);
BENCHMARK (BM_AnalyserStereo48k)->ArgName ("learning")->Arg (0)->Arg (1);
