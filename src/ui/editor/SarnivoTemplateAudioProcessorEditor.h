#pragma once

#include "ui/frame/SarnivoEditor.h"

class SarnivoTemplateAudioProcessor;

/** The equaliser's editor: the base editor's top bar over the product's 650 x 328 surface, which
    shows every host parameter as a plain control (a slider, a choice or a switch) until the
    product's own controls take its place. */
class SarnivoTemplateAudioProcessorEditor : public SarnivoEditor
{
public:
    explicit SarnivoTemplateAudioProcessorEditor (SarnivoTemplateAudioProcessor& processor);

    void resized() override;

private:
    juce::GenericAudioProcessorEditor parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateAudioProcessorEditor)
};
