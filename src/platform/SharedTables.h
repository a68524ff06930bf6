#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/** Tables that follow from their key alone (a window of a length, a filter kernel of a number of
    taps), made once in the process and shared by whoever asks for the same key. A set of engines
    holds several engines, an instance several sets and a host several instances, and each made
    the same tables with thousands of cosines.

    get() locks and may allocate: preparation only, never the audio thread. A table is made under
    the lock, so two threads asking for the same key make it once. The `capacity` keys asked for
    last are kept: a host keeps to a rate or two, but one that goes through many keeps asking for
    new keys, and the largest tables (at 768 kHz) take most of a megabyte. A table the cache drops
    lives on in whoever holds it. */
template <typename Key, typename Table, size_t capacity = 8>
class SharedTables
{
public:
    /** The table of `key`, made by make() (returning a Table) if the cache does not hold it. */
    template <typename Make>
    std::shared_ptr<const Table> get (const Key& key, Make&& make)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        const auto found = std::find_if (entries.begin(), entries.end(), [&key] (const auto& entry) { return entry.first == key; });

        if (found != entries.end())
        {
            // The one asked for last goes to the back: the front is dropped first.
            std::rotate (found, found + 1, entries.end());
            return entries.back().second;
        }

        auto table = std::make_shared<const Table> (make());

        if (entries.size() >= capacity)
            entries.erase (entries.begin());

        entries.emplace_back (key, table);
        return table;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<Key, std::shared_ptr<const Table>>> entries;
};
