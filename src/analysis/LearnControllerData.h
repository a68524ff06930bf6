#pragma once

#include "core/DataInterface.h"

/** How the learn controller reads a processor's data slots: fetched at once, or taken from the
    cache when the editor's refresh brought a new value. Arrays are copied into `count` doubles,
    0.0 for values the array lacks. */
namespace learndata
{
/** Copies the cached array of a slot; false (out untouched) when the slot holds no array. */
inline bool copyCached (const DataInterface& data, int id, double* out, int count)
{
    const auto value = data.getCachedData (id);
    const auto* array = value.getArray();

    if (array == nullptr)
        return false;

    for (int i = 0; i < count; ++i)
        out[i] = i < array->size() ? (double) array->getReference (i) : 0.0;

    return true;
}

/** Asks the processor for the slot now (under its callback lock) and copies the answer. */
inline bool fetch (DataInterface& data, int id, double* out, int count)
{
    return data.requestData (id) && copyCached (data, id, out, count);
}

/** Copies the slot only when a new value arrived since the last refresh. */
inline bool copyIfNew (const DataInterface& data, int id, double* out, int count)
{
    return data.hasDataChanged (id) && copyCached (data, id, out, count);
}
} // namespace learndata
