#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/NetworkSaturationStages.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

/*  The high-/low-pass and auto-gain stage, the low band's lag, the "Eco" direct path and the
    "Full" chain of a filter network. */

namespace
{
/** A filter with an on/off fade and a fade between two paths (modes).

    Off and at rest, nothing runs and the histories rest. In a steady mode only that mode's path
    runs; during a mode fade both run, the first path on a copy, and the output moves from the
    first path's towards the second's. The on/off fade then mixes the result with the dry input. */
template <typename T, typename FirstPath, typename SecondPath>
void runSwitchedFilter (SampleBlock<T>& block,
                        bool off,
                        uint32_t length,
                        uint32_t& position,
                        bool firstPathSelected,
                        uint32_t modeLength,
                        uint32_t& modePosition,
                        FirstPath&& runFirstPath,
                        SecondPath&& runSecondPath) noexcept
{
    if (off && position == 0)
        return;

    const bool onAtRest = ! off && position == length;
    SampleBlock<T> dry;

    if (! onAtRest)
        dry.copyFrom (block);

    if (! firstPathSelected && modePosition == modeLength)
    {
        runSecondPath (block);
    }
    else if (firstPathSelected && modePosition == 0)
    {
        runFirstPath (block);
    }
    else
    {
        SampleBlock<T> firstPath;
        firstPath.copyFrom (block);
        runFirstPath (firstPath);
        runSecondPath (block);
        runSwitchFade (block, firstPath, modeLength, modePosition, ! firstPathSelected);
    }

    if (! onAtRest)
        runSwitchFade (block, dry, length, position, ! off);
}

template <typename T>
void runNormalHighPass (FirstAndSecondOrder<T>& highPass, SampleBlock<T>& block) noexcept
{
    processSection (highPass.firstOrder, block);
    processSection (highPass.secondOrder, block);
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::processFilters (SampleBlock<T>& block) noexcept
{
    runSwitchedFilter (
        block,
        hpOff,
        hpFadeLength,
        hpFadePosition,
        hpNormalMode,
        hpModeFadeLength,
        hpModeFadePosition,
        [this] (SampleBlock<T>& b) { runNormalHighPass (hpThirdOrder, b); },
        [this] (SampleBlock<T>& b) { processSection (hpBumpSection, b); });

    lpOff = ! lpDigitalOn;

    if (instantSwitching)
        lpFadePosition = fadeEnd (lpFadeLength, lpOff);

    runSwitchedFilter (
        block,
        lpOff,
        lpFadeLength,
        lpFadePosition,
        lpSmoothMode,
        lpModeFadeLength,
        lpModeFadePosition,
        [this] (SampleBlock<T>& b) { processSection (lpFirstOrder, b); },
        [this] (SampleBlock<T>& b) { runSteepLowPass (b); });

    if (instantSwitching)
    {
        // "Live" cross-fades whole networks, so the factor applies at once.
        if (autoGainOn && autoGainFactor != 1.0)
            for (auto& frame : block)
                frame *= autoGainFactor;

        return;
    }

    if (! autoGainOn && autoGainFactor != 1.0)
        autoGainFactor = 1.0;

    // A target that moves during a ramp waits for the ramp to end, so each ramp is a straight line.
    if (gainFadePosition == gainFadeLength && autoGainFactor != appliedGain)
    {
        gainFadePosition = 0;
        previousGain = appliedGain;
        appliedGain = autoGainFactor;
    }

    if (gainFadePosition >= gainFadeLength)
    {
        if (appliedGain != 1.0)
            for (auto& frame : block)
                frame *= appliedGain;

        return;
    }

    const double length = (double) gainFadeLength;

    for (auto& frame : block)
    {
        const double r = (double) gainFadePosition / length;
        frame *= r * appliedGain + (1.0 - r) * previousGain;

        if (gainFadePosition < gainFadeLength)
            ++gainFadePosition;
    }
}

template <typename T>
void EQFilterNetwork<T>::runSteepLowPass (SampleBlock<T>& block) noexcept
{
    if (ecoMode)
        processSection (lpEcoSection, block);
    else
        processSection (lpThirdOrder, block);
}

template <typename T>
void EQFilterNetwork<T>::processLag (SampleBlock<T>& block) noexcept
{
    if (lagInactive && lagFadePosition == 0)
        return;

    if (! lagInactive && lagFadePosition == lagFadeLength)
    {
        processCascade (lagSections, block);
        return;
    }

    SampleBlock<T> dry;
    dry.copyFrom (block);
    processCascade (lagSections, block);
    runSwitchFade (block, dry, lagFadeLength, lagFadePosition, ! lagInactive);
}

template <typename T>
void EQFilterNetwork<T>::processBandsDirect (SampleBlock<T>& block) noexcept
{
    processEnabledBands (block);

    if (! hpOff)
    {
        if (hpNormalMode)
            runNormalHighPass (hpThirdOrder, block);
        else
            processSection (hpBumpSection, block);
    }

    if (lpDigitalOn)
    {
        if (lpSmoothMode)
            processSection (lpFirstOrder, block);
        else
            runSteepLowPass (block);
    }
}

template <typename T>
void EQFilterNetwork<T>::processChain (SampleBlock<T>& block) noexcept
{
    SampleBlock<T> boostDifference;
    bool splitMade = false;

    processBands (block, boostDifference, splitMade);

    // The residue is computed from the boost taken before the output stage and added after it.
    processSaturationStages (*this, block, boostDifference, splitMade);
    processFilters (block);
}

template void EQFilterNetwork<double>::processFilters (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processFilters (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processLag (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processLag (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processBandsDirect (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processBandsDirect (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processChain (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processChain (SampleBlock<S_Sample>&) noexcept;
