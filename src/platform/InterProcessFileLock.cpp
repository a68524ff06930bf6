#include "platform/InterProcessFileLock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InterProcessFileLock::~InterProcessFileLock()
{
    jassert (depth == 0);
    release();
}

InterProcessFileLock::State InterProcessFileLock::enter (const juce::String& filePath, int timeoutMs)
{
    if (depth++ > 0)
        return outerState;

    outerState = take (filePath, timeoutMs);
    return outerState;
}

void InterProcessFileLock::exit()
{
    jassert (depth > 0);

    if (depth > 0 && --depth == 0)
        release();
}

namespace
{
std::atomic<InterProcessFileLock::FlockCall> flockCall { ::flock };

bool isFlockRefusal (int error)
{
    return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL;
}

/** The first bytes of a small regular file (never through a link, never waiting on a pipe). */
bool readSmallFile (const char* path, std::string& text, struct stat& info)
{
    const int file = ::open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (file < 0)
        return false;

    char buffer[512];
    const bool ok = ::fstat (file, &info) == 0 && S_ISREG (info.st_mode);
    const auto got = ok ? ::read (file, buffer, sizeof (buffer)) : -1;
    ::close (file);

    if (got < 0)
        return false;

    text.assign (buffer, (size_t) got);
    return true;
}

/** Makes a file that did not exist, holding text; false with errno when it could not be made. */
bool createExclusively (const char* path, const juce::String& text)
{
    const int file = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);

    if (file < 0)
        return false;

    const auto* bytes = text.toRawUTF8();
    const auto size = (ssize_t) text.getNumBytesAsUTF8();
    const bool written = ::write (file, bytes, (size_t) size) == size;
    ::close (file);

    if (! written)
    {
        const int error = errno;
        ::unlink (path);
        errno = error;
    }

    return written;
}

/** An owner file whose owner is gone: a process of this host that no longer runs, or a file left
    empty for longer than any writer takes (killed between its create and its write). */
bool ownerIsGone (const char* path)
{
    std::string text;
    struct stat info;

    if (! readSmallFile (path, text, info))
        return false;

    const auto owner = juce::StringArray::fromTokens (juce::String::fromUTF8 (text.data(), (int) text.size()), " \n", {});

    if (owner.size() < 2)
        return juce::Time::currentTimeMillis() - (juce::int64) info.st_mtime * 1000 > 10000;

    const auto pid = owner[0].getLargeIntValue();

    if (pid <= 0 || owner[1] != juce::SystemStats::getComputerName())
        return false;

    return ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
}

/** Removes a stale owner file. Takers that find it stale at once make a ".break" file first: the
    one that makes it looks again and removes the owner file while it is still the stale one, so a
    fresh owner file that another taker made meanwhile is never removed. */
void removeStaleOwnerFile (const juce::String& ownerPath)
{
    const auto breakPath = ownerPath + ".break";

    if (! createExclusively (breakPath.toRawUTF8(), InterProcessFileLock::ownerText()))
    {
        // One left by a taker that was killed while it held it goes too.
        if (errno == EEXIST && ownerIsGone (breakPath.toRawUTF8()))
            ::unlink (breakPath.toRawUTF8());

        return;
    }

    if (ownerIsGone (ownerPath.toRawUTF8()))
        ::unlink (ownerPath.toRawUTF8());

    ::unlink (breakPath.toRawUTF8());
}
} // namespace

void InterProcessFileLock::setFlockCall (FlockCall call) noexcept
{
    flockCall = call != nullptr ? call : ::flock;
}

juce::String InterProcessFileLock::ownerText()
{
    return juce::String ((juce::int64) ::getpid()) + " " + juce::SystemStats::getComputerName() + "\n";
}

InterProcessFileLock::State InterProcessFileLock::takeOwnerFile (const juce::String& path, double deadline)
{
    int pauseMs = 1;

    for (;;)
    {
        if (createExclusively (path.toRawUTF8(), ownerText()))
        {
            ownerPath = path;
            return State::held;
        }

        const int error = errno;

        // As for the lock file: a folder that takes no new file needs no lock.
        if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS)
            return State::folderReadOnly;

        if (error != EEXIST)
            return State::unusable;

        if (ownerIsGone (path.toRawUTF8()))
        {
            removeStaleOwnerFile (path);
            continue;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return State::busy;

        juce::Thread::sleep (pauseMs);
        pauseMs = juce::jmin (10, pauseMs * 2);
    }
}

InterProcessFileLock::State InterProcessFileLock::take (const juce::String& filePath, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);
    const auto timeLeft = [deadline] { return juce::Time::getMillisecondCounterHiRes() < deadline; };
    const auto lockPath = lockFileFor (filePath);
    const char* path = lockPath.toRawUTF8();
    int pauseMs = 1;

    for (;;)
    {
        // Never through a link, never waiting on a pipe put in its place.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int file = ::open (path, O_RDWR | O_CREAT | flags, 0644);

        if (file < 0 && (errno == ENOENT || errno == ENOTDIR))
            return State::folderReadOnly;

        if (file < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        {
            // flock needs no write access: a lock file that is there serves as it is.
            file = ::open (path, O_RDONLY | flags);

            if (file < 0 && errno == ENOENT)
                return State::folderReadOnly;
        }

        if (file < 0)
            return State::unusable;

        struct stat opened;

        if (::fstat (file, &opened) != 0 || ! S_ISREG (opened.st_mode))
        {
            ::close (file);
            return State::unusable;
        }

        int failure = 0;

        while (flockCall.load() (file, LOCK_EX | LOCK_NB) != 0)
        {
            failure = errno;

            if (failure != EWOULDBLOCK && failure != EINTR)
                break;

            if (! timeLeft())
                break;

            juce::Thread::sleep (pauseMs);
            pauseMs = juce::jmin (10, pauseMs * 2);
            failure = 0;
        }

        if (failure != 0)
        {
            // The file system has no flock: the portable lock takes its place, and the lock file
            // (which no process there can lock) is not left behind.
            if (isFlockRefusal (failure))
            {
                struct stat named;

                if (::lstat (path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
                    ::unlink (path);

                ::close (file);
                return takeOwnerFile (ownerFileFor (filePath), deadline);
            }

            ::close (file);

            return failure == EWOULDBLOCK || failure == EINTR ? State::busy : State::unusable;
        }

        // The holder before may have removed the file as it gave the lock up, and another process
        // made a new one meanwhile: only the file the name stands for now keeps others out.
        struct stat named;

        if (::lstat (path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        {
            descriptor = file;
            heldPath = lockPath;
            return State::held;
        }

        ::close (file);

        if (! timeLeft())
            return State::busy;
    }
}

void InterProcessFileLock::release()
{
    // Removed only while it is still this process's own.
    if (ownerPath.isNotEmpty())
    {
        std::string text;
        struct stat info;

        if (readSmallFile (ownerPath.toRawUTF8(), text, info) && juce::String::fromUTF8 (text.data(), (int) text.size()) == ownerText())
            ::unlink (ownerPath.toRawUTF8());

        ownerPath.clear();
    }

    if (descriptor < 0)
        return;

    // Removed while still held, and only while the name stands for the file held: a waiter then
    // finds its file gone and opens a new one.
    struct stat opened, named;
    const char* path = heldPath.toRawUTF8();

    if (::fstat (descriptor, &opened) == 0 && ::lstat (path, &named) == 0 && named.st_dev == opened.st_dev
        && named.st_ino == opened.st_ino)
        ::unlink (path);

    ::close (descriptor);
    descriptor = -1;
    heldPath.clear();
}
