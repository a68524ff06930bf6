#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/Angles.h"
#include "dsp/design/FilterDesign.h"
#include "dsp/design/HandOverRule.h"
#include "dsp/design/OperatingLimits.h"

#include <cmath>

/*  The high-pass ("Normal", "Bump") and low-pass ("Smooth", "Steep") filters. */

namespace
{
using angles::twoPi;

/** The factors the steep low-pass runs as: 1 / (s + r) and 15 / (s^2 + a s + b), the roots of
    the Bessel polynomial s^3 + 6 s^2 + 15 s + 15, each through the bilinear transform with the
    constant kb. Their product is the third-order design exactly (its M is the product of theirs). */
template <typename T>
void designBessel3Factors (FirstAndSecondOrder<T>& factors, double kb)
{
    constexpr double r = 2.32218535462609, a = 3.67781464537391, b = 6.45943269348337;

    auto& first = factors.firstOrder;
    first.b0 = first.b1 = 1.0 / (kb + r);
    first.feedback = (kb - r) / (kb + r);

    auto& second = factors.secondOrder;
    const double kb2 = kb * kb;
    const double m = kb2 + a * kb + b;
    second.b0 = second.b2 = 15.0 / m;
    second.b1 = 30.0 / m;
    second.a0 = 1.0;
    second.minusA1 = -2.0 * (b - kb2) / m;
    second.minusA2 = -(kb2 - a * kb + b) / m;
}

/** How a filter's new design takes over from its former one. */
/** More than an octave: the new design starts from rest rather than from the former one's state. */
bool isFarFilterMove (double from, double to) noexcept
{
    return std::abs (std::log2 (to / from)) > 1.0;
}

/** No more than one step of a host's ramp, a 24th of an octave: the design moves in place. */
bool isFilterRampStep (double from, double to) noexcept
{
    return std::abs (std::log2 (to / from)) <= 1.0 / 24.0;
}

enum class FilterMoveKind
{
    none,    // not moved, or in the middle of a fade: the design changes in place
    blend,   // one step of a host's ramp: the new design goes on from the former one's state, and
             // the former runs on beside it, on that same state, for a moment
    nearBy,  // an octave or less: the new design goes on from the former one's state
    far      // further: the new design starts from rest
};

/** A filter on and at rest in its mode, designed again in that mode at another frequency: its
    former design is to hand over to the new one, over `handOverFrames`, or over `blendFrames`
    for a ramp's step (`blends`, as the rule answered it). When the move starts (its fade
    restarted at that length, the path it keeps noted), the caller keeps that path and, for a far
    move, clears the filter's own. */
template <typename Move>
FilterMoveKind startsMove (Move& move,
                           bool blends,
                           bool fades,
                           bool staysInMode,
                           const SwitchFade& onOff,
                           const SwitchFade& modeFade,
                           bool secondPath,
                           double f,
                           uint32_t handOverFrames,
                           uint32_t blendFrames) noexcept
{
    if (! blends
        && (! fades || ! staysInMode || ! onOff.restsAt (true) || ! modeFade.restsAt (secondPath) || ! move.fade.restsAt (true)
            || isFilterRampStep (move.frequency, f)))
        return FilterMoveKind::none;

    move.secondPath = secondPath;
    move.outgoingFrequency = move.frequency;
    move.fade.setLength (blends ? blendFrames : handOverFrames, false);

    if (blends)
        return FilterMoveKind::blend;

    return isFarFilterMove (move.frequency, f) ? FilterMoveKind::far : FilterMoveKind::nearBy;
}

/** How a filter's design meets its fades. */
enum class FilterJoin
{
    now,       // no fade runs, or the design switches the filter off or turns a switch back
    blends,    // no fade runs, and this is one step of a host's ramp: the new design goes on from
               // the state heard, the one it leaves beside it for a moment (FilterMoveKind::blend)
    replaces,  // a move hands over, and nothing of its new design has been heard yet: this one takes its place
    inPlace,   // a move hands over, and this is one step of a host's ramp (or a near move while an
               // overtaken hand-over goes out): the new design moves, its state carried
    overtakes, // a move hands over, and this moves further: a new hand-over from what is heard now
    waits      // after the fades' end (noted in `waiting`)
};

/** A filter's design meets a move's hand-over by the rule every element follows. A switch's or a
    mode's fade takes no new design: one asked for meanwhile waits for its end, unless it switches
    the filter off or turns a switch back (on, at the frequency designed, in another mode only
    while no move hands over). A move's fade shorter than `handOverFrames` is a ramp step's blend. */
template <typename Waiting, typename Move>
FilterJoin joinsFades (bool fades,
                       Waiting& waiting,
                       const SwitchFade& onOff,
                       bool onEnd,
                       const SwitchFade& modeFade,
                       bool modeEnd,
                       const Move& move,
                       bool on,
                       int mode,
                       bool modeChanged,
                       double f,
                       uint32_t handOverFrames) noexcept
{
    const bool moving = ! move.fade.restsAt (true);

    handOver::Asked rule;
    rule.running = fades && (! onOff.restsAt (onEnd) || ! modeFade.restsAt (modeEnd) || moving);
    rule.turnsBack = ! on || (f == move.frequency && (! modeChanged || ! moving));
    rule.joinable = moving && ! modeChanged && onEnd && onOff.restsAt (onEnd) && modeFade.restsAt (modeEnd);
    // A ramp's step keeps the filter on in its mode; with no fade running, it moves the design heard.
    rule.rampStep = fades && on && onEnd && ! modeChanged && f != move.frequency && isFilterRampStep (move.frequency, f);
    rule.nearMove = ! isFarFilterMove (move.frequency, f);
    rule.nothingHeardYet = move.fade.getPosition() == 0;
    rule.overtaken = move.frozenWeight != 0.0;
    rule.blending = moving && move.fade.getLength() < handOverFrames;

    FilterJoin join = FilterJoin::waits;

    switch (handOver::meet (rule))
    {
        case handOver::Meets::none:
        case handOver::Meets::goesOn: join = FilterJoin::now; break;
        case handOver::Meets::followsInPlace: join = rule.running ? FilterJoin::inPlace : FilterJoin::blends; break;
        case handOver::Meets::replaces: join = FilterJoin::replaces; break;
        case handOver::Meets::overtakes: join = FilterJoin::overtakes; break;
        case handOver::Meets::waits: join = FilterJoin::waits; break;
    }

    waiting.waiting = join == FilterJoin::waits;

    if (waiting.waiting)
    {
        waiting.on = on;
        waiting.type = mode;
        waiting.f = f;
    }

    return join;
}

/** What a move's hand-over lets be heard now goes out as it is: the path coming in (which the
    caller copies into move.frozen) at the weight it reached and the gain it was heard at, beside
    the outgoing one. The fade starts over towards the design asked for. */
template <typename Move>
void freezeRunningMix (Move& move) noexcept
{
    auto& running = move.fade;
    const double r = running.weight();
    const double toIncoming = r * running.getBlockGain(), toOutgoing = (1.0 - r) * running.getOtherGain();
    const double level = toIncoming + toOutgoing;

    move.frozenWeight = level > 0.0 ? toIncoming / level : 0.0;
    running.restart();

    if (level != 1.0 && std::isfinite (level) && level > 0.0)
        running.carryGain (level, true);
}

/** How a filter's path coming in after a change during a move starts: for a move that started
    from rest the path runs unheard until it has settled (at most `limit`); a path that carries a
    state goes on at once. */
enum class FilterStart
{
    asBefore, // no hand-over started or changed
    fromRest, // the new path starts from rest: held until settled
    carried   // the new path carries a state: heard from the fade's start
};
} // namespace

template <typename T>
void EQFilterNetwork<T>::designHighPass (bool on, int mode, double f)
{
    const bool normal = mode != highPassBump;
    const bool switched = on == hpOff, modeChanged = normal != hpNormalMode;

    const auto join = joinsFades (fadeFarMoves, waitingHighPass, hpFade, ! hpOff, hpModeFade, ! hpNormalMode, hpMove, on, mode, modeChanged, f,
                                  SwitchFade::handOverFrames (sampleRate));

    if (join == FilterJoin::waits)
        return;

    auto start = FilterStart::asBefore;

    // Nothing of the design coming in has been heard: the new one goes on from the one still
    // heard when that is near (the incoming path's own state while an overtaken one goes out),
    // else from rest.
    if (join == FilterJoin::replaces)
    {
        const bool overtaken = hpMove.frozenWeight != 0.0;
        start = FilterStart::carried;

        if (isFarFilterMove (overtaken ? hpMove.frequency : hpMove.outgoingFrequency, f))
        {
            hpThirdOrder.clearState();
            hpBumpSection.clearState();
            start = FilterStart::fromRest;
        }
        else if (overtaken)
        {
            start = FilterStart::asBefore; // goes on as it settles
        }
        else if (hpMove.secondPath)
        {
            hpBumpSection = hpMove.outgoing.bump;
        }
        else
        {
            hpThirdOrder = hpMove.outgoing.normal;
        }
    }

    const double heardBefore = heardGain(), targetBefore = autoGainTarget();

    if (join == FilterJoin::overtakes)
    {
        freezeRunningMix (hpMove);

        if (hpMove.secondPath)
            hpMove.frozen.bump = hpBumpSection;
        else
            hpMove.frozen.normal = hpThirdOrder;

        start = FilterStart::carried;

        if (isFarFilterMove (hpMove.frequency, f))
        {
            hpThirdOrder.clearState();
            hpBumpSection.clearState();
            start = FilterStart::fromRest;
        }
    }

    // A ramp's short blend that a larger change meets becomes a whole hand-over (from its start:
    // an overtaken one has just started over).
    if (join == FilterJoin::replaces || join == FilterJoin::overtakes)
        hpMove.fade.setLengthFromStart (SwitchFade::handOverFrames (sampleRate));

    const auto hpMoveKind = startsMove (hpMove, join == FilterJoin::blends, fadeFarMoves, on && ! switched && ! modeChanged, hpFade, hpModeFade,
                                        ! normal, f, SwitchFade::handOverFrames (sampleRate), SwitchFade::framesFor (rampBlendSeconds, sampleRate));

    if (hpMoveKind != FilterMoveKind::none)
    {
        if (normal)
            hpMove.outgoing.normal = hpThirdOrder;
        else
            hpMove.outgoing.bump = hpBumpSection;

        hpMove.frozenWeight = 0.0;
        start = FilterStart::carried;

        if (hpMoveKind == FilterMoveKind::far)
        {
            hpThirdOrder.clearState();
            hpBumpSection.clearState();
            start = FilterStart::fromRest;
        }
    }

    hpOff = ! on;
    hpNormalMode = normal;

    if (instantSwitching)
    {
        hpFade.restAt (! hpOff);
        hpModeFade.restAt (! hpNormalMode);
    }

    if (on)
    {
        if (mode != highPassNormal)
        {
            // Corner above f with a quality of 0.879465: 3 dB down at f, a slight rise above it.
            designSecondOrderHighPass (hpBumpSection, f / 0.840897, 1.75893);
        }
        else
        {
            // Third-order Butterworth: a first-order and a second-order (quality 1) section at f.
            designFirstOrderHighPass (hpThirdOrder.firstOrder, f);
            designSecondOrderHighPass (hpThirdOrder.secondOrder, f, 2.0);
        }

        hpMove.frequency = f;
    }

    // A design from rest settles unheard, judged against the pass band the filter lets through.
    if (start == FilterStart::fromRest)
        hpMove.fade.holdFor (normal ? std::max (hpThirdOrder.firstOrder.framesToSettle (settleLimit(), 1.0),
                                                hpThirdOrder.secondOrder.framesToSettle (settleLimit(), 1.0))
                                    : hpBumpSection.framesToSettle (settleLimit(), 1.0));
    else if (start == FilterStart::carried)
        hpMove.fade.holdFor (0);

    measureOrHoldResponse();

    // Auto gain measuring the whole response moves with the filter's fades.
    SwitchFade* const fade = switched ? &hpFade : (modeChanged ? &hpModeFade : (hpMove.fade.restsAt (true) ? nullptr : &hpMove.fade));
    carryAutoGain (Stage::highPass, heardBefore, targetBefore, fade, fade == &hpFade ? on : (fade == &hpModeFade ? ! normal : true));
}

template <typename T>
void EQFilterNetwork<T>::designLowPass (bool on, int mode, double f)
{
    const bool smooth = mode != lowPassSteep;
    const bool switched = on != lpDigitalOn, modeChanged = smooth != lpSmoothMode;

    const auto join = joinsFades (fadeFarMoves, waitingLowPass, lpFade, lpDigitalOn, lpModeFade, ! lpSmoothMode, lpMove, on, mode,
                                  modeChanged, operatingLimits::atLowestDesignFrequency (f), SwitchFade::handOverFrames (sampleRate));

    if (join == FilterJoin::waits)
        return;

    const double designed = operatingLimits::atLowestDesignFrequency (f);
    const auto clearPaths = [this] {
        lpFirstOrder.clearState();
        lpEcoSection.clearState();
        lpThirdOrder.clearState();
    };
    auto start = FilterStart::asBefore;

    if (join == FilterJoin::replaces)
    {
        const bool overtaken = lpMove.frozenWeight != 0.0;
        start = FilterStart::carried;

        if (isFarFilterMove (overtaken ? lpMove.frequency : lpMove.outgoingFrequency, designed))
        {
            clearPaths();
            start = FilterStart::fromRest;
        }
        else if (overtaken)
        {
            start = FilterStart::asBefore; // goes on as it settles
        }
        else if (! lpMove.secondPath)
        {
            lpFirstOrder = lpMove.outgoing.smooth;
        }
        else if (ecoMode)
        {
            lpEcoSection = lpMove.outgoing.eco;
        }
        else
        {
            lpThirdOrder = lpMove.outgoing.steep;
        }
    }

    const double heardBefore = heardGain(), targetBefore = autoGainTarget();

    if (join == FilterJoin::overtakes)
    {
        freezeRunningMix (lpMove);

        if (! lpMove.secondPath)
            lpMove.frozen.smooth = lpFirstOrder;
        else if (ecoMode)
            lpMove.frozen.eco = lpEcoSection;
        else
            lpMove.frozen.steep = lpThirdOrder;

        start = FilterStart::carried;

        if (isFarFilterMove (lpMove.frequency, designed))
        {
            clearPaths();
            start = FilterStart::fromRest;
        }
    }

    if (join == FilterJoin::replaces || join == FilterJoin::overtakes)
        lpMove.fade.setLengthFromStart (SwitchFade::handOverFrames (sampleRate));

    const auto lpMoveKind = startsMove (lpMove, join == FilterJoin::blends, fadeFarMoves, on && ! switched && ! modeChanged, lpFade, lpModeFade,
                                        ! smooth, f, SwitchFade::handOverFrames (sampleRate), SwitchFade::framesFor (rampBlendSeconds, sampleRate));

    if (lpMoveKind != FilterMoveKind::none)
    {
        if (smooth)
            lpMove.outgoing.smooth = lpFirstOrder;
        else if (ecoMode)
            lpMove.outgoing.eco = lpEcoSection;
        else
            lpMove.outgoing.steep = lpThirdOrder;

        lpMove.frozenWeight = 0.0;
        start = FilterStart::carried;

        if (lpMoveKind == FilterMoveKind::far)
        {
            clearPaths();
            start = FilterStart::fromRest;
        }
    }

    lpAnalogOn = lpDigitalOn = on;
    lpSmoothMode = smooth;

    if (instantSwitching)
        lpModeFade.restAt (! lpSmoothMode);

    if (on)
    {
        f = operatingLimits::atLowestDesignFrequency (f); // the prototypes divide by it
        const double k = bilinearConstant (f);
        const double w = twoPi * f * sampleRate;

        if (mode == lowPassSmooth)
        {
            designFirstOrderLowPass (lpFirstOrder, f);
            lpAnalogFirstOrder = { 0.0, 1.0, 1.0 / w, 1.0 };
        }
        else if (ecoMode)
        {
            // Second-order Bessel low-pass, 3 dB down at 1 rad/s.
            lpAnalog.resize (1);
            designFromPrototype (lpEcoSection,
                                 lpAnalog[0],
                                 0.0,
                                 0.0,
                                 1.0,
                                 0.6180339891312989,
                                 1.3616541291362856,
                                 1.0,
                                 f,
                                 sampleRate);
        }
        else
        {
            // Third-order Bessel 15 / (s^3 + 6 s^2 + 15 s + 15), its 3 dB point moved onto f.
            auto& s = lpThirdOrder;
            s.a0 = 1.0;

            if (f < 0.5)
            {
                const double kb = 1.7556723686812092 * k;
                const double kb2 = kb * kb;
                const double kb3 = kb2 * kb;
                const double m = kb3 + 6.0 * kb2 + 15.0 * kb + 15.0;
                s.b0 = 15.0 / m;
                s.b1 = 45.0 / m;
                s.b2 = 45.0 / m;
                s.b3 = 15.0 / m;
                s.minusA1 = (3.0 * kb3 + 6.0 * kb2 - 15.0 * kb - 45.0) / m;
                s.minusA2 = (-3.0 * kb3 + 6.0 * kb2 + 15.0 * kb - 45.0) / m;
                s.minusA3 = (kb3 - 6.0 * kb2 + 15.0 * kb - 15.0) / m;
                designBessel3Factors (s.factors, kb);
            }
            else
            {
                s.b0 = 1.0;
                s.b1 = s.b2 = s.b3 = s.minusA1 = s.minusA2 = s.minusA3 = 0.0;
                s.factors.firstOrder.copyCoefficientsFrom (FirstOrderCoefficients());
                s.factors.secondOrder.setIdentity();
            }

            lpAnalog.resize (2); // within the capacity reserved at construction
            makeBessel3Prototype (lpAnalog[0], lpAnalog[1]);

            for (auto& a : lpAnalog)
            {
                a.num2 /= w * w;
                a.den2 /= w * w;
                a.num1 /= w;
                a.den1 /= w;
            }
        }

        lpMove.frequency = f;
    }

    // A design from rest settles unheard, judged against the pass band the filter lets through.
    if (start == FilterStart::fromRest)
    {
        const uint32_t limit = settleLimit();
        const auto& steep = lpThirdOrder.factors;
        lpMove.fade.holdFor (smooth ? lpFirstOrder.framesToSettle (limit, 1.0)
                                    : (ecoMode ? lpEcoSection.framesToSettle (limit, 1.0)
                                               : std::max (steep.firstOrder.framesToSettle (limit, 1.0),
                                                           steep.secondOrder.framesToSettle (limit, 1.0))));
    }
    else if (start == FilterStart::carried)
    {
        lpMove.fade.holdFor (0);
    }

    measureOrHoldResponse();

    // Auto gain measuring the whole response moves with the filter's fades.
    SwitchFade* const fade = switched ? &lpFade : (modeChanged ? &lpModeFade : (lpMove.fade.restsAt (true) ? nullptr : &lpMove.fade));
    carryAutoGain (Stage::lowPass, heardBefore, targetBefore, fade, fade == &lpFade ? on : (fade == &lpModeFade ? ! smooth : true));
}

template void EQFilterNetwork<double>::designHighPass (bool, int, double);
template void EQFilterNetwork<S_Sample>::designHighPass (bool, int, double);
template void EQFilterNetwork<double>::designLowPass (bool, int, double);
template void EQFilterNetwork<S_Sample>::designLowPass (bool, int, double);
