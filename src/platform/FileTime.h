#pragma once

#include <juce_core/juce_core.h>

namespace FileTime
{
/** When the file at path was last modified, in milliseconds since 1970, through links; 0 when it
    cannot be examined. The framework's own reading keeps only whole seconds here, so two writes
    within one second would look alike: a settings file another process rewrote, or a cache
    written in the same second as its audio file. */
juce::int64 modificationMs (const juce::String& path);
} // namespace FileTime

/** Which file a path stands for and how it was last written: device, inode, size and modification
    time in nanoseconds. A file replaced whole (written beside and renamed over) always gets a
    new identity; all zero when it cannot be examined (missing). */
struct SettingsFileIdentity
{
    juce::int64 device = 0, inode = 0, size = 0, modifiedNs = 0;

    static SettingsFileIdentity of (const juce::String& path);

    bool operator== (const SettingsFileIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
    }

    bool operator!= (const SettingsFileIdentity& other) const noexcept { return ! (*this == other); }
};
