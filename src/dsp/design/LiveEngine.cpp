#include "dsp/design/LiveEngine.h"
#include "dsp/design/Angles.h"

#include "dsp/design/FilterDesign.h"
#include "dsp/design/OperatingLimits.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
/** Both responses are floored at -144 dB, so the ratio and its logarithm stay finite. */
const double responseFloor = std::pow (10.0, -144.0 / 20.0);

/** Taps after the last one above -100 dB carry nothing audible. */
const double tapThreshold = std::pow (10.0, -100.0 / 20.0);

/** How far the kernel moves a custom model's filter from what its section plays, either way: the
    bound a custom filter's own gain has (60 dB), as a natural logarithm. */
const double largestCustomCorrection = std::log (operatingLimits::largestFilterGain);

/** Above this fraction of the rate a custom filter's correction grows no further. A section with a
    zero at half the rate (every low-pass made by the bilinear transform) falls away there without
    bound while its prototype does not; no kernel of this length follows that, and what lies above
    20 kHz at 44.1 kHz needs no correction. */
constexpr double customCorrectionTop = 0.47;

/** A custom network's real cepstrum is tapered from this fraction of the kernel's length to 0 at its
    end: a custom filter's correction may be sharper than the grid, and its minimum-phase response
    would otherwise run past the kernel and be cut there, which leaves a step at every frequency. */
constexpr double customLifterStart = 0.75;

/** A section's response at one point as it plays. The derivatives stand in only where the
    denominator is exactly 0 (a pole cancelled by a zero there): a custom filter's poles may lie so
    near z = 1 that a small denominator is its true, large gain. */
Complex playedResponseAt (const BiquadCoefficients& s, Complex z) noexcept
{
    const Complex z2 = z * z;
    const Complex n = s.b0 + s.b1 * z + s.b2 * z2;
    const Complex d = 1.0 - s.minusA1 * z - s.minusA2 * z2;

    if (d == 0.0)
        return (s.b1 + 2.0 * s.b2 * z) / (-s.minusA1 - 2.0 * s.minusA2 * z);

    return n / d;
}

/** ln (prototype / section) of one band at grid point k, both floored, within +-60 dB. */
double customBandCorrection (const BiquadCoefficients& section, bool sectionPlays, const AnalogSection& prototype,
                             const FrequencyGrid& grid, uint32_t k) noexcept
{
    const double played = sectionPlays ? std::abs (playedResponseAt (section, grid.z[k])) : 1.0;
    const double meant = std::abs (analogResponseAt (prototype, grid.omega[k]));
    const double c = std::log (std::max (responseFloor, meant) / std::max (responseFloor, played));
    return std::isnan (c) ? 0.0 : std::clamp (c, -largestCustomCorrection, largestCustomCorrection);
}

/** The kernel's length: up to the first sign change (or zero) after the last tap above the
    threshold, all n taps when none is above it. */
uint32_t kernelLength (const double* t, uint32_t n) noexcept
{
    int64_t last = -1;

    for (int64_t i = (int64_t) n - 1; i >= 0; --i)
    {
        if (std::abs (t[i]) > tapThreshold)
        {
            last = i;
            break;
        }
    }

    if (last < 0)
        return n;

    for (uint32_t z = (uint32_t) last + 1; z < n; ++z)
        if (t[z] * t[last] <= 0.0)
            return z;

    return (uint32_t) last + 1;
}
} // namespace

template <typename T>
LiveEngine<T>::LiveEngine()
{
    // Live networks evaluate from their prototypes, leave the auto-gain factor to the rebuild and
    // switch without fades (the slots cross-fade instead).
    for (auto* network : { &designNetwork, &pendingNetwork, &currentNetwork, &previousNetwork, &olderNetwork, &rebuildNetwork })
    {
        network->analogResponse = true;
        network->deferResponseUpdate = true;
        network->instantSwitching = true;
    }

    for (auto* cascade : { &upFilter, &feedFilter, &downFilter })
        cascade->setSize (1);
}

template <typename T>
LiveEngine<T>::~LiveEngine() = default;

template <typename T>
void LiveEngine<T>::prepare (double fs)
{
    if (! std::isfinite (fs) || fs <= 0.0)
        fs = 44100.0;

    RecursiveMutex::ScopedLock rebuilding (rebuildMutex);

    factor = fs < 50000.0 ? 4u : (fs < 100000.0 ? 2u : 1u);
    designOversamplingFilters (factor == 4 ? 20000.0 : 30000.0, fs);

    // Room for the take-overs' copies, which then allocate nothing.
    previousCascades.up = upFilter;
    previousCascades.feed = feedFilter;
    previousCascades.down = downFilter;
    olderCascades = previousCascades;

    // The previous slot is not prepared: each take-over makes it a copy of the current one.
    currentNetwork.prepare (1, factor, fs);
    {
        RecursiveMutex::ScopedLock designing (designMutex);
        designNetwork.prepare (1, factor, fs);
    }
    {
        RecursiveMutex::ScopedLock handingOver (handoverMutex);
        pendingNetwork.prepare (1, factor, fs);
    }
    rebuildNetwork.prepare (1, factor, fs);

    handOverFrames = SwitchFade::handOverFrames (fs);
    rampStepFrames = SwitchFade::framesFor (rampStepSeconds, fs);
    networkFade.setLength (handOverFrames, true);
    networkFade.setCurved (true);

    // The kernel FFT: at least twice 2.9 ms of taps, of a size 2^a 3^b 5^c with a >= 5.
    const double minimumHalf = std::ceil (0.0029 * fs);
    const int size = minimumHalf > 1.0e8 ? 0 : nextFftSize (2 * (int) minimumHalf);
    halfFftSize = (uint32_t) std::max (0, size >> 1);
    const size_t m = 2 * (size_t) halfFftSize;

    const bool fftReady = halfFftSize > 0
                       && fftSetup.prepare ((int) m)
                       && fftInput.allocate (m)
                       && fftOutput.allocate (m)
                       && fftWork.allocate (m);

    if (! fftReady)
    {
        // Without its FFT the path keeps no kernel grid; rebuilds wait for a good preparation.
        halfFftSize = 0;
        fftSetup.release();
        kernelGrid.build (nullptr, 0, fs);
        dirty = true;
        return;
    }

    std::vector<double> frequencies (halfFftSize + 1);

    for (uint32_t i = 0; i <= halfFftSize; ++i)
        frequencies[i] = (double) i / (double) halfFftSize * 0.5 * fs;

    kernelGrid.build (frequencies, fs);
    digitalBins.assign (halfFftSize + 1, Complex());
    analogBins.assign (halfFftSize + 1, Complex());

    // Room for the longest kernel of this rate wherever one is copied, so that rebuilds and
    // take-overs never allocate.
    for (auto* kernel : { &pendingKernel, &currentKernel, &previousKernel, &olderKernel, &rebuildKernel })
        kernel->reserve (halfFftSize, halfFftSize);

    dirty = true;
}

template <typename T>
void LiveEngine<T>::designOversamplingFilters (double cutoff, double fs)
{
    // An 8th-order Chebyshev low-pass (0.05 dB ripple) at the cut-off of the oversampled rate, the
    // same in all three cascades. Past the oversampled Nyquist frequency (host rates of 10 kHz and
    // below) every section is the plain identity. Sections keep their states.
    std::vector<AnalogSection> prototype;
    makeChebyshevPrototype (prototype, 4);

    const double rate = (double) factor * fs;

    for (auto* cascade : { &upFilter, &feedFilter, &downFilter })
    {
        if (cascade->count != 4)
        {
            cascade->sections.resize (4);
            cascade->count = 4;
        }

        for (size_t i = 0; i < 4; ++i)
        {
            const auto& p = prototype[i];
            designFromPrototype (cascade->sections[i], p.num2, p.num1, p.num0, p.den2, p.den1, p.den0, cutoff / rate);
        }
    }
}

template <typename T>
void LiveEngine<T>::rebuild()
{
    if (! dirty.load (std::memory_order_acquire))
        return;

    RecursiveMutex::ScopedLock rebuilding (rebuildMutex);
    rebuildNow();
}

template <typename T>
bool LiveEngine<T>::tryRebuild()
{
    if (! dirty.load (std::memory_order_acquire))
        return true;

    RecursiveMutex::ScopedTryLock rebuilding (rebuildMutex);

    if (! rebuilding.isLocked())
        return false;

    rebuildNow();
    return true;
}

template <typename T>
void LiveEngine<T>::rebuildNow()
{
    if (halfFftSize == 0)
        return;

    {
        RecursiveMutex::ScopedLock designing (designMutex);

        if (! dirty.load (std::memory_order_acquire))
            return;

        designWaitingBands();
        snapshot = stored;
        rebuildNetwork.copyFrom (designNetwork);
        rebuilding.store (true, std::memory_order_release);
        dirty.store (false, std::memory_order_release);
    }

    // A setter that runs from here on marks the design dirty again, for the next rebuild.
    synthesiseKernel();
    rebuildNetwork.updateResponse();

    RecursiveMutex::ScopedLock handingOver (handoverMutex);
    pendingNetwork.copyFrom (rebuildNetwork);
    pendingKernel.copyFrom (rebuildKernel);
    pendingValues = snapshot;
    ready.store (true, std::memory_order_release);
    rebuilding.store (false, std::memory_order_release);
}

template <typename T>
void LiveEngine<T>::synthesiseKernel()
{
    const uint32_t n = halfFftSize;
    const uint32_t m = 2 * n;
    const double scale = 1.0 / (double) m;
    double* const input = fftInput.data();
    double* const output = fftOutput.data();
    double* const work = fftWork.data();

    // The correction's log-magnitude on the grid: ln (analog / digital), both floored. The
    // auto-gain factor is left out of both: the network itself applies it.
    //
    // A custom model's bands are left out of the two responses and corrected each on its own, by
    // a bounded amount (addCustomCorrections): the filters of a text may put a zero at half the rate
    // or a pole next to z = 1, where the ratio of the whole network's responses has no bound and
    // no kernel of this length follows it.
    auto& network = rebuildNetwork;
    const uint32_t customBands = network.model == eqModelCustom ? network.bandAnalogMask & 7u : 0u;
    const uint32_t analogMask = network.bandAnalogMask, enableMask = network.bandEnableMask;
    network.bandAnalogMask &= ~customBands;
    network.bandEnableMask &= ~customBands;
    network.computeResponse (kernelGrid, digitalBins.data(), nullptr, n + 1, true, false);
    network.computeResponse (kernelGrid, analogBins.data(), nullptr, n + 1, true, true);
    network.bandAnalogMask = analogMask;
    network.bandEnableMask = enableMask;

    // The custom bands' share, into the output buffer until the cepstrum needs it.
    double* const custom = output;
    std::fill (custom, custom + n + 1, 0.0);

    if (customBands != 0)
        addCustomCorrections (customBands, custom);

    auto logRatio = [this, custom] (uint32_t k)
    {
        const double ratio = std::max (responseFloor, std::abs (analogBins[k]))
                             / std::max (responseFloor, std::abs (digitalBins[k]));
        return std::log (std::max (responseFloor, ratio)) + custom[k];
    };

    input[0] = logRatio (0);
    input[1] = logRatio (n);

    for (uint32_t k = 1; k < n; ++k)
    {
        input[2 * k] = logRatio (k);
        input[2 * k + 1] = 0.0;
    }

    // Real cepstrum.
    fftSetup.inverseOrdered (input, output);

    for (uint32_t i = 0; i < m; ++i)
        output[i] *= scale;

    if (customBands != 0)
    {
        const double from = customLifterStart * (double) n;

        for (uint32_t i = (uint32_t) from + 1; i <= n; ++i)
        {
            const double w = 0.5 + 0.5 * std::cos (angles::pi * ((double) i - from) / ((double) n - from));
            output[i] *= w;

            if (i < n)
                output[m - i] *= w;
        }
    }

    // Fold to the minimum-phase cepstrum, around the middle value.
    const double middle = output[n];

    for (uint32_t i = 0; i < m; ++i)
        output[i] -= middle;

    work[0] = output[0];

    for (uint32_t i = 1; i < n; ++i)
        work[i] = 2.0 * output[i];

    work[n] = output[n];
    std::fill (work + n + 1, work + m, 0.0);

    for (uint32_t i = 0; i < m; ++i)
        work[i] += middle;

    // Back to a log spectrum, exponentiated into the minimum-phase spectrum.
    fftSetup.forwardOrdered (work, output);

    input[0] = std::exp (output[0]);
    input[1] = std::exp (output[1]);

    for (uint32_t k = 1; k < n; ++k)
    {
        const Complex h = std::exp (Complex (output[2 * k], output[2 * k + 1]));
        input[2 * k] = h.real();
        input[2 * k + 1] = h.imag();
    }

    // Its impulse response; the first half is the kernel.
    fftSetup.inverseOrdered (input, output);

    for (uint32_t i = 0; i < n; ++i)
        work[i] = output[i] * scale;

    rebuildKernel.setTaps (work, kernelLength (work, n), n);
}

template <typename T>
void LiveEngine<T>::addCustomCorrections (uint32_t customBands, double* custom) noexcept
{
    const auto& network = rebuildNetwork;
    const uint32_t n = halfFftSize;
    const uint32_t top = std::min (n, (uint32_t) std::floor (customCorrectionTop * 2.0 * (double) n));

    for (int band = 0; band < 3; ++band)
    {
        const uint32_t bit = 1u << band;

        if ((customBands & bit) == 0)
            continue;

        const auto& section = network.bandSections.sections[(size_t) band];
        const auto& prototype = network.bandAnalog[(size_t) band];
        const bool plays = (network.bandEnableMask & bit) != 0;
        const double atTop = customBandCorrection (section, plays, prototype, kernelGrid, top);

        // Above the top a cut still follows the prototype; a lift stays where it was at the top.
        for (uint32_t k = 0; k <= n; ++k)
        {
            const double c = customBandCorrection (section, plays, prototype, kernelGrid, k);
            custom[k] += k > top ? std::min (c, atTop) : c;
        }
    }
}

template class LiveEngine<double>;
template class LiveEngine<S_Sample>;
