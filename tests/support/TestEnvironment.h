#pragma once

#include <juce_core/juce_core.h>

#include <iostream>
#include <memory>

namespace testenv
{
/** The temporary folder that HOME points at for this test process. */
juce::File homeFolder();

/** HOME/.config, where the maker's folder is created. */
juce::File configFolder();

/** Points HOME and XDG_CONFIG_HOME at a new, empty temporary folder, before anything else runs
    (runWithoutApplication, the fuzzers' session); removed again when the process ends. */
void isolateUserFolders();
void removeUserFolders();

/** The main of the tests and of the tools that open editors outside any host: settings go to
    fresh temporary folders, there is no application object (the caller runs the message loop),
    and the body runs with the framework's GUI side initialised. The body gets the command-line
    arguments and returns the process's exit code. */
int runWithoutApplication (int argc, char** argv, const std::function<int (const juce::StringArray& args)>& body);

/** A whole tool's main on top of runWithoutApplication: parse reads the arguments into the
    options and returns false when they are wrong (the usage then goes to standard error and the
    exit code is 2); run does the work and returns the exit code. */
template <typename Options>
int runToolWithoutApplication (int argc, char** argv, const char* usage,
                               bool (*parse) (const juce::StringArray&, Options&),
                               int (*run) (const Options&))
{
    return runWithoutApplication (argc, argv, [&] (const juce::StringArray& args)
    {
        Options options;

        if (parse (args, options))
            return run (options);

        std::cerr << usage;
        return 2;
    });
}

/** Runs the message loop until the condition holds or the time-out passes. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for about this long: editors paint and their clocks tick. */
void pumpMessagesFor (int milliseconds);

/** Handles pending messages and window-system events until none is left (or the time-out
    passes); true when the queue ran empty. */
bool drainPendingMessages (int timeoutMs = 2000);

/** Waits, without running the message loop, until the condition holds (checked every
    millisecond or so) or the time-out passes; false when it never held. For conditions another
    thread brings about: the time-out is generous, never a measure of speed. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

/** Whether a folder's permissions bind this process: the superuser writes anywhere. Tests of
    folders without write access carry "WithoutWriteAccess" in their names and skip where this is
    false; scripts/test-unprivileged runs them as an ordinary user. */
bool writePermissionsApply();

/** A part of a test that runs in a process of its own: the test executable, started again by
    startWorker, runs the function registered under the name instead of its tests, with the
    arguments given there; the function's result is the process's exit status. The worker starts
    with fresh HOME and XDG_CONFIG_HOME folders of its own, as every test process does; it points
    them elsewhere itself when the test asks. */
using WorkerFunction = int (*) (const juce::StringArray& args);

/** Registers a worker at static initialisation (one object per worker, at namespace scope). */
struct WorkerRegistration
{
    WorkerRegistration (const char* name, WorkerFunction function);
};

/** The test main's part: when args start a worker, runs it, sets exitCode and returns true. */
bool runWorkerIfAsked (const juce::StringArray& args, int& exitCode);

/** Starts this executable again as the worker of that name; its standard output and error are
    kept for finishWorker (a worker writes little: the pipe holds 64 KiB). nullptr when it could
    not be started. */
std::unique_ptr<juce::ChildProcess> startWorker (const juce::String& name, const juce::StringArray& args);

/** Waits at most timeoutMs for a worker to end, killing it when it does not. True when it ended
    by itself with exit status 0; output receives what it wrote. */
bool finishWorker (juce::ChildProcess& worker, int timeoutMs, juce::String& output);

/** Threads of this process with this name (as the system shows it, at most 15 characters). */
int countThreadsNamed (const juce::String& name);

/** Waits until no thread of this process has this name; false when one stays. The framework
    detaches its threads, so a thread whose end a join has seen may still be leaving the system
    for a moment (much longer under the thread sanitizer); one left running never goes. */
bool noThreadLeftNamed (const juce::String& name);
} // namespace testenv
