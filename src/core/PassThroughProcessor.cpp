/*
 * Hands audio from input to output untouched, for mono or stereo. Both precisions of
 * processBlock() go through the one passThrough() template, which works in place, so nothing is
 * copied and no state is kept between blocks.
 */
#include "core/PassThroughProcessor.h"

#include "core/PluginFactory.h"
#include "ui/frame/PlaceholderEditor.h"

PassThroughProcessor::PassThroughProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void PassThroughProcessor::prepareToPlay (double, int)
{
    // Each output sample is the input sample of the same position, so the host has no delay to
    // make up for.
    setLatencySamples (0);
}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Mono in with stereo out is refused here; two disabled main buses are equal but fail the test
    // below.
    if (in != out)
        return false;

    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

template <typename Sample>
void PassThroughProcessor::passThrough (juce::AudioBuffer<Sample>& buffer)
{
    // Input and output share the buffer; only channels without an input need clearing.
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

void PassThroughProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    passThrough (buffer);
}

void PassThroughProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    passThrough (buffer);
}

juce::AudioProcessorEditor* PassThroughProcessor::createEditor()
{
    return new PlaceholderEditor (*this);
}

std::unique_ptr<juce::AudioProcessor> createFerrowinProcessor()
{
    return std::make_unique<PassThroughProcessor>();
}
