#pragma once

#include "dsp/engine/DelayLine.h"
#include "dsp/engine/EQEngine.h"
#include "dsp/engine/SampleTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** What the engines keep besides the parameters, which a new set must take over. */
struct EngineExtras
{
    std::vector<double> requestedFrequencies; // the curve grid a client asked for
    bool legacyAutoGain = false;              // the networks' switch, from a restored state
};

/** Everything that follows from one quality and rate: the stereo engine, the mono engines and
    the delays of the unprocessed half. All its engines share one quality and rate, so they share
    one latency, and the delays are exactly as long. */
struct EngineSet
{
    EQEngine<S_Sample> stereo;
    std::array<EQEngine<double>, 3> mono; // mono #1 and #2 by role, and one for the next routing
    DelayLine<double> unprocessedDelays[2];

    /** A set for `quality` at the host rate, prepared, at rest, with the extras; every engine
        has run once (touchEngines). Allocates: never on the audio thread. */
    static std::unique_ptr<EngineSet> make (int32_t quality, double sampleRate, const EngineExtras& extras);

    /** The stereo engine and the mono engines at the host rate, in this order, then the
        delays sized to the mono engines' latency. Allocates. */
    void prepare (double sampleRate);

    /** Writes the quality into every engine; it takes effect at the next preparation. */
    void setQuality (int32_t quality) noexcept;

    /** Runs every engine once on silence, then resets it: the first block an engine runs pays
        for mapping in what it touches (0.4 to 1.2 ms for a mono engine first used at 192 kHz,
        longer than a block of 64 lasts), so a spare engine does that here, off the audio thread,
        not when a channel mode first needs it. */
    void touchEngines();

    /** Calls apply (engine) for the stereo engine, then each mono engine. */
    template <typename Apply>
    void forEachEngine (Apply&& apply)
    {
        apply (stereo);

        for (auto& engine : mono)
            apply (engine);
    }

    /** Every engine took the settings before the set was offered, each as the processor
        sets the engines of any mode but "Dual Mono*"; written by the thread that built it. */
    bool holdsSettings = false;

    /** The processor's count of the rounds in which it took stock of what new sets miss,
        as it stood when this set took the settings: a later round leaves holdsSettings
        saying nothing about what this set missed since. */
    uint32_t settingsRound = 0;
};
