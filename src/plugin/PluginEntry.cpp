// The one function every plug-in format wrapper calls to create the processor.

#include "core/PluginFactory.h"
#include "plugin/StandaloneHooks.h"

void (*standaloneProcessorCreated)() = nullptr;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = createFerrowinProcessor();

    if (standaloneProcessorCreated != nullptr)
        standaloneProcessorCreated();

    return processor.release();
}
