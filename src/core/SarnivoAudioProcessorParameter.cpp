/*
 * Answers the host's questions about one plug-in parameter by looking that parameter up by index
 * in the controller's manager on each call. Values pass between plain and normalised form through
 * the parameter's own conversions, so the host and the plug-in share one mapping. Host writes go
 * the other way: they are stored through the controller, offered for dispatch, and then their
 * host-change mark is cleared. The plain-value range is built once, at construction, but its
 * conversions go back to the live parameter.
 */
#include "core/SarnivoAudioProcessorParameter.h"

#include <cmath>

namespace
{
// Every parameter has existed since the first version (hosts that need version hints want one
// above 0).
constexpr int firstVersion = 1;

// Serves the base class initialisers, which run before the processor and index members exist, so
// getParameter() cannot be used there yet.
const Parameter& parameterAt (const SarnivoAudioProcessor& processor, int index)
{
    return processor.paramController.getParamManager().getParameter (index);
}
} // namespace

// The range comes last because makeRange() goes through getParameter(), which needs processor and
// index already set. Members initialise in declaration order, so the header must keep range below
// both.
SarnivoAudioProcessor::SarnivoAudioProcessorParameter::SarnivoAudioProcessorParameter (SarnivoAudioProcessor& owner, int parameterIndex)
    : juce::RangedAudioParameter (juce::ParameterID { parameterAt (owner, parameterIndex).getId(), firstVersion },
                                  parameterAt (owner, parameterIndex).getName()),
      processor (owner),
      index (parameterIndex),
      range (makeRange())
{
}

// The three conversions capture this, so a copy of the returned range must not be used after this
// object is gone.
juce::NormalisableRange<float> SarnivoAudioProcessor::SarnivoAudioProcessorParameter::makeRange() const
{
    const auto& parameter = getParameter();
    const bool stepped = parameter.getNumSteps() != 0;
    const double low = stepped ? parameter.getMinimumInt() : parameter.getMinimum();
    const double high = stepped ? parameter.getMaximumInt() : parameter.getMaximum();

    // The placeholder of a bad index has no extent: it keeps the unit range.
    if (! (low < high))
        return {};

    // The conversions read the parameter's range as it is when asked, not the ends kept here.
    juce::NormalisableRange<float> result (
        (float) low,
        (float) high,
        [this] (float, float, float normalised) { return (float) getParameter().convertFromNormalised (normalised); },
        [this] (float, float, float value) { return getParameter().convertToNormalised (value); },
        [this, stepped] (float, float, float value)
        {
            const auto& p = getParameter();

            // A NaN would pass through the limiting below, since its comparisons are all false.
            // Infinities take the default too, rather than the nearer end.
            if (! std::isfinite (value))
                return (float) p.getDefaultValue();

            // Rounding comes before limiting, so it cannot carry a value past an end: with whole
            // numbers 0 to 3, 2.6 gives 3, and 3.7 rounds to 4 and is limited to 3.
            const double limited = stepped ? juce::jlimit ((double) p.getMinimumInt(), (double) p.getMaximumInt(), std::round ((double) value))
                                           : juce::jlimit (p.getMinimum(), p.getMaximum(), p.roundToPrecision (value));
            return (float) limited;
        });

    // The constructor taking conversion functions leaves the interval at 0, which would read as
    // continuous.
    if (stepped)
        result.interval = 1.0f;

    return result;
}

// Const, yet it hands out a mutable parameter: setValue() needs that to clear the change mark.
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
    // Hosts resend unchanged values (LV2 hosts the bypass with every block): nothing to hand on.
    if (processor.paramController.setNormalisedValueFromHost (index, normalised) && ! processor.isRemote())
        processor.tryDispatchParameterChanges();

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

int SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getNumSteps() const
{
    return isDiscrete() ? getParameter().getNumSteps() : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool SarnivoAudioProcessor::SarnivoAudioProcessorParameter::isDiscrete() const
{
    return getParameter().getNumSteps() != 0;
}

bool SarnivoAudioProcessor::SarnivoAudioProcessorParameter::isBoolean() const
{
    return getParameter().getNumSteps() == 2;
}

juce::String SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getText (float normalised, int) const
{
    return getParameter().normalisedToText (normalised);
}

float SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    float normalised = 0.0f;
    // Normalised values lie between 0 and 1, so -1 cannot be mistaken for a result.
    return getParameter().textToNormalised (text, normalised) ? normalised : -1.0f;
}

bool SarnivoAudioProcessor::SarnivoAudioProcessorParameter::isOrientationInverted() const
{
    return (getFlags() & Parameter::inverted) != 0;
}

bool SarnivoAudioProcessor::SarnivoAudioProcessorParameter::isAutomatable() const
{
    return (getFlags() & Parameter::notAutomatable) == 0;
}

bool SarnivoAudioProcessor::SarnivoAudioProcessorParameter::isMetaParameter() const
{
    return (getFlags() & Parameter::priority) != 0;
}

juce::String SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getCurrentValueAsText() const
{
    return getParameter().getText();
}

juce::StringArray SarnivoAudioProcessor::SarnivoAudioProcessorParameter::getAllValueStrings() const
{
    const auto& parameter = getParameter();
    juce::StringArray texts;

    if (parameter.getNumSteps() == 0)
        return texts;

    // Both ends are included, and positions count from the minimum: a range of -1 to 2 gives four
    // texts, with the text for 0 at position 1.
    for (int value = parameter.getMinimumInt(); value <= parameter.getMaximumInt(); ++value)
        texts.add (parameter.valueToText (value));

    return texts;
}
