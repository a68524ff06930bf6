// The data interface's commands and queries, answered from the engines the channel mode and the
// input layout use. Every call holds the callback lock, so no block runs meanwhile.

#include "core/SarnivoTemplateAudioProcessor.h"

void SarnivoTemplateAudioProcessor::setData (int id, const juce::var&)
{
    switch (id)
    {
        case resetOutputPeakCommand:
            outputPeak = 0.0;
            break;

        default:
            break;
    }
}
