#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

// Present in the sanitizer builds: where an assertion failed is then shown with its callers.
extern "C" void __sanitizer_print_stack_trace() __attribute__ ((weak));

namespace
{
/** Framework assertions that are not ours to mend, each with why. */
const char* const assertionsNotOurs[] = {
    // On Linux the framework's VST3 wrapper runs a message thread of its own when the host offers
    // no run loop (no editor open), and asks the host to restart from there; the framework's
    // VST3 host asserts that restarts come from its own message thread and handles them anyway.
    "juce_VST3PluginFormat.cpp:3635",
};

/** Where the framework's assertions are kept (the checking build), a failed one fails the test
    that met it, whichever thread it was on; one outside every test stops the run. */
class FailOnAssertion : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (! message.startsWith ("JUCE Assertion failure"))
            return;

        for (const auto* place : assertionsNotOurs)
            if (message.endsWith (place))
                return;

        if (__sanitizer_print_stack_trace != nullptr)
            __sanitizer_print_stack_trace();

        if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << message;
        else
            std::abort();
    }
};
} // namespace

int main (int argc, char** argv)
{
    // Never deleted: threads the tests leave winding down may still report through it at exit.
    juce::Logger::setCurrentLogger (new FailOnAssertion());

    return testenv::runWithoutApplication (argc, argv, [&] (const juce::StringArray& args)
    {
        if (int exitCode = 0; testenv::runWorkerIfAsked (args, exitCode))
            return exitCode;

        ::testing::InitGoogleTest (&argc, argv);
        return RUN_ALL_TESTS();
    });
}
