#include "core/PluginFactory.h"

#include "core/SarnivoTemplateAudioProcessor.h"

std::unique_ptr<juce::AudioProcessor> createFerrowinProcessor()
{
    return std::make_unique<SarnivoTemplateAudioProcessor>();
}
