#include "platform/FileSystemType.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
/** Mount points escape space, tab, line feed and backslash as three octal digits. */
juce::String unescapeMountField (const juce::String& field)
{
    juce::String out;
    for (int i = 0; i < field.length(); ++i)
    {
        const auto c = field[i];
        if (c == '\\' && i + 3 < field.length() && juce::String ("01234567").containsChar (field[i + 1])
            && juce::String ("01234567").containsChar (field[i + 2]) && juce::String ("01234567").containsChar (field[i + 3]))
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
} // namespace

namespace FileSystemType
{
juce::String findInMountInfo (const juce::String& mountInfo, const juce::String& path)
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

juce::String of (const juce::String& path)
{
    // The kernel reports a size of 0 for the table, so it is read to its end, not to its size.
    std::ifstream in ("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return findInMountInfo (juce::String::fromUTF8 (text.str().c_str()), resolvedPath (path));
}

bool isLocalDisk (const juce::String& type)
{
    if (type.isEmpty())
        return false;

    static const char* const notLocal[] = {
        // optical discs
        "iso9660", "udf", "cd9660", "cdfs", "cddafs",
        // network shares
        "nfs", "nfs4", "smbfs", "smb3", "cifs", "ncpfs", "afs", "9p", "ceph", "glusterfs", "fuse.sshfs",
        "sshfs", "fuse.davfs2", "davfs", "fuse.rclone", "fuse.gvfsd-fuse",
        // memory
        "ramfs", "tmpfs"
    };
    for (const auto* t : notLocal)
        if (type.equalsIgnoreCase (t))
            return false;
    return true;
}
} // namespace FileSystemType
