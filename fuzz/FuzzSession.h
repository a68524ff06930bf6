#pragma once

#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

/** Makes a fuzz target's session once, with the settings and the presets it writes kept in a fresh
    folder of their own (never the user's) and no application object. At exit the session goes
    first: a processor leaves the process-wide registries before they are destroyed. */
template <class Session>
void startIsolatedSession (std::unique_ptr<Session>& session)
{
    testenv::isolateUserFolders();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    session = std::make_unique<Session>();

    static std::unique_ptr<Session>* started = &session;
    std::atexit ([]
                 {
                     started->reset();
                     testenv::removeUserFolders();
                 });
}
