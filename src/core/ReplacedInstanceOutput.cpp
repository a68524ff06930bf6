/*
 * Hands the last output of a deleted instance to its successor through one mutex-guarded slot:
 * leave overwrites it, claim empties it on a match. The time of the latest instance making is kept
 * apart in an atomic.
 */
#include "ReplacedInstanceOutput.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace ReplacedInstanceOutput
{
namespace
{
struct Slot
{
    std::mutex lock;
    juce::MemoryBlock state;
    double sampleRate = 0.0;
    double leftAtMs = 0.0;
    std::vector<S_Sample> frames;
};

Slot& slot()
{
    static Slot s;
    return s;
}

std::atomic<double> instanceMakingMs { -1.0 };
} // namespace

void noteInstanceMaking() noexcept
{
    // Relaxed order is enough because no other data is published through this number.
    instanceMakingMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
}

double lastInstanceMakingMs() noexcept
{
    return instanceMakingMs.load (std::memory_order_relaxed);
}

void leave (juce::MemoryBlock state, double sampleRate, std::vector<S_Sample> frames)
{
    auto& s = slot();
    const std::lock_guard<std::mutex> held (s.lock);
    s.state = std::move (state);
    s.sampleRate = sampleRate;
    s.leftAtMs = juce::Time::getMillisecondCounterHiRes();
    s.frames = std::move (frames);
}

std::vector<S_Sample> claim (const void* state, size_t size, double sampleRate)
{
    auto& s = slot();
    const std::lock_guard<std::mutex> held (s.lock);
    // Size is compared before memcmp, which therefore stays within both blocks. With 1000 ms
    // allowed, output left at 5000 can be claimed at 5999 but not at 6000.
    const bool matches = ! s.frames.empty() && s.sampleRate == sampleRate && s.state.getSize() == size && size > 0
                         && std::memcmp (s.state.getData(), state, size) == 0
                         && juce::Time::getMillisecondCounterHiRes() - s.leftAtMs < claimWithinMs;

    if (! matches)
        return {};

    s.state.reset();
    // The exchange leaves frames empty, so a second claim fails.
    return std::exchange (s.frames, {});
}
} // namespace ReplacedInstanceOutput
