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
    overtakes,      // anything else: a new hand-over from what is heard now, the running mix going out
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
    // Within a blend the step would be heard as it is; the blend is over in a moment.
    if (a.rampStep)
        return a.blending ? Meets::waits : Meets::followsInPlace;

    if (a.nothingHeardYet)
        return Meets::replaces;

    if (! a.overtaken)
        return Meets::overtakes;

    return a.nearMove ? Meets::followsInPlace : Meets::waits;
}
} // namespace handOver
