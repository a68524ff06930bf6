#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Creates the processor that the plug-in formats host; tests create it the same way. */
std::unique_ptr<juce::AudioProcessor> createFerrowinProcessor();
