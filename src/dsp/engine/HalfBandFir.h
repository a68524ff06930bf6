#pragma once

#include "dsp/design/KernelBuffer.h"
#include "dsp/engine/DelayLine.h"
#include "dsp/engine/SampleTypes.h"

#include <cstdint>
#include <vector>

/** A half-band FIR of N taps (N odd) on sample type T, run as an interpolator by two, and inside
    HalfBandDecimator as a decimator by two. "Full" moves between the host rate and twice or four
    times that rate with these filters.

    The kernel is a windowed sinc (7-term Blackman-Harris) normalised to 1 at DC. Every other tap
    of a half-band kernel is zero except the centre one, so the filter is run as two phases: the
    centre tap alone, and the P taps of the other phase (`polyphase`, each times the gain).

    `polyphase` keeps those taps, and its history is the filter's sample history: newest-first,
    length L = (N >> 1) + 1, with 32 spare entries below it for a whole block (KernelBuffer).

    design() allocates; upsample(), zeroStuff() and reset() allocate nothing. Any split of a
    signal into blocks gives the same output.
*/
template <typename T>
class HalfBandFir
{
public:
    /** Designs the filter of numTaps (odd, at least 3) taps with the given gain, and allocates and
        clears its history. False, and nothing changed, for a tap count that is not odd or < 3. */
    bool design (uint32_t numTaps, double gain);

    /** Interpolation by two: numFrames samples in, 2 x numFrames out. Even outputs are the
        centre tap times the input L >> 1 frames back, odd outputs the other phase's sum. With 345
        taps this is the zero-stuffed input filtered by gain x kernel, 172 output samples late;
        with 47 taps the same signal one output sample later (24 samples late). */
    void upsample (const T* input, T* output, int numFrames) noexcept;

    /** Zero-stuffing with the same delay as upsample(): even outputs are twice the input L >> 1
        frames back, odd outputs zero. The history is fed exactly as upsample() feeds it, so the
        filter can switch between the two at any block. */
    void zeroStuff (const T* input, T* output, int numFrames) noexcept;

    /** Silence in the history, position back to L. */
    void reset() noexcept { polyphase.clearHistory(); }

    uint32_t getNumTaps() const noexcept { return (uint32_t) kernel.size(); }
    uint32_t getNumPolyphaseTaps() const noexcept { return polyphase.length; }
    uint32_t getHistoryLength() const noexcept { return polyphase.historyLength; }

    //==============================================================================================
    std::vector<double> kernel; // the N normalised taps before the gain; kept for the filter's life
    KernelBuffer<T> polyphase;  // the other phase's taps times the gain, and the sample history
    double centreTap = 0.0;     // the central tap times the gain

private:
    /** Stores each block of up to 32 inputs in the history, has makeOutputs (output, n) write
        its 2n outputs, and settles the history. */
    template <typename Outputs>
    void interpolate (const T* input, T* output, int numFrames, Outputs&& makeOutputs) noexcept;
};

/** A decimator by two on sample type T: a HalfBandFir of gain 1 whose history holds the odd input
    samples, and a delay of D = ((P + 1) >> 1) - 1 samples on the even ones, which meet the centre
    tap. Output frame i equals the full filter's output at input 2i + 2 (345 taps) or 2i + 1
    (47 taps): a delay of 170 or 22 input samples, counted from input 2i. */
template <typename T>
class HalfBandDecimator
{
public:
    /** Designs the filter and sizes the even-phase delay. False when the tap count is not valid or
        the delay's memory cannot be had. */
    bool design (uint32_t numTaps, double gain = 1.0);

    /** numFrames output frames from 2 x numFrames input frames. Input and output never overlap. */
    void downsample (const T* input, T* output, int numFrames) noexcept;

    /** Takes in 2 x numFrames input frames as downsample() does, without making the output: a
        decimator standing by stays current, so that it can take over at any block. */
    void follow (const T* input, int numFrames) noexcept;

    /** Silence in the history and the even-phase delay. */
    void reset() noexcept;

    //==============================================================================================
    HalfBandFir<T> fir;
    DelayLine<T> evenPhaseDelay;
    double centreTap = 0.0; // the filter's centre tap, kept beside the delay that feeds it

private:
    // Working storage: a member, so that a call does not clear samples it overwrites anyway.
    T evens[KernelBuffer<T>::spareEntries];
};

extern template class HalfBandFir<double>;
extern template class HalfBandFir<S_Sample>;
extern template class HalfBandDecimator<double>;
extern template class HalfBandDecimator<S_Sample>;
