#pragma once

#include "dsp/design/FilterSections.h"
#include "dsp/engine/Arithmetic.h"
#include "dsp/engine/SampleTypes.h"

#include <cstddef>

/*  Running filter sections over samples, in place, the one way every stage of the filter network
    does it: direct form I with the feedback coefficients stored negated, so every term is added.

    Each runner holds the section's state in locals for the whole run and stores it back once at
    the end. The newest output's term is added last: the recursion from one output to the next
    then waits for one multiply and one add only (one fused multiply-add in the wide form), and
    the sections run as fast as that chain. On S_Sample both channels run with their own state
    under the same coefficients, and each channel's result is bit-identical to the double runner
    on that channel alone. Nothing here allocates.

    runSection, runCascade and processSample take the arithmetic of an instruction form
    (dsp/engine/Arithmetic.h), for stage code that is itself compiled in both forms.
    processSection and processCascade run the form chosen at load, as the stages do.
*/

/** y = (b0 x + b1 x1 + b2 x2 + minusA2 y2) + minusA1 y1 */
template <typename Arith, typename T>
inline void runSection (BiquadSection<T>& section, T* samples, int count) noexcept
{
    const double b0 = section.b0, b1 = section.b1, b2 = section.b2;
    const double c1 = section.minusA1, c2 = section.minusA2;
    T x1 = section.x1, x2 = section.x2, y1 = section.y1, y2 = section.y2;

    for (int i = 0; i < count; ++i)
    {
        const T x = samples[i];
        const T y = Arith::multiplyAdd (y1, c1, Arith::multiplyAdd (y2, c2, Arith::multiplyAdd (x2, b2, Arith::multiplyAdd (x1, b1, x * b0))));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = y;
    }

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

/** y = (b0 x + b1 x1 + b2 x2 + b3 x3 + minusA3 y3 + minusA2 y2) + minusA1 y1 */
template <typename Arith, typename T>
inline void runSection (ThirdOrderSection<T>& section, T* samples, int count) noexcept
{
    const double b0 = section.b0, b1 = section.b1, b2 = section.b2, b3 = section.b3;
    const double c1 = section.minusA1, c2 = section.minusA2, c3 = section.minusA3;
    T x1 = section.x1, x2 = section.x2, x3 = section.x3;
    T y1 = section.y1, y2 = section.y2, y3 = section.y3;

    for (int i = 0; i < count; ++i)
    {
        const T x = samples[i];
        const T feedForward = Arith::multiplyAdd (x3, b3, Arith::multiplyAdd (x2, b2, Arith::multiplyAdd (x1, b1, x * b0)));
        const T y = Arith::multiplyAdd (y1, c1, Arith::multiplyAdd (y2, c2, Arith::multiplyAdd (y3, c3, feedForward)));
        x3 = x2;
        x2 = x1;
        x1 = x;
        y3 = y2;
        y2 = y1;
        y1 = y;
        samples[i] = y;
    }

    section.x1 = x1;
    section.x2 = x2;
    section.x3 = x3;
    section.y1 = y1;
    section.y2 = y2;
    section.y3 = y3;
}

/** K second-order sections in series, in one pass over the samples: each sample goes through the
    first section, then the second and so on, with the same arithmetic as K runs one after
    another. The K recursions do not wait on each other from one sample to the next, so the
    processor works on them side by side. */
template <typename Arith, int K, typename T>
inline void runSectionsInOnePass (BiquadSection<T>* const* sections, T* samples, int count) noexcept
{
    double b0[K], b1[K], b2[K], c1[K], c2[K];
    T x1[K], x2[K], y1[K], y2[K];

    for (int s = 0; s < K; ++s)
    {
        const auto& section = *sections[s];
        b0[s] = section.b0; b1[s] = section.b1; b2[s] = section.b2; c1[s] = section.minusA1; c2[s] = section.minusA2;
        x1[s] = section.x1; x2[s] = section.x2; y1[s] = section.y1; y2[s] = section.y2;
    }

    for (int i = 0; i < count; ++i)
    {
        T x = samples[i];

        for (int s = 0; s < K; ++s)
        {
            const T y = Arith::multiplyAdd (y1[s], c1[s], Arith::multiplyAdd (y2[s], c2[s], Arith::multiplyAdd (x2[s], b2[s], Arith::multiplyAdd (x1[s], b1[s], x * b0[s]))));
            x2[s] = x1[s]; x1[s] = x; y2[s] = y1[s]; y1[s] = y;
            x = y;
        }

        samples[i] = x;
    }

    for (int s = 0; s < K; ++s)
    {
        auto& section = *sections[s];
        section.x1 = x1[s]; section.x2 = x2[s]; section.y1 = y1[s]; section.y2 = y2[s];
    }
}

/** `numSections` second-order sections in series, up to three at a time in one pass. */
template <typename Arith, typename T>
inline void runSectionsInSeries (BiquadSection<T>* const* sections, int numSections, T* samples, int count) noexcept
{
    for (; numSections >= 3; numSections -= 3, sections += 3)
        runSectionsInOnePass<Arith, 3> (sections, samples, count);

    if (numSections == 2)
        runSectionsInOnePass<Arith, 2> (sections, samples, count);
    else if (numSections == 1)
        runSection<Arith> (*sections[0], samples, count);
}

/** The first `count` sections of the cascade, first to last. */
template <typename Arith, typename T>
inline void runCascade (BiquadCascade<T>& cascade, T* samples, int count) noexcept
{
    for (int s = 0; s < cascade.count; ++s)
        runSection<Arith> (cascade.sections[(size_t) s], samples, count);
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
    const T y = Arith::multiplyAdd (section.y1, section.minusA1,
                                    Arith::multiplyAdd (section.y2, section.minusA2,
                                                        Arith::multiplyAdd (section.x2, section.b2,
                                                                            Arith::multiplyAdd (section.x1, section.b1, x * section.b0))));
    section.x2 = section.x1;
    section.x1 = x;
    section.y2 = section.y1;
    section.y1 = y;
    return y;
}

template <typename Arith, typename T>
inline T processSample (FirstOrderSection<T>& section, T x) noexcept
{
    const T y = Arith::multiplyAdd (section.y1, section.feedback, Arith::multiplyAdd (section.x1, section.b1, x * section.b0));
    section.x1 = x;
    section.y1 = y;
    return y;
}

/** A first-order section followed by a second-order one, in one pass: the same arithmetic as
    the two runs one after the other, with the two recursions side by side. The sections' copies
    stay in registers for the run. */
template <typename Arith, typename T>
inline void runSectionsInOnePass (FirstOrderSection<T>& first, BiquadSection<T>& second, T* samples, int count) noexcept
{
    FirstOrderSection<T> a = first;
    BiquadSection<T> b = second;

    for (int i = 0; i < count; ++i)
        samples[i] = processSample<Arith> (b, processSample<Arith> (a, samples[i]));

    first.copyStateFrom (a);
    second.copyStateFrom (b);
}

//==================================================================================================
// In the form chosen at load (defined for double and S_Sample).

template <typename T>
void processSection (BiquadSection<T>& section, T* samples, int count) noexcept;

template <typename T>
void processSection (FirstOrderSection<T>& section, T* samples, int count) noexcept;

template <typename T>
void processSection (ThirdOrderSection<T>& section, T* samples, int count) noexcept;

/** The first `count` sections of the cascade, first to last. */
template <typename T>
void processCascade (BiquadCascade<T>& cascade, T* samples, int count) noexcept;

template <typename T>
inline void processSection (BiquadSection<T>& section, SampleBlock<T>& block) noexcept
{
    processSection (section, block.frames, block.count);
}

template <typename T>
inline void processSection (FirstOrderSection<T>& section, SampleBlock<T>& block) noexcept
{
    processSection (section, block.frames, block.count);
}

template <typename T>
inline void processSection (ThirdOrderSection<T>& section, SampleBlock<T>& block) noexcept
{
    processSection (section, block.frames, block.count);
}

template <typename T>
inline void processCascade (BiquadCascade<T>& cascade, SampleBlock<T>& block) noexcept
{
    processCascade (cascade, block.frames, block.count);
}

//==================================================================================================
/** An identity section's pass-through: the samples stay as they are, and the state follows them
    as if the output had equalled the input, so that a later real design starts from the recent
    signal rather than from an old history. */
template <typename T>
inline void passThroughSection (BiquadState<T>& state, const T* samples, int count) noexcept
{
    if (count <= 0)
        return;

    if (count == 1)
    {
        state.x2 = state.x1;
        state.y2 = state.y1;
        state.x1 = state.y1 = samples[0];
        return;
    }

    state.x2 = state.y2 = samples[count - 2];
    state.x1 = state.y1 = samples[count - 1];
}

template <typename T>
inline void passThroughSection (BiquadState<T>& state, const SampleBlock<T>& block) noexcept
{
    passThroughSection (state, block.frames, block.count);
}
