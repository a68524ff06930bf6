#include "dsp/design/EQFilterNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
/** Copies a fade's switch; a fade of another length lands at rest, one of equal length runs on. */
void copyFade (SwitchFade& fade, bool& sw, const SwitchFade& other, bool otherSwitch, bool atBlock) noexcept
{
    sw = otherSwitch;

    if (fade.getLength() != other.getLength())
        fade.setLength (other.getLength(), atBlock);
}
} // namespace

template <typename T>
EQFilterNetwork<T>::EQFilterNetwork()
{
    // Every vector a copy or a design may fill gets its full size now, so that handing networks
    // over on the audio thread never allocates.
    lpAnalog.reserve (2);
    tiltSections.setSize (3);
    tiltAnalog.assign (3, AnalogSection());
    bandSections.setSize (3);
    bandAnalog.assign (3, AnalogSection());
    lagSections.setSize (2);
    responseGrid.reserve (cWeighting.count);
    measuredResponse.resize (cWeighting.count);
    measuredBeforeFilters.resize (cWeighting.count);

    // A custom model's "filter" installs into this network's bands.
    scope.bandSections = &bandSections;
    scope.bandAnalog = &bandAnalog;
    scope.bandPrototypeOnlyMask = &bandPrototypeOnlyMask;
}

template <typename T>
EQFilterNetwork<T>::~EQFilterNetwork() = default;

template <typename T>
EQFilterNetwork<T>& EQFilterNetwork<T>::copyFrom (const EQFilterNetwork& other)
{
    if (&other == this)
        return *this;

    model = other.model;
    sampleRate = other.sampleRate;
    scope.expression = other.scope.expression; // shared; the compiled expressions' keeper frees it, never a copy
    scope.currentBand = other.scope.currentBand;
    std::copy (std::begin (other.scope.bandParams), std::end (other.scope.bandParams), std::begin (scope.bandParams));

    ecoMode = other.ecoMode;
    instantSwitching = other.instantSwitching;
    legacyAutoGain = other.legacyAutoGain;
    baseRateDivisor = other.baseRateDivisor;
    stageOversampling = other.stageOversampling;

    copyFade (hpFade, hpOff, other.hpFade, other.hpOff, ! other.hpOff);
    copyFade (hpModeFade, hpNormalMode, other.hpModeFade, other.hpNormalMode, ! other.hpNormalMode);
    copyFade (lpFade, lpOff, other.lpFade, other.lpOff, ! other.lpOff);
    copyFade (lpModeFade, lpSmoothMode, other.lpModeFade, other.lpSmoothMode, ! other.lpSmoothMode);
    copyFade (lagFade, lagInactive, other.lagFade, other.lagInactive, ! other.lagInactive);

    hpThirdOrder.copyCoefficientsFrom (other.hpThirdOrder);
    hpBumpSection.copyCoefficientsFrom (other.hpBumpSection);
    lpFirstOrder.copyCoefficientsFrom (other.lpFirstOrder);
    lpEcoSection.copyCoefficientsFrom (other.lpEcoSection);
    lpThirdOrder.copyCoefficientsFrom (other.lpThirdOrder);
    tiltSections.copyCoefficientsFrom (other.tiltSections);
    tiltEcoSection.copyCoefficientsFrom (other.tiltEcoSection);
    bandSections.copyCoefficientsFrom (other.bandSections);
    lagSections.copyCoefficientsFrom (other.lagSections);

    lpAnalogFirstOrder = other.lpAnalogFirstOrder;
    tiltEcoAnalog = other.tiltEcoAnalog;
    lpAnalog = other.lpAnalog;
    tiltAnalog = other.tiltAnalog;
    bandAnalog = other.bandAnalog;
    lpAnalogOn = other.lpAnalogOn;
    lpDigitalOn = other.lpDigitalOn;
    tiltOn = other.tiltOn;
    tiltBoostMask = other.tiltBoostMask;
    tiltUnity = other.tiltUnity;
    tiltEcoUnity = other.tiltEcoUnity;
    bandAnalogMask = other.bandAnalogMask;
    bandEnableMask = other.bandEnableMask;
    bandBoostMask = other.bandBoostMask;
    bandIdentityMask = other.bandIdentityMask;
    bandFlatMask = other.bandFlatMask;
    bandPrototypeOnlyMask = other.bandPrototypeOnlyMask;
    lagOn = other.lagOn;
    saturation.copySettingsFrom (other.saturation);

    cWeighting = other.cWeighting;
    responseGrid = other.responseGrid;
    analogResponse = other.analogResponse;
    deferResponseUpdate = other.deferResponseUpdate;
    responseHeld = other.responseHeld;
    autoGainOn = other.autoGainOn;
    autoGainFactor = other.autoGainFactor;
    lastMeasure = other.lastMeasure;
    tiltFade.params = other.tiltFade.params;
    std::copy (std::begin (other.bandModels), std::end (other.bandModels), std::begin (bandModels));
    hpMove.frequency = other.hpMove.frequency;
    lpMove.frequency = other.lpMove.frequency;

    if (gainFade.getLength() != other.gainFade.getLength())
        gainFade.setLength (other.gainFade.getLength(), true);

    return *this;
}

template <typename T>
void EQFilterNetwork<T>::prepare (uint32_t newBaseRateDivisor, uint32_t newStageOversampling, double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
        rate = 44100.0;

    sampleRate = rate;
    scope.sampleRate = rate;
    baseRateDivisor = std::max (1u, newBaseRateDivisor);
    stageOversampling = std::max (1u, newStageOversampling);

    const uint32_t switchLength = SwitchFade::switchFrames (rate);
    const uint32_t handOverLength = SwitchFade::handOverFrames (rate);
    const double hostRate = rate / baseRateDivisor; // where the lag and the "Eco" tilt run

    for (auto* fade : { &hpFade, &hpModeFade, &lpFade, &lpModeFade, &gainFade })
        fade->setLength (switchLength, true);

    lagFade.setLength (SwitchFade::switchFrames (hostRate), true);
    hpMove.fade.setLength (handOverLength, true);
    lpMove.fade.setLength (handOverLength, true);
    tiltFade.fade.setLength (ecoMode ? SwitchFade::handOverFrames (hostRate) : handOverLength, true);
    chainFade.fade.setLength (handOverLength, true);

    putFadesAtRest();
    saturation.prepare (stageOversampling * rate);

    responseGrid.build (cWeighting.frequencies, rate);
}

template <typename T>
bool EQFilterNetwork<T>::applyWaitingDesigns()
{
    bool designed = false;

    // Each design clears its own waiting mark, unless its fade runs again by then.
    for (int band = 0; band < 3; ++band)
    {
        const auto w = waitingBands[band];

        if (w.waiting && ! chainFading())
        {
            designBand (band, w.type, ! w.on, w.f, w.gain);
            designed = true;
        }
    }

    if (waitingTilt.waiting && ! (ecoMode ? tiltFading() : chainFading()))
    {
        const auto w = waitingTilt;
        designTilt (w.on, w.type, w.f, w.gain);
        designed = true;
    }

    const auto restsAfterMove = [] (const SwitchFade& onOff, bool onEnd, const SwitchFade& modeFade, bool modeEnd, const SwitchFade& move) {
        return onOff.restsAt (onEnd) && modeFade.restsAt (modeEnd) && move.restsAt (true);
    };

    if (waitingHighPass.waiting && restsAfterMove (hpFade, ! hpOff, hpModeFade, ! hpNormalMode, hpMove.fade))
    {
        const auto w = waitingHighPass;
        designHighPass (w.on, w.type, w.f);
        designed = true;
    }

    if (waitingLowPass.waiting && restsAfterMove (lpFade, lpDigitalOn, lpModeFade, ! lpSmoothMode, lpMove.fade))
    {
        const auto w = waitingLowPass;
        designLowPass (w.on, w.type, w.f);
        designed = true;
    }

    return designed;
}

template <typename T>
void EQFilterNetwork<T>::putFadesAtRest() noexcept
{
    // The low-pass stage follows the design's on flag at every block; so does its fade's end here.
    lpOff = ! lpDigitalOn;

    hpFade.restAt (! hpOff);
    hpModeFade.restAt (! hpNormalMode);
    lpFade.restAt (! lpOff);
    lpModeFade.restAt (! lpSmoothMode);
    lagFade.restAt (! lagInactive);
    gainFade.restAt (true);
    hpMove.fade.restAt (true);
    lpMove.fade.restAt (true);
    hpMove.frozenWeight = lpMove.frozenWeight = 0.0;

    // A chain or the "Eco" tilt on its way out is gone.
    chainFade.fade.restAt (true);
    chainFade.frozenWeight = 0.0;
    chainFade.clock = 0;
    tiltFade.fade.restAt (tiltOn);
    tiltFade.outgoingIsDry = true;
    tiltFade.frozenWeight = 0.0;
    tiltFade.towardsDry = false;
    decimatorScale = 1.0;
    gainTrack.tracked = false;
}

template <typename T>
void EQFilterNetwork<T>::computeResponse (const FrequencyGrid& grid,
                                          std::vector<Complex>& out,
                                          std::vector<Complex>* out2,
                                          bool skipAutoGain,
                                          bool analog) const
{
    size_t n = std::min (grid.size(), out.size());
    Complex* second = nullptr;

    if (out2 != nullptr && out2 != &out)
    {
        n = std::min (n, out2->size());
        second = out2->data();
    }

    computeResponse (grid, out.data(), second, n, skipAutoGain, analog);
}

template <typename T>
void EQFilterNetwork<T>::computeResponse (const FrequencyGrid& grid,
                                          Complex* out,
                                          Complex* out2,
                                          size_t n,
                                          bool skipAutoGain,
                                          bool analog) const
{
    n = std::min (n, grid.size());
    const bool withAutoGain = ! skipAutoGain && autoGainOn;

    for (size_t i = 0; i < n; ++i)
    {
        const Complex z = grid.z[i];
        const double omega = grid.omega[i];
        Complex h = bandsAndTiltAt (z, omega, analog);

        if (withAutoGain)
            h *= autoGainFactor;

        if (out2 != nullptr && out2 != out)
            out2[i] = h;

        applyFiltersAt (h, z, omega, analog);
        out[i] = h;
    }
}

template <typename T>
Complex EQFilterNetwork<T>::bandsAndTiltAt (Complex z, double omega, bool analog) const noexcept
{
    Complex h { 1.0, 0.0 };

    // Bands, then tilt.
    for (int k = 0; k < 3; ++k)
    {
        const uint32_t bit = 1u << k;
        const uint32_t onMask = analog ? bandAnalogMask : bandEnableMask;

        if ((onMask & bit) == 0 || (bandIdentityMask & bit) != 0)
            continue;

        h *= analog ? analogResponseAt (bandAnalog[(size_t) k], omega)
                    : biquadResponseAt (bandSections.sections[(size_t) k], z);
    }

    if (! tiltOn)
        return h;

    if (! ecoMode)
    {
        if (analog)
        {
            h *= analogCascadeResponseAt (tiltAnalog, omega);
        }
        else
        {
            Complex tilt { 1.0, 0.0 };

            for (int j = 0; j < tiltSections.count; ++j)
                tilt *= biquadResponseAt (tiltSections.sections[(size_t) j], z);

            h *= tilt;
        }
    }
    else if (! tiltEcoUnity)
    {
        // The Eco tilt runs at the host rate: z^-k, or k times omega.
        const double divisor = (double) baseRateDivisor;
        h *= analog ? analogResponseAt (tiltEcoAnalog, divisor * omega)
                    : biquadResponseAt (tiltEcoSection, std::polar (std::abs (z), divisor * std::arg (z)));
    }

    return h;
}

template <typename T>
void EQFilterNetwork<T>::applyFiltersAt (Complex& h, Complex z, double omega, bool analog) const noexcept
{
    // High-pass: no prototype, the digital sections serve both evaluations.
    if (! hpOff)
    {
        h *= hpNormalMode ? firstOrderResponseAt (hpThirdOrder.firstOrder, z)
                                * biquadResponseAt (hpThirdOrder.secondOrder, z)
                          : biquadResponseAt (hpBumpSection, z);
    }

    if (analog)
    {
        if (lpAnalogOn)
            h *= lpSmoothMode ? analogResponseAt (lpAnalogFirstOrder, omega)
                              : analogCascadeResponseAt (lpAnalog, omega);
    }
    else if (lpDigitalOn)
    {
        if (lpSmoothMode)
            h *= firstOrderResponseAt (lpFirstOrder, z);
        else
            h *= ecoMode ? biquadResponseAt (lpEcoSection, z) : directThirdOrderResponseAt (lpThirdOrder, z);
    }
}

template <typename T>
void EQFilterNetwork<T>::MeasureKey::add (double v) noexcept
{
    if (used < capacity)
        values[used++] = v;
    else
        complete = false;
}

template <typename T>
void EQFilterNetwork<T>::MeasureKey::add (const BiquadCoefficients& c) noexcept
{
    for (const double v : { c.b0, c.b1, c.b2, c.minusA1, c.minusA2 })
        add (v);
}

template <typename T>
void EQFilterNetwork<T>::MeasureKey::add (const AnalogSection& a) noexcept
{
    for (const double v : { a.num2, a.num1, a.num0, a.den2, a.den1, a.den0 })
        add (v);
}

template <typename T>
bool EQFilterNetwork<T>::MeasureKey::matches (const MeasureKey& other) const noexcept
{
    // Bits, not values: the same bits make the same arithmetic.
    return complete && other.complete && used == other.used && std::memcmp (values, other.values, used * sizeof (double)) == 0;
}

template <typename T>
typename EQFilterNetwork<T>::MeasureKey EQFilterNetwork<T>::measureKey() const noexcept
{
    // Read in the order bandsAndTiltAt reads; a flag before each optional part, so that no two
    // different sets of sections give one key.
    MeasureKey key;
    const bool analog = analogResponse;
    key.add (sampleRate);
    key.add ((double) baseRateDivisor);
    key.add (analog ? 1.0 : 0.0);
    key.add (ecoMode ? 1.0 : 0.0);

    for (int k = 0; k < 3; ++k)
    {
        const uint32_t bit = 1u << k;
        const uint32_t onMask = analog ? bandAnalogMask : bandEnableMask;
        const bool in = (onMask & bit) != 0 && (bandIdentityMask & bit) == 0;
        key.add (in ? 1.0 : 0.0);

        if (in && analog)
            key.add (bandAnalog[(size_t) k]);
        else if (in)
            key.add (bandSections.sections[(size_t) k]);
    }

    key.add (tiltOn ? 1.0 : 0.0);

    if (tiltOn && ! ecoMode)
    {
        key.add ((double) (analog ? tiltAnalog.size() : (size_t) tiltSections.count));

        if (analog)
            for (const auto& a : tiltAnalog)
                key.add (a);
        else
            for (int j = 0; j < tiltSections.count; ++j)
                key.add (tiltSections.sections[(size_t) j]);
    }
    else if (tiltOn)
    {
        key.add (tiltEcoUnity ? 1.0 : 0.0);

        if (! tiltEcoUnity && analog)
            key.add (tiltEcoAnalog);
        else if (! tiltEcoUnity)
            key.add (tiltEcoSection);
    }

    return key;
}

template <typename T>
void EQFilterNetwork<T>::updateResponse()
{
    responseHeld = false;

    if (! autoGainOn || responseGrid.size() != cWeighting.count)
        return;

    if (legacyAutoGain)
    {
        computeResponse (responseGrid, measuredResponse.data(), nullptr, responseGrid.size(), true, analogResponse);
        autoGainFactor = 1.0 / cWeighting.weightedRms (measuredResponse.data());
        lastMeasure.valid = false;
        return;
    }

    // Most designs leave the bands and tilt as they were (a filter moved), or as the twin has
    // just measured them (the same setting designed into both): the measure is most of a design.
    const auto key = measureKey();
    const Measure* const measures[] = { &lastMeasure, measureTwin != nullptr ? &measureTwin->lastMeasure : nullptr };

    for (const auto* known : measures)
    {
        if (known != nullptr && known->valid && known->key.matches (key))
        {
            if (known != &lastMeasure)
                lastMeasure = *known;

            autoGainFactor = lastMeasure.factor;
            return;
        }
    }

    for (size_t i = 0; i < responseGrid.size(); ++i)
        measuredBeforeFilters[i] = bandsAndTiltAt (responseGrid.z[i], responseGrid.omega[i], analogResponse);

    autoGainFactor = 1.0 / cWeighting.weightedRms (measuredBeforeFilters.data());
    lastMeasure.key = key;
    lastMeasure.factor = autoGainFactor;
    lastMeasure.valid = key.complete;
}

template <typename T>
void EQFilterNetwork<T>::measureOrHoldResponse()
{
    if (deferResponseUpdate)
        responseHeld = true;
    else
        updateResponse();
}

template <typename T>
void EQFilterNetwork<T>::carryAutoGain (Stage stage, double heardBefore, double targetBefore, SwitchFade* fade, bool towardsBlock) noexcept
{
    if (instantSwitching)
        return;

    const double target = autoGainTarget();

    if (fade != nullptr)
    {
        const double ratio = heardBefore / target;

        if ((ratio == 1.0 && gainFade.restsAt (true) && appliedGain == target) || ! std::isfinite (ratio) || ratio <= 0.0)
            return;

        // The old design goes on at the gain it was heard at, the new one comes in at its own;
        // any ramp of the stage ends in this fade. In "Full" the fade hands the level of the two
        // on to the stage frame by frame, so the saturation and the filters between hear each
        // design at its own level; in "Eco", whose stages are all linear, what they hold is
        // scaled to the new factor instead.
        fade->carryGain (ratio, towardsBlock);

        if (ecoMode)
            scaleStatesAfter (stage, ratio);

        appliedGain = previousGain = target;
        gainFade.restAt (true);
        return;
    }

    // The design changed in one step; so does its factor. While the stage is still on its way
    // to a factor of before (auto gain just switched), its ramp takes the new one over instead.
    const double ratio = targetBefore / target;

    if (ratio == 1.0 || appliedGain != targetBefore || ! std::isfinite (ratio) || ratio <= 0.0)
        return;

    appliedGain = target;
    previousGain /= ratio;

    // "Eco" applies the factor after its decimator: what is on its way there was made for the
    // old factor.
    if (ecoMode)
        scaleStatesAfter (stage, ratio);
}

template <typename T>
void EQFilterNetwork<T>::scaleStatesAfter (Stage stage, double ratio) noexcept
{
    // "Eco" runs the bands, the high-pass and the low-pass at the processing rate, then the
    // engine's decimator and, at the host rate, the tilt: nothing follows the tilt but the auto
    // gain.
    if (stage == Stage::tilt)
        return;

    const auto after = [stage] (Stage s) { return (int) s > (int) stage; };

    for (int band = 0; band < 3; ++band)
    {
        if (after ((Stage) band))
        {
            bandSections.sections[(size_t) band].scaleState (ratio);
        }
    }

    if (after (Stage::highPass))
    {
        hpThirdOrder.scaleState (ratio);
        hpBumpSection.scaleState (ratio);
        hpMove.outgoing.normal.scaleState (ratio);
        hpMove.outgoing.bump.scaleState (ratio);
        hpMove.frozen.normal.scaleState (ratio);
        hpMove.frozen.bump.scaleState (ratio);
    }

    if (after (Stage::lowPass))
    {
        lpFirstOrder.scaleState (ratio);
        lpEcoSection.scaleState (ratio);
        lpMove.outgoing.smooth.scaleState (ratio);
        lpMove.outgoing.eco.scaleState (ratio);
        lpMove.frozen.smooth.scaleState (ratio);
        lpMove.frozen.eco.scaleState (ratio);
    }

    decimatorScale *= ratio;
    tiltEcoSection.scaleState (ratio);
    tiltFade.outgoing[0].scaleState (ratio);
    tiltFade.frozen[0].scaleState (ratio);
}

template <typename T>
uint32_t EQFilterNetwork<T>::hostFramesToSettleFromRest() const noexcept
{
    const uint32_t limit = settleLimit();
    uint32_t frames = 0; // at the processing rate

    for (int band = 0; band < 3; ++band)
        if ((bandEnableMask & ~bandIdentityMask & (1u << band)) != 0)
            frames = std::max (frames, bandSections.sections[(size_t) band].framesToSettle (limit));

    if (tiltOn && ! ecoMode && ! tiltUnity)
        for (int j = 0; j < tiltSections.count; ++j)
            frames = std::max (frames, tiltSections.sections[(size_t) j].framesToSettle (limit));

    // The filters judge their start against the pass band they let through.
    if (! hpOff)
        frames = std::max (frames, hpNormalMode ? std::max (hpThirdOrder.firstOrder.framesToSettle (limit, 1.0),
                                                            hpThirdOrder.secondOrder.framesToSettle (limit, 1.0))
                                                : hpBumpSection.framesToSettle (limit, 1.0));

    if (! lpOff)
        frames = std::max (frames, lpSmoothMode ? lpFirstOrder.framesToSettle (limit, 1.0)
                                                : (ecoMode ? lpEcoSection.framesToSettle (limit, 1.0)
                                                           : std::max (lpThirdOrder.factors.firstOrder.framesToSettle (limit, 1.0),
                                                                       lpThirdOrder.factors.secondOrder.framesToSettle (limit, 1.0))));

    const uint32_t divisor = std::max<uint32_t> (1, baseRateDivisor);
    uint32_t hostFrames = (frames + divisor - 1) / divisor;

    // The "Eco" tilt runs at the host rate.
    if (tiltOn && ecoMode && ! tiltEcoUnity)
        hostFrames = std::max (hostFrames, tiltEcoSection.framesToSettle (limit / divisor));

    return hostFrames;
}

template class EQFilterNetwork<double>;
template class EQFilterNetwork<S_Sample>;
