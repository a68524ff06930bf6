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
    ~SarnivoTemplateAudioProcessorEditor() override;

    void resized() override;

private:
    // The list keeps the framework's own dark look: the editor's default look is made for the
    // dialogs and would hide its slider tracks.
    juce::LookAndFeel_V4 parameterListLook;
    juce::GenericAudioProcessorEditor parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateAudioProcessorEditor)
};
