#include "dsp/design/LiveEngine.h"
#include "dsp/engine/NetworkSaturationStages.h"
#include "dsp/engine/OversampledBlock.h"

#include <algorithm>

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
} // namespace

template <typename T>
void LiveEngine<T>::process (SampleBlock<T>& block) noexcept
{
    if (networkFade.restsAt (true) && ready.load (std::memory_order_acquire))
        takeOverPending();

    if (networkFade.restsAt (true))
    {
        processNetwork (currentNetwork, currentKernel, block);
        return;
    }

    // Each slot runs through its own oversampling cascades, the previous one's taken over with
    // their states at the take-over.
    auto& previous = buffers.previousSlotOutput;
    previous.copyFrom (block);
    processNetwork (currentNetwork, currentKernel, block);
    processNetworkWith (previousNetwork, previousKernel, previous, previousCascades.up, previousCascades.feed, previousCascades.down);
    networkFade.mix (block, previous, true);
}

template <typename T>
bool LiveEngine<T>::takeOverPending() noexcept
{
    // The "eq" thread holds this lock only while it installs a finished rebuild; when it does,
    // the new slot is taken over at the next block instead of waiting here.
    RecursiveMutex::ScopedTryLock handingOver (handoverMutex);

    if (! handingOver.isLocked() || ! ready.load (std::memory_order_acquire))
        return false;

    // The previous slot goes on exactly where the current one stands; the current slot takes the
    // new design and kernel and keeps its own filter states and kernel history.
    previousNetwork.copyFrom (currentNetwork);
    previousNetwork.copyStateFrom (currentNetwork);
    previousKernel.copyFrom (currentKernel);
    previousKernel.copyHistoryFrom (currentKernel);
    copyCascade (previousCascades.up, upFilter);
    copyCascade (previousCascades.feed, feedFilter);
    copyCascade (previousCascades.down, downFilter);
    const uint32_t restarting = currentNetwork.bandsToRestart (pendingNetwork);
    // A tilt at 0 dB was left out: leaving it, it starts from rest as one switched on.
    const bool tiltSwitchedOn = pendingNetwork.tiltOn && ! pendingNetwork.tiltUnity && (! currentNetwork.tiltOn || currentNetwork.tiltUnity);
    currentNetwork.copyFrom (pendingNetwork);
    currentKernel.copyFrom (pendingKernel);

    // A band switched on or moved far, and a tilt switched on, start from rest rather than from
    // a state of long ago or of another design; the cross-fade from the previous slot covers it.
    // Whatever starts from rest settles unheard before the cross-fade begins.
    uint32_t settle = 0;
    const uint32_t limit = currentNetwork.settleLimit();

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

    networkFade.restart();
    networkFade.holdFor (settle);
    ready.store (false, std::memory_order_release);
    return true;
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
