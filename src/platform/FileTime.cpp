/*
 * Reads a file's metadata with one stat call per query, following links, and reports failure as
 * zeros instead of an error.
 */
#include "platform/FileTime.h"

#include <sys/stat.h>

namespace FileTime
{
juce::int64 modificationMs (const juce::String& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;

#if defined(__APPLE__)
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
    // Whole milliseconds, cut and not rounded: 5 s and 7,900,000 ns give 5007.
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) (time.tv_nsec / 1000000);
}
} // namespace FileTime

SettingsFileIdentity SettingsFileIdentity::of (const juce::String& path)
{
    SettingsFileIdentity identity;
    struct stat info {};

    // Two failed readings compare equal, since both keep the zero defaults.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return identity;

#if defined(__APPLE__)
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
    identity.device = (juce::int64) info.st_dev;
    identity.inode = (juce::int64) info.st_ino;
    identity.size = (juce::int64) info.st_size;
    // Signed 64 bits hold nanoseconds since 1970 until the year 2262.
    identity.modifiedNs = (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
    return identity;
}
