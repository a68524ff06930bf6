#include "dsp/design/EQFilterNetwork.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeSeconds = 0.05;

uint32_t fadeLengthFor (double rate) noexcept
{
    return std::max (1u, (uint32_t) std::floor (fadeSeconds * rate + 0.5));
}

/** Copies a fade's switch; a fade of another length lands at rest, one of equal length runs on. */
void copyFade (uint32_t& length, uint32_t& position, bool& sw, uint32_t otherLength, bool otherSwitch) noexcept
{
    sw = otherSwitch;

    if (length != otherLength)
    {
        length = otherLength;
        position = otherSwitch ? 0u : otherLength;
    }
}
} // namespace

template <typename T>
EQFilterNetwork<T>::EQFilterNetwork()
{
    // Every vector a copy or a design may fill gets its full size now, so that handing networks
    // over on the audio thread never allocates.
    lpAnalog.reserve (2);
    tiltSections.setSize (3);
    tiltAnalog.assign (3, AnalogSection());
    bandSections.setSize (3);
    bandAnalog.assign (3, AnalogSection());
    lagSections.setSize (2);
    responseGrid.reserve (cWeighting.count);
    measuredResponse.resize (cWeighting.count);
    measuredBeforeFilters.resize (cWeighting.count);

    // A custom model's "filter" installs into this network's bands.
    scope.bandSections = &bandSections;
    scope.bandAnalog = &bandAnalog;
    scope.bandPrototypeOnlyMask = &bandPrototypeOnlyMask;
}

template <typename T>
EQFilterNetwork<T>::~EQFilterNetwork() = default;

template <typename T>
EQFilterNetwork<T>& EQFilterNetwork<T>::copyFrom (const EQFilterNetwork& other)
{
    if (&other == this)
        return *this;

    model = other.model;
    sampleRate = other.sampleRate;
    scope.expression = other.scope.expression; // shared; the compiled expressions' keeper frees it, never a copy
    scope.currentBand = other.scope.currentBand;
    std::copy (std::begin (other.scope.bandParams), std::end (other.scope.bandParams), std::begin (scope.bandParams));

    ecoMode = other.ecoMode;
    instantSwitching = other.instantSwitching;
    legacyAutoGain = other.legacyAutoGain;
    baseRateDivisor = other.baseRateDivisor;
    stageOversampling = other.stageOversampling;

    copyFade (hpFadeLength, hpFadePosition, hpOff, other.hpFadeLength, other.hpOff);
    copyFade (hpModeFadeLength, hpModeFadePosition, hpNormalMode, other.hpModeFadeLength, other.hpNormalMode);
    copyFade (lpFadeLength, lpFadePosition, lpOff, other.lpFadeLength, other.lpOff);
    copyFade (lpModeFadeLength, lpModeFadePosition, lpSmoothMode, other.lpModeFadeLength, other.lpSmoothMode);
    copyFade (lagFadeLength, lagFadePosition, lagInactive, other.lagFadeLength, other.lagInactive);

    hpThirdOrder.copyCoefficientsFrom (other.hpThirdOrder);
    hpBumpSection.copyCoefficientsFrom (other.hpBumpSection);
    lpFirstOrder.copyCoefficientsFrom (other.lpFirstOrder);
    lpEcoSection.copyCoefficientsFrom (other.lpEcoSection);
    lpThirdOrder.copyCoefficientsFrom (other.lpThirdOrder);
    tiltSections.copyCoefficientsFrom (other.tiltSections);
    tiltEcoSection.copyCoefficientsFrom (other.tiltEcoSection);
    bandSections.copyCoefficientsFrom (other.bandSections);
    lagSections.copyCoefficientsFrom (other.lagSections);

    lpAnalogFirstOrder = other.lpAnalogFirstOrder;
    tiltEcoAnalog = other.tiltEcoAnalog;
    lpAnalog = other.lpAnalog;
    tiltAnalog = other.tiltAnalog;
    bandAnalog = other.bandAnalog;
    lpAnalogOn = other.lpAnalogOn;
    lpDigitalOn = other.lpDigitalOn;
    tiltOn = other.tiltOn;
    tiltBoostMask = other.tiltBoostMask;
    tiltUnity = other.tiltUnity;
    tiltEcoUnity = other.tiltEcoUnity;
    bandAnalogMask = other.bandAnalogMask;
    bandEnableMask = other.bandEnableMask;
    bandBoostMask = other.bandBoostMask;
    bandIdentityMask = other.bandIdentityMask;
    bandPrototypeOnlyMask = other.bandPrototypeOnlyMask;
    lagOn = other.lagOn;
    saturation.copySettingsFrom (other.saturation);

    cWeighting = other.cWeighting;
    responseGrid = other.responseGrid;
    analogResponse = other.analogResponse;
    deferResponseUpdate = other.deferResponseUpdate;
    autoGainOn = other.autoGainOn;
    autoGainFactor = other.autoGainFactor;
    gainFadeLength = other.gainFadeLength;

    return *this;
}

template <typename T>
void EQFilterNetwork<T>::prepare (uint32_t newBaseRateDivisor, uint32_t newStageOversampling, double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
        rate = 44100.0;

    sampleRate = rate;
    scope.sampleRate = rate;
    baseRateDivisor = std::max (1u, newBaseRateDivisor);
    stageOversampling = std::max (1u, newStageOversampling);

    const uint32_t n = fadeLengthFor (rate);
    hpFadeLength = hpModeFadeLength = lpFadeLength = lpModeFadeLength = gainFadeLength = n;
    lagFadeLength = fadeLengthFor (rate / baseRateDivisor); // the lag runs at the host rate
    bandFadeLength = std::max (1u, (uint32_t) std::ceil (0.02 * rate));
    bandFadeMask = 0;
    tiltFadePosition = ~0u;

    putFadesAtRest();
    saturation.prepare (stageOversampling * rate);

    responseGrid.build (cWeighting.frequencies, rate);
}

template <typename T>
void EQFilterNetwork<T>::putFadesAtRest() noexcept
{
    // The low-pass stage follows the design's on flag at every block; so does its fade's end here.
    lpOff = ! lpDigitalOn;

    hpFadePosition = fadeEnd (hpFadeLength, hpOff);
    hpModeFadePosition = fadeEnd (hpModeFadeLength, hpNormalMode);
    lpFadePosition = fadeEnd (lpFadeLength, lpOff);
    lpModeFadePosition = fadeEnd (lpModeFadeLength, lpSmoothMode);
    lagFadePosition = fadeEnd (lagFadeLength, lagInactive);
    gainFadePosition = gainFadeLength;
}

template <typename T>
void EQFilterNetwork<T>::computeResponse (const FrequencyGrid& grid,
                                          std::vector<Complex>& out,
                                          std::vector<Complex>* out2,
                                          bool skipAutoGain,
                                          bool analog) const
{
    size_t n = std::min (grid.size(), out.size());
    Complex* second = nullptr;

    if (out2 != nullptr && out2 != &out)
    {
        n = std::min (n, out2->size());
        second = out2->data();
    }

    computeResponse (grid, out.data(), second, n, skipAutoGain, analog);
}

template <typename T>
void EQFilterNetwork<T>::computeResponse (const FrequencyGrid& grid,
                                          Complex* out,
                                          Complex* out2,
                                          size_t n,
                                          bool skipAutoGain,
                                          bool analog) const
{
    n = std::min (n, grid.size());
    const bool withAutoGain = ! skipAutoGain && autoGainOn;
    const double divisor = (double) baseRateDivisor;

    for (size_t i = 0; i < n; ++i)
    {
        const Complex z = grid.z[i];
        const double omega = grid.omega[i];
        Complex h { 1.0, 0.0 };

        // Bands, then tilt.
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t bit = 1u << k;
            const uint32_t onMask = analog ? bandAnalogMask : bandEnableMask;

            if ((onMask & bit) == 0 || (bandIdentityMask & bit) != 0)
                continue;

            h *= analog ? analogResponseAt (bandAnalog[(size_t) k], omega)
                        : biquadResponseAt (bandSections.sections[(size_t) k], z);
        }

        if (tiltOn)
        {
            if (! ecoMode)
            {
                if (analog)
                {
                    h *= analogCascadeResponseAt (tiltAnalog, omega);
                }
                else
                {
                    Complex tilt { 1.0, 0.0 };

                    for (int j = 0; j < tiltSections.count; ++j)
                        tilt *= biquadResponseAt (tiltSections.sections[(size_t) j], z);

                    h *= tilt;
                }
            }
            else if (! tiltEcoUnity)
            {
                // The Eco tilt runs at the host rate: z^-k, or k times omega.
                h *= analog ? analogResponseAt (tiltEcoAnalog, divisor * omega)
                            : biquadResponseAt (tiltEcoSection, std::polar (std::abs (z), divisor * std::arg (z)));
            }
        }

        if (withAutoGain)
            h *= autoGainFactor;

        if (out2 != nullptr && out2 != out)
            out2[i] = h;

        // High-pass: no prototype, the digital sections serve both evaluations.
        if (! hpOff)
        {
            h *= hpNormalMode ? firstOrderResponseAt (hpThirdOrder.firstOrder, z)
                                    * biquadResponseAt (hpThirdOrder.secondOrder, z)
                              : biquadResponseAt (hpBumpSection, z);
        }

        if (analog)
        {
            if (lpAnalogOn)
                h *= lpSmoothMode ? analogResponseAt (lpAnalogFirstOrder, omega)
                                  : analogCascadeResponseAt (lpAnalog, omega);
        }
        else if (lpDigitalOn)
        {
            if (lpSmoothMode)
                h *= firstOrderResponseAt (lpFirstOrder, z);
            else
                h *= ecoMode ? biquadResponseAt (lpEcoSection, z) : directThirdOrderResponseAt (lpThirdOrder, z);
        }

        out[i] = h;
    }
}

template <typename T>
void EQFilterNetwork<T>::updateResponse()
{
    if (! autoGainOn || responseGrid.size() != cWeighting.count)
        return;

    computeResponse (responseGrid,
                     measuredResponse.data(),
                     legacyAutoGain ? nullptr : measuredBeforeFilters.data(),
                     responseGrid.size(),
                     true,
                     analogResponse);

    const auto& measured = legacyAutoGain ? measuredResponse : measuredBeforeFilters;
    autoGainFactor = 1.0 / cWeighting.weightedRms (measured.data());
}

template class EQFilterNetwork<double>;
template class EQFilterNetwork<S_Sample>;
