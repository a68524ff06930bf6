#include "dsp/design/LiveEngine.h"
#include "dsp/engine/NetworkSaturationStages.h"
#include "dsp/engine/OversampledBlock.h"

#include <algorithm>
#include <cmath>

/*  The "Live" path on the audio thread: the take-over of a new slot, the cross-fade between the
    previous and the current slot, and one slot over a block at the host rate; and its reset. */

namespace
{
/** Copies a cascade's sections, coefficients and states, as far as both have them: equal after
    a preparation, so nothing allocates. */
template <typename T>
void copyCascade (BiquadCascade<T>& to, const BiquadCascade<T>& from) noexcept
{
    const size_t n = std::min (to.sections.size(), from.sections.size());
    to.count = (int32_t) std::min ((size_t) from.count, n);

    for (size_t i = 0; i < n; ++i)
        to.sections[i] = from.sections[i];
}

/** Every value the same: a rebuild that changed nothing (a host's value that did not move the
    design). */
bool sameLiveDesignValues (const LiveDesignValues& a, const LiveDesignValues& b) noexcept
{
    for (int band = 0; band < 3; ++band)
    {
        const auto &x = a.bands[band], &y = b.bands[band];

        if (x.off != y.off || x.type != y.type || x.frequency != y.frequency || x.gain != y.gain)
            return false;
    }

    return a.tiltOn == b.tiltOn && a.tiltType == b.tiltType && a.tiltFrequency == b.tiltFrequency && a.tiltGain == b.tiltGain
           && a.lowPassOn == b.lowPassOn && a.lowPassMode == b.lowPassMode && a.lowPassFrequency == b.lowPassFrequency
           && a.highPassOn == b.highPassOn && a.highPassMode == b.highPassMode && a.highPassFrequency == b.highPassFrequency
           && a.model == b.model && a.expressionSerial == b.expressionSerial && a.lagOn == b.lagOn && a.eqSaturationOn == b.eqSaturationOn
           && a.outputModel == b.outputModel && a.outputDrive == b.outputDrive && a.autoGainOn == b.autoGainOn;
}
} // namespace

template <typename T>
void LiveEngine<T>::process (SampleBlock<T>& block) noexcept
{
    if (ready.load (std::memory_order_acquire))
        takeOverPending();

    if (networkFade.restsAt (true))
    {
        processNetwork (currentNetwork, currentKernel, block);
        return;
    }

    // Each slot runs through its own oversampling cascades, taken over with their states at the
    // take-over.
    auto& previous = buffers.previousSlotOutput;
    auto& older = buffers.olderSlotOutput;
    previous.copyFrom (block);

    if (olderRuns)
        older.copyFrom (block);

    processNetwork (currentNetwork, currentKernel, block);
    processNetworkWith (previousNetwork, previousKernel, previous, previousCascades.up, previousCascades.feed, previousCascades.down);

    if (olderRuns)
    {
        // What went out when the hand-over was overtaken, at the weights it was heard at.
        processNetworkWith (olderNetwork, olderKernel, older, olderCascades.up, olderCascades.feed, olderCascades.down);
        const T share = (T) olderShare, rest = (T) (1.0 - olderShare);

        for (int i = 0; i < block.count; ++i)
            previous[i] = previous[i] * share + older[i] * rest;
    }

    networkFade.mix (block, previous, true);

    if (networkFade.restsAt (true))
        olderRuns = false;
}

template <typename T>
bool LiveEngine<T>::takeOverPending() noexcept
{
    // The "eq" thread holds this lock only while it installs a finished rebuild; when it does,
    // the new slot is taken over at the next block instead of waiting here.
    RecursiveMutex::ScopedTryLock handingOver (handoverMutex);

    if (! handingOver.isLocked() || ! ready.load (std::memory_order_acquire))
        return false;

    if (isRampStep (currentValues, pendingValues))
    {
        // A ramp's step follows at once, its states carried: a hand-over for each would be
        // heard late and in steps. At rest the design it leaves runs on beside it, with the
        // same states, for half a millisecond, so that the output moves from the one to the
        // other without the step of a coefficient change under a deep cut; a hand-over running
        // meanwhile goes on towards it. A step that comes while the blend of the one before is
        // heard would be heard at the blend's weight: it starts a blend of its own from what is
        // heard, the running mix going out; one more while that goes out waits for its end.
        const bool blendHeard = networkFade.getLength() == rampStepFrames && networkFade.getPosition() > 0;

        if (networkFade.restsAt (true))
        {
            shiftSlots (false);
            networkFade.setLength (rampStepFrames, false);
        }
        else if (blendHeard && ! sameLiveDesignValues (currentValues, pendingValues))
        {
            if (olderRuns)
                return false;

            olderShare = networkFade.weight();
            shiftSlots (true);
            olderRuns = true;
            networkFade.setLength (rampStepFrames, false);
        }

        // A band flat at 0 dB stood still: a step away from it starts it from rest, as small as the step.
        const uint32_t leavingFlat = currentNetwork.bandsLeavingFlat (pendingNetwork);
        currentNetwork.copyFrom (pendingNetwork);
        currentKernel.copyFrom (pendingKernel);

        for (int band = 0; band < 3; ++band)
            if ((leavingFlat & (1u << band)) != 0)
                currentNetwork.bandSections.sections[(size_t) band].clearState();
    }
    else if (networkFade.restsAt (true))
    {
        shiftSlots (false);
        const uint32_t settle = installPending();
        networkFade.setLength (handOverFrames, false);
        networkFade.holdFor (settle);
    }
    else if (networkFade.getPosition() == 0)
    {
        // Nothing of the design coming in has been heard yet (it settles): this one takes its
        // place, and settles on as long as what it carries on from it still needs.
        const uint32_t held = networkFade.framesHeld();
        const uint32_t settling = settlingParts;
        const uint32_t settle = installPending();
        const uint32_t carried = settling & ~settlingParts & partsOn();
        settlingParts |= carried;
        networkFade.setLength (handOverFrames, false);
        networkFade.holdFor (carried != 0 ? std::max (held, settle) : settle);
    }
    else if (! olderRuns)
    {
        // A new hand-over from what is heard now: the running mix goes out as it stands.
        olderShare = networkFade.weight();
        shiftSlots (true);
        olderRuns = true;
        const uint32_t settle = installPending();
        networkFade.setLength (handOverFrames, false);
        networkFade.holdFor (settle);
    }
    else
    {
        return false; // a third far design while an overtaken hand-over runs: after it
    }

    currentValues = pendingValues;
    ready.store (false, std::memory_order_release);
    return true;
}

template <typename T>
bool LiveEngine<T>::takeOverPendingAtRest() noexcept
{
    RecursiveMutex::ScopedTryLock handingOver (handoverMutex);

    if (! handingOver.isLocked() || ! ready.load (std::memory_order_acquire))
        return false;

    currentNetwork.copyFrom (pendingNetwork);
    currentKernel.copyFrom (pendingKernel);
    currentValues = pendingValues;
    ready.store (false, std::memory_order_release);
    return true;
}

template <typename T>
uint32_t LiveEngine<T>::partsOn() const noexcept
{
    const auto& n = currentNetwork;
    return (n.bandAnalogMask & 7u) | (n.tiltOn && ! n.tiltUnity ? tiltPart : 0u) | (n.hpOff ? 0u : highPassPart);
}

template <typename T>
void LiveEngine<T>::shiftSlots (bool keepPrevious) noexcept
{
    if (keepPrevious)
    {
        olderNetwork.copyFrom (previousNetwork);
        olderNetwork.copyStateFrom (previousNetwork);
        olderKernel.copyFrom (previousKernel);
        olderKernel.copyHistoryFrom (previousKernel);
        copyCascade (olderCascades.up, previousCascades.up);
        copyCascade (olderCascades.feed, previousCascades.feed);
        copyCascade (olderCascades.down, previousCascades.down);
    }

    // The previous slot goes on exactly where the current one stands; the current slot takes the
    // new design and kernel and keeps its own filter states and kernel history.
    previousNetwork.copyFrom (currentNetwork);
    previousNetwork.copyStateFrom (currentNetwork);
    previousKernel.copyFrom (currentKernel);
    previousKernel.copyHistoryFrom (currentKernel);
    copyCascade (previousCascades.up, upFilter);
    copyCascade (previousCascades.feed, feedFilter);
    copyCascade (previousCascades.down, downFilter);
}

template <typename T>
uint32_t LiveEngine<T>::installPending() noexcept
{
    const uint32_t restarting = currentNetwork.bandsToRestart (pendingNetwork);
    // A tilt at 0 dB was left out: leaving it, it starts from rest as one switched on.
    const bool tiltSwitchedOn = pendingNetwork.tiltOn && ! pendingNetwork.tiltUnity && (! currentNetwork.tiltOn || currentNetwork.tiltUnity);
    // The high-pass moved more than an octave in its mode: the state of the former design would
    // ring in the new one. (The low-pass is the kernel's alone.)
    const bool highPassRestarts = ! pendingNetwork.hpOff && ! currentNetwork.hpOff
                                  && currentNetwork.hpNormalMode == pendingNetwork.hpNormalMode
                                  && std::abs (std::log2 (pendingNetwork.hpMove.frequency / currentNetwork.hpMove.frequency)) > 1.0;
    currentNetwork.copyFrom (pendingNetwork);
    currentKernel.copyFrom (pendingKernel);

    // A band switched on or moved far, and a tilt switched on, start from rest rather than from
    // a state of long ago or of another design; the cross-fade from what went out covers it.
    // Whatever starts from rest settles unheard before the cross-fade begins.
    uint32_t settle = 0;
    const uint32_t limit = currentNetwork.settleLimit();
    settlingParts = restarting | (tiltSwitchedOn ? tiltPart : 0u) | (highPassRestarts ? highPassPart : 0u);

    for (int band = 0; band < 3; ++band)
    {
        if ((restarting & (1u << band)) != 0)
        {
            auto& section = currentNetwork.bandSections.sections[(size_t) band];
            section.clearState();
            settle = std::max (settle, section.framesToSettle (limit));
        }
    }

    if (tiltSwitchedOn)
    {
        currentNetwork.tiltSections.clearState();

        for (int j = 0; j < currentNetwork.tiltSections.count; ++j)
            settle = std::max (settle, currentNetwork.tiltSections.sections[(size_t) j].framesToSettle (limit));
    }

    if (highPassRestarts)
    {
        // Judged against the pass band the filter lets through.
        auto& normal = currentNetwork.hpThirdOrder;
        auto& bump = currentNetwork.hpBumpSection;
        normal.clearState();
        bump.clearState();
        settle = std::max (settle, currentNetwork.hpNormalMode ? std::max (normal.firstOrder.framesToSettle (limit, 1.0),
                                                                           normal.secondOrder.framesToSettle (limit, 1.0))
                                                               : bump.framesToSettle (limit, 1.0));
    }

    return settle;
}

template <typename T>
void LiveEngine<T>::reset()
{
    // A design still waiting is rebuilt and installed now, without a cross-fade: after a
    // preparation the current slot may hold no kernel yet (or one for the former rate), and
    // fading from it would fade the sound in from silence at every transport start.
    rebuild();

    {
        RecursiveMutex::ScopedLock handingOver (handoverMutex);

        if (ready.load (std::memory_order_acquire))
        {
            currentNetwork.copyFrom (pendingNetwork);
            currentKernel.copyFrom (pendingKernel);
            currentValues = pendingValues;
            ready.store (false, std::memory_order_release);
        }

        pendingNetwork.reset();
        pendingKernel.clearHistory();
    }

    // The previous slot carries the same design at rest, so nothing else is ever mixed in.
    previousNetwork.copyFrom (currentNetwork);
    previousKernel.copyFrom (currentKernel);
    clearRunningState();
}

template <typename T>
void LiveEngine<T>::clearRunningState() noexcept
{
    for (auto* network : { &currentNetwork, &previousNetwork })
        network->reset();

    currentKernel.clearHistory();
    previousKernel.clearHistory();
    networkFade.restAt (true);
    olderRuns = false;

    for (auto* cascade : { &upFilter, &feedFilter, &downFilter, &previousCascades.up, &previousCascades.feed, &previousCascades.down })
        cascade->clearState();
}

template <typename T>
void LiveEngine<T>::processNetwork (EQFilterNetwork<T>& network, KernelBuffer<T>& kernel, SampleBlock<T>& block) noexcept
{
    processNetworkWith (network, kernel, block, upFilter, feedFilter, downFilter);
}

template <typename T>
void LiveEngine<T>::processNetworkWith (EQFilterNetwork<T>& network,
                                        KernelBuffer<T>& kernel,
                                        SampleBlock<T>& block,
                                        BiquadCascade<T>& up,
                                        BiquadCascade<T>& feedCascade,
                                        BiquadCascade<T>& down) noexcept
{
    network.processLag (block);

    // Decided before the bands run: with neither saturation stage active the path is linear.
    const auto& saturation = network.saturation;
    const bool outputStageOn = saturation.outputModel != saturationLinear;
    const bool linear = ! saturation.eqSaturationOn && ! outputStageOn;

    auto& feed = buffers.feed;
    bool feedMade = false;
    network.processBands (block, feed, feedMade);

    kernel.process (block.frames, block.count);

    if (! linear && block.count > 0)
    {
        if (factor <= 1)
            processSaturationStages (network, block, feed, feedMade);
        else
        {
            addOversampledSaturation (network, block, feed, feedMade, up, feedCascade, down);
        }
    }
    else if (linear)
    {
        // As the stages would have noted: a model switched in later is a hand-over, not the
        // network's start.
        network.saturation.passLinearBlock();
    }

    network.processFilters (block);
}

template <typename T>
void LiveEngine<T>::addOversampledSaturation (EQFilterNetwork<T>& network,
                                              SampleBlock<T>& block,
                                              const SampleBlock<T>& feed,
                                              bool feedMade,
                                              BiquadCascade<T>& up,
                                              BiquadCascade<T>& feedCascade,
                                              BiquadCascade<T>& down) noexcept
{
    const uint32_t f = std::min (factor, OversampledBlock<T>::maxFactor);
    const bool outputStageOn = network.saturation.outputModel != saturationLinear;

    // W: what the stages add at the oversampled rate.
    auto& added = buffers.added;
    auto& feedStream = buffers.feedStream;

    if (feedMade)
    {
        feedStream.zeroStuff (feed, f);
        feedStream.filter (feedCascade);
    }

    if (! outputStageOn && feedMade)
    {
        // Only the EQ saturation works: its residue alone, added to silence.
        added.setShape (f, block.count);

        for (uint32_t j = 0; j < f; ++j)
        {
            auto& part = added.parts[j];
            std::fill (part.frames, part.frames + part.count, T());
            network.processEqSaturation (part, feedStream.parts[j], true);
        }
    }
    else
    {
        auto& upsampled = buffers.upsampled;
        upsampled.zeroStuff (block, f);
        upsampled.filter (up);

        added.load (upsampled);

        for (uint32_t j = 0; j < f; ++j)
            processSaturationStages (network, added.parts[j], feedStream.parts[j], feedMade);

        // The residual of the stages: exactly zero where they changed nothing.
        for (uint32_t j = 0; j < f; ++j)
            for (int i = 0; i < block.count; ++i)
                added.parts[j][i] = added.parts[j][i] - upsampled.parts[j][i];
    }

    added.filter (down);

    added.addEveryFactorthTo (block);
}

template void LiveEngine<double>::process (SampleBlock<double>&) noexcept;
template void LiveEngine<S_Sample>::process (SampleBlock<S_Sample>&) noexcept;
template bool LiveEngine<double>::takeOverPending() noexcept;
template bool LiveEngine<S_Sample>::takeOverPending() noexcept;
template bool LiveEngine<double>::takeOverPendingAtRest() noexcept;
template bool LiveEngine<S_Sample>::takeOverPendingAtRest() noexcept;
template uint32_t LiveEngine<double>::partsOn() const noexcept;
template uint32_t LiveEngine<S_Sample>::partsOn() const noexcept;
template void LiveEngine<double>::shiftSlots (bool) noexcept;
template void LiveEngine<S_Sample>::shiftSlots (bool) noexcept;
template uint32_t LiveEngine<double>::installPending() noexcept;
template uint32_t LiveEngine<S_Sample>::installPending() noexcept;
template void LiveEngine<double>::reset();
template void LiveEngine<S_Sample>::reset();
template void LiveEngine<double>::clearRunningState() noexcept;
template void LiveEngine<S_Sample>::clearRunningState() noexcept;
template void LiveEngine<double>::processNetwork (EQFilterNetwork<double>&, KernelBuffer<double>&, SampleBlock<double>&) noexcept;
template void LiveEngine<S_Sample>::processNetwork (EQFilterNetwork<S_Sample>&, KernelBuffer<S_Sample>&, SampleBlock<S_Sample>&) noexcept;
template void LiveEngine<double>::processNetworkWith (EQFilterNetwork<double>&, KernelBuffer<double>&, SampleBlock<double>&, BiquadCascade<double>&, BiquadCascade<double>&, BiquadCascade<double>&) noexcept;
template void LiveEngine<S_Sample>::processNetworkWith (EQFilterNetwork<S_Sample>&, KernelBuffer<S_Sample>&, SampleBlock<S_Sample>&, BiquadCascade<S_Sample>&, BiquadCascade<S_Sample>&, BiquadCascade<S_Sample>&) noexcept;
template void LiveEngine<double>::addOversampledSaturation (EQFilterNetwork<double>&, SampleBlock<double>&, const SampleBlock<double>&, bool, BiquadCascade<double>&, BiquadCascade<double>&, BiquadCascade<double>&) noexcept;
template void LiveEngine<S_Sample>::addOversampledSaturation (EQFilterNetwork<S_Sample>&, SampleBlock<S_Sample>&, const SampleBlock<S_Sample>&, bool, BiquadCascade<S_Sample>&, BiquadCascade<S_Sample>&, BiquadCascade<S_Sample>&) noexcept;
