#include "platform/InterProcessFileLock.h"

#include <cerrno>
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

    outerState = take (lockFileFor (filePath), timeoutMs);
    return outerState;
}

void InterProcessFileLock::exit()
{
    jassert (depth > 0);

    if (depth > 0 && --depth == 0)
        release();
}

InterProcessFileLock::State InterProcessFileLock::take (const juce::String& lockPath, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);
    const auto timeLeft = [deadline] { return juce::Time::getMillisecondCounterHiRes() < deadline; };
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

        while (::flock (file, LOCK_EX | LOCK_NB) != 0)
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
