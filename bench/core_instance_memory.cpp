#include "IsolatedProcess.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

// Heap memory of one instance of the product processor: constructed, prepared for stereo at the
// given rate and host block, "Full" quality, one block processed. Measured as the growth of the
// C heap in use (small blocks and mapped large ones; FFTW's buffers come from it too) over
// several instances, divided by their number, so the process-wide objects the first instance
// creates count only once. The target is at most 16 MiB per instance ("target_MiB").
namespace
{
double heapInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

void runBlock (SarnivoTemplateAudioProcessor& processor, int hostBlock)
{
    juce::AudioBuffer<float> buffer (2, hostBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void prepareAndRun (SarnivoTemplateAudioProcessor& processor, double rate, int hostBlock)
{
    processor.setPlayConfigDetails (2, 2, rate, hostBlock);
    processor.prepareToPlay (rate, hostBlock);
    runBlock (processor, hostBlock);
}

/** Arguments: host rate, host block, and 1 to measure in the middle of a quality change ("Full" to
    "Eco"), while the engines of both qualities are alive. */
void instanceMemory (benchmark::State& state)
{
    isolatedProcess();
    const double rate = (double) state.range (0);
    const int hostBlock = (int) state.range (1);
    const bool changing = state.range (2) != 0;
    constexpr int instances = 4;

    // The first instance creates the process-wide objects (settings document, FFT plans, tables).
    auto warmUp = std::make_unique<SarnivoTemplateAudioProcessor>();
    prepareAndRun (*warmUp, rate, hostBlock);

    double perInstance = 0.0;
    for (auto _ : state)
    {
        const double before = heapInUse();
        std::vector<std::unique_ptr<SarnivoTemplateAudioProcessor>> processors;
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<SarnivoTemplateAudioProcessor>());
            prepareAndRun (*processors.back(), rate, hostBlock);

            if (changing)
            {
                processors.back()->setQuality (qualityEco);
                runBlock (*processors.back(), hostBlock);
            }
        }
        perInstance = (heapInUse() - before) / instances;
        benchmark::DoNotOptimize (processors.data());
    }

    state.counters["MiB"] = perInstance / (1024.0 * 1024.0);
    state.counters["target_MiB"] = 16.0;
    state.counters["of_target"] = perInstance / (16.0 * 1024.0 * 1024.0);
}

/** The memory the system gives the process (resident pages), in bytes. */
double residentBytes()
{
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

/** Instances playing "Full" switched to "Live": what the process holds per instance before and
    after, once the retired "Full" sets are freed by their "eq" threads. The heap they leave is
    handed back to the system; kept by the allocator, an instance held 7.05 MiB in "Live" where it
    held 2.94 in "Full". Argument: the host rate. */
void retiredSetMemory (benchmark::State& state)
{
    isolatedProcess();
    const double rate = (double) state.range (0);
    constexpr int hostBlock = 512;
    constexpr int instances = 8;

    auto warmUp = std::make_unique<SarnivoTemplateAudioProcessor>();
    prepareAndRun (*warmUp, rate, hostBlock);

    double before = 0.0, after = 0.0;

    for (auto _ : state)
    {
        const double start = residentBytes();
        std::vector<std::unique_ptr<SarnivoTemplateAudioProcessor>> processors;

        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<SarnivoTemplateAudioProcessor>());
            prepareAndRun (*processors.back(), rate, hostBlock);
        }

        const double full = residentBytes();

        for (auto& processor : processors)
        {
            processor->setQuality (qualityLive);

            // Through the hand-over to its end, then time for the "eq" thread to free the old set.
            for (int block = 0; block < (int) (rate / hostBlock) && processor->eqDsp.isChangingQuality(); ++block)
                runBlock (*processor, hostBlock);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const double live = residentBytes();

        before = (full - start) / instances;
        after = (live - start) / instances;
        benchmark::DoNotOptimize (processors.data());
    }

    state.counters["full_MiB"] = before / (1024.0 * 1024.0);
    state.counters["live_MiB"] = after / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (retiredSetMemory)
    ->ArgNames ({ "rate" })
    ->Args ({ 48000 })
    ->Args ({ 192000 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (instanceMemory)
    ->ArgNames ({ "rate", "block", "changing" })
    ->Args ({ 44100, 512, 0 })
    ->Args ({ 48000, 512, 0 })
    ->Args ({ 96000, 512, 0 })
    ->Args ({ 192000, 512, 0 })
    ->Args ({ 48000, 4096, 0 })
    ->Args ({ 48000, 512, 1 })
    ->Args ({ 192000, 512, 1 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
