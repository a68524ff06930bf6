#include "core/PluginFactory.h"

#include "core/PassThroughProductProcessor.h"

std::unique_ptr<juce::AudioProcessor> createFerrowinProcessor()
{
    return std::make_unique<PassThroughProductProcessor>();
}
