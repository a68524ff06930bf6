#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>
#include <utility>

namespace
{
/** The weights of a fade that stands where `fade` does, applied to two other signals: the
    part a fade's mix hands the EQ saturation. The same normalisation as the mix itself, whose
    gain track (when it has one) is not touched. */
template <typename T>
void mixAsFadeDoes (const SwitchFade& fade, SampleBlock<T>& block, const SampleBlock<T>& other, bool towardsBlock, bool tracked) noexcept
{
    SwitchFade same = fade;
    double track[SampleBlock<T>::maxFrames + 1];

    if (tracked)
        std::fill (track, track + block.count, 1.0);

    same.mix (block, other, towardsBlock, tracked ? track : nullptr);
}

/** Band i's section (run, or following the signal when passThrough) fading against its outgoing
    design, which runs on a copy of the same input (the identity: the dry input): towards the
    section while the band is on, towards the outgoing design while it is off. A band that has
    faded out rests at zero; one switched off while a far move handed over fades its former
    design out in turn.

    In the boost pass of the EQ saturation (`excluded` given), a band of which only one side
    boosts adds to `excluded` what the other side changes, at that side's weight: the
    saturation then hears the boosting side fade in or out rather than the whole band leave or
    join the boosts in one sample. */
template <typename Arith, typename T>
void fadeBand (EQFilterNetwork<T>& n, int i, bool passThrough, SampleBlock<T>& block, SampleBlock<T>* excluded = nullptr) noexcept
{
    const uint32_t bit = 1u << i;
    const bool on = (n.bandEnableMask & bit) != 0;
    auto& fade = n.bandFades[i];
    auto& section = n.bandSections.sections[(size_t) i];
    const bool splitsSides = excluded != nullptr && fade.sectionBoosts != fade.outgoingBoosts;
    SampleBlock<T> outgoing, input;
    outgoing.copyFrom (block);

    if (splitsSides)
        input.copyFrom (block);

    if (! fade.outgoing.isIdentity())
        runSection<Arith> (fade.outgoing, outgoing);

    if (passThrough)
        followSignal<Arith> (section, block.frames, block.count);
    else
        runSection<Arith> (section, block);

    double* const track = n.gainTrackFor (fade.fade, block.count);

    // What the saturation hears of the band: the boosting side, the other one's part left dry.
    SampleBlock<T> boostOnly;

    if (splitsSides)
    {
        boostOnly.copyFrom (fade.sectionBoosts ? block : input);
        mixAsFadeDoes (fade.fade, boostOnly, fade.outgoingBoosts ? outgoing : input, on, track != nullptr);
    }

    fade.fade.mix (block, outgoing, on, track);

    if (splitsSides)
        for (int k = 0; k < block.count; ++k)
            (*excluded)[k] = (*excluded)[k] + (block[k] - boostOnly[k]);

    if (! fade.fade.restsAt (on))
        return;

    if (! on && ! fade.outgoing.isIdentity())
    {
        section = fade.outgoing;
        fade.outgoing = StateVariableSection<T>();
        fade.fade.swapSides();
        fade.sectionBoosts = std::exchange (fade.outgoingBoosts, false);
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
                  EQFilterNetwork<T>* bands = nullptr, SampleBlock<T>* excluded = nullptr) noexcept
{
    StateVariableSection<T>* series[32] {};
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
            fadeBand<Arith> (*bands, i, (passThrough & bit) != 0, block, excluded);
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

    // The former design, never at 0 dB, takes the sections' place with its boosts.
    sections ([] (StateVariableSection<T>& section, StateVariableSection<T>& outgoing) { section = outgoing; });
    n.tiltBoostMask = (n.tiltBoostMask & ~7u) | (tilt.outgoingBoostMask & 7u);
    n.tiltUnity = false;
    tilt.outgoingIsDry = true;
    tilt.outgoingBoostMask = 0;
    tilt.fade.swapSides();
}

/** Ends the fade after a block of tiltWithFade or tiltFadeIntoSplit. */
template <typename T>
void endFullTiltFade (EQFilterNetwork<T>& n) noexcept
{
    auto& tilt = n.tiltFade;

    endTiltFade (n, [&n, &tilt] (auto&& visit) {
        for (int j = 0; j < 3 && j < n.tiltSections.count; ++j)
            visit (n.tiltSections.sections[(size_t) j], tilt.outgoing[j]);
    });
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
    endFullTiltFade (n);
}

/** Runs a tilt cascade's sections in `boosting` first, then the others; `boosted` takes the
    signal between the two. */
template <typename Arith, typename T>
void runBoostsFirst (StateVariableSection<T>* sections, int count, uint32_t boosting, SampleBlock<T>& block, SampleBlock<T>& boosted) noexcept
{
    for (const bool boosts : { true, false })
    {
        for (int j = 0; j < count; ++j)
            if (((boosting >> j) & 1u) == (boosts ? 1u : 0u))
                runSection<Arith> (sections[j], block);

        if (boosts)
            boosted.copyFrom (block);
    }
}

/** tiltWithFade after the EQ saturation's split was made: each side runs its boosting sections
    first, and what they add, mixed at the fade's weights, joins the boost difference, so that
    the saturation hears the tilt's boosts come and go with its fade rather than at its ends. */
template <typename Arith, typename T>
[[gnu::noinline]] void tiltFadeIntoSplit (EQFilterNetwork<T>& n, uint32_t allTilt, SampleBlock<T>& block, SampleBlock<T>& dry,
                                          SampleBlock<T>& boostDifference) noexcept
{
    auto& tilt = n.tiltFade;
    SampleBlock<T> input, boosted, formerBoosted;
    input.copyFrom (block);
    dry.copyFrom (block);

    // A side without boosts (the dry signal, the tilt at 0 dB) adds nothing.
    if (n.tiltUnity)
    {
        runSections<Arith> (n.tiltSections, 0u, allTilt, block);
        boosted.copyFrom (input);
    }
    else
    {
        runBoostsFirst<Arith> (n.tiltSections.sections.data(), std::min (3, n.tiltSections.count), n.tiltBoostMask & allTilt, block, boosted);
    }

    if (tilt.outgoingIsDry)
        formerBoosted.copyFrom (input);
    else
        runBoostsFirst<Arith> (tilt.outgoing, 3, tilt.outgoingBoostMask & allTilt, dry, formerBoosted);

    double* const track = n.gainTrackFor (tilt.fade, block.count);
    mixAsFadeDoes (tilt.fade, boosted, formerBoosted, n.tiltOn, track != nullptr);

    for (int k = 0; k < block.count && k < boostDifference.count; ++k)
        boostDifference[k] = boostDifference[k] + (boosted[k] - input[k]);

    tilt.fade.mix (block, dry, n.tiltOn, track);
    endFullTiltFade (n);
}

template <typename Arith, typename T>
void bands (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade, SampleBlock<T>& dry,
           SampleBlock<T>& excluded) noexcept
{
    splitMade = false;

    const uint32_t bandsRunning = bandsToRun (n);
    const uint32_t allTilt = everySection (n.tiltSections);
    const bool tiltFading = n.fadeFarMoves && ! n.tiltFade.fade.restsAt (n.tiltOn);

    if (bandsRunning == 0 && ! n.tiltOn && ! tiltFading)
        return;

    // An identity section adds nothing, so it never counts as boosting: every running section
    // then runs exactly once, whichever pass it falls in. A fading band runs with the boosts when
    // either of its designs boosts; what the other one changes is kept out of the boost
    // difference at its weight (fadeBand). A tilt fading runs whole after the bands, each side's
    // boosts joining the boost difference at its weight (tiltWithFade).
    const uint32_t enabled = bandsRunning & n.bandEnableMask;
    const uint32_t passThrough = enabled & n.bandIdentityMask;
    const uint32_t bandBoost = ((enabled & n.bandBoostMask & ~n.bandIdentityMask) | (n.bandFadeMask & n.bandFadeBoostMask)) & bandsRunning;
    const uint32_t tiltBoost = (n.tiltOn && ! n.tiltUnity && ! tiltFading) ? (n.tiltBoostMask & allTilt) : 0u;
    const bool tiltFadeBoosts = tiltFading && (((n.tiltUnity ? 0u : n.tiltBoostMask) | n.tiltFade.outgoingBoostMask) & allTilt) != 0;

    // The EQ saturation acts while it is on and a section boosts: its residue fades in and out
    // with that (the last boost going away leaves no residue cut off in one sample). A network
    // that switches at once has it where it is set; in the others, one coming back after it went
    // quiet starts from rest.
    auto& saturation = n.saturation;
    saturation.eqSaturationBoosts = bandBoost != 0 || tiltBoost != 0 || tiltFadeBoosts;
    const bool acting = saturation.eqSaturationOn && saturation.eqSaturationBoosts;

    if (n.instantSwitching)
        saturation.eqFade.restAt (acting);
    else if (acting && saturation.eqFade.restsAt (false))
        saturation.clearEqSaturationState();

    if (! acting && saturation.eqFade.restsAt (false))
    {
        enabledBands<Arith> (n, block);

        if (n.tiltOn || tiltFading)
            tiltWithFade<Arith> (n, allTilt, block, dry);

        return;
    }

    // The sections are linear, so running the boosting ones first changes nothing in the result;
    // it only isolates what they add, which is all the EQ saturation acts on.
    dry.copyFrom (block);

    const bool excludes = (n.bandFadeMask & n.bandFadeBoostMask & bandsRunning) != 0;

    if (excludes)
    {
        excluded.count = block.count;
        std::fill (excluded.begin(), excluded.end(), T());
    }

    runSections<Arith> (n.bandSections, bandBoost, 0u, block, &n, excludes ? &excluded : nullptr);
    runSections<Arith> (n.tiltSections, tiltBoost, 0u, block);

    boostDifference.count = block.count;

    for (int i = 0; i < block.count; ++i)
        boostDifference[i] = block[i] - dry[i];

    if (excludes)
        for (int i = 0; i < block.count; ++i)
            boostDifference[i] = boostDifference[i] - excluded[i];

    splitMade = true;

    runSections<Arith> (n.bandSections, bandsRunning & ~passThrough & ~bandBoost, passThrough & ~bandBoost, block, &n);

    if (tiltFading)
        tiltFadeIntoSplit<Arith> (n, allTilt, block, dry, boostDifference);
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
    runInChosenForm ([&] (auto arithmetic) { bands<decltype (arithmetic)> (*this, block, boostDifference, splitMade, buffers.dry, buffers.excluded); });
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
