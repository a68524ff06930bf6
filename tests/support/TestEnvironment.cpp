#include "TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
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

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, milliseconds + 1000);
}

bool drainPendingMessages (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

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

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;

    return count;
}

bool noThreadLeftNamed (const juce::String& name)
{
    return waitUntil ([&name] { return countThreadsNamed (name) == 0; });
}
} // namespace testenv
