#pragma once

#include "core/SarnivoAudioProcessor.h"

/** The product as a host sees it (its 36 parameters, the 42 preset slots as programs, its state
    block) with the audio passed through unchanged: installed until the equaliser's own processor
    takes its place. Mono or stereo, the same layout in and out; a plain editor. */
class PassThroughProductProcessor : public SarnivoAudioProcessor
{
public:
    PassThroughProductProcessor();
    ~PassThroughProductProcessor() override;

    /** No engine: nothing to apply. */
    void parameterChanged (int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override;

    /** In place: input channels stay as they are, channels without an input are cleared. */
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassThroughProductProcessor)
};
