#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>

namespace
{
/** Band i's new design (run, or following the signal when passThrough) fading in against its
    outgoing design, which runs on a copy of the same input. */
template <typename Arith, typename T>
void fadeBand (EQFilterNetwork<T>& n, int i, bool passThrough, SampleBlock<T>& block) noexcept
{
    auto& fade = n.bandFades[i];
    auto& section = n.bandSections.sections[(size_t) i];
    SampleBlock<T> outgoing;
    outgoing.copyFrom (block);
    runSection<Arith> (fade.outgoing, outgoing);

    if (passThrough)
        followSignal<Arith> (section, block.frames, block.count);
    else
        runSection<Arith> (section, block);

    runSwitchFade (block, outgoing, n.bandFadeLength, fade.position, true);

    if (fade.position >= n.bandFadeLength)
        n.bandFadeMask &= ~(1u << i);
}

/** Walks the sections of a cascade of at most 32: a section whose bit is in passThrough leaves
    the samples as they are and follows them with its state; one whose bit is in run filters the
    block; the others rest. Sections that run with no pass-through between them run in one pass.
    With `bands` given, the cascade is its band sections, and a band in its fade mask fades. */
template <typename Arith, typename T>
void runSections (BiquadCascade<T>& cascade, uint32_t run, uint32_t passThrough, SampleBlock<T>& block,
                  EQFilterNetwork<T>* bands = nullptr) noexcept
{
    StateVariableSection<T>* series[32];
    int inSeries = 0;
    const uint32_t fading = bands != nullptr ? bands->bandFadeMask & (run | passThrough) : 0u;

    for (int i = 0; i < cascade.count && i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        auto& section = cascade.sections[(size_t) i];

        if ((fading & bit) != 0)
        {
            runSectionsInSeries<Arith> (series, inSeries, block.frames, block.count);
            inSeries = 0;
            fadeBand<Arith> (*bands, i, (passThrough & bit) != 0, block);
        }
        else if ((passThrough & bit) != 0)
        {
            runSectionsInSeries<Arith> (series, inSeries, block.frames, block.count);
            inSeries = 0;
            followSignal<Arith> (section, block.frames, block.count);
        }
        else if ((run & bit) != 0)
        {
            series[inSeries++] = &section;
        }
    }

    runSectionsInSeries<Arith> (series, inSeries, block.frames, block.count);
}

template <typename T>
uint32_t everySection (const BiquadCascade<T>& cascade) noexcept
{
    return cascade.count >= 32 ? ~0u : (1u << cascade.count) - 1u;
}

template <typename Arith, typename T>
void enabledBands (EQFilterNetwork<T>& n, SampleBlock<T>& block) noexcept
{
    const uint32_t enabled = n.bandEnableMask & everySection (n.bandSections);
    runSections<Arith> (n.bandSections, enabled & ~n.bandIdentityMask, enabled & n.bandIdentityMask, block, &n);
}

/** The whole tilt cascade (or its pass-through at 0 dB), fading in from the dry signal while
    it comes back on. */
template <typename Arith, typename T>
void tiltWithFade (EQFilterNetwork<T>& n, uint32_t allTilt, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    const bool fading = n.tiltFadePosition < n.bandFadeLength;

    if (fading)
        dry.copyFrom (block);

    runSections<Arith> (n.tiltSections, n.tiltUnity ? 0u : allTilt, n.tiltUnity ? allTilt : 0u, block);

    if (fading)
        runSwitchFade (block, dry, n.bandFadeLength, n.tiltFadePosition, true);
}

template <typename Arith, typename T>
void bands (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade, SampleBlock<T>& dry) noexcept
{
    splitMade = false;

    const uint32_t enabled = n.bandEnableMask & everySection (n.bandSections);
    const uint32_t allTilt = everySection (n.tiltSections);

    if (enabled == 0 && ! n.tiltOn)
        return;

    // An identity section adds nothing, so it never counts as boosting: every enabled section
    // then runs exactly once, whichever pass it falls in.
    // A tilt fading in runs whole after the bands, its boost left out of the split meanwhile.
    const bool tiltFading = n.tiltOn && n.tiltFadePosition < n.bandFadeLength;
    const uint32_t bandBoost = enabled & n.bandBoostMask & ~n.bandIdentityMask;
    const uint32_t tiltBoost = (n.tiltOn && ! n.tiltUnity && ! tiltFading) ? (n.tiltBoostMask & allTilt) : 0u;

    if (! n.saturation.eqSaturationOn || (bandBoost == 0 && tiltBoost == 0))
    {
        enabledBands<Arith> (n, block);

        if (n.tiltOn)
            tiltWithFade<Arith> (n, allTilt, block, dry);

        return;
    }

    // The sections are linear, so running the boosting ones first changes nothing in the result;
    // it only isolates what they add, which is all the EQ saturation acts on.
    dry.copyFrom (block);

    runSections<Arith> (n.bandSections, bandBoost, 0u, block, &n);
    runSections<Arith> (n.tiltSections, tiltBoost, 0u, block);

    boostDifference.count = block.count;

    for (int i = 0; i < block.count; ++i)
        boostDifference[i] = block[i] - dry[i];

    splitMade = true;

    runSections<Arith> (n.bandSections, enabled & ~n.bandIdentityMask & ~bandBoost, enabled & n.bandIdentityMask, block, &n);

    if (tiltFading)
        tiltWithFade<Arith> (n, allTilt, block, dry);
    else if (n.tiltOn)
        runSections<Arith> (n.tiltSections, n.tiltUnity ? 0u : (allTilt & ~tiltBoost), n.tiltUnity ? allTilt : 0u, block);
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::processEnabledBands (SampleBlock<T>& block) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { enabledBands<decltype (arithmetic)> (*this, block); });
}

template <typename T>
void EQFilterNetwork<T>::processBands (SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { bands<decltype (arithmetic)> (*this, block, boostDifference, splitMade, buffers.dry); });
}

template <typename T>
void EQFilterNetwork<T>::processEcoTilt (SampleBlock<T>& block) noexcept
{
    if (! tiltOn)
        return;

    runInChosenForm ([&] (auto arithmetic) {
        using Arith = decltype (arithmetic);

        const uint32_t length = std::max (1u, bandFadeLength / baseRateDivisor); // at the host rate
        const bool fading = tiltFadePosition < length;
        SampleBlock<T> dry;

        if (fading)
            dry.copyFrom (block);

        if (tiltEcoUnity)
            followSignal<Arith> (tiltEcoSection, block.frames, block.count);
        else
            runSection<Arith> (tiltEcoSection, block);

        if (fading)
            runSwitchFade (block, dry, length, tiltFadePosition, true);
    });
}

template void EQFilterNetwork<double>::processBands (SampleBlock<double>&, SampleBlock<double>&, bool&) noexcept;
template void EQFilterNetwork<S_Sample>::processBands (SampleBlock<S_Sample>&, SampleBlock<S_Sample>&, bool&) noexcept;
template void EQFilterNetwork<double>::processEnabledBands (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEnabledBands (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processEcoTilt (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEcoTilt (SampleBlock<S_Sample>&) noexcept;
