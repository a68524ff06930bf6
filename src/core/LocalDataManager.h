#pragma once

#include <juce_core/juce_core.h>

/** The maker folder and the two folders beside it that the local-data operations use. */
struct LocalDataFolders
{
    /** "Sarnivo": the settings and presets of all the maker's products. */
    juce::File maker;
    /** "Sarnivo.temp": the unpacked package while an import runs. */
    juce::File temp;
    /** "Sarnivo.old": the copy of the maker folder that an import keeps. */
    juce::File old;

    /** The three folders in the user's application-data directory as it is now. */
    static LocalDataFolders current();
    /** The three folders in another directory (tests). */
    static LocalDataFolders in (const juce::File& directory);
};

/** What an operation reports to the user: its message box. */
struct LocalDataOutcome
{
    LocalDataOutcome (bool ok, juce::String boxTitle, juce::String boxMessage, juce::String why = {})
        : succeeded (ok), title (std::move (boxTitle)), message (std::move (boxMessage)), reason (std::move (why))
    {
    }

    bool succeeded = false;
    juce::String title;
    juce::String message;
    /** What exactly was refused or failed (the fault found, the files concerned); empty when
        the message says it all. */
    juce::String reason;

    /** The message with the reason below it: the text of the message box. */
    juce::String fullText() const { return reason.isEmpty() ? message : message + "\n\n" + reason; }
};

/** The package that an export writes and an import reads: a ZIP archive of every regular file
    under the maker folder, stored without compression under its "/"-separated relative path. The
    limits bound what an import unpacks; an export never writes a package that they refuse, nor
    one under a name that the import would refuse. */
namespace LocalDataPackage
{
constexpr int maxEntries = 1000;
constexpr juce::int64 maxUnpackedBytes = 64 * 1024 * 1024;
/** UTF-8 bytes of a whole entry name and of one of its folder or file names. */
constexpr int maxNameBytes = 1024;
constexpr int maxNamePartBytes = 255;
/** The largest package file an import opens: the unpacked limit plus the headers of the largest
    number of entries under the longest names. */
constexpr juce::int64 maxPackageBytes = maxUnpackedBytes + 4 * 1024 * 1024;

/** Why an entry name (its stored bytes) may not be unpacked: not well-formed UTF-8, empty or
    over-long, control characters, absolute or starting with "~", a drive letter, a backslash, or
    a folder or file name that is empty or made only of dots. Empty when it is safe. */
juce::String findNameFault (const char* bytes, size_t size);
juce::String findNameFault (const juce::String& entryName);
} // namespace LocalDataPackage

/** True when the maker folder holds something named "global.conf": what an export needs. */
bool hasLocalData (const LocalDataFolders& folders);

/** Writes the package of the maker folder to the destination. Follows no links and leaves out
    anything that is not a regular file, and the destination itself. Refuses, writing nothing,
    when a file's name is one the import would refuse (the reason lists them). Modification times
    before 1980, which the format cannot hold, are stored as 1980. The destination is replaced only
    once the whole package has been written. */
LocalDataOutcome exportLocalData (const LocalDataFolders& folders, const juce::File& destination);

/** Replaces the maker folder by the package's content. Only a regular file of at most
    maxPackageBytes that ends in a ZIP end record is read, whole, into memory (so a package kept
    in one of the three folders is read before they change); every entry is checked, then unpacked
    into a freshly emptied "Sarnivo.temp" with its size and CRC-32 compared; the product settings
    keep this machine's "addresses" section; a verified copy of the maker folder is added to
    "Sarnivo.old" (built in a fresh folder that replaces it only once complete, so that a failed
    copy leaves the earlier backup as it was and takes no space), then the unpacked folder put
    in place. On any failure the maker folder is as it
    was and the outcome's reason says why. "Sarnivo.temp" is gone afterwards. */
LocalDataOutcome importLocalData (const LocalDataFolders& folders, const juce::File& package);

/** Deletes the maker folder and "Sarnivo.old" (and a "Sarnivo.temp" left behind) without
    following links; fails when any of them is still there. */
LocalDataOutcome deleteLocalData (const LocalDataFolders& folders);
