#pragma once

#include "ui/editor/ParameterListPanel.h"
#include "ui/frame/SarnivoEditor.h"

class SarnivoTemplateAudioProcessor;

/** The equaliser's editor: the base editor's top bar over the product's 650 x 328 surface, which
    lists every parameter as a slider until the product's own controls take its place. */
class SarnivoTemplateAudioProcessorEditor : public SarnivoEditor
{
public:
    explicit SarnivoTemplateAudioProcessorEditor (SarnivoTemplateAudioProcessor& processor);
    ~SarnivoTemplateAudioProcessorEditor() override;

    void resized() override;
    void applyUIScale() override;

    /** The sliders follow values changed elsewhere (host, presets, undo), except while dragged. */
    void updateControls() override;

private:
    ParameterListPanel parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateAudioProcessorEditor)
};
