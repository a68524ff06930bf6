#pragma once

#include <juce_core/juce_core.h>

/** The type of the file system a path lies on, as the kernel names it ("ext4", "nfs4", "tmpfs"),
    read from the mount table of this process. Used to keep cache files off volumes that are slow,
    shared or gone after a restart. */
namespace FileSystemType
{
/** The type of the mount that holds path (the longest mount point that is a leading part of
    it), from a mount table in the form of /proc/self/mountinfo; empty when none matches. */
juce::String findInMountInfo (const juce::String& mountInfo, const juce::String& path);

/** The type of the volume path lies on, from /proc/self/mountinfo; empty when unknown. */
juce::String of (const juce::String& path);

/** False for optical discs, network shares and memory file systems (types compared without
    regard to case), and for a volume whose type cannot be told. */
bool isLocalDisk (const juce::String& type);
} // namespace FileSystemType
