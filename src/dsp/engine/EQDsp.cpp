#include "dsp/engine/EQDsp.h"

EQDsp::EQDsp() = default;

EQDsp::~EQDsp() = default;

void EQDsp::prepare (double sampleRate)
{
    stereoEngine.prepare (sampleRate);
    mono1.prepare (sampleRate);
    mono2.prepare (sampleRate);
    unprocessedDelay.setLength (mono1.latency);
}

uint32_t EQDsp::getLatency() const noexcept
{
    const bool stereoInUse = ! monoInput.load() && channelMode.load() == channelStereo;
    return stereoInUse ? stereoEngine.latency : mono1.latency;
}
