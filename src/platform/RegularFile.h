#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <sys/types.h>

/** Reading and writing the plug-in's own files without ever waiting on something that is not a
    regular file. A settings file's name may name a pipe (whose opening for reading waits for a
    writer that never comes), a device such as /dev/zero (which never ends), a socket, a folder,
    or a link to any of these: the framework's streams open and read each of them as a file. */
namespace RegularFile
{
/** What a path names, following links. */
enum class Kind
{
    missing,
    regular,
    other // a folder, pipe, device, socket, a link loop, or something that cannot be examined
};

Kind kindOf (const juce::String& path);

enum class ReadResult
{
    ok,
    missing,
    notRegular,
    tooLarge,
    failed
};

/** Opens a file for reading without waiting on a pipe or a device (O_NONBLOCK), then checks the
    opened descriptor itself: -1 unless it is a regular file. With followLinks false a link is
    refused too. info receives the descriptor's status. */
int openForReading (const char* path, bool followLinks, struct stat& info);

/** Reads a whole regular file of at most maxBytes. The path is examined before it is opened and
    nothing else is opened for reading; the descriptor is examined again, so a file swapped
    meanwhile is refused too, and at most maxBytes + 1 bytes are read, so one that grows
    meanwhile is refused as too large. */
ReadResult read (const juce::String& path, size_t maxBytes, juce::MemoryBlock& content, bool followLinks = true);

/** Reads size bytes from the offset; false on a short read. */
bool readFully (int descriptor, void* target, size_t size, off_t offset);

/** Writes size bytes at the offset; false when not all were written. */
bool writeFully (int descriptor, const void* source, size_t size, off_t offset);

/** Makes a new file (never one that exists, never through a link), open for reading and writing. */
int createNewFile (const char* path, mode_t mode);

/** Writes a new file (never one that exists, never through a link). */
bool writeNewFile (const char* path, const void* data, size_t size, mode_t mode = 0644);

/** Writes bytes as the whole file: into a new temporary file beside it, which one rename then
    puts in its place, so a reader never sees half a file and a failed write leaves the old file
    as it was. The bytes are synced to the disk before the rename and the folder after it, and the
    file keeps the access mode it had. A path that names anything but a regular file (a folder, a
    pipe ...) is refused before anything is written, and nothing is retried. Temporaries that a
    writer killed mid-write left beside the file are removed first (removeLeftTemporaries). */
bool replaceWhole (const juce::String& path, const void* data, size_t size);

/** Removes the temporaries of replaceWhole for this path that are at least minimumAgeMs old and
    whose writer is gone (no process of its id runs here), or that are over an hour old. Only
    regular files of replaceWhole's own name form are touched. */
void removeLeftTemporaries (const juce::String& path, juce::int64 minimumAgeMs = 0);
} // namespace RegularFile
