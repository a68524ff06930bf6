#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>

namespace
{
/** Which part of a fading band runs at a place in the chain: the whole mix, or, in the EQ
    saturation's passes for a band of which only one side boosts, the boosting side's half (in the
    boost pass) or the other side's half (with the cuts). */
enum class FadePart
{
    whole,
    boostingHalf,
    otherHalf
};

/** The side of a band's hand-over on its way out, on `block` in place: the former design (the
    identity: the block as it is), mixed, when a hand-over was overtaken, with the design that
    one was bringing in, at the weight it had reached. */
template <typename Arith, typename T>
void runOutgoingSide (typename EQFilterNetwork<T>::BandFade& fade, SampleBlock<T>& block) noexcept
{
    if (fade.frozenWeight == 0.0)
    {
        if (! fade.outgoing.isIdentity())
            runSection<Arith> (fade.outgoing, block);

        return;
    }

    SampleBlock<T> frozen;
    frozen.copyFrom (block);

    if (! fade.frozen.isIdentity())
        runSection<Arith> (fade.frozen, frozen);

    if (! fade.outgoing.isIdentity())
        runSection<Arith> (fade.outgoing, block);

    const double w = fade.frozenWeight;

    for (int i = 0; i < block.count; ++i)
        block[i] = block[i] * (1.0 - w) + frozen[i] * w;
}

/** Band i's section (run, or following the signal when passThrough) fading against its outgoing
    side, which runs on a copy of the same input (runOutgoingSide): towards the section while the
    band is on, towards the outgoing side while it is off, and towards the signal itself when the
    band was switched off during a hand-over. A band that has faded out rests at zero.

    Of a band whose boost turns into a cut or back, each side's half runs where that side runs
    when it stands alone (SwitchFade::mixHalf): the EQ saturation hears the boost fade in or out,
    and no other section hears another signal when the fade ends. The fade moves on with the
    other half. */
template <typename Arith, typename T>
void fadeBand (EQFilterNetwork<T>& n, int i, bool passThrough, SampleBlock<T>& block, FadePart part = FadePart::whole) noexcept
{
    const uint32_t bit = 1u << i;
    auto& fade = n.bandFades[i];
    const bool towardsSection = (n.bandEnableMask & bit) != 0 || fade.towardsDry;
    auto& section = n.bandSections.sections[(size_t) i];

    const auto runSectionSide = [&] (SampleBlock<T>& b) {
        if (fade.towardsDry)
            return;

        if (passThrough)
            followSignal<Arith> (section, b.frames, b.count);
        else
            runSection<Arith> (section, b);
    };


    if (part == FadePart::whole)
    {
        SampleBlock<T> outgoing;
        outgoing.copyFrom (block);
        runOutgoingSide<Arith> (fade, outgoing);
        runSectionSide (block);
        fade.fade.mix (block, outgoing, towardsSection, n.gainTrackFor (fade.fade, block.count));
    }
    else
    {
        const bool sectionHalf = (part == FadePart::boostingHalf) == fade.sectionBoosts;
        SampleBlock<T> input;
        input.copyFrom (block);

        if (sectionHalf)
            runSectionSide (block);
        else
            runOutgoingSide<Arith> (fade, block);

        if (part == FadePart::boostingHalf)
        {
            SwitchFade same = fade.fade;
            same.mixHalf (block, input, sectionHalf, towardsSection, ! n.ecoMode && fade.fade.carriesGain());
            return;
        }

        double* const track = n.gainTrackFor (fade.fade, block.count);
        fade.fade.mixHalf (block, input, sectionHalf, towardsSection, track != nullptr, track);
    }

    if (! fade.fade.restsAt (towardsSection))
        return;

    // Arrived: a band switched off rests at zero, one on goes on with its section alone.
    if (fade.towardsDry || (n.bandEnableMask & bit) == 0)
    {
        section.clearState();
        fade.outgoing = StateVariableSection<T>();
        fade.towardsDry = false;
    }

    fade.frozenWeight = 0.0;
    n.bandFadeMask &= ~bit;
    n.bandFadeBoostMask &= ~bit;
}

/** Walks the sections of a cascade of at most 32: a section whose bit is in passThrough leaves
    the samples as they are and follows them with its state; one whose bit is in run filters the
    block; the others rest. Sections that run with no pass-through between them run in one pass.
    With `bands` given, the cascade is its band sections, and a band in its fade mask fades. */
template <typename Arith, typename T>
void runSections (BiquadCascade<T>& cascade, uint32_t run, uint32_t passThrough, SampleBlock<T>& block,
                  EQFilterNetwork<T>* bands = nullptr, uint32_t halves = 0u, FadePart half = FadePart::whole) noexcept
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
            fadeBand<Arith> (*bands, i, (passThrough & bit) != 0, block, (halves & bit) != 0 ? half : FadePart::whole);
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

/** Ends the tilt's fade when it has arrived: what went out (a frozen cascade too) is gone;
    switched off, the tilt rests at zero. */
template <typename T, typename Sections>
void endTiltFade (EQFilterNetwork<T>& n, Sections&& sections) noexcept
{
    auto& tilt = n.tiltFade;

    if (! tilt.fade.restsAt (n.tiltFadeTowardsBlock()))
        return;

    tilt.frozenWeight = 0.0;

    if (n.tiltOn)
        return;

    sections ([] (StateVariableSection<T>& section) { section.clearState(); });
    tilt.outgoingIsDry = true;

    if (tilt.towardsDry)
    {
        tilt.towardsDry = false;
        tilt.fade.restAt (false);
    }
}

/** Ends the fade after a block of tiltWithFade or tiltFadePart. */
template <typename T>
void endFullTiltFade (EQFilterNetwork<T>& n) noexcept
{
    endTiltFade (n, [&n] (auto&& visit) {
        for (int j = 0; j < 3 && j < n.tiltSections.count; ++j)
            visit (n.tiltSections.sections[(size_t) j]);
    });
}

/** Runs the sections of a tilt cascade (at most three) whose bits are in `which` on the block. */
template <typename Arith, typename T>
void runTiltPart (StateVariableSection<T>* sections, int count, uint32_t which, SampleBlock<T>& block) noexcept
{
    for (int j = 0; j < count && j < 3; ++j)
        if (((which >> j) & 1u) != 0)
            runSection<Arith> (sections[j], block);
}

/** The side of the tilt's hand-over on its way out, on `side` in place: the former cascade's
    sections whose bits are in formerBits (none while it is dry), mixed, when a hand-over was
    overtaken, with the frozen cascade's in frozenBits at the weight it had reached. */
template <typename Arith, typename T>
void tiltOutgoingSide (typename EQFilterNetwork<T>::TiltFade& tilt, int count, uint32_t formerBits, uint32_t frozenBits, SampleBlock<T>& side) noexcept
{
    if (tilt.frozenWeight == 0.0)
    {
        if (! tilt.outgoingIsDry)
            runTiltPart<Arith> (tilt.outgoing, count, formerBits, side);

        return;
    }

    SampleBlock<T> frozenSide;
    frozenSide.copyFrom (side);

    if (! tilt.frozenIsDry)
        runTiltPart<Arith> (tilt.frozen, count, frozenBits, frozenSide);

    if (! tilt.outgoingIsDry)
        runTiltPart<Arith> (tilt.outgoing, count, formerBits, side);

    const double w = tilt.frozenWeight;

    for (int i = 0; i < side.count; ++i)
        side[i] = side[i] * (1.0 - w) + frozenSide[i] * w;
}

/** The whole tilt cascade (or its pass-through at 0 dB), fading against its former design (or
    the dry signal) while it comes on, goes off or moves far. */
template <typename Arith, typename T>
void tiltWithFade (EQFilterNetwork<T>& n, uint32_t allTilt, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    auto& tilt = n.tiltFade;
    const bool fading = n.tiltFading();

    if (fading)
        dry.copyFrom (block);

    // At 0 dB the tilt is the identity and is left out; leaving it, it starts from rest
    // (designTilt). Heading for the signal itself, it is not run at all.
    if (! n.tiltUnity && ! tilt.towardsDry)
        runSections<Arith> (n.tiltSections, allTilt, 0u, block);

    if (! fading)
        return;

    tiltOutgoingSide<Arith> (tilt, 3, 7u, 7u, dry);
    tilt.fade.mix (block, dry, n.tiltFadeTowardsBlock(), n.gainTrackFor (tilt.fade, block.count));
    endFullTiltFade (n);
}

/** A fading tilt in the EQ saturation's passes: each side's boosting sections run with the
    boosts, its other sections after the bands, as a tilt that stands still runs there; the fade
    mixes the two sides' parts at each place (SwitchFade::mixPart). The saturation hears the
    tilt's boosts come and go with its fade, and no section hears another signal when it ends.
    The fade moves on with the second part. */
template <typename Arith, typename T>
void tiltFadePart (EQFilterNetwork<T>& n, uint32_t allTilt, bool boostingPart, SampleBlock<T>& block, SampleBlock<T>& former) noexcept
{
    auto& tilt = n.tiltFade;
    const uint32_t sectionBoosts = n.tiltBoostMask & allTilt, formerBoosts = tilt.outgoingBoostMask & allTilt;
    const uint32_t frozenBoosts = tilt.frozenBoostMask & allTilt;
    const auto part = [boostingPart, allTilt] (uint32_t boosts) { return boostingPart ? boosts : (allTilt & ~boosts); };
    former.copyFrom (block);

    if (! n.tiltUnity && ! tilt.towardsDry)
        runTiltPart<Arith> (n.tiltSections.sections.data(), n.tiltSections.count, part (sectionBoosts), block);

    tiltOutgoingSide<Arith> (tilt, 3, part (formerBoosts), part (frozenBoosts), former);

    const bool normalised = ! n.ecoMode && tilt.fade.carriesGain();
    const bool towards = n.tiltFadeTowardsBlock();

    if (boostingPart)
    {
        SwitchFade same = tilt.fade;
        same.mixPart (block, former, towards, normalised, true);
        return;
    }

    tilt.fade.mixPart (block, former, towards, normalised, false, n.gainTrackFor (tilt.fade, block.count));
    endFullTiltFade (n);
}

template <typename Arith, typename T>
void bands (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade, SampleBlock<T>& dry) noexcept
{
    splitMade = false;

    const uint32_t bandsRunning = bandsToRun (n);
    const uint32_t allTilt = everySection (n.tiltSections);
    const bool tiltFading = n.tiltFading();

    // A tilt at 0 dB that is not fading adds nothing and is left out.
    const bool tiltRuns = n.tiltOn && ! n.tiltUnity;

    if (bandsRunning == 0 && ! tiltRuns && ! tiltFading)
        return;

    // An identity section adds nothing, so it never counts as boosting: every running section
    // then runs exactly once, whichever pass it falls in. A fading band runs with the boosts when
    // either of its designs boosts; when only one does, the other one's half runs with the cuts
    // (fadeBand). A fading tilt's parts run where the tilt's sections run (tiltFadePart).
    const uint32_t enabled = bandsRunning & n.bandEnableMask;
    const uint32_t passThrough = enabled & n.bandIdentityMask;
    const uint32_t bandBoost = ((enabled & n.bandBoostMask & ~n.bandIdentityMask) | (n.bandFadeMask & n.bandFadeBoostMask)) & bandsRunning;
    const uint32_t tiltBoost = (n.tiltOn && ! n.tiltUnity && ! tiltFading) ? (n.tiltBoostMask & allTilt) : 0u;
    const auto& tiltFade = n.tiltFade;
    const uint32_t frozenTiltBoosts = tiltFade.frozenWeight > 0.0 ? tiltFade.frozenBoostMask : 0u;
    const bool tiltFadeBoosts = tiltFading
                                && (((n.tiltUnity || tiltFade.towardsDry ? 0u : n.tiltBoostMask) | tiltFade.outgoingBoostMask | frozenTiltBoosts) & allTilt) != 0;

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

    const bool split = acting || ! saturation.eqFade.restsAt (false);

    if (! split && ! saturation.eqSaturationBoosts)
    {
        enabledBands<Arith> (n, block);

        if (tiltRuns || tiltFading)
            tiltWithFade<Arith> (n, allTilt, block, dry);

        return;
    }

    // The sections are linear, so running the boosting ones first changes nothing in the result;
    // it only isolates what they add, which is all the EQ saturation acts on. They run first
    // whenever a section boosts, the EQ saturation on or not: a section that changed places with
    // another as the saturation came or went would go on from a history of another signal.
    if (split)
        dry.copyFrom (block);

    // Bands handing a boost over to a cut or back run a half in each pass.
    uint32_t halves = 0;

    for (int k = 0; k < 3; ++k)
        if ((n.bandFadeMask & bandBoost & (1u << k)) != 0 && n.bandFades[k].sectionBoosts != n.bandFades[k].outgoingBoosts)
            halves |= 1u << k;

    runSections<Arith> (n.bandSections, bandBoost, 0u, block, &n, halves, FadePart::boostingHalf);

    if (tiltFading)
        tiltFadePart<Arith> (n, allTilt, true, block, boostDifference);
    else
        runSections<Arith> (n.tiltSections, tiltBoost, 0u, block);

    if (split)
    {
        boostDifference.count = block.count;

        for (int i = 0; i < block.count; ++i)
            boostDifference[i] = block[i] - dry[i];

        splitMade = true;
    }

    runSections<Arith> (n.bandSections, (bandsRunning & ~passThrough & ~bandBoost) | (halves & ~passThrough),
                        (passThrough & ~bandBoost) | (halves & passThrough), block, &n, halves, FadePart::otherHalf);

    if (tiltFading)
        tiltFadePart<Arith> (n, allTilt, false, block, dry);
    else if (tiltRuns)
        runSections<Arith> (n.tiltSections, allTilt & ~tiltBoost, 0u, block);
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
    const bool fading = tiltFading();

    // At 0 dB the tilt is the identity and is left out; leaving it, it starts from rest.
    if ((! tiltOn || tiltEcoUnity) && ! fading)
        return;

    runInChosenForm ([&] (auto arithmetic) {
        using Arith = decltype (arithmetic);

        auto& former = buffers.dry;

        if (fading)
            former.copyFrom (block);

        if (! tiltEcoUnity && ! tiltFade.towardsDry)
            runSection<Arith> (tiltEcoSection, block);

        if (! fading)
            return;

        tiltOutgoingSide<Arith> (tiltFade, 1, 1u, 1u, former);
        tiltFade.fade.mix (block, former, tiltFadeTowardsBlock());
        endTiltFade (*this, [this] (auto&& visit) { visit (tiltEcoSection); });
    });
}

template void EQFilterNetwork<double>::processBands (SampleBlock<double>&, SampleBlock<double>&, bool&) noexcept;
template void EQFilterNetwork<S_Sample>::processBands (SampleBlock<S_Sample>&, SampleBlock<S_Sample>&, bool&) noexcept;
template void EQFilterNetwork<double>::processEnabledBands (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEnabledBands (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processEcoTilt (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processEcoTilt (SampleBlock<S_Sample>&) noexcept;
