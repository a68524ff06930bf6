#include "core/SarnivoAudioProcessorParameter.h"

SarnivoAudioProcessor::SarnivoAudioProcessorParameter::SarnivoAudioProcessorParameter (SarnivoAudioProcessor& owner, int parameterIndex)
    : processor (owner), index (parameterIndex)
{
}

Parameter& SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getParameter() const noexcept
{
    return processor.paramController.getParamManager().getParameter (index);
}

juce::String SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getParameterID() const
{
    return getParameter().getId();
}

float SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getValue() const
{
    return getParameter().getNormalisedValue();
}

void SarnivoAudioProcessor::SarnivoAudioProcessorParameter::setValue (float normalised)
{
    processor.paramController.setNormalisedValue (index, normalised);

    // The host is where the value came from: it is not told it back.
    getParameter().checkAndClearChanged (Parameter::hostChange);
}

float SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getDefaultValue() const
{
    const auto& parameter = getParameter();
    return parameter.convertToNormalised (parameter.getDefaultValue());
}

juce::String SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getName (int) const
{
    return getParameter().getName();
}

juce::String SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getLabel() const
{
    return getParameter().getLabel();
}

float SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    float normalised = 0.0f;
    return getParameter().textToNormalised (text, normalised) ? normalised : -1.0f;
}
