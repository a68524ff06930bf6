#include "dsp/engine/EQEngine.h"

#include "EngineTestBlocks.h"
#include "support/SampleSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

/*  What comes out of an engine, once settled, against the designed response the display shows:
    sine probes against the engine's own curve. "Eco" runs the bands and filters on a zero-stuffed
    signal at the processing rate, decimates, and adds the tilt and the auto gain at the host
    rate; "Live" takes its auto-gain factor over with each rebuilt design. */

namespace designedlevel
{
using testenv::decibels;
using testenv::channelOf;
using testenv::gainOf;
using testenv::sampleOf;

struct DesignCase
{
    double rate;
    bool autoGain;
    double outputGainDb;
    int lowShape, highShape, highPassMode, lowPassMode, tiltType;
};

// x4 at 44.1 and 48 kHz, x2 at 88.2 and 96 kHz, no oversampling from 100 kHz.
const DesignCase designCases[] = {
    { 44100.0, false, 0.0, 0, 0, highPassNormal, lowPassSteep, tiltNormal },
    { 48000.0, true, 0.0, 1, 1, highPassBump, lowPassSmooth, tiltVShape },
    { 88200.0, false, -3.0, 0, 1, highPassBump, lowPassSteep, tiltNormal },
    { 96000.0, true, 0.0, 1, 0, highPassNormal, lowPassSteep, tiltVShape },
    { 192000.0, false, 0.0, 0, 0, highPassNormal, lowPassSteep, tiltNormal },
    { 192000.0, true, 2.0, 1, 1, highPassBump, lowPassSmooth, tiltVShape },
};

const double probeHz[] = { 40.0, 120.0, 700.0, 2500.0, 8000.0, 14000.0 };

/** An engine of the quality at the case's rate with every section active: boosts and a cut, the
    tilt, both filters; its curve grid on the probe frequencies. */
template <typename T>
std::unique_ptr<EQEngine<T>> designedEngine (QualityMode quality, const DesignCase& c)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (c.rate);
    engine->reset();

    const double r = c.rate;
    engine->setBand (0, c.lowShape, false, 150.0 / r, gainOf (7.0));
    engine->setBand (1, 0, false, 1800.0 / r, gainOf (-9.0));
    engine->setBand (2, c.highShape, false, 9000.0 / r, gainOf (5.0));
    engine->setTilt (true, c.tiltType, 900.0 / r, gainOf (2.5));
    engine->setHighPass (true, c.highPassMode, 45.0 / r);
    engine->setLowPass (true, c.lowPassMode, 12000.0 / r);
    engine->setAutoGain (c.autoGain);
    engine->liveEngine.rebuild();
    engine->outputGain = gainOf (c.outputGainDb);

    std::vector<double> frequencies (std::begin (probeHz), std::end (probeHz));
    engine->curves.requestedFrequencies = frequencies;
    engine->curves.buildGrids (engine->getProcessingRate());
    return engine;
}

/** The settled level in dB of a 0.1 sine at hz through the engine, from its rest; the right
    channel gets the sine 6 dB down and must show the same level. */
template <typename T>
double settledLevelDb (EQEngine<T>& engine, double hz)
{
    const double rate = engine.sampleRate;
    engine.reset();

    // Half a second to settle, the second half measured.
    const auto tone = sineSignal ((size_t) rate, hz, rate, 0.1);
    std::vector<T> input (tone.size());

    for (size_t i = 0; i < tone.size(); ++i)
        input[i] = sampleOf<T> (tone[i], 0.5 * tone[i]);

    const auto output = runInBlocks<T> (input, 32, [&engine] (SampleBlock<T>& b, size_t) { engine.process (b, false, analyserFeedNothing); });
    const double level = decibels (measureTone (channelOf (output, 0), hz, rate).amplitude / 0.1);

    if (SampleTraits<T>::numChannels == 2)
    {
        EXPECT_NEAR (decibels (measureTone (channelOf (output, 1), hz, rate).amplitude / 0.05), level, 1e-6) << hz << " Hz, right";
    }

    return level;
}

/** The whole response's level at each probe, as the display reads it (in "Live" with the design
    network's auto-gain factor brought up to date first, as the processor's query does). */
template <typename T>
std::vector<double> displayedLevels (EQEngine<T>& engine)
{
    {
        const RecursiveMutex::ScopedLock designing (engine.liveEngine.designMutex);
        engine.liveEngine.designNetwork.updateResponse();
    }

    std::vector<double> pairs (2 * std::size (probeHz)), levels;
    EXPECT_EQ (engine.getResponseCurves (pairs.data(), std::size (probeHz)), std::size (probeHz));

    for (size_t k = 0; k < std::size (probeHz); ++k)
        levels.push_back (pairs[2 * k]);

    return levels;
}

template <typename T>
class DesignedLevel : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (DesignedLevel, SampleTypeList);

TYPED_TEST (DesignedLevel, EcoSettledSinesComeOutAtTheDesignedLevel)
{
    using T = TypeParam;

    for (const auto& c : designCases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, auto gain " << c.autoGain);
        auto engine = designedEngine<T> (qualityEco, c);
        ASSERT_EQ (engine->mainNetwork.autoGainOn, c.autoGain);

        if (c.autoGain)
        {
            ASSERT_GT (std::abs (decibels (engine->mainNetwork.autoGainFactor)), 0.3) << "the factor must show";
        }

        const auto designed = displayedLevels (*engine);

        for (size_t k = 0; k < std::size (probeHz); ++k)
            EXPECT_NEAR (settledLevelDb (*engine, probeHz[k]), designed[k], 0.02) << probeHz[k] << " Hz";
    }
}

TYPED_TEST (DesignedLevel, LiveAutoGainMovesTheOutputByTheFactorItsCurvesShow)
{
    using T = TypeParam;

    for (const auto& c : designCases)
    {
        if (c.rate > 100000.0)
            continue;

        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        auto engine = designedEngine<T> (qualityLive, c);
        engine->setAutoGain (false);
        engine->liveEngine.rebuild();
        const auto shownOff = displayedLevels (*engine);
        std::vector<double> playedOff;

        for (double hz : probeHz)
            playedOff.push_back (settledLevelDb (*engine, hz));

        engine->setAutoGain (true);
        engine->liveEngine.rebuild();
        const auto shownOn = displayedLevels (*engine);
        ASSERT_GT (std::abs (shownOn[0] - shownOff[0]), 0.3) << "the factor must show";

        for (size_t k = 0; k < std::size (probeHz); ++k)
        {
            const double played = settledLevelDb (*engine, probeHz[k]);
            EXPECT_NEAR (shownOn[k] - shownOff[k], shownOn[0] - shownOff[0], 1e-9) << "one factor at every point";
            EXPECT_NEAR (played - playedOff[k], shownOn[k] - shownOff[k], 0.01) << probeHz[k] << " Hz";
            EXPECT_NEAR (played, shownOn[k], 0.1) << probeHz[k] << " Hz";
        }
    }
}

} // namespace designedlevel
