#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"

namespace
{
/** Walks the sections of a cascade of at most 32: a section whose bit is in passThrough keeps
    the samples and follows them with its state; one whose bit is in run filters the block; the
    others rest. */
template <typename T>
void runSections (BiquadCascade<T>& cascade, uint32_t run, uint32_t passThrough, SampleBlock<T>& block) noexcept
{
    for (int i = 0; i < cascade.count && i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        auto& section = cascade.sections[(size_t) i];

        if ((passThrough & bit) != 0)
            passThroughSection (section, block);
        else if ((run & bit) != 0)
            processSection (section, block);
    }
}

template <typename T>
uint32_t everySection (const BiquadCascade<T>& cascade) noexcept
{
    return cascade.count >= 32 ? ~0u : (1u << cascade.count) - 1u;
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::processEnabledBands (SampleBlock<T>& block) noexcept
{
    const uint32_t enabled = bandEnableMask & everySection (bandSections);
    runSections (bandSections, enabled & ~bandIdentityMask, enabled & bandIdentityMask, block);
}

template <typename T>
void EQFilterNetwork<T>::processBands (SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade) noexcept
{
    splitMade = false;

    const uint32_t enabled = bandEnableMask & everySection (bandSections);
    const uint32_t allTilt = everySection (tiltSections);

    if (enabled == 0 && ! tiltOn)
        return;

    // An identity section adds nothing, so it never counts as boosting: every enabled section
    // then runs exactly once, whichever pass it falls in.
    const uint32_t bandBoost = enabled & bandBoostMask & ~bandIdentityMask;
    const uint32_t tiltBoost = (tiltOn && ! tiltUnity) ? (tiltBoostMask & allTilt) : 0u;

    if (! saturation.eqSaturationOn || (bandBoost == 0 && tiltBoost == 0))
    {
        processEnabledBands (block);

        if (tiltOn)
            runSections (tiltSections, tiltUnity ? 0u : allTilt, tiltUnity ? allTilt : 0u, block);

        return;
    }

    // The sections are linear, so running the boosting ones first changes nothing in the result;
    // it only isolates what they add, which is all the EQ saturation acts on.
    SampleBlock<T> dry;
    dry.copyFrom (block);

    runSections (bandSections, bandBoost, 0u, block);
    runSections (tiltSections, tiltBoost, 0u, block);

    boostDifference.count = block.count;

    for (int i = 0; i < block.count; ++i)
        boostDifference[i] = block[i] - dry[i];

    splitMade = true;

    runSections (bandSections, enabled & ~bandIdentityMask & ~bandBoost, enabled & bandIdentityMask, block);

    if (tiltOn)
        runSections (tiltSections, tiltUnity ? 0u : (allTilt & ~tiltBoost), tiltUnity ? allTilt : 0u, block);
}

template <typename T>
void EQFilterNetwork<T>::processEcoTilt (SampleBlock<T>& block) noexcept
{
    if (! tiltOn)
        return;

    if (tiltEcoUnity)
        passThroughSection (tiltEcoSection, block);
    else
        processSection (tiltEcoSection, block);
}

template void EQFilterNetwork<double>::processBands (SampleBlock<double>&, SampleBlock<double>&, bool&) noexcept;
template void EQFilterNetwork<S_Sample>::processBands (SampleBlock<S_Sample>&, SampleBlock<S_Sample>&, bool&) noexcept;
template void EQFilterNetwork<double>::processEnabledBands (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEnabledBands (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processEcoTilt (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEcoTilt (SampleBlock<S_Sample>&) noexcept;
