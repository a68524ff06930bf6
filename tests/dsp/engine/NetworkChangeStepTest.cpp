#include "dsp/engine/EQEngine.h"

#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/*  Changes whose sound passes stages with a memory of their own before it is heard, judged as
    every control change is: the largest sample-to-sample step on a low tone at most 1.5 times the
    larger of the two settings' steady steps.

    - An auto-gain factor that changes with a design moves with that design's fade, also where
      other stages lie between the fade and the auto-gain stage: in "Full" the saturation stages
      (which must hear each design at its own level, or their state turns the change into a
      click), in "Eco" the filters, the decimator and the tilt at the host rate (whose states
      carry the old factor's level until they are scaled to the new one).
    - The output stage's drive glides, and a model fading out keeps the drive it was heard at:
      "Toasted" saturates an integral of the signal 2000 times its level, so a drive that jumps
      turns into a click far above the tone. */

namespace
{
using testenv::gainOf;
using Setting = std::function<void (EQEngine<double>&, double rate)>;

/** The engine at the quality and rate with nothing in use but the setting, reset. */
std::unique_ptr<EQEngine<double>> engineWith (QualityMode quality, double rate, const Setting& setting)
{
    auto engine = std::make_unique<EQEngine<double>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (rate);
    engine->setModel (eqModelBritish, {});

    for (int band = 0; band < 3; ++band)
        engine->setBand (band, 0, true, 1000.0 / rate, 1.0);

    engine->setHighPass (false, highPassNormal, 30.0 / rate);
    engine->setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine->setTilt (false, tiltNormal, 650.0 / rate, 1.0);
    setting (*engine, rate);
    engine->reset();
    return engine;
}

/** The largest step from `from` on, of the tone through the engine; `change` applied at `at`. */
double largestStep (EQEngine<double>& engine, const std::vector<double>& tone, size_t from, size_t at, const Setting& change)
{
    double largest = 0.0, last = 0.0;

    for (size_t start = 0; start < tone.size(); start += 32)
    {
        if (start == at && change)
            change (engine, engine.sampleRate);

        SampleBlock<double> block;
        block.count = (int) std::min<size_t> (32, tone.size() - start);
        std::copy (tone.begin() + (long) start, tone.begin() + (long) start + block.count, block.frames);
        engine.process (block, false, analyserFeedNothing);

        for (int i = 0; i < block.count; ++i)
        {
            if (start + (size_t) i > from)
                largest = std::max (largest, std::abs (block[i] - last));

            last = block[i];
        }
    }

    return largest;
}

/** The step of the change from a to b over the larger steady step of a and b. */
double stepRatio (QualityMode quality, double rate, double hz, const Setting& a, const Setting& b)
{
    const size_t at = (size_t) (0.25 * rate) / 32 * 32, total = at + (size_t) (0.1 * rate);
    std::vector<double> tone (total);

    for (size_t i = 0; i < total; ++i)
        tone[i] = 0.3 * std::sin (2.0 * 3.141592653589793 * hz * (double) i / rate);

    const auto both = [&a, &b] (EQEngine<double>& e, double r) { a (e, r); b (e, r); };
    const double steady = std::max (largestStep (*engineWith (quality, rate, a), tone, at, 0, {}),
                                    largestStep (*engineWith (quality, rate, both), tone, at, 0, {}));
    return largestStep (*engineWith (quality, rate, a), tone, at, at, b) / steady;
}
} // namespace

TEST (AutoGainCarry, AFarMoveWithSaturationBetweenTheFadeAndTheAutoGainMakesNoStep)
{
    // "Toasted" saturates an integral of the signal 2000 times its level: heard at the other
    // design's level for a moment, its state would come out as a click many times the tone's step.
    for (const int model : { saturationToasted, saturationSilky })
    {
        for (const double rate : { 96000.0, 192000.0 })
        {
            const auto low = [model] (double db) {
                return [model, db] (EQEngine<double>& e, double rate) {
                    e.setAutoGain (true);
                    e.setEqSaturation (true);
                    e.setOutputStage (model);
                    e.setHighPass (true, highPassNormal, 30.0 / rate);
                    e.setBand (0, 0, false, 100.0 / rate, gainOf (db));
                };
            };

            EXPECT_LE (stepRatio (qualityFull, rate, 100.0, low (3.0), low (15.0)), 1.5) << "model " << model << " at " << rate;
            EXPECT_LE (stepRatio (qualityFull, rate, 100.0, low (15.0), low (3.0)), 1.5) << "model " << model << " at " << rate;
        }
    }
}

TEST (AutoGainCarry, EcoCarriesEachDesignsFactorPastItsFiltersDecimatorAndTilt)
{
    // Several designs at once (a program change): the bands at the processing rate, the tilt at
    // the host rate after the decimator, a filter's mode fading meanwhile.
    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto program = [] (bool second) {
            return [second] (EQEngine<double>& e, double rate) {
                e.setAutoGain (true);
                e.setBand (0, 0, false, (second ? 80.0 : 300.0) / rate, gainOf (second ? 12.0 : -6.0));
                e.setBand (1, 1, ! second, 900.0 / rate, gainOf (8.0));
                e.setTilt (second, tiltNormal, 650.0 / rate, gainOf (-3.0));
                e.setHighPass (true, second ? highPassBump : highPassNormal, (second ? 60.0 : 25.0) / rate);
            };
        };

        EXPECT_LE (stepRatio (qualityEco, rate, 100.0, program (false), program (true)), 1.5) << rate;
        EXPECT_LE (stepRatio (qualityEco, rate, 100.0, program (true), program (false)), 1.5) << rate;
    }
}

TEST (OutputStageChange, ADriveGlidesAndAModelFadingOutKeepsItsDrive)
{
    for (const double rate : { 96000.0, 192000.0 })
    {
        for (const bool eqSaturation : { false, true })
        {
            const auto stage = [eqSaturation] (int model, double driveDb) {
                return [=] (EQEngine<double>& e, double rate) {
                    e.setBand (0, 0, false, 80.0 / rate, gainOf (3.0));
                    e.setEqSaturation (eqSaturation);
                    e.setOutputStage (model);
                    e.setOutputDrive (NetworkSaturation<double>::driveForDecibels (driveDb));
                };
            };

            const struct
            {
                int fromModel;
                double fromDb;
                int toModel;
                double toDb;
            } changes[] = { { saturationToasted, 6.0, saturationToasted, 18.0 },
                            { saturationToasted, 18.0, saturationExcited, 6.0 },
                            { saturationExcited, 6.0, saturationToasted, 18.0 },
                            { saturationExcited, 6.0, saturationToasted, 6.0 } };

            for (const auto& c : changes)
                EXPECT_LE (stepRatio (qualityFull, rate, 100.0, stage (c.fromModel, c.fromDb), stage (c.toModel, c.toDb)), 1.5)
                    << "model " << c.fromModel << " at " << c.fromDb << " dB to " << c.toModel << " at " << c.toDb << " dB, "
                    << rate << " Hz" << (eqSaturation ? ", EQ Sat" : "");
        }
    }
}
