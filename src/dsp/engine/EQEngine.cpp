#include "dsp/engine/EQEngine.h"

#include "dsp/engine/SignalChecks.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Below this host rate the main network runs at four times the rate, below the second at twice. */
constexpr double fourTimesBelow = 50000.0;
constexpr double twiceBelow = 100000.0;

/** The bypass cross-fade lasts 36 ms. */
constexpr double bypassFadeSeconds = 0.036;

/** The images of the zero-stuffed input come and go over 2 ms: long enough that what their
    fade spreads stays near them, above the host's band, where the decimator removes it. */
constexpr double imageFadeSeconds = 0.002;

/** A new output gain glides in over 20 ms. */
constexpr double outputGainGlideSeconds = 0.02;
} // namespace

template <typename T>
EQEngine<T>::EQEngine()
{
    // The x4 cascades design themselves; the x2 filters and the "Eco" kernels here.
    x2Interpolator.design (345, 2.0);
    x2Decimator.design (345, 1.0);
    shortX2Decimator.design (47, 1.0);
    ecoX2Decimator.init (2);
    ecoX4Decimator.init (4);

    // A design handed over to another fades from the old one to the new one; the design record
    // never processes and changes at once.
    mainNetwork.fadeFarMoves = true;
    mainDesign.instantSwitching = true;

    // Every setting is designed into the record first, then into the network: where the network
    // has caught up with the record, the record's measure of the response is the network's too.
    mainNetwork.measureTwin = &mainDesign;

    // The "Live" path holds a valid network and kernel from the start.
    liveEngine.prepare (44100.0);
    liveEngine.rebuild();
}

template <typename T>
EQEngine<T>::~EQEngine() = default;

template <typename T>
void EQEngine<T>::prepare (double fs)
{
    if (! std::isfinite (fs) || fs <= 0.0)
        fs = 44100.0;

    sampleRate = fs;
    ++designCount;
    uint32_t alignment = 0;

    if (quality == qualityLive)
    {
        factor = 1;
        latency = 0;
        liveEngine.prepare (fs);
    }
    else
    {
        // The "Full" delays follow from the polyphase tap counts of the two half-bands (172 and
        // 24): at x4 the whole up/down chain delays by 183 host-rate samples, at x2 by 171, and
        // at x2 the short decimator is aligned to the long one. "Eco" delays by half its kernel
        // at the processing rate: 16 host-rate samples at both factors.
        const uint32_t longTaps = x2Decimator.fir.getNumPolyphaseTaps();
        const uint32_t shortTaps = shortX2Decimator.fir.getNumPolyphaseTaps();
        const bool eco = quality == qualityEco;

        if (fs < fourTimesBelow)
        {
            factor = 4;
            latency = eco ? ecoX4Decimator.kernel.length >> 3 : ((shortTaps - 1) >> 1) + longTaps;
        }
        else if (fs < twiceBelow)
        {
            factor = 2;
            latency = eco ? ecoX2Decimator.kernel.length >> 2 : longTaps - 1;
            alignment = eco ? 0 : longTaps - (longTaps >> 1) - (shortTaps >> 1);
        }
        else
        {
            factor = 1;
            latency = 0;
        }

        for (auto* network : { &mainNetwork, &mainDesign })
        {
            network->ecoMode = eco;
            network->prepare (factor, 1, (double) factor * fs);
        }
    }

    alignmentDelay.setLength (alignment);
    dryDelay.setLength (latency);
    baseDelay.setLength (latency);

    // The analyser always runs at the host rate; the curves are evaluated at the processing rate.
    analyser.prepare (fs);
    curves.displayFrequencies = analyser.getDisplayFrequencies();
    curves.learnFrequencies = analyser.getLearnFrequencies();
    curves.buildGrids (getProcessingRate());

    // One power spectrum per channel. Sums made at another frame size belong to other bins, so
    // they are dropped rather than carried over.
    learnBinsPerChannel = analyser.isPrepared() ? (size_t) analyser.getFftSize() / 2 + 1 : 0;
    const size_t accumulatorSize = learnBinsPerChannel * (size_t) SampleTraits<T>::numChannels;

    if (learnAccumulator.size() != accumulatorSize)
    {
        learnAccumulator.assign (accumulatorSize, 0.0f);
        accumulatedFrames = 0;
    }

    imageFade.prepare (imageFadeSeconds, fs, inputStuffed);
    bypassFade.prepare (bypassFadeSeconds, fs, ! bypassState);
    bypassHold = 0;
    outputGainGlide.prepare (outputGainGlideSeconds, fs, true);
    settleOutputGain();
}

template <typename T>
void EQEngine<T>::settleOutputGain() noexcept
{
    formerOutputGain = glideTarget = outputGain;
    outputGainGlide.restAt (true);
}

template <typename T>
void EQEngine<T>::resetMainPath (bool onlyFiltersInUse) noexcept
{
    const bool eco = quality == qualityEco;
    const auto inUse = [&] (bool ecoFilter, uint32_t filterFactor) { return ! onlyFiltersInUse || (eco == ecoFilter && factor == filterFactor); };

    if (inUse (false, 2))
    {
        x2Interpolator.reset();
        x2Decimator.reset();
        shortX2Decimator.reset();
    }

    if (inUse (false, 4))
    {
        x4Upsampler.reset();
        x4Downsampler.reset();
    }

    if (inUse (true, 2))
        ecoX2Decimator.reset();

    if (inUse (true, 4))
        ecoX4Decimator.reset();

    mainNetwork.reset();
    alignmentDelay.reset();
    imagesFromRest = true;
}

template <typename T>
void EQEngine<T>::reset()
{
    resetMainPath();
    liveEngine.reset();

    bypassFade.restAt (! bypassState);
    bypassHold = 0;
    settleOutputGain();

    dryDelay.reset();
    baseDelay.reset();

    analyser.reset();
}

template <typename T>
void EQEngine<T>::restartPath() noexcept
{
    if (quality == qualityLive)
        liveEngine.clearRunningState();
    else
        resetMainPath (true);

    faultInPath = false;
}

template <typename T>
void EQEngine<T>::restartFromRest (bool bypassed) noexcept
{
    if (quality == qualityLive && liveEngine.ready.load (std::memory_order_acquire))
        liveEngine.takeOverPendingAtRest();

    measureHeldResponses();
    restartPath();
    dryDelay.reset();
    baseDelay.reset();

    bypassState = bypassed;
    bypassFade.restAt (! bypassed);
    bypassHold = 0;
    settleOutputGain();
}

template <typename T>
bool EQEngine<T>::takeCurrentDesign (bool restartsFromRest) noexcept
{
    if (quality != qualityLive)
        return true;

    // A rebuild under way has cleared `dirty` before its design is there to take.
    if (liveEngine.dirty.load (std::memory_order_acquire) || liveEngine.rebuilding.load (std::memory_order_acquire))
        return false;

    if (! liveEngine.ready.load (std::memory_order_acquire))
        return true;

    return restartsFromRest ? liveEngine.takeOverPendingAtRest() : liveEngine.takeOverPending();
}

template <typename T>
void EQEngine<T>::recover() noexcept
{
    restartPath();

    // The input and the lag's output: cleared only when the fault reached them, so the signal
    // goes on without a gap of the latency's length.
    for (auto* line : { &dryDelay, &baseDelay })
        if (! line->allEntries ([] (const T& x) noexcept { return isSoundSample (x); }))
            line->reset();
}

template <typename T>
template <typename... Args>
void EQEngine<T>::designByQuality (void (LiveEngine<T>::*live) (Args...), void (EQFilterNetwork<T>::*main) (Args...), Args... args)
{
    if (quality == qualityLive)
    {
        (liveEngine.*live) (args...);
    }
    else
    {
        (mainDesign.*main) (args...);
        (mainNetwork.*main) (args...);
    }

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::setHighPass (bool on, int mode, double f)
{
    designByQuality (&LiveEngine<T>::setHighPass, &EQFilterNetwork<T>::designHighPass, on, mode, f / (double) factor);
}

template <typename T>
void EQEngine<T>::setLowPass (bool on, int mode, double f)
{
    designByQuality (&LiveEngine<T>::setLowPass, &EQFilterNetwork<T>::designLowPass, on, mode, f / (double) factor);
}

template <typename T>
void EQEngine<T>::setTilt (bool on, int type, double f, double gain)
{
    designByQuality (&LiveEngine<T>::setTilt, &EQFilterNetwork<T>::designTilt, on, type, f / (double) factor, gain);
}

template <typename T>
void EQEngine<T>::setBand (int band, int type, bool off, double f, double gain)
{
    designByQuality (&LiveEngine<T>::setBand, &EQFilterNetwork<T>::designBand, band, type, off, f / (double) factor, gain);
}

template <typename T>
void EQEngine<T>::setModel (int model, const juce::String& text)
{
    if (quality == qualityLive)
        liveEngine.setModelExpression (model, text);
    else
    {
        // Compiled once, for the design record; the main network shares the result.
        mainDesign.selectModel (model, text);
        mainNetwork.selectModelOf (mainDesign);
    }

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::setCompiledModel (int model, const CompiledExpression::Ptr& custom)
{
    if (quality == qualityLive)
        liveEngine.setCompiledModelExpression (model, custom);
    else
    {
        mainDesign.selectCompiledModel (model, custom);
        mainNetwork.selectModelOf (mainDesign);
    }

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::reserveRoomForModel (const CompiledExpression& custom)
{
    // The networks that take, share or evaluate a model; "Live"'s other slots only copy designs.
    mainDesign.scope.reserveRoomFor (custom);
    mainNetwork.scope.reserveRoomFor (custom);
    liveEngine.designNetwork.scope.reserveRoomFor (custom);
}

template <typename T>
bool EQEngine<T>::hasRoomForModel (const CompiledExpression& custom) noexcept
{
    if (quality == qualityLive)
        return liveEngine.designNetwork.scope.hasRoomFor (custom);

    return mainDesign.scope.hasRoomFor (custom) && mainNetwork.scope.hasRoomFor (custom);
}

template <typename T>
void EQEngine<T>::setLagOn (bool on)
{
    if (quality == qualityLive)
        liveEngine.setLagOn (on);
    else
        mainDesign.lagOn = mainNetwork.lagOn = on;
}

template <typename T>
void EQEngine<T>::setEqSaturation (bool on)
{
    if (quality == qualityLive)
        liveEngine.setEqSaturation (on);
    else
        mainDesign.saturation.eqSaturationOn = mainNetwork.saturation.eqSaturationOn = on;
}

template <typename T>
void EQEngine<T>::setOutputStage (int model)
{
    if (quality == qualityLive)
        liveEngine.setOutputStage (model);
    else
        mainDesign.saturation.outputModel = mainNetwork.saturation.outputModel = model;
}

template <typename T>
void EQEngine<T>::setOutputDrive (double drive)
{
    if (quality == qualityLive)
        liveEngine.setOutputDrive (drive);
    else
        mainDesign.saturation.outputDrive = mainNetwork.saturation.outputDrive = drive;
}

template <typename T>
void EQEngine<T>::setAutoGain (bool on)
{
    const bool unchanged = quality == qualityLive ? liveEngine.stored.autoGainOn == on
                                                  : mainDesign.autoGainOn == on && mainNetwork.autoGainOn == on;

    if (unchanged)
        return;

    if (quality == qualityLive)
    {
        liveEngine.setAutoGain (on);
    }
    else
    {
        for (auto* network : { &mainDesign, &mainNetwork })
        {
            network->autoGainOn = on;
            network->measureOrHoldResponse();
        }
    }

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::holdResponses (bool hold) noexcept
{
    if (quality != qualityLive)
        mainDesign.deferResponseUpdate = mainNetwork.deferResponseUpdate = hold;
}

template <typename T>
void EQEngine<T>::measureHeldResponses() noexcept
{
    for (auto* network : { &mainDesign, &mainNetwork })
    {
        if (! (network->deferResponseUpdate || network->responseHeld))
            continue;

        network->deferResponseUpdate = false;

        if (network->responseHeld)
            network->updateResponse();
    }
}

template <typename T>
bool EQEngine<T>::holdsAMeasure() const noexcept
{
    return awaitsMeasure (mainDesign) || awaitsMeasure (mainNetwork);
}

template <typename T>
bool EQEngine<T>::measureOneHeldResponse() noexcept
{
    for (auto* network : { &mainDesign, &mainNetwork })
    {
        if (awaitsMeasure (*network))
        {
            network->updateResponse();
            return true;
        }
    }

    return false;
}

template <typename T>
void EQEngine<T>::setForcedBypass (bool on) noexcept
{
    forcedBypass = on;
    bypassState = on;
}

template <typename T>
juce::String EQEngine<T>::takeExpressionError()
{
    if (quality == qualityLive)
        return liveEngine.takeExpressionError();

    return mainDesign.scope.takeError();
}

template <typename T>
void EQEngine<T>::raiseCurveFlags() noexcept
{
    responseCurvesOutOfDate = true;
    learnCurveOutOfDate = true;
    ++designCount;
}

template class EQEngine<double>;
template class EQEngine<S_Sample>;
