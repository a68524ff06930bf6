#pragma once

#include "core/SarnivoAudioProcessor.h"

/** What the host sees of one plug-in parameter: a thin adaptor without a value of its own that
    answers from the Parameter it stands for and turns host writes into parameter changes. The
    framework's parameter list owns it.

    It carries the parameter's id, so hosts address it by a stable id rather than by position
    (the VST3 parameter id is made from it, the LV2 parameter URI is the plug-in URI, ":" and the
    id). The framework's wrappers take the id only from an AudioProcessorParameterWithID: from
    any other parameter they take the position, and the LV2 URIs of positions collide.

    It is a ranged parameter so that hosts working in plain values (LV2) see the parameter's own
    unit and range: a gain in dB, a frequency in Hz, a stepped parameter as its whole numbers.
    The range converts with the parameter's own mapping (logarithmic for frequencies), rounds a
    host's plain value to the parameter's precision and a stepped one to its whole number. The
    normalised values that VST3 hosts see are unchanged.

    Queries take no lock and change nothing; they may come on any host thread. */
class SarnivoAudioProcessor::SarnivoAudioProcessorParameter : public juce::RangedAudioParameter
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

    /** A host write (automation, often on the audio thread): stored atomically without an undo
        step and without waiting for any lock, dispatched to the engine when the callback lock is
        free (it is already held inside the audio callback), and not told back to the host. */
    void setValue (float normalised) override;

    float getDefaultValue() const override;

    /** The whole display name, whatever the length asked for. */
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;

    /** The parameter's step count when it has steps, else the framework's default. */
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

    juce::String getText (float normalised, int maximumStringLength) const override;

    /** -1 when the text does not read. */
    float getValueForText (const juce::String& text) const override;

    bool isOrientationInverted() const override;
    bool isAutomatable() const override;

    /** The priority parameters (handed to the engine first) are the meta parameters. */
    bool isMetaParameter() const override;
    Category getCategory() const override { return genericParameter; }
    juce::String getCurrentValueAsText() const override;

    /** Empty for a continuous parameter; else the text of every integer value, ascending. */
    juce::StringArray getAllValueStrings() const override;

    /** The range of the parameter at construction, converting with the parameter's own mapping
        as it stands whenever asked (a custom model may re-range a band). */
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    uint32_t getFlags() const noexcept { return getParameter().getFlags(); }
    juce::NormalisableRange<float> makeRange() const;

    SarnivoAudioProcessor& processor;
    const int index;
    const juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE (SarnivoAudioProcessorParameter)
};
