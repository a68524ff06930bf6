#include "core/LocalDataManager.h"

#include "core/GlobalParamList.h"
#include "core/MakerDataFolder.h"
#include "core/ParamList.h"
#include "core/ProductSettings.h"
#include "core/ProductIdentity.h"
#include "core/SafeXml.h"
#include "platform/RegularFile.h"
#include "platform/WellFormedUtf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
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

LocalDataOutcome invalidPackage (const juce::String& reason)
{
    return { false,
             "Invalid local data package",
             "The file doesn't appear to be a valid local data package. Only packages created via the export function can be imported.",
             reason };
}

LocalDataOutcome unpackingFailed()
{
    return { false, "Opening file failed", "Failed to unzip the provided file." };
}

//==============================================================================
// The folders are walked by their stored names, as bytes: the framework's directory listing skips
// names made only of dots and cannot address a name that is not well-formed UTF-8, and what is
// not seen can neither be copied, nor deleted, nor reported.
using Path = std::string;

Path pathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

Path join (const Path& folder, const std::string& name)
{
    return folder + "/" + name;
}

/** What a path names, without following a link at its end. */
enum class Kind
{
    missing,
    file,
    folder,
    link,
    other
};

Kind kindOf (const Path& path, struct stat* info = nullptr)
{
    struct stat own;
    auto& s = info != nullptr ? *info : own;

    if (::lstat (path.c_str(), &s) != 0)
        return Kind::missing;

    if (S_ISREG (s.st_mode))
        return Kind::file;
    if (S_ISDIR (s.st_mode))
        return Kind::folder;
    if (S_ISLNK (s.st_mode))
        return Kind::link;
    return Kind::other;
}

/** The names directly inside a folder (not a link to one), hidden ones included; false when it
    cannot be read. */
bool listNames (const Path& folder, std::vector<std::string>& names)
{
    const auto descriptor = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (descriptor < 0)
        return false;

    auto* dir = ::fdopendir (descriptor);

    if (dir == nullptr)
    {
        ::close (descriptor);
        return false;
    }

    while (const auto* entry = ::readdir (dir))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);

    ::closedir (dir);
    return true;
}

/** Removes whatever the path names; a link goes, never what it points at. */
/** The settings files' lock files and the portable lock's owner files: they belong to the
    processes of one machine that hold them, never to a package. */
bool isLockFileName (const std::string& name)
{
    const auto endsWith = [&name] (const std::string& suffix)
    {
        return name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };

    return name.find ('/') == std::string::npos && (endsWith (".lock") || endsWith (".lock.owner") || endsWith (".lock.owner.break"));
}

/** Removes the lock files at the top of a folder (those the import itself holds while it copies). */
void removeLockFiles (const Path& folder)
{
    std::vector<std::string> names;
    listNames (folder, names);

    for (const auto& name : names)
        if (isLockFileName (name))
            ::unlink (join (folder, name).c_str());
}

bool removeTree (const Path& path)
{
    const auto kind = kindOf (path);

    if (kind == Kind::missing)
        return true;

    if (kind == Kind::folder)
    {
        std::vector<std::string> names;
        listNames (path, names);

        for (const auto& name : names)
            removeTree (join (path, name));

        ::rmdir (path.c_str());
    }
    else
    {
        ::unlink (path.c_str());
    }

    return kindOf (path) == Kind::missing;
}

/** Opens a regular file for reading without following a link, and without waiting on a pipe or
    a device; -1 otherwise. */
int openRegularFile (const Path& path, struct stat& info)
{
    return RegularFile::openForReading (path.c_str(), false, info);
}

using RegularFile::readFully;
using RegularFile::writeFully;

/** A regular file's whole content, read only when it holds at most maxBytes. */
bool readRegularFile (const Path& path, juce::int64 maxBytes, juce::MemoryBlock& content, struct stat& info)
{
    const auto descriptor = openRegularFile (path, info);

    if (descriptor < 0)
        return false;

    bool ok = info.st_size <= maxBytes;

    if (ok)
    {
        content.setSize ((size_t) info.st_size);
        ok = readFully (descriptor, content.getData(), content.getSize(), 0);
    }

    ::close (descriptor);
    return ok;
}

/** Makes a new file (never one that exists, never through a link), open for reading and writing. */
int createNewFile (const Path& path, mode_t mode)
{
    return RegularFile::createNewFile (path.c_str(), mode);
}

/** Writes a new file (never one that exists, never through a link). */
bool writeNewFile (const Path& path, const void* data, size_t size)
{
    return RegularFile::writeNewFile (path.c_str(), data, size);
}

/** Copies a regular file into a new file block by block, so that a file of any size fits in
    memory, then reads both back and compares them; false when any of it fails. */
bool copyFileVerified (const Path& source, const Path& target)
{
    struct stat info;
    const auto from = openRegularFile (source, info);

    if (from < 0)
        return false;

    const auto to = createNewFile (target, info.st_mode & 0777);
    std::vector<char> block (1 << 16), copied (block.size());
    bool ok = to >= 0;

    for (off_t at = 0; ok && at < info.st_size; at += (off_t) block.size())
    {
        const auto size = (size_t) std::min ((off_t) block.size(), info.st_size - at);
        ok = readFully (from, block.data(), size, at) && writeFully (to, block.data(), size, at);
    }

    for (off_t at = 0; ok && at < info.st_size; at += (off_t) block.size())
    {
        const auto size = (size_t) std::min ((off_t) block.size(), info.st_size - at);
        ok = readFully (from, block.data(), size, at) && readFully (to, copied.data(), size, at)
             && std::memcmp (block.data(), copied.data(), size) == 0;
    }

    struct stat written;
    ok = ok && ::fstat (to, &written) == 0 && written.st_size == info.st_size;

    if (to >= 0)
        ok = ::close (to) == 0 && ok;

    ::close (from);
    return ok;
}

std::string readLink (const Path& link)
{
    std::vector<char> buffer (4096);
    const auto length = ::readlink (link.c_str(), buffer.data(), buffer.size() - 1);
    return length < 0 ? std::string() : std::string (buffer.data(), (size_t) length);
}

/** Copies a folder's files, folders and links (as links) into the target, replacing entries of the
    same relative path and keeping the target's other entries; then checks that every copied entry
    matches its source. Special files are neither copied nor checked. */
bool copyAndVerify (const Path& source, const Path& target)
{
    if (kindOf (target) != Kind::folder && ! (removeTree (target) && ::mkdir (target.c_str(), 0700) == 0))
        return false;

    // Created above as a real folder: whatever is written below stays inside it.
    std::vector<std::string> names;

    if (kindOf (target) != Kind::folder || ! listNames (source, names))
        return false;

    for (const auto& name : names)
    {
        const auto child = join (source, name);
        const auto copy = join (target, name);
        struct stat info;

        switch (kindOf (child, &info))
        {
            case Kind::folder:
                if (! copyAndVerify (child, copy))
                    return false;
                break;

            case Kind::file:
                if (! removeTree (copy))
                    return false;

                if (! copyFileVerified (child, copy))
                {
                    if (kindOf (child) == Kind::missing) // gone meanwhile: another product removed it
                        break;
                    return false;
                }
                break;

            case Kind::link:
            {
                const auto pointsAt = readLink (child);

                if (pointsAt.empty() || ! removeTree (copy) || ::symlink (pointsAt.c_str(), copy.c_str()) != 0
                    || readLink (copy) != pointsAt)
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

/** Rebuilds a folder's tree in a new target with every regular file hard-linked, not copied: it
    takes no space, and nothing writes through a link (a replaced file is unlinked first). A file
    that cannot be linked is copied. */
bool linkTree (const Path& source, const Path& target)
{
    std::vector<std::string> names;

    if (::mkdir (target.c_str(), 0700) != 0 || ! listNames (source, names))
        return false;

    for (const auto& name : names)
    {
        const auto child = join (source, name);
        const auto copy = join (target, name);
        bool ok = true;

        switch (kindOf (child))
        {
            case Kind::folder: ok = linkTree (child, copy); break;
            case Kind::file: ok = ::link (child.c_str(), copy.c_str()) == 0 || copyFileVerified (child, copy); break;
            case Kind::link:
            {
                const auto pointsAt = readLink (child);
                ok = ! pointsAt.empty() && ::symlink (pointsAt.c_str(), copy.c_str()) == 0;
                break;
            }
            case Kind::missing:
            case Kind::other: break;
        }

        if (! ok)
            return false;
    }

    return true;
}

/** Swaps two names in one step, where the system and the file system can (Linux's exchanging
    rename); false otherwise. */
bool exchangeNames (const Path& first, const Path& second)
{
   #if defined(__linux__) && defined(RENAME_EXCHANGE)
    return ::renameat2 (AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
   #else
    juce::ignoreUnused (first, second);
    return false;
   #endif
}

/** Puts the complete new backup in place of the old one in one step where two names can be
    swapped, else by moving the old one aside first. */
bool replaceBackup (const Path& fresh, const Path& old)
{
    if (kindOf (old) == Kind::missing)
        return std::rename (fresh.c_str(), old.c_str()) == 0;

    if (exchangeNames (fresh, old))
    {
        removeTree (fresh);
        return true;
    }

    const auto aside = old + ".replaced";

    if (! removeTree (aside) || std::rename (old.c_str(), aside.c_str()) != 0)
        return false;

    if (std::rename (fresh.c_str(), old.c_str()) != 0)
    {
        std::rename (aside.c_str(), old.c_str());
        return false;
    }

    removeTree (aside);
    return true;
}

/** Adds a verified copy of the maker folder to the backup: built in a fresh folder beside it from
    the backup's files and the maker folder's, it replaces the backup only once complete. On
    failure the fresh folder is removed, the backup stays as it was, and errno tells why. */
bool backUp (const Path& maker, const Path& old)
{
    const auto fresh = old + ".new";

    if (! removeTree (fresh))
        return false;

    const bool built = (kindOf (old) == Kind::folder ? linkTree (old, fresh) : ::mkdir (fresh.c_str(), 0700) == 0)
                       && copyAndVerify (maker, fresh);

    // The lock files belong to the processes that hold them now, never to a copy.
    if (built)
        removeLockFiles (fresh);

    if (built && replaceBackup (fresh, old))
        return true;

    const auto why = errno;
    removeTree (fresh);
    errno = why;
    return false;
}

/** The regular files under a folder at any depth, as paths relative to it in stored bytes; links
    are not followed and the file of the skipped identity is left out. */
void collectFiles (const Path& folder, const std::string& relative, const struct stat* skipped, std::vector<std::string>& found)
{
    std::vector<std::string> names;
    listNames (folder, names);

    for (const auto& name : names)
    {
        struct stat info;
        const auto kind = kindOf (join (folder, name), &info);

        if (kind == Kind::folder)
            collectFiles (join (folder, name), relative + name + "/", skipped, found);
        else if (kind == Kind::file && ! (skipped != nullptr && skipped->st_dev == info.st_dev && skipped->st_ino == info.st_ino))
            found.push_back (relative + name);
    }
}

/** A name as the user can read it: control characters and bytes that are not UTF-8 written as
    "\xNN", and a long name cut short. */
juce::String printableName (const std::string& name)
{
    std::string text;
    const auto* bytes = reinterpret_cast<const unsigned char*> (name.data());
    size_t i = 0;

    while (i < name.size() && text.size() < 160)
    {
        const auto length = WellFormedUtf8::sequenceLength (bytes + i, name.size() - i);

        if (length == 0 || (length == 1 && (bytes[i] < 0x20 || bytes[i] == 0x7f)))
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\x%02X", bytes[i]);
            text += escaped;
            ++i;
        }
        else
        {
            text.append (name, i, length);
            i += length;
        }
    }

    return SafeXml::textOfBytes (text.data(), text.size()) + (i < name.size() ? "..." : "");
}

//==============================================================================
juce::uint32 crc32Of (const void* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto c = i;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[i] = c;
        }

        return t;
    }();

    juce::uint32 crc = 0xffffffffu;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);

    return ~crc;
}

/** One file or folder entry of a package, from its central directory record. */
struct PackageEntry
{
    std::string name; // stored bytes
    juce::uint32 crc = 0;
    juce::int64 compressedSize = 0, size = 0;
    int method = 0;
    size_t dataOffset = 0;

    bool isFolder() const { return ! name.empty() && name.back() == '/'; }
};

juce::uint32 read16 (const juce::MemoryBlock& bytes, size_t at)
{
    return juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + at);
}

juce::uint32 read32 (const juce::MemoryBlock& bytes, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + at);
}

constexpr juce::uint32 endRecordSignature = 0x06054b50, centralSignature = 0x02014b50, localSignature = 0x04034b50;
constexpr size_t endRecordSize = 22, maxCommentSize = 65535;

/** The offset of the end-of-central-directory record, found in the last 64 KiB of the bytes;
    -1 when there is none. Reads only that tail. */
template <typename Reader>
juce::int64 findEndRecord (juce::int64 total, Reader readTail)
{
    if (total < (juce::int64) endRecordSize)
        return -1;

    const auto tailSize = (size_t) juce::jmin (total, (juce::int64) (endRecordSize + maxCommentSize));
    std::vector<unsigned char> tail (tailSize);

    if (! readTail (tail.data(), tailSize, total - (juce::int64) tailSize))
        return -1;

    for (auto i = (juce::int64) (tailSize - endRecordSize); i >= 0; --i)
    {
        const auto* p = tail.data() + i;

        if (juce::ByteOrder::littleEndianInt (p) == endRecordSignature
            && (size_t) i + endRecordSize + juce::ByteOrder::littleEndianShort (p + 20) == tailSize)
            return total - (juce::int64) tailSize + i;
    }

    return -1;
}

/** Reads the chosen package file into memory; empty, or why it was not read. */
juce::String readPackageFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    struct stat info;
    const auto descriptor = openRegularFile (pathOf (file), info);

    if (descriptor < 0)
        return kindOf (pathOf (file)) == Kind::file ? "The file could not be opened." : "The file is no regular file.";

    juce::String fault;

    if (info.st_size > LocalDataPackage::maxPackageBytes)
        fault = "The file is larger than a package may be (" + juce::String (LocalDataPackage::maxPackageBytes / (1024 * 1024)) + " MiB).";
    else if (findEndRecord (info.st_size,
                            [descriptor] (void* target, size_t size, juce::int64 offset) { return readFully (descriptor, target, size, (off_t) offset); })
             < 0)
        fault = "The file is no ZIP archive: it has no end record.";
    else
    {
        bytes.setSize ((size_t) info.st_size);

        if (! readFully (descriptor, bytes.getData(), bytes.getSize(), 0))
            fault = "The file could not be read.";
    }

    ::close (descriptor);
    return fault;
}

/** Reads and checks the package's directory: every entry's name, kind, method and place, no name
    twice, the entry count and the declared sizes. Empty when it may be unpacked, else why not. */
juce::String readCatalogue (const juce::MemoryBlock& bytes, std::vector<PackageEntry>& entries)
{
    const auto end = findEndRecord ((juce::int64) bytes.getSize(),
                                    [&bytes] (void* target, size_t size, juce::int64 offset)
                                    {
                                        std::memcpy (target, static_cast<const char*> (bytes.getData()) + offset, size);
                                        return true;
                                    });

    if (end < 0)
        return "no end record";

    const auto endAt = (size_t) end;
    const auto count = read16 (bytes, endAt + 10);
    const auto directorySize = (size_t) read32 (bytes, endAt + 12);
    const auto directoryAt = (size_t) read32 (bytes, endAt + 16);

    if (read16 (bytes, endAt + 4) != 0 || read16 (bytes, endAt + 6) != 0 || read16 (bytes, endAt + 8) != count)
        return "an archive in several parts";
    if (count == 0)
        return "no entries";
    if (count > (juce::uint32) LocalDataPackage::maxEntries)
        return "too many entries";
    if (directoryAt > endAt || directorySize > endAt - directoryAt)
        return "a damaged directory";

    juce::int64 declared = 0;
    auto at = directoryAt;
    const auto directoryEnd = directoryAt + directorySize;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        if (directoryEnd - at < 46 || read32 (bytes, at) != centralSignature)
            return "a damaged directory";

        const auto nameSize = (size_t) read16 (bytes, at + 28);
        const auto recordSize = 46 + nameSize + read16 (bytes, at + 30) + read16 (bytes, at + 32);

        if (directoryEnd - at < recordSize)
            return "a damaged directory";

        PackageEntry entry;
        entry.name.assign (static_cast<const char*> (bytes.getData()) + at + 46, nameSize);
        entry.method = (int) read16 (bytes, at + 10);
        entry.crc = read32 (bytes, at + 16);
        entry.compressedSize = read32 (bytes, at + 20);
        entry.size = read32 (bytes, at + 24);

        const auto display = printableName (entry.name);
        const auto nameFault = LocalDataPackage::findNameFault (entry.name.data(), entry.name.size());

        if (nameFault.isNotEmpty())
            return nameFault + ": " + display;

        // The upper half of the attributes is the Unix mode when the package was made there:
        // regular files and folders only.
        const auto fileType = (read32 (bytes, at + 38) >> 28) & 0xf;

        if (! (fileType == 0 || fileType == 0x8 || fileType == 0x4))
            return "link or special file: " + display;
        if ((read16 (bytes, at + 8) & 1) != 0)
            return "encrypted entry: " + display;
        if (! (entry.method == 0 || entry.method == 8))
            return "unknown compression: " + display;
        if (entry.method == 0 && entry.compressedSize != entry.size)
            return "a stored size that differs from the declared size: " + display;

        // A second entry of a name would overwrite what the first unpacked.
        for (const auto& earlier : entries)
            if (earlier.name == entry.name)
                return "repeated name: " + display;

        if ((declared += entry.size) > LocalDataPackage::maxUnpackedBytes)
            return "too large";

        // The local header must name the same entry, and the data lie before the directory.
        const auto localAt = (size_t) read32 (bytes, at + 42);

        if (localAt > directoryAt || directoryAt - localAt < 30 || read32 (bytes, localAt) != localSignature)
            return "a damaged entry: " + display;

        const auto localNameSize = (size_t) read16 (bytes, localAt + 26);
        entry.dataOffset = localAt + 30 + localNameSize + read16 (bytes, localAt + 28);

        if (localNameSize != nameSize || entry.dataOffset > directoryAt
            || (juce::int64) (directoryAt - entry.dataOffset) < entry.compressedSize
            || std::memcmp (static_cast<const char*> (bytes.getData()) + localAt + 30, entry.name.data(), nameSize) != 0)
            return "a damaged entry: " + display;

        entries.push_back (std::move (entry));
        at += recordSize;
    }

    return {};
}

/** An entry's content, refused unless it has exactly its declared size and CRC-32. */
juce::String unpackContent (const juce::MemoryBlock& bytes, const PackageEntry& entry, juce::MemoryBlock& content)
{
    const auto* data = static_cast<const char*> (bytes.getData()) + entry.dataOffset;

    if (entry.method == 0)
    {
        content.replaceAll (data, (size_t) entry.size);
    }
    else
    {
        // One byte more than declared is asked for: a stream that gives it is longer than it says.
        juce::GZIPDecompressorInputStream in (new juce::MemoryInputStream (data, (size_t) entry.compressedSize, false),
                                              true,
                                              juce::GZIPDecompressorInputStream::deflateFormat);
        content.reset();
        in.readIntoMemoryBlock (content, (ssize_t) entry.size + 1);
    }

    if ((juce::int64) content.getSize() != entry.size)
        return "size differs from the declared size: " + printableName (entry.name);
    if (crc32Of (content.getData(), content.getSize()) != entry.crc)
        return "checksum mismatch: " + printableName (entry.name);

    return {};
}

enum class Unpacked
{
    ok,
    invalid,
    failed
};

/** Unpacks every entry into the (fresh, empty) folder. Folders come from the file names. */
Unpacked unpackAll (const juce::MemoryBlock& bytes, const std::vector<PackageEntry>& entries, const Path& folder, juce::String& reason)
{
    for (const auto& entry : entries)
    {
        // The names were checked: every part is a plain name, so each is made inside the folder.
        auto target = folder;
        const auto clash = "a file and a folder of the same name: " + printableName (entry.name);

        for (size_t start = 0; start < entry.name.size();)
        {
            const auto stop = entry.name.find ('/', start);
            target = join (target, entry.name.substr (start, stop - start));

            if (stop == std::string::npos)
                break;

            if (kindOf (target) != Kind::folder && ::mkdir (target.c_str(), 0755) != 0)
            {
                reason = clash;
                return Unpacked::invalid;
            }

            start = stop + 1;
        }

        if (entry.isFolder())
            continue;

        if (kindOf (target) != Kind::missing)
        {
            reason = clash;
            return Unpacked::invalid;
        }

        juce::MemoryBlock content;
        reason = unpackContent (bytes, entry, content);

        if (reason.isNotEmpty())
            return Unpacked::invalid;

        if (! writeNewFile (target, content.getData(), content.getSize()))
            return Unpacked::failed;
    }

    return Unpacked::ok;
}

/** The product settings unpacked from a package keep this machine's "addresses" section (the
    store server and the pages the product opens), whatever the package carries. False when the
    file could not be rewritten. */
bool keepThisMachinesAddresses (const juce::File& unpacked, const juce::File& maker)
{
    const auto settingsName = juce::String (productDisplayName) + ".conf";
    const auto file = unpacked.getChildFile (settingsName);
    const auto imported = SafeXml::parseFile (file);

    // Settings the product cannot read carry no addresses either.
    if (imported == nullptr)
        return true;

    const auto current = SafeXml::parseFile (maker.getChildFile (settingsName));
    const auto* kept = current != nullptr ? SafeXml::findChildIgnoringCase (*current, "addresses") : nullptr;
    const auto* carried = SafeXml::findChildIgnoringCase (*imported, "addresses");
    int carriedSections = 0;

    for (auto* child : imported->getChildIterator())
        carriedSections += child->getTagName().equalsIgnoreCase ("addresses") ? 1 : 0;

    // Left byte for byte as it came when it already holds just what this machine has.
    if ((carriedSections == 0 && kept == nullptr) || (carriedSections == 1 && kept != nullptr && carried->isEquivalentTo (kept, false)))
        return true;

    while (auto* section = SafeXml::findChildIgnoringCase (*imported, "addresses"))
        imported->removeChildElement (section, true);

    if (kept != nullptr)
        imported->addChildElement (new juce::XmlElement (*kept));

    return SafeXml::writeFileAtomically (file, *imported, settingsXmlFormat());
}

/** Moves a folder (or link) to a name beside it; false when nothing moved. */
bool renameEntry (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

//==============================================================================
juce::String LocalDataPackage::findNameFault (const char* bytes, size_t size)
{
    if (size == 0)
        return "empty name";
    if (size > (size_t) maxNameBytes)
        return "name too long";
    if (! WellFormedUtf8::isWellFormed (bytes, size))
        return "name not in UTF-8";

    for (size_t i = 0; i < size; ++i)
        if ((unsigned char) bytes[i] < 0x20 || bytes[i] == 0x7f)
            return "control character";

    // The framework reads a leading "~" as the home folder: as absolute as a leading "/".
    if (bytes[0] == '/' || bytes[0] == '~')
        return "absolute path";
    if (size >= 2 && bytes[1] == ':')
        return "drive letter";
    if (std::memchr (bytes, '\\', size) != nullptr)
        return "backslash";

    // A folder entry ends in "/": its last part is the empty one after that.
    const std::string name (bytes, bytes[size - 1] == '/' ? size - 1 : size);

    for (size_t start = 0; start <= name.size();)
    {
        auto stop = name.find ('/', start);
        stop = stop == std::string::npos ? name.size() : stop;
        const auto part = name.substr (start, stop - start);

        if (part.empty() || part == ".")
            return "empty folder name";
        if (part == "..")
            return "parent folder";
        // The framework's folder listing skips such names: they could be neither seen nor deleted.
        if (part.find_first_not_of ('.') == std::string::npos)
            return "name made only of dots";
        if (part.size() > (size_t) maxNamePartBytes)
            return "name too long";

        start = stop + 1;
    }

    return {};
}

juce::String LocalDataPackage::findNameFault (const juce::String& entryName)
{
    return findNameFault (entryName.toRawUTF8(), entryName.getNumBytesAsUTF8());
}

//==============================================================================
bool hasLocalData (const LocalDataFolders& folders)
{
    return kindOf (pathOf (folders.maker.getChildFile ("global.conf"))) != Kind::missing;
}

LocalDataOutcome exportLocalData (const LocalDataFolders& folders, const juce::File& destination)
{
    if (! hasLocalData (folders))
        return { false, "Can't find local data", "Error: Invalid local data structure." };

    struct stat destinationInfo;
    const bool destinationExists = ::stat (pathOf (destination).c_str(), &destinationInfo) == 0;

    std::vector<std::string> files;
    collectFiles (pathOf (folders.maker), {}, destinationExists ? &destinationInfo : nullptr, files);
    files.erase (std::remove_if (files.begin(), files.end(), isLockFileName), files.end());

    // Only names that the import restores exactly are written; the others are listed.
    juce::StringArray refused;

    for (const auto& name : files)
    {
        const auto fault = LocalDataPackage::findNameFault (name.data(), name.size());

        if (fault.isNotEmpty())
            refused.add (printableName (name) + " (" + fault + ")");
    }

    // A message box holds a screenful: the first names, and how many more.
    constexpr int listedNames = 20;

    if (refused.size() > listedNames)
    {
        const auto more = refused.size() - listedNames;
        refused.removeRange (listedNames, more);
        refused.add ("and " + juce::String (more) + " more");
    }

    if (! refused.isEmpty())
        return { false,
                 exportFailedTitle,
                 "These files have names that a package cannot carry. Rename or remove them and export again. Nothing has been written.",
                 refused.joinIntoString ("\n") };

    const auto tooLarge = LocalDataOutcome { false,
                                             exportFailedTitle,
                                             "The local data holds more than 1000 files or 64 MiB, more than a package may hold. Nothing has been written." };

    if (files.size() > (size_t) LocalDataPackage::maxEntries)
        return tooLarge;

    // Read whole before anything is written (at most the package's own limit).
    std::vector<juce::MemoryBlock> contents;
    contents.reserve (files.size());
    juce::ZipFile::Builder builder;
    juce::int64 total = 0;

    // The format counts years from 1980, and the framework's writer shifts a negative count: an
    // earlier (or later than representable) time is stored as the nearest one it can hold.
    const juce::Time earliest (1980, 0, 1, 0, 0, 0, 0, true), latest (2107, 11, 31, 23, 59, 58, 0, true);

    for (const auto& name : files)
    {
        struct stat info {};
        contents.emplace_back();

        if (! readRegularFile (join (pathOf (folders.maker), name), LocalDataPackage::maxUnpackedBytes - total, contents.back(), info))
        {
            if (kindOf (join (pathOf (folders.maker), name)) == Kind::missing) // removed meanwhile by another product
                continue;
            if (info.st_size > LocalDataPackage::maxUnpackedBytes - total)
                return tooLarge;

            return { false, exportFailedTitle, "A file of the local data could not be read. Nothing has been written.", printableName (name) };
        }

        total += (juce::int64) contents.back().getSize();
        const auto modified = juce::Time ((juce::int64) info.st_mtime * 1000);
        builder.addEntry (new juce::MemoryInputStream (contents.back(), false),
                          0,
                          SafeXml::textOfBytes (name.data(), name.size()),
                          modified < earliest ? earliest : (latest < modified ? latest : modified));
    }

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
    removeTree (pathOf (folders.temp));

    if (! written)
        return { false, exportFailedTitle, "The local data package could not be written to " + destination.getFullPathName() + "." };

    return { true, "Local data export complete", "The local data package has been exported." };
}

LocalDataOutcome importLocalData (const LocalDataFolders& folders, const juce::File& package)
{
    const auto temp = pathOf (folders.temp);
    const auto finish = [&temp] (LocalDataOutcome outcome)
    {
        removeTree (temp);
        return outcome;
    };

    // Read and checked whole before any folder changes: the package may lie inside one of them.
    juce::MemoryBlock bytes;
    std::vector<PackageEntry> entries;

    if (const auto fault = readPackageFile (package, bytes); fault.isNotEmpty())
        return invalidPackage (fault);

    if (const auto fault = readCatalogue (bytes, entries); fault.isNotEmpty())
        return invalidPackage ("Refused: " + fault + ".");

    // Anything left by an interrupted import goes first: the package alone is unpacked here.
    if (! removeTree (temp) || ::mkdir (temp.c_str(), 0700) != 0 || kindOf (temp) != Kind::folder)
        return finish (unpackingFailed());

    juce::String reason;

    switch (unpackAll (bytes, entries, temp, reason))
    {
        case Unpacked::ok: break;
        case Unpacked::invalid: return finish (invalidPackage ("Refused: " + reason + "."));
        case Unpacked::failed: return finish (unpackingFailed());
    }

    if (kindOf (join (temp, "global.conf")) != Kind::file)
        return finish (invalidPackage ("Refused: no \"global.conf\" at the top."));

    // A package made by an earlier version may carry lock files: they are not this machine's.
    removeLockFiles (temp);

    // From here to the swap, every writer of the settings files waits, as for any other writer:
    // none writes into the folder that is replaced, and one that waited writes into the new one.
    const ScopedProductSettingsChange productSettings (folders.maker.getChildFile (juce::String (productDisplayName) + ".conf").getFullPathName());
    const auto makerWideSettings = GlobalParamList::lockFile (folders.maker.getChildFile ("global.conf").getFullPathName());

    if (! productSettings.mayChange() || ! makerWideSettings->mayChange())
        return finish ({ false,
                         importFailedTitle,
                         "The local data could not be replaced: another program kept its settings locked. Nothing has been changed." });

    if (! keepThisMachinesAddresses (folders.temp, folders.maker))
        return finish (unpackingFailed());

    // The backup follows a maker folder that is itself a link: what it points at is the data.
    const auto makerKind = kindOf (pathOf (folders.maker));
    const bool hasData = makerKind == Kind::folder || (makerKind == Kind::link && folders.maker.isDirectory());

    if (hasData && ! backUp (makerKind == Kind::link ? pathOf (folders.maker.getLinkedTarget()) : pathOf (folders.maker), pathOf (folders.old)))
    {
        const bool full = errno == ENOSPC || errno == EDQUOT;
        return finish ({ false,
                         importFailedTitle,
                         juce::String ("The current local data could not be copied to \"") + makerName
                             + ".old\". Nothing has been changed.",
                         full ? "There is not enough free disk space for the copy." : juce::String() });
    }

    // The old folder is moved aside, not deleted, until the new one is in place.
    const auto aside = folders.maker.getSiblingFile (folders.maker.getFileName() + ".replaced");

    if (! removeTree (pathOf (aside)))
        return finish ({ false, importFailedTitle, "The local data could not be replaced. Nothing has been changed." });

    const bool movedAside = makerKind != Kind::missing;

    if (movedAside && ! renameEntry (folders.maker, aside))
        return finish ({ false, importFailedTitle, "The local data could not be replaced. Nothing has been changed." });

    if (! renameEntry (folders.temp, folders.maker))
    {
        if (movedAside && ! renameEntry (aside, folders.maker) && ! copyAndVerify (pathOf (folders.old), pathOf (folders.maker)))
            return finish ({ false,
                             importFailedTitle,
                             juce::String ("The local data could not be replaced, nor put back. A copy of it is in \"")
                                 + folders.old.getFullPathName() + "\"." });

        return finish ({ false, importFailedTitle, "The local data could not be replaced. Nothing has been changed." });
    }

    removeTree (pathOf (aside));
    return finish ({ true, "Local data import complete", "The local data package has been imported." });
}

LocalDataOutcome deleteLocalData (const LocalDataFolders& folders)
{
    bool deleted = true;

    for (const auto* folder : { &folders.maker, &folders.old, &folders.temp })
        deleted = removeTree (pathOf (*folder)) && deleted;

    // A backup left unfinished by an interrupted import.
    deleted = removeTree (pathOf (folders.old) + ".new") && deleted;

    if (! deleted)
        return { false,
                 "Local data not deleted",
                 "The local data could not be deleted completely. Please check the folder " + folders.maker.getFullPathName() + "." };

    return { true, "Local data deleted", "Local data has been deleted." };
}
