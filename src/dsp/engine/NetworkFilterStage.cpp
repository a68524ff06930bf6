#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/NetworkSaturationStages.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

/*  The high-/low-pass and auto-gain stage, the low band's lag, the "Eco" direct path and the
    "Full" chain of a filter network. */

namespace
{
/** A filter with an on/off fade and a fade between two paths (modes).

    Off and at rest, nothing runs and the histories stay at zero. In a steady mode only that
    mode's path runs and the other one's histories stay at zero; during a mode fade both run, the
    first path on a copy, and the output moves from the first path's towards the second's. The
    on/off fade then mixes the result with the dry input, which it keeps in `dry` meanwhile.

    A path that comes in through a fade thus starts from rest, never from what it held when it
    went out (perhaps a loud passage long ago), while the fade hides its start. */
template <typename T, typename FirstPath, typename SecondPath, typename ClearPath>
void runSwitchedFilter (SampleBlock<T>& block,
                        SampleBlock<T>& dry,
                        bool off,
                        uint32_t length,
                        uint32_t& position,
                        bool firstPathSelected,
                        uint32_t modeLength,
                        uint32_t& modePosition,
                        FirstPath&& runFirstPath,
                        SecondPath&& runSecondPath,
                        ClearPath&& clearPath) noexcept
{
    if (off && position == 0)
    {
        clearPath (true);
        clearPath (false);
        return;
    }

    const bool onAtRest = ! off && position == length;

    if (! onAtRest)
        dry.copyFrom (block);

    if (! firstPathSelected && modePosition == modeLength)
    {
        clearPath (true);
        runSecondPath (block);
    }
    else if (firstPathSelected && modePosition == 0)
    {
        clearPath (false);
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

/** A first-order section followed by a second-order one: the "Normal" high-pass and the
    factors of the "Steep" low-pass. */
template <typename Arith, typename T>
void runFirstAndSecondOrder (FirstAndSecondOrder<T>& sections, SampleBlock<T>& block) noexcept
{
    runSectionsInOnePass<Arith> (sections.firstOrder, sections.secondOrder, block.frames, block.count);
}

/** The "Steep" low-pass as designed: of second order in "Eco" networks, else of third. */
template <typename Arith, typename T>
void runSteepLowPass (EQFilterNetwork<T>& n, SampleBlock<T>& block) noexcept
{
    if (n.ecoMode)
        runSection<Arith> (n.lpEcoSection, block);
    else
        runFirstAndSecondOrder<Arith> (n.lpThirdOrder.factors, block);
}

/** The histories of one high-pass path ("Normal" the first, "Bump" the second) at zero. */
template <typename T>
void clearHighPass (EQFilterNetwork<T>& n, bool firstPath) noexcept
{
    if (firstPath)
        n.hpThirdOrder.clearState();
    else
        n.hpBumpSection.clearState();
}

/** The histories of one low-pass path ("Smooth" the first, "Steep" the second) at zero. */
template <typename T>
void clearLowPass (EQFilterNetwork<T>& n, bool firstPath) noexcept
{
    if (firstPath)
        n.lpFirstOrder.clearState();
    else if (n.ecoMode)
        n.lpEcoSection.clearState();
    else
        n.lpThirdOrder.clearState();
}

template <typename Arith, typename T>
void filters (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    runSwitchedFilter (
        block,
        dry,
        n.hpOff,
        n.hpFadeLength,
        n.hpFadePosition,
        n.hpNormalMode,
        n.hpModeFadeLength,
        n.hpModeFadePosition,
        [&n] (SampleBlock<T>& b) { runFirstAndSecondOrder<Arith> (n.hpThirdOrder, b); },
        [&n] (SampleBlock<T>& b) { runSection<Arith> (n.hpBumpSection, b); },
        [&n] (bool first) { clearHighPass (n, first); });

    n.lpOff = ! n.lpDigitalOn;

    if (n.instantSwitching)
        n.lpFadePosition = EQFilterNetwork<T>::fadeEnd (n.lpFadeLength, n.lpOff);

    runSwitchedFilter (
        block,
        dry,
        n.lpOff,
        n.lpFadeLength,
        n.lpFadePosition,
        n.lpSmoothMode,
        n.lpModeFadeLength,
        n.lpModeFadePosition,
        [&n] (SampleBlock<T>& b) { runSection<Arith> (n.lpFirstOrder, b); },
        [&n] (SampleBlock<T>& b) { runSteepLowPass<Arith> (n, b); },
        [&n] (bool first) { clearLowPass (n, first); });

    if (n.instantSwitching)
    {
        // "Live" cross-fades whole networks, so the factor applies at once.
        if (n.autoGainOn && n.autoGainFactor != 1.0)
            for (auto& frame : block)
                frame *= n.autoGainFactor;

        return;
    }

    if (! n.autoGainOn && n.autoGainFactor != 1.0)
        n.autoGainFactor = 1.0;

    // A factor that falls takes effect at once: the design that called for it (more boost) is
    // heard from this block on, and a ramp would meanwhile play it louder than either setting. A
    // factor that rises ramps there from where the gain stands, also from within a running ramp.
    if (n.autoGainFactor != n.appliedGain)
    {
        const double r = (double) n.gainFadePosition / (double) n.gainFadeLength;
        const double now = r * n.appliedGain + (1.0 - r) * n.previousGain;

        n.previousGain = n.autoGainFactor < now ? n.autoGainFactor : now;
        n.appliedGain = n.autoGainFactor;
        n.gainFadePosition = n.autoGainFactor < now ? n.gainFadeLength : 0;
    }

    if (n.gainFadePosition >= n.gainFadeLength)
    {
        if (n.appliedGain != 1.0)
            for (auto& frame : block)
                frame *= n.appliedGain;

        return;
    }

    const double length = (double) n.gainFadeLength;

    for (auto& frame : block)
    {
        const double r = (double) n.gainFadePosition / length;
        frame *= r * n.appliedGain + (1.0 - r) * n.previousGain;

        if (n.gainFadePosition < n.gainFadeLength)
            ++n.gainFadePosition;
    }
}

template <typename Arith, typename T>
void lag (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    if (n.lagInactive && n.lagFadePosition == 0)
        return;

    if (! n.lagInactive && n.lagFadePosition == n.lagFadeLength)
    {
        runCascade<Arith> (n.lagSections, block.frames, block.count);
        return;
    }

    dry.copyFrom (block);
    runCascade<Arith> (n.lagSections, block.frames, block.count);
    runSwitchFade (block, dry, n.lagFadeLength, n.lagFadePosition, ! n.lagInactive);
}

/** The light path of "Eco": no fades, each switch as it stands. */
template <typename Arith, typename T>
void bandsDirect (EQFilterNetwork<T>& n, SampleBlock<T>& block) noexcept
{
    n.processEnabledBands (block);

    // A path that is not running rests at zero, so that it starts clean when it is switched in.
    if (n.hpOff || ! n.hpNormalMode)
        clearHighPass (n, true);

    if (n.hpOff || n.hpNormalMode)
        clearHighPass (n, false);

    if (! n.lpDigitalOn || ! n.lpSmoothMode)
        clearLowPass (n, true);

    if (! n.lpDigitalOn || n.lpSmoothMode)
        clearLowPass (n, false);

    if (! n.hpOff)
    {
        if (n.hpNormalMode)
            runFirstAndSecondOrder<Arith> (n.hpThirdOrder, block);
        else
            runSection<Arith> (n.hpBumpSection, block);
    }

    if (n.lpDigitalOn)
    {
        if (n.lpSmoothMode)
            runSection<Arith> (n.lpFirstOrder, block);
        else
            runSteepLowPass<Arith> (n, block);
    }
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::processFilters (SampleBlock<T>& block) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { filters<decltype (arithmetic)> (*this, block, buffers.dry); });
}

template <typename T>
void EQFilterNetwork<T>::processLag (SampleBlock<T>& block) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { lag<decltype (arithmetic)> (*this, block, buffers.dry); });
}

template <typename T>
void EQFilterNetwork<T>::processBandsDirect (SampleBlock<T>& block) noexcept
{
    runInChosenForm ([&] (auto arithmetic) { bandsDirect<decltype (arithmetic)> (*this, block); });
}

template <typename T>
void EQFilterNetwork<T>::processChain (SampleBlock<T>& block) noexcept
{
    auto& boostDifference = buffers.boostDifference;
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
