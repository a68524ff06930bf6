#include "core/GlobalParamList.h"

#include "core/DiscreteParameter.h"
#include "core/MakerDataFolder.h"
#include "core/SafeXml.h"
#include "platform/FileTime.h"
#include "platform/RecursiveMutex.h"

namespace
{
// Instances made at the same time on several threads read and, on the first run, create the one
// file: each must see the file another has just created, so that all share its id.
RecursiveMutex settingsFileLock;

// The same between processes (other hosts, other products of the maker); entered only with
// settingsFileLock held.
InterProcessFileLock settingsProcessLock;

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
    readOrCreateFile();
    fileTimeMs = getModificationTimeMs (filePath);
}

void GlobalParamList::readOrCreateFile()
{
    // Read without writing: a file that went meanwhile is made under the lock, as on the first run.
    if (! juce::File (filePath).exists())
        return createFile();

    const auto root = readOwnSettingsDocument (juce::File (filePath));

    if (root == nullptr && ! juce::File (filePath).exists())
        return createFile();

    if (root != nullptr)
        readFromSettingsXml (*root, {});

    noteFileState (root != nullptr);
}

std::unique_ptr<ScopedSettingsFileChange> GlobalParamList::lockFile (const juce::String& path)
{
    return std::make_unique<ScopedSettingsFileChange> (settingsFileLock, settingsProcessLock, path);
}

void GlobalParamList::createFile()
{
    // The folder first: its lock file lies in it.
    if (! createMakerDataFolder())
    {
        writeFault = SettingsFileFault::notWritten;
        return;
    }

    const ScopedSettingsFileChange change (settingsFileLock, settingsProcessLock, filePath);

    if (! change.mayChange())
    {
        writeFault = change.getFault();
        return;
    }

    // Another process may have made it meanwhile, with an id of its own: that one is read.
    if (juce::File (filePath).exists())
        noteFileState (readSettingsFile (fileName));
    else if (! writeSettingsFile (fileName))
        writeFault = SettingsFileFault::notWritten;
}

bool GlobalParamList::writeSettings (const std::vector<int>& indices)
{
    const RecursiveMutex::ScopedLock sl (settingsFileLock);
    const auto fault = writeSettingsUnderLock (indices);

    if (fault != SettingsFileFault::none && fault != SettingsFileFault::unreadable)
        writeFault = fault;

    return fault == SettingsFileFault::none;
}

SettingsFileFault GlobalParamList::writeSettingsUnderLock (const std::vector<int>& indices)
{
    // The file the list's name stands for now.
    filePath = getMakerDataFile (fileName);

    if (! createMakerDataFolder())
        return SettingsFileFault::notWritten;

    const ScopedSettingsFileChange change (settingsFileLock, settingsProcessLock, filePath);

    if (! change.mayChange())
        return change.getFault();

    // Read again under the lock: what other instances and programs stored since this list last
    // read the file comes in, and only the settings changed here are written over it.
    const juce::File file (filePath);
    const auto root = readOwnSettingsDocument (file);

    // A file that cannot be read is left as it is; its own notice tells of it.
    if (root == nullptr)
    {
        noteFileState (false);
        return SettingsFileFault::unreadable;
    }

    readFromSettingsXml (*root, indices);

    for (const int index : indices)
        writeToSettingsXml (*root, index);

    const auto text = root->toString (settingsXmlFormat());

    if (text.getNumBytesAsUTF8() > SafeXml::maxDocumentBytes)
        return SettingsFileFault::tooLarge;

    if (! SafeXml::writeFileAtomically (file, text))
        return SettingsFileFault::notWritten;

    fileTimeMs = getModificationTimeMs (filePath);
    noteFileState (true);
    return SettingsFileFault::none;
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

    // A file removed meanwhile is made again as on the first run, under the lock.
    readOrCreateFile();
    fileTimeMs = modified;
    return true;
}
