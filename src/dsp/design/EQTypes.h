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
