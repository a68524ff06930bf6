#pragma once

#include "dsp/design/FilterSections.h"
#include "dsp/engine/SaturationConstants.h"
#include "dsp/engine/SwitchFade.h"

#include <cmath>
#include <cstdint>

/** One of the three level-controlled gains of "Mellow" and "Deep": a smoothing low-pass that the
    soft gain law runs through, the gain it gives and the mean square of its level detector. With
    S_Sample the gain and the mean square are per channel. */
template <typename T>
struct SaturationGainUnit
{
    BiquadSection<T> smoothing;
    T gain = T (1.0);
    T meanSquare {};
};

/** One of the two "Toasted" stages: the integrator whose output the tanh works on, and the
    high-pass that takes the integrated part out again. */
template <typename T>
struct ToastedStage
{
    FirstOrderSection<T> integrator;
    FirstOrderSection<T> highPass;
};

/** The saturation stages of one filter network: the output stage with its seven models and the
    EQ saturation of boosts.

    Three kinds of member: the settings the parameter application writes (model, drive, EQ
    saturation switch); what the preparation derives from the rate the stages run at (the fixed
    filters' coefficients and a few constants); and running state (filter histories, gains, the
    hysteresis, the servo and the meters), which the stages write and the network reset clears.
    copySettingsFrom carries the first two kinds, never running state.

    Filter histories, gains and the hysteresis are of the sample type, so every channel of an
    S_Sample keeps its own; coefficients, drive and constants are shared by both channels.
*/
template <typename T>
struct NetworkSaturation
{
    //==============================================================================================
    // Settings.
    int32_t outputModel = 0;    // SaturationModel of the output stage, 0 "Linear"
    double outputDrive = 1.0;   // linear; 1.995 x the "OUT Drive" gain
    bool eqSaturationOn = false;

    //==============================================================================================
    // Fixed filters, designed by prepare at the saturation rate.

    // "Silky"
    BiquadSection<T> silkyDetector;  // high-pass 50 Hz
    BiquadSection<T> silkyFastLevel; // smoothing low-pass 200 Hz
    BiquadSection<T> silkySlowLevel; // smoothing low-pass 20 Hz

    // "Mellow"
    BiquadSection<T> mellowDetector; // high-pass 50 Hz
    SaturationGainUnit<T> mellowUnit;

    // "Deep": two "Mellow" bands split at 1500 Hz
    FirstOrderSection<T> deepSplitter; // low-pass 1500 Hz
    BiquadSection<T> deepDetector;     // high-pass 50 Hz on the low band
    SaturationGainUnit<T> deepLowUnit, deepHighUnit;

    // "Excited": emphasis, waveshaper, de-emphasis
    BiquadSection<T> excitedEmphasisLow, excitedEmphasisHigh;     // +10 dB below 200 Hz, +40 dB above 10 kHz
    BiquadSection<T> excitedDeEmphasisLow, excitedDeEmphasisHigh; // their exact inverses

    // "Toasted"
    ToastedStage<T> toasted[2];

    // "Funky"
    FirstOrderSection<T> funkyIntegrator;     // low-pass 5.5 Hz
    FirstOrderSection<T> funkyOutputHighPass; // 5500 Hz up to 48 kHz, else 11000 Hz
    FirstOrderSection<T> funkyDcBlocker;      // high-pass 5 Hz
    FirstOrderSection<double> funkyDriveSmoother; // low-pass 32 Hz, one step per block

    // "Seven"
    BiquadSection<T> sevenEnvelope;              // smoothing low-pass 1000 Hz of |x|
    FirstOrderSection<T> sevenEnvelopeHighPass;  // 10 Hz
    FirstOrderSection<T> sevenOutputHighPass;    // 10 Hz

    // EQ saturation
    FirstOrderSection<T> eqResidueHighPass; // 2 Hz

    //==============================================================================================
    // Constants of the saturation rate.
    double saturationRate = 44100.0;
    double levelCoefficient = 1.0 / (0.000375 * 44100.0); // mean-square detector rate of the gain units
    double funkyIntegratorScale = 1000.0;
    double funkyMakeUpGain = 1.0;
    double funkyHysteresisScale = 1.0; // set by the constructor: 42 dB, whatever the rate
    double servoRate = 0.0;            // EQ saturation's offset servo, 2 Hz
    double meterRelease = 0.0;         // per frame, in nepers

    //==============================================================================================
    // Running state besides the filter histories.
    T funkyLastInput {};  // hysteresis input of the previous frame
    T funkyMagnet {};     // hysteresis output
    T eqServo {};         // slow part of the EQ saturator's output

    // A change of output model fades from the former model, which runs on, to the new one,
    // started from rest: switched at once, the two models' outputs differ by a step, and a model
    // would replay the state it held when it last ran.
    int32_t runningModel = -1; // the model of the last block (0 "Linear"); -1: none since a reset
    int32_t fadingModel = 0;
    SwitchFade modelFade; // towards the running model; 20 ms, set by prepare

    // The EQ saturation switched: its residue comes in and goes out over 20 ms on the curve of a
    // "Live" network hand-over (the switch sounds alike in every quality), and the saturation
    // starts from rest as it comes back on.
    SwitchFade eqFade; // towards the EQ saturation while it is on; 20 ms curved, set by prepare

    bool eqSaturationBoosts = false; // a section boosts: set by the bands before each block's stages

    double fadingDrive = 1.0; // the drive the former model is heard at while it fades out

    // A new drive glides from the drive heard to outputDrive over driveGlide (20 ms).
    SwitchFade driveGlide;
    double driveFrom = 1.0, driveTo = 1.0;

    // The stages that feed the output stage (the bands and the tilt of a "Full" network) hand
    // over: set before each block's stages. A new model waits meanwhile, "Linear" standing in
    // (takeModelAndDrive).
    bool inputHandsOver = false;

    /** The drive heard now: within a glide, where it stands. */
    double heardDrive() const noexcept { return driveAlong (driveGlide, driveFrom, driveTo); }

    /** The drive heard where a glide from `from` to `to` stands. */
    static double driveAlong (const SwitchFade& glide, double from, double to) noexcept
    {
        const double r = glide.weight();
        return glide.restsAt (true) ? to : r * to + (1.0 - r) * from;
    }

    /** Peak of the last blocks' saturation residual relative to the stage's input, per channel
        (0 left or mono, 1 right), with a short release; 0 to 1. */
    double outputStageMeter[2] {};
    double eqSaturationMeter[2] {};

    // The decay meterDecayOver computed last, with its frame count and release (working storage).
    int decayFrames = 0;
    double decayRelease = 0.0, decay = 1.0;

    /** Working storage of the stages, not state: the residuals of one block, whose peaks the
        meters take after the per-frame loop, so that loop keeps fewer values in registers. */
    SampleBlock<T> modelResiduals, eqResidues;

    /** The meters' decay over a block of `frames`, exp (-meterRelease x frames); kept for the
        last frame count, since blocks mostly have the same length and the exponential is a good
        part of a short block's meter work. */
    double meterDecayOver (int frames) noexcept
    {
        if (frames != decayFrames || meterRelease != decayRelease)
        {
            decayFrames = frames;
            decayRelease = meterRelease;
            decay = std::exp (-meterRelease * frames);
        }

        return decay;
    }

    //==============================================================================================
    /** The drive d for an "OUT Drive" setting in dB (0 to 18): 1.995 times its linear gain, so
        1.995 to 15.85, 3.98 at the default 6 dB. */
    static double driveForDecibels (double outDriveDecibels) noexcept
    {
        return 1.995 * gainFromDecibels (outDriveDecibels);
    }

    NetworkSaturation();

    /** Designs every fixed filter and constant for stages running at saturationRate Hz. Filter
        histories, gains, hysteresis and meters are left as they are. */
    void prepare (double saturationRate);

    /** Takes over the other's settings, fixed-filter coefficients and constants. */
    void copySettingsFrom (const NetworkSaturation& other) noexcept;

    /** Takes over the other's running state: histories, gains, hysteresis, servo and meters. */
    void copyStateFrom (const NetworkSaturation& other) noexcept;

    /** Every history at rest (the level filters and gain units at their steady state for a
        constant level of 1), the hysteresis, servo, drive smoother and meters at zero. */
    void reset() noexcept;

    /** The EQ saturation's own state at rest (its servo and residue filter), as it comes back on. */
    void clearEqSaturationState() noexcept
    {
        eqServo = T();
        eqResidueHighPass.clearState();
    }

    /** The histories and gain units of one output model at rest: the gain units as reset() leaves
        them (at their gain for a level of 1), every other history at zero. */
    void restModel (int32_t model) noexcept;

    /** A block the stages were left out of, the network being linear: "Linear" is the model
        heard from here, and no former model fades out any more. */
    void passLinearBlock() noexcept;

    /** The "Funky" drive smoother settled at outputDrive, as after a long run at that drive. */
    void settleFunkyDrive() noexcept
    {
        funkyDriveSmoother.x1 = funkyDriveSmoother.y1 = outputDrive;
    }

    /** Calls visit (section) on every fixed filter of each given record in turn, the same filter of
        every record in one call: visit (a.silkyDetector, b.silkyDetector) and so on. */
    template <typename Visit, typename... Records>
    static void forEachFixedFilter (Visit&& visit, Records&... records)
    {
        visit (records.silkyDetector...);
        visit (records.silkyFastLevel...);
        visit (records.silkySlowLevel...);
        visit (records.mellowDetector...);
        visit (records.mellowUnit.smoothing...);
        visit (records.deepSplitter...);
        visit (records.deepDetector...);
        visit (records.deepLowUnit.smoothing...);
        visit (records.deepHighUnit.smoothing...);
        visit (records.excitedEmphasisLow...);
        visit (records.excitedEmphasisHigh...);
        visit (records.excitedDeEmphasisLow...);
        visit (records.excitedDeEmphasisHigh...);

        for (int i = 0; i < 2; ++i)
        {
            visit (records.toasted[i].integrator...);
            visit (records.toasted[i].highPass...);
        }

        visit (records.funkyIntegrator...);
        visit (records.funkyOutputHighPass...);
        visit (records.funkyDcBlocker...);
        visit (records.funkyDriveSmoother...);
        visit (records.sevenEnvelope...);
        visit (records.sevenEnvelopeHighPass...);
        visit (records.sevenOutputHighPass...);
        visit (records.eqResidueHighPass...);
    }
};
