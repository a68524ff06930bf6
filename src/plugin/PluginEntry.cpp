// The one function every plug-in format wrapper calls to create the processor.

#include "core/PluginFactory.h"

#if FERROWIN_FAIL_ON_ASSERTION
 #include <cstdio>
 #include <cstdlib>
#endif

#if FERROWIN_FAIL_ON_ASSERTION
namespace
{
/** The checking build's plug-in stops at its first failed framework assertion, so that the host
    (a test) that met it fails with the place named. */
class StopOnAssertion : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (message.startsWith ("JUCE Assertion failure"))
            std::abort();
    }
};

void stopOnAssertions()
{
    // Made once and never deleted: the framework's logger pointer outlives every processor.
    static auto* const logger = new StopOnAssertion();

    if (juce::Logger::getCurrentLogger() == nullptr)
        juce::Logger::setCurrentLogger (logger);
}
} // namespace
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
   #if FERROWIN_FAIL_ON_ASSERTION
    stopOnAssertions();
   #endif

    return createFerrowinProcessor().release();
}
