/*
 * Expands one-sided coefficient tables into full symmetric FIR kernels and runs them as a
 * decimator whose taps are dealt out to one history per phase. Initialisation comes first: it
 * fixes the step, loads the taps and leaves silence. Each block then passes through the centre
 * delay, and the sums of the other phases are added on top. The histories carry the signal from
 * one call to the next, so consecutive blocks must arrive in order.
 */
#include "dsp/engine/EcoDecimator.h"

#include <algorithm>

namespace
{
struct TableEntry
{
    int distance; // from the centre entry
    float value;
};

// Factor 2: a half-band kernel, centre 0.50000024; every other even distance is zero.
constexpr float halfBandCentre = 0.50000024f;
// Mirrored, the 16 entries become 32 taps at the odd indices 1 to 63, which are all the taps of
// the single phase beside the centre one.
constexpr TableEntry halfBandEntries[] = {
    { 1, 0.31673935f },     { 3, -0.10147589f },    { 5, 0.05622219f },      { 7, -0.035598777f },
    { 9, 0.023532035f },    { 11, -0.01566078f },   { 13, 0.010290669f },    { 15, -0.006590814f },
    { 17, 0.004071934f },   { 19, -0.0024030062f }, { 21, 0.0013400493f },   { 23, -0.0006968872f },
    { 25, 0.0003320142f },  { 27, -0.00014110068f }, { 29, 5.098167e-05f },  { 31, -1.3862592e-05f },
};

// Factor 4: a quarter-band kernel, centre 0.25; every distance divisible by 4 is zero.
constexpr float quarterBandCentre = 0.25f;
// Mirrored, the 48 entries become 96 taps: 32 for each of the three phases beside the centre one.
constexpr TableEntry quarterBandEntries[] = {
    { 1, 0.2247926f },        { 2, 0.15834606f },       { 3, 0.0741709f },        { 5, -0.043603286f },
    { 6, -0.050669797f },     { 7, -0.030204015f },     { 9, 0.022547513f },      { 10, 0.028005658f },
    { 11, 0.01752208f },      { 13, -0.013933877f },    { 14, -0.017667439f },    { 15, -0.0112276375f },
    { 17, 0.009110353f },     { 18, 0.011620167f },     { 19, 0.007412626f },     { 21, -0.0060292645f },
    { 22, -0.0076832157f },   { 23, -0.0048909103f },   { 25, 0.0039493404f },    { 26, 0.005007713f },
    { 27, 0.003169369f },     { 29, -0.0025241657f },   { 30, -0.0031753182f },   { 31, -0.0019924564f },
    { 33, 0.0015568055f },    { 34, 0.0019379393f },    { 35, 0.0012025435f },    { 37, -0.0009170915f },
    { 38, -0.0011267043f },   { 39, -0.00068952935f },  { 41, 0.00051031815f },   { 42, 0.00061687187f },
    { 43, 0.00037111595f },   { 45, -0.00026465007f },  { 46, -0.00031351543f },  { 47, -0.00018462098f },
    { 49, 0.00012562257f },   { 50, 0.00014502324f },   { 51, 8.3069855e-05f },   { 53, -5.3128606e-05f },
    { 54, -5.9223177e-05f },  { 55, -3.2645192e-05f },  { 57, 1.907634e-05f },    { 58, 2.0138268e-05f },
    { 59, 1.0419861e-05f },   { 61, -5.147877e-06f },   { 62, -4.833497e-06f },   { 63, -2.144266e-06f },
};

// Mirrors each entry about the centre: with centre 32 the table has 65 values, and the entry at
// distance 1 lands at indices 31 and 33. Distances not listed stay 0.0.
template <size_t count>
std::vector<double> symmetricTable (int centre, float centreValue, const TableEntry (&entries)[count])
{
    std::vector<double> table ((size_t) (2 * centre + 1), 0.0);
    table[(size_t) centre] = (double) centreValue;

    for (const auto& e : entries)
        table[(size_t) (centre - e.distance)] = table[(size_t) (centre + e.distance)] = (double) e.value;

    // The listed distances stop one short of the ends (31 of 32, 63 of 64), so the loop has not
    // written these two.
    table.front() = table.back() = -0.0;
    return table;
}
} // namespace

template <typename T>
std::vector<double> EcoDecimator<T>::table (uint32_t factor)
{
    return factor == 2 ? symmetricTable (32, halfBandCentre, halfBandEntries)
                       : symmetricTable (64, quarterBandCentre, quarterBandEntries);
}

template <typename T>
void EcoDecimator<T>::init (uint32_t factor)
{
    step = factor == 2 ? 2u : 4u;
    const auto entries = table (step);
    kernel.init (entries.data(), (uint32_t) entries.size());
    kernel.clearHistory();

    // The table's centre lies on a multiple of the step, and every other tap of that phase is 0.
    const uint32_t centre = (uint32_t) entries.size() / 2;
    centreTap = entries[centre];
    // The delay is 16 groups for either factor: 32 / 2 or 64 / 4.
    centreDelay.setLength (centre / step);

    // The integer division drops the remainder: 65 / 2 and 129 / 4 both give 32 taps.
    const uint32_t tapsPerPhase = kernel.length / step;
    std::vector<double> taps (tapsPerPhase);

    for (uint32_t q = 1; q < step; ++q)
    {
        // Entry k = step m - q weighs v[step (i - m) + q], that is frame q of the group m before
        // output i. With step 4, q = 1 takes entries 3, 7 ... 127 and q = 3 takes 1, 5 ... 125.
        for (uint32_t m = 1; m <= tapsPerPhase; ++m)
            taps[m - 1] = entries[step * m - q];

        // One entry more than the taps: each output reads from the group before its own.
        phases[q - 1].setTaps (taps.data(), tapsPerPhase, tapsPerPhase + 1);
    }

    reset();
}

template <typename T>
void EcoDecimator<T>::reset() noexcept
{
    kernel.clearHistory();
    centreDelay.reset();

    for (auto& phase : phases)
        phase.clearHistory();
}

// The filter is linear, so scaling the stored samples scales what they still add to later outputs.
// Every history needs the same k, or the phases would no longer add up to one kernel's output.
template <typename T>
void EcoDecimator<T>::scaleHistory (double k) noexcept
{
    kernel.scaleHistory (k);
    centreDelay.scale (k);

    for (auto& phase : phases)
        phase.scaleHistory (k);
}

template <typename T>
void EcoDecimator<T>::downsample (const T* input, T* output, int numFrames) noexcept
{
    if (step == 0)
    {
        // Never initialised: no kernel to run.
        std::fill (output, output + std::max (numFrames, 0), T());
        return;
    }

    const uint32_t tapsPerPhase = kernel.length / step;

    while (numFrames > 0)
    {
        // At most 32 outputs at a time: the room below each phase history's position.
        const uint32_t n = (uint32_t) std::min (numFrames, (int) KernelBuffer<T>::spareEntries);

        // Output doubles as working storage for frame 0 of each group. It is written before the
        // other frames are read from the input, which is why the two must not overlap.
        for (uint32_t i = 0; i < n; ++i)
            output[i] = input[i * step];

        centreDelay.process (output, (int) n);

        for (uint32_t i = 0; i < n; ++i)
            output[i] = output[i] * centreTap;

        for (uint32_t q = 1; q < step; ++q)
        {
            auto& phase = phases[q - 1];
            phase.storeBlock (input + q, n, step);
            // The offset of 1 passes over the newest group, whose frames 1 and up count only from
            // the next output on. The block has to be stored before this sum and settled after it.
            firSumRun (phase.coefficients.data(), phase.window (0) + 1, tapsPerPhase, partial, 1, n);
            phase.settleBlock (n);

            for (uint32_t i = 0; i < n; ++i)
                output[i] = output[i] + partial[i];
        }

        input += n * step;
        output += n;
        numFrames -= (int) n;
    }
}

template class EcoDecimator<double>;
template class EcoDecimator<S_Sample>;
