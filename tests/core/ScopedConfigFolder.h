#pragma once

#include "support/TestEnvironment.h"

#include <cstdlib>

/** Points XDG_CONFIG_HOME at a fresh, empty folder for as long as it lives, so each file test
    starts from nothing and sees no other test's files. */
class ScopedConfigFolder
{
public:
    ScopedConfigFolder()
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;

        folder = testenv::homeFolder().getNonexistentChildFile ("config", "", false);
        folder.createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigFolder()
    {
        setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** The maker's folder inside it (not created). */
    juce::File getMakerFolder() const { return folder.getChildFile ("Sarnivo"); }

private:
    juce::String previous;
    juce::File folder;
};
