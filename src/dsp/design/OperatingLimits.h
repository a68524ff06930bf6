#pragma once

/*  The limits within which the equaliser runs, in one place: what a custom model may make of the
    band controls, where a design's frequency ends, and what the engine treats as a fault.

    Custom models come with presets, pasted texts and host states, so their ranges are untrusted.
    A range beyond these limits is narrowed to them; the texts themselves are kept as they came.
*/
namespace operatingLimits
{
/** Band frequencies under a custom model, in Hz: the span of the product's own frequency
    controls (the high-pass's lowest, the high band's and the low-pass's highest). */
constexpr double lowestBandHz = 10.0;
constexpr double highestBandHz = 40000.0;

/** Band gains under a custom model, in dB, both ways. The German bell's quality law falls to 0
    at about 32.6 dB; the other laws stay sound well beyond. */
constexpr double largestBandGainDb = 30.0;

/** A custom model's filter whose magnitude exceeds this anywhere (+60 dB) is refused, as one
    that is not finite or not stable is: far beyond what two bands at their largest gain reach,
    and where a filter's own gain would carry a signal past the runaway level. */
constexpr double largestFilterGainDb = 60.0;
constexpr double largestFilterGain = 1000.0; // 10^(60/20)

/** The lowest frequency any design is made at, as a fraction of the processing rate (0.0044 Hz
    at 44.1 kHz, far below every filter of the product). Nearer 0 the bilinear transform's
    constant overflows; at or above half the rate the designs write a plain gain instead. */
constexpr double lowestDesignFrequency = 1.0e-7;

/** A sample or filter state of this magnitude (+300 dBFS) or one that is not a number is a
    fault. Inputs above 100000 never reach the engines; with two bands stacked at their largest
    gain and the saturation stages on, the oversampled path's intermediate signals pass 10^8 at
    a +20 dBFS input, so a lower level would drop a loud but sound mix. A filter that runs away
    passes this level soon after. The engine clears the state it found it in. */
constexpr double runawayLevel = 1.0e15;

/** No output sample exceeds +24 dBFS, whatever the settings. */
constexpr double outputCeiling = 15.848931924611133;
} // namespace operatingLimits

namespace operatingLimits
{
/** f, or the lowest design frequency where f lies below it (0 and negative values included); a
    value that is not a number is left to the design, which writes a plain gain for it. */
constexpr double atLowestDesignFrequency (double f) noexcept
{
    return f < lowestDesignFrequency ? lowestDesignFrequency : f;
}
} // namespace operatingLimits
