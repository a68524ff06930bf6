/*
 * Makes the processor that a plug-in format hosts, calling noteInstanceMaking() before its
 * constructor runs.
 */
#include "core/PluginFactory.h"

#include "core/ReplacedInstanceOutput.h"
#include "core/SarnivoTemplateAudioProcessor.h"

std::unique_ptr<juce::AudioProcessor> createFerrowinProcessor()
{
    ReplacedInstanceOutput::noteInstanceMaking();
    return std::make_unique<SarnivoTemplateAudioProcessor>();
}
