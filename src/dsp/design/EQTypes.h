#pragma once

#include <cstdint>

/** The curve laws the bands are designed under. */
enum EQModel : int32_t
{
    eqModelAmerican = 0,
    eqModelBritish = 1,
    eqModelGerman = 2,
    eqModelSoviet = 3,
    eqModelJapanese = 4,
    eqModelCustom = 5 // the compiled expression of a custom model designs the bands
};

/** The engine's processing quality. */
enum QualityMode : int32_t
{
    qualityFull = 0, // oversampled, linear-phase decimation
    qualityEco = 1,  // oversampled, light decimation and a simpler network
    qualityLive = 2  // no latency: the network at the host rate with a correction kernel
};

enum HighPassMode : int32_t
{
    highPassNormal = 0, // third order, 18 dB per octave
    highPassBump = 1    // second order with a resonant rise
};

enum LowPassMode : int32_t
{
    lowPassSmooth = 0, // first order
    lowPassSteep = 1   // third-order Bessel (second order in "Eco")
};

enum TiltType : int32_t
{
    tiltNormal = 0, // lows down, highs up for a positive gain
    tiltVShape = 1  // both ends move together, the centre stays at 0 dB
};

/** The colour of the output stage, in the order of the "OUT Stage" parameter's texts. Any other
    value counts as "Linear". */
enum SaturationModel : int32_t
{
    saturationLinear = 0,
    saturationSilky = 1,  // level-dependent second and third harmonics
    saturationMellow = 2, // smooth feedback compression
    saturationDeep = 3,   // "Mellow" in two bands split at 1500 Hz
    saturationExcited = 4, // asymmetric waveshaper between emphasis filters
    saturationToasted = 5, // saturation of the integrated signal, twice
    saturationFunky = 6,  // magnetic hysteresis
    saturationSeven = 7   // envelope-modulated saturation
};

/** How the two channels of a stereo block are routed through the engines, in the order of the
    "Mode" parameter's texts. Any other value passes the block unchanged. */
enum ChannelMode : int32_t
{
    channelMono = 0,     // the left channel processed, on both outputs
    channelStereo = 1,   // both channels through the stereo engine
    channelSum = 2,      // the mid signal processed, the side delayed
    channelDiff = 3,     // the side signal processed, the mid delayed
    channelLeft = 4,     // left processed, right delayed
    channelRight = 5,    // right processed, left delayed
    channelDualMono = 6  // each channel through its own mono engine
};

/** What a processed chunk feeds to an engine's spectrum analyser. */
enum AnalyserFeed : int32_t
{
    analyserFeedNothing = 0,
    analyserFeedInput = 1,
    analyserFeedOutput = 2,
    analyserFeedLearning = 3 // the input, while learning
};
