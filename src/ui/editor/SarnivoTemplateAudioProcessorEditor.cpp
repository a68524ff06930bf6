#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/SarnivoTemplateAudioProcessor.h"

SarnivoTemplateAudioProcessorEditor::SarnivoTemplateAudioProcessorEditor (SarnivoTemplateAudioProcessor& processor)
    : SarnivoEditor (processor),
      parameterList (processor)
{
    contentSize = { 650, 328 };
    parameterList.setLookAndFeel (&parameterListLook);
    addAndMakeVisible (parameterList);
    setUIScale (uiScale);
}

SarnivoTemplateAudioProcessorEditor::~SarnivoTemplateAudioProcessorEditor()
{
    parameterList.setLookAndFeel (nullptr);
}

void SarnivoTemplateAudioProcessorEditor::resized()
{
    SarnivoEditor::resized();
    parameterList.setBounds (0, topBarHeight, getWidth(), getHeight() - topBarHeight);
}
