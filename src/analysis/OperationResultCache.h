#pragma once

#include "analysis/OperationParams.h"
#include "analysis/OperationResult.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

/** What a smart operation's result depends on: the operation, all 37 request values (also those
    no operation reads) and the records of the curves it read. */
struct OperationCacheKey
{
    int32_t operation = -1;
    OperationParams params;
    std::vector<OperationRecord> records;

    /** The operation id sign-extended, XORed with the hash of every double (the 37 values, then
        the three fields of every record); a double hashes to its bit pattern, both zeros to 0, so
        keys that differ only in the sign of a zero share a hash and, comparing equal, an entry.
        The XOR does not depend on the order of the fields. */
    uint64_t hash() const noexcept;

    /** Equal ids, values and records by floating-point comparison (a NaN equals nothing). */
    bool operator== (const OperationCacheKey& other) const noexcept;

    struct Hasher
    {
        size_t operator() (const OperationCacheKey& key) const noexcept { return (size_t) key.hash(); }
    };
};

/** The results of the latest smart-operation requests, so that a repeated request costs a look-up.

    At most 100 entries; a new key arriving at a full cache evicts one entry chosen at random. An
    entry may hold the empty text while its result is computed, or when the result was no element;
    an empty text is never served: the request computes again.

    It has a lock of its own, taken for nothing but the map, so the "learn" thread can look up and
    store while other threads clear it (when the learned input or the reference changes), and no
    caller holds it while computing. */
class OperationResultCache
{
public:
    static constexpr size_t maxEntries = 100;

    OperationResultCache();

    /** True with the cached text when the key holds a non-empty one. Otherwise the key is entered
        with the empty text (first evicting one entry at random when the cache is full) and the
        result is false: the caller computes and stores. */
    bool findOrReserve (const OperationCacheKey& key, juce::String& text);

    /** Stores a computed text under its key, entering the key anew (with the same eviction) when
        the cache was cleared meanwhile. */
    void store (const OperationCacheKey& key, const juce::String& text);

    void clear();
    size_t size() const;
    bool contains (const OperationCacheKey& key) const;

private:
    using Map = std::unordered_map<OperationCacheKey, juce::String, OperationCacheKey::Hasher>;

    /** Enters the key with the empty text, evicting a random entry first when full. */
    Map::iterator enter (const OperationCacheKey& key);

    mutable RecursiveMutex lock;
    Map entries;
    juce::Random random;
};
