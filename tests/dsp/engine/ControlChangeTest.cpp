#include "dsp/engine/EQEngine.h"

#include "support/TestMath.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

/*  A control change takes the output from the old setting's response to the new one: in the
    100 ms after a step or a drag the output never peaks more than 1 dB above the larger of the
    two settings' own peaks on the same signal, at any rate, quality and model. */

namespace
{
using testenv::gainOf;

constexpr int engineBlock = 32;
constexpr int hostBlock = 512;      // a drag moves one step per host block
constexpr int dragSteps = 8;
constexpr double settleSeconds = 0.03; // the filters settle; the engines start active
constexpr double windowSeconds = 0.1;
constexpr double inputPeak = 0.1;      // noise at -20 dBFS

enum class Control
{
    bandGain,
    bandFrequency,
    highPassFrequency,
    lowPassFrequency,
    tiltGain,
    tiltFrequency
};

/** One control's move: the setting before and after (frequency in Hz, gain in dB). */
struct Move
{
    std::string name;
    Control control;
    int band = 0, model = eqModelBritish;
    double hzFrom = 1000.0, hzTo = 1000.0, dbFrom = 0.0, dbTo = 0.0;
};

/** The setting `fraction` of the way from a move's start to its end (frequencies geometrically). */
void apply (EQEngine<double>& engine, const Move& m, double fraction)
{
    const double hz = m.hzFrom * std::pow (m.hzTo / m.hzFrom, fraction);
    const double db = m.dbFrom + (m.dbTo - m.dbFrom) * fraction;
    const double f = hz / engine.sampleRate;

    switch (m.control)
    {
        case Control::bandGain:
        case Control::bandFrequency:
            engine.setBand (m.band, 0, false, f, gainOf (db));
            break;
        case Control::highPassFrequency: engine.setHighPass (true, highPassNormal, f); break;
        case Control::lowPassFrequency: engine.setLowPass (true, lowPassSteep, f); break;
        case Control::tiltGain:
        case Control::tiltFrequency: engine.setTilt (true, tiltNormal, f, gainOf (db)); break;
    }

    if (engine.quality == qualityLive)
        engine.liveEngine.rebuild(); // what the "eq" thread does next
}

/** The output's peak over the window after `settle` samples of the start setting;
    `fractionAtHostBlock` says how far the move has gone at each host block of the window (-1
    asks for the start). The engine is prepared anew with only the move's control in use. */
double windowPeak (EQEngine<double>& engine, const Move& m, const std::vector<double>& input, int settle,
                   const std::function<double (int)>& fractionAtHostBlock)
{
    const double rate = engine.sampleRate;
    engine.prepare (rate);
    engine.setModel (m.model, {});

    for (int band = 0; band < 3; ++band)
        engine.setBand (band, 0, true, 1000.0 / rate, 1.0);

    engine.setHighPass (false, highPassNormal, 10.0 / rate);
    engine.setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine.setTilt (false, tiltNormal, 650.0 / rate, 1.0);

    double lastFraction = fractionAtHostBlock (-1);
    apply (engine, m, lastFraction);
    engine.reset();

    double peak = 0.0;

    for (int start = 0; start < (int) input.size(); start += engineBlock)
    {
        if (start >= settle && (start - settle) % hostBlock == 0)
        {
            const double fraction = fractionAtHostBlock ((start - settle) / hostBlock);

            if (fraction != lastFraction)
                apply (engine, m, fraction);

            lastFraction = fraction;
        }

        SampleBlock<double> block;
        block.count = std::min (engineBlock, (int) input.size() - start);
        std::copy (input.begin() + start, input.begin() + start + block.count, block.frames);
        engine.process (block, false, analyserFeedNothing);

        if (start >= settle)
            for (int i = 0; i < block.count; ++i)
                peak = std::max (peak, std::abs (block[i]));
    }

    return peak;
}

std::vector<Move> moves()
{
    std::vector<Move> list;

    struct Range
    {
        const char* name;
        Control gain, frequency;
        int band;
        double lowHz, highHz, gainDb;
    };

    // Standard ranges, and the high band on a custom range down to 10 Hz at its largest cut.
    const Range ranges[] = {
        { "LOW", Control::bandGain, Control::bandFrequency, 0, 30.0, 1000.0, -18.0 },
        { "MID", Control::bandGain, Control::bandFrequency, 1, 100.0, 10000.0, -18.0 },
        { "HIGH", Control::bandGain, Control::bandFrequency, 2, 500.0, 40000.0, -18.0 },
        { "HIGH custom", Control::bandGain, Control::bandFrequency, 2, 10.0, 40000.0, -30.0 },
        { "Tilt", Control::tiltGain, Control::tiltFrequency, 0, 300.0, 3000.0, -4.0 },
    };

    for (int model : { eqModelBritish, eqModelGerman })
    {
        for (const auto& r : ranges)
        {
            const bool tilt = r.gain == Control::tiltGain;

            if (tilt && model != eqModelBritish)
                continue; // the tilt has no model

            const std::string prefix = std::string (r.name) + (model == eqModelBritish ? " British" : " German");

            for (double end : { r.lowHz, r.highHz })
            {
                const double inward = end == r.lowHz ? 2.0 : 0.5;
                list.push_back ({ prefix + " gain at " + std::to_string ((int) end) + " Hz", r.gain, r.band, model, end, end, 0.0, r.gainDb });
                list.push_back ({ prefix + " freq from " + std::to_string ((int) end) + " Hz", r.frequency, r.band, model, end, end * inward, r.gainDb, r.gainDb });
            }
        }
    }

    for (double end : { 10.0, 350.0 })
        list.push_back ({ "HP freq from " + std::to_string ((int) end) + " Hz", Control::highPassFrequency, 0, eqModelBritish, end, end == 10.0 ? 20.0 : 175.0 });

    for (double end : { 2500.0, 40000.0 })
        list.push_back ({ "LP freq from " + std::to_string ((int) end) + " Hz", Control::lowPassFrequency, 0, eqModelBritish, end, end == 2500.0 ? 5000.0 : 20000.0 });

    return list;
}

const char* qualityName (QualityMode q)
{
    return q == qualityFull ? "Full" : (q == qualityEco ? "Eco" : "Live");
}
} // namespace

TEST (ControlChange, StepsAndDragsNeverOvershootTheLargerSteadyPeak)
{
    const double oneDb = gainOf (1.0);
    const auto table = moves();
    int failed = 0, cases = 0;

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        const int settle = (int) (settleSeconds * rate) / hostBlock * hostBlock;
        const auto noise = testenv::uniformNoise ((size_t) (settle + windowSeconds * rate), 7);
        std::vector<double> input (noise.size());
        std::transform (noise.begin(), noise.end(), input.begin(), [] (double v) { return v * inputPeak; });

        for (auto quality : { qualityFull, qualityEco, qualityLive })
        {
            EQEngine<double> engine;
            engine.quality = quality;
            engine.bypassState = false;
            engine.prepare (rate);

            for (const auto& m : table)
            {
                const auto held = [] (double f) { return [f] (int) { return f; }; };
                const auto dragged = [] (int b) { return b < 0 ? 0.0 : std::min (1.0, (double) (b + 1) / dragSteps); };

                // A drag may pass settings that peak higher than either end: each counts.
                double steady = 0.0, largestOnTheWay = 0.0;

                for (int k = 0; k <= dragSteps; ++k)
                {
                    const double peak = windowPeak (engine, m, input, settle, held ((double) k / dragSteps));
                    largestOnTheWay = std::max (largestOnTheWay, peak);

                    if (k == 0 || k == dragSteps)
                        steady = std::max (steady, peak);
                }

                const double step = windowPeak (engine, m, input, settle, [] (int b) { return b < 0 ? 0.0 : 1.0; });
                const double drag = windowPeak (engine, m, input, settle, dragged);

                for (auto [kind, peak, bound] : { std::tuple { "step", step, steady * oneDb }, { "drag", drag, largestOnTheWay * oneDb } })
                {
                    ++cases;
                    const bool ok = peak <= bound;
                    failed += ok ? 0 : 1;
                    EXPECT_TRUE (ok) << m.name << ", " << kind << " at " << rate << " Hz in " << qualityName (quality) << ": peak "
                                     << peak << ", steady peak " << bound / oneDb;
                }

                // The case the fault was found on: it peaked at 13.
                if (m.name == "HIGH British gain at 500 Hz" && rate == 96000.0 && quality == qualityFull)
                {
                    EXPECT_LE (step, 0.11);
                }
            }
        }
    }

    std::printf ("%d of %d control changes overshot\n", failed, cases);
}
