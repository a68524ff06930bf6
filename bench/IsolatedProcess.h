#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** The benchmark process, set up once: the framework initialised, and settings and presets of
    the instances in a temporary folder, never in the user's. */
struct IsolatedProcess
{
    IsolatedProcess()
    {
        folder = juce::File::createTempFile ("ferrowin-bench");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~IsolatedProcess() { folder.deleteRecursively(); }

    juce::File folder;
    juce::ScopedJuceInitialiser_GUI juce;
};

inline IsolatedProcess& isolatedProcess()
{
    static IsolatedProcess instance;
    return instance;
}
