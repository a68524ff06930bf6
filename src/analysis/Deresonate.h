#pragma once

#include "analysis/OperationParams.h"
#include "analysis/OperationResult.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A peak of the input curve that a bell cut could take down. */
struct ResonanceCandidate
{
    int index = 0;           // the turning point's index in the curve
    double prominence = 0.0; // dB above its base
    double q = 1.0;          // its width as a Q value

    /** Orders the strongest first: narrow, tall peaks before wide or low ones. */
    static bool byWeightedProminence (const ResonanceCandidate& a, const ResonanceCandidate& b) noexcept;
};

/** The result of "Deresonate" (operation 1: peaks measured against the mean of their neighbouring
    turning points) or "Deresonate by Reference" (operation 2: a peak against the lower of them):
    up to one bell cut per targeted band at the strongest resonances within the frequency range,
    the EQ model whose bell width suits the strongest cut, the tilt off, auto gain on and the
    output gain at 0 dB. Reads the lowest and highest frequency, the amount and the "LF", "MF"
    and "HF" targets. The empty text for fewer than two points. */
juce::String deresonate (int operation, const std::vector<CurvePoint>& points, const OperationParams& params);
