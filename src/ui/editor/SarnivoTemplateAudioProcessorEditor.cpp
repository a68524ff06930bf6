#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/SarnivoTemplateAudioProcessor.h"

SarnivoTemplateAudioProcessorEditor::SarnivoTemplateAudioProcessorEditor (SarnivoTemplateAudioProcessor& processor)
    : SarnivoEditor (processor),
      parameterList (processor.paramController.getParamManager())
{
    contentSize = { 650, 328 };
    addAndMakeVisible (parameterList);

    auto& manager = processor.paramController.getParamManager();

    for (int i = 0; i < parameterList.getNumRows(); ++i)
    {
        auto& slider = parameterList.getSlider (i);
        slider.addListener (this);
        slider.attachParameter (&manager.getParameter (i), i);
        registeredSliders.add (&slider);
    }

    setUIScale (uiScale);
}

SarnivoTemplateAudioProcessorEditor::~SarnivoTemplateAudioProcessorEditor()
{
    for (auto* slider : registeredSliders)
        slider->removeListener (this);
}

void SarnivoTemplateAudioProcessorEditor::resized()
{
    SarnivoEditor::resized();
    parameterList.setBounds (0, topBarHeight, getWidth(), getHeight() - topBarHeight);
}

void SarnivoTemplateAudioProcessorEditor::applyUIScale()
{
    SarnivoEditor::applyUIScale();
    parameterList.setScale (uiScale);
}

void SarnivoTemplateAudioProcessorEditor::updateControls()
{
    for (auto* slider : registeredSliders)
    {
        if (slider->parameter == nullptr || slider->isMouseButtonDown())
            continue;

        if (slider->parameter->checkAndClearChanged (2))
            slider->setValue (slider->parameter->getNormalisedValue(), juce::dontSendNotification);
    }
}
