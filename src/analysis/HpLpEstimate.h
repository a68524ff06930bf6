#pragma once

#include "analysis/OperationParams.h"
#include "analysis/OperationResult.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Where a measured spectrum starts and stops: the lower corner below which it falls away like a
    high-pass filter, the upper corner above which it falls away like a low-pass filter, and the
    steepness class of each skirt.

      class   lower skirt         hpModeParam   upper skirt         lpModeParam
        0     12 dB per octave    "Bump"        6 dB per octave     "Smooth"
        1     18 dB per octave    "Normal"      18 dB per octave    "Steep"
*/
struct HpLpEstimate
{
    double hpFrequency = 10.0;
    int hpClass = 0;
    double lpFrequency = 40000.0;
    int lpClass = 0;

    /** The skirts' slopes in dB per octave by class. */
    static double lowerSkirtSlope (int hpClass) noexcept { return hpClass == 0 ? 12.0 : 18.0; }
    static double upperSkirtSlope (int lpClass) noexcept { return lpClass == 0 ? 6.0 : 18.0; }
};

/** Fits a three-piece line on a log-frequency axis (a rising skirt, a straight middle, a falling
    skirt) to points in ascending frequency by a greedy search, and returns its corners. Before
    widening the lower corner lies within 10 ... 350 Hz and the upper one within 8 ... 40 kHz;
    with widen each corner moves outward to where its skirt has fallen by 3 dB. Without any point
    above -60 dB the answer is 10 Hz and 40 kHz, class 0 on both sides, never widened. */
HpLpEstimate estimateHpLpSettings (const std::vector<CurvePoint>& points, bool widen);

/** The result element that sets the high- and low-pass filters from the widened estimate, each
    corner one octave further out: a targeted side gets its bypass "Off", its mode and its
    frequency (at least 10 Hz, at most 40 kHz); an untargeted side only its bypass "On". Reads
    the "HP" and "LP" targets. */
juce::String renderHpLpAttributes (const std::vector<CurvePoint>& points, const OperationTargets& targets);
