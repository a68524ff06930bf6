#pragma once

#include "dsp/design/EQTypes.h"
#include "dsp/engine/EngineSet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** Where engine sets (EngineSet) cross threads. A change of quality builds and prepares a set
    away from the audio thread and offers it (offer); between two blocks the DSP object takes it
    without waiting for anything (takeOffered), and once the set it replaces has been heard for the
    last time, that one is retired (retire) and freed away from the audio thread under the refresh
    lock (releaseRetired). Sets built at a preparation for the qualities not in use are kept until
    the first block (keepSpareSets): a quality asked for before then is offered at once
    (offerSpareSet); the first block retires the rest (retireSpareSets). The "eq" thread, which must
    not read the routings, finds the engines to refresh here (publishEnginesInUse).

    Threads: the set offered, the set retired, the spare sets retired and the engines published
    change hands through atomics; the audio thread only moves pointers, never allocates or frees a
    set and never waits. A set is freed only under the refresh lock, so never while the "eq"
    thread uses it. What each member asks of its caller is said there.
*/
class EngineSetExchange
{
public:
    EngineSetExchange() = default;
    ~EngineSetExchange();

    EngineSetExchange (const EngineSetExchange&) = delete;
    EngineSetExchange& operator= (const EngineSetExchange&) = delete;

    /** Offers a set for another quality (or none, withdrawing an offer): a set offered before and
        not taken is freed, and so is a set retired after its hand-over. A set prepared at another
        rate than the last preparation's is dropped. The caller holds the refresh lock and is not
        the audio thread. */
    void offer (std::unique_ptr<EngineSet> set);

    /** Frees a set offered and not taken, leaving the quality asked as it is. Not on the audio
        thread. */
    void dropOffered();

    /** Frees every set held: offered, retired and spare. Not on the audio thread. */
    void dropAll();

    /** Between blocks: the set offered, now the caller's, or null. */
    EngineSet* takeOffered() noexcept { return offered.exchange (nullptr, std::memory_order_acq_rel); }

    /** Whether a set waits to be taken. */
    bool hasOffered() const noexcept { return offered.load (std::memory_order_acquire) != nullptr; }

    /** The set offered, or null. The caller holds the refresh lock, under which sets are offered
        and taken. */
    const EngineSet* offeredSet() const noexcept { return offered.load (std::memory_order_acquire); }

    /** A set heard last, now out of use, waits to be freed (releaseRetired). */
    bool hasRetired() const noexcept { return retired.load (std::memory_order_acquire) != nullptr; }

    /** Hands a set out of use to be freed off the audio thread. The retired slot must be empty:
        one hand-over at a time, and it begins only once the set before has been freed. */
    void retire (EngineSet* set) noexcept { retired.store (set, std::memory_order_release); }

    /** A set taken out of use before anything of it was heard stays ready for a change back
        before the first block: the spare set for its quality, or retired when that slot is
        taken. */
    void keepAsSpare (EngineSet* set) noexcept;

    /** Frees the set retired, if any, and the spare sets the first block retired
        (retireSpareSets); true when it freed any. The caller holds the refresh lock and is not
        the audio thread. */
    bool releaseRetired();

    /** Whether a set has been freed since the last call: the memory it held may then be given
        back to the system (giveFreedMemoryBack). Any thread. */
    bool takeSetFreed() noexcept { return setFreed.exchange (false, std::memory_order_acq_rel); }

    /** Hands the heap's free memory at its top and in whole free pages back to the system: a
        freed set leaves megabytes the allocator would otherwise keep for the process. Takes the
        allocator's locks and may take a while: never on the audio thread. */
    static void giveFreedMemoryBack() noexcept;

    //==============================================================================================
    /** Keeps sets built for the qualities not in use, at the rate prepared (setPreparedRate);
        sets for the quality in use or another rate are dropped, and so are spare sets kept
        before. Not on the audio thread. */
    void keepSpareSets (std::vector<std::unique_ptr<EngineSet>> sets);

    /** When no set is offered: the spare set for `quality` is offered (as offer() does) and
        true. Allocates nothing. */
    bool offerSpareSet (int32_t quality) noexcept;

    /** A spare set for `quality` waits (keepSpareSets). */
    bool hasSpareSet (int32_t quality) const noexcept
    {
        return quality >= 0 && quality < (int32_t) spares.size() && spares[(size_t) quality] != nullptr;
    }

    /** Spare sets wait for the first block (keepSpareSets). Any thread. */
    bool keepsSpareSets() const noexcept { return sparesKept.load (std::memory_order_acquire); }

    /** Calls apply (engine) for every engine of the spare sets. */
    template <typename Apply>
    void forEachSpareEngine (Apply&& apply)
    {
        for (auto* set : spares)
            if (set != nullptr)
                set->forEachEngine (apply);
    }

    /** Calls apply (engine) for every engine of the set offered, if any. The caller holds the
        refresh lock, under which sets are offered and taken. */
    template <typename Apply>
    void forEachOfferedEngine (Apply&& apply)
    {
        if (auto* set = offered.load (std::memory_order_acquire))
            set->forEachEngine (apply);
    }

    /** At the first block after a preparation: the spare sets go to the "eq" thread to be freed
        (releaseRetired). Audio thread; allocates nothing. */
    void retireSpareSets() noexcept;

    /** Frees the spare sets, kept or retired. Not on the audio thread. */
    void dropSpareSets();

    //==============================================================================================
    /** The quality of the set offered and not taken, or of the set in use when there is none. */
    int32_t qualityAsked() const noexcept { return askedQuality.load(); }

    /** The quality of the set that takes the settings. */
    int32_t qualityInUse() const noexcept { return usedQuality.load(); }

    /** A set for `quality` took over the settings: the quality in use, the one asked for stays. */
    void setQualityInUse (int32_t quality) noexcept { usedQuality = quality; }

    /** The set in use was prepared for `quality`, and no other is asked for. */
    void setQualityPrepared (int32_t quality) noexcept { askedQuality = usedQuality = quality; }

    /** The rate of the set in use: a set offered or kept at another rate is dropped. */
    void setPreparedRate (double sampleRate) noexcept { preparedRate = sampleRate; }

    //==============================================================================================
    /** Publishes, for the "eq" thread, the set the routings run and their engines: bit 0 the
        stereo engine, bit 1 + i mono engine i. */
    void publishEnginesInUse (EngineSet& set, uint32_t engineBits) noexcept
    {
        refreshedSet.store (&set, std::memory_order_release);
        enginesInUse.store (engineBits, std::memory_order_release);
    }

    /** Calls apply (engine) for each engine published last: the stereo engine, then the mono
        engines from the last. The caller holds the refresh lock, which keeps the set alive: a
        set is only freed under it. */
    template <typename Apply>
    void forEachPublishedEngine (Apply&& apply)
    {
        const uint32_t bits = enginesInUse.load (std::memory_order_acquire);
        auto* set = refreshedSet.load (std::memory_order_acquire);

        if (set == nullptr)
            return;

        if ((bits & 1u) != 0)
            apply (set->stereo);

        for (size_t i = set->mono.size(); i-- > 0;)
            if ((bits & (2u << i)) != 0)
                apply (set->mono[i]);
    }

private:
    /** Frees a set that is not in use, noting that memory may be given back. */
    void freeSet (EngineSet* set) noexcept;

    std::atomic<EngineSet*> offered { nullptr }; // owned: built for a quality change, not taken yet
    std::atomic<EngineSet*> retired { nullptr }; // owned: heard last, waiting to be freed
    std::atomic<bool> setFreed { false };

    // Owned, by quality: sets for the qualities not in use, kept from a preparation until the
    // first block, which moves them to retiredSpares for the "eq" thread to free.
    std::array<EngineSet*, 3> spares {};
    std::atomic<bool> sparesKept { false }; // any of spares is set
    std::array<std::atomic<EngineSet*>, 3> retiredSpares {};

    std::atomic<int32_t> askedQuality { qualityFull }, usedQuality { qualityFull };
    std::atomic<double> preparedRate { 44100.0 }; // of the set in use

    // Bit 0 the stereo engine, bit 1 + i mono engine i of the set the "eq" thread refreshes, in
    // the order refresh rebuilds them.
    std::atomic<uint32_t> enginesInUse { 0 };
    std::atomic<EngineSet*> refreshedSet { nullptr };
};
