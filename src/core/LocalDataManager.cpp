#include "core/LocalDataManager.h"

#include "core/MakerDataFolder.h"

#include <cstring>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

LocalDataFolders LocalDataFolders::in (const juce::File& directory)
{
    // Each built as the directory's path, "/" and the name, so that a name is never resolved
    // against anything but this directory.
    const auto base = directory.getFullPathName() + "/" + makerName;
    return { juce::File (base), juce::File (base + ".temp"), juce::File (base + ".old") };
}

LocalDataFolders LocalDataFolders::current()
{
    return in (getUserApplicationDataFolder());
}

namespace
{
const char* const importFailedTitle = "Local data import failed";
const char* const exportFailedTitle = "Local data export failed";

LocalDataOutcome invalidPackage()
{
    return { false,
             "Invalid local data package",
             "The file doesn't appear to be a valid local data package. Only packages created via the export function can be imported." };
}

LocalDataOutcome unpackingFailed()
{
    return { false, "Opening file failed", "Failed to unzip the provided file." };
}

//==============================================================================
// What a path names, without following a link at its end.
enum class Kind
{
    missing,
    file,
    folder,
    link,
    other
};

Kind kindOf (const juce::File& f)
{
    struct stat info;

    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return Kind::missing;

    if (S_ISREG (info.st_mode))
        return Kind::file;
    if (S_ISDIR (info.st_mode))
        return Kind::folder;
    if (S_ISLNK (info.st_mode))
        return Kind::link;
    return Kind::other;
}

/** Removes whatever the path names; a link goes, never what it points at. */
bool removeEntry (const juce::File& f)
{
    if (kindOf (f) == Kind::missing)
        return true;

    f.deleteRecursively (false);
    return kindOf (f) == Kind::missing;
}

/** The entries directly inside a folder, hidden ones included. Listing one level never follows a
    link; the caller looks at each entry with kindOf. */
juce::Array<juce::File> childrenOf (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

juce::String readLink (const juce::File& link)
{
    std::vector<char> buffer (4096);
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), buffer.data(), buffer.size() - 1);
    return length < 0 ? juce::String() : juce::String::fromUTF8 (buffer.data(), (int) length);
}

bool sameContent (const juce::File& a, const juce::File& b)
{
    juce::FileInputStream inA (a), inB (b);

    if (! inA.openedOk() || ! inB.openedOk() || inA.getTotalLength() != inB.getTotalLength())
        return false;

    juce::HeapBlock<char> blockA (65536), blockB (65536);

    for (;;)
    {
        const auto readA = inA.read (blockA, 65536);
        const auto readB = inB.read (blockB, 65536);

        if (readA != readB || readA < 0)
            return false;
        if (readA == 0)
            return inA.isExhausted() && inB.isExhausted();
        if (std::memcmp (blockA, blockB, (size_t) readA) != 0)
            return false;
    }
}

/** Copies a folder's files, folders and links (as links) into the target, replacing entries of the
    same relative path and keeping the target's other entries; then checks that every copied entry
    matches its source. Special files are neither copied nor checked. */
bool copyAndVerify (const juce::File& source, const juce::File& target)
{
    if (kindOf (target) != Kind::folder && ! (removeEntry (target) && target.createDirectory().wasOk()))
        return false;

    // Created above as a real folder: whatever is written below stays inside it.
    if (kindOf (target) != Kind::folder)
        return false;

    for (const auto& child : childrenOf (source))
    {
        const auto copy = target.getChildFile (child.getFileName());

        switch (kindOf (child))
        {
            case Kind::folder:
                if (! copyAndVerify (child, copy))
                    return false;
                break;

            case Kind::file:
                if (! removeEntry (copy) || ! child.copyFileTo (copy) || kindOf (copy) != Kind::file || ! sameContent (child, copy))
                    return false;
                break;

            case Kind::link:
            {
                const auto pointsAt = readLink (child);

                if (pointsAt.isEmpty() || ! removeEntry (copy)
                    || ::symlink (pointsAt.toRawUTF8(), copy.getFullPathName().toRawUTF8()) != 0 || readLink (copy) != pointsAt)
                    return false;
                break;
            }

            case Kind::missing: // gone since the listing: another product may have removed it
            case Kind::other:
                break;
        }
    }

    return true;
}

/** The regular files under a folder at any depth, in listing order; links are not followed and
    the skipped file is left out. */
void collectFiles (const juce::File& folder, const juce::File& skipped, juce::Array<juce::File>& found)
{
    for (const auto& child : childrenOf (folder))
    {
        const auto kind = kindOf (child);

        if (kind == Kind::folder)
            collectFiles (child, skipped, found);
        else if (kind == Kind::file && child != skipped)
            found.add (child);
    }
}

/** The file's identity, so that the destination is recognised under any path. */
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat infoA, infoB;
    return ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0
        && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

//==============================================================================
bool isFolderEntry (const juce::String& name)
{
    return name.endsWithChar ('/');
}

enum class Unpacked
{
    ok,
    invalid,
    failed
};

/** Copies one entry's bytes to the target, counting what really arrives: more than it declared,
    or less, refuses the package whatever the header says. */
Unpacked unpackEntry (juce::ZipFile& archive, int index, const juce::File& target)
{
    const auto* entry = archive.getEntry (index);
    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));

    if (entry == nullptr || in == nullptr)
        return Unpacked::failed;

    if (! target.getParentDirectory().createDirectory().wasOk() || kindOf (target) != Kind::missing)
        return Unpacked::failed;

    juce::int64 written = 0;
    bool tooLong = false;

    {
        juce::FileOutputStream out (target, 65536);

        if (! out.openedOk())
            return Unpacked::failed;

        juce::HeapBlock<char> block (65536);

        for (;;)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) 65536, entry->uncompressedSize - written + 1);
            const auto got = in->read (block, wanted);

            if (got <= 0)
                break;

            written += got;

            if (written > entry->uncompressedSize)
            {
                tooLong = true;
                break;
            }

            if (! out.write (block, (size_t) got))
                return Unpacked::failed;
        }

        out.flush();

        if (out.getStatus().failed())
            return Unpacked::failed;
    }

    return (tooLong || written != entry->uncompressedSize) ? Unpacked::invalid : Unpacked::ok;
}

/** Unpacks every file entry into the (fresh, empty) folder. Folders come from the file names. */
Unpacked unpackAll (juce::ZipFile& archive, const juce::File& folder)
{
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto& name = archive.getEntry (i)->filename;

        if (isFolderEntry (name))
        {
            if (! folder.getChildFile (name.dropLastCharacters (1)).createDirectory().wasOk())
                return Unpacked::failed;
            continue;
        }

        // The names were checked; a target outside the folder would still never be written.
        const auto target = folder.getChildFile (name);

        if (! target.isAChildOf (folder))
            return Unpacked::invalid;

        const auto result = unpackEntry (archive, i, target);

        if (result != Unpacked::ok)
            return result;
    }

    return Unpacked::ok;
}

/** Moves a folder (or link) to a name beside it; false when nothing moved. */
bool renameEntry (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

//==============================================================================
juce::String LocalDataPackage::findNameFault (const juce::String& entryName)
{
    const auto bytes = (int) entryName.getNumBytesAsUTF8();

    if (bytes == 0)
        return "empty name";
    if (bytes > maxNameBytes)
        return "name too long";
    // The framework reads a leading "~" as the home folder: as absolute as a leading "/".
    if (entryName.startsWithChar ('/') || entryName.startsWithChar ('~'))
        return "absolute path";
    if (entryName.length() >= 2 && entryName[1] == ':')
        return "drive letter";
    if (entryName.containsChar ('\\'))
        return "backslash";

    for (auto c : entryName)
        if (c < 0x20 || c == 0x7f)
            return "control character";

    // A folder entry ends in "/": its last part is the empty one after that.
    const auto parts = juce::StringArray::fromTokens (isFolderEntry (entryName) ? entryName.dropLastCharacters (1) : entryName,
                                                      "/",
                                                      {});

    for (const auto& part : parts)
    {
        if (part.isEmpty() || part == ".")
            return "empty folder name";
        if (part == "..")
            return "parent folder";
        if ((int) part.getNumBytesAsUTF8() > maxNamePartBytes)
            return "name too long";
    }

    return {};
}

juce::String LocalDataPackage::findPackageFault (juce::ZipFile& archive)
{
    const auto count = archive.getNumEntries();

    if (count == 0)
        return "no entries";
    if (count > maxEntries)
        return "too many entries";

    juce::StringArray names;
    juce::int64 declared = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = *archive.getEntry (i);
        const auto nameFault = findNameFault (entry.filename);

        if (nameFault.isNotEmpty())
            return nameFault + ": " + entry.filename;

        // The upper half of the attributes is the Unix mode when the package was made there:
        // regular files and folders only.
        const auto fileType = (entry.externalFileAttributes >> 28) & 0xf;

        if (entry.isSymbolicLink || ! (fileType == 0 || fileType == 0x8 || fileType == 0x4))
            return "link or special file: " + entry.filename;

        // A second entry of a name would overwrite what the first unpacked.
        if (names.contains (entry.filename))
            return "repeated name: " + entry.filename;

        names.add (entry.filename);

        if (entry.uncompressedSize < 0 || (declared += entry.uncompressedSize) > maxUnpackedBytes)
            return "too large";
    }

    return {};
}

//==============================================================================
bool hasLocalData (const LocalDataFolders& folders)
{
    return kindOf (folders.maker.getChildFile ("global.conf")) != Kind::missing;
}

LocalDataOutcome exportLocalData (const LocalDataFolders& folders, const juce::File& destination)
{
    if (! hasLocalData (folders))
        return { false, "Can't find local data", "Error: Invalid local data structure." };

    juce::Array<juce::File> files;
    collectFiles (folders.maker, destination, files);

    for (int i = files.size(); --i >= 0;)
        if (sameFile (files.getReference (i), destination))
            files.remove (i);

    juce::int64 total = 0;

    for (const auto& f : files)
        total += f.getSize();

    if (files.size() > LocalDataPackage::maxEntries || total > LocalDataPackage::maxUnpackedBytes)
        return { false,
                 exportFailedTitle,
                 "The local data holds more than 1000 files or 64 MiB, more than a package may hold. Nothing has been written." };

    juce::ZipFile::Builder builder;

    for (const auto& f : files)
        builder.addFile (f, 0, f.getRelativePathFrom (folders.maker).replaceCharacter ('\\', '/'));

    // Written beside the destination and moved over it only when complete: a failure leaves no
    // partial package and keeps a file that was there.
    bool written = false;
    {
        juce::TemporaryFile partial (destination);

        {
            juce::FileOutputStream out (partial.getFile(), 16384);
            written = out.openedOk() && builder.writeToStream (out, nullptr);
            out.flush();
            written = written && out.getStatus().wasOk();
        }

        written = written && partial.overwriteTargetFileWithTemporary();
    }

    // A temporary folder left by an interrupted import goes as well.
    removeEntry (folders.temp);

    if (! written)
        return { false, exportFailedTitle, "The local data package could not be written to " + destination.getFullPathName() + "." };

    return { true, "Local data export complete", "The local data package has been exported." };
}

LocalDataOutcome importLocalData (const LocalDataFolders& folders, const juce::File& package)
{
    const auto finish = [&folders] (LocalDataOutcome outcome)
    {
        removeEntry (folders.temp);
        return outcome;
    };

    // Anything left by an interrupted import goes first: the package alone is unpacked here.
    if (! removeEntry (folders.temp) || ! folders.temp.createDirectory().wasOk() || kindOf (folders.temp) != Kind::folder)
        return finish (unpackingFailed());

    {
        juce::ZipFile archive (package);

        if (LocalDataPackage::findPackageFault (archive).isNotEmpty())
            return finish (invalidPackage());

        switch (unpackAll (archive, folders.temp))
        {
            case Unpacked::ok: break;
            case Unpacked::invalid: return finish (invalidPackage());
            case Unpacked::failed: return finish (unpackingFailed());
        }
    }

    if (kindOf (folders.temp.getChildFile ("global.conf")) != Kind::file)
        return finish (invalidPackage());

    // The backup follows a maker folder that is itself a link: what it points at is the data.
    const auto makerKind = kindOf (folders.maker);
    const bool hasData = makerKind == Kind::folder || (makerKind == Kind::link && folders.maker.isDirectory());

    if (hasData && ! copyAndVerify (makerKind == Kind::link ? folders.maker.getLinkedTarget() : folders.maker, folders.old))
        return finish ({ false,
                         importFailedTitle,
                         juce::String ("The current local data could not be copied to \"") + makerName
                             + ".old\". Nothing has been changed." });

    // The old folder is moved aside, not deleted, until the new one is in place.
    const auto aside = folders.maker.getSiblingFile (folders.maker.getFileName() + ".replaced");

    if (! removeEntry (aside))
        return finish ({ false, importFailedTitle, "The local data could not be replaced. Nothing has been changed." });

    const bool movedAside = makerKind != Kind::missing;

    if (movedAside && ! renameEntry (folders.maker, aside))
        return finish ({ false, importFailedTitle, "The local data could not be replaced. Nothing has been changed." });

    if (! renameEntry (folders.temp, folders.maker))
    {
        if (movedAside && ! renameEntry (aside, folders.maker) && ! copyAndVerify (folders.old, folders.maker))
            return finish ({ false,
                             importFailedTitle,
                             juce::String ("The local data could not be replaced, nor put back. A copy of it is in \"")
                                 + folders.old.getFullPathName() + "\"." });

        return finish ({ false, importFailedTitle, "The local data could not be replaced. Nothing has been changed." });
    }

    removeEntry (aside);
    return finish ({ true, "Local data import complete", "The local data package has been imported." });
}

LocalDataOutcome deleteLocalData (const LocalDataFolders& folders)
{
    bool deleted = true;

    for (const auto* folder : { &folders.maker, &folders.old, &folders.temp })
        deleted = removeEntry (*folder) && deleted;

    if (! deleted)
        return { false,
                 "Local data not deleted",
                 "The local data could not be deleted completely. Please check the folder " + folders.maker.getFullPathName() + "." };

    return { true, "Local data deleted", "Local data has been deleted." };
}
