/*
 * Gives a test process its own temporary home folder, runs its message loop by hand and starts the
 * same executable again as worker processes. runWithoutApplication sets the order: folders first,
 * then JUCE's GUI side, the body, and removal of the folders last. The folder path and the table
 * of workers are state shared across the process, each kept in a function-local static. A worker's
 * name travels on the command line: startWorker writes it behind a flag, and runWorkerIfAsked
 * looks it up in the table.
 */
#include "TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

namespace juce
{
// JUCE's own message pump, declared inside its Linux event loop; with modal loops off it is the
// way to run the queue from a test.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testenv
{
namespace
{
std::string& homePath()
{
    // Empty until isolateUserFolders stores the folder; removeUserFolders relies on that to delete
    // nothing when no folder was made.
    static std::string path;
    return path;
}
} // namespace

juce::File homeFolder()
{
    return juce::File (homePath());
}

juce::File configFolder()
{
    return homeFolder().getChildFile (".config");
}

void isolateUserFolders()
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/ferrowin-test-XXXXXX";

    // mkdtemp replaces the six X characters in place, so from here on pattern holds the real
    // folder name.
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }

    homePath() = pattern;
    const auto config = pattern + "/.config";
    juce::File (config).createDirectory();

    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
}

void removeUserFolders()
{
    if (! homePath().empty())
        juce::File (homePath()).deleteRecursively();
}

int runWithoutApplication (int argc, char** argv, const std::function<int (const juce::StringArray& args)>& body)
{
    isolateUserFolders();

    // Without an application object JUCE does not try to run one when a window appears; under a
    // bare X server without a window manager that is what keeps windows of tests and tools alive.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The inner scope shuts JUCE's GUI side down before the folders are deleted, so nothing the
    // body's framework objects do at shutdown finds them gone.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = body (args);
    }

    removeUserFolders();
    return result;
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Sleeps only when the queue was empty: waiting messages are handled back to back, with
        // the condition checked again after each one.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    // The extra second keeps the time-out behind the condition: for 200 ms the condition holds at
    // 200 and the time-out would come at 1200.
    pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, milliseconds + 1000);
}

bool drainPendingMessages (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The time is checked only after a message was handled, so an empty queue gives true even with
    // a time-out of 0.
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounter() > end)
            return false;

    return true;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

bool writePermissionsApply()
{
    return ::geteuid() != 0;
}
int countThreadsNamed (const juce::String& name)
{
    int count = 0;

    // Each thread has a folder here, whose comm file ends in a newline, hence the trim. A thread
    // that ends during the walk reads as empty text and is not counted under a real name.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;

    return count;
}

bool noThreadLeftNamed (const juce::String& name)
{
    return waitUntil ([&name] { return countThreadsNamed (name) == 0; });
}

//==============================================================================
namespace
{
const char* const workerFlag = "--ferrowin-worker";

std::map<std::string, WorkerFunction>& workers()
{
    // Built on first use, because registrations run during static initialisation, where the order
    // between source files is not fixed.
    static std::map<std::string, WorkerFunction> registered;
    return registered;
}
} // namespace

WorkerRegistration::WorkerRegistration (const char* name, WorkerFunction function)
{
    workers()[name] = function;
}

bool runWorkerIfAsked (const juce::StringArray& args, int& exitCode)
{
    if (args.size() < 2 || args[0] != workerFlag)
        return false;

    const auto found = workers().find (args[1].toStdString());

    if (found == workers().end())
    {
        // Returns true even for an unknown name, so that the caller exits with 2 and does not go
        // on as if no worker had been asked for.
        std::cerr << "no worker named " << args[1] << "\n";
        exitCode = 2;
        return true;
    }

    juce::StringArray rest (args);
    // Drops the flag and the name: from "--ferrowin-worker", "copy", "a" the function gets just
    // "a".
    rest.removeRange (0, 2);
    exitCode = found->second (rest);
    return true;
}

std::unique_ptr<juce::ChildProcess> startWorker (const juce::String& name, const juce::StringArray& args)
{
    juce::StringArray command;
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.add (workerFlag);
    command.add (name);
    command.addArray (args);

    auto worker = std::make_unique<juce::ChildProcess>();

    if (! worker->start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return nullptr;

    return worker;
}

bool finishWorker (juce::ChildProcess& worker, int timeoutMs, juce::String& output)
{
    const bool ended = worker.waitForProcessToFinish (timeoutMs);

    if (! ended)
    {
        worker.kill();
        worker.waitForProcessToFinish (5000);
    }

    // Read after the process has ended or been killed, so a worker that timed out still hands over
    // what it wrote, though the result is false.
    output = worker.readAllProcessOutput();
    return ended && worker.getExitCode() == 0;
}
} // namespace testenv
