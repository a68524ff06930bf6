#pragma once

#include "dsp/design/KernelBuffer.h"
#include "dsp/engine/DelayLine.h"
#include "dsp/engine/SampleTypes.h"

#include <cstdint>
#include <vector>

/** The decimator of "Eco": a fixed direct FIR (64 taps for factor 2, 128 for factor 4) applied
    to the processed stream at `step` times the host rate, one output per `step` inputs.

    For output i the `step` inputs v[step i] ... v[step i + step - 1] enter the kernel's history
    (newest last), and the output is sum over k of kernel[k] x v[step i - k]: the window starts at
    the first input of the group, the later ones count from the next output on. The kernel's
    history length is its table length (65 or 129).

    A zero-stuffed signal (v[step m] = step x x[m], zeros between) comes out 16 host-rate samples
    late with gain 2 x 0.5000002384185791 (factor 2) or exactly 1 (factor 4).

    The kernel is run in polyphase form: output i takes frame q of the groups i, i - 1, ... through
    its own 32 taps (h[step m - q]); frame 0 meets only the centre tap, every other tap of that
    phase being zero, so it is a plain delay. That leaves out the zero taps and lets each phase
    share its loads between neighbouring outputs; the result is the direct sum's up to rounding.

    init() allocates; downsample() and reset() allocate nothing. Any split of a signal into blocks
    gives the same output.
*/
template <typename T>
class EcoDecimator
{
public:
    /** Loads the kernel of factor 2 or 4 (any other value is taken as 4). */
    void init (uint32_t factor);

    /** numFrames output frames from step x numFrames input frames. Input and output never
        overlap. */
    void downsample (const T* input, T* output, int numFrames) noexcept;

    /** Silence in every history. */
    void reset() noexcept;

    /** Every history of the same signal at k times its level. */
    void scaleHistory (double k) noexcept;

    /** The kernel table of factor 2 (65 entries) or 4 (129 entries): single-precision values
        widened to double, symmetric about the centre, with -0.0 at both ends. */
    static std::vector<double> table (uint32_t factor);

    KernelBuffer<T> kernel; // the whole table's taps, as loaded
    uint32_t step = 0;

private:
    static constexpr uint32_t maxStep = 4;

    // Frame 0 of each group: the centre tap after a delay of (table length / 2) / step groups.
    DelayLine<T> centreDelay;
    double centreTap = 0.0;

    // Frame q (1 ... step - 1) of each group, with its taps h[step m - q], m = 1, 2, ...
    KernelBuffer<T> phases[maxStep - 1];

    // Working storage: a member, so that a call does not clear samples it overwrites anyway.
    T partial[KernelBuffer<T>::spareEntries];
};

extern template class EcoDecimator<double>;
extern template class EcoDecimator<S_Sample>;
