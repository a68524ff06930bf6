#include "dsp/design/EQFilterNetwork.h"

#include <algorithm>

namespace
{
/** Calls visit on every filter section of the band, tilt, lag, high- and low-pass stages, the same
    section of each given network in one call. Cascades are walked as far as every network has
    sections. The saturation stages' filters are NetworkSaturation's. */
template <typename Visit, typename... Networks>
void forEachStageSection (Visit&& visit, Networks&... networks)
{
    const auto walk = [&visit] (auto&... cascades) {
        const size_t count = std::min ({ cascades.sections.size()... });

        for (size_t i = 0; i < count; ++i)
            visit (cascades.sections[i]...);
    };

    walk (networks.bandSections...);
    walk (networks.tiltSections...);
    walk (networks.lagSections...);
    visit (networks.tiltEcoSection...);
    visit (networks.hpThirdOrder.firstOrder...);
    visit (networks.hpThirdOrder.secondOrder...);
    visit (networks.hpBumpSection...);
    visit (networks.lpFirstOrder...);
    visit (networks.lpEcoSection...);
    visit (networks.lpThirdOrder.factors.firstOrder...);
    visit (networks.lpThirdOrder.factors.secondOrder...);
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::reset() noexcept
{
    // A design that waited for a fade takes effect now: from rest there is nothing to fade from.
    putFadesAtRest();

    if (applyWaitingDesigns())
        putFadesAtRest();

    hpPathsInUse = lpPathsInUse = 0;

    // Auto gain switched off aims at 1, as the stage itself would decide at the next block; a
    // stale factor from before would otherwise be ramped away after every reset.
    if (! autoGainOn)
        autoGainFactor = 1.0;

    appliedGain = previousGain = autoGainFactor;

    forEachStageSection ([] (auto& section) { section.clearState(); }, *this);
    saturation.reset();
}

template <typename T>
void EQFilterNetwork<T>::copyStateFrom (const EQFilterNetwork& other) noexcept
{
    if (&other == this)
        return;

    forEachStageSection ([] (auto& mine, const auto& theirs) { mine.copyStateFrom (theirs); }, *this, other);
    saturation.copyStateFrom (other.saturation);

    // Positions stay within this network's fades (equal to the other's after copyFrom).
    hpFade.follow (other.hpFade, ! hpOff);
    hpModeFade.follow (other.hpModeFade, ! hpNormalMode);
    lpOff = other.lpOff;
    lpFade.follow (other.lpFade, ! lpOff);
    lpModeFade.follow (other.lpModeFade, ! lpSmoothMode);
    lagFade.follow (other.lagFade, ! lagInactive);
    gainFade.follow (other.gainFade, true);
    appliedGain = other.appliedGain;
    previousGain = other.previousGain;
    hpPathsInUse = other.hpPathsInUse;
    lpPathsInUse = other.lpPathsInUse;

    // The hand-overs in progress, with the designs on their way out.
    hpMove = other.hpMove;
    lpMove = other.lpMove;
    tiltFade = other.tiltFade;
    chainFade = other.chainFade;

    decimatorScale = other.decimatorScale;
}

template void EQFilterNetwork<double>::reset() noexcept;
template void EQFilterNetwork<S_Sample>::reset() noexcept;
template void EQFilterNetwork<double>::copyStateFrom (const EQFilterNetwork<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::copyStateFrom (const EQFilterNetwork<S_Sample>&) noexcept;
