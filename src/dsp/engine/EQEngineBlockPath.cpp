#include "dsp/engine/EQEngine.h"

#include "dsp/engine/OversampledBlock.h"
#include "dsp/engine/SignalChecks.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

/*  The block path of one engine on the audio thread: analyser feed, bypass, the path of the
    quality and factor, output gain and bypass cross-fade. */

template <typename T>
void EQEngine<T>::process (SampleBlock<T>& block, bool bypass, int32_t feed) noexcept
{
    measureHeldResponses();

    if (feed != analyserFeedNothing)
        analyser.setLearnAccumulation (feed == analyserFeedLearning);

    if (feed == analyserFeedInput || feed == analyserFeedLearning)
    {
        feedAnalyser (block);

        // Every completed input frame is accumulated, while learning or not.
        if (analyser.takeFrameCompleted())
            accumulateLearnFrame();
    }

    bypassState = forcedBypass || bypass;
    const bool fullyBypassed = bypassFade.restsAt (false);

    if (bypassState && fullyBypassed)
    {
        // Fully bypassed: the input delayed by the latency, no output gain. The base delay keeps
        // receiving the input, so the lag output is not stale when the path fades in again.
        if (latency > 0)
        {
            baseDelay.write (block);
            dryDelay.process (block);
        }
    }
    else
    {
        // Back from a full bypass: the path stood still and holds what it had before; it fades in
        // from rest instead. The dry and base delays went on receiving the input meanwhile.
        if (fullyBypassed)
        {
            restartPath();
            bypassHold = latency;
        }

        processPath (block);
    }

    // A fault in any filter state of the path shows in what went out or into a delay within the
    // block: the block is dropped and the state cleared, rather than carried on for good.
    const bool sound = allSound (block.frames, block.count) && ! faultInPath;
    faultInPath = false;

    if (sound)
    {
        limitToCeiling (block);
    }
    else
    {
        recover();
        std::fill (block.begin(), block.end(), T());
    }

    if (feed == analyserFeedOutput)
        feedAnalyser (block);
}

template <typename T>
void EQEngine<T>::processPath (SampleBlock<T>& block) noexcept
{
    auto& dry = buffers.dry;
    dry.copyFrom (block);
    dryDelay.process (dry);

    // Designs asked for while their sections' fades ran take their turn once those have ended.
    if (quality != qualityLive && mainNetwork.applyWaitingDesigns())
        raiseCurveFlags();

    if (quality == qualityLive)
    {
        liveEngine.process (block);
    }
    else if (quality == qualityEco)
    {
        processEco (block, factor);
    }
    else if (factor == 1)
    {
        mainNetwork.processLag (block);
        mainNetwork.processChain (block);
    }
    else
    {
        processFullOversampled (block);
    }

    applyOutputGain (dry, block);
}

template <typename T>
void EQEngine<T>::process4x (SampleBlock<T>& block) noexcept
{
    processPath (block);
}

template <typename T>
void EQEngine<T>::applyOutputGain (const SampleBlock<T>& dry, SampleBlock<T>& block) noexcept
{
    // A new gain glides in from the one heard. The negated comparisons also take a gain that is
    // not a number, which is applied at once.
    if (! (outputGain == glideTarget))
    {
        const double heard = glideTarget * outputGainGlide.weight() + formerOutputGain * (1.0 - outputGainGlide.weight());
        formerOutputGain = heard;
        glideTarget = outputGain;
        outputGainGlide.restart();

        if (! std::isfinite (heard) || ! std::isfinite (outputGain))
            outputGainGlide.restAt (true);
    }

    if (outputGainGlide.restsAt (true))
    {
        if (! (outputGain == 1.0))
            for (auto& frame : block)
                frame *= outputGain;
    }
    else
    {
        for (auto& frame : block)
        {
            const double r = outputGainGlide.weight();
            frame *= glideTarget * r + formerOutputGain * (1.0 - r);
            outputGainGlide.advance (1, true);
        }
    }

    if (bypassState)
        bypassHold = 0;

    if (bypassState && bypassFade.restsAt (false))
    {
        block.copyFrom (dry);
        return;
    }

    if (! bypassState && bypassFade.restsAt (true))
        return;

    if (bypassHold == 0)
    {
        bypassFade.mix (block, dry, ! bypassState);
        return;
    }

    // The path's first output is still on its way through the latency.
    for (int i = 0; i < block.count; ++i)
    {
        if (bypassHold > 0)
        {
            block[i] = dry[i];
            --bypassHold;
            continue;
        }

        const double r = bypassFade.weight();
        block[i] = block[i] * r + dry[i] * (1.0 - r);
        bypassFade.advance (1, true);
    }
}

//==================================================================================================
template <typename T>
void EQEngine<T>::feedAnalyser (const SampleBlock<T>& block) noexcept
{
    if constexpr (std::is_same<T, S_Sample>::value)
        analyser.pushStereoBlock (block);
    else
        analyser.pushMonoBlock (block);
}

template <typename T>
void EQEngine<T>::accumulateLearnFrame() noexcept
{
    const size_t bins = learnBinsPerChannel;

    if (bins == 0 || bins != (size_t) analyser.getFftSize() / 2 + 1
        || learnAccumulator.size() != bins * (size_t) SampleTraits<T>::numChannels)
        return;

    for (int channel = 0; channel < SampleTraits<T>::numChannels; ++channel)
        analyser.addLatestFramePowerTo (learnAccumulator.data() + (size_t) channel * bins, channel);

    ++accumulatedFrames;
}

//==================================================================================================
template <typename T>
bool EQEngine<T>::networkIsLinear() const noexcept
{
    // An output model fading out is still heard; it needs the interpolated signal.
    const auto& s = mainNetwork.saturation;
    return ! s.eqSaturationOn && s.eqFade.restsAt (false) && s.outputModel == saturationLinear && s.runningModel <= saturationLinear
           && s.modelFade.restsAt (true);
}

template <typename T>
void EQEngine<T>::processEco (SampleBlock<T>& block, uint32_t f) noexcept
{
    if (f <= 1)
    {
        mainNetwork.processBandsDirect (block);
    }
    else
    {
        // A design that moved the auto-gain factor leaves what the decimator holds to be scaled
        // with it, as the network scaled its own states.
        if (mainNetwork.decimatorScale != 1.0)
            (f == 2 ? ecoX2Decimator : ecoX4Decimator).scaleHistory (std::exchange (mainNetwork.decimatorScale, 1.0));

        auto& stuffed = buffers.oversampled;
        stuffed.zeroStuff (block, f);

        for (uint32_t j = 0; j < f; ++j)
            mainNetwork.processBandsDirect (stuffed.parts[j]);

        // The decimator reads the stream in one piece, so its phases run over all the block's
        // outputs at once.
        T* const stream = buffers.interpolated;
        stuffed.store (stream);
        faultInPath = faultInPath || ! allSound (stream, (int) f * block.count);
        (f == 2 ? ecoX2Decimator : ecoX4Decimator).downsample (stream, block.frames, block.count);
    }

    mainNetwork.processEcoTilt (block);
    mainNetwork.processAutoGain (block);
}

template <typename T>
void EQEngine<T>::processFullOversampled (SampleBlock<T>& block) noexcept
{
    const int n = block.count;

    if (n <= 0)
        return;

    mainNetwork.processLag (block);

    // The lag's output reaches the output only through the delays, the network's through the
    // decimators' histories: both are checked on their way in.
    faultInPath = faultInPath || ! allSound (block.frames, n);

    auto& base = buffers.base;
    base.copyFrom (block);
    baseDelay.process (base);

    // A linear network needs no interpolation filter: zero-stuffing with the same delay, and only
    // the decimation of its difference is filtered.
    T* const interpolated = buffers.interpolated;
    const bool stuffed = interpolateInput (block.frames, interpolated, n, networkIsLinear());

    auto& processed = buffers.oversampled;
    processed.load (interpolated, factor, n);

    for (uint32_t j = 0; j < factor; ++j)
        mainNetwork.processChain (processed.parts[j]);

    // Only what the network changed is decimated.
    T* const difference = buffers.difference;

    processed.subtractInto (difference, interpolated);
    faultInPath = faultInPath || ! allSound (difference, (int) factor * n);

    if (factor == 4)
        x4Downsampler.downsample (difference, block.frames, n);
    else
        decimateTwice (difference, block, stuffed);

    for (int i = 0; i < n; ++i)
        block[i] = block[i] + base[i];
}

template <typename T>
bool EQEngine<T>::interpolateInput (const T* input, T* out, int n, bool linear) noexcept
{
    if (std::exchange (imagesFromRest, false))
    {
        // Silent histories are the same either way: the input starts at rest where it belongs.
        imageFade.restAt (linear);
        inputStuffed = linear;
        imageHold = 0;
    }

    if (linear && imageFade.restsAt (true))
    {
        if (! std::exchange (inputStuffed, true) && factor == 4)
            x4Upsampler.historyToStuffed();

        if (factor == 4)
            x4Upsampler.zeroStuff (input, out, n);
        else
            x2Interpolator.zeroStuff (input, out, n);

        return true;
    }

    if (std::exchange (inputStuffed, false) && factor == 4)
    {
        x4Upsampler.historyToInterpolated();
        imageHold = x4Upsampler.settlingFrames();
    }

    if (factor == 4)
        x4Upsampler.upsample (input, out, n);
    else
        x2Interpolator.upsample (input, out, n);

    if (! linear && imageFade.restsAt (false))
        return false;

    // The zero-stuffed block is the interpolated one's first output of each frame times
    // factor / phaseZeroGain, and zero elsewhere. While x4's second stage refills its history,
    // only that first output is right: the fade holds still until the rest are.
    const double phaseZeroGain = factor == 4 ? x4Upsampler.phaseZeroGain() : x2Interpolator.centreTap;
    const double stuffedGain = (double) factor / phaseZeroGain;
    const int f = (int) factor;

    for (int i = 0; i < n; ++i)
    {
        const double images = imageFade.weight();
        T* const frame = out + f * i;
        frame[0] = frame[0] * (images * stuffedGain + (1.0 - images));

        for (int p = 1; p < f; ++p)
            frame[p] = frame[p] * (1.0 - images);

        if (imageHold > 0)
            --imageHold;
        else
            imageFade.advance (1, linear);
    }

    return false;
}

template <typename T>
void EQEngine<T>::decimateTwice (const T* difference, SampleBlock<T>& block, bool inputIsStuffed) noexcept
{
    const int n = block.count;

    // The decimator standing by follows the signal whole, the short one through its alignment
    // delay, so that a switch between the two finds it current: one that followed only its even
    // phase would play its stale history for its whole length.
    if (inputIsStuffed)
    {
        shortX2Decimator.downsample (difference, block.frames, n);
        alignmentDelay.process (block);
        x2Decimator.follow (difference, n);
    }
    else
    {
        x2Decimator.downsample (difference, block.frames, n);

        T* const shortOutput = buffers.shortDecimated;
        shortX2Decimator.downsample (difference, shortOutput, n);
        alignmentDelay.write (shortOutput, n);
    }
}

template void EQEngine<double>::process (SampleBlock<double>&, bool, int32_t) noexcept;
template void EQEngine<S_Sample>::process (SampleBlock<S_Sample>&, bool, int32_t) noexcept;
template void EQEngine<double>::processPath (SampleBlock<double>&) noexcept;
template void EQEngine<S_Sample>::processPath (SampleBlock<S_Sample>&) noexcept;
template void EQEngine<double>::process4x (SampleBlock<double>&) noexcept;
template void EQEngine<S_Sample>::process4x (SampleBlock<S_Sample>&) noexcept;
template void EQEngine<double>::applyOutputGain (const SampleBlock<double>&, SampleBlock<double>&) noexcept;
template void EQEngine<S_Sample>::applyOutputGain (const SampleBlock<S_Sample>&, SampleBlock<S_Sample>&) noexcept;
template void EQEngine<double>::feedAnalyser (const SampleBlock<double>&) noexcept;
template void EQEngine<S_Sample>::feedAnalyser (const SampleBlock<S_Sample>&) noexcept;
template void EQEngine<double>::accumulateLearnFrame() noexcept;
template void EQEngine<S_Sample>::accumulateLearnFrame() noexcept;
template bool EQEngine<double>::networkIsLinear() const noexcept;
template bool EQEngine<S_Sample>::networkIsLinear() const noexcept;
template void EQEngine<double>::processEco (SampleBlock<double>&, uint32_t) noexcept;
template void EQEngine<S_Sample>::processEco (SampleBlock<S_Sample>&, uint32_t) noexcept;
template void EQEngine<double>::processFullOversampled (SampleBlock<double>&) noexcept;
template void EQEngine<S_Sample>::processFullOversampled (SampleBlock<S_Sample>&) noexcept;
template bool EQEngine<double>::interpolateInput (const double*, double*, int, bool) noexcept;
template bool EQEngine<S_Sample>::interpolateInput (const S_Sample*, S_Sample*, int, bool) noexcept;
template void EQEngine<double>::decimateTwice (const double*, SampleBlock<double>&, bool) noexcept;
template void EQEngine<S_Sample>::decimateTwice (const S_Sample*, SampleBlock<S_Sample>&, bool) noexcept;
