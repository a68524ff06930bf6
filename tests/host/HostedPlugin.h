#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosting
{
/** The built VST3 bundle and LV2 bundle of this build tree. */
juce::File builtVst3Bundle();
juce::File builtLv2Bundle();

/** Loads the built plug-in through JUCE's own hosting of that format (what a real host does),
    prepared for the given rate and block size. Null when the plug-in could not be loaded; the
    error text says why. */
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double sampleRate, int blockSize, juce::String& error);
std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double sampleRate, int blockSize, juce::String& error);
} // namespace hosting
