#include "core/MakerDataFolder.h"

#include "core/SafeXml.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

juce::File getUserApplicationDataFolder()
{
#if JUCE_LINUX || JUCE_BSD
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (configHome);

        // The base-directory rules ignore a relative value.
        if (path.startsWithChar ('/'))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}

juce::String getMakerDataFile (const juce::String& fileName)
{
    const auto folder = getUserApplicationDataFolder().getChildFile (makerName);

    if (fileName.isEmpty())
        return folder.getFullPathName();

    return folder.getFullPathName() + juce::File::getSeparatorString() + fileName;
}

bool createMakerDataFolder()
{
    const auto path = getMakerDataFile ({});

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File folder (path);

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder.isDirectory();
}

juce::File keepCopyOfUnreadableFile (const juce::File& file)
{
    // Only a regular file of at most the size a settings file may have: a pipe would hold the
    // reader for ever and a device such as /dev/zero would fill the disk with its copy. A larger
    // file stays as it is, never written over, without a copy.
    juce::MemoryBlock content;

    if (RegularFile::read (file.getFullPathName(), SafeXml::maxDocumentBytes, content) != RegularFile::ReadResult::ok)
        return {};

    // An earlier copy with the same bytes serves again; a different one is never replaced.
    for (int number = 1; number <= 100; ++number)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable" + (number > 1 ? "-" + juce::String (number) : juce::String()));
        const auto copyPath = copy.getFullPathName();
        juce::MemoryBlock earlier;

        switch (RegularFile::read (copyPath, SafeXml::maxDocumentBytes, earlier, false))
        {
            case RegularFile::ReadResult::ok:
                if (earlier == content)
                    return copy;
                continue;

            case RegularFile::ReadResult::missing:
                break;

            case RegularFile::ReadResult::notRegular:
            case RegularFile::ReadResult::tooLarge:
            case RegularFile::ReadResult::failed:
                continue;
        }

        // Written whole under a name of its own, then linked in: a copy made meanwhile under
        // this name by another instance is never replaced.
        const auto partial = copy.getSiblingFile ("." + copy.getFileName() + ".partial-" + juce::String::toHexString (juce::Random().nextInt64()));
        const auto partialPath = partial.getFullPathName();

        if (! RegularFile::writeNewFile (partialPath.toRawUTF8(), content.getData(), content.getSize()))
            return {};

        bool linked = ::link (partialPath.toRawUTF8(), copyPath.toRawUTF8()) == 0;

        // A file system without hard links: moved in instead.
        if (! linked && errno != EEXIST)
            linked = ::rename (partialPath.toRawUTF8(), copyPath.toRawUTF8()) == 0;

        ::unlink (partialPath.toRawUTF8());

        if (linked)
            return copy;

        // Taken meanwhile: the next name is looked at, the same bytes found there serving too.
        if (RegularFile::read (copyPath, SafeXml::maxDocumentBytes, earlier, false) == RegularFile::ReadResult::ok && earlier == content)
            return copy;
    }

    return {};
}
