#include "platform/FileSystemType.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(__linux__)
 #include <sys/sysmacros.h> // major and minor; elsewhere <sys/types.h> has them
#endif

namespace
{
/** Mount points escape space, tab, line feed and backslash as three octal digits. */
juce::String unescapeMountField (const juce::String& field)
{
    const auto isOctal = [] (juce::juce_wchar c) { return c >= '0' && c <= '7'; };
    juce::String out;
    for (int i = 0; i < field.length(); ++i)
    {
        const auto c = field[i];
        if (c == '\\' && i + 3 < field.length() && isOctal (field[i + 1]) && isOctal (field[i + 2]) && isOctal (field[i + 3]))
        {
            out += (juce::juce_wchar) ((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        }
        else
        {
            out += c;
        }
    }
    return out;
}

bool mountHolds (const juce::String& mountPoint, const juce::String& path)
{
    if (mountPoint == "/")
        return path.startsWithChar ('/');
    return path == mountPoint || path.startsWith (mountPoint + "/");
}

/** The path with links and ".." resolved as far as it exists, so a link into another volume
    counts for that volume. */
juce::String resolvedPath (const juce::String& path)
{
    juce::File at (path);
    juce::String rest;
    while (! at.exists() && at.getParentDirectory() != at)
    {
        rest = "/" + at.getFileName() + rest;
        at = at.getParentDirectory();
    }

    char buffer[PATH_MAX];
    if (::realpath (at.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return path;
    const juce::String resolved { juce::CharPointer_UTF8 (buffer) };
    if (rest.isEmpty())
        return resolved;
    return (resolved == "/" ? juce::String() : resolved) + rest;
}

/** "major:minor" of the device that holds the path or, when it does not exist yet, its nearest
    existing folder; empty when none can be read. */
juce::String deviceOf (const juce::String& path)
{
    juce::File at (path);
    while (! at.exists() && at.getParentDirectory() != at)
        at = at.getParentDirectory();

    struct stat info {};
    if (::stat (at.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return juce::String (major (info.st_dev)) + ":" + juce::String (minor (info.st_dev));
}
} // namespace

namespace FileSystemType
{
/** The longest mount point that holds the path, only among the mounts of device when
    onDeviceOnly is true. */
static juce::String longestMountType (const juce::String& mountInfo, const juce::String& path, const juce::String& device,
                                      bool onDeviceOnly)
{
    juce::String best, bestType;
    bool found = false;

    for (const auto& line : juce::StringArray::fromLines (mountInfo))
    {
        // "id parent major:minor root mountpoint options [optional...] - type source superoptions"
        auto fields = juce::StringArray::fromTokens (line, " ", {});
        const int dash = fields.indexOf ("-");
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size())
            continue;
        if (onDeviceOnly && fields[2] != device)
            continue;

        const auto mountPoint = unescapeMountField (fields[4]);
        // Later mounts on the same point hide earlier ones, hence the equal length too.
        if (mountHolds (mountPoint, path) && (! found || mountPoint.length() >= best.length()))
        {
            best = mountPoint;
            bestType = fields[dash + 1];
            found = true;
        }
    }
    return bestType;
}

juce::String findInMountInfo (const juce::String& mountInfo, const juce::String& path, const juce::String& device)
{
    // A mount of the path's own device is the one the path lies on, also where a later mount
    // above hides a deeper one; without such a line, the longest mount point decides.
    if (device.isNotEmpty())
        if (auto type = longestMountType (mountInfo, path, device, true); type.isNotEmpty())
            return type;
    return longestMountType (mountInfo, path, {}, false);
}

juce::String of (const juce::String& path)
{
    // The kernel reports a size of 0 for the table, so it is read to its end, not to its size.
    std::ifstream in ("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    const auto resolved = resolvedPath (path);
    return findInMountInfo (juce::String::fromUTF8 (text.str().c_str()), resolved, deviceOf (resolved));
}

bool isLocalDisk (const juce::String& type)
{
    // Only types known to sit on a disk of this machine count: a type not listed here may be a
    // share, a cloud bucket or a host folder (fuse.sshfs, fuse.s3fs, virtiofs), so it does not.
    static const char* const localTypes[] = {
        // Linux disk file systems
        "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "nilfs2", "zfs", "bcachefs",
        // disks formatted elsewhere
        "vfat", "msdos", "exfat", "ntfs", "ntfs3", "hfs", "hfsplus",
        // user-space drivers of a local block device (ntfs-3g, exfat-fuse)
        "fuseblk",
        // a container's writable layer, itself on a local disk
        "overlay"
    };

    for (const auto* t : localTypes)
        if (type.equalsIgnoreCase (t))
            return true;
    return false;
}
} // namespace FileSystemType
