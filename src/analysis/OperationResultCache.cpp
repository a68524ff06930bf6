/*
 * Keeps computed texts in a hash map under one lock. A request first calls findOrReserve; on false
 * it computes with the lock released and then calls store. Both enter missing keys through enter,
 * which keeps the map within its limit.
 */
#include "analysis/OperationResultCache.h"

#include <cstring>
#include <iterator>

namespace
{
uint64_t hashOf (double value) noexcept
{
    // The two zeros compare equal but differ in their sign bit, and equal keys must have equal
    // hashes.
    if (value == 0.0)
        return 0;

    uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

uint64_t OperationCacheKey::hash() const noexcept
{
    uint64_t h = (uint64_t) (int64_t) operation;

    for (double v : params.values)
        h ^= hashOf (v);

    // Equal values cancel out, so a record whose learned and reference levels match adds only its
    // frequency; operator== tells colliding keys apart.
    for (const auto& r : records)
        h ^= hashOf (r.frequency) ^ hashOf (r.learned) ^ hashOf (r.reference);

    return h;
}

bool OperationCacheKey::operator== (const OperationCacheKey& other) const noexcept
{
    if (operation != other.operation || records.size() != other.records.size())
        return false;

    for (size_t i = 0; i < params.values.size(); ++i)
        if (! (params.values[i] == other.params.values[i]))
            return false;

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& a = records[i];
        const auto& b = other.records[i];

        if (! (a.frequency == b.frequency && a.learned == b.learned && a.reference == b.reference))
            return false;
    }

    return true;
}

OperationResultCache::OperationResultCache()
{
    // At most one entry per bucket on average, so the reserved buckets hold a full cache without
    // rehashing.
    entries.max_load_factor (1.0f);
    entries.reserve (maxEntries);
}

OperationResultCache::Map::iterator OperationResultCache::enter (const OperationCacheKey& key)
{
    // Evicting before the insertion keeps the size at maxEntries. Callers hold the lock and have
    // found the key absent.
    if (entries.size() >= maxEntries)
        entries.erase (std::next (entries.begin(), random.nextInt ((int) entries.size())));

    return entries.emplace (key, juce::String()).first;
}

bool OperationResultCache::findOrReserve (const OperationCacheKey& key, juce::String& text)
{
    RecursiveMutex::ScopedLock sl (lock);
    auto found = entries.find (key);

    if (found == entries.end())
    {
        enter (key);
        return false;
    }

    // The key is already reserved, so nothing is entered or evicted and the caller's text stays
    // untouched.
    if (found->second.isEmpty())
        return false;

    text = found->second;
    return true;
}

void OperationResultCache::store (const OperationCacheKey& key, const juce::String& text)
{
    RecursiveMutex::ScopedLock sl (lock);
    auto found = entries.find (key);

    // The reserved entry may also have been evicted by other keys during the computation.
    if (found == entries.end())
        found = enter (key);

    found->second = text;
}

void OperationResultCache::clear()
{
    RecursiveMutex::ScopedLock sl (lock);
    entries.clear();
}

size_t OperationResultCache::size() const
{
    RecursiveMutex::ScopedLock sl (lock);
    return entries.size();
}

bool OperationResultCache::contains (const OperationCacheKey& key) const
{
    RecursiveMutex::ScopedLock sl (lock);
    return entries.find (key) != entries.end();
}
