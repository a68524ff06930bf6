#include "dsp/engine/EQEngine.h"

#include "EngineTestBlocks.h"
#include "support/SampleSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

/*  "Eco" runs the bands and filters on a zero-stuffed signal at the processing rate, decimates, and
    adds the tilt and the auto gain at the host rate. What comes out of it, once settled, must be
    the designed response the display shows: sine probes against the engine's own curve. */

namespace ecoprobes
{
using testenv::decibels;
using testenv::channelOf;
using testenv::gainOf;
using testenv::sampleOf;

struct EcoCase
{
    double rate;
    bool autoGain;
    double outputGainDb;
    int lowShape, highShape, highPassMode, lowPassMode, tiltType;
};

// x4 at 44.1 and 48 kHz, x2 at 88.2 and 96 kHz, no oversampling from 100 kHz.
const EcoCase ecoCases[] = {
    { 44100.0, false, 0.0, 0, 0, highPassNormal, lowPassSteep, tiltNormal },
    { 48000.0, true, 0.0, 1, 1, highPassBump, lowPassSmooth, tiltVShape },
    { 88200.0, false, -3.0, 0, 1, highPassBump, lowPassSteep, tiltNormal },
    { 96000.0, true, 0.0, 1, 0, highPassNormal, lowPassSteep, tiltVShape },
    { 192000.0, false, 0.0, 0, 0, highPassNormal, lowPassSteep, tiltNormal },
    { 192000.0, true, 2.0, 1, 1, highPassBump, lowPassSmooth, tiltVShape },
};

const double probeHz[] = { 40.0, 120.0, 700.0, 2500.0, 8000.0, 14000.0 };

/** An "Eco" engine at rate with every section active: boosts and a cut, the tilt, both filters. */
template <typename T>
std::unique_ptr<EQEngine<T>> ecoEngine (const EcoCase& c)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = qualityEco;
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
    engine->outputGain = gainOf (c.outputGainDb);

    std::vector<double> frequencies (std::begin (probeHz), std::end (probeHz));
    engine->curves.requestedFrequencies = frequencies;
    engine->curves.buildGrids (engine->getProcessingRate());
    return engine;
}

template <typename T>
class EcoResponse : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EcoResponse, SampleTypeList);

TYPED_TEST (EcoResponse, SettledSinesComeOutAtTheDesignedLevel)
{
    using T = TypeParam;

    for (const auto& c : ecoCases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, auto gain " << c.autoGain);
        auto engine = ecoEngine<T> (c);
        ASSERT_EQ (engine->mainNetwork.autoGainOn, c.autoGain);

        if (c.autoGain)
        {
            ASSERT_GT (std::abs (decibels (engine->mainNetwork.autoGainFactor)), 0.3) << "the factor must show";
        }

        std::vector<double> designed (2 * std::size (probeHz));
        ASSERT_EQ (engine->getResponseCurves (designed.data(), std::size (probeHz)), std::size (probeHz));

        for (size_t k = 0; k < std::size (probeHz); ++k)
        {
            const double hz = probeHz[k];
            engine->reset();

            // Half a second to settle, the second half measured; the right channel 6 dB down.
            const auto tone = sineSignal ((size_t) c.rate, hz, c.rate, 0.1);
            std::vector<T> input (tone.size());

            for (size_t i = 0; i < tone.size(); ++i)
                input[i] = sampleOf<T> (tone[i], 0.5 * tone[i]);

            const auto output = runInBlocks<T> (input, 32, [&engine] (SampleBlock<T>& b, size_t) { engine->process (b, false, analyserFeedNothing); });

            for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
            {
                const double in = ch == 0 ? 0.1 : 0.05;
                const double measured = decibels (measureTone (channelOf (output, ch), hz, c.rate).amplitude / in);
                EXPECT_NEAR (measured, designed[2 * k], 0.02) << hz << " Hz, channel " << ch;
            }
        }
    }
}
} // namespace ecoprobes
