/*
 * Designs the fixed filters and rate-dependent constants of the saturation models, and copies or
 * rests what the models hold between blocks. Settings (model, drive, coefficients) and running
 * state (histories, gain units, hysteresis, fades, meters) are copied by separate methods. The
 * state copy steers the EQ fade by this object's own switch, so where both are wanted the settings
 * go first. A full reset rests every model at once, while a single model can be rested alone with
 * the fades and the other models left running.
 */
#include "dsp/engine/NetworkSaturation.h"
#include "dsp/design/Angles.h"

#include "dsp/design/EQTypes.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/engine/SaturationConstants.h"
#include "dsp/engine/SaturationFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
using angles::twoPi;
constexpr double butterworthTwoQ = 1.4142135623730951; // 2 q with q = 1 / sqrt 2
constexpr double meterReleaseSeconds = 0.1;

/** Past inputs 1 and past outputs at the section's response to a constant 1: a level filter
    that starts there reads a steady level of 1 instead of rising from silence. */
template <typename T>
void settleAtUnity (BiquadSection<T>& s) noexcept
{
    // For a constant input, y = b0 + b1 + b2 + (minusA1 + minusA2) y, solved for y. With a b sum
    // of 0.1, minusA1 = 0.9 and minusA2 = 0, the denominator is 0.1 and y is 1.
    const double denominator = 1.0 - s.minusA1 - s.minusA2;

    // Such a section has no finite response to a constant, so it starts from zero instead of
    // dividing by zero.
    if (denominator == 0.0)
    {
        s.clearState();
        return;
    }

    s.x1 = s.x2 = T (1.0);
    s.y1 = s.y2 = T ((s.b0 + s.b1 + s.b2) / denominator);
}

// The three values agree with each other: stepGainUnit() returns the stored gain before updating
// it, so the first frame passes at 1, and the smoother carries on from 1 without a jump.
template <typename T>
void restGainUnit (SaturationGainUnit<T>& unit) noexcept
{
    settleAtUnity (unit.smoothing);
    unit.gain = T (1.0);
    unit.meanSquare = T (1.0);
}
} // namespace

template <typename T>
NetworkSaturation<T>::NetworkSaturation()
{
    // Independent of the rate, so it is set once here and prepare() leaves it alone.
    funkyHysteresisScale = gainFromDecibels (42.0);
    prepare (44100.0);
}

// The rate must be above zero, as everything below divides by it. The hysteresis memory, the servo
// and the gain units' levels are not touched here; reset() puts those at rest.
template <typename T>
void NetworkSaturation<T>::prepare (double rate)
{
    saturationRate = rate;
    modelFade.setLength (SwitchFade::handOverFrames (rate), true);
    modelFade.setCurved (true);
    eqFade.setLength (SwitchFade::handOverFrames (rate), eqSaturationOn);
    eqFade.setCurved (true);
    driveGlide.setLength (SwitchFade::handOverFrames (rate), true);
    // The designs take frequencies as a fraction of the rate: 50 Hz at 44100 becomes about
    // 0.00113.
    const auto at = [rate] (double hz) { return hz / rate; };

    designSecondOrderHighPass (silkyDetector, at (50.0), butterworthTwoQ);
    designSmoothingLowPass (silkyFastLevel, at (200.0));
    designSmoothingLowPass (silkySlowLevel, at (20.0));

    designSecondOrderHighPass (mellowDetector, at (50.0), butterworthTwoQ);
    designFirstOrderLowPass (deepSplitter, at (1500.0));
    designSecondOrderHighPass (deepDetector, at (50.0), butterworthTwoQ);

    for (auto* unit : { &mellowUnit, &deepLowUnit, &deepHighUnit })
        designResonantLowPass (unit->smoothing, at (3000.0), 0.72);

    // The share of the way the mean square moves towards each new square in stepGainUnit(): 1 /
    // 16.54, about 0.06, at 44100.
    levelCoefficient = 1.0 / (0.000375 * rate);

    // The second pair undoes the first (+10 against -10 dB, 100 against 1/100) around the
    // polynomial in excited(). Changing one side alone would colour even quiet signals.
    designCookbookLowShelf (excitedEmphasisLow, at (200.0), gainFromDecibels (10.0));
    designFixedShelf (excitedEmphasisHigh, at (10000.0), 100.0);
    designCookbookLowShelf (excitedDeEmphasisLow, at (200.0), gainFromDecibels (-10.0));
    designFixedShelf (excitedDeEmphasisHigh, at (10000.0), 1.0 / 100.0);

    for (auto& stage : toasted)
    {
        designFirstOrderLowPass (stage.integrator, at (5.5));
        designFirstOrderHighPass (stage.highPass, at (11000.0));
    }

    // The hysteresis adds a rising top end that the output high-pass and the integrator scale
    // balance; the make-up gain matches the level at the common rates.
    designFirstOrderLowPass (funkyIntegrator, at (5.5));
    const bool lowRate = rate <= 48000.0;
    designFirstOrderHighPass (funkyOutputHighPass, at (lowRate ? 5500.0 : 11000.0));
    funkyIntegratorScale = lowRate ? 1000.0 : 2000.0;
    // Exact comparisons: 96000 takes 11000 Hz, 2000 and 0.325 dB, while 192000 shares the first
    // two but falls to 0.1 dB.
    const double makeUpDb = (rate == 44100.0 || rate == 88200.0) ? 0.43
                            : (rate == 48000.0 || rate == 96000.0) ? 0.325
                                                                   : 0.1;
    funkyMakeUpGain = gainFromDecibels (makeUpDb);
    designFirstOrderHighPass (funkyDcBlocker, at (5.0));
    // funky() steps this once per block, so the corner scales down with the block length: with
    // blocks of 32 frames it acts at about 1 Hz.
    designFirstOrderLowPass (funkyDriveSmoother, at (32.0));

    designSmoothingLowPass (sevenEnvelope, at (1000.0));
    designFirstOrderHighPass (sevenEnvelopeHighPass, at (10.0));
    designFirstOrderHighPass (sevenOutputHighPass, at (10.0));

    // The angle 2 Hz advances in one frame, in radians: about 0.000285 at 44100.
    servoRate = twoPi * 2.0 / rate;
    designFirstOrderHighPass (eqResidueHighPass, at (2.0));

    meterRelease = 1.0 / (meterReleaseSeconds * rate);
}

template <typename T>
void NetworkSaturation<T>::copySettingsFrom (const NetworkSaturation& other) noexcept
{
    if (&other == this)
        return;

    outputModel = other.outputModel;
    outputDrive = other.outputDrive;
    eqSaturationOn = other.eqSaturationOn;

    // Runs after the switch is copied, because the new length is set together with its side. An
    // equal length leaves a fade in progress untouched.
    if (eqFade.getLength() != other.eqFade.getLength())
        eqFade.setLength (other.eqFade.getLength(), eqSaturationOn);

    // Coefficients only: the histories here keep running under the new design.
    forEachFixedFilter ([] (auto& mine, const auto& theirs) { mine.copyCoefficientsFrom (theirs); }, *this, other);

    saturationRate = other.saturationRate;
    levelCoefficient = other.levelCoefficient;
    funkyIntegratorScale = other.funkyIntegratorScale;
    funkyMakeUpGain = other.funkyMakeUpGain;
    funkyHysteresisScale = other.funkyHysteresisScale;
    servoRate = other.servoRate;
    meterRelease = other.meterRelease;
}

template <typename T>
void NetworkSaturation<T>::copyStateFrom (const NetworkSaturation& other) noexcept
{
    if (&other == this)
        return;

    forEachFixedFilter ([] (auto& mine, const auto& theirs) { mine.copyStateFrom (theirs); }, *this, other);

    for (auto [mine, theirs] : { std::pair (&mellowUnit, &other.mellowUnit),
                                 std::pair (&deepLowUnit, &other.deepLowUnit),
                                 std::pair (&deepHighUnit, &other.deepHighUnit) })
    {
        mine->gain = theirs->gain;
        mine->meanSquare = theirs->meanSquare;
    }

    funkyLastInput = other.funkyLastInput;
    funkyMagnet = other.funkyMagnet;
    eqServo = other.eqServo;
    runningModel = other.runningModel;
    fadingModel = other.fadingModel;
    modelFade.follow (other.modelFade, true);
    // Follows the other's position but aims where this object's own switch points.
    eqFade.follow (other.eqFade, eqSaturationOn);
    fadingDrive = other.fadingDrive;
    driveGlide.follow (other.driveGlide, true);
    driveFrom = other.driveFrom;
    driveTo = other.driveTo;

    for (int ch = 0; ch < 2; ++ch)
    {
        outputStageMeter[ch] = other.outputStageMeter[ch];
        eqSaturationMeter[ch] = other.eqSaturationMeter[ch];
    }
}

// Ends a model fade at once and records linear as the running model. Filter histories stay as they
// are.
template <typename T>
void NetworkSaturation<T>::passLinearBlock() noexcept
{
    runningModel = saturationLinear;
    modelFade.restAt (true);
}

template <typename T>
void NetworkSaturation<T>::reset() noexcept
{
    forEachFixedFilter ([] (auto& section) { section.clearState(); }, *this);

    // Must come after the clearing above, which would wipe the settled values. Silky's levels thus
    // start at 1 here, but at zero in restModel().
    settleAtUnity (silkyFastLevel);
    settleAtUnity (silkySlowLevel);
    restGainUnit (mellowUnit);
    restGainUnit (deepLowUnit);
    restGainUnit (deepHighUnit);

    funkyLastInput = funkyMagnet = eqServo = T();
    runningModel = -1;
    modelFade.restAt (true);
    eqFade.restAt (eqSaturationOn);
    driveGlide.restAt (true);
    // With both ends of the glide at the current drive, the first block has no drive change to
    // glide through.
    driveFrom = driveTo = fadingDrive = outputDrive;

    for (int ch = 0; ch < 2; ++ch)
        outputStageMeter[ch] = eqSaturationMeter[ch] = 0.0;
}

// Rests what one model keeps between blocks, leaving fades, meters and the other models alone. A
// history added to a model needs clearing here too. Linear and unknown values change nothing.
template <typename T>
void NetworkSaturation<T>::restModel (int32_t model) noexcept
{
    switch (model)
    {
        case saturationSilky:
            // Its harmonics grow with the measured level: from zero they come in with the signal.
            silkyDetector.clearState();
            silkyFastLevel.clearState();
            silkySlowLevel.clearState();
            break;
        case saturationMellow:
            mellowDetector.clearState();
            restGainUnit (mellowUnit);
            break;
        case saturationDeep:
            deepSplitter.clearState();
            deepDetector.clearState();
            restGainUnit (deepLowUnit);
            restGainUnit (deepHighUnit);
            break;
        case saturationExcited:
            for (auto* section : { &excitedEmphasisLow, &excitedEmphasisHigh, &excitedDeEmphasisLow, &excitedDeEmphasisHigh })
                section->clearState();
            break;
        case saturationToasted:
            for (auto& stage : toasted)
            {
                stage.integrator.clearState();
                stage.highPass.clearState();
            }
            break;
        // The drive smoother is not cleared, so the smoothed drive continues from its last value.
        case saturationFunky:
            funkyIntegrator.clearState();
            funkyOutputHighPass.clearState();
            funkyDcBlocker.clearState();
            // Zero lies within the ±0.999 limit funky() puts on its input, so its divisor 1 -
            // delta wp starts at 1.
            funkyLastInput = funkyMagnet = T();
            break;
        case saturationSeven:
            sevenEnvelope.clearState();
            sevenEnvelopeHighPass.clearState();
            sevenOutputHighPass.clearState();
            break;
        default:
            break;
    }
}

// The member definitions live in this source file, so another sample type needs its own line here
// to link.
template struct NetworkSaturation<double>;
template struct NetworkSaturation<S_Sample>;
