#pragma once

#include "core/SarnivoAudioProcessor.h"

/** The play head a processor publishes to the framework: position queries go to the host's play
    head; inside REAPER it also drives REAPER's transport.

    One per processor for its whole life: the framework's own players hand over their play head
    on the audio thread for every block, so a hand-over only swaps the host's play head inside it
    and never makes or frees anything. */
class SarnivoAudioProcessor::SarnivoAudioPlayHead : public juce::AudioPlayHead
{
public:
    explicit SarnivoAudioPlayHead (SarnivoAudioProcessor& processor);

    void setHostPlayHead (juce::AudioPlayHead* hostPlayHead) noexcept { host = hostPlayHead; }
    juce::AudioPlayHead* getHostPlayHead() const noexcept { return host.load(); }

    /** The host's answer; nothing without a host play head. */
    juce::Optional<PositionInfo> getPosition() const override;

    /** True exactly inside REAPER. */
    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;

    /** Moves REAPER's edit cursor (with view move and seek). */
    void setTransportPosition (double seconds);

private:
    SarnivoAudioProcessor& processor;
    std::atomic<juce::AudioPlayHead*> host { nullptr };

    JUCE_DECLARE_NON_COPYABLE (SarnivoAudioPlayHead)
};
