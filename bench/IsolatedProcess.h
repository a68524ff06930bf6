#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** The benchmark process, set up once: the framework initialised, and settings and presets of
    the instances in a temporary folder, never in the user's. */
struct IsolatedProcess
{
    IsolatedProcess()
    {
        // The framework keeps its shut-down list in a static made on first use. Made here, before
        // this object is complete, it outlives this object's destructor, which empties it; made
        // later by an instance's singletons, it would be gone by then.
        delete new ShutdownListUser();

        folder = juce::File::createTempFile ("ferrowin-bench");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~IsolatedProcess() { folder.deleteRecursively(); }

    juce::File folder;
    juce::ScopedJuceInitialiser_GUI juce;

private:
    struct ShutdownListUser : juce::DeletedAtShutdown
    {
    };
};

inline IsolatedProcess& isolatedProcess()
{
    static IsolatedProcess instance;
    return instance;
}
