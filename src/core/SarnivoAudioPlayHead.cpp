/*
 * Forwards position queries to the host play head stored last, and turns transport requests into
 * calls through REAPER's function table. A transport request goes out only when the processor
 * holds a REAPER extension and the function pointers it needs are set; otherwise it does nothing.
 */
#include "core/SarnivoAudioPlayHead.h"

SarnivoAudioProcessor::SarnivoAudioPlayHead::SarnivoAudioPlayHead (SarnivoAudioProcessor& owner)
    : processor (owner)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> SarnivoAudioProcessor::SarnivoAudioPlayHead::getPosition() const
{
    // Loaded once into a local, so a hand-over on another thread cannot swap the pointer between
    // the test and the call.
    if (auto* hostPlayHead = host.load())
        return hostPlayHead->getPosition();

    return {};
}

bool SarnivoAudioProcessor::SarnivoAudioPlayHead::canControlTransport()
{
    return processor.getReaperExtension() != nullptr;
}

void SarnivoAudioProcessor::SarnivoAudioPlayHead::transportPlay (bool shouldStartPlaying)
{
    const auto& api = reaperApi();

    // Both pointers are required although one is called, so play is not offered where stop would
    // be missing.
    if (canControlTransport() && api.OnPlayButton != nullptr && api.OnStopButton != nullptr)
        (shouldStartPlaying ? api.OnPlayButton : api.OnStopButton)();
}

void SarnivoAudioProcessor::SarnivoAudioPlayHead::transportRecord (bool shouldStartRecording)
{
    const auto& api = reaperApi();

    if (canControlTransport() && api.CSurf_OnRecord != nullptr && api.CSurf_OnStop != nullptr)
        (shouldStartRecording ? api.CSurf_OnRecord : api.CSurf_OnStop)();
}

void SarnivoAudioProcessor::SarnivoAudioPlayHead::transportRewind()
{
    const auto& api = reaperApi();

    if (canControlTransport() && api.CSurf_GoStart != nullptr)
        api.CSurf_GoStart();
}

void SarnivoAudioProcessor::SarnivoAudioPlayHead::setTransportPosition (double seconds)
{
    const auto& api = reaperApi();

    if (canControlTransport() && api.SetEditCurPos != nullptr)
        api.SetEditCurPos (seconds, true, true);
}
