// The host callbacks that the base processor answers itself: identity, preparation and release,
// and the audio entry points, which all end in the product's double-precision processBlockDouble.

#include "core/SarnivoAudioProcessor.h"

#include "core/ProductIdentity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The engines run in double precision, where flush-to-zero acts only below about 2e-308: a
// filter's decaying tail, a kernel's outermost taps at the start of a signal or a quiet input
// come out between that and the smallest normal float, which the plain conversion turns into
// subnormal floats (and a bypassed block copies subnormal input through untouched). What the host
// receives is therefore flushed here, where it is written, whatever the thread's floating-point
// mode; anything not finite is silenced as well.
template <typename Sample>
Sample toHostSample (double x) noexcept
{
    const double magnitude = std::abs (x);

    if (! (magnitude >= (double) std::numeric_limits<Sample>::min()) || magnitude > (double) std::numeric_limits<Sample>::max())
        return Sample (0);

    return (Sample) x;
}

void flushOutput (juce::AudioBuffer<double>& buffer, int channels)
{
    for (int ch = 0; ch < std::min (channels, buffer.getNumChannels()); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = toHostSample<double> (samples[i]);
    }
}
} // namespace

const juce::String SarnivoAudioProcessor::getName() const
{
    return productDisplayName;
}

void SarnivoAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    syncInstanceNameFromHost();

    isPrepared = false;
    preparedSampleRate = sampleRate;

    // A NaN on either side counts as a new rate.
    const double lastRate = paramController.lastSampleRate;

    if (! (sampleRate == lastRate))
    {
        markSampleRateDependentParametersChanged();
        paramController.lastSampleRate = sampleRate;
    }

    // The framework keeps its active-editor lock to itself; the reference is read as it stands.
    editorOpenAtPrepare = getActiveEditor() != nullptr;

    juce::String value;
    alwaysHighestQuality = paramController.getSetting ("rendering", "always_highest_quality", {}, value) && value == "yes";

    // Allocated here so that single-precision blocks up to this size never allocate.
    const int channels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    conversionBuffer.setSize (std::max (1, channels), std::max (1, maximumExpectedSamplesPerBlock));

    pollSampleCounter = 0;
    isPrepared = true;

    // An LV2 host prepares once, right after instantiation, when its wrapper listens already:
    // it hears every value before the first block.
    if (hostHearsOnlyAnnouncedValues())
        notifyHostOfParameterValues (true);
}

void SarnivoAudioProcessor::markSampleRateDependentParametersChanged()
{
    auto& manager = paramController.getParamManager();

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        auto& parameter = manager.getParameter (i);

        if ((parameter.getFlags() & Parameter::dependsOnSampleRate) != 0)
            parameter.setChanged (Parameter::valueChange);
    }
}

void SarnivoAudioProcessor::releaseResources()
{
    isPrepared = false;
    reportedLatency = latencyInForce.load();
    latencyChanged = false;
}

//==============================================================================
void SarnivoAudioProcessor::announceLatency (int latency)
{
    announcedLatency = latency;

    if (wrapperType == wrapperType_LV2)
        latencyForNextBlock = latency;
    else
        putLatencyInForce (latency);
}

void SarnivoAudioProcessor::putLatencyInForce (int latency)
{
    latencyInForce = latency;
    setLatencySamples (latency);
}

void SarnivoAudioProcessor::setLatencyWhileStopped (int latency)
{
    announcedLatency = latency;
    latencyForNextBlock = -1;
    putLatencyInForce (latency);
}

void SarnivoAudioProcessor::takeAnnouncedLatency() noexcept
{
    if (latencyForNextBlock.load (std::memory_order_relaxed) < 0)
        return;

    if (const auto latency = latencyForNextBlock.exchange (-1); latency >= 0)
        putLatencyInForce (latency);
}

//==============================================================================
void SarnivoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    takeAnnouncedLatency();
    processBlockFloat (buffer, midi, false);
}

void SarnivoAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    takeAnnouncedLatency();
    processBlockDouble (buffer, midi, false);
    flushOutput (buffer, getTotalNumOutputChannels());
}

void SarnivoAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    takeAnnouncedLatency();
    processBlockFloat (buffer, midi, true);
}

void SarnivoAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    takeAnnouncedLatency();
    processBlockDouble (buffer, midi, true);
    flushOutput (buffer, getTotalNumOutputChannels());
}

void SarnivoAudioProcessor::processBlockDouble (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool)
{
}

void SarnivoAudioProcessor::processBlockFloat (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    const int channels = std::max (inputs, outputs);
    const int numSamples = buffer.getNumSamples();
    const int hostChannels = buffer.getNumChannels();

    // Only a block larger than announced (or a layout with more channels) makes it grow.
    if (channels > conversionBuffer.getNumChannels() || numSamples > conversionBuffer.getNumSamples())
        conversionBuffer.setSize (std::max (channels, conversionBuffer.getNumChannels()),
                                  std::max (numSamples, conversionBuffer.getNumSamples()),
                                  false, false, true);

    // A view of the first channels and samples: no allocation for the channel counts of an
    // equaliser (the framework keeps up to 32 channel pointers in place).
    juce::AudioBuffer<double> block (conversionBuffer.getArrayOfWritePointers(), channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* destination = block.getWritePointer (ch);

        if (ch < inputs && ch < hostChannels)
        {
            const auto* source = buffer.getReadPointer (ch);
            std::copy (source, source + numSamples, destination);
        }
        else
        {
            std::fill (destination, destination + numSamples, 0.0);
        }
    }

    processBlockDouble (block, midi, bypassed);

    for (int ch = 0; ch < outputs && ch < hostChannels; ++ch)
    {
        const auto* source = block.getReadPointer (ch);
        auto* destination = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            destination[i] = toHostSample<float> (source[i]);
    }
}
