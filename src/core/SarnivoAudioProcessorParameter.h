#pragma once

#include "core/SarnivoAudioProcessor.h"

/** What the host sees of one plug-in parameter: a thin adaptor without a value of its own that
    answers from the Parameter it stands for and turns host writes into parameter changes. It
    carries the parameter's id, so hosts address it by a stable id rather than by position. The
    framework's parameter list owns it. */
class SarnivoAudioProcessor::SarnivoAudioProcessorParameter : public juce::HostedAudioProcessorParameter
{
public:
    /** index is the parameter's index in the processor's ParamManager; an index outside the list
        stands for the shared invalidParameter. */
    SarnivoAudioProcessorParameter (SarnivoAudioProcessor& processor, int index);

    /** The parameter's index in the ParamManager (the host's index is getParameterIndex()). */
    int getIndex() const noexcept { return index; }

    /** The plug-in parameter this adaptor stands for. */
    Parameter& getParameter() const noexcept;

    juce::String getParameterID() const override;
    float getValue() const override;
    void setValue (float normalised) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;

    /** -1 when the text does not read. */
    float getValueForText (const juce::String& text) const override;

private:
    SarnivoAudioProcessor& processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE (SarnivoAudioProcessorParameter)
};
