#pragma once

#include "dsp/engine/SaturationMath.h"

#include <cmath>

/*  The saturation meters (the editor's "OUT Stage" and "EQ Sat" level readings).

    Per block and channel: the peak of the saturation residual (what the stage added to or took
    from the signal) divided by the peak of the stage's input, limited to [0, 1]. The meter holds
    the larger of that block's reading and its previous value decayed with a short release (a time
    constant of 100 ms, NetworkSaturation::meterRelease), so a burst is still shown at the
    editor's next refresh. A block whose input peak is below -120 dB reads 0: on silence the meter
    falls back instead of dividing a filter's tail by nothing. */

/** The two peaks of one block, gathered frame by frame while a stage runs. */
template <typename T>
struct SaturationPeaks
{
    T input {}, residual {};

    void add (T in, T res) noexcept
    {
        addInput (in);
        addResidual (res);
    }

    void addInput (T in) noexcept { input = largerOf (input, absOf (in)); }
    void addResidual (T res) noexcept { residual = largerOf (residual, absOf (res)); }

    /** The peaks of frames [begin, end) of the stage's input and of its residuals, as add would
        gather them frame by frame. */
    void addFrames (const T* in, const T* res, int begin, int end) noexcept
    {
        for (int i = begin; i < end; ++i)
            addInput (in[i]);

        for (int i = begin; i < end; ++i)
            addResidual (res[i]);
    }

    /** The block's reading into the meter; `frames` is the block's length, `decay` the
        meter's decay over it (NetworkSaturation::meterDecayOver). */
    void updateMeter (double (&meter)[2], int frames, double decay) const noexcept
    {
        constexpr double quietestInput = 1e-6;

        if (frames <= 0)
            return;

        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
        {
            const double in = SampleTraits<T>::channel (input, ch);
            const double ratio = in >= quietestInput ? SampleTraits<T>::channel (residual, ch) / in : 0.0;
            const double reading = ratio < 1.0 ? (ratio > 0.0 ? ratio : 0.0) : 1.0;
            meter[ch] = largerOf (reading, meter[ch] * decay);
        }
    }
};
