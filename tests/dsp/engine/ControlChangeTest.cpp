#include "dsp/engine/EQEngine.h"

#include "support/Sanitizers.h"
#include "support/TestMath.h"
#include "support/TestSignals.h"
#include "support/TransitionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <map>
#include <memory>
#include <string>
#include <vector>

/*  A control change takes the output from the old setting's response to the new one: in the
    100 ms after a step or a drag the output never peaks more than 1 dB above the larger of the
    two settings' own peaks on the same noise, and a step's largest sample-to-sample step on a low
    tone stays within 1.5 times the larger of the two settings' own (support/TransitionCheck.h),
    at any rate, quality and model. The same holds for a band, filter or the tilt switched on
    after a loud passage turned quiet, or switched off, and for a far move followed by another
    while the first one's fade still runs. */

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
constexpr double fadeOutSeconds = 0.06; // before the quiet: the longest fade out (50 ms) ends

// The tone a step is heard on: settled at the start setting, then long enough for the slowest
// hand-over (50 ms) after the latency.
constexpr double toneSettleSeconds = 0.03;
constexpr double toneWindowSeconds = 0.06;

enum class Control
{
    bandGain,
    bandFrequency,
    highPassFrequency,
    lowPassFrequency,
    tiltGain,
    tiltFrequency,
    bandSwitch, // the switches: off below a fraction of 1, on at 1 (the other way round with switchOff)
    highPassSwitch,
    lowPassSwitch,
    tiltSwitch,
    highPassMode, // from `mode` to `modeTo`
    lowPassMode,
    outputModel // from the saturation model `mode` to `modeTo` at a drive of dbFrom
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
    int modeTo = -1;
    bool switchOff = false;
    bool autoGain = false;
    bool eqSaturation = false;
    double toneHz = 0.0; // the tone its step is judged on; 0: from the control (toneOf)
};

/** The setting `fraction` of the way from a move's start to its end (frequencies geometrically). */
void apply (EQEngine<double>& engine, const Move& m, double fraction)
{
    const double hz = m.hzFrom * std::pow (m.hzTo / m.hzFrom, fraction);
    const double db = m.dbFrom + (m.dbTo - m.dbFrom) * fraction;
    const double f = hz / engine.sampleRate;
    const bool on = (fraction >= 1.0) != m.switchOff;
    const int shape = m.mode < 0 ? 0 : m.mode;
    const int highPassMode = m.mode < 0 ? highPassNormal : m.mode;
    const int lowPassMode = m.mode < 0 ? lowPassSteep : m.mode;
    const int modeNow = fraction >= 1.0 ? m.modeTo : m.mode;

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
        case Control::highPassMode: engine.setHighPass (true, modeNow, f); break;
        case Control::lowPassMode: engine.setLowPass (true, modeNow, f); break;
        case Control::outputModel:
            engine.setOutputDrive (1.995 * gainOf (db));
            engine.setOutputStage (modeNow);
            break;
    }

    if (engine.quality == qualityLive)
        engine.liveEngine.rebuild(); // what the "eq" thread does next
}

/** The tone a move's step is judged on: at the band's or tilt's frequency (the lower end of a
    frequency move, 60 Hz to 2 kHz), below the low-pass, within the high-pass's range, and low
    where the control acts on the whole signal. */
double toneOf (const Move& m)
{
    if (m.toneHz > 0.0)
        return m.toneHz;

    switch (m.control)
    {
        case Control::highPassFrequency:
        case Control::highPassSwitch:
        case Control::highPassMode: return 100.0;
        case Control::lowPassFrequency:
        case Control::lowPassSwitch:
        case Control::lowPassMode: return 1000.0;
        case Control::outputModel: return 100.0;
        default: return std::clamp (std::min (m.hzFrom, m.hzTo), 60.0, 2000.0);
    }
}

/** What apply() sets at `fraction` of a move, with the engine's start: moves that reach the same
    setting share its steady output. */
std::string settingOf (const Move& m, double fraction)
{
    Move at = m;
    at.name.clear();
    at.dragged = at.afterLoudPassage = false;
    at.hzFrom = at.hzTo = m.hzFrom * std::pow (m.hzTo / m.hzFrom, fraction);
    at.dbFrom = at.dbTo = m.dbFrom + (m.dbTo - m.dbFrom) * fraction;
    at.mode = at.modeTo = fraction >= 1.0 ? m.modeTo : m.mode;
    at.switchOff = (fraction >= 1.0) == m.switchOff; // "on" as a plain flag
    const bool band = m.control == Control::bandGain || m.control == Control::bandFrequency || m.control == Control::bandSwitch;
    const bool highPass = m.control == Control::highPassFrequency || m.control == Control::highPassSwitch || m.control == Control::highPassMode;
    const bool lowPass = m.control == Control::lowPassFrequency || m.control == Control::lowPassSwitch || m.control == Control::lowPassMode;
    const bool tilt = m.control == Control::tiltGain || m.control == Control::tiltFrequency || m.control == Control::tiltSwitch;
    const bool switchable = m.control == Control::bandSwitch || m.control == Control::highPassSwitch || m.control == Control::lowPassSwitch
                         || m.control == Control::tiltSwitch;
    const int stage = band ? 0 : (highPass ? 1 : (lowPass ? 2 : (tilt ? 3 : 4)));
    const bool on = ! switchable || ! at.switchOff;
    const int modeOrShape = m.control == Control::highPassMode || m.control == Control::lowPassMode || m.control == Control::outputModel
                              ? at.mode
                              : m.mode;

    char key[256];
    std::snprintf (key, sizeof (key), "%d %d %d %d %d %d %.9g %.9g %d", stage, m.band, m.model, (int) m.autoGain, (int) m.eqSaturation, modeOrShape,
                   at.hzFrom, at.dbFrom, (int) on);
    return key;
}

/** A new engine at `quality` and `rate`, processing (not bypassed). */
void startActive (EQEngine<double>& engine, QualityMode quality, double rate)
{
    engine.quality = quality;
    engine.bypassState = false;
    engine.prepare (rate);
}

/** The engine prepared anew at its rate under `model`, every band, filter and the tilt off, auto
    gain and the EQ saturation as given. */
void startWithNothingInUse (EQEngine<double>& engine, int model, bool autoGain = false, bool eqSaturation = false)
{
    const double rate = engine.sampleRate;
    engine.prepare (rate);
    engine.setModel (model, {});
    engine.setAutoGain (autoGain);
    engine.setEqSaturation (eqSaturation);

    for (int band = 0; band < 3; ++band)
        engine.setBand (band, 0, true, 1000.0 / rate, 1.0);

    engine.setHighPass (false, highPassNormal, 10.0 / rate);
    engine.setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine.setTilt (false, tiltNormal, 650.0 / rate, 1.0);
    engine.setOutputStage (saturationLinear);
}

/** Runs the input through the engine in its blocks, `beforeBlock` called with each block's
    start, and returns the output. */
std::vector<double> runThrough (EQEngine<double>& engine, const std::vector<double>& input, const std::function<void (int)>& beforeBlock)
{
    std::vector<double> output (input.size());

    for (int start = 0; start < (int) input.size(); start += engineBlock)
    {
        beforeBlock (start);

        SampleBlock<double> block;
        block.count = std::min (engineBlock, (int) input.size() - start);
        std::copy (input.begin() + start, input.begin() + start + block.count, block.frames);
        engine.process (block, false, analyserFeedNothing);
        std::copy (block.begin(), block.end(), output.begin() + start);
    }

    return output;
}

/** The signal a move is heard on: the window starts at `settle`; before `quietFrom` (when not 0)
    lies a loud passage, and the start setting is taken at `fromAt`, while it is still loud. */
struct Passage
{
    std::vector<double> input;
    int settle = 0, quietFrom = 0, fromAt = 0;
};

/** The output after `settle` samples of the start setting (after a loud passage, with the end
    setting through most of it: the start setting is taken long enough before the quiet for any
    fade to end, as a listener compares); `fractionAtHostBlock` says how far the move has gone at each host
    block of the window (-1 asks for the start). The engine is prepared anew with only the move's
    control in use. */
std::vector<double> windowRun (EQEngine<double>& engine, const Move& m, const Passage& passage,
                               const std::function<double (int)>& fractionAtHostBlock)
{
    const int settle = passage.settle;
    startWithNothingInUse (engine, m.model, m.autoGain, m.eqSaturation);

    double lastFraction = fractionAtHostBlock (-1);
    apply (engine, m, passage.quietFrom > 0 ? 1.0 : lastFraction);
    engine.reset();

    return runThrough (engine, passage.input, [&] (int start) {
        if (start == passage.fromAt && passage.quietFrom > 0)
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

const auto held = [] (double f) { return [f] (int) { return f; }; };
const auto jump = [] (int b) { return b < 0 ? 0.0 : 1.0; };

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

    // Each filter mode from one end of its range to the other, both ways: a far move, heard on a
    // tone below the low-pass and within the high-pass's range.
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

    // A filter's mode changed.
    const auto modeChange = [&list] (std::string name, Control control, double hz, int from, int to) {
        list.push_back ({ name, control, 0, eqModelBritish, hz, hz, 0.0, 0.0, from, false, false, to });
    };

    modeChange ("HP Bump to Normal at 350 Hz", Control::highPassMode, 350.0, highPassBump, highPassNormal);
    modeChange ("HP Normal to Bump at 350 Hz", Control::highPassMode, 350.0, highPassNormal, highPassBump);
    modeChange ("LP Smooth to Steep at 2500 Hz", Control::lowPassMode, 2500.0, lowPassSmooth, lowPassSteep);
    modeChange ("LP Steep to Smooth at 2500 Hz", Control::lowPassMode, 2500.0, lowPassSteep, lowPassSmooth);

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

    // Each band, the tilt and each filter switched on after a loud passage turned quiet, and
    // switched off.
    const struct
    {
        const char* name;
        Control control;
        int band, model;
        double hz, db;
        int mode;
    } switches[] = {
        { "LOW +18 dB at 30 Hz", Control::bandSwitch, 0, eqModelAmerican, 30.0, 18.0, 0 },
        { "LOW +18 dB at 100 Hz", Control::bandSwitch, 0, eqModelBritish, 100.0, 18.0, 0 },
        { "MID +18 dB at 200 Hz", Control::bandSwitch, 1, eqModelBritish, 200.0, 18.0, 0 },
        { "HIGH +18 dB at 2000 Hz", Control::bandSwitch, 2, eqModelGerman, 2000.0, 18.0, 1 },
        { "HP Normal at 350 Hz", Control::highPassSwitch, 0, eqModelBritish, 350.0, 0.0, highPassNormal },
        { "HP Bump at 350 Hz", Control::highPassSwitch, 0, eqModelBritish, 350.0, 0.0, highPassBump },
        { "LP Smooth at 2500 Hz", Control::lowPassSwitch, 0, eqModelBritish, 2500.0, 0.0, lowPassSmooth },
        { "LP Steep at 2500 Hz", Control::lowPassSwitch, 0, eqModelBritish, 2500.0, 0.0, lowPassSteep },
        { "Tilt +4 dB at 300 Hz", Control::tiltSwitch, 0, eqModelBritish, 300.0, 4.0, 0 },
    };

    for (const auto& s : switches)
    {
        Move on { std::string (s.name) + " switched on after a loud passage", s.control, s.band, s.model, s.hz, s.hz, s.db, s.db, s.mode, false, true };
        Move off = on;
        off.name = std::string (s.name) + " switched off";
        off.afterLoudPassage = false;
        off.switchOff = true;
        off.toneHz = s.control == Control::tiltSwitch ? 100.0 : 0.0;
        on.toneHz = off.toneHz;
        list.push_back (on);
        list.push_back (off);
    }

    // Auto gain both ways: the factor moves with the band's design.
    for (const auto& [from, to] : { std::pair (6.0, 18.0), std::pair (18.0, 6.0) })
    {
        Move m { "MID +" + std::to_string ((int) from) + " to +" + std::to_string ((int) to) + " dB at 1000 Hz with auto gain",
                 Control::bandGain, 1, eqModelBritish, 1000.0, 1000.0, from, to };
        m.autoGain = true;
        m.toneHz = 100.0;
        list.push_back (m);
    }

    // The tilt leaving 0 dB by a near move (also after a loud passage at the end setting, which
    // the tilt held when it went to 0 dB) and coming back to it: at 0 dB it is left out, and
    // leaving it, it starts from rest.
    for (const auto& [from, to, loud] : { std::tuple (0.0, 0.5, false), std::tuple (0.0, 0.5, true), std::tuple (4.0, 0.0, false) })
    {
        Move m { "Tilt " + std::to_string ((int) (from * 10)) + " to " + std::to_string ((int) (to * 10)) + " tenths of a dB at 650 Hz"
                     + (loud ? " after a loud passage" : ""),
                 Control::tiltGain, 0, eqModelBritish, 650.0, 650.0, from, to };
        m.toneHz = 100.0;
        m.afterLoudPassage = loud;
        list.push_back (m);
    }

    // With the EQ saturation on, a band or the tilt from a boost to a cut and back, and the tilt
    // switched: the saturation hears the boost come and go with the design's fade.
    const struct
    {
        const char* name;
        Control control;
        int band;
        double hz, dbFrom, dbTo;
    } saturated[] = {
        { "LOW +6 to -6 dB at 100 Hz", Control::bandGain, 0, 100.0, 6.0, -6.0 },
        { "LOW -6 to +6 dB at 100 Hz", Control::bandGain, 0, 100.0, -6.0, 6.0 },
        { "Tilt -4 to +4 dB at 300 Hz", Control::tiltGain, 0, 300.0, -4.0, 4.0 },
        { "Tilt +4 to -4 dB at 300 Hz", Control::tiltGain, 0, 300.0, 4.0, -4.0 },
        { "Tilt +4 dB at 300 Hz switched on", Control::tiltSwitch, 0, 300.0, 4.0, 4.0 },
    };

    for (const auto& r : saturated)
    {
        Move m { std::string (r.name) + " with EQ saturation", r.control, r.band, eqModelBritish, r.hz, r.hz, r.dbFrom, r.dbTo, -1, false };
        m.eqSaturation = true;
        m.toneHz = 100.0;
        list.push_back (m);

        if (r.control == Control::tiltSwitch)
        {
            m.name = std::string ("Tilt +4 dB at 300 Hz switched off with EQ saturation");
            m.switchOff = true;
            list.push_back (m);
        }
    }

    // The output model changed away from "Excited" at the largest drive (the default drive of
    // +6 dB fails the same models by their step alone).
    const char* modelNames[] = { "Linear", "Silky", "Mellow", "Deep", "Excited", "Toasted", "Funky", "Seven" };

    for (int to = saturationLinear; to <= saturationSeven; ++to)
        if (to != saturationExcited)
            list.push_back ({ std::string ("OUT Excited to ") + modelNames[to] + " at +18 dB drive", Control::outputModel, 0, eqModelBritish,
                              1000.0, 1000.0, 18.0, 18.0, saturationExcited, false, false, to });

    return list;
}

const char* qualityName (QualityMode q)
{
    return q == qualityFull ? "Full" : (q == qualityEco ? "Eco" : "Live");
}
} // namespace

TEST (ControlChange, StepsAndDragsNeverOvershootTheLargerSteadyPeakNorStepOnALowTone)
{
    const auto table = moves();
    int overshot = 0, stepped = 0, cases = 0, steps = 0;
    unsigned long visited = 0;

    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        Passage plain, loud;
        plain.settle = (int) (settleSeconds * rate) / hostBlock * hostBlock;
        const auto noise = testenv::uniformNoise ((size_t) (plain.settle + windowSeconds * rate), 7);
        plain.input.resize (noise.size());
        std::transform (noise.begin(), noise.end(), plain.input.begin(), [] (double v) { return v * inputPeak; });

        loud.quietFrom = (int) (loudSeconds * rate) / engineBlock * engineBlock;
        loud.fromAt = (int) ((loudSeconds - fadeOutSeconds) * rate) / engineBlock * engineBlock;
        loud.settle = (int) ((loudSeconds + quietSeconds) * rate) / hostBlock * hostBlock;
        loud.input = testenv::uniformNoise ((size_t) (loud.settle + windowSeconds * rate), 8);

        for (size_t i = (size_t) loud.quietFrom; i < loud.input.size(); ++i)
            loud.input[i] *= quietPeak;

        std::map<double, Passage> tones;
        const auto toneFor = [&] (double hz) -> const Passage& {
            auto& t = tones[hz];

            if (t.input.empty())
            {
                t.settle = (int) (toneSettleSeconds * rate) / hostBlock * hostBlock;
                t.input = testenv::sineTone ((size_t) (t.settle + toneWindowSeconds * rate), hz, rate, inputPeak);
            }

            return t;
        };

        for (auto quality : { qualityFull, qualityEco, qualityLive })
        {
            EQEngine<double> engine;
            startActive (engine, quality, rate);
            std::map<std::string, std::vector<double>> steadyTones;

            for (const auto& m : table)
            {
                if (! testenv::takesCase (visited++))
                    continue;

                const auto& input = m.afterLoudPassage ? loud : plain;
                const auto dragged = [] (int b) { return b < 0 ? 0.0 : std::min (1.0, (double) (b + 1) / dragSteps); };
                const auto where = [&] (const char* kind) {
                    return m.name + ", " + kind + " at " + std::to_string ((int) rate) + " Hz in " + qualityName (quality);
                };

                // A drag may pass settings that peak higher than either end: each counts.
                double largestOnTheWay = 0.0;
                std::vector<double> startOutput, endOutput;

                for (int k = 0; k <= dragSteps; k += m.dragged ? 1 : dragSteps)
                {
                    auto output = windowRun (engine, m, input, held ((double) k / dragSteps));
                    largestOnTheWay = std::max (largestOnTheWay, testenv::extremesOf (output, (size_t) input.settle, output.size()).peak);

                    if (k == 0)
                        startOutput = std::move (output);
                    else if (k == dragSteps)
                        endOutput = std::move (output);
                }

                // The step: its peak on the noise, its largest step on the tone.
                testenv::TransitionVerdict step;
                step.rate = rate;
                testenv::judgePeak (step, windowRun (engine, m, input, jump), startOutput, endOutput, (size_t) input.settle, input.input.size());

                const auto& tone = toneFor (toneOf (m));
                const auto steadyOnTone = [&] (double fraction) -> const std::vector<double>& {
                    auto& output = steadyTones[settingOf (m, fraction) + " tone " + std::to_string (toneOf (m))];

                    if (output.empty())
                        output = windowRun (engine, m, tone, held (fraction));

                    return output;
                };

                testenv::judgeStep (step, windowRun (engine, m, tone, jump), steadyOnTone (0.0), steadyOnTone (1.0), (size_t) tone.settle,
                                    tone.input.size());

                ++cases;
                ++steps;
                overshot += step.peakHolds() ? 0 : 1;
                stepped += step.stepHolds() ? 0 : 1;
                EXPECT_TRUE (step.holds()) << where ("step") << " (tone " << toneOf (m) << " Hz): " << step.describe();

                if (m.dragged)
                {
                    testenv::TransitionVerdict drag;
                    drag.rate = rate;
                    drag.peakJudged = true;
                    drag.peak = testenv::extremesOf (windowRun (engine, m, input, dragged), (size_t) input.settle, input.input.size());
                    drag.steadyPeak = largestOnTheWay;
                    drag.peakWindowStart = (size_t) input.settle;
                    ++cases;
                    overshot += drag.holds() ? 0 : 1;
                    EXPECT_TRUE (drag.holds()) << where ("drag") << ": " << drag.describe() << " (the largest on the way)";
                }

                // The case the fault was found on: it peaked at 13.
                if (m.name == "HIGH British gain at 500 Hz" && rate == 96000.0 && quality == qualityFull)
                {
                    EXPECT_LE (step.peak.peak, 0.11);
                }
            }
        }
    }

    std::printf ("%d of %d control changes overshot; %d of %d steps stepped on a tone\n", overshot, cases, stepped, steps);
}

TEST (ControlChange, ASplicedCutBetweenTwoSettingsFailsTheTable)
{
    // The table's own steady outputs cut into each other at the window's start with no hand-over:
    // the peak on the noise stays within both, the step on the tone does not.
    const double rate = 48000.0;
    const Move m { "MID +18 dB at 200 Hz switched off", Control::bandSwitch, 1, eqModelBritish, 200.0, 200.0, 18.0, 18.0, 0, false, false, -1, true };

    Passage noise, tone;
    noise.settle = tone.settle = (int) (toneSettleSeconds * rate) / hostBlock * hostBlock;
    noise.input = testenv::uniformNoise ((size_t) (noise.settle + toneWindowSeconds * rate), 7);
    tone.input = testenv::sineTone (noise.input.size(), toneOf (m), rate, inputPeak);

    for (auto& v : noise.input)
        v *= inputPeak;

    for (auto quality : { qualityFull, qualityEco, qualityLive })
    {
        EQEngine<double> engine;
        startActive (engine, quality, rate);

        const auto noiseStart = windowRun (engine, m, noise, held (0.0)), noiseEnd = windowRun (engine, m, noise, held (1.0));
        const auto toneStart = windowRun (engine, m, tone, held (0.0)), toneEnd = windowRun (engine, m, tone, held (1.0));

        // Where the tone's output is far from a zero crossing: a quarter period in.
        const size_t cut = (size_t) tone.settle + (size_t) (rate / toneOf (m) / 4.0);
        testenv::TransitionVerdict v;
        v.rate = rate;
        testenv::judgePeak (v, testenv::splice (noiseStart, noiseEnd, cut), noiseStart, noiseEnd, (size_t) noise.settle, noise.input.size());
        testenv::judgeStep (v, testenv::splice (toneStart, toneEnd, cut), toneStart, toneEnd, (size_t) tone.settle, tone.input.size());

        EXPECT_TRUE (v.peakHolds()) << qualityName (quality) << ": " << v.describe();
        EXPECT_FALSE (v.stepHolds()) << qualityName (quality) << ": " << v.describe();
    }
}

namespace
{
/** Two far moves in quick succession: setting 0, then 1 at the window's start, then 2 a gap
    later, while the first move's fade still runs. */
struct Succession
{
    std::string name;
    double toneHz;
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
        { "MID gain +18, -18, +18 dB at 1000 Hz", 500.0, band (1, eqModelBritish, 0, 1000.0, 18.0, 1000.0, -18.0) },
        { "LOW gain 0, +18, 0 dB at 30 Hz", 60.0, band (0, eqModelAmerican, 0, 30.0, 0.0, 30.0, 18.0) },
        { "HIGH freq 40000, 500, 40000 Hz at +18 dB", 500.0, band (2, eqModelBritish, 0, 40000.0, 18.0, 500.0, 18.0) },
        { "MID freq 10000, 100, 10000 Hz at -18 dB", 100.0, band (1, eqModelGerman, 0, 10000.0, -18.0, 100.0, -18.0) },
        { "LOW freq 1000, 30, 1000 Hz at +18 dB, bell", 60.0, band (0, eqModelBritish, 1, 1000.0, 18.0, 30.0, 18.0) },
        { "MID custom freq 40000, 10, 40000 Hz at +30 dB", 60.0, band (1, eqModelGerman, 0, 40000.0, 30.0, 10.0, 30.0) },
        { "LOW custom gain -30, +30, -30 dB at 10 Hz", 60.0, band (0, eqModelBritish, 0, 10.0, -30.0, 10.0, 30.0) },
        { "EQ model British, German, British, MID +18 dB at 200 Hz", 200.0,
          [] (EQEngine<double>& engine, int setting) {
              engine.setModel (setting == 1 ? eqModelGerman : eqModelBritish, {});
              engine.setBand (1, 0, false, 200.0 / engine.sampleRate, gainOf (18.0));
          } },
        { "output model Toasted, Funky, Toasted at +18 dB drive", 100.0,
          [] (EQEngine<double>& engine, int setting) {
              engine.setOutputDrive (1.995 * gainOf (18.0));
              engine.setOutputStage (setting == 1 ? saturationFunky : saturationToasted);
          } },
        { "output model Linear, Mellow, Linear at +18 dB drive", 100.0,
          [] (EQEngine<double>& engine, int setting) {
              engine.setOutputDrive (1.995 * gainOf (18.0));
              engine.setOutputStage (setting == 1 ? saturationMellow : saturationLinear);
          } },
        { "MID +18 dB at 200 Hz switched off and on again", 200.0,
          [] (EQEngine<double>& engine, int setting) {
              engine.setBand (1, 0, setting == 1, 200.0 / engine.sampleRate, gainOf (18.0));
          } },
        { "LP Steep switched on and off again at 2500 Hz", 1000.0,
          [] (EQEngine<double>& engine, int setting) {
              engine.setLowPass (setting == 1, lowPassSteep, 2500.0 / engine.sampleRate);
          } },
    };
}

/** The output after `settle` samples of setting 0 (`held` >= 0: that setting throughout), the
    second setting at `settle` and the third `gap` samples later. */
std::vector<double> successionRun (EQEngine<double>& engine, const Succession& s, const std::vector<double>& input, int settle, int gap, int held)
{
    startWithNothingInUse (engine, eqModelBritish);

    const auto set = [&] (int setting) {
        s.apply (engine, setting);

        if (engine.quality == qualityLive)
            engine.liveEngine.rebuild();
    };

    set (held >= 0 ? held : 0);
    engine.reset();

    return runThrough (engine, input, [&] (int start) {
        if (held < 0 && (start == settle || start == settle + gap))
            set (start == settle ? 1 : 2);
    });
}
} // namespace

TEST (ControlChange, FarMovesInQuickSuccessionNeverOvershootTheLargerSteadyPeakNorStepOnALowTone)
{
    const auto table = successions();
    int overshot = 0, stepped = 0, cases = 0;

    for (double rate : { 48000.0, 192000.0 })
    {
        const int settle = (int) (settleSeconds * rate) / engineBlock * engineBlock;
        auto noise = testenv::uniformNoise ((size_t) (settle + windowSeconds * rate), 9);

        for (auto& v : noise)
            v *= inputPeak;

        const int toneSettle = (int) (toneSettleSeconds * rate) / engineBlock * engineBlock;

        for (auto quality : { qualityFull, qualityEco, qualityLive })
        {
            EQEngine<double> engine;
            startActive (engine, quality, rate);

            for (const auto& s : table)
            {
                const auto tone = testenv::sineTone ((size_t) (toneSettle + toneWindowSeconds * rate), s.toneHz, rate, inputPeak);
                std::vector<std::vector<double>> noiseSteady, toneSteady;

                for (int held = 0; held < 3; ++held)
                {
                    noiseSteady.push_back (successionRun (engine, s, noise, settle, 0, held));
                    toneSteady.push_back (successionRun (engine, s, tone, toneSettle, 0, held));
                }

                const auto steadyOf = [] (const std::vector<std::vector<double>>& outputs) {
                    std::vector<const std::vector<double>*> list;

                    for (const auto& output : outputs)
                        list.push_back (&output);

                    return list;
                };

                for (double gapMs : { 1.0, 5.0, 15.0 })
                {
                    // The engine takes settings at its block starts.
                    const int gap = std::max (1, (int) std::lround (gapMs * 0.001 * rate / engineBlock)) * engineBlock;
                    testenv::TransitionVerdict v;
                    v.rate = rate;
                    testenv::judgeSide (v, testenv::Side::peakOnNoise, successionRun (engine, s, noise, settle, gap, -1), steadyOf (noiseSteady),
                                        (size_t) settle, noise.size());
                    testenv::judgeSide (v, testenv::Side::stepOnTone, successionRun (engine, s, tone, toneSettle, gap, -1), steadyOf (toneSteady),
                                        (size_t) toneSettle, tone.size());

                    ++cases;
                    overshot += v.peakHolds() ? 0 : 1;
                    stepped += v.stepHolds() ? 0 : 1;
                    EXPECT_TRUE (v.holds()) << s.name << ", second move " << gapMs << " ms after the first, at " << rate << " Hz in "
                                            << qualityName (quality) << " (tone " << s.toneHz << " Hz): " << v.describe();
                }
            }
        }
    }

    std::printf ("%d of %d quick successions overshot, %d stepped on a tone\n", overshot, cases, stepped);
}
