#pragma once

#include "dsp/engine/HalfBandFir.h"
#include "dsp/engine/SampleTypes.h"

/** Interpolation by four for "Full": the 345-tap half-band from the host rate to twice it, then
    the 47-tap one from twice to four times the host rate, both with gain 2. Delay: 344 + 24
    samples at four times the host rate. */
template <typename T>
class UpsamplerX4
{
public:
    UpsamplerX4();

    /** numFrames host-rate frames in, 4 x numFrames out. */
    void upsample (const T* input, T* output, int numFrames) noexcept;

    /** Both stages as plain zero-stuffing from their own histories (HalfBandFir::zeroStuff): the
        same delay as upsample(), with both histories kept current. */
    void zeroStuff (const T* input, T* output, int numFrames) noexcept;

    void reset() noexcept;

    /** The second stage's history as zeroStuff() would have left it, from one upsample() left:
        the first stage's even outputs at the zero-stuffing gain, its odd ones zero. zeroStuff()
        then continues exactly as if it had run all along. */
    void historyToStuffed() noexcept;

    /** The reverse of historyToStuffed() as far as the history allows: the first stage's even
        outputs at the interpolating gain. Its odd outputs are not there to be had: for
        settlingFrames() host-rate frames, upsample()'s outputs other than each frame's first are
        not yet the interpolated signal. */
    void historyToInterpolated() noexcept;

    /** The host-rate frames after historyToInterpolated() that upsample() needs to fill the
        second stage's history with its own outputs. */
    int settlingFrames() const noexcept { return (int) (shortStage.getHistoryLength() + 1) / 2; }

    /** upsample()'s gain on each frame's first output: the zero-stuffed signal is that output
        times 4 / phaseZeroGain() there, and zero elsewhere. */
    double phaseZeroGain() const noexcept { return longStage.centreTap * shortStage.centreTap; }

    HalfBandFir<T> longStage;  // 345 taps: host rate to twice the host rate
    HalfBandFir<T> shortStage; // 47 taps: twice to four times the host rate

private:
    template <typename Stage>
    void run (const T* input, T* output, int numFrames, Stage&& stage) noexcept;

    /** Scales the second stage's history entries that hold the first stage's even outputs by
        evenScale and clears the others. */
    void convertHistory (double evenScale) noexcept;

    // Host-rate frames per step, and the samples between the stages: a member, so that a call does
    // not clear samples it overwrites anyway.
    static constexpr int framesPerStep = 16;
    T twice[2 * framesPerStep];
};

/** Decimation by four for "Full": the 47-tap half-band decimator from four times to twice the
    host rate, one carried sample, then the 345-tap decimator to the host rate. Delay in samples at
    four times the host rate: 22 + 2 (the carried sample) + 340 = 364; with UpsamplerX4, 732 in
    all, exactly 183 host-rate samples. */
template <typename T>
class DownsamplerX4
{
public:
    DownsamplerX4();

    /** numFrames host-rate frames from 4 x numFrames frames. Input and output never overlap. */
    void downsample (const T* input, T* output, int numFrames) noexcept;

    /** Silence in both stages; the carried sample zero. */
    void reset() noexcept;

    HalfBandDecimator<T> longStage;  // 345 taps: twice the host rate to the host rate
    HalfBandDecimator<T> shortStage; // 47 taps: four times to twice the host rate
    T carried {};                    // the short stage's last output, for the long stage's next input

private:
    // Host-rate frames per step, and the samples between the stages (working storage).
    static constexpr int framesPerStep = 16;
    T twice[2 * framesPerStep + 1];
};

extern template class UpsamplerX4<double>;
extern template class UpsamplerX4<S_Sample>;
extern template class DownsamplerX4<double>;
extern template class DownsamplerX4<S_Sample>;
