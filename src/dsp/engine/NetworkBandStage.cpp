#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>

namespace
{
/** Walks the sections of a cascade of at most 32: a section whose bit is in passThrough leaves
    the samples as they are and follows them with its state; one whose bit is in run filters the
    block; the others rest. Sections that run with no pass-through between them run in one pass. */
template <typename Arith, typename T>
void runSections (StateVariableSection<T>* sections, int count, uint32_t run, uint32_t passThrough, SampleBlock<T>& block) noexcept
{
    StateVariableSection<T>* series[32];
    int inSeries = 0;

    for (int i = 0; i < count && i < 32; ++i)
    {
        const uint32_t bit = 1u << i;

        if ((passThrough & bit) != 0)
        {
            runSectionsInSeries<Arith> (series, inSeries, block.frames, block.count);
            inSeries = 0;
            followSignal<Arith> (sections[i], block.frames, block.count);
        }
        else if ((run & bit) != 0)
        {
            series[inSeries++] = &sections[i];
        }
    }

    runSectionsInSeries<Arith> (series, inSeries, block.frames, block.count);
}

/** The sections of one side of the band and tilt chain, and which of them run. */
template <typename T>
struct ChainView
{
    StateVariableSection<T>* bands;
    StateVariableSection<T>* tilt;
    uint32_t bandRun, bandFollow, bandBoost, tiltRun, tiltBoost;

    bool boosts() const noexcept { return (bandBoost & bandRun) != 0 || (tiltBoost & tiltRun) != 0; }
    bool runs() const noexcept { return (bandRun | bandFollow | tiltRun) != 0; }
};

template <typename T>
ChainView<T> viewOf (typename EQFilterNetwork<T>::ChainSide& side) noexcept
{
    return { side.bands, side.tilt, side.bandRun, side.bandFollow, side.bandBoost, side.tiltRun, side.tiltBoost };
}

/** The chain as designed now. */
template <typename T>
ChainView<T> liveView (EQFilterNetwork<T>& n) noexcept
{
    const uint32_t on = n.bandEnableMask & 7u & (n.bandSections.count >= 3 ? 7u : (1u << n.bandSections.count) - 1u);
    const uint32_t bandRun = on & ~n.bandIdentityMask & ~n.bandFlatMask;
    const uint32_t tiltRun = ! n.ecoMode && n.tiltOn && ! n.tiltUnity && n.tiltSections.count >= 3 ? 7u : 0u;
    return { n.bandSections.sections.data(), n.tiltSections.sections.data(), bandRun, on & n.bandIdentityMask,
             bandRun & n.bandBoostMask, tiltRun, tiltRun & n.tiltBoostMask };
}

/** One side of the chain on `block` in place. Whenever a section boosts, the boosting ones run
    first (bands, then tilt), and with `boostDifference` given what they added is written there
    (nothing, with no boosting section); then the others. The sections are linear, so the order
    changes nothing in the result; it only isolates what the boosts add, which is all the EQ
    saturation acts on. They run first whether the saturation is on or not: a section that
    changed places with another as the saturation came or went would go on from a history of
    another signal. Without boostsFirst (the "Eco" bands, which have no EQ saturation) every
    section runs in the chain's order. */
template <typename Arith, typename T>
void runChain (const ChainView<T>& c, bool boostsFirst, SampleBlock<T>& block, SampleBlock<T>* boostDifference, SampleBlock<T>& dry) noexcept
{
    const uint32_t bandBoost = boostsFirst ? c.bandBoost & c.bandRun : 0u, tiltBoost = boostsFirst ? c.tiltBoost & c.tiltRun : 0u;

    if (boostDifference != nullptr)
        dry.copyFrom (block);

    if (bandBoost != 0 || tiltBoost != 0)
    {
        runSections<Arith> (c.bands, 3, bandBoost, 0u, block);
        runSections<Arith> (c.tilt, 3, tiltBoost, 0u, block);
    }

    if (boostDifference != nullptr)
    {
        boostDifference->count = block.count;

        for (int i = 0; i < block.count; ++i)
            (*boostDifference)[i] = block[i] - dry[i];
    }

    runSections<Arith> (c.bands, 3, c.bandRun & ~bandBoost, c.bandFollow, block);
    runSections<Arith> (c.tilt, 3, c.tiltRun & ~tiltBoost, 0u, block);
}

/** The band and tilt chain ("Eco": the bands alone), with the EQ saturation's split when
    `boostDifference` is given; while the chain hands over, the chain on its way out (and a frozen
    one) runs on a copy of the same input and one fade mixes the two at the end (ChainFade), what
    the boosts add mixed alike. */
template <typename Arith, typename T>
void chain (EQFilterNetwork<T>& n, bool boostsFirst, SampleBlock<T>& block, SampleBlock<T>* boostDifference, SampleBlock<T>& dry) noexcept
{
    const auto live = liveView (n);
    auto& c = n.chainFade;

    if (! n.chainFading())
    {
        runChain<Arith> (live, boostsFirst, block, boostDifference, dry);
        return;
    }

    // The chain as designed now, the one on its way out and a frozen one, each on a copy of the
    // input, in one loop: the wide forms inline every kernel at each call of the chain, and one
    // call compiles in half the time of three.
    struct Side
    {
        ChainView<T> view;
        SampleBlock<T>* samples;
        SampleBlock<T>* difference;
    };

    SampleBlock<T> input, old, oldDifference, frozen, frozenDifference;
    const bool split = boostDifference != nullptr;
    const Side sides[] = { { live, &block, boostDifference },
                           { viewOf<T> (c.outgoing), &old, split ? &oldDifference : nullptr },
                           { viewOf<T> (c.frozen), &frozen, split ? &frozenDifference : nullptr } };
    input.copyFrom (block);

    for (int k = 0; k < (c.frozenWeight > 0.0 ? 3 : 2); ++k)
    {
        if (k > 0)
            sides[k].samples->copyFrom (input);

        runChain<Arith> (sides[k].view, boostsFirst, *sides[k].samples, sides[k].difference, dry);
    }

    if (c.frozenWeight > 0.0)
    {
        const double w = c.frozenWeight;

        for (int i = 0; i < block.count; ++i)
        {
            old[i] = old[i] * (1.0 - w) + frozen[i] * w;

            if (boostDifference != nullptr)
                oldDifference[i] = oldDifference[i] * (1.0 - w) + frozenDifference[i] * w;
        }
    }

    // In "Full" the level of the two sides' gains goes on to the auto-gain stage (GainTrack).
    auto& fade = c.fade;
    double* const track = n.gainTrackFor (fade, block.count);

    for (int i = 0; i < block.count; ++i)
    {
        const double r = fade.weight();
        const double toChain = r * fade.getBlockGain(), toOld = (1.0 - r) * fade.getOtherGain();
        const double level = track != nullptr ? toChain + toOld : 1.0;
        const double scale = 1.0 / level;
        block[i] = (block[i] * toChain + old[i] * toOld) * scale;

        if (boostDifference != nullptr)
            (*boostDifference)[i] = ((*boostDifference)[i] * toChain + oldDifference[i] * toOld) * scale;

        if (track != nullptr)
            track[i] *= level;

        fade.advance (1, true);
    }

    c.clock += (uint32_t) block.count;

    if (fade.restsAt (true))
        c.frozenWeight = 0.0;
}

template <typename Arith, typename T>
void bands (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade, SampleBlock<T>& dry) noexcept
{
    splitMade = false;
    const auto live = liveView (n);
    const bool fading = n.chainFading();

    // With every band and the tilt off, block and states stay untouched.
    if (! live.runs() && ! fading)
        return;

    // The EQ saturation acts while it is on and a section boosts: its residue fades in and out
    // with that (the last boost going away leaves no residue cut off in one sample). A network
    // that switches at once has it where it is set; in the others, one coming back after it went
    // quiet starts from rest.
    auto& saturation = n.saturation;
    saturation.eqSaturationBoosts = live.boosts()
                                    || (fading && (viewOf<T> (n.chainFade.outgoing).boosts()
                                                   || (n.chainFade.frozenWeight > 0.0 && viewOf<T> (n.chainFade.frozen).boosts())));
    const bool acting = saturation.eqSaturationOn && saturation.eqSaturationBoosts;

    if (n.instantSwitching)
        saturation.eqFade.restAt (acting);
    else if (acting && saturation.eqFade.restsAt (false))
        saturation.clearEqSaturationState();

    const bool split = acting || ! saturation.eqFade.restsAt (false);
    chain<Arith> (n, true, block, split ? &boostDifference : nullptr, dry);
    splitMade = split;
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

} // namespace

template <typename T>
void EQFilterNetwork<T>::processEnabledBands (SampleBlock<T>& block) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { chain<decltype (arithmetic)> (*this, false, block, static_cast<SampleBlock<T>*> (nullptr), buffers.dry); });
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
