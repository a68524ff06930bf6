#pragma once

/*  How a new design for one element (a band, the tilt, the high- or low-pass) meets the hand-over
    that runs for it. Every element decides by this one rule; what each answer does to its sections
    and fades is the element's own. */

namespace handOver
{
enum class Meets
{
    none,           // no hand-over runs: the element starts one of its own, or none
    goesOn,         // switched off again, or a switch turned back as designed: the fade runs on or back
    followsInPlace, // one step of a host's ramp (or a near move while an overtaken hand-over goes
                    // out): the design coming in moves, its state carried, and the fade goes on
                    // (not under the heard blend of a ramp's step before: see Asked::blending)
    replaces,       // nothing of the design coming in has been heard yet: this one takes its place
    overtakes,      // anything else: a new hand-over from what is heard now, the running mix going
                    // out (for a ramp's step meeting the blend of the one before, a blend again)
    waits           // a far design while an overtaken hand-over still goes out, anything while an
                    // overtaken blend does, or a hand-over the element cannot take a design into:
                    // taken when it ends
};

/** What the element knows of the design asked for and of the hand-over that runs. */
struct Asked
{
    bool running = false;         // a hand-over runs for the element
    bool turnsBack = false;       // switches the element off again, or turns a switch back as designed
    bool joinable = true;         // the running hand-over is one a new design can join
    bool rampStep = false;        // stays on, one step of a host's ramp from the design coming in
    bool blending = false;        // the running fade is the short blend of a ramp's step, not a hand-over
    bool nearMove = false;        // stays on, a near move from the design coming in
    bool nothingHeardYet = false; // the fade stands at its start, towards a design (not the signal)
    bool overtaken = false;       // the running hand-over overtook another, which still goes out
};

constexpr Meets meet (const Asked& a) noexcept
{
    if (! a.running)
        return Meets::none;

    if (a.turnsBack)
        return Meets::goesOn;

    if (! a.joinable)
        return Meets::waits;

    // A ramp's step before all: a design held while it settles keeps settling as it moves. Not
    // under the short blend of the step before, once heard: the blend is what hides the step of
    // new coefficients on a carried state, so a step moved in place under it would be heard at
    // the blend's weight. It starts a blend of its own from what is heard (overtakes).
    if (a.rampStep && (! a.blending || a.nothingHeardYet))
        return Meets::followsInPlace;

    if (a.nothingHeardYet)
        return Meets::replaces;

    // A blend overtaken by a ramp's step goes out within a millisecond: whatever comes meanwhile
    // is taken at its end.
    if (a.blending && a.overtaken)
        return Meets::waits;

    if (! a.overtaken)
        return Meets::overtakes;

    return a.nearMove ? Meets::followsInPlace : Meets::waits;
}
} // namespace handOver
