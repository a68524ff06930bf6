#include "dsp/engine/EQEngine.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/Sanitizers.h"
#include "support/TestMath.h"
#include "support/TestSignals.h"
#include "support/TransitionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

/*  How a change meets a hand-over in progress: several values given before one block are one
    change; a change during a hand-over starts from what is heard then, never from a design the
    user has left, and never waits for the running hand-over to end. */

namespace
{
using testenv::gainOf;

constexpr int engineBlock = 32;

const char* qualityName (int q)
{
    return q == qualityFull ? "Full" : (q == qualityEco ? "Eco" : "Live");
}

/** A prepared engine at `quality` and `rate` with every band, filter and the tilt off. */
void startPlain (EQEngine<double>& engine, int quality, double rate)
{
    engine.quality = quality;
    engine.bypassState = false;
    engine.prepare (rate);
    engine.setModel (eqModelBritish, {});

    for (int band = 0; band < 3; ++band)
        engine.setBand (band, 0, true, 1000.0 / rate, 1.0);

    engine.setHighPass (false, highPassNormal, 10.0 / rate);
    engine.setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine.setTilt (false, tiltNormal, 650.0 / rate, 1.0);
    engine.setOutputStage (saturationLinear);
}

/** `settings` called with the block's first frame before each block (the engine's blocks); "Live"
    rebuilds after each, as its "eq" thread would next. */
std::vector<double> run (EQEngine<double>& engine, const std::vector<double>& input, const std::function<void (int)>& settings)
{
    std::vector<double> output (input.size());

    for (int start = 0; start < (int) input.size(); start += engineBlock)
    {
        settings (start);

        if (engine.quality == qualityLive)
            engine.liveEngine.rebuild();

        SampleBlock<double> block;
        block.count = std::min (engineBlock, (int) input.size() - start);
        std::copy (input.begin() + start, input.begin() + start + block.count, block.frames);
        engine.process (block, false, analyserFeedNothing);
        std::copy (block.begin(), block.end(), output.begin() + start);
    }

    return output;
}

/** A low tone at -6 dBFS with noise 26 dB below it: the tone shows a cut's click, the noise a
    design that rings. */
std::vector<double> toneWithNoise (size_t n, double hz, double rate)
{
    auto x = testenv::sineTone (n, hz, rate, 0.5);
    const auto noise = testenv::uniformNoise (n, 11);

    for (size_t i = 0; i < n; ++i)
        x[i] += 0.025 * noise[i];

    return x;
}

/** The root-mean-square difference of a and b over [from, to) against b's own, in dB. */
double relativeDifferenceDb (const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double difference = 0.0, level = 0.0;

    for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i)
    {
        difference += (a[i] - b[i]) * (a[i] - b[i]);
        level += b[i] * b[i];
    }

    return 10.0 * std::log10 (std::max (difference, 1e-300) / std::max (level, 1e-300));
}
} // namespace

//==================================================================================================
TEST (HandOverRule, SeveralValuesBeforeOneBlockMakeOneHandOverInEitherOrder)
{
    // MID from 0 dB at 10 kHz to +18 dB at 100 Hz: given one value at a time, gain first or
    // frequency first, the output is that of the two given at once, sample for sample.
    struct Order
    {
        const char* name;
        double firstHz, firstDb;
    };

    const Order orders[] = { { "gain first", 10000.0, 18.0 }, { "frequency first", 100.0, 0.0 } };

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto input = toneWithNoise ((size_t) (0.12 * rate), 100.0, rate);
        const int at = (int) (0.03 * rate) / engineBlock * engineBlock;

        for (int quality : { qualityFull, qualityEco, qualityLive })
        {
            const auto once = [&] (const std::function<void (EQEngine<double>&)>& change) {
                EQEngine<double> engine;
                startPlain (engine, quality, rate);
                engine.setBand (1, 0, false, 10000.0 / rate, 1.0);
                engine.reset();
                return run (engine, input, [&] (int start) {
                    if (start == at)
                        change (engine);
                });
            };

            const auto together = once ([&] (EQEngine<double>& e) { e.setBand (1, 0, false, 100.0 / rate, gainOf (18.0)); });

            for (const auto& order : orders)
            {
                const auto apart = once ([&] (EQEngine<double>& e) {
                    e.setBand (1, 0, false, order.firstHz / rate, gainOf (order.firstDb));
                    e.setBand (1, 0, false, 100.0 / rate, gainOf (18.0));
                });

                EXPECT_LT (largestDifference (apart, together), 1e-12)
                    << order.name << " at " << rate << " Hz in " << qualityName (quality);
            }
        }
    }
}

namespace
{
/** A control of the engine at one of three settings (0, 1, 2), heard on a tone. */
struct Steps
{
    const char* name;
    double toneHz;
    std::function<void (EQEngine<double>&, int setting)> set;
};
} // namespace

TEST (HandOverRule, ABandOrTheTiltSwitchedOffDuringItsFarMoveFadesOutFromWhatIsHeard)
{
    // A far move, then off while that hand-over runs: the output goes from what is heard at the
    // switch towards the signal itself, never back up to the setting the user left, and arrives
    // one hand-over after the switch.
    const Steps cases[] = {
        { "LOW +18, -18 dB at 30 Hz, off", 30.0,
          [] (EQEngine<double>& e, int s) { e.setBand (0, 0, s == 2, 30.0 / e.sampleRate, gainOf (s == 0 ? 18.0 : -18.0)); } },
        { "Tilt +4, -4 dB at 300 Hz, off", 100.0,
          [] (EQEngine<double>& e, int s) { e.setTilt (s != 2, tiltNormal, 300.0 / e.sampleRate, gainOf (s == 0 ? 4.0 : -4.0)); } },
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            const auto input = toneWithNoise ((size_t) (0.16 * rate), c.toneHz, rate);
            const int moveAt = (int) (0.06 * rate) / engineBlock * engineBlock;
            const int offAt = moveAt + (int) (0.01 * rate) / engineBlock * engineBlock;
            const size_t arrived = (size_t) offAt + (size_t) (0.025 * rate);

            for (int quality : { qualityFull, qualityEco, qualityLive })
            {
                EQEngine<double> engine;
                startPlain (engine, quality, rate);
                c.set (engine, 0);
                engine.reset();
                const auto output = run (engine, input, [&] (int start) {
                    if (start == moveAt)
                        c.set (engine, 1);
                    else if (start == offAt)
                        c.set (engine, 2);
                });

                c.set (engine, 2);
                engine.reset();
                const auto dry = run (engine, input, [] (int) {});

                const std::string where = std::string (c.name) + " at " + std::to_string ((int) rate) + " Hz in " + qualityName (quality);
                const size_t period = (size_t) (rate / c.toneHz);
                const double heardAtSwitch = testenv::extremesOf (output, (size_t) offAt - period, (size_t) offAt).peak;
                const double afterSwitch = testenv::extremesOf (output, (size_t) offAt, output.size()).peak;
                const double target = testenv::extremesOf (dry, (size_t) offAt, dry.size()).peak;

                EXPECT_LE (afterSwitch, 1.12 * std::max (heardAtSwitch, target)) << where;
                EXPECT_LT (relativeDifferenceDb (output, dry, arrived + (size_t) engine.latency, output.size()), -60.0) << where;
            }
        }
    }
}

TEST (HandOverRule, AMoveDuringAHandOverIsHeardAloneOneHandOverLater)
{
    // A far move, then another a few milliseconds later: the last design is heard alone one
    // hand-over (20 ms, and the millisecond or two a start from rest takes to settle) after it
    // was asked, however far the first had come. The high- and low-pass filters too: their
    // second move overtakes the first rather than waiting for its end.
    const Steps cases[] = {
        { "MID +18, -18, +6 dB at 1 kHz", 0.0,
          [] (EQEngine<double>& e, int s) { e.setBand (1, 0, false, 1000.0 / e.sampleRate, gainOf (s == 0 ? 18.0 : (s == 1 ? -18.0 : 6.0))); } },
        { "Tilt +4, -4, +2 dB at 650 Hz", 0.0,
          [] (EQEngine<double>& e, int s) { e.setTilt (true, tiltNormal, 650.0 / e.sampleRate, gainOf (s == 0 ? 4.0 : (s == 1 ? -4.0 : 2.0))); } },
        { "HP Normal 100 Hz, 1 kHz, 250 Hz", 0.0,
          [] (EQEngine<double>& e, int s) { e.setHighPass (true, highPassNormal, (s == 0 ? 100.0 : (s == 1 ? 1000.0 : 250.0)) / e.sampleRate); } },
        { "HP Bump 100 Hz, 1 kHz, 250 Hz", 0.0,
          [] (EQEngine<double>& e, int s) { e.setHighPass (true, highPassBump, (s == 0 ? 100.0 : (s == 1 ? 1000.0 : 250.0)) / e.sampleRate); } },
        { "LP Smooth 8 kHz, 1 kHz, 4 kHz", 0.0,
          [] (EQEngine<double>& e, int s) { e.setLowPass (true, lowPassSmooth, (s == 0 ? 8000.0 : (s == 1 ? 1000.0 : 4000.0)) / e.sampleRate); } },
        { "LP Steep 8 kHz, 1 kHz, 4 kHz", 0.0,
          [] (EQEngine<double>& e, int s) { e.setLowPass (true, lowPassSteep, (s == 0 ? 8000.0 : (s == 1 ? 1000.0 : 4000.0)) / e.sampleRate); } },
    };

    for (double rate : { 48000.0, 192000.0 })
    {
        const auto noise = testenv::uniformNoise ((size_t) (0.14 * rate), 5);
        const int firstAt = (int) (0.03 * rate) / engineBlock * engineBlock;

        for (const auto& c : cases)
        {
            for (int quality : { qualityFull, qualityEco, qualityLive })
            {
                for (double gapMs : { 2.0, 10.0, 17.0 })
                {
                    const int secondAt = firstAt + (int) (gapMs * 0.001 * rate) / engineBlock * engineBlock;
                    EQEngine<double> engine;
                    startPlain (engine, quality, rate);
                    c.set (engine, 0);
                    engine.reset();
                    const auto output = run (engine, noise, [&] (int start) {
                        if (start == firstAt)
                            c.set (engine, 1);
                        else if (start == secondAt)
                            c.set (engine, 2);
                    });

                    c.set (engine, 2);
                    engine.reset();
                    const auto last = run (engine, noise, [] (int) {});

                    const size_t from = (size_t) secondAt + (size_t) (0.03 * rate) + engine.latency;
                    EXPECT_LT (relativeDifferenceDb (output, last, from, output.size()), -60.0)
                        << c.name << ", the second move " << gapMs << " ms after the first, at " << rate << " Hz in " << qualityName (quality);
                }
            }
        }
    }
}

namespace
{
/** A host's ramp of one control: `set` puts the control at a fraction of the way (frequencies
    geometrically), heard on a tone at `toneHz`. */
struct Ramp
{
    std::string name;
    double toneHz;
    std::function<void (EQEngine<double>&, double fraction)> set;
};

std::vector<Ramp> ramps()
{
    const auto between = [] (double a, double b, double x) { return a * std::pow (b / a, x); };

    return {
        { "MID gain 0 to +12 dB at 1 kHz", 1000.0,
          [] (EQEngine<double>& e, double x) { e.setBand (1, 0, false, 1000.0 / e.sampleRate, gainOf (12.0 * x)); } },
        { "MID freq 250 Hz to 1 kHz at +12 dB", 500.0,
          [=] (EQEngine<double>& e, double x) { e.setBand (1, 0, false, between (250.0, 1000.0, x) / e.sampleRate, gainOf (12.0)); } },
        { "LP Steep 4 kHz to 1 kHz", 2000.0,
          [=] (EQEngine<double>& e, double x) { e.setLowPass (true, lowPassSteep, between (4000.0, 1000.0, x) / e.sampleRate); } },
        { "HP Bump 250 Hz to 1 kHz", 500.0,
          [=] (EQEngine<double>& e, double x) { e.setHighPass (true, highPassBump, between (250.0, 1000.0, x) / e.sampleRate); } },
        { "Tilt 0 to +4 dB at 650 Hz", 100.0,
          [] (EQEngine<double>& e, double x) { e.setTilt (true, tiltNormal, 650.0 / e.sampleRate, gainOf (4.0 * x)); } },
    };
}

/** The tone's amplitude in y over [to - length, to), whatever its phase. */
double amplitudeAt (const std::vector<double>& y, size_t to, size_t length, double hz, double rate)
{
    double s = 0.0, c = 0.0;

    for (size_t i = to - length; i < to; ++i)
    {
        const double phase = 6.283185307179586 * hz * (double) i / rate;
        s += y[i] * std::sin (phase);
        c += y[i] * std::cos (phase);
    }

    return 2.0 * std::hypot (s, c) / (double) length;
}
} // namespace

namespace handoverrule
{
/** `ramp` as a host gives it, over 200 ms from `preRollSeconds` on, a value every 64 frames: the
    level heard stays within 0.5 dB of the one the values heard ask for, and the last value is
    heard within 5 ms of being asked (the latency on). Each value's level is taken from the engine
    held at it, at the moment the ramp starts. */
void expectHeardAsAsked (const Ramp& ramp, int quality, double rate, double preRollSeconds)
{
    constexpr int hostBlock = 64;
    constexpr double rampSeconds = 0.2;

    const int rampStart = (int) (preRollSeconds * rate) / hostBlock * hostBlock;
    const int steps = (int) (rampSeconds * rate) / hostBlock;
    const int rampEnd = rampStart + steps * hostBlock;
    // Long enough for the last check (40 ms after the ramp) and the last value's window.
    const size_t window = (size_t) std::ceil (2.0 * rate / ramp.toneHz);
    const size_t length = (size_t) rampEnd + (size_t) (0.05 * rate) + window;

    const auto tone = testenv::sineTone (length, ramp.toneHz, rate, 0.5);
    const auto fractionAt = [&] (int frame) {
        return frame < rampStart ? 0.0 : std::min (1.0, (double) ((frame - rampStart) / hostBlock + 1) / steps);
    };

    EQEngine<double> engine;
    startPlain (engine, quality, rate);
    ramp.set (engine, 0.0);
    engine.reset();
    const auto output = run (engine, tone, [&] (int start) {
        if (start >= rampStart && start <= rampEnd && (start - rampStart) % hostBlock == 0)
            ramp.set (engine, fractionAt (start));
    });

    // The level each value asks for, held.
    std::map<double, double> levels;
    const auto askedLevel = [&] (double fraction) {
        if (auto found = levels.find (fraction); found != levels.end())
            return found->second;

        EQEngine<double> held;
        startPlain (held, quality, rate);
        ramp.set (held, fraction);
        held.reset();
        const size_t n = (size_t) ((preRollSeconds + 0.01) * rate);
        const auto y = run (held, std::vector<double> (tone.begin(), tone.begin() + (long) n), [] (int) {});
        return levels[fraction] = amplitudeAt (y, n, window, ramp.toneHz, rate);
    };

    double worst = 0.0, worstAtMs = 0.0;
    const int checkEvery = 8 * hostBlock;

    for (int at = rampStart + checkEvery; at <= rampEnd + (int) (0.04 * rate); at += checkEvery)
    {
        // The values whose designs the window hears, the latency after they were set.
        const int heardFrom = at - (int) window - (int) engine.latency;
        const double f0 = fractionAt (heardFrom), f1 = fractionAt (at - (int) engine.latency);
        const double heard = amplitudeAt (output, (size_t) at, window, ramp.toneHz, rate);
        const double low = std::min (askedLevel (f0), askedLevel (f1)), high = std::max (askedLevel (f0), askedLevel (f1));
        const double error = heard < low ? 20.0 * std::log10 (low / heard) : (heard > high ? 20.0 * std::log10 (heard / high) : 0.0);

        if (error > worst)
        {
            worst = error;
            worstAtMs = 1000.0 * (at - rampStart) / rate;
        }
    }

    EXPECT_LE (worst, 0.5) << ramp.name << " at " << rate << " Hz in " << qualityName (quality) << ": " << worst
                           << " dB off at " << worstAtMs << " ms into the ramp";

    // The last value, 5 ms after it was set and the latency on.
    const size_t arrival = (size_t) rampEnd + engine.latency + (size_t) (0.005 * rate) + window;
    const double last = askedLevel (1.0), heardLast = amplitudeAt (output, arrival, window, ramp.toneHz, rate);
    EXPECT_NEAR (20.0 * std::log10 (heardLast / last), 0.0, 0.25)
        << ramp.name << ", the last value at " << rate << " Hz in " << qualityName (quality);
}
} // namespace handoverrule

TEST (HandOverRule, AHostRampIsHeardAsItIsAsked)
{
    // 200 ms ramps, a value every 64 frames: the level heard stays within 0.5 dB of the one the
    // value asked for, and the last value is heard within 5 ms of being asked.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int quality : { qualityFull, qualityEco, qualityLive })
            for (const auto& ramp : ramps())
                handoverrule::expectHeardAsAsked (ramp, quality, rate, 0.05);
}

namespace
{
/** A change between two settings of the engine, heard on a tone. */
struct Change
{
    std::string name;
    double toneHz;
    std::function<void (EQEngine<double>&, int setting)> apply;
    bool takenWhilePlaying = false; // the first setting taken at the second block after a reset, as in a session
};

/** The strong setting: LOW +18 dB at 30 Hz, MID -18 dB at 100 Hz, HIGH +18 dB at 500 Hz. */
void strongSetting (EQEngine<double>& e, int model, int midShape = 0)
{
    const double rate = e.sampleRate;
    e.setModel (model, {});
    e.setBand (0, 0, false, 30.0 / rate, gainOf (18.0));
    e.setBand (1, midShape, false, 100.0 / rate, gainOf (-18.0));
    e.setBand (2, 0, false, 500.0 / rate, gainOf (18.0));
}

std::vector<Change> changesFromRest()
{
    std::vector<Change> list;
    const char* names[] = { "American", "British", "German", "Soviet", "Japanese" };

    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
    {
        const int next = model == eqModelJapanese ? eqModelAmerican : model + 1;
        list.push_back ({ std::string ("model ") + names[model] + " to " + names[next] + " under the strong setting", 100.0,
                          [model, next] (EQEngine<double>& e, int setting) { strongSetting (e, setting == 0 ? model : next); } });
    }

    list.push_back ({ "MID Bell to Narrow Bell at -18 dB under the strong setting", 100.0,
                      [] (EQEngine<double>& e, int setting) { strongSetting (e, eqModelBritish, setting); } });
    list.push_back ({ "LOW 0 to +18 dB at 30 Hz", 30.0, [] (EQEngine<double>& e, int setting) {
                         e.setModel (eqModelAmerican, {});
                         e.setBand (0, 0, false, 30.0 / e.sampleRate, gainOf (setting == 0 ? 0.0 : 18.0));
                     } });
    list.push_back ({ "LOW +18 dB at 30 Hz switched on", 30.0, [] (EQEngine<double>& e, int setting) {
                         e.setModel (eqModelAmerican, {});
                         e.setBand (0, 0, setting == 0, 30.0 / e.sampleRate, gainOf (18.0));
                     } });
    list.push_back ({ "LOW +30 dB at 10 Hz switched on", 30.0, [] (EQEngine<double>& e, int setting) {
                         e.setModel (eqModelBritish, {});
                         e.setBand (0, 0, setting == 0, 10.0 / e.sampleRate, gainOf (30.0));
                     } });
    for (double db : { 4.0, -4.0 })
        for (double toneHz : { 100.0, 300.0 })
            list.push_back ({ "Tilt " + std::to_string ((int) db) + " dB at 300 Hz switched on, tone at " + std::to_string ((int) toneHz) + " Hz", toneHz,
                              [db] (EQEngine<double>& e, int setting) { e.setTilt (setting == 1, tiltNormal, 300.0 / e.sampleRate, gainOf (db)); } });

    list.push_back ({ "MID 10 kHz to 100 Hz at -18 dB", 100.0, [] (EQEngine<double>& e, int setting) {
                         e.setModel (eqModelGerman, {});
                         e.setBand (1, 0, false, (setting == 0 ? 10000.0 : 100.0) / e.sampleRate, gainOf (-18.0));
                     } });
    return list;
}

/** A sustained tone at -6 dBFS through `change` from its setting 0 to 1 at 0.15 s: the change
    never peaks above 1.12 times the larger of the two settings' own peaks, nor steps more than
    1.5 times the larger of their steps. Each setting is given before the reset, or with
    takenWhilePlaying in the second block after it. */
void expectHeardOnlyOnceSettled (const Change& change, int quality, double rate)
{
    const auto input = testenv::sineTone ((size_t) (0.35 * rate), change.toneHz, rate, 0.5);
    const int at = (int) (0.15 * rate) / engineBlock * engineBlock;
    EQEngine<double> engine;
    startPlain (engine, quality, rate);

    const auto runFrom = [&] (int first, int second) {
        startPlain (engine, quality, rate);

        if (! change.takenWhilePlaying)
            change.apply (engine, first);

        engine.reset();
        return run (engine, input, [&] (int start) {
            if (start == engineBlock && change.takenWhilePlaying)
                change.apply (engine, first);

            if (start == at && second != first)
                change.apply (engine, second);
        });
    };

    const auto before = runFrom (0, 0), after = runFrom (1, 1), changed = runFrom (0, 1);
    testenv::TransitionVerdict v;
    v.rate = rate;
    testenv::judgeSide (v, testenv::Side::peakOnNoise, changed, std::vector<const std::vector<double>*> { &before, &after },
                        (size_t) at, input.size());
    testenv::judgeSide (v, testenv::Side::stepOnTone, changed, std::vector<const std::vector<double>*> { &before, &after },
                        (size_t) at, input.size());

    EXPECT_LE (v.peakRatio(), 1.12) << change.name << " at " << rate << " Hz in " << qualityName (quality) << ": " << v.describe();
    EXPECT_LE (v.stepRatio(), 1.5) << change.name << " at " << rate << " Hz in " << qualityName (quality) << ": " << v.describe();

    // And at each moment against the steady steps of the same moment.
    const std::vector<std::vector<double>> changedOnce { changed }, beforeOnce { before }, afterOnce { after };
    const auto local = testenv::largestLocalStep (changedOnce, { &beforeOnce, &afterOnce }, (size_t) at, input.size(), (size_t) (rate / change.toneHz / 8.0));
    EXPECT_LE (local.ratio, 1.5) << change.name << " at " << rate << " Hz in " << qualityName (quality) << ": step x" << local.ratio << " at "
                                 << 1000.0 * ((double) local.at - at) / rate << " ms against the steady steps of that moment";
}
} // namespace

TEST (HandOverRule, ADesignFromRestIsHeardOnlyOnceSettled)
{
    // A sustained low tone under deep cuts and boosts. A design heard from its start lets
    // through, for its first milliseconds, the tone it cuts.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int quality : { qualityFull, qualityEco, qualityLive })
            for (const auto& change : changesFromRest())
                expectHeardOnlyOnceSettled (change, quality, rate);
}

TEST (HandOverRule, AFarFilterMoveIsHeardOnlyOnceSettled)
{
    // A high-pass brought far down under a low tone or far up over it, a low-pass far down over
    // a tone it passes: the new design starts from rest, and heard from its start it would ring
    // in on the tone or let through, for its first milliseconds, the tone it cuts.
    std::vector<Change> moves;

    for (int mode : { highPassNormal, highPassBump })
        for (double toneHz : { 30.0, 100.0 })
            for (bool down : { true, false })
                moves.push_back ({ std::string (mode == highPassNormal ? "HP Normal" : "HP Bump") + (down ? " 350 to 10 Hz" : " 10 to 350 Hz")
                                       + ", tone at " + std::to_string ((int) toneHz) + " Hz",
                                   toneHz, [mode, down] (EQEngine<double>& e, int setting) {
                                       e.setHighPass (true, mode, ((setting == 0) == down ? 350.0 : 10.0) / e.sampleRate);
                                   } });

    for (int mode : { lowPassSmooth, lowPassSteep })
        for (double toneHz : { 1000.0, 2000.0 })
            moves.push_back ({ std::string (mode == lowPassSmooth ? "LP Smooth" : "LP Steep") + " 40 kHz to 2.5 kHz, tone at "
                                   + std::to_string ((int) toneHz) + " Hz",
                               toneHz, [mode] (EQEngine<double>& e, int setting) {
                                   e.setLowPass (true, mode, (setting == 0 ? 40000.0 : 2500.0) / e.sampleRate);
                               } });

    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int quality : { qualityFull, qualityEco, qualityLive })
            for (const auto& move : moves)
                expectHeardOnlyOnceSettled (move, quality, rate);
}

namespace handoverrule
{
/** Changes one after another under the strong setting, heard on a sustained low tone: setting 0
    is where it starts, `apply` puts the engine at setting k (1 to last) at `intervalMs` after the
    one before (or every `intervalFrames` frames at the engine's rate, when given). With
    `rampOnly`, the settings between the ends are steps of a host's ramp, and only the ends are
    held as references. */
struct Sequence
{
    std::string name;
    double toneHz;
    int last;
    double intervalMs;
    bool rampOnly;
    std::function<void (EQEngine<double>&, int setting)> apply;
    int intervalFrames = 0;
};

/** The strong setting with one band given otherwise: each band given once, as a host gives a
    value (a band given twice in one block is one change from the first value to the second). */
void strongSettingWith (EQEngine<double>& e, int band, bool off, double hz, double db)
{
    const double rate = e.sampleRate;
    const double strongHz[] = { 30.0, 100.0, 500.0 }, strongDb[] = { 18.0, -18.0, 18.0 };
    e.setModel (eqModelBritish, {});

    for (int b = 0; b < 3; ++b)
        e.setBand (b, 0, b == band && off, (b == band ? hz : strongHz[b]) / rate, gainOf (b == band ? db : strongDb[b]));
}

std::vector<Sequence> sequencesUnderTheStrongSetting()
{
    const auto strong = [] (EQEngine<double>& e) { strongSetting (e, eqModelBritish); };
    const auto at = [] (EQEngine<double>& e, double hz) { return hz / e.sampleRate; };
    std::vector<Sequence> list;

    for (double toneHz : { 30.0, 100.0 })
        list.push_back ({ "LOW +18 to -18 dB at 30 Hz, off 5 ms later, tone at " + std::to_string ((int) toneHz) + " Hz", toneHz, 2, 5.0, false,
                          [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 0, s == 2, 30.0, s > 0 ? -18.0 : 18.0); } });

    list.push_back ({ "MID -18 to -6 dB at 100 Hz, back to -18 dB 10 ms later", 100.0, 2, 10.0, false,
                      [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 1, false, 100.0, s == 1 ? -6.0 : -18.0); } });

    for (double toneHz : { 100.0, 300.0 })
        list.push_back ({ "MID -18 dB at 100 to 400 Hz, a ramp's step on 5 ms later, tone at " + std::to_string ((int) toneHz) + " Hz", toneHz, 2, 5.0,
                          false, [=] (EQEngine<double>& e, int s) {
                              strongSettingWith (e, 1, false, s == 0 ? 100.0 : (s == 1 ? 400.0 : 408.0), s == 2 ? -17.8 : -18.0);
                          } });

    list.push_back ({ "HIGH +18 to +6 dB at 500 Hz, off 5 ms later", 300.0, 2, 5.0, false,
                      [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 2, s == 2, 500.0, s == 0 ? 18.0 : 6.0); } });

    // A ramp's step, its blend over, then the element switched off: the switch's own fade.
    for (double toneHz : { 30.0, 100.0 })
        list.push_back ({ "MID -18 dB at 100 Hz, a ramp's step, off 5 ms later, tone at " + std::to_string ((int) toneHz) + " Hz", toneHz, 2, 5.0,
                          false, [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 1, s == 2, 100.0, s == 0 ? -18.0 : -17.9); } });

    list.push_back ({ "LOW +18 dB at 30 Hz, a ramp's step, off 5 ms later", 30.0, 2, 5.0, false,
                      [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 0, s == 2, 30.0, s == 0 ? 18.0 : 17.9); } });
    list.push_back ({ "HP Normal at 100 Hz, a ramp's step, off 5 ms later", 30.0, 2, 5.0, false,
                      [=] (EQEngine<double>& e, int s) {
                          strong (e);
                          e.setHighPass (s != 2, highPassNormal, at (e, s == 0 ? 100.0 : 101.0));
                      } });

    // 200 ms host ramps, a value every 64 frames at 48 kHz (1.33 ms).
    constexpr int steps = 150;
    constexpr double every = 1000.0 * 64.0 / 48000.0;

    // The tilt hands over with the bands' chain: its ramp's steps blend as theirs do.
    list.push_back ({ "Tilt -4 dB from 300 to 600 Hz in a host's ramp", 100.0, steps, every, true,
                      [=] (EQEngine<double>& e, int s) {
                          strong (e);
                          e.setTilt (true, tiltNormal, at (e, 300.0 * std::pow (2.0, (double) s / steps)), gainOf (-4.0));
                      } });
    list.push_back ({ "Tilt at 300 Hz from +1 to +4 dB in a host's ramp", 30.0, steps, every, true,
                      [=] (EQEngine<double>& e, int s) {
                          strong (e);
                          e.setTilt (true, tiltNormal, at (e, 300.0), gainOf (1.0 + 3.0 * s / steps));
                      } });
    // A far move, then a host's ramp while its hand-over runs: each step moves the chain coming in.
    list.push_back ({ "MID -6 to -18 dB at 100 Hz, then a host's ramp to -17 dB", 100.0, 31, every, true,
                      [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 1, false, 100.0, s == 0 ? -6.0 : -18.0 + (s - 1) / 30.0); } });
    const auto midGainRamp = [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 1, false, 100.0, -18.0 + 6.0 * s / steps); };
    list.push_back ({ "MID -18 to -12 dB at 100 Hz in a host's ramp", 100.0, steps, every, true, midGainRamp });

    // A value every 0.7 or 0.3 ms: each step meets the short blend of the step before, which
    // alone hides the step of new coefficients on the carried state under the cut.
    for (double ms : { 0.7, 0.3 })
        list.push_back ({ "MID -18 to -12 dB at 100 Hz in a host's ramp, a value every " + std::to_string (ms).substr (0, 3) + " ms", 100.0, steps,
                          ms, true, midGainRamp });
    list.push_back ({ "LOW +18 dB from 30 to 60 Hz in a host's ramp", 30.0, steps, every, true,
                      [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 0, false, 30.0 * std::pow (2.0, (double) s / steps), 18.0); } });
    list.push_back ({ "HIGH +18 dB from 500 Hz to 1 kHz in a host's ramp", 300.0, steps, every, true,
                      [=] (EQEngine<double>& e, int s) { strongSettingWith (e, 2, false, 500.0 * std::pow (2.0, (double) s / steps), 18.0); } });
    return list;
}

/** The tone at -6 dBFS through `sequence` from 0.15 s on: never above 1.12 times the largest
    steady peak of the settings held, never a step above 1.5 times their largest steady step;
    with `perMoment`, also at each moment against the steady outputs at that moment (a period of
    the tone) and each step against the steady steps within an eighth of a period of it. */
void expectCleanOnATone (const Sequence& sequence, int quality, double rate, bool perMoment = false)
{
    const auto input = testenv::sineTone ((size_t) (0.55 * rate), sequence.toneHz, rate, 0.5);
    const int at = (int) (0.15 * rate) / engineBlock * engineBlock;
    const auto frameOf = [&] (int k) {
        const int after = sequence.intervalFrames > 0 ? (k - 1) * sequence.intervalFrames
                                                      : (int) ((k - 1) * sequence.intervalMs * 0.001 * rate);
        return at + after / engineBlock * engineBlock;
    };

    const auto runFrom = [&] (int first, bool changing) {
        EQEngine<double> engine;
        startPlain (engine, quality, rate);
        sequence.apply (engine, first);
        engine.reset();
        int next = 1;
        return run (engine, input, [&] (int start) {
            while (changing && next <= sequence.last && start >= frameOf (next))
                sequence.apply (engine, next++);
        });
    };

    std::vector<std::vector<double>> held;

    for (int k = 0; k <= sequence.last; ++k)
        if (! sequence.rampOnly || k == 0 || k == sequence.last)
            held.push_back (runFrom (k, false));

    std::vector<const std::vector<double>*> steady;

    for (const auto& h : held)
        steady.push_back (&h);

    const auto changed = runFrom (0, true);
    testenv::TransitionVerdict v;
    v.rate = rate;
    testenv::judgeSide (v, testenv::Side::peakOnNoise, changed, steady, (size_t) at, input.size());
    testenv::judgeSide (v, testenv::Side::stepOnTone, changed, steady, (size_t) at, input.size());

    const auto where = sequence.name + " at " + std::to_string ((int) rate) + " Hz in " + qualityName (quality) + ": " + v.describe();
    EXPECT_LE (v.peakRatio(), 1.12) << where;
    EXPECT_LE (v.stepRatio(), 1.5) << where;

    if (! perMoment)
        return;

    const size_t period = (size_t) (rate / sequence.toneHz);
    const auto moments = testenv::judgeMoments (changed, steady, (size_t) at, input.size(), period, rate);
    EXPECT_TRUE (moments.holds()) << sequence.name << " at " << (int) rate << " Hz in " << qualityName (quality) << ": " << moments.describe();

    const std::vector<std::vector<double>> changedOnce { changed };
    std::vector<std::vector<std::vector<double>>> heldOnce;

    for (const auto& h : held)
        heldOnce.push_back ({ h });

    std::vector<const std::vector<std::vector<double>>*> heldList;

    for (const auto& h : heldOnce)
        heldList.push_back (&h);

    const auto local = testenv::largestLocalStep (changedOnce, heldList, (size_t) at, input.size(), period / 8);
    EXPECT_LE (local.ratio, 1.5) << sequence.name << " at " << (int) rate << " Hz in " << qualityName (quality) << ": step x" << local.ratio
                                 << " at " << 1000.0 * ((double) local.at - at) / rate << " ms against the steady steps of that moment";
}

/** Host ramps under the strong setting: of the high- and low-pass, each making a deep cut of the
    tone or standing near it, and of two bands. Under a deep cut a filter's state is many times its
    output, so new coefficients on that state step even for a ramp's small step. */
std::vector<Ramp> rampsUnderTheStrongSetting()
{
    const auto between = [] (double a, double b, double x) { return a * std::pow (b / a, x); };
    std::vector<Ramp> list;

    // Each filter moved down and up a half octave or less, cutting the tone by 10 to 60 dB, and
    // the low-pass near the tone it passes.
    struct Span
    {
        double fromHz, toHz, toneHz;
    };

    const Span highPassSpans[] = { { 150.0, 120.0, 100.0 }, { 400.0, 300.0, 100.0 }, { 300.0, 200.0, 30.0 }, { 200.0, 300.0, 30.0 } };
    const Span lowPassSpans[] = { { 120.0, 100.0, 300.0 }, { 60.0, 50.0, 300.0 }, { 400.0, 300.0, 300.0 } };

    const auto add = [&] (bool highPass, int mode, const Span& span) {
        const std::string name = std::string (highPass ? (mode == highPassNormal ? "HP Normal " : "HP Bump ") : (mode == lowPassSmooth ? "LP Smooth " : "LP Steep "))
                                 + std::to_string ((int) span.fromHz) + " to " + std::to_string ((int) span.toHz) + " Hz, tone at "
                                 + std::to_string ((int) span.toneHz) + " Hz";
        list.push_back ({ name, span.toneHz, [=] (EQEngine<double>& e, double x) {
                             strongSetting (e, eqModelBritish);
                             const double f = between (span.fromHz, span.toHz, x) / e.sampleRate;

                             if (highPass)
                                 e.setHighPass (true, mode, f);
                             else
                                 e.setLowPass (true, mode, f);
                         } });
    };

    for (int mode : { highPassNormal, highPassBump })
        for (const auto& span : highPassSpans)
            add (true, mode, span);

    for (int mode : { lowPassSmooth, lowPassSteep })
        for (const auto& span : lowPassSpans)
            add (false, mode, span);

    // Beside them, a band's: its gain under the cut, and LOW's frequency under its boost.
    list.push_back ({ "MID -18 to -12 dB at 100 Hz", 100.0,
                      [] (EQEngine<double>& e, double x) { strongSettingWith (e, 1, false, 100.0, -18.0 + 6.0 * x); } });
    // From 0 dB, where the band stood still: its first step starts it from rest.
    list.push_back ({ "MID 0 to -6 dB at 100 Hz", 100.0, [] (EQEngine<double>& e, double x) { strongSettingWith (e, 1, false, 100.0, -6.0 * x); } });
    list.push_back ({ "LOW 0 to +6 dB at 30 Hz", 30.0, [] (EQEngine<double>& e, double x) { strongSettingWith (e, 0, false, 30.0, 6.0 * x); } });
    list.push_back ({ "LOW +18 dB from 30 to 60 Hz", 30.0,
                      [=] (EQEngine<double>& e, double x) { strongSettingWith (e, 0, false, between (30.0, 60.0, x), 18.0); } });

    return list;
}

/** `ramp` over 200 ms, a value every 64 frames at `rate`, as a sequence of its steps. */
Sequence hostRampOf (const Ramp& ramp, double rate)
{
    constexpr int hostBlock = 64;
    const int steps = (int) (0.2 * rate) / hostBlock;
    auto set = ramp.set;
    return { ramp.name, ramp.toneHz, steps, 0.0, true, [set, steps] (EQEngine<double>& e, int s) { set (e, (double) s / steps); }, hostBlock };
}
} // namespace handoverrule

TEST (HandOverRule, ChangesDuringAHandOverAndHostRampsAreCleanUnderTheStrongSetting)
{
    // A far move, then another or a switch while its hand-over runs; a far move, then a ramp's
    // step; host ramps of a gain and of frequencies: each heard on a sustained low tone under deep
    // cuts and boosts, where a design heard before it settles, or a step back to a setting left,
    // shows at once.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int quality : { qualityFull, qualityEco, qualityLive })
            for (const auto& sequence : handoverrule::sequencesUnderTheStrongSetting())
                handoverrule::expectCleanOnATone (sequence, quality, rate);
}

TEST (HandOverRule, AHostRampUnderTheStrongSettingFollowsWithoutAStep)
{
    // 200 ms host ramps, a value every 64 frames at each rate (at 96 and 192 kHz more than one
    // within a millisecond), under the strong setting, on a sustained low tone: judged at each
    // moment against the ends held, and heard within 0.5 dB of the values asked, the last within
    // 5 ms.
    unsigned long visited = 0;

    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int quality : { qualityFull, qualityEco, qualityLive })
            for (const auto& ramp : handoverrule::rampsUnderTheStrongSetting())
            {
                if (! testenv::takesCase (visited++))
                    continue;

                handoverrule::expectCleanOnATone (handoverrule::hostRampOf (ramp, rate), quality, rate, true);
                handoverrule::expectHeardAsAsked (ramp, quality, rate, 0.15);
            }
}

TEST (HandOverRule, AnOutputModelSwitchedOnALowToneIsHeardOnlyOnceSettled)
{
    // "Funky" switched in from every other model and out to every other one on a 30 Hz tone, at
    // the default and the largest drive; on 100 and 300 Hz from and to "Linear" and "Toasted" at
    // the largest. Each model is taken up while playing, a block after a reset, as in a session.
    // The hysteresis starts from rest, off its loop for several periods of a low tone: a drive
    // that still climbed there, one step a block, turned each step into a click.
    const char* names[] = { "Linear", "Silky", "Mellow", "Deep", "Excited", "Toasted", "Funky", "Seven" };
    std::vector<Change> switches;

    const auto add = [&] (int other, double driveDb, double toneHz) {
        for (bool toFunky : { true, false })
        {
            const int from = toFunky ? other : (int) saturationFunky, to = toFunky ? (int) saturationFunky : other;
            const auto set = [from, to, driveDb] (EQEngine<double>& e, int setting) {
                e.setOutputDrive (NetworkSaturation<double>::driveForDecibels (driveDb));
                e.setOutputStage (setting == 0 ? from : to);
            };
            switches.push_back ({ std::string ("OUT ") + names[from] + " to " + names[to] + " at drive " + std::to_string ((int) driveDb)
                                      + " dB, tone at " + std::to_string ((int) toneHz) + " Hz",
                                  toneHz, set, true });
        }
    };

    for (int other = saturationLinear; other <= saturationSeven; ++other)
        if (other != saturationFunky)
            for (double driveDb : { 6.0, 18.0 })
                add (other, driveDb, 30.0);

    for (double toneHz : { 100.0, 300.0 })
        for (int other : { saturationLinear, saturationToasted })
            add (other, 18.0, toneHz);

    unsigned long visited = 0;

    // "Eco" has no output stage.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int quality : { qualityFull, qualityLive })
            for (const auto& change : switches)
                if (testenv::takesCase (visited++))
                    expectHeardOnlyOnceSettled (change, quality, rate);
}
