#include "core/SettingsFileChange.h"

ScopedSettingsFileChange::ScopedSettingsFileChange (RecursiveMutex& threadsOfThisProcess,
                                                    InterProcessFileLock& otherProcesses,
                                                    const juce::String& filePath)
    : threads (threadsOfThisProcess), processes (otherProcesses, filePath, settingsFileLockTimeoutMs)
{
}

SettingsFileFault ScopedSettingsFileChange::getFault() const noexcept
{
    switch (processes.getState())
    {
        case InterProcessFileLock::State::held:
        case InterProcessFileLock::State::folderReadOnly: return SettingsFileFault::none;
        case InterProcessFileLock::State::busy: return SettingsFileFault::locked;
        case InterProcessFileLock::State::unusable: return SettingsFileFault::lockUnusable;
    }

    return SettingsFileFault::lockUnusable;
}
