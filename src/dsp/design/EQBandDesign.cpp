#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/Angles.h"
#include "dsp/design/EQModelLaws.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/design/HandOverRule.h"
#include "dsp/design/OperatingLimits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

/*  The three bands under the network's EQ model, and the low band's lag. */

namespace
{
using angles::twoPi;

/** Both lag sections become a second-order all-pass at twice the low band's frequency, or the
    identity where that lies at or above half the rate the lag runs at. */
template <typename T>
void designLag (BiquadCascade<T>& lag, double x)
{
    BiquadCoefficients allPass;

    if (x < 0.5)
    {
        const double q = 0.5773502691896257;
        const double alpha = std::sin (twoPi * x) / (2.0 * q);
        const double c = std::cos (twoPi * x);
        allPass.b0 = (1.0 - alpha) / (1.0 + alpha);
        allPass.b1 = -2.0 * c / (1.0 + alpha);
        allPass.b2 = 1.0;
        allPass.a0 = 1.0;
        allPass.minusA1 = 2.0 * c / (1.0 + alpha);
        allPass.minusA2 = -(1.0 - alpha) / (1.0 + alpha);
    }

    for (int i = 0; i < lag.count; ++i)
        lag.sections[(size_t) i].copyCoefficientsFrom (allPass);
}

} // namespace

template <typename T>
bool EQFilterNetwork<T>::isFarMove (const BandParams& from, const BandParams& to, bool otherModel) noexcept
{
    constexpr double farOctaves = 1.0, farDecibels = 6.0;

    return otherModel || from.type != to.type || std::abs (std::log2 (to.frequency / from.frequency)) > farOctaves
           || std::abs (20.0 * std::log10 (to.gain / from.gain)) > farDecibels;
}

template <typename T>
bool EQFilterNetwork<T>::selectModel (int builtInModel, const juce::String& customText)
{
    model = builtInModel;

    if (customText.isEmpty())
        return true;

    if (! scope.compile (customText))
        return false;

    model = eqModelCustom;
    return true;
}

template <typename T>
bool EQFilterNetwork<T>::selectCompiledModel (int builtInModel, const CompiledExpression::Ptr& custom)
{
    model = builtInModel;

    if (custom == nullptr)
        return true;

    if (! scope.take (custom))
        return false;

    model = eqModelCustom;
    return true;
}

template <typename T>
void EQFilterNetwork<T>::selectModelOf (const EQFilterNetwork& other)
{
    model = other.model;

    if (model == eqModelCustom)
        scope.use (other.scope.expression);
}

template <typename T>
bool EQFilterNetwork<T>::isRampStep (const BandParams& from, const BandParams& to) noexcept
{
    constexpr double stepOctaves = 1.0 / 24.0, stepDecibels = 0.25;

    return from.type == to.type && std::abs (std::log2 (to.frequency / from.frequency)) <= stepOctaves
           && std::abs (20.0 * std::log10 (to.gain / from.gain)) <= stepDecibels;
}

template <typename T>
void EQFilterNetwork<T>::designBand (int band, int type, bool off, double f, double gain)
{
    if (band < 0 || band > 2)
        return;

    const uint32_t bit = 1u << band;
    const bool wasOn = (bandAnalogMask & bit) != 0;
    auto& waiting = waitingBands[band];
    auto& section = bandSections.sections[(size_t) band];
    f = operatingLimits::atLowestDesignFrequency (f);
    const BandParams asked { type, f, gain };
    const BandParams before = scope.bandParams[band];
    const bool otherModel = bandModels[band] != model;

    // What the design changes, and how that meets the chain's hand-over in progress (ChainFade).
    const bool switchedOn = ! wasOn && ! off;
    const bool moved = wasOn && ! off
                       && (otherModel || before.type != type || before.frequency != f || before.gain != gain);
    const bool changes = fadeFarMoves && (switchedOn || (wasOn && off) || moved);
    // A flat band stood still: whatever it becomes starts from rest and is held until settled, as
    // one switched on. A host ramp's first step away from 0 dB stays a ramp's step: held while it
    // settles (little, for a step that small), it then blends in over a millisecond as any step
    // does, and the ramp's next steps move it in place meanwhile.
    const bool stoodStill = wasOn && (bandFlatMask & bit) != 0;
    const bool rampStep = moved && ! otherModel && isRampStep (before, asked);
    const bool restarts = switchedOn || (moved && (stoodStill || isFarMove (before, asked, otherModel)));
    using handOver::Meets;
    Meets meets = Meets::none;

    if (changes)
    {
        meets = meetChain (band, ! off, asked, rampStep, ! restarts);

        if (meets == Meets::waits)
        {
            waiting = { true, ! off, type, f, gain };
            return;
        }
    }

    waiting.waiting = false;
    const double heardBefore = heardGain(), targetBefore = autoGainTarget();
    ChainSide leaving;

    if (meets == Meets::goesOn)
        takeChainInto (leaving);
    else if (changes)
        beginChainChange (meets, rampStep);

    if (off)
    {
        // The section keeps its coefficients; switching the band on again redesigns it.
        bandAnalogMask &= ~bit;
        bandEnableMask &= ~bit;

        // Out of the chain (its state goes out with the chain that is leaving), it rests at zero.
        if (changes)
        {
            section.clearState();
            chainFade.settledAt[band] = chainFade.clock;
        }
    }
    else
    {
        bandModels[band] = model;
        bandAnalogMask |= bit;
        bandEnableMask |= bit;
        scope.currentBand = band;
        scope.sampleRate = sampleRate;
        scope.bandParams[band] = asked;

        auto& prototype = bandAnalog[(size_t) band];

        if (model == eqModelCustom)
        {
            // The band changes only where the expression installs a filter into it.
            scope.evaluateForBand (bandSections, bandAnalog, bandPrototypeOnlyMask);
        }
        else if (band == 1 || type != 0)
        {
            const double narrow = band == 1 && type == 1 ? 1.4142135623730951 : 1.0;
            designPeak (section, prototype, gain, bellQ (model, gain) * narrow, f, sampleRate);

            // A bell at or above half the rate cannot be realised digitally and passes the signal
            // through; in "Live" its skirt below half the rate still comes from the correction
            // kernel, so its prototype must stay in the analog target.
            if (section.isIdentity() && ! prototype.isIdentity())
                bandPrototypeOnlyMask |= bit;
            else
                bandPrototypeOnlyMask &= ~bit;
        }
        else if (band == 0)
        {
            designModelLowShelf (model, section, prototype, gain, f, sampleRate);
            bandPrototypeOnlyMask &= ~bit;
        }
        else
        {
            // A high shelf at 0.39 of the rate or above is left out of both evaluations.
            designModelHighShelf (model, section, prototype, gain, f, sampleRate);
            bandPrototypeOnlyMask &= ~bit;
        }

        if (changes && meets != Meets::goesOn)
        {
            // Far, the band starts from rest; near, it goes on from its state. Replacing a design
            // nothing has been heard of, it goes on from the design still heard when that is near.
            const auto& out = chainFade.outgoing;
            const bool nearOutgoing = chainFade.frozenWeight == 0.0 && (out.bandRun & bit) != 0 && ! out.bands[band].isIdentity()
                                      && ! isFarMove (out.bandParams[band], asked, out.bandModel[band] != model);
            const bool fromOutgoing = meets == Meets::replaces && nearOutgoing;
            const bool fromRest = meets == Meets::replaces ? ! nearOutgoing : ((meets != Meets::followsInPlace && restarts) || stoodStill);

            if (fromOutgoing)
                section.copyStateFrom (out.bands[band]);
            else if (fromRest)
                section.clearState();

            if (fromRest || fromOutgoing)
                chainFade.settledAt[band] = chainFade.clock + (fromRest ? section.framesToSettle (settleLimit()) : 0u);
        }

        // The lag runs at the host rate: sampleRate / baseRateDivisor.
        if (band == 0 && ! ecoMode && lagOn)
            designLag (lagSections, 2.0 * baseRateDivisor * f);
    }

    if (band == 0 && ! ecoMode)
    {
        const bool active = lagOn && (bandAnalogMask & 1u) != 0;

        // A lag coming back into effect starts from rest rather than from stale memories.
        if (active && lagInactive && lagSections.count > 0)
            lagSections.clearState();

        lagInactive = ! active;

        if (instantSwitching)
            lagFade.restAt (! lagInactive);
    }

    if (! off && gain > 1.0)
        bandBoostMask |= bit;
    else
        bandBoostMask &= ~bit;

    // A custom model may install into any band, so every band's mark is taken anew.
    const uint32_t flatBefore = bandFlatMask;
    bandIdentityMask = 0;
    bandFlatMask = 0;

    for (int k = 0; k < 3; ++k)
    {
        const auto& s = bandSections.sections[(size_t) k];

        if ((bandPrototypeOnlyMask & (1u << k)) != 0)
            continue;

        if (s.isIdentity())
            bandIdentityMask |= 1u << k;
        else if (s.flatnessBound() <= BiquadCoefficients::flatTolerance)
            bandFlatMask |= 1u << k;
    }

    // Another band the custom model took out of flat starts from rest too (the band designed has
    // done so above; turned back, the chain on its way out comes back with its own states).
    if (meets != Meets::goesOn)
    {
        const uint32_t leftFlat = flatBefore & ~bandFlatMask & bandEnableMask & ~(changes ? bit : 0u);

        for (int k = 0; k < 3; ++k)
        {
            if ((leftFlat & (1u << k)) == 0)
                continue;

            auto& s = bandSections.sections[(size_t) k];
            s.clearState();

            if (changes)
                chainFade.settledAt[k] = chainFade.clock + s.framesToSettle (settleLimit());
        }
    }

    if (meets == Meets::goesOn)
        turnChainBack (leaving);
    else if (changes && (meets != Meets::followsInPlace || stoodStill))
        holdChainUntilSettled();

    measureOrHoldResponse();

    // The chain's fade mixes at its end: in "Eco" only the stages after the bands hold what the
    // former factor was heard at.
    carryAutoGain (chainFading() ? Stage::band2 : (Stage) band, heardBefore, targetBefore, chainFading() ? &chainFade.fade : nullptr, true);
}

template <typename T>
handOver::Meets EQFilterNetwork<T>::meetChain (int element, bool on, const BandParams& asked, bool rampStep, bool nearMove) const noexcept
{
    handOver::Asked rule;
    rule.running = chainFading();
    rule.turnsBack = rule.running && chainFade.frozenWeight == 0.0 && chainReturnsTo (chainFade.outgoing, element, on, asked);
    // A ramp's next step meets the blend of the one before, once heard: taken in place while the
    // two designs mix, its own change of coefficients would be heard.
    rule.blending = chainFade.fade.getPosition() != 0 && chainFade.fade.getLength() < SwitchFade::handOverFrames (sampleRate);
    rule.stepsNeverInAHeardMix = true;
    rule.rampStep = rampStep;
    rule.nearMove = nearMove;
    rule.nothingHeardYet = chainFade.fade.getPosition() == 0;
    rule.overtaken = chainFade.frozenWeight != 0.0;
    return handOver::meet (rule);
}

template <typename T>
bool EQFilterNetwork<T>::chainReturnsTo (const ChainSide& side, int element, bool on, const BandParams& asked) const noexcept
{
    for (int k = 0; k < (ecoMode ? 3 : 4); ++k)
    {
        const bool band = k < 3;
        bool isOn = band ? ((bandAnalogMask >> k) & 1u) != 0 : tiltOn;
        BandParams p = band ? scope.bandParams[k] : tiltFade.params;
        int32_t m = band ? bandModels[k] : 0;

        if (k == element)
        {
            isOn = on;
            p = asked;
            m = band ? model : 0;
        }

        const bool sideOn = band ? ((side.bandOn >> k) & 1u) != 0 : side.tiltOn;

        if (isOn != sideOn)
            return false;

        if (! isOn)
            continue;

        const BandParams& q = band ? side.bandParams[k] : side.tiltParams;

        if (p.type != q.type || p.frequency != q.frequency || p.gain != q.gain || (band && m != side.bandModel[k]))
            return false;
    }

    return true;
}

template <typename T>
void EQFilterNetwork<T>::takeChainInto (ChainSide& side) const noexcept
{
    for (int k = 0; k < 3; ++k)
        side.bands[k] = k < bandSections.count ? bandSections.sections[(size_t) k] : StateVariableSection<T>();

    for (int j = 0; j < 3; ++j)
        side.tilt[j] = j < tiltSections.count ? tiltSections.sections[(size_t) j] : StateVariableSection<T>();

    const uint32_t on = bandEnableMask & 7u;
    side.bandRun = on & ~bandIdentityMask & ~bandFlatMask;
    side.bandFollow = on & bandIdentityMask;
    side.bandBoost = side.bandRun & bandBoostMask;
    side.tiltRun = ! ecoMode && tiltOn && ! tiltUnity && tiltSections.count >= 3 ? 7u : 0u;
    side.tiltBoost = side.tiltRun & tiltBoostMask;

    for (int k = 0; k < 3; ++k)
    {
        side.bandParams[k] = scope.bandParams[k];
        side.bandModel[k] = bandModels[k];
    }

    side.bandOn = bandAnalogMask & 7u;
    side.tiltParams = tiltFade.params;
    side.tiltOn = tiltOn;
    side.tiltFlat = tiltUnity;
}

template <typename T>
void EQFilterNetwork<T>::beginChainChange (handOver::Meets meets, bool rampStep) noexcept
{
    using handOver::Meets;
    auto& running = chainFade.fade;

    if (meets == Meets::none || (meets == Meets::followsInPlace && ! chainFading()))
    {
        // The chain as heard goes out, beside the chain designed from now on (for a ramp's step,
        // for a moment, on the same states).
        takeChainInto (chainFade.outgoing);
        chainFade.frozenWeight = 0.0;
        chainFade.clock = 0;
        std::fill (std::begin (chainFade.settledAt), std::end (chainFade.settledAt), 0u);
        running.setLength (rampStep ? SwitchFade::framesFor (rampBlendSeconds, sampleRate) : SwitchFade::handOverFrames (sampleRate), true);
        running.restart();
        return;
    }

    if (meets == Meets::overtakes)
    {
        // What is heard now goes out as it is: the chain that was coming in, at the weight it
        // reached (and the gain it was heard at), frozen beside the one it was replacing.
        const double r = running.weight();
        const double toChain = r * running.getBlockGain(), toOutgoing = (1.0 - r) * running.getOtherGain();
        const double level = toChain + toOutgoing;

        takeChainInto (chainFade.frozen);
        chainFade.frozenWeight = level > 0.0 ? toChain / level : 0.0;
        running.restart();

        if (level != 1.0 && std::isfinite (level) && level > 0.0)
            running.carryGain (level, true);
    }

    // A ramp's short blend that a larger change meets becomes a whole hand-over; a ramp's step
    // that meets it blends again.
    if (meets == Meets::replaces || meets == Meets::overtakes)
        running.setLengthFromStart (meets == Meets::overtakes && rampStep ? SwitchFade::framesFor (rampBlendSeconds, sampleRate)
                                                                          : SwitchFade::handOverFrames (sampleRate));
}

template <typename T>
void EQFilterNetwork<T>::holdChainUntilSettled() noexcept
{
    auto& c = chainFade;

    if (c.fade.getPosition() != 0)
        return;

    const uint32_t until = *std::max_element (std::begin (c.settledAt), std::end (c.settledAt));
    c.fade.holdFor (until > c.clock ? until - c.clock : 0u);
}

template <typename T>
void EQFilterNetwork<T>::turnChainBack (ChainSide& leaving) noexcept
{
    // Every element is back at the design on its way out: that chain, with its states, runs on
    // as the one designed, and the fade runs back from where it stands.
    auto& c = chainFade;

    for (int k = 0; k < 3 && k < bandSections.count; ++k)
        bandSections.sections[(size_t) k] = c.outgoing.bands[k];

    if (! ecoMode)
        for (int j = 0; j < 3 && j < tiltSections.count; ++j)
            tiltSections.sections[(size_t) j] = c.outgoing.tilt[j];

    c.outgoing = leaving;
    c.fade.reverse();

    for (auto& at : c.settledAt)
        at = c.clock;
}

template <typename T>
uint32_t EQFilterNetwork<T>::bandsToRestart (const EQFilterNetwork& next) const noexcept
{
    uint32_t restart = 0;

    for (int band = 0; band < 3; ++band)
    {
        const uint32_t bit = 1u << band;

        if ((next.bandAnalogMask & bit) != 0
            && ((bandAnalogMask & bit) == 0 || isFarMove (scope.bandParams[band], next.scope.bandParams[band], model != next.model)))
            restart |= bit;
    }

    return restart | bandsLeavingFlat (next);
}

template <typename T>
uint32_t EQFilterNetwork<T>::bandsLeavingFlat (const EQFilterNetwork& next) const noexcept
{
    return bandFlatMask & (bandAnalogMask & 7u) & ~next.bandFlatMask & next.bandEnableMask & 7u;
}

template <typename T>
double EQFilterNetwork<T>::bellQ (int model, double gain)
{
    const double d = lawDecibels (gain);

    switch (model)
    {
        case eqModelAmerican:
        {
            const double x = std::abs (d);
            return x < 12.0 ? -0.002288 * x * x + 0.063053 * x + 0.186417 : 0.008141 * x + 0.515889;
        }

        case eqModelBritish:
            return gain >= 1.0 ? 0.00012728 * d * d + 0.017518 * d + 0.222419
                               : -0.004191 * d * d - 0.180095 * d + 0.174721;

        case eqModelGerman:
            return 0.266052 + 0.001504 * d * d - 1.662596e-06 * d * d * d * d;

        case eqModelSoviet:
            return sovietQ (gain, 0.75, 0.5);

        case eqModelJapanese:
        {
            // Rises to 1 at 4 dB of boost and stays there; for a cut, 1 at 1 dB and wider below.
            const double k = 0.010203040506070809;
            const double c = std::exp ((gain >= 1.0 ? 4.0 : 1.0) * 0.1151292546497023);
            const double g = gain >= 1.0 ? std::min (std::max (gain, 1.01), c) : std::max (1.0 / gain, 1.01);
            return std::sqrt ((k * (g * g - c * c) + c * (g * g - 1.0)) / ((c * c - 1.0) * g));
        }

        default:
            return 0.5;
    }
}

template bool EQFilterNetwork<double>::isFarMove (const BandParams&, const BandParams&, bool) noexcept;
template bool EQFilterNetwork<S_Sample>::isFarMove (const BandParams&, const BandParams&, bool) noexcept;
template bool EQFilterNetwork<double>::isRampStep (const BandParams&, const BandParams&) noexcept;
template bool EQFilterNetwork<S_Sample>::isRampStep (const BandParams&, const BandParams&) noexcept;
template bool EQFilterNetwork<double>::selectModel (int, const juce::String&);
template bool EQFilterNetwork<S_Sample>::selectModel (int, const juce::String&);
template bool EQFilterNetwork<double>::selectCompiledModel (int, const CompiledExpression::Ptr&);
template bool EQFilterNetwork<S_Sample>::selectCompiledModel (int, const CompiledExpression::Ptr&);
template void EQFilterNetwork<double>::selectModelOf (const EQFilterNetwork<double>&);
template void EQFilterNetwork<S_Sample>::selectModelOf (const EQFilterNetwork<S_Sample>&);
template void EQFilterNetwork<double>::designBand (int, int, bool, double, double);
template void EQFilterNetwork<double>::takeChainInto (ChainSide&) const noexcept;
template void EQFilterNetwork<S_Sample>::takeChainInto (ChainSide&) const noexcept;
template handOver::Meets EQFilterNetwork<double>::meetChain (int, bool, const BandParams&, bool, bool) const noexcept;
template void EQFilterNetwork<double>::beginChainChange (handOver::Meets, bool) noexcept;
template void EQFilterNetwork<double>::holdChainUntilSettled() noexcept;
template void EQFilterNetwork<double>::turnChainBack (ChainSide&) noexcept;
template handOver::Meets EQFilterNetwork<S_Sample>::meetChain (int, bool, const BandParams&, bool, bool) const noexcept;
template void EQFilterNetwork<S_Sample>::beginChainChange (handOver::Meets, bool) noexcept;
template void EQFilterNetwork<S_Sample>::holdChainUntilSettled() noexcept;
template void EQFilterNetwork<S_Sample>::turnChainBack (ChainSide&) noexcept;
template void EQFilterNetwork<S_Sample>::designBand (int, int, bool, double, double);
template uint32_t EQFilterNetwork<double>::bandsToRestart (const EQFilterNetwork<double>&) const noexcept;
template uint32_t EQFilterNetwork<S_Sample>::bandsToRestart (const EQFilterNetwork<S_Sample>&) const noexcept;
template uint32_t EQFilterNetwork<double>::bandsLeavingFlat (const EQFilterNetwork<double>&) const noexcept;
template uint32_t EQFilterNetwork<S_Sample>::bandsLeavingFlat (const EQFilterNetwork<S_Sample>&) const noexcept;
template double EQFilterNetwork<double>::bellQ (int, double);
template double EQFilterNetwork<S_Sample>::bellQ (int, double);
