// The one function every plug-in format wrapper calls to create the processor.

#include "core/PluginFactory.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createFerrowinProcessor().release();
}
