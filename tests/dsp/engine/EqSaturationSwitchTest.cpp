#include "dsp/engine/EQEngine.h"

#include "support/TestMath.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/*  The EQ saturation switched off and on again while a tone plays: the second harmonic it makes
    of a 1 kHz tone that the mid band boosts by 12 dB falls to the level of an engine that never
    saturated within the switch's fade (20 ms, as a "Live" network hand-over), and comes back to
    the saturated level within the same fade, in every quality and at every common rate. Once
    its fade had come to rest on, the stage used to stay on in "Full" until the next reset. */

namespace eqSaturationSwitch
{
using testenv::decibels;
using testenv::gainOf;

constexpr double toneHz = 1000.0;
constexpr double toneAmplitude = 0.25;
constexpr double settleSeconds = 0.2;
constexpr double fadeSeconds = 0.02;
constexpr double marginSeconds = 0.002;
constexpr double windowSeconds = 0.02; // whole periods of the tone and its harmonic at every rate

std::unique_ptr<EQEngine<double>> toneEngine (QualityMode quality, double rate, bool saturated)
{
    auto engine = std::make_unique<EQEngine<double>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (rate);
    engine->setModel (eqModelBritish, {});
    engine->setBand (0, 0, true, 100.0 / rate, 1.0);
    engine->setBand (1, 0, false, toneHz / rate, gainOf (12.0));
    engine->setBand (2, 0, true, 10000.0 / rate, 1.0);
    engine->setHighPass (false, highPassNormal, 30.0 / rate);
    engine->setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine->setTilt (false, tiltNormal, 650.0 / rate, 1.0);
    engine->setEqSaturation (saturated);

    if (quality == qualityLive)
        engine->liveEngine.rebuild();

    engine->reset();
    return engine;
}

/** The output of the tone through the engine, the EQ saturation set to saturatedAt (start) before
    each block of 32 frames. */
std::vector<double> run (EQEngine<double>& engine, const std::vector<double>& tone, const std::function<bool (size_t)>& saturatedAt)
{
    std::vector<double> out (tone.size());
    bool last = saturatedAt (0);

    for (size_t start = 0; start < tone.size(); start += 32)
    {
        const bool saturated = saturatedAt (start);

        if (saturated != std::exchange (last, saturated))
        {
            engine.setEqSaturation (saturated);

            if (engine.quality == qualityLive)
                engine.liveEngine.rebuild(); // what the "eq" thread does next
        }

        SampleBlock<double> block;
        block.count = (int) std::min<size_t> (32, tone.size() - start);
        std::copy (tone.begin() + (long) start, tone.begin() + (long) start + block.count, block.frames);
        engine.process (block, false, analyserFeedNothing);
        std::copy (block.frames, block.frames + block.count, out.begin() + (long) start);
    }

    return out;
}

/** The second harmonic in dBFS in the window from `from`. */
double secondHarmonicDb (const std::vector<double>& out, size_t from, double rate)
{
    const auto window = (size_t) (windowSeconds * rate + 0.5);
    return decibels (std::max (1.0e-15, testenv::toneAmplitude (out.data() + from, window, 2.0 * toneHz, rate)));
}

struct SwitchCase
{
    QualityMode quality;
    double rate;
};

std::string describe (const SwitchCase& c)
{
    const char* quality = c.quality == qualityFull ? "Full" : c.quality == qualityEco ? "Eco" : "Live";
    return std::string (quality) + " at " + std::to_string ((int) c.rate) + " Hz";
}

TEST (EqSaturationSwitch, TheHarmonicItMakesGoesAndComesBackWithinTheFade)
{
    std::vector<SwitchCase> cases;

    for (const QualityMode quality : { qualityFull, qualityEco, qualityLive })
        for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
            cases.push_back ({ quality, rate });

    for (const auto& c : cases)
    {
        const double rate = c.rate;
        const auto blockAt = [rate] (double seconds) { return (size_t) (seconds * rate) / 32 * 32; };
        const size_t offAt = blockAt (settleSeconds), onAt = blockAt (2.0 * settleSeconds);
        const auto tone = testenv::sineTone (blockAt (3.0 * settleSeconds), toneHz, rate, toneAmplitude);

        auto engine = toneEngine (c.quality, rate, true);
        const auto heard = [&engine, rate] (size_t at) { return at + engine->latency + (size_t) ((fadeSeconds + marginSeconds) * rate); };
        const auto switched = run (*engine, tone, [offAt, onAt] (size_t start) { return start < offAt || start >= onAt; });
        const auto plain = run (*toneEngine (c.quality, rate, false), tone, [] (size_t) { return false; });

        const double saturatedDb = secondHarmonicDb (switched, offAt - (size_t) (windowSeconds * rate) - 32, rate);
        const double plainDb = secondHarmonicDb (plain, heard (offAt), rate);
        const double offDb = secondHarmonicDb (switched, heard (offAt), rate);
        const double backDb = secondHarmonicDb (switched, heard (onAt), rate);

        // The unsaturated level: the engine's own, or far below anything audible.
        const double unsaturatedDb = std::max (plainDb + 3.0, -150.0);

        EXPECT_LE (offDb, unsaturatedDb) << describe (c) << ": " << saturatedDb << " dBFS on, " << plainDb << " dBFS never on";

        if (c.quality == qualityEco) // it runs no saturation stage
        {
            EXPECT_LE (std::max (saturatedDb, backDb), unsaturatedDb) << describe (c);
            continue;
        }

        EXPECT_GT (saturatedDb, unsaturatedDb + 20.0) << describe (c);
        EXPECT_NEAR (backDb, saturatedDb, 1.0) << describe (c);
    }
}
} // namespace eqSaturationSwitch
