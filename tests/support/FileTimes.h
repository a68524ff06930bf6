#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>

/** Sets a file's modification time to the millisecond. The framework's own setter keeps whole
    seconds here, which cannot show two writes within one second. */
inline bool setModificationTimeMs (const juce::File& file, juce::int64 ms)
{
    const timespec times[2] = { { 0, UTIME_OMIT }, { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000L } };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
}
