#pragma once

#include "support/TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <stdexcept>

/** Switches the whole process (C and C++ locales) to a German locale, whose decimal point is a
    comma, for as long as it lives, the way some hosts do. The locale is compiled once into the
    test's own home folder with localedef, so the machine needs only the locale sources. */
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        previous = std::setlocale (LC_ALL, nullptr);

        if (! compileOnce())
            return;

        if (std::setlocale (LC_ALL, localeName) == nullptr)
            return;

        try
        {
            previousGlobal = std::locale::global (std::locale (localeName));
        }
        catch (const std::runtime_error&)
        {
            return;
        }

        active = *std::localeconv()->decimal_point == ',';
    }

    ~ScopedCommaLocale()
    {
        std::setlocale (LC_ALL, previous.toRawUTF8());
        std::locale::global (previousGlobal);
    }

    /** False when the locale could not be built (the Debian package "locales" is missing). */
    bool isActive() const noexcept { return active; }

private:
    static constexpr const char* localeName = "de_DE.UTF-8";

    static bool compileOnce()
    {
        static const bool compiled = []
        {
            const auto folder = testenv::homeFolder().getChildFile ("locales");
            folder.createDirectory();

            juce::ChildProcess localedef;
            const juce::StringArray command { "localedef",
                                              "-i",
                                              "de_DE",
                                              "-f",
                                              "UTF-8",
                                              folder.getChildFile (localeName).getFullPathName() };

            if (! localedef.start (command, 0))
                return false;

            localedef.waitForProcessToFinish (60000);

            if (! folder.getChildFile (localeName).isDirectory())
                return false;

            setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
            return true;
        }();

        return compiled;
    }

    juce::String previous;
    std::locale previousGlobal;
    bool active = false;
};
