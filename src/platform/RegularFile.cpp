#include "platform/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <unistd.h>

namespace RegularFile
{
Kind kindOf (const juce::String& path)
{
    struct stat info;

    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return path.isNotEmpty() && (errno == ENOENT || errno == ENOTDIR) ? Kind::missing : Kind::other;

    return S_ISREG (info.st_mode) ? Kind::regular : Kind::other;
}

int openForReading (const char* path, bool followLinks, struct stat& info)
{
    const auto descriptor = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));

    if (descriptor >= 0 && (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        ::close (descriptor);
        return -1;
    }

    return descriptor;
}

ReadResult read (const juce::String& path, size_t maxBytes, juce::MemoryBlock& content, bool followLinks)
{
    content.reset();

    if (path.isEmpty())
        return ReadResult::missing;

    const char* name = path.toRawUTF8();
    struct stat info;

    // Examined first, so that a pipe or a device is never opened at all.
    if ((followLinks ? ::stat (name, &info) : ::lstat (name, &info)) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::failed;

    if (! S_ISREG (info.st_mode))
        return ReadResult::notRegular;

    if ((juce::uint64) info.st_size > (juce::uint64) maxBytes)
        return ReadResult::tooLarge;

    const auto descriptor = openForReading (name, followLinks, info);

    if (descriptor < 0)
        return ReadResult::failed;

    if ((juce::uint64) info.st_size > (juce::uint64) maxBytes)
    {
        ::close (descriptor);
        return ReadResult::tooLarge;
    }

    // One byte past the limit at most: a file that grew meanwhile is refused, not read on.
    const size_t limit = maxBytes + 1;
    size_t capacity = juce::jmin (limit, (size_t) info.st_size + 1);
    size_t filled = 0;
    content.setSize (capacity);
    auto result = ReadResult::ok;

    for (;;)
    {
        if (filled == capacity)
        {
            if (capacity == limit)
                break;

            capacity = juce::jmin (limit, capacity * 2);
            content.setSize (capacity);
        }

        const auto got = ::read (descriptor, static_cast<char*> (content.getData()) + filled, capacity - filled);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            result = ReadResult::failed;
            break;
        }

        if (got == 0)
            break;

        filled += (size_t) got;
    }

    ::close (descriptor);

    if (result == ReadResult::ok && filled > maxBytes)
        result = ReadResult::tooLarge;

    content.setSize (result == ReadResult::ok ? filled : 0);
    return result;
}

bool readFully (int descriptor, void* target, size_t size, off_t offset)
{
    auto* bytes = static_cast<char*> (target);

    while (size > 0)
    {
        const auto got = ::pread (descriptor, bytes, size, offset);

        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;

        bytes += got;
        size -= (size_t) got;
        offset += got;
    }

    return true;
}

bool writeFully (int descriptor, const void* source, size_t size, off_t offset)
{
    const auto* bytes = static_cast<const char*> (source);

    while (size > 0)
    {
        const auto written = ::pwrite (descriptor, bytes, size, offset);

        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
        offset += written;
    }

    return true;
}

int createNewFile (const char* path, mode_t mode)
{
    return ::open (path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool writeNewFile (const char* path, const void* data, size_t size, mode_t mode)
{
    const auto descriptor = createNewFile (path, mode);

    if (descriptor < 0)
        return false;

    const bool ok = writeFully (descriptor, data, size, 0);
    return ::close (descriptor) == 0 && ok;
}

namespace
{
/** Writes reach the disk before the call returns: a crash or a power cut afterwards keeps them. */
void syncFolder (const juce::String& folder)
{
    const auto descriptor = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}

/** The temporary names replaceWhole gives: "." + the target's name + "." + a process id + "-" +
    hex digits. The process id, or 0 for a name of another form. */
juce::int64 writerOfTemporary (const juce::String& entryName, const juce::String& targetName)
{
    const auto prefix = "." + targetName + ".";

    if (! entryName.startsWith (prefix))
        return 0;

    const auto rest = entryName.substring (prefix.length());
    const auto dash = rest.indexOfChar ('-');

    if (dash <= 0 || dash == rest.length() - 1 || ! rest.substring (0, dash).containsOnly ("0123456789")
        || ! rest.substring (dash + 1).containsOnly ("0123456789abcdef"))
        return 0;

    return rest.substring (0, dash).getLargeIntValue();
}
} // namespace

void removeLeftTemporaries (const juce::String& path, juce::int64 minimumAgeMs)
{
    const juce::File target (path);
    const auto folder = target.getParentDirectory().getFullPathName();
    const auto targetName = target.getFileName();
    auto* dir = ::opendir (folder.toRawUTF8());

    if (dir == nullptr)
        return;

    const auto now = juce::Time::currentTimeMillis();

    while (const auto* entry = ::readdir (dir))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        const auto writer = writerOfTemporary (name, targetName);
        struct stat info;

        // Only a regular file of this form, and only once its writer is gone (or it is so old
        // that the process of that id can be no other than a later one): a write in progress,
        // here or in another process, keeps its file.
        if (writer <= 0 || ::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;

        const auto ageMs = now - (juce::int64) info.st_mtime * 1000;
        const bool writerGone = writer != (juce::int64) ::getpid() && ::kill ((pid_t) writer, 0) != 0 && errno == ESRCH;

        if (ageMs >= minimumAgeMs && (writerGone || ageMs >= 3600 * 1000))
            ::unlinkat (::dirfd (dir), entry->d_name, 0);
    }

    ::closedir (dir);
}

bool replaceWhole (const juce::String& path, const void* data, size_t size)
{
    // A folder or a pipe in the file's place stays as it is: a rename onto it fails every time.
    if (path.isEmpty() || kindOf (path) == Kind::other)
        return false;

    static std::atomic<juce::uint32> counter { 0 };
    const juce::File target (path);
    const auto folder = target.getParentDirectory().getFullPathName();

    // What a writer killed mid-write left behind goes first.
    removeLeftTemporaries (path);

    // The file keeps the access its owner gave it.
    struct stat old;
    const bool hadFile = ::stat (path.toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode);

    // Hidden, and without the target's extension, so that nothing that collects the folder's
    // files by their extension takes it for one of them.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto stamp = (juce::uint64) std::chrono::steady_clock::now().time_since_epoch().count();
        const auto temporary = folder + "/." + target.getFileName() + "." + juce::String ((int) ::getpid()) + "-"
                               + juce::String::toHexString ((juce::int64) (stamp ^ ((juce::uint64) ++counter << 40)));
        const auto descriptor = createNewFile (temporary.toRawUTF8(), 0644);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        // Synced before the rename, so that the name never stands for a file whose bytes are not
        // on the disk yet; the folder after it, so that the rename itself is.
        bool ok = writeFully (descriptor, data, size, 0);
        ok = ok && (! hadFile || ::fchmod (descriptor, old.st_mode & 07777) == 0);
        ok = ok && ::fsync (descriptor) == 0;
        ok = ::close (descriptor) == 0 && ok;
        ok = ok && ::rename (temporary.toRawUTF8(), path.toRawUTF8()) == 0;

        if (! ok)
            ::unlink (temporary.toRawUTF8());
        else
            syncFolder (folder);

        return ok;
    }

    return false;
}
} // namespace RegularFile
