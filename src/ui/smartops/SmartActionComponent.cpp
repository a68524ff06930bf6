#include "ui/smartops/SmartActionComponent.h"

#include "core/ParamController.h"
#include "core/PreviewSession.h"

SmartActionComponent::SmartActionComponent (LearnController& learnControllerToUse, ParamController& paramControllerToUse)
    : paramController (&paramControllerToUse),
      learnController (&learnControllerToUse),
      snapshot (paramControllerToUse.getParameterCount())
{
    for (auto* knob : { &lowestFrequencyKnob, &highestFrequencyKnob, &amountKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addChildComponent (knob);
    }
}

SmartActionComponent::~SmartActionComponent() = default;

void SmartActionComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151618));
}

void SmartActionComponent::resized()
{
}

void SmartActionComponent::storeSettings()
{
}

void SmartActionComponent::updateStatus()
{
}

void SmartActionComponent::setScale (float newScale)
{
    if (scale == newScale)
        return;

    scale = newScale;
    resized();
    repaint();
}

void SmartActionComponent::cancelOperation()
{
    if (preview != nullptr && preview->isOpen())
    {
        preview->cancel();
    }
    else
    {
        // A snapshot never captured holds no parameter, and applying it changes nothing.
        {
            const RecursiveMutex::ScopedLock sl (paramController->getLock());
            paramController->getParamManager().applyValues (snapshot);
        }
    }

    paramController->setUndoEnabled (true);
    listeners.call ([this] (Listener& l) { l.smartActionFinished (this); });
}
