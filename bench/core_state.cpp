#include "IsolatedProcess.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/HostStateBlock.h"

#include <benchmark/benchmark.h>

#include <memory>

// Host state restore and save of a state block of the given size in bytes, made of a real state
// with unknown attributes added (names in no sorted order, as a later version or another tool
// might write them): short ones, many more than a restore keeps (second argument 0), or long
// ones, all kept and saved again (1). Both should take time linear in the size; the target is
// at most 100 ms for 1 MiB ("target_ms").
namespace
{
/** A state block of about size bytes: the processor's own state with unknown attributes, their
    values short or long enough for all of them to be kept. */
juce::MemoryBlock stateBlockOfSize (juce::AudioProcessor& processor, size_t size, bool longValues)
{
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    auto text = juce::String::fromUTF8 (static_cast<const char*> (own.getData()) + 8, (int) own.getSize() - 9);
    text = text.dropLastCharacters (2); // "/>"

    juce::MemoryOutputStream extra;
    juce::Random random (1);
    const auto longValue = juce::String::repeatedString ("v", (int) (size / (SarnivoAudioProcessor::maxExtraStateAttributes / 2)));

    for (int n = 0;; ++n)
    {
        const auto attribute = " extra" + juce::String::toHexString (random.nextInt64()) + "=\"" + (longValues ? longValue : juce::String (n)) + "\"";

        if (text.getNumBytesAsUTF8() + extra.getDataSize() + (size_t) attribute.length() + 2 > size)
            break;

        extra << attribute;
    }

    text << extra.toString() << "/>";
    return testenv::hostStateBlock (text);
}

void restoreState (benchmark::State& state)
{
    isolatedProcess();
    SarnivoTemplateAudioProcessor processor;
    const auto block = stateBlockOfSize (processor, (size_t) state.range (0), state.range (1) != 0);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    state.counters["bytes"] = (double) block.getSize();
    state.counters["target_ms"] = 100.0;
}

void saveState (benchmark::State& state)
{
    isolatedProcess();
    SarnivoTemplateAudioProcessor processor;
    const auto block = stateBlockOfSize (processor, (size_t) state.range (0), state.range (1) != 0);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock saved;

    for (auto _ : state)
        processor.getStateInformation (saved);

    state.counters["bytes"] = (double) block.getSize();
    state.counters["saved_bytes"] = (double) saved.getSize();
    state.counters["target_ms"] = 100.0;
}
} // namespace

// Just below the 1 MiB a restore accepts.
BENCHMARK (restoreState)->ArgsProduct ({ { 10 * 1024, 100 * 1024, 1024 * 1024 - 64 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (saveState)->ArgsProduct ({ { 10 * 1024, 100 * 1024, 1024 * 1024 - 64 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
