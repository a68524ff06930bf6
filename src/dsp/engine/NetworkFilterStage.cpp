#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/NetworkSaturationStages.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

/*  The high-/low-pass and auto-gain stage, the low band's lag, the "Eco" direct path and the
    "Full" chain of a filter network. */

namespace
{
/** Which of a filter's designs a path runs for: the filter's own, the former one a move keeps,
    or the one an overtaken move was bringing in (frozen beside the former). */
enum class FilterDesign
{
    current,
    outgoing,
    frozen
};

/** A filter with an on/off fade, a fade between two paths (modes) and, after a far move, a
    hand-over from its former design.

    Off and at rest, nothing runs and the histories stay at zero. In a steady mode only that
    mode's path runs and the other one's histories rest at zero; during a mode fade both run, the
    first path on a copy, and the output moves from the first path's towards the second's. While
    a far move hands over, the former design runs on a copy of the input beside the new one. The
    on/off fade then mixes the result with the dry input, which it keeps in `dry` meanwhile.

    A path that comes in through a fade thus starts from rest, never from what it held when it
    went out (perhaps a loud passage long ago), while the fade hides its start. A path is cleared
    once, in the first block it no longer runs: nothing is cleared or copied while nothing fades.

    runPath (second, block, design) runs the second or the first path of one of the filter's
    designs (FilterDesign); clearPath (second) clears one of the filter's paths. */
template <typename T, typename Move, typename RunPath, typename ClearPath>
void runSwitchedFilter (EQFilterNetwork<T>& n,
                        SampleBlock<T>& block,
                        SampleBlock<T>& dry,
                        bool off,
                        SwitchFade& fade,
                        bool firstPathSelected,
                        SwitchFade& modeFade,
                        Move& move,
                        uint32_t& pathsInUse,
                        RunPath&& runPath,
                        ClearPath&& clearPath) noexcept
{
    // Keeps the paths of `keep` (bit 0 the first, bit 1 the second) and puts the others at rest.
    const auto usePaths = [&pathsInUse, &clearPath] (uint32_t keep) {
        if (pathsInUse == keep)
            return;

        const uint32_t idle = pathsInUse & ~keep;

        if ((idle & 1u) != 0)
            clearPath (false);

        if ((idle & 2u) != 0)
            clearPath (true);

        pathsInUse = keep;
    };

    if (off && fade.restsAt (false))
    {
        usePaths (0);
        return;
    }

    const bool onAtRest = ! off && fade.restsAt (true);
    const bool moving = ! move.fade.restsAt (true);

    if (! onAtRest || moving)
        dry.copyFrom (block);

    if (! firstPathSelected && modeFade.restsAt (true))
    {
        usePaths (2);
        runPath (true, block, FilterDesign::current);
    }
    else if (firstPathSelected && modeFade.restsAt (false))
    {
        usePaths (1);
        runPath (false, block, FilterDesign::current);
    }
    else
    {
        usePaths (3);
        SampleBlock<T> firstPath;
        firstPath.copyFrom (block);
        runPath (false, firstPath, FilterDesign::current);
        runPath (true, block, FilterDesign::current);
        modeFade.mix (block, firstPath, ! firstPathSelected, n.gainTrackFor (modeFade, block.count));
    }

    if (moving)
    {
        SampleBlock<T> former;
        former.copyFrom (dry);
        runPath (move.secondPath, former, FilterDesign::outgoing);

        // An overtaken hand-over's incoming path goes out beside the former design, at the
        // weight it had reached.
        if (move.frozenWeight != 0.0)
        {
            SampleBlock<T> frozen;
            frozen.copyFrom (dry);
            runPath (move.secondPath, frozen, FilterDesign::frozen);
            const double w = move.frozenWeight;

            for (int i = 0; i < block.count; ++i)
                former[i] = former[i] * (1.0 - w) + frozen[i] * w;
        }

        move.fade.mix (block, former, true, n.gainTrackFor (move.fade, block.count));

        if (move.fade.restsAt (true))
            move.frozenWeight = 0.0;
    }

    if (! onAtRest)
    {
        fade.mix (block, dry, ! off, n.gainTrackFor (fade, block.count));

        if (off && fade.restsAt (false))
        {
            usePaths (0);
            move.fade.restAt (true);
            move.frozenWeight = 0.0;
        }
    }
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
void runSteepLowPass (bool ecoMode, StateVariableSection<T>& ecoSection, FactoredThirdOrder<T>& steep, SampleBlock<T>& block) noexcept
{
    if (ecoMode)
        runSection<Arith> (ecoSection, block);
    else
        runFirstAndSecondOrder<Arith> (steep.factors, block);
}

/** The histories of one high-pass path ("Normal" the first, "Bump" the second) at zero. */
template <typename T>
void clearHighPass (EQFilterNetwork<T>& n, bool secondPath) noexcept
{
    if (secondPath)
        n.hpBumpSection.clearState();
    else
        n.hpThirdOrder.clearState();
}

/** The histories of one low-pass path ("Smooth" the first, "Steep" the second) at zero. */
template <typename T>
void clearLowPass (EQFilterNetwork<T>& n, bool secondPath) noexcept
{
    if (! secondPath)
        n.lpFirstOrder.clearState();
    else if (n.ecoMode)
        n.lpEcoSection.clearState();
    else
        n.lpThirdOrder.clearState();
}

/** The high-pass, then the low-pass. */
template <typename Arith, typename T>
void passFilters (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    runSwitchedFilter (
        n,
        block,
        dry,
        n.hpOff,
        n.hpFade,
        n.hpNormalMode,
        n.hpModeFade,
        n.hpMove,
        n.hpPathsInUse,
        [&n] (bool second, SampleBlock<T>& b, FilterDesign design) {
            auto& paths = design == FilterDesign::frozen ? n.hpMove.frozen : n.hpMove.outgoing;
            const bool kept = design != FilterDesign::current;

            if (second)
                runSection<Arith> (kept ? paths.bump : n.hpBumpSection, b);
            else
                runFirstAndSecondOrder<Arith> (kept ? paths.normal : n.hpThirdOrder, b);
        },
        [&n] (bool second) { clearHighPass (n, second); });

    n.lpOff = ! n.lpDigitalOn;

    if (n.instantSwitching)
        n.lpFade.restAt (! n.lpOff);

    runSwitchedFilter (
        n,
        block,
        dry,
        n.lpOff,
        n.lpFade,
        n.lpSmoothMode,
        n.lpModeFade,
        n.lpMove,
        n.lpPathsInUse,
        [&n] (bool second, SampleBlock<T>& b, FilterDesign design) {
            auto& paths = design == FilterDesign::frozen ? n.lpMove.frozen : n.lpMove.outgoing;
            const bool kept = design != FilterDesign::current;

            if (! second)
                runSection<Arith> (kept ? paths.smooth : n.lpFirstOrder, b);
            else if (kept)
                runSteepLowPass<Arith> (n.ecoMode, paths.eco, paths.steep, b);
            else
                runSteepLowPass<Arith> (n.ecoMode, n.lpEcoSection, n.lpThirdOrder, b);
        },
        [&n] (bool second) { clearLowPass (n, second); });
}

/** The auto-gain factor: at once in a "Live" network (the path cross-fades whole networks);
    elsewhere as the stage stands. A design that moves the factor sets the stage itself
    (carryAutoGain); any other change of the target (auto gain switched, its measure changed)
    ramps there from where the gain stands, also from within a running ramp. */
template <typename T>
void autoGain (EQFilterNetwork<T>& n, SampleBlock<T>& block) noexcept
{
    if (n.instantSwitching)
    {
        if (n.autoGainOn && n.autoGainFactor != 1.0)
            for (auto& frame : block)
                frame *= n.autoGainFactor;

        return;
    }

    if (! n.autoGainOn && n.autoGainFactor != 1.0)
        n.autoGainFactor = 1.0;

    if (n.autoGainFactor != n.appliedGain)
    {
        n.previousGain = n.heardGain();
        n.appliedGain = n.autoGainFactor;
        n.gainFade.restart();
    }

    // The levels the fades of this block handed on, frame by frame.
    if (n.gainTrack.tracked)
    {
        n.gainTrack.tracked = false;

        for (int i = 0; i < block.count; ++i)
        {
            const double r = n.gainFade.weight();
            block[i] = block[i] * ((r * n.appliedGain + (1.0 - r) * n.previousGain) * n.gainTrack.factors[i]);
            n.gainFade.advance (1, true);
        }

        return;
    }

    if (n.gainFade.restsAt (true))
    {
        if (n.appliedGain != 1.0)
            for (auto& frame : block)
                frame *= n.appliedGain;

        return;
    }

    for (auto& frame : block)
    {
        const double r = n.gainFade.weight();
        frame *= r * n.appliedGain + (1.0 - r) * n.previousGain;
        n.gainFade.advance (1, true);
    }
}

template <typename Arith, typename T>
void filters (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    passFilters<Arith> (n, block, dry);
    autoGain (n, block);
}

template <typename Arith, typename T>
void lag (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    if (n.lagInactive && n.lagFade.restsAt (false))
        return;

    if (! n.lagInactive && n.lagFade.restsAt (true))
    {
        runCascade<Arith> (n.lagSections, block.frames, block.count);
        return;
    }

    dry.copyFrom (block);
    runCascade<Arith> (n.lagSections, block.frames, block.count);
    n.lagFade.mix (block, dry, ! n.lagInactive);
}

/** The light path of "Eco": the bands and the two filters, with their fades. */
template <typename Arith, typename T>
void bandsDirect (EQFilterNetwork<T>& n, SampleBlock<T>& block, SampleBlock<T>& dry) noexcept
{
    n.processEnabledBands (block);
    passFilters<Arith> (n, block, dry);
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
    runInChosenForm ([&] (auto arithmetic) { bandsDirect<decltype (arithmetic)> (*this, block, buffers.dry); });
}

template <typename T>
void EQFilterNetwork<T>::processAutoGain (SampleBlock<T>& block) noexcept
{
    autoGain (*this, block);
}

template <typename T>
bool EQFilterNetwork<T>::bandsOrTiltHandOver() const noexcept
{
    // A ramp's short blend is between two designs a step apart: not a hand-over.
    return (chainFading() && chainFade.fade.getLength() >= SwitchFade::handOverFrames (sampleRate)) || tiltFading();
}

template <typename T>
void EQFilterNetwork<T>::processChain (SampleBlock<T>& block) noexcept
{
    auto& boostDifference = buffers.boostDifference;
    bool splitMade = false;

    // As the block starts: an output model asked for in it waits while the bands or the tilt
    // hand over.
    saturation.inputHandsOver = bandsOrTiltHandOver();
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
template void EQFilterNetwork<double>::processAutoGain (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processAutoGain (SampleBlock<S_Sample>&) noexcept;
template bool EQFilterNetwork<double>::bandsOrTiltHandOver() const noexcept;
template bool EQFilterNetwork<S_Sample>::bandsOrTiltHandOver() const noexcept;
template void EQFilterNetwork<double>::processChain (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processChain (SampleBlock<S_Sample>&) noexcept;
