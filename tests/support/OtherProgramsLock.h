#pragma once

#include "platform/InterProcessFileLock.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

/** Another program's hold on a settings file's lock, as a test plays it: its own opening of the
    lock file, locked, until it lets go or goes. */
class OtherProgramsLock
{
public:
    explicit OtherProgramsLock (const juce::String& filePath) : path (InterProcessFileLock::lockFileFor (filePath))
    {
        juce::File (filePath).getParentDirectory().createDirectory();
        descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

        if (descriptor >= 0 && ::flock (descriptor, LOCK_EX) != 0)
            release();
    }

    explicit OtherProgramsLock (const juce::File& settingsFile) : OtherProgramsLock (settingsFile.getFullPathName()) {}

    ~OtherProgramsLock() { release(); }

    OtherProgramsLock (const OtherProgramsLock&) = delete;
    OtherProgramsLock& operator= (const OtherProgramsLock&) = delete;

    bool isHeld() const noexcept { return descriptor >= 0; }

    void release()
    {
        if (descriptor < 0)
            return;

        ::unlink (path.toRawUTF8());
        ::close (descriptor);
        descriptor = -1;
    }

private:
    juce::String path;
    int descriptor = -1;
};
