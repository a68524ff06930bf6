#include "dsp/engine/EQDsp.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

TEST (DspPreparation, EnginesShareQualityRateAndLatency)
{
    auto dsp = std::make_unique<EQDsp>();
    EXPECT_EQ (dsp->channelMode.load(), channelMono);
    EXPECT_FALSE (dsp->monoInput.load());
    EXPECT_EQ (dsp->unprocessedDelay.getLength(), 0u);

    for (auto [quality, rate, latency] : { std::tuple { qualityFull, 48000.0, 183u },
                                           { qualityFull, 96000.0, 171u },
                                           { qualityEco, 88200.0, 16u },
                                           { qualityLive, 44100.0, 0u },
                                           { qualityFull, 192000.0, 0u } })
    {
        dsp->stereoEngine.quality = dsp->mono1.quality = dsp->mono2.quality = quality;
        dsp->prepare (rate);

        EXPECT_EQ (dsp->stereoEngine.latency, latency);
        EXPECT_EQ (dsp->mono1.latency, latency);
        EXPECT_EQ (dsp->mono2.latency, latency);
        EXPECT_EQ (dsp->unprocessedDelay.getLength(), latency);
        EXPECT_EQ (dsp->stereoEngine.sampleRate, rate);
        EXPECT_EQ (dsp->mono2.sampleRate, rate);
    }
}

TEST (DspPreparation, ReportedLatencyIsTheEngineInUse)
{
    auto dsp = std::make_unique<EQDsp>();
    dsp->prepare (48000.0);
    dsp->stereoEngine.latency = 1; // tell the engines apart
    dsp->mono1.latency = 2;

    dsp->channelMode = channelStereo;
    EXPECT_EQ (dsp->getLatency(), 1u);
    dsp->monoInput = true;
    EXPECT_EQ (dsp->getLatency(), 2u);
    dsp->monoInput = false;

    for (auto mode : { channelMono, channelSum, channelDiff, channelLeft, channelRight, channelDualMono })
    {
        dsp->channelMode = mode;
        EXPECT_EQ (dsp->getLatency(), 2u);
    }
}
