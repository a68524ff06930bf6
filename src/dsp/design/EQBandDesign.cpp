#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/Angles.h"
#include "dsp/design/EQModelLaws.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/design/HandOverRule.h"
#include "dsp/design/OperatingLimits.h"

#include <algorithm>
#include <cmath>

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
    const bool wasFading = (bandFadeMask & bit) != 0;
    auto& waiting = waitingBands[band];
    auto& fade = bandFades[band];
    auto& section = bandSections.sections[(size_t) band];
    f = operatingLimits::atLowestDesignFrequency (f);
    const BandParams asked { type, f, gain };
    const BandParams before = scope.bandParams[band];
    const bool otherModel = fade.model != model;

    // How the design meets the band's hand-over in progress (BandFade).
    using handOver::Meets;
    Meets meets = Meets::none;
    const uint32_t blendFrames = SwitchFade::framesFor (rampBlendSeconds, sampleRate);
    const bool blending = wasFading && fade.fade.getLength() == blendFrames;
    bool rampStepInBlend = false;

    if (wasFading)
    {
        const bool plain = fade.frozenWeight == 0.0 && ! fade.towardsDry;
        const bool sameDesign = ! otherModel && before.type == type && before.frequency == f && before.gain == gain;
        const bool staysOn = wasOn && ! off;

        handOver::Asked rule;
        rule.running = true;
        rule.turnsBack = (off && ! wasOn) || (plain && ! wasOn && sameDesign) || (plain && wasOn && off && fade.outgoing.isIdentity());
        rule.rampStep = staysOn && ! otherModel && isRampStep (before, asked);
        // The same design again (a host's value that did not move the design) changes nothing.
        rule.blending = blending && ! sameDesign;
        rampStepInBlend = rule.rampStep && rule.blending;
        rule.nearMove = staysOn && ! isFarMove (before, asked, otherModel);
        rule.nothingHeardYet = (wasOn || fade.towardsDry) && fade.fade.getPosition() == 0;
        rule.overtaken = fade.frozenWeight != 0.0;
        meets = handOver::meet (rule);
    }

    if (meets == Meets::waits)
    {
        waiting = { true, ! off, type, f, gain };
        return;
    }

    waiting.waiting = false;
    const double heardBefore = heardGain(), targetBefore = autoGainTarget();
    const uint32_t boostedBefore = bandBoostMask & bit;
    const bool sectionWasDry = fade.towardsDry;

    if (meets == Meets::overtakes)
    {
        // What is heard now goes out as it is: the design that was coming in, at the weight it
        // reached (and the gain it was heard at), frozen beside the one it was replacing.
        auto& running = fade.fade;
        const double r = running.weight();
        const double toSection = r * running.getBlockGain(), toOutgoing = (1.0 - r) * running.getOtherGain();
        const double level = toSection + toOutgoing;

        fade.frozen = sectionWasDry ? StateVariableSection<T>() : section;
        fade.frozenWeight = level > 0.0 ? toSection / level : 0.0;
        fade.outgoingBoosts = fade.outgoingBoosts || (! sectionWasDry && fade.sectionBoosts);
        running.restart();

        if (level != 1.0 && std::isfinite (level) && level > 0.0)
            running.carryGain (level, true);
    }

    // A ramp's short blend that a larger change meets becomes a whole hand-over; one that the
    // ramp's next step meets starts again as a blend.
    const bool blendsAgain = rampStepInBlend && meets == Meets::overtakes;

    if (meets == Meets::replaces || meets == Meets::overtakes)
        fade.fade.setLengthFromStart (blendsAgain ? blendFrames : SwitchFade::handOverFrames (sampleRate));

    if (off)
    {
        // The section keeps its coefficients; switching the band on again redesigns it. Switched
        // off, it fades out against the signal as it passes by, unless it passed it unchanged;
        // then it rests at zero. A band in the middle of a fade heads for the signal from what is
        // heard; one switched on a moment ago turns back where it stands.
        bandAnalogMask &= ~bit;
        bandEnableMask &= ~bit;

        if (meets == Meets::replaces || meets == Meets::overtakes)
        {
            // The signal itself needs no settling.
            fade.towardsDry = true;
            fade.sectionBoosts = false;
            fade.fade.holdFor (0);
            section.clearState();
        }
        else if (fadeFarMoves && wasOn && ! wasFading)
        {
            if ((bandIdentityMask & bit) == 0)
            {
                fade.outgoing = StateVariableSection<T>();
                fade.fade.restAt (true);
                fade.sectionBoosts = boostedBefore != 0;
                fade.outgoingBoosts = false;
                fade.frozenWeight = 0.0;
                fade.towardsDry = false;
                bandFadeMask |= bit;
                bandFadeBoostMask = (bandFadeBoostMask & ~bit) | boostedBefore;
            }
            else
            {
                section.clearState();
            }
        }
    }
    else
    {
        // Switched on, the band fades in from the signal as it passed by; moved, from its old
        // design, which runs on meanwhile. A near move carries the state over to the new design
        // (the fade hides what little the change stirs up); a far one starts it from rest.
        const bool switchedOn = ! wasOn;
        const bool moved = ! switchedOn
                           && (otherModel || before.type != type || before.frequency != f || before.gain != gain);
        // A ramp's step follows at once, its state carried, as every step of a ramp in the
        // middle of a hand-over does: a hand-over for each would be heard late. Under a deep cut
        // the state is many times the output, so the output of the new coefficients on it still
        // jumps: the design it leaves runs on beside it, on the same state, for a millisecond.
        const bool rampStep = moved && ! otherModel && isRampStep (before, asked);
        const bool fades = fadeFarMoves && ! wasFading && (switchedOn || (moved && ! rampStep));
        const bool blends = fadeFarMoves && ! wasFading && rampStep;
        const bool restarts = switchedOn || (moved && isFarMove (before, asked, otherModel));
        bool sectionKeptState = false;

        if (fades || blends)
        {
            fade.outgoing = switchedOn ? StateVariableSection<T>() : section;
            fade.outgoingParams = before;
            fade.outgoingModel = fade.model;
            fade.outgoingBoosts = ! switchedOn && boostedBefore != 0;
            fade.frozenWeight = 0.0;
            fade.towardsDry = false;
            bandFadeBoostMask = (bandFadeBoostMask & ~bit) | (switchedOn ? 0u : boostedBefore);
        }
        else if (meets == Meets::replaces)
        {
            // Nothing of the design this replaces has been heard: the new one goes on from the
            // design still heard, when that is a near one, else from rest.
            const bool fromOutgoing = ! sectionWasDry && fade.frozenWeight == 0.0 && ! fade.outgoing.isIdentity()
                                      && ! isFarMove (fade.outgoingParams, asked, fade.outgoingModel != model);

            if (fromOutgoing)
                section.copyStateFrom (fade.outgoing);
            else
                section.clearState();

            sectionKeptState = fromOutgoing;

            fade.towardsDry = false;
        }
        else if (meets == Meets::overtakes)
        {
            if (sectionWasDry || restarts)
                section.clearState();

            fade.towardsDry = false;
        }

        fade.model = model;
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

        if (fades || blends)
        {
            if (restarts)
                section.clearState();

            fade.fade.setLength (blends ? SwitchFade::framesFor (rampBlendSeconds, sampleRate) : SwitchFade::handOverFrames (sampleRate), false);
            fade.fade.restart();
            bandFadeMask |= bit;
        }

        // Any start from rest settles unheard before the fade begins.
        const bool fromRest = (fades && restarts) || (meets == Meets::replaces && ! sectionKeptState)
                              || (meets == Meets::overtakes && (sectionWasDry || restarts));

        if (fromRest)
            fade.fade.holdFor (section.framesToSettle (settleLimit()));
        else if (meets == Meets::replaces)
            fade.fade.holdFor (0);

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

    if ((bandFadeMask & bit) != 0)
    {
        if (! off)
            fade.sectionBoosts = (bandBoostMask & bit) != 0;

        bandFadeBoostMask = (bandFadeBoostMask & ~bit) | (fade.sectionBoosts || fade.outgoingBoosts ? bit : 0u);
    }

    // A custom model may install into any band, so every band's mark is taken anew.
    bandIdentityMask = 0;

    for (int k = 0; k < 3; ++k)
        if (bandSections.sections[(size_t) k].isIdentity() && (bandPrototypeOnlyMask & (1u << k)) == 0)
            bandIdentityMask |= 1u << k;

    if (! deferResponseUpdate)
        updateResponse();

    carryAutoGain ((Stage) band, heardBefore, targetBefore, (bandFadeMask & bit) != 0 ? &fade.fade : nullptr,
                   (bandEnableMask & bit) != 0 || fade.towardsDry);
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

    return restart;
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
template void EQFilterNetwork<double>::selectModelOf (const EQFilterNetwork<double>&);
template void EQFilterNetwork<S_Sample>::selectModelOf (const EQFilterNetwork<S_Sample>&);
template void EQFilterNetwork<double>::designBand (int, int, bool, double, double);
template void EQFilterNetwork<S_Sample>::designBand (int, int, bool, double, double);
template uint32_t EQFilterNetwork<double>::bandsToRestart (const EQFilterNetwork<double>&) const noexcept;
template uint32_t EQFilterNetwork<S_Sample>::bandsToRestart (const EQFilterNetwork<S_Sample>&) const noexcept;
template double EQFilterNetwork<double>::bellQ (int, double);
template double EQFilterNetwork<S_Sample>::bellQ (int, double);
