#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>

namespace
{
/** Band i's section (run, or following the signal when passThrough) fading against its outgoing
    design, which runs on a copy of the same input (the identity: the dry input): towards the
    section while the band is on, towards the outgoing design while it is off. A band that has
    faded out rests at zero; one switched off while a far move handed over fades its former
    design out in turn. */
template <typename Arith, typename T>
void fadeBand (EQFilterNetwork<T>& n, int i, bool passThrough, SampleBlock<T>& block) noexcept
{
    const uint32_t bit = 1u << i;
    const bool on = (n.bandEnableMask & bit) != 0;
    auto& fade = n.bandFades[i];
    auto& section = n.bandSections.sections[(size_t) i];
    SampleBlock<T> outgoing;
    outgoing.copyFrom (block);

    if (! fade.outgoing.isIdentity())
        runSection<Arith> (fade.outgoing, outgoing);

    if (passThrough)
        followSignal<Arith> (section, block.frames, block.count);
    else
        runSection<Arith> (section, block);

    fade.fade.mix (block, outgoing, on, n.gainTrackFor (fade.fade, block.count));

    if (! fade.fade.restsAt (on))
        return;

    if (! on && ! fade.outgoing.isIdentity())
    {
        section = fade.outgoing;
        fade.outgoing = StateVariableSection<T>();
        fade.fade.swapSides();
        return;
    }

    if (! on)
        section.clearState();

    n.bandFadeMask &= ~bit;
    n.bandFadeBoostMask &= ~bit;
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

/** The bands switched on, and those fading out. */
template <typename T>
uint32_t bandsToRun (const EQFilterNetwork<T>& n) noexcept
{
    return (n.bandEnableMask | n.bandFadeMask) & everySection (n.bandSections);
}

template <typename Arith, typename T>
void enabledBands (EQFilterNetwork<T>& n, SampleBlock<T>& block) noexcept
{
    const uint32_t bands = bandsToRun (n);
    const uint32_t passThrough = bands & n.bandEnableMask & n.bandIdentityMask;
    runSections<Arith> (n.bandSections, bands & ~passThrough, passThrough, block, &n);
}

/** Ends the tilt's fade when it has arrived: switched off, the tilt rests at zero, or, switched
    off while a far move handed over, fades its former design out in turn. */
template <typename T, typename Sections>
void endTiltFade (EQFilterNetwork<T>& n, Sections&& sections) noexcept
{
    auto& tilt = n.tiltFade;

    if (n.tiltOn || ! tilt.fade.restsAt (false))
        return;

    if (tilt.outgoingIsDry)
    {
        sections ([] (StateVariableSection<T>& section, StateVariableSection<T>&) { section.clearState(); });
        return;
    }

    sections ([] (StateVariableSection<T>& section, StateVariableSection<T>& outgoing) { section = outgoing; });
    tilt.outgoingIsDry = true;
    tilt.fade.swapSides();
}

/** The whole tilt cascade (or its pass-through at 0 dB), fading against its former design (or
    the dry signal) while it comes on, goes off or moves far. */
template <typename Arith, typename T>
void tiltWithFade (EQFilterNetwork<T>& n, uint32_t allTilt, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    auto& tilt = n.tiltFade;
    const bool fading = n.fadeFarMoves && ! tilt.fade.restsAt (n.tiltOn);

    if (fading)
        dry.copyFrom (block);

    runSections<Arith> (n.tiltSections, n.tiltUnity ? 0u : allTilt, n.tiltUnity ? allTilt : 0u, block);

    if (! fading)
        return;

    if (! tilt.outgoingIsDry)
        for (auto& section : tilt.outgoing)
            runSection<Arith> (section, dry);

    tilt.fade.mix (block, dry, n.tiltOn, n.gainTrackFor (tilt.fade, block.count));

    endTiltFade (n, [&n, &tilt] (auto&& visit) {
        for (int j = 0; j < 3 && j < n.tiltSections.count; ++j)
            visit (n.tiltSections.sections[(size_t) j], tilt.outgoing[j]);
    });
}

template <typename Arith, typename T>
void bands (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade, SampleBlock<T>& dry) noexcept
{
    splitMade = false;

    const uint32_t bandsRunning = bandsToRun (n);
    const uint32_t allTilt = everySection (n.tiltSections);
    const bool tiltFading = n.fadeFarMoves && ! n.tiltFade.fade.restsAt (n.tiltOn);

    if (bandsRunning == 0 && ! n.tiltOn && ! tiltFading)
        return;

    // An identity section adds nothing, so it never counts as boosting: every running section
    // then runs exactly once, whichever pass it falls in. A fading band runs with the boosts when
    // either of its designs boosts, so that what it adds leaves the saturation with its fade.
    // A tilt fading runs whole after the bands, its boost left out of the split meanwhile.
    const uint32_t enabled = bandsRunning & n.bandEnableMask;
    const uint32_t passThrough = enabled & n.bandIdentityMask;
    const uint32_t bandBoost = ((enabled & n.bandBoostMask & ~n.bandIdentityMask) | (n.bandFadeMask & n.bandFadeBoostMask)) & bandsRunning;
    const uint32_t tiltBoost = (n.tiltOn && ! n.tiltUnity && ! tiltFading) ? (n.tiltBoostMask & allTilt) : 0u;

    // A network that switches at once has its EQ saturation where it is set; in the others, one
    // coming back on after it went quiet starts from rest.
    if (n.instantSwitching)
        n.saturation.eqFade.restAt (n.saturation.eqSaturationOn);
    else if (n.saturation.eqSaturationOn && n.saturation.eqFade.restsAt (false))
        n.saturation.clearEqSaturationState();

    if (! n.saturation.eqSaturationHeard() || (bandBoost == 0 && tiltBoost == 0))
    {
        enabledBands<Arith> (n, block);

        if (n.tiltOn || tiltFading)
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

    runSections<Arith> (n.bandSections, bandsRunning & ~passThrough & ~bandBoost, passThrough & ~bandBoost, block, &n);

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
    const bool fading = fadeFarMoves && ! tiltFade.fade.restsAt (tiltOn);

    if (! tiltOn && ! fading)
        return;

    runInChosenForm ([&] (auto arithmetic) {
        using Arith = decltype (arithmetic);

        auto& former = buffers.dry;

        if (fading)
            former.copyFrom (block);

        if (tiltEcoUnity)
            followSignal<Arith> (tiltEcoSection, block.frames, block.count);
        else
            runSection<Arith> (tiltEcoSection, block);

        if (! fading)
            return;

        if (! tiltFade.outgoingIsDry)
            runSection<Arith> (tiltFade.outgoing[0], former);

        tiltFade.fade.mix (block, former, tiltOn);
        endTiltFade (*this, [this] (auto&& visit) { visit (tiltEcoSection, tiltFade.outgoing[0]); });
    });
}

template void EQFilterNetwork<double>::processBands (SampleBlock<double>&, SampleBlock<double>&, bool&) noexcept;
template void EQFilterNetwork<S_Sample>::processBands (SampleBlock<S_Sample>&, SampleBlock<S_Sample>&, bool&) noexcept;
template void EQFilterNetwork<double>::processEnabledBands (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEnabledBands (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processEcoTilt (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEcoTilt (SampleBlock<S_Sample>&) noexcept;
