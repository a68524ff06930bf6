#pragma once

#include "dsp/design/FilterSections.h"
#include "dsp/engine/Arithmetic.h"
#include "dsp/engine/SampleTypes.h"

#include <cstddef>

/*  Running filter sections over samples, in place, the way every stage of the filter network
    does it. Sections with fixed coefficients (the saturation stages' filters) run in direct
    form I with the feedback coefficients stored negated, so every term is added; the sections
    that controls move (bands, tilt, lag, high- and low-pass but the third-order one) keep the
    state of a state-variable filter between blocks, which carries over from one set of
    coefficients to the next. While their coefficients stay they run in direct form wherever
    their form allows (FilterSections.h), on their integrators elsewhere.

    Each runner holds the section's state in locals for the whole run and stores it back once at
    the end. In direct form the newest output's term is added last: the recursion from one output
    to the next then waits for one multiply and one add only (one fused multiply-add in the wide
    form). On S_Sample both channels run with their own state under the same coefficients, and
    each channel's result is bit-identical to the double runner on that channel alone. Nothing
    here allocates.

    runSection, runCascade and processSample take the arithmetic of an instruction form
    (dsp/engine/Arithmetic.h), for stage code that is itself compiled in both forms.
    processSection and processCascade run the form chosen at load, as the stages do.
*/

/** y = (b0 x + b1 x1 + b2 x2 + minusA2 y2) + minusA1 y1, then the history moves on. */
template <typename Arith, typename T>
inline T directFormStep (double b0, double b1, double b2, double c1, double c2, T x, T& x1, T& x2, T& y1, T& y2) noexcept
{
    const T y = Arith::multiplyAdd (y1, c1, Arith::multiplyAdd (y2, c2, Arith::multiplyAdd (x2, b2, Arith::multiplyAdd (x1, b1, x * b0))));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

template <typename Arith, typename T>
inline void runSection (BiquadSection<T>& section, T* samples, int count) noexcept
{
    const double b0 = section.b0, b1 = section.b1, b2 = section.b2;
    const double c1 = section.minusA1, c2 = section.minusA2;
    T x1 = section.x1, x2 = section.x2, y1 = section.y1, y2 = section.y2;

    for (int i = 0; i < count; ++i)
        samples[i] = directFormStep<Arith> (b0, b1, b2, c1, c2, samples[i], x1, x2, y1, y2);

    section.x1 = x1;
    section.x2 = x2;
    section.y1 = y1;
    section.y2 = y2;
}

/** y = b0 x + b1 x1 + feedback y1 */
template <typename Arith, typename T>
inline void runSection (FirstOrderSection<T>& section, T* samples, int count) noexcept
{
    const double b0 = section.b0, b1 = section.b1, c1 = section.feedback;
    T x1 = section.x1, y1 = section.y1;

    for (int i = 0; i < count; ++i)
    {
        const T x = samples[i];
        const T y = Arith::multiplyAdd (y1, c1, Arith::multiplyAdd (x1, b1, x * b0));
        x1 = x;
        y1 = y;
        samples[i] = y;
    }

    section.x1 = x1;
    section.y1 = y1;
}

//==================================================================================================
// Sections that controls move keep a state-variable filter's state across coefficient changes
// (FilterSections.h): a new set continues from the signals the integrators hold, and while a set
// stays the section may run in direct form on a history. Each runner first brings the section's
// form up to date with its coefficients, which costs a comparison while they stay.

template <typename Section>
inline const auto& currentForm (Section& section) noexcept
{
    if (! section.form.isMadeFrom (section))
        section.form.makeFrom (section);

    return section.form;
}

/** A history belongs to the coefficients its form was made from: it goes back to the
    integrators before a new form replaces that one. */
template <typename T>
inline const StateVariableForm& currentForm (StateVariableSection<T>& section) noexcept
{
    if (! section.form.isMadeFrom (section))
    {
        section.leaveHistory();
        section.form.makeFrom (section);
    }

    return section.form;
}

/** y = direct x + out1 band + out2 low; then both integrators move on. */
template <typename Arith, typename T>
inline T processSample (const StateVariableForm& f, T& band, T& low, T x) noexcept
{
    const T y = Arith::multiplyAdd (low, f.out2, Arith::multiplyAdd (band, f.out1, x * f.direct));
    const T newBand = Arith::multiplyAdd (band, f.a11, Arith::multiplyAdd (low, f.a12, x * f.in1));
    low = Arith::multiplyAdd (band, f.a21, Arith::multiplyAdd (low, f.a22, x * f.in2));
    band = newBand;
    return y;
}

/** y = direct x + out low; low' = a low + in x. */
template <typename Arith, typename T>
inline T processSample (const FirstOrderForm& f, T& low, T x) noexcept
{
    const T y = Arith::multiplyAdd (low, f.out, x * f.direct);
    low = Arith::multiplyAdd (low, f.a, x * f.in);
    return y;
}

/** A state-variable section over one block, on its integrators. */
template <typename Arith, typename T>
struct IntegratorRun
{
    StateVariableForm f;
    T band {}, low {};

    /** The section's form is up to date (currentForm) before it is loaded. */
    void load (StateVariableSection<T>& section) noexcept
    {
        f = section.form;
        section.leaveHistory();
        band = section.band;
        low = section.low;
    }

    T step (T x) noexcept { return processSample<Arith> (f, band, low, x); }

    void store (StateVariableSection<T>& section) const noexcept
    {
        section.band = band;
        section.low = low;
    }
};

/** A state-variable section over one block whose form runs it in direct form, on a history
    that stays in the section while its coefficients do. */
template <typename Arith, typename T>
struct DirectRun
{
    double b0, b1, b2, c1, c2; // all set by load
    T x1, x2, y1, y2;

    void load (StateVariableSection<T>& section) noexcept
    {
        section.enterHistory();
        b0 = section.b0;
        b1 = section.b1;
        b2 = section.b2;
        c1 = section.minusA1;
        c2 = section.minusA2;
        x1 = section.x1;
        x2 = section.x2;
        y1 = section.y1;
        y2 = section.y2;
    }

    T step (T x) noexcept { return directFormStep<Arith> (b0, b1, b2, c1, c2, x, x1, x2, y1, y2); }

    void store (StateVariableSection<T>& section) const noexcept
    {
        section.x1 = x1;
        section.x2 = x2;
        section.y1 = y1;
        section.y2 = y2;
    }
};

/** K sections in series, in one pass over the samples: each sample goes through the first
    section, then the second and so on, with the same arithmetic as K runs one after another.
    The K recursions do not wait on each other from one sample to the next, so the processor
    works on them side by side. */
template <typename Run, int K, typename T>
inline void runInOnePass (StateVariableSection<T>* const* sections, T* samples, int count) noexcept
{
    if (count <= 0)
        return;

    Run runs[K];

    for (int s = 0; s < K; ++s)
        runs[s].load (*sections[s]);

    for (int i = 0; i < count; ++i)
    {
        T x = samples[i];

        for (int s = 0; s < K; ++s)
            x = runs[s].step (x);

        samples[i] = x;
    }

    for (int s = 0; s < K; ++s)
        runs[s].store (*sections[s]);
}

template <typename Arith, int K, typename T>
inline void runSectionsInOnePass (StateVariableSection<T>* const* sections, bool direct, T* samples, int count) noexcept
{
    if (direct)
        runInOnePass<DirectRun<Arith, T>, K> (sections, samples, count);
    else
        runInOnePass<IntegratorRun<Arith, T>, K> (sections, samples, count);
}

/** `numSections` sections in series, up to three of one form at a time in one pass. */
template <typename Arith, typename T>
inline void runSectionsInSeries (StateVariableSection<T>* const* sections, int numSections, T* samples, int count) noexcept
{
    if (count <= 0)
        return;

    constexpr int most = 32; // the longest cascade; a longer run goes on in a second call
    bool direct[most];

    if (numSections > most)
    {
        runSectionsInSeries<Arith> (sections, most, samples, count);
        runSectionsInSeries<Arith> (sections + most, numSections - most, samples, count);
        return;
    }

    for (int s = 0; s < numSections; ++s)
        direct[s] = currentForm (*sections[s]).runsDirect;

    for (int first = 0; first < numSections;)
    {
        int k = 1;

        while (k < 3 && first + k < numSections && direct[first + k] == direct[first])
            ++k;

        if (k == 3)
            runSectionsInOnePass<Arith, 3> (sections + first, direct[first], samples, count);
        else if (k == 2)
            runSectionsInOnePass<Arith, 2> (sections + first, direct[first], samples, count);
        else
            runSectionsInOnePass<Arith, 1> (sections + first, direct[first], samples, count);

        first += k;
    }
}

template <typename Arith, typename T>
inline void runSection (StateVariableSection<T>& section, T* samples, int count) noexcept
{
    StateVariableSection<T>* const one[1] = { &section };
    runSectionsInSeries<Arith> (one, 1, samples, count);
}

template <typename Arith, typename T>
inline void runSection (StateVariableFirstOrder<T>& section, T* samples, int count) noexcept
{
    const FirstOrderForm f = currentForm (section);
    T low = section.low;

    for (int i = 0; i < count; ++i)
        samples[i] = processSample<Arith> (f, low, samples[i]);

    section.low = low;
}

/** The first `count` sections of the cascade, first to last. */
template <typename Arith, typename T>
inline void runCascade (BiquadCascade<T>& cascade, T* samples, int count) noexcept
{
    for (int s = 0; s < cascade.count; ++s)
        runSection<Arith> (cascade.sections[(size_t) s], samples, count);
}

/** A first-order section followed by a second-order one, in one pass: the same arithmetic as
    the two runs one after the other, with the two recursions side by side. */
template <typename Arith, typename Run, typename T>
inline void runInOnePass (StateVariableFirstOrder<T>& first, StateVariableSection<T>& second, T* samples, int count) noexcept
{
    if (count <= 0)
        return;

    const FirstOrderForm f1 = currentForm (first);
    T low1 = first.low;
    Run run;
    run.load (second);

    for (int i = 0; i < count; ++i)
        samples[i] = run.step (processSample<Arith> (f1, low1, samples[i]));

    first.low = low1;
    run.store (second);
}

template <typename Arith, typename T>
inline void runSectionsInOnePass (StateVariableFirstOrder<T>& first, StateVariableSection<T>& second, T* samples, int count) noexcept
{
    if (currentForm (second).runsDirect)
        runInOnePass<Arith, DirectRun<Arith, T>> (first, second, samples, count);
    else
        runInOnePass<Arith, IntegratorRun<Arith, T>> (first, second, samples, count);
}

template <typename Arith, typename T, typename Section>
inline void runSection (Section& section, SampleBlock<T>& block) noexcept
{
    runSection<Arith> (section, block.frames, block.count);
}

/** One sample through a section, for the feedback loops that need each output before the next
    input exists; the same arithmetic as the block runners. */
template <typename Arith, typename T>
inline T processSample (BiquadSection<T>& section, T x) noexcept
{
    return directFormStep<Arith> (section.b0, section.b1, section.b2, section.minusA1, section.minusA2, x,
                                  section.x1, section.x2, section.y1, section.y2);
}

template <typename Arith, typename T>
inline T processSample (FirstOrderSection<T>& section, T x) noexcept
{
    const T y = Arith::multiplyAdd (section.y1, section.feedback, Arith::multiplyAdd (section.x1, section.b1, x * section.b0));
    section.x1 = x;
    section.y1 = y;
    return y;
}

//==================================================================================================
// In the form chosen at load (defined for double and S_Sample).

template <typename T>
void processSection (BiquadSection<T>& section, T* samples, int count) noexcept;

template <typename T>
void processSection (FirstOrderSection<T>& section, T* samples, int count) noexcept;

template <typename T>
void processSection (StateVariableSection<T>& section, T* samples, int count) noexcept;

template <typename T>
void processSection (StateVariableFirstOrder<T>& section, T* samples, int count) noexcept;

/** The first `count` sections of the cascade, first to last. */
template <typename T>
void processCascade (BiquadCascade<T>& cascade, T* samples, int count) noexcept;

/** Any of the sections above over a block. */
template <typename Section, typename T>
inline void processSection (Section& section, SampleBlock<T>& block) noexcept
{
    processSection (section, block.frames, block.count);
}

template <typename T>
inline void processCascade (BiquadCascade<T>& cascade, SampleBlock<T>& block) noexcept
{
    processCascade (cascade, block.frames, block.count);
}

//==================================================================================================
/** A section left out of the signal path (an exact identity, or a tilt at 0 dB): the samples
    stay as they are while the state follows them, so that a later design continues from the
    recent signal. The integrators run on the samples as the section would; an exact identity
    has no frequency of its own and comes to rest on the newest sample instead. */
template <typename Arith, typename T>
inline void followSignal (StateVariableSection<T>& section, const T* samples, int count) noexcept
{
    if (count <= 0)
        return;

    if (section.isIdentity())
    {
        section.settleAt (samples[count - 1]);
        return;
    }

    const StateVariableForm f = currentForm (section);
    section.leaveHistory();
    T band = section.band, low = section.low;

    for (int i = 0; i < count; ++i)
        processSample<Arith> (f, band, low, samples[i]);

    section.band = band;
    section.low = low;
}
