#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Every host parameter as a plain control (a slider, a choice or a switch), shown until the
    product editor exists, so the plug-in can be played with from the Standalone or a host. */
class PlaceholderEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& processor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};
