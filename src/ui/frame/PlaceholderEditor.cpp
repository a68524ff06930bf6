#include "ui/frame/PlaceholderEditor.h"

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& processor)
    : AudioProcessorEditor (processor)
{
    setSize (640, 360);
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e2126));
    g.setColour (juce::Colour (0xffe8e2d6));
    g.setFont (juce::Font (28.0f));
    g.drawFittedText ("Ferrowin", getLocalBounds(), juce::Justification::centred, 1);
}
