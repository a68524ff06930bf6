#pragma once

#include "core/ParamList.h"
#include "core/SettingsFileChange.h"

#include <atomic>

/** The maker-wide settings that all of the maker's products share, kept in "global.conf" in the
    maker's data folder. Constructing the list builds the seven settings, draws a random id and
    reads the file, creating it from these defaults when it is missing (so the id is drawn and
    stored only on the first run). */
class GlobalParamList : public ParamList
{
public:
    enum Index
    {
        sliderModeIndex = 0,
        mouseSensitivityIndex,
        useOpenGLIndex,
        checkForUpdateIndex,
        showUpdateNotificationsIndex,
        cacheAnalyzedAudioFilesIndex,
        idIndex,
        settingCount
    };

    GlobalParamList();

    /** Holds the locks every writer of the maker-wide settings file at path takes (this process's
        threads, then other processes), for a change of the file or the folder it lies in. */
    static std::unique_ptr<ScopedSettingsFileChange> lockFile (const juce::String& path);

    /** The change check run by the editor's periodic refresh: at most once a second, re-reads the
        file when its modification time differs from the one last read. True when it re-read. */
    bool checkForFileChange (juce::int64 nowMs = juce::Time::currentTimeMillis());

    /** Stores the settings of these indexes (changed here) in the file: under the file's lock,
        which other processes respect too, the file is read again, its other settings are taken
        into this list (another instance's or program's changes are kept, and seen here), and
        only these are written over it. Its new time is taken as read, so that this write is not
        taken for another's change. A file that cannot be read is not written (see
        isFileUnreadable); any other failure is kept for takeWriteFault. True when written. */
    bool writeSettings (const std::vector<int>& indices);

    /** Why the last write of a setting that failed did (not for a file that cannot be read),
        once: the user is to be told. none when every write since the last call succeeded. */
    SettingsFileFault takeWriteFault() noexcept { return writeFault.exchange (SettingsFileFault::none); }
    /** writeSettings, but true, keeping no fault, when a lock that was taken refused it. */
    bool writeSettingsUnlessLocked (const std::vector<int>& indices)
    {
        return refusedForLockAlone (writeFault, [&] { writeSettings (indices); });
    }

    /** True when the file was there but could not be read (it does not parse, is too large, or
        has another root) at the last read or write: nothing is read from it or written over it
        until it reads again, and a copy of it is kept beside it. The user is to be told. */
    bool isFileUnreadable() const noexcept { return fileUnreadable; }

    /** The copy kept beside the unreadable file; a null File when none could be made. */
    juce::File getUnreadableCopy() const;

    /** Modification time of a file in milliseconds, 0 when it cannot be examined. */
    static juce::int64 getModificationTimeMs (const juce::String& path);

    juce::String fileName { "global.conf" };
    juce::String filePath;
    juce::int64 fileTimeMs = 0;
    juce::int64 lastCheckMs = 0;

private:
    /** Reads the file, or makes it when there is none. */
    void readOrCreateFile();

    /** On the first run: the file from the current values (the defaults and the new id), unless
        another process made it meanwhile. */
    void createFile();

    SettingsFileFault writeSettingsUnderLock (const std::vector<int>& indices);

    /** After a read, or a write that failed: notes whether the file can be read, keeping a copy
        of it when not. */
    void noteFileState (bool readable);

    std::atomic<bool> fileUnreadable { false };
    std::atomic<SettingsFileFault> writeFault { SettingsFileFault::none };
    juce::File unreadableCopy; // guarded by the file lock
};
