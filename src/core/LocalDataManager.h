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
    bool succeeded = false;
    juce::String title;
    juce::String message;
};

/** The package that an export writes and an import reads: a ZIP archive of every regular file
    under the maker folder, stored without compression under its "/"-separated relative path. The
    limits bound what an import unpacks; an export never writes a package that they refuse. */
namespace LocalDataPackage
{
constexpr int maxEntries = 1000;
constexpr juce::int64 maxUnpackedBytes = 64 * 1024 * 1024;
/** UTF-8 bytes of a whole entry name and of one of its folder or file names. */
constexpr int maxNameBytes = 1024;
constexpr int maxNamePartBytes = 255;

/** Why an entry name may not be unpacked (absolute, drive letter, "..", backslash, empty or
    over-long, control characters); empty when it is safe. */
juce::String findNameFault (const juce::String& entryName);

/** Checks every entry of an opened archive before anything is unpacked: names, link and special
    file entries, repeated names, the entry count and the declared sizes. Empty when it may be
    unpacked. */
juce::String findPackageFault (juce::ZipFile& archive);
} // namespace LocalDataPackage

/** True when the maker folder holds something named "global.conf": what an export needs. */
bool hasLocalData (const LocalDataFolders& folders);

/** Writes the package of the maker folder to the destination. Follows no links and leaves out
    anything that is not a regular file, and the destination itself. The destination is replaced
    only once the whole package has been written. */
LocalDataOutcome exportLocalData (const LocalDataFolders& folders, const juce::File& destination);

/** Replaces the maker folder by the package's content: every entry checked first, the package
    unpacked into a freshly emptied "Sarnivo.temp", a verified copy of the maker folder added to
    "Sarnivo.old", then the unpacked folder put in place. On any failure the maker folder is as it
    was. "Sarnivo.temp" is gone afterwards. */
LocalDataOutcome importLocalData (const LocalDataFolders& folders, const juce::File& package);

/** Deletes the maker folder and "Sarnivo.old" (and a "Sarnivo.temp" left behind) without
    following links; fails when any of them is still there. */
LocalDataOutcome deleteLocalData (const LocalDataFolders& folders);
