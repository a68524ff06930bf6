#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/design/HandOverRule.h"

#include <algorithm>
#include <cmath>

/*  The tilt: "Normal" turns the spectrum around the centre, "V-shape" moves both ends together
    and keeps the centre at 0 dB. "Eco" networks run it as one section at the host rate, all
    others as three sections spread over two decades around the centre. */

namespace
{
/** Scales a section and its prototype by a flat gain. */
void scaleSection (BiquadCoefficients& section, AnalogSection& prototype, double k) noexcept
{
    section.b0 *= k;
    section.b1 *= k;
    section.b2 *= k;
    prototype.num2 *= k;
    prototype.num1 *= k;
    prototype.num0 *= k;
}

/** Sets the bits of the three tilt sections, leaving any other bit as it is. */
uint32_t withTiltBits (uint32_t mask, uint32_t bits) noexcept
{
    return (mask & ~7u) | bits;
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::designTilt (bool on, int type, double f, double gain)
{
    auto& tilt = tiltFade;
    bool startsFromRest = false;

    // Outside "Eco" the tilt hands over with the bands, as one chain (ChainFade).
    const bool chained = fadeFarMoves && ! ecoMode;
    const BandParams asked { type, f, gain };
    const bool moved = on && tiltOn && (tilt.params.type != type || tilt.params.frequency != f || tilt.params.gain != gain);
    const bool fromUnity = moved && tiltUnity;
    const bool chainChanges = chained && (on != tiltOn || moved);
    const bool rampStep = moved && ! fromUnity && isRampStep (tilt.params, asked);
    const bool restarts = on && (! tiltOn || fromUnity || (moved && isFarMove (tilt.params, asked, false)));
    using handOver::Meets;
    Meets meets = Meets::none;
    ChainSide leaving;

    if (chainChanges)
    {
        meets = meetChain (3, on, asked, rampStep, ! restarts);

        if (meets == Meets::waits)
        {
            waitingTilt = { true, on, type, f, gain };
            return;
        }
    }

    if (tiltFading())
    {
        // As a band's design meets its hand-over (BandFade): a switch turned back, as designed,
        // runs the fade back; a ramp's step moves the cascade coming in, its state carried; a
        // design for a cascade nothing has been heard of yet takes its place; anything else
        // starts a new hand-over from what is heard, unless one was overtaken already.
        const BandParams asked { type, f, gain };
        const bool plain = tilt.frozenWeight == 0.0 && ! tilt.towardsDry;
        const bool sameDesign = tilt.params.type == type && tilt.params.frequency == f && tilt.params.gain == gain;

        // While an overtaken hand-over goes out, only a ramp's step moves the cascade in place;
        // a larger move waits for it.
        handOver::Asked rule;
        rule.running = true;
        rule.turnsBack = (! on && ! tiltOn) || (! on && plain && tilt.outgoingIsDry) || (on && ! tiltOn && plain && sameDesign);
        rule.rampStep = on && tiltOn && isRampStep (tilt.params, asked);
        rule.blending = tilt.fade.getPosition() != 0 && tilt.fade.getLength() < SwitchFade::handOverFrames (hostSampleRate());
        rule.nearMove = rule.rampStep;
        rule.nothingHeardYet = tiltFadeTowardsBlock() && tilt.fade.getPosition() == 0;
        rule.overtaken = tilt.frozenWeight != 0.0;

        const auto meets = handOver::meet (rule);
        const bool replaces = meets == handOver::Meets::replaces;
        const bool overtakes = meets == handOver::Meets::overtakes;

        if (meets == handOver::Meets::waits)
        {
            waitingTilt = { true, on, type, f, gain };
            return;
        }

        // A ramp's short blend that a larger change meets becomes a whole hand-over.
        if (replaces || overtakes)
            tilt.fade.setLengthFromStart (SwitchFade::handOverFrames (hostSampleRate()));

        const auto eachSection = [this] (auto&& visit) {
            if (ecoMode)
                visit (tiltEcoSection, tiltFade.outgoing[0], tiltFade.frozen[0]);
            else
                for (int j = 0; j < 3 && j < tiltSections.count; ++j)
                    visit (tiltSections.sections[(size_t) j], tiltFade.outgoing[j], tiltFade.frozen[j]);
        };

        if (overtakes)
        {
            // What is heard goes out as it is: the cascade coming in, at the weight it reached
            // and the gain it was heard at, frozen beside the former one.
            auto& running = tilt.fade;
            const double r = running.weight();
            const double toTilt = r * running.getBlockGain(), toOutgoing = (1.0 - r) * running.getOtherGain();
            const double level = toTilt + toOutgoing;

            tilt.frozenIsDry = tilt.towardsDry || (ecoMode ? tiltEcoUnity : tiltUnity);
            tilt.frozenBoostMask = tilt.frozenIsDry ? 0u : (tiltBoostMask & 7u);
            tilt.frozenWeight = level > 0.0 ? toTilt / level : 0.0;
            eachSection ([] (StateVariableSection<T>& section, StateVariableSection<T>&, StateVariableSection<T>& frozen) { frozen = section; });
            running.restart();

            if (level != 1.0 && std::isfinite (level) && level > 0.0)
                running.carryGain (level, true);
        }

        if (! on && (replaces || overtakes))
        {
            // To the signal itself, which needs no settling.
            tilt.towardsDry = true;
            tilt.fade.holdFor (0);
            eachSection ([] (StateVariableSection<T>& section, StateVariableSection<T>&, StateVariableSection<T>&) { section.clearState(); });
        }
        else if (replaces)
        {
            // Nothing of the cascade this replaces has been heard: the new one goes on from the
            // one still heard when that is near, else from rest.
            const bool fromOutgoing = tilt.frozenWeight == 0.0 && ! tilt.towardsDry && ! tilt.outgoingIsDry
                                      && ! isFarMove (tilt.outgoingParams, asked, false);

            eachSection ([fromOutgoing] (StateVariableSection<T>& section, StateVariableSection<T>& outgoing, StateVariableSection<T>&) {
                if (fromOutgoing)
                    section.copyStateFrom (outgoing);
                else
                    section.clearState();
            });

            tilt.towardsDry = false;
            startsFromRest = ! fromOutgoing;
            tilt.fade.holdFor (0);
        }
        else if (overtakes)
        {
            // A near move goes on from the cascade coming in, as frozen; anything else from rest.
            const bool fromIncoming = ! tilt.frozenIsDry && tiltOn && ! isFarMove (tilt.params, asked, false);

            if (! fromIncoming)
                eachSection ([] (StateVariableSection<T>& section, StateVariableSection<T>&, StateVariableSection<T>&) { section.clearState(); });

            tilt.towardsDry = false;
            startsFromRest = ! fromIncoming;
        }
    }

    waitingTilt.waiting = false;
    const double heardBefore = heardGain(), targetBefore = autoGainTarget();

    if (meets == Meets::goesOn)
        takeChainInto (leaving);
    else if (chainChanges)
        beginChainChange (meets, rampStep);

    // As a band's (see BandFade): back on, from rest against the dry signal; moved, against the
    // former design, from rest when far, with the state carried over when near; off, out
    // against the dry signal. In the middle of a fade a switch turns it back where it stands,
    // and a move carries the state over.
    if (fadeFarMoves && ecoMode && ! tiltFading())
    {
        const auto& before = tilt.params;
        const bool moved = on && tiltOn && (before.type != type || before.frequency != f || before.gain != gain);
        const bool movedFar = moved && isFarMove (before, { type, f, gain }, false);

        // At 0 dB the sections were left out and hold an old state: leaving it, they start from
        // rest against the dry signal, as when switched on.
        const bool fromUnity = moved && (ecoMode ? tiltEcoUnity : tiltUnity);

        // A ramp's step follows at once, its state carried.
        const bool rampStep = moved && ! fromUnity && isRampStep (before, { type, f, gain });

        if (on != tiltOn || moved)
        {
            // A ramp's step goes on from the state, the section it leaves running on beside it
            // for a millisecond: under a deep cut the new coefficients on that state would step.
            tilt.fade.setLength (rampStep ? SwitchFade::framesFor (rampBlendSeconds, hostSampleRate()) : SwitchFade::handOverFrames (hostSampleRate()), true);

            tilt.outgoingIsDry = ! moved || fromUnity;
            tilt.outgoingParams = before;
            tilt.outgoingBoostMask = tilt.outgoingIsDry ? 0u : tiltBoostMask;

            if (! tilt.outgoingIsDry)
            {
                if (ecoMode)
                    tilt.outgoing[0] = tiltEcoSection;
                else
                    for (int j = 0; j < 3 && j < tiltSections.count; ++j)
                        tilt.outgoing[j] = tiltSections.sections[(size_t) j];
            }

            if (on && (! moved || movedFar || fromUnity))
            {
                tiltSections.clearState();
                tiltEcoSection.clearState();
                startsFromRest = true;
            }

            if (on)
                tilt.fade.restart();
        }
    }

    tiltOn = on;

    if (on && ecoMode)
    {
        const double k = (double) baseRateDivisor;
        const double hostF = f * k;
        const double hostRate = sampleRate / k;

        if (type != tiltNormal)
        {
            // A bell cutting the centre by the gain, lifted by the gain: 1 at the centre, the
            // gain far from it.
            designPeak (tiltEcoSection, tiltEcoAnalog, 1.0 / gain, 0.3172, hostF, hostRate);
            scaleSection (tiltEcoSection, tiltEcoAnalog, gain);
        }
        else
        {
            // 1 / gain at DC, gain at high frequencies, exactly 1 at the centre.
            const double d = std::abs (20.0 * std::log10 (gain));
            const double q = 0.329508 - 5.905308e-06 * d - 0.0001241861 * d * d;
            const double p = std::sqrt (gain) / q;
            designFromPrototype (tiltEcoSection, tiltEcoAnalog, gain, p, 1.0, 1.0, p, gain, hostF, hostRate);
        }

        tiltEcoUnity = gain == 1.0;
    }
    else if (on)
    {
        if (tiltSections.count != 3 || tiltAnalog.size() != 3)
        {
            tiltSections.setSize (3);
            tiltAnalog.assign (3, AnalogSection());
        }

        auto& sections = tiltSections.sections;

        if (type != tiltNormal)
        {
            // Two shelves a decade either side move the ends by gain^2; the bell at the centre
            // cancels what the shelves leave there, so the whole prototype is 1 at f.
            const double s = gain * gain;
            const double shelfQ = 0.33499999999999996;
            designLowShelf (sections[0], tiltAnalog[0], s, shelfQ, f / 10.0, sampleRate);
            designHighShelf (sections[2], tiltAnalog[2], s, shelfQ, 10.0 * f, sampleRate);

            // 6.910670527957231 = 1 / shelfQ^2 - 2: g is 1 / |low shelf prototype at f|^2.
            const double t = 100.0 * 6.910670527957231 * gain;
            const double g = (10000.0 * s + 1.0 + t) / (s * (s + 10000.0 + t));
            const double qa = bellQ (eqModelAmerican, g);
            const double qb = bellQ (eqModelBritish, g);
            const double q = gain > 1.0 ? qa + qb : (qa + qb) / 2.0;
            designPeak (sections[1], tiltAnalog[1], g, q, f, sampleRate);

            tiltBoostMask = withTiltBits (tiltBoostMask, gain > 1.0 ? 5u : 2u);
        }
        else
        {
            // Three shelves of the gain, each centred on 1: gain^-1.5 at DC to gain^1.5 at the top.
            const double shelfQ = 0.428762;
            const double root = std::sqrt (gain);
            designLowShelf (sections[0], tiltAnalog[0], 1.0 / gain, shelfQ, f / 10.0, sampleRate);
            scaleSection (sections[0], tiltAnalog[0], root);
            designHighShelf (sections[1], tiltAnalog[1], gain, shelfQ, f, sampleRate);
            scaleSection (sections[1], tiltAnalog[1], 1.0 / root);
            designHighShelf (sections[2], tiltAnalog[2], gain, shelfQ, 10.0 * f, sampleRate);
            scaleSection (sections[2], tiltAnalog[2], 1.0 / root);

            tiltBoostMask = withTiltBits (tiltBoostMask, gain > 1.0 ? 4u : 1u);
        }

        tiltUnity = gain == 1.0;
    }

    if (on)
        tilt.params = { type, f, gain };

    if (chainChanges && meets != Meets::goesOn)
    {
        // Far, switched on or leaving 0 dB, the cascade starts from rest; near, it goes on from
        // its state. Replacing a cascade nothing has been heard of, it goes on from the cascade
        // still heard when that is near.
        const auto& out = chainFade.outgoing;
        const bool nearOutgoing = chainFade.frozenWeight == 0.0 && on && out.tiltOn && ! out.tiltFlat && ! isFarMove (out.tiltParams, asked, false);
        const bool fromOutgoing = meets == Meets::replaces && nearOutgoing;
        const bool fromRest = on && (meets == Meets::replaces ? ! nearOutgoing : (meets != Meets::followsInPlace && restarts));
        uint32_t settle = 0;

        for (int j = 0; j < 3 && j < tiltSections.count; ++j)
        {
            auto& section = tiltSections.sections[(size_t) j];

            if (fromOutgoing)
                section.copyStateFrom (out.tilt[j]);
            else if (fromRest || ! on)
                section.clearState();

            if (fromRest && ! tiltUnity)
                settle = std::max (settle, section.framesToSettle (settleLimit()));
        }

        if (fromRest || fromOutgoing || ! on)
            chainFade.settledAt[3] = chainFade.clock + settle;
    }

    if (meets == Meets::goesOn)
        turnChainBack (leaving);
    else if (chainChanges && meets != Meets::followsInPlace)
        holdChainUntilSettled();

    // As a band's: a cascade from rest settles unheard before its fade begins (at 0 dB nothing
    // runs, so nothing settles).
    if (startsFromRest)
    {
        uint32_t hold = 0;
        const bool unity = ecoMode ? tiltEcoUnity : tiltUnity;

        if (ecoMode && ! unity)
            hold = tiltEcoSection.framesToSettle ((uint32_t) (0.15 * sampleRate / (double) baseRateDivisor));
        else if (! unity)
            for (int j = 0; j < 3 && j < tiltSections.count; ++j)
                hold = std::max (hold, tiltSections.sections[(size_t) j].framesToSettle (settleLimit()));

        tilt.fade.holdFor (hold);
    }

    measureOrHoldResponse();

    if (chained)
        carryAutoGain (Stage::tilt, heardBefore, targetBefore, chainFading() ? &chainFade.fade : nullptr, true);
    else
        carryAutoGain (Stage::tilt, heardBefore, targetBefore, tiltFading() ? &tilt.fade : nullptr, tiltFadeTowardsBlock());
}

template void EQFilterNetwork<double>::designTilt (bool, int, double, double);
template void EQFilterNetwork<S_Sample>::designTilt (bool, int, double, double);
