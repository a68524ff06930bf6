#include "core/GlobalParamList.h"

#include "core/DiscreteParameter.h"
#include "core/MakerDataFolder.h"
#include "platform/FileTime.h"
#include "platform/RecursiveMutex.h"

namespace
{
// Instances made at the same time on several threads read and, on the first run, create the one
// file: each must see the file another has just created, so that all share its id.
RecursiveMutex settingsFileLock;

std::unique_ptr<Parameter> makeSetting (const char* id, int minimum, int maximum, int defaultValue, const char* names)
{
    return std::make_unique<DiscreteParameter> (id, "", "", minimum, maximum, defaultValue, names, 0);
}
} // namespace

GlobalParamList::GlobalParamList()
    : ParamList (settingCount)
{
    constexpr int idRange = 100000000;

    setParameter (sliderModeIndex, makeSetting ("sliderMode", 0, 1, 0, "velocity|linear"));
    setParameter (mouseSensitivityIndex, makeSetting ("mouseSensitivity", 1, 200, 100, ""));
    setParameter (useOpenGLIndex, makeSetting ("useOpenGL", 0, 1, 0, "no|yes"));
    setParameter (checkForUpdateIndex, makeSetting ("checkForUpdate", 0, 1, 0, "no|yes"));
    setParameter (showUpdateNotificationsIndex, makeSetting ("showUpdateNotifications", 0, 1, 0, "no|yes"));
    setParameter (cacheAnalyzedAudioFilesIndex, makeSetting ("cacheAnalyzedAudioFiles", 0, 1, 0, "no|yes"));
    setParameter (idIndex, makeSetting ("id", 0, idRange, juce::Random().nextInt (idRange), ""));
    completeList();

    const RecursiveMutex::ScopedLock sl (settingsFileLock);
    filePath = getMakerDataFile (fileName);
    noteFileState (readSettingsFile (fileName));
    fileTimeMs = getModificationTimeMs (filePath);
}

bool GlobalParamList::writeFile()
{
    const RecursiveMutex::ScopedLock sl (settingsFileLock);

    if (writeSettingsFile (fileName))
    {
        fileTimeMs = getModificationTimeMs (filePath);
        noteFileState (true);
        return true;
    }

    noteFileState (isReadableSettingsFile (fileName));
    return false;
}

void GlobalParamList::noteFileState (bool readable)
{
    const RecursiveMutex::ScopedLock sl (settingsFileLock);

    // Kept beside it as it is now: whatever later happens to the file, what it held is not lost.
    if (! readable)
        unreadableCopy = keepCopyOfUnreadableFile (juce::File (filePath));

    fileUnreadable = ! readable;
}

juce::File GlobalParamList::getUnreadableCopy() const
{
    const RecursiveMutex::ScopedLock sl (settingsFileLock);
    return unreadableCopy;
}

juce::int64 GlobalParamList::getModificationTimeMs (const juce::String& path)
{
    return FileTime::modificationMs (path);
}

bool GlobalParamList::checkForFileChange (juce::int64 nowMs)
{
    if (nowMs - lastCheckMs < 1000)
        return false;

    lastCheckMs = nowMs;
    const RecursiveMutex::ScopedLock sl (settingsFileLock);
    const auto modified = getModificationTimeMs (filePath);

    if (modified == fileTimeMs)
        return false;

    noteFileState (readSettingsFile (fileName));
    fileTimeMs = modified;
    return true;
}
