#include "core/PassThroughProductProcessor.h"

#include "core/ProductParameters.h"
#include "ui/frame/PlaceholderEditor.h"

#include <algorithm>

namespace
{
constexpr int chunkFrames = 32;
} // namespace

PassThroughProductProcessor::PassThroughProductProcessor()
    : SarnivoAudioProcessor (createParameters(),
                             BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             {})
{
    installProductSnapMaps (paramController);

    // User presets of earlier sessions, and a stored default preset, before any host state.
    paramController.loadStoredPresets();

    markReadyForOtherInstances();
}

PassThroughProductProcessor::~PassThroughProductProcessor()
{
    leaveInstanceRegistry();
}

bool PassThroughProductProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* PassThroughProductProcessor::createEditor()
{
    return new PlaceholderEditor (*this);
}

void PassThroughProductProcessor::processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool)
{
    dispatchParameterChanges();

    // Input and output share the buffer; only channels without an input need clearing.
    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // The chunk rhythm of the equaliser: parameters polled and data requests served per chunk.
    for (int start = 0; start < buffer.getNumSamples(); start += chunkFrames)
        pollParameterChanges (std::min (chunkFrames, buffer.getNumSamples() - start));
}
