#include "dsp/engine/EngineSet.h"

namespace
{
template <typename T>
void runOnceOnSilence (EQEngine<T>& engine) noexcept
{
    const bool bypassed = engine.bypassState;
    SampleBlock<T> silence;
    silence.count = SampleBlock<T>::maxFrames;
    engine.process (silence, false, analyserFeedNothing);
    engine.bypassState = bypassed;
}
} // namespace

std::unique_ptr<EngineSet> EngineSet::make (int32_t quality, double sampleRate, const EngineExtras& extras)
{
    auto set = std::make_unique<EngineSet>();
    set->setQuality (quality);

    set->forEachEngine ([&extras] (auto& engine)
    {
        engine.curves.requestedFrequencies = extras.requestedFrequencies;

        for (auto* network : { &engine.mainNetwork, &engine.mainDesign, &engine.liveEngine.designNetwork })
            network->legacyAutoGain = extras.legacyAutoGain;
    });

    set->prepare (sampleRate);
    set->touchEngines();
    return set;
}

void EngineSet::prepare (double sampleRate)
{
    forEachEngine ([sampleRate] (auto& engine) { engine.prepare (sampleRate); });

    for (auto& delay : unprocessedDelays)
        delay.setLength (mono[0].latency);
}

void EngineSet::setQuality (int32_t quality) noexcept
{
    forEachEngine ([quality] (auto& engine) { engine.quality = quality; });
}

void EngineSet::touchEngines()
{
    // The first block a quality's code runs in the process maps that code in: 0.1 to 0.3 ms of
    // page faults, longer than a block of 32 frames lasts at 384 kHz; an engine's own first block
    // faults in the memory it was given. One block of silence on the thread that prepares the
    // set spares the audio thread both; the reset undoes the block.
    forEachEngine ([] (auto& engine)
    {
        runOnceOnSilence (engine);
        engine.reset();
    });
}
