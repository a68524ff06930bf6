/*
 * Wraps JUCE's generic parameter editor and gives it a starting size.
 */
#include "ui/frame/PlaceholderEditor.h"

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& processor)
    : GenericAudioProcessorEditor (processor)
{
    setSize (640, 720);
}
