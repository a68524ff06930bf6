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
                    // out): the design coming in moves, its state carried, and the fade goes on.
                    // With none running, the design moves, its state carried, and the one it
                    // leaves runs on beside it, on the same state, for a moment: under a deep cut
                    // the state is many times the output, so new coefficients on it alone step
    replaces,       // nothing of the design coming in has been heard yet: this one takes its place
    overtakes,      // anything else: a new hand-over from what is heard now, the running mix going
                    // out (for a ramp's step meeting the heard blend of the one before, a blend)
    waits           // a far design while an overtaken hand-over still goes out, a hand-over the
                    // element cannot take a design into, or a ramp's step while the short blend
                    // of the step before still runs: taken when it ends
};

/** What the element knows of the design asked for and of the hand-over that runs. */
struct Asked
{
    bool running = false;         // a hand-over runs for the element
    bool turnsBack = false;       // switches the element off again, or turns a switch back as designed
    bool joinable = true;         // the running hand-over is one a new design can join
    bool rampStep = false;        // stays on, one step of a host's ramp from the design coming in
                                  // (with no hand-over running, from the design heard)
    bool nearMove = false;        // stays on, a near move from the design coming in
    bool nothingHeardYet = false; // the fade stands at its start, towards a design (not the signal)
    bool overtaken = false;       // the running hand-over overtook another, which still goes out
    bool blending = false;        // the running hand-over is a ramp step's short blend
    bool stepsNeverInAHeardMix = false; // the element never moves a design heard in a mix in place: a
                                        // ramp's step under a heard blend blends again, under a heard
                                        // hand-over it waits
};

constexpr Meets meet (const Asked& a) noexcept
{
    if (! a.running)
        return a.rampStep ? Meets::followsInPlace : Meets::none;

    if (a.turnsBack)
        return Meets::goesOn;

    if (! a.joinable)
        return Meets::waits;

    // A ramp's step before all: a design held while it settles keeps settling as it moves.
    // Within a blend the step would be heard as it is: an element that can starts a blend of its
    // own from what is heard; any other waits, the blend being over in a moment. Within a heard
    // hand-over the design coming in moves in place, at the fade's weight, unless the element
    // lets it wait for the fade's end.
    if (a.rampStep)
    {
        if (a.blending)
            return a.stepsNeverInAHeardMix && ! a.overtaken ? Meets::overtakes : Meets::waits;

        return a.stepsNeverInAHeardMix && ! a.nothingHeardYet ? Meets::waits : Meets::followsInPlace;
    }

    if (a.nothingHeardYet)
        return Meets::replaces;

    // A blend that overtook another goes out within a millisecond: anything else waits for it.
    if (a.blending && a.overtaken)
        return Meets::waits;

    if (! a.overtaken)
        return Meets::overtakes;

    // While an overtaken hand-over goes out, a near move follows in place, unless the element
    // never moves a design heard in a mix: then it waits for the fade's end.
    return a.nearMove && ! a.stepsNeverInAHeardMix ? Meets::followsInPlace : Meets::waits;
}
} // namespace handOver
