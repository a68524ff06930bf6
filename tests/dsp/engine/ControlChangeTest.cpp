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
    two settings' own peaks on the same signal, at any rate, quality and model. The same holds
    for a band, filter or the tilt switched on after a loud passage turned quiet, and for a far
    move followed by another while the first one's fade still runs. */

namespace
{
using testenv::gainOf;

constexpr int engineBlock = 32;
constexpr int hostBlock = 512;      // a drag moves one step per host block
constexpr int dragSteps = 8;
constexpr double settleSeconds = 0.03; // the filters settle; the engines start active
constexpr double windowSeconds = 0.1;
constexpr double inputPeak = 0.1;      // noise at -20 dBFS
constexpr double loudSeconds = 0.1;    // a loud passage at 0 dBFS,
constexpr double quietSeconds = 0.5;   // then the noise 40 dB down until the window
constexpr double quietPeak = 0.01;

enum class Control
{
    bandGain,
    bandFrequency,
    highPassFrequency,
    lowPassFrequency,
    tiltGain,
    tiltFrequency,
    bandSwitch, // the switches: off below a fraction of 1, on at 1
    highPassSwitch,
    lowPassSwitch,
    tiltSwitch
};

/** One control's move: the setting before and after (frequency in Hz, gain in dB). */
struct Move
{
    std::string name;
    Control control;
    int band = 0, model = eqModelBritish;
    double hzFrom = 1000.0, hzTo = 1000.0, dbFrom = 0.0, dbTo = 0.0;
    int mode = -1;        // band shape or filter mode; -1: shelf, "Normal" high-pass, "Steep" low-pass
    bool dragged = true;  // also moved in dragSteps host blocks
    bool afterLoudPassage = false; // the end setting through a loud passage, the start setting
                                   // through a quiet one, then the move
};

/** The setting `fraction` of the way from a move's start to its end (frequencies geometrically). */
void apply (EQEngine<double>& engine, const Move& m, double fraction)
{
    const double hz = m.hzFrom * std::pow (m.hzTo / m.hzFrom, fraction);
    const double db = m.dbFrom + (m.dbTo - m.dbFrom) * fraction;
    const double f = hz / engine.sampleRate;
    const bool on = fraction >= 1.0;
    const int shape = m.mode < 0 ? 0 : m.mode;
    const int highPassMode = m.mode < 0 ? highPassNormal : m.mode;
    const int lowPassMode = m.mode < 0 ? lowPassSteep : m.mode;

    switch (m.control)
    {
        case Control::bandGain:
        case Control::bandFrequency:
            engine.setBand (m.band, shape, false, f, gainOf (db));
            break;
        case Control::highPassFrequency: engine.setHighPass (true, highPassMode, f); break;
        case Control::lowPassFrequency: engine.setLowPass (true, lowPassMode, f); break;
        case Control::tiltGain:
        case Control::tiltFrequency: engine.setTilt (true, tiltNormal, f, gainOf (db)); break;
        case Control::bandSwitch: engine.setBand (m.band, shape, ! on, f, gainOf (db)); break;
        case Control::highPassSwitch: engine.setHighPass (on, highPassMode, f); break;
        case Control::lowPassSwitch: engine.setLowPass (on, lowPassMode, f); break;
        case Control::tiltSwitch: engine.setTilt (on, tiltNormal, f, gainOf (db)); break;
    }

    if (engine.quality == qualityLive)
        engine.liveEngine.rebuild(); // what the "eq" thread does next
}

/** A new engine at `quality` and `rate`, processing (not bypassed). */
void startActive (EQEngine<double>& engine, QualityMode quality, double rate)
{
    engine.quality = quality;
    engine.bypassState = false;
    engine.prepare (rate);
}

/** The engine prepared anew at its rate under `model`, every band, filter and the tilt off. */
void startWithNothingInUse (EQEngine<double>& engine, int model)
{
    const double rate = engine.sampleRate;
    engine.prepare (rate);
    engine.setModel (model, {});

    for (int band = 0; band < 3; ++band)
        engine.setBand (band, 0, true, 1000.0 / rate, 1.0);

    engine.setHighPass (false, highPassNormal, 10.0 / rate);
    engine.setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine.setTilt (false, tiltNormal, 650.0 / rate, 1.0);
    engine.setOutputStage (saturationLinear);
}

/** Runs the input through the engine in its blocks, `beforeBlock` called with each block's
    start, and returns the output's peak from `settle` on. */
double peakFrom (EQEngine<double>& engine, const std::vector<double>& input, int settle, const std::function<void (int)>& beforeBlock)
{
    double peak = 0.0;

    for (int start = 0; start < (int) input.size(); start += engineBlock)
    {
        beforeBlock (start);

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

/** The signal a move is heard on: the window starts at `settle`; before `quietFrom` (when not 0)
    lies a loud passage. */
struct Passage
{
    std::vector<double> input;
    int settle = 0, quietFrom = 0;
};

/** The output's peak over the window after `settle` samples of the start setting (after a loud
    passage, with the end setting through that); `fractionAtHostBlock` says how far the move has
    gone at each host block of the window (-1 asks for the start). The engine is prepared anew
    with only the move's control in use. */
double windowPeak (EQEngine<double>& engine, const Move& m, const Passage& passage,
                   const std::function<double (int)>& fractionAtHostBlock)
{
    const auto& input = passage.input;
    const int settle = passage.settle;
    startWithNothingInUse (engine, m.model);

    double lastFraction = fractionAtHostBlock (-1);
    apply (engine, m, passage.quietFrom > 0 ? 1.0 : lastFraction);
    engine.reset();

    return peakFrom (engine, input, settle, [&] (int start) {
        if (start == passage.quietFrom && start > 0)
            apply (engine, m, lastFraction);

        if (start >= settle && (start - settle) % hostBlock == 0)
        {
            const double fraction = fractionAtHostBlock ((start - settle) / hostBlock);

            if (fraction != lastFraction)
                apply (engine, m, fraction);

            lastFraction = fraction;
        }
    });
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

    // Each filter mode from one end of its range to the other, both ways.
    const struct
    {
        const char* name;
        Control control;
        int mode;
        double lowHz, highHz;
    } filters[] = { { "HP Normal", Control::highPassFrequency, highPassNormal, 10.0, 350.0 },
                    { "HP Bump", Control::highPassFrequency, highPassBump, 10.0, 350.0 },
                    { "LP Smooth", Control::lowPassFrequency, lowPassSmooth, 2500.0, 40000.0 },
                    { "LP Steep", Control::lowPassFrequency, lowPassSteep, 2500.0, 40000.0 } };

    for (const auto& f : filters)
    {
        list.push_back ({ std::string (f.name) + " freq end to end, up", f.control, 0, eqModelBritish, f.lowHz, f.highHz, 0.0, 0.0, f.mode });
        list.push_back ({ std::string (f.name) + " freq end to end, down", f.control, 0, eqModelBritish, f.highHz, f.lowHz, 0.0, 0.0, f.mode });
    }

    // Far jumps: a custom range down to 10 Hz, each band at its largest gains, both ways; the
    // standard ranges' far ends; gain steps at 10 Hz.
    const char* bandNames[] = { "LOW", "MID", "HIGH" };

    for (int model : { eqModelBritish, eqModelGerman })
    {
        const std::string modelName = model == eqModelBritish ? " British" : " German";

        for (int band = 0; band < 3; ++band)
        {
            for (double db : { 30.0, -30.0 })
            {
                const std::string prefix = std::string (bandNames[band]) + " custom" + modelName + " " + std::to_string ((int) db) + " dB";
                list.push_back ({ prefix + " 40000 to 10 Hz", Control::bandFrequency, band, model, 40000.0, 10.0, db, db, -1, false });
                list.push_back ({ prefix + " 10 to 40000 Hz", Control::bandFrequency, band, model, 10.0, 40000.0, db, db, -1, false });
                list.push_back ({ prefix + " gain step at 10 Hz", Control::bandGain, band, model, 10.0, 10.0, 0.0, db, -1, false });
            }
        }

        list.push_back ({ "HIGH" + modelName + " 40000 to 500 Hz at +18 dB", Control::bandFrequency, 2, model, 40000.0, 500.0, 18.0, 18.0, -1, false });
        list.push_back ({ "MID" + modelName + " 10000 to 100 Hz at -18 dB", Control::bandFrequency, 1, model, 10000.0, 100.0, -18.0, -18.0, -1, false });
    }

    // Switched on after a loud passage turned quiet.
    const auto switchedOn = [&list] (std::string name, Control control, int band, int model, double hz, double db, int mode) {
        list.push_back ({ name + " switched on after a loud passage", control, band, model, hz, hz, db, db, mode, false, true });
    };

    switchedOn ("LOW +18 dB at 30 Hz", Control::bandSwitch, 0, eqModelAmerican, 30.0, 18.0, 0);
    switchedOn ("MID +18 dB at 200 Hz", Control::bandSwitch, 1, eqModelBritish, 200.0, 18.0, 0);
    switchedOn ("HIGH +18 dB at 2000 Hz", Control::bandSwitch, 2, eqModelGerman, 2000.0, 18.0, 1);
    switchedOn ("HP Normal at 350 Hz", Control::highPassSwitch, 0, eqModelBritish, 350.0, 0.0, highPassNormal);
    switchedOn ("HP Bump at 350 Hz", Control::highPassSwitch, 0, eqModelBritish, 350.0, 0.0, highPassBump);
    switchedOn ("LP Smooth at 2500 Hz", Control::lowPassSwitch, 0, eqModelBritish, 2500.0, 0.0, lowPassSmooth);
    switchedOn ("LP Steep at 2500 Hz", Control::lowPassSwitch, 0, eqModelBritish, 2500.0, 0.0, lowPassSteep);
    switchedOn ("Tilt +4 dB at 300 Hz", Control::tiltSwitch, 0, eqModelBritish, 300.0, 4.0, 0);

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
        Passage plain, loud;
        plain.settle = (int) (settleSeconds * rate) / hostBlock * hostBlock;
        const auto noise = testenv::uniformNoise ((size_t) (plain.settle + windowSeconds * rate), 7);
        plain.input.resize (noise.size());
        std::transform (noise.begin(), noise.end(), plain.input.begin(), [] (double v) { return v * inputPeak; });

        loud.quietFrom = (int) (loudSeconds * rate) / engineBlock * engineBlock;
        loud.settle = (int) ((loudSeconds + quietSeconds) * rate) / hostBlock * hostBlock;
        loud.input = testenv::uniformNoise ((size_t) (loud.settle + windowSeconds * rate), 8);

        for (size_t i = (size_t) loud.quietFrom; i < loud.input.size(); ++i)
            loud.input[i] *= quietPeak;

        for (auto quality : { qualityFull, qualityEco, qualityLive })
        {
            EQEngine<double> engine;
            startActive (engine, quality, rate);

            for (const auto& m : table)
            {
                const auto& input = m.afterLoudPassage ? loud : plain;
                const auto held = [] (double f) { return [f] (int) { return f; }; };
                const auto dragged = [] (int b) { return b < 0 ? 0.0 : std::min (1.0, (double) (b + 1) / dragSteps); };

                // A drag may pass settings that peak higher than either end: each counts.
                double steady = 0.0, largestOnTheWay = 0.0;

                for (int k = 0; k <= dragSteps; k += m.dragged ? 1 : dragSteps)
                {
                    const double peak = windowPeak (engine, m, input, held ((double) k / dragSteps));
                    largestOnTheWay = std::max (largestOnTheWay, peak);

                    if (k == 0 || k == dragSteps)
                        steady = std::max (steady, peak);
                }

                const double step = windowPeak (engine, m, input, [] (int b) { return b < 0 ? 0.0 : 1.0; });
                const double drag = m.dragged ? windowPeak (engine, m, input, dragged) : 0.0;

                for (auto [kind, peak, bound] : { std::tuple { "step", step, steady * oneDb }, { "drag", drag, largestOnTheWay * oneDb } })
                {
                    if (! m.dragged && std::string (kind) == "drag")
                        continue;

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

namespace
{
/** Two far moves in quick succession: setting 0, then 1 at the window's start, then 2 a gap
    later, while the first move's fade still runs. */
struct Succession
{
    std::string name;
    std::function<void (EQEngine<double>&, int setting)> apply;
};

std::vector<Succession> successions()
{
    const auto band = [] (int b, int model, int type, double hz0, double db0, double hz1, double db1) {
        return [=] (EQEngine<double>& engine, int setting) {
            engine.setModel (model, {});
            const bool first = setting == 0 || setting == 2;
            engine.setBand (b, type, false, (first ? hz0 : hz1) / engine.sampleRate, gainOf (first ? db0 : db1));
        };
    };

    return {
        { "MID gain +18, -18, +18 dB at 1000 Hz", band (1, eqModelBritish, 0, 1000.0, 18.0, 1000.0, -18.0) },
        { "LOW gain 0, +18, 0 dB at 30 Hz", band (0, eqModelAmerican, 0, 30.0, 0.0, 30.0, 18.0) },
        { "HIGH freq 40000, 500, 40000 Hz at +18 dB", band (2, eqModelBritish, 0, 40000.0, 18.0, 500.0, 18.0) },
        { "MID freq 10000, 100, 10000 Hz at -18 dB", band (1, eqModelGerman, 0, 10000.0, -18.0, 100.0, -18.0) },
        { "LOW freq 1000, 30, 1000 Hz at +18 dB, bell", band (0, eqModelBritish, 1, 1000.0, 18.0, 30.0, 18.0) },
        { "MID custom freq 40000, 10, 40000 Hz at +30 dB", band (1, eqModelGerman, 0, 40000.0, 30.0, 10.0, 30.0) },
        { "LOW custom gain -30, +30, -30 dB at 10 Hz", band (0, eqModelBritish, 0, 10.0, -30.0, 10.0, 30.0) },
        { "EQ model British, German, British, MID +18 dB at 200 Hz",
          [] (EQEngine<double>& engine, int setting) {
              engine.setModel (setting == 1 ? eqModelGerman : eqModelBritish, {});
              engine.setBand (1, 0, false, 200.0 / engine.sampleRate, gainOf (18.0));
          } },
        { "output model Toasted, Funky, Toasted at +18 dB drive",
          [] (EQEngine<double>& engine, int setting) {
              engine.setOutputDrive (1.995 * gainOf (18.0));
              engine.setOutputStage (setting == 1 ? saturationFunky : saturationToasted);
          } },
        { "output model Linear, Mellow, Linear at +18 dB drive",
          [] (EQEngine<double>& engine, int setting) {
              engine.setOutputDrive (1.995 * gainOf (18.0));
              engine.setOutputStage (setting == 1 ? saturationMellow : saturationLinear);
          } },
        { "MID +18 dB at 200 Hz switched off and on again",
          [] (EQEngine<double>& engine, int setting) {
              engine.setBand (1, 0, setting == 1, 200.0 / engine.sampleRate, gainOf (18.0));
          } },
        { "LP Steep switched on and off again at 2500 Hz",
          [] (EQEngine<double>& engine, int setting) {
              engine.setLowPass (setting == 1, lowPassSteep, 2500.0 / engine.sampleRate);
          } },
    };
}

/** The output's peak over the window after `settle` samples of setting 0 (`held` >= 0: that
    setting throughout), the second setting at the window's start and the third `gap` samples
    later. */
double successionPeak (EQEngine<double>& engine, const Succession& s, const std::vector<double>& input, int settle, int gap, int held)
{
    startWithNothingInUse (engine, eqModelBritish);

    const auto set = [&] (int setting) {
        s.apply (engine, setting);

        if (engine.quality == qualityLive)
            engine.liveEngine.rebuild();
    };

    set (held >= 0 ? held : 0);
    engine.reset();

    return peakFrom (engine, input, settle, [&] (int start) {
        if (held < 0 && (start == settle || start == settle + gap))
            set (start == settle ? 1 : 2);
    });
}
} // namespace

TEST (ControlChange, FarMovesInQuickSuccessionNeverOvershootTheLargerSteadyPeak)
{
    const double oneDb = gainOf (1.0);
    const auto table = successions();
    int failed = 0, cases = 0;

    for (double rate : { 48000.0, 192000.0 })
    {
        const int settle = (int) (settleSeconds * rate) / engineBlock * engineBlock;
        auto input = testenv::uniformNoise ((size_t) (settle + windowSeconds * rate), 9);

        for (auto& v : input)
            v *= inputPeak;

        for (auto quality : { qualityFull, qualityEco, qualityLive })
        {
            EQEngine<double> engine;
            startActive (engine, quality, rate);

            for (const auto& s : table)
            {
                double steady = 0.0;

                for (int held = 0; held < 3; ++held)
                    steady = std::max (steady, successionPeak (engine, s, input, settle, 0, held));

                for (double gapMs : { 1.0, 5.0, 15.0 })
                {
                    // The engine takes settings at its block starts.
                    const int gap = std::max (1, (int) std::lround (gapMs * 0.001 * rate / engineBlock)) * engineBlock;
                    const double peak = successionPeak (engine, s, input, settle, gap, -1);
                    ++cases;
                    failed += peak <= steady * oneDb ? 0 : 1;
                    EXPECT_LE (peak, steady * oneDb) << s.name << ", second move " << gapMs << " ms after the first, at " << rate
                                                     << " Hz in " << qualityName (quality) << ": peak " << peak << ", steady peak "
                                                     << steady << " (" << peak / steady << "x)";
                }
            }
        }
    }

    std::printf ("%d of %d quick successions overshot\n", failed, cases);
}
