#include "core/MakerDataFolder.h"

#include <cstdlib>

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

juce::File keepCopyOfUnreadableFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // An earlier copy with the same bytes serves again; a different one is never replaced.
    for (int number = 1; number <= 100; ++number)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable" + (number > 1 ? "-" + juce::String (number) : juce::String()));

        if (copy.existsAsFile() && copy.hasIdenticalContentTo (file))
            return copy;

        if (copy.exists())
            continue;

        juce::TemporaryFile partial (copy);

        if (file.copyFileTo (partial.getFile()) && partial.getFile().hasIdenticalContentTo (file)
            && partial.overwriteTargetFileWithTemporary())
            return copy;

        return {};
    }

    return {};
}
