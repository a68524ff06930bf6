#pragma once

#include <juce_core/juce_core.h>

/** The type of the file system a path lies on, as the kernel names it ("ext4", "nfs4", "tmpfs"),
    read from the mount table of this process. Used to keep cache files off volumes that are slow,
    shared or gone after a restart. */
namespace FileSystemType
{
/** The type of the mount that holds path, from a mount table in the form of
    /proc/self/mountinfo: of the mounts of device ("major:minor", as stat reports the path's)
    whose mount point is a leading part of the path, the longest; without one, the longest of
    all such mounts. Empty when none matches. */
juce::String findInMountInfo (const juce::String& mountInfo, const juce::String& path, const juce::String& device = {});

/** The type of the volume path lies on, from /proc/self/mountinfo; empty when unknown. */
juce::String of (const juce::String& path);

/** True only for the written-down types of disk file systems (compared without regard to case):
    optical discs, network shares, memory file systems and every type not known are not local. */
bool isLocalDisk (const juce::String& type);
} // namespace FileSystemType
