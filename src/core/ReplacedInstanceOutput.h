#pragma once

#include "dsp/engine/SampleTypes.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The output an instance heard last, left behind for the instance a host makes in its place
    while it plays. The framework's LV2 hosting answers every preparation so: it makes a new
    instance, deletes the old one and restores the new one from the old one's state, with no
    block between. The new instance then fades out what the old one played, as one instance does
    after its own restart, instead of cutting it off.

    One slot for the process. A successor claims it only when restored from the very state the
    instance left with, at the same rate, moments after: an instance of another track, or one
    restored later, never plays it. Not for the audio thread: both calls allocate and lock. */
namespace ReplacedInstanceOutput
{
/** How long after the leaving the slot can still be claimed: the host restores the new instance
    right after deleting the old one. */
constexpr double claimWithinMs = 1000.0;

/** Leaves the output (EQDsp::departingOutput) of an instance deleted while it played, with its
    state and rate. Replaces whatever the slot held. */
void leave (juce::MemoryBlock state, double sampleRate, std::vector<S_Sample> frames);

/** The output left with exactly this state at this rate, no longer than claimWithinMs ago, or
    nothing. Empties the slot when it matches. */
std::vector<S_Sample> claim (const void* state, size_t size, double sampleRate);

/** Notes that an instance is being made now (before anything of it is built). The host makes
    the successor before it deletes the instance it replaces, which plays no block from then on:
    making and preparing it took over a second on a busy machine, while the instance had been
    playing until the host began. Lock-free. */
void noteInstanceMaking() noexcept;

/** When an instance was last begun (Time::getMillisecondCounterHiRes), or -1 before any. */
double lastInstanceMakingMs() noexcept;
} // namespace ReplacedInstanceOutput
