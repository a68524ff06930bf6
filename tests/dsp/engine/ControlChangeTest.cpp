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
#include <sstream>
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

/*  Under the strong setting (LOW +18 dB at 30 Hz, MID -18 dB at 100 Hz, HIGH +18 dB at 500 Hz)
    every element moved far and near, switched, several values in one block in either order and a
    switch during a far move: judged on sustained low tones at -6 dBFS (30, 100 and 300 Hz) per
    moment, within 1.12 times the larger steady peak and 1.5 times the larger steady step, and on
    noise within +1 dB of the larger steady peak. */

namespace strongSettingTable
{
struct BandSetting
{
    bool on = true;
    int shape = 0;
    double hz = 1000.0, db = 0.0;
};

/** Everything the engine is given, as plain values. */
struct Setting
{
    int model = eqModelBritish;
    BandSetting bands[3] = { { true, 0, 30.0, 18.0 }, { true, 0, 100.0, -18.0 }, { true, 0, 500.0, 18.0 } };
    bool tiltOn = false;
    double tiltHz = 650.0, tiltDb = 0.0;
    bool highPassOn = false;
    int highPassMode = highPassNormal;
    double highPassHz = 10.0;
    bool lowPassOn = false;
    int lowPassMode = lowPassSteep;
    double lowPassHz = 20000.0;
    int outputModel = saturationLinear;
    double driveDb = 0.0;

    std::string key() const
    {
        std::ostringstream s;
        s.precision (10);
        s << model;

        for (const auto& b : bands)
            s << " " << b.on << " " << b.shape << " " << b.hz << " " << b.db;

        s << " t" << tiltOn << " " << tiltHz << " " << tiltDb << " h" << highPassOn << " " << highPassMode << " " << highPassHz << " l" << lowPassOn
          << " " << lowPassMode << " " << lowPassHz << " o" << outputModel << " " << driveDb;
        return s.str();
    }

    /** Every element given to the engine, the bands first, as the processor gives them. */
    void applyTo (EQEngine<double>& engine) const
    {
        const double rate = engine.sampleRate;
        engine.setModel (model, {});

        for (int band = 0; band < 3; ++band)
            engine.setBand (band, bands[band].shape, ! bands[band].on, bands[band].hz / rate, gainOf (bands[band].db));

        engine.setTilt (tiltOn, tiltNormal, tiltHz / rate, gainOf (tiltDb));
        engine.setHighPass (highPassOn, highPassMode, highPassHz / rate);
        engine.setLowPass (lowPassOn, lowPassMode, lowPassHz / rate);
        engine.setOutputDrive (1.995 * gainOf (driveDb));
        engine.setOutputStage (outputModel);
    }
};

/** A setting given `after` engine blocks from the change (0: in the change's block, in the
    order listed). */
struct Given
{
    int after;
    Setting setting;
};

struct Row
{
    std::string name;
    Setting start;
    std::vector<Given> changes;
    bool allRates = false; // also at 44.1, 96 and 192 kHz
    bool notInEco = false; // an output stage's row: "Eco" has none
};

using Edit = std::function<void (Setting&)>;

Setting edited (Setting s, const Edit& edit)
{
    edit (s);
    return s;
}

std::vector<Row> rows()
{
    std::vector<Row> list;
    const Setting strong;

    // One element from the strong setting to another value and back: a far move and a near one.
    const auto both = [&] (const std::string& name, const Edit& far, const Edit& near, bool allRates = false) {
        const auto to = edited (strong, far);
        list.push_back ({ name + " far", strong, { { 0, to } }, allRates });
        list.push_back ({ name + " far, back", to, { { 0, strong } } });

        if (near)
            list.push_back ({ name + " near", strong, { { 0, edited (strong, near) } }, allRates });
    };

    const char* bandNames[] = { "LOW", "MID", "HIGH" };
    const double farHz[] = { 300.0, 1000.0, 5000.0 };

    for (int b = 0; b < 3; ++b)
    {
        const std::string n = bandNames[b];
        both (n + " gain", [b] (Setting& s) { s.bands[b].db = -s.bands[b].db; }, [b] (Setting& s) { s.bands[b].db += s.bands[b].db > 0 ? -1.0 : 1.0; }, b == 0);
        both (n + " freq", [b, &farHz] (Setting& s) { s.bands[b].hz = farHz[b]; }, [b] (Setting& s) { s.bands[b].hz *= 1.06; }, b == 1);
        both (n + " shape", [b] (Setting& s) { s.bands[b].shape = 1; }, nullptr);
        both (n + " switched off", [b] (Setting& s) { s.bands[b].on = false; }, nullptr, b == 0);
    }

    // The tilt on and off at +-4 dB around its pivot, and moved.
    for (double db : { 4.0, -4.0 })
    {
        const auto on = [db] (Setting& s) {
            s.tiltOn = true;
            s.tiltHz = 300.0;
            s.tiltDb = db;
        };
        const auto withTilt = edited (strong, on);
        const std::string n = "Tilt " + std::string (db > 0 ? "+4" : "-4") + " dB at 300 Hz";
        list.push_back ({ n + " switched on", strong, { { 0, withTilt } } });
        list.push_back ({ n + " switched off", withTilt, { { 0, strong } } });
        list.push_back ({ n + " gain far", withTilt, { { 0, edited (withTilt, [] (Setting& s) { s.tiltDb = -s.tiltDb; }) } } });
        list.push_back ({ n + " gain near", withTilt, { { 0, edited (withTilt, [] (Setting& s) { s.tiltDb *= 0.9; }) } } });
        list.push_back ({ n + " freq far", withTilt, { { 0, edited (withTilt, [] (Setting& s) { s.tiltHz = 3000.0; }) } } });
        list.push_back ({ n + " freq near", withTilt, { { 0, edited (withTilt, [] (Setting& s) { s.tiltHz *= 1.06; }) } } });
    }

    // The filters: switched, moved far and near, their mode changed.
    both ("HP Normal at 60 Hz switched on", [] (Setting& s) { s.highPassOn = true; s.highPassHz = 60.0; }, nullptr, true);
    const auto highPass = edited (strong, [] (Setting& s) { s.highPassOn = true; s.highPassHz = 20.0; });
    list.push_back ({ "HP freq far 20 to 200 Hz", highPass, { { 0, edited (highPass, [] (Setting& s) { s.highPassHz = 200.0; }) } } });
    list.push_back ({ "HP freq near 20 to 21 Hz", highPass, { { 0, edited (highPass, [] (Setting& s) { s.highPassHz = 21.0; }) } } });
    list.push_back ({ "HP Normal to Bump at 20 Hz", highPass, { { 0, edited (highPass, [] (Setting& s) { s.highPassMode = highPassBump; }) } } });
    both ("LP Steep at 2500 Hz switched on", [] (Setting& s) { s.lowPassOn = true; s.lowPassHz = 2500.0; }, nullptr);
    const auto lowPass = edited (strong, [] (Setting& s) { s.lowPassOn = true; s.lowPassHz = 5000.0; });
    list.push_back ({ "LP freq far 5000 to 500 Hz", lowPass, { { 0, edited (lowPass, [] (Setting& s) { s.lowPassHz = 500.0; }) } }, true });
    list.push_back ({ "LP freq near 5000 to 4700 Hz", lowPass, { { 0, edited (lowPass, [] (Setting& s) { s.lowPassHz = 4700.0; }) } } });
    list.push_back ({ "LP Steep to Smooth at 5000 Hz", lowPass, { { 0, edited (lowPass, [] (Setting& s) { s.lowPassMode = lowPassSmooth; }) } } });

    // The EQ model and the output model ("Funky" has its own table).
    both ("EQ model British to German", [] (Setting& s) { s.model = eqModelGerman; }, nullptr);

    for (int to : { saturationSilky, saturationMellow, saturationDeep, saturationToasted, saturationSeven })
        both ("OUT Linear to model " + std::to_string (to), [to] (Setting& s) { s.outputModel = to; }, nullptr);

    const auto driven = edited (strong, [] (Setting& s) { s.outputModel = saturationMellow; });
    list.push_back ({ "OUT Mellow drive far 0 to +12 dB", driven, { { 0, edited (driven, [] (Setting& s) { s.driveDb = 12.0; }) } } });
    list.push_back ({ "OUT Mellow drive near 0 to +1 dB", driven, { { 0, edited (driven, [] (Setting& s) { s.driveDb = 1.0; }) } } });
    // "Toasted" takes its integration out again above: its drive's glide must start and end flat.
    const auto toasted = edited (strong, [] (Setting& s) { s.outputModel = saturationToasted; });
    list.push_back ({ "OUT Toasted drive far 0 to +12 dB", toasted, { { 0, edited (toasted, [] (Setting& s) { s.driveDb = 12.0; }) } }, true });
    list.push_back ({ "OUT Linear to Toasted at +12 dB", strong, { { 0, edited (toasted, [] (Setting& s) { s.driveDb = 12.0; }) } } });

    // The output model with the EQ model in the same block, which moves every band far: each
    // output model is to be heard on its own bands only. "Toasted" at +18 dB heard at once over
    // the bands the program leaves (held while the new ones settle) stepped 1.5-2.3 times. "Eco"
    // has no output stage: there these rows are the EQ model's own change, judged above.
    const auto excited = edited (strong, [] (Setting& s) { s.outputModel = saturationExcited; s.driveDb = 6.0; });
    const auto toastedGerman = edited (strong, [] (Setting& s) { s.model = eqModelGerman; s.outputModel = saturationToasted; s.driveDb = 18.0; });
    list.push_back ({ "OUT Excited +6 dB to Toasted +18 dB with the EQ model to German", excited, { { 0, toastedGerman } }, true, true });
    list.push_back ({ "OUT Toasted +18 dB to Excited +6 dB with the EQ model to British", toastedGerman, { { 0, excited } }, true, true });

    // Several values in one block, in both orders: MID -18 dB at 100 Hz to +18 dB at 1 kHz, and
    // every band to the other sign and a decade up.
    const auto midMoved = edited (strong, [] (Setting& s) { s.bands[1].db = 18.0; s.bands[1].hz = 1000.0; });
    list.push_back ({ "MID gain then freq in one block", strong,
                      { { 0, edited (strong, [] (Setting& s) { s.bands[1].db = 18.0; }) }, { 0, midMoved } }, true });
    list.push_back ({ "MID freq then gain in one block", strong,
                      { { 0, edited (strong, [] (Setting& s) { s.bands[1].hz = 1000.0; }) }, { 0, midMoved } }, true });
    const auto allMoved = edited (strong, [] (Setting& s) {
        for (auto& b : s.bands)
        {
            b.db = -b.db;
            b.hz *= 10.0;
        }
    });
    const auto allGains = edited (strong, [] (Setting& s) {
        for (auto& b : s.bands)
            b.db = -b.db;
    });
    const auto allFreqs = edited (strong, [] (Setting& s) {
        for (auto& b : s.bands)
            b.hz *= 10.0;
    });
    list.push_back ({ "every band gain then freq in one block", strong, { { 0, allGains }, { 0, allMoved } } });
    list.push_back ({ "every band freq then gain in one block", strong, { { 0, allFreqs }, { 0, allMoved } } });

    // A band at 0 dB is flat and stands still; leaving it, far or near, under the others' deep
    // cut and boosts, it starts from rest.
    for (int b = 0; b < 2; ++b)
    {
        const auto flat = edited (strong, [b] (Setting& s) { s.bands[b].db = 0.0; });
        const std::string n = bandNames[b];
        list.push_back ({ n + " leaves 0 dB far", flat, { { 0, strong } }, true });
        list.push_back ({ n + " leaves 0 dB near", flat, { { 0, edited (strong, [b] (Setting& s) { s.bands[b].db = s.bands[b].db > 0 ? 1.0 : -1.0; }) } }, true });
        list.push_back ({ n + " to 0 dB", strong, { { 0, flat } } });
    }

    // A switch during a far move, 5 ms (8 blocks at 48 kHz) later.
    const auto lowCut = edited (strong, [] (Setting& s) { s.bands[0].db = -18.0; });
    list.push_back ({ "LOW +18 to -18 dB, then off", strong, { { 0, lowCut }, { 8, edited (lowCut, [] (Setting& s) { s.bands[0].on = false; }) } }, true });
    const auto midBoost = edited (strong, [] (Setting& s) { s.bands[1].db = 18.0; });
    list.push_back ({ "MID -18 to +18 dB, then off", strong, { { 0, midBoost }, { 8, edited (midBoost, [] (Setting& s) { s.bands[1].on = false; }) } } });
    const auto highPassFar = edited (highPass, [] (Setting& s) { s.highPassHz = 200.0; });
    list.push_back ({ "HP 20 to 200 Hz, then off", highPass, { { 0, highPassFar }, { 8, edited (highPassFar, [] (Setting& s) { s.highPassOn = false; }) } } });
    const auto withTilt = edited (strong, [] (Setting& s) { s.tiltOn = true; s.tiltHz = 300.0; s.tiltDb = 4.0; });
    const auto tiltCut = edited (withTilt, [] (Setting& s) { s.tiltDb = -4.0; });
    list.push_back ({ "Tilt +4 to -4 dB, then off", withTilt, { { 0, tiltCut }, { 8, edited (tiltCut, [] (Setting& s) { s.tiltOn = false; }) } } });

    return list;
}

/** The engine prepared anew and settled at `start`, the changes given at their blocks from
    `changeAt` on. */
std::vector<double> strongRun (EQEngine<double>& engine, const Setting& start, const std::vector<Given>& changes, const std::vector<double>& input,
                               int changeAt)
{
    engine.prepare (engine.sampleRate);
    engine.setAutoGain (false);
    engine.setEqSaturation (false);
    start.applyTo (engine);

    if (engine.quality == qualityLive)
        engine.liveEngine.rebuild();

    engine.reset();

    return runThrough (engine, input, [&] (int at) {
        bool given = false;

        for (const auto& c : changes)
        {
            if (at == changeAt + c.after * engineBlock)
            {
                c.setting.applyTo (engine);
                given = true;
            }
        }

        if (given && engine.quality == qualityLive)
            engine.liveEngine.rebuild();
    });
}
} // namespace strongSettingTable

TEST (ControlChange, UnderTheStrongSettingEveryElementChangesCleanlyOnLowTonesAndNoise)
{
    using namespace strongSettingTable;
    const auto table = rows();
    int failed = 0, cases = 0;
    unsigned long visited = 0;

    for (double rate : { 48000.0, 44100.0, 96000.0, 192000.0 })
    {
        // Settled at the start setting (the 30 Hz shelf at +18 dB takes long), then long enough for
        // a design that settles unheard for up to 150 ms and its hand-over.
        const int changeAt = (int) (0.15 * rate) / engineBlock * engineBlock;
        const size_t length = (size_t) changeAt + (size_t) (0.2 * rate);
        std::vector<std::pair<double, std::vector<double>>> signals;

        for (double hz : { 30.0, 100.0, 300.0 })
            signals.emplace_back (hz, testenv::sineTone (length, hz, rate, 0.5));

        auto noise = testenv::uniformNoise (length, 21);

        for (auto& v : noise)
            v *= inputPeak;

        signals.emplace_back (0.0, noise);

        for (auto quality : { qualityFull, qualityEco, qualityLive })
        {
            EQEngine<double> engine;
            startActive (engine, quality, rate);
            std::map<std::string, std::vector<double>> steady;

            for (const auto& r : table)
            {
                if ((rate != 48000.0 && ! r.allRates) || (r.notInEco && quality == qualityEco) || ! testenv::takesCase (visited++))
                    continue;

                // Judged against the start, the end, and any setting heard on the way.
                std::vector<const Setting*> settings { &r.start };

                for (const auto& c : r.changes)
                    if (&c == &r.changes.back() || c.after != r.changes.back().after)
                        settings.push_back (&c.setting);

                std::string worst;
                bool holds = true;

                for (size_t k = 0; k < signals.size(); ++k)
                {
                    const auto& [hz, input] = signals[k];
                    std::vector<const std::vector<double>*> outputs;

                    for (const auto* s : settings)
                    {
                        auto& kept = steady[s->key() + " " + std::to_string (k)];

                        if (kept.empty())
                            kept = strongRun (engine, *s, {}, input, changeAt);

                        outputs.push_back (&kept);
                    }

                    const auto change = strongRun (engine, r.start, r.changes, input, changeAt);

                    if (hz > 0.0)
                    {
                        const auto v = testenv::judgeMoments (change, outputs, (size_t) changeAt, length, (size_t) (rate / hz), rate);

                        if (! v.holds())
                        {
                            holds = false;
                            worst += " [" + std::to_string ((int) hz) + " Hz: " + v.describe() + "]";
                        }
                    }
                    else
                    {
                        testenv::TransitionVerdict v;
                        v.rate = rate;
                        testenv::judgeSide (v, testenv::Side::peakOnNoise, change, outputs, (size_t) changeAt, length);

                        if (! v.holds())
                        {
                            holds = false;
                            worst += " [noise: " + v.describe() + "]";
                        }
                    }
                }

                ++cases;
                failed += holds ? 0 : 1;
                EXPECT_TRUE (holds) << r.name << " at " << rate << " Hz in " << qualityName (quality) << ":" << worst;
            }
        }
    }

    std::printf ("%d of %d changes under the strong setting failed\n", failed, cases);
}
