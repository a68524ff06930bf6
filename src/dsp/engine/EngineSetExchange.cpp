/*
 * Owns engine sets while they pass between the thread that builds them and the audio thread, and
 * decides where each one is freed. A set moves by pointer through atomic slots, and an exchange
 * with null makes whoever empties a slot its one owner. Outside the destructor, sets taken from
 * the slots are deleted through one helper, which raises a flag that their memory can go back to
 * the system. Spares sit in an array indexed by quality until they are offered, retired or
 * dropped.
 */
#include "dsp/engine/EngineSetExchange.h"

#include <algorithm>
#include <tuple>
#include <utility>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

EngineSetExchange::~EngineSetExchange()
{
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
    dropSpareSets();
}

// The flag goes up only after the delete, so a thread that sees it finds the memory already
// released; null leaves it untouched.
void EngineSetExchange::freeSet (EngineSet* set) noexcept
{
    if (set == nullptr)
        return;

    delete set;
    setFreed.store (true, std::memory_order_release);
}

void EngineSetExchange::giveFreedMemoryBack() noexcept
{
    // Under the thread sanitizer its own allocator stands in for glibc's, whose arenas malloc_trim
    // would walk uninitialised.
#if defined(__GLIBC__) && ! defined(__SANITIZE_THREAD__)
    malloc_trim (0);
#endif
}

void EngineSetExchange::offer (std::unique_ptr<EngineSet> set)
{
    releaseRetired();

    // Built for a rate that a preparation has since replaced: the preparation took the quality
    // asked for then, and this set would play at the wrong rate.
    if (set != nullptr && set->stereo.sampleRate != preparedRate.load())
        set.reset();
    // Read before release() empties the pointer below. With no set, or one just rejected, the
    // quality asked for falls back to the one in use.
    askedQuality = set != nullptr ? set->stereo.quality : usedQuality.load();
    // If the audio thread took the earlier offer first, the exchange yields null and nothing is
    // freed.
    freeSet (offered.exchange (set.release(), std::memory_order_acq_rel));
}

void EngineSetExchange::dropOffered()
{
    freeSet (offered.exchange (nullptr));
}

void EngineSetExchange::dropAll()
{
    dropOffered();
    freeSet (retired.exchange (nullptr));
    dropSpareSets();
}

void EngineSetExchange::keepAsSpare (EngineSet* set) noexcept
{
    // Out-of-range qualities share the end slots: with three slots, 5 lands in slot 2 and -1 in
    // slot 0.
    auto& spare = spares[(size_t) std::clamp (set->stereo.quality, 0, (int32_t) spares.size() - 1)];

    if (spare == nullptr)
        spare = set;
    else
        retire (set);
}

bool EngineSetExchange::releaseRetired()
{
    EngineSet* sets[1 + std::tuple_size<decltype (retiredSpares)>::value] = { retired.exchange (nullptr, std::memory_order_acq_rel) };
    size_t count = 1;

    for (auto& slot : retiredSpares)
        sets[count++] = slot.exchange (nullptr, std::memory_order_acq_rel);

    bool freed = false;

    for (auto* set : sets)
    {
        // Tested before the free, while the pointer is still valid.
        freed = freed || set != nullptr;
        freeSet (set);
    }

    return freed;
}

void EngineSetExchange::keepSpareSets (std::vector<std::unique_ptr<EngineSet>> sets)
{
    dropSpareSets();

    for (auto& set : sets)
    {
        if (set == nullptr || set->stereo.sampleRate != preparedRate.load())
            continue;

        const int32_t quality = set->stereo.quality;

        // The first set for a quality wins. With quality 2 in use, sets for 0, 0 and 2 leave one
        // spare; the others die with the vector.
        if (quality >= 0 && quality < (int32_t) spares.size() && quality != usedQuality.load() && spares[(size_t) quality] == nullptr)
            spares[(size_t) quality] = set.release();
    }

    sparesKept.store (std::any_of (spares.begin(), spares.end(), [] (auto* set) { return set != nullptr; }), std::memory_order_release);
}

bool EngineSetExchange::offerSpareSet (int32_t quality) noexcept
{
    // A waiting offer must block this, since the plain store below would overwrite its pointer and
    // leak it.
    if (quality < 0 || quality >= (int32_t) spares.size() || offered.load (std::memory_order_acquire) != nullptr)
        return false;

    auto* set = std::exchange (spares[(size_t) quality], nullptr);

    if (set == nullptr)
        return false;

    askedQuality = quality;
    offered.store (set, std::memory_order_release);
    return true;
}

void EngineSetExchange::retireSpareSets() noexcept
{
    sparesKept.store (false, std::memory_order_release);

    for (size_t q = 0; q < spares.size(); ++q)
    {
        // The slots are emptied at every preparation, before any set is kept: one that is not
        // keeps its set here, freed with the next preparation.
        EngineSet* empty = nullptr;

        // The spare is cleared only if the swap succeeds, so exactly one slot owns the set either
        // way.
        if (spares[q] != nullptr && retiredSpares[q].compare_exchange_strong (empty, spares[q], std::memory_order_acq_rel))
            spares[q] = nullptr;
    }
}

void EngineSetExchange::dropSpareSets()
{
    sparesKept.store (false, std::memory_order_release);

    for (auto& set : spares)
        freeSet (std::exchange (set, nullptr));

    for (auto& slot : retiredSpares)
        freeSet (slot.exchange (nullptr));
}
