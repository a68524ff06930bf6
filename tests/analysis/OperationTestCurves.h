/*
 * Builds the inputs of the smart-operation tests and turns their result text back into numbers.
 * Curves are sampled on the shared learn grid, so a test describes a level as a function of
 * frequency and gets points the operations can use. In the other direction, readResult() converts
 * a parsed element into the FitState, model and active sections that
 * MatchReferenceFit::curveOfState() takes, which lets a test judge a result by its curve.
 */
#pragma once

#include "analysis/MatchReferenceFit.h"
#include "analysis/SmartOperations.h"

#include <cmath>
#include <functional>
#include <vector>

/*  Curves and requests for the smart-operation tests. */
namespace opcurves
{
inline std::vector<double> learnFrequencies()
{
    return LearnGrid::shared().getFrequencies();
}

/** Points on the learn grid with the level a function gives. */
inline std::vector<CurvePoint> onLearnGrid (const std::function<double (double)>& level)
{
    std::vector<CurvePoint> points;

    for (double f : learnFrequencies())
        points.push_back ({ f, level (f) });

    return points;
}

/** A request over lowest ... highest Hz with the amount and the targets ("LF" ... "LP"). */
inline OperationParams request (double lowest, double highest, double amount, bool matchLoudness, const OperationTargets& targets)
{
    OperationParams p;
    p[OperationParams::lowestFrequencyIndex] = lowest;
    p[OperationParams::highestFrequencyIndex] = highest;
    p[OperationParams::amountIndex] = amount;
    // Parameters are all doubles, so switches travel as 1.0 and 0.0.
    p[OperationParams::matchLoudnessIndex] = matchLoudness ? 1.0 : 0.0;

    // The targets occupy consecutive slots in the order of OperationTargets: low, mid, high, tilt,
    // HP, LP.
    for (int k = 0; k < OperationParams::numTargets; ++k)
        p[OperationParams::firstTargetIndex + k] = targets[(size_t) k] ? 1.0 : 0.0;

    return p;
}

constexpr OperationTargets noTargets { false, false, false, false, false, false };
constexpr OperationTargets allTargets { true, true, true, true, true, true };
constexpr OperationTargets bandsAndTilt { true, true, true, true, false, false };
constexpr OperationTargets hpAndLp { false, false, false, false, true, true };

/** Inputs whose learned input and reference follow the given functions of frequency. */
inline OperationInputs inputs (const std::function<double (double)>& learned,
                               const std::function<double (double)>& reference,
                               bool referenceIsFlatDefault = false)
{
    OperationInputs in;

    for (size_t i = 0; i < in.learnFrequencies.size(); ++i)
    {
        // Levels are stored by grid index, so entry i belongs to learnFrequencies[i] in both
        // curves.
        in.learnedInput.levels[i] = learned (in.learnFrequencies[i]);
        in.reference.levels[i] = reference (in.learnFrequencies[i]);
    }

    in.referenceIsFlatDefault = referenceIsFlatDefault;
    return in;
}

/** The bands, tilt and model a result element sets, with the sections it switches on as targets. */
struct ResultSetting
{
    FitState state;
    // Stays -1 when the element names no known model, and must be checked before use as an index.
    int model = -1;
    OperationTargets active {};
};

inline int modelByName (const juce::String& name)
{
    // Searches the five names in turn, the reverse of getEqModelName(); the match is exact.
    for (int m = 0; m < 5; ++m)
        if (name == getEqModelName (m))
            return m;

    return -1;
}

inline ResultSetting readResult (const juce::XmlElement& e)
{
    // The position in this list is the band index used in FitState and OperationTargets.
    static const char* const prefixes[] = { "lowBand", "midBand", "highBand" };
    ResultSetting r;

    for (int b = 0; b < 3; ++b)
    {
        const juce::String p (prefixes[b]);
        // Only the exact text "Off" makes a section active, so one whose bypass attribute is
        // absent counts as switched off.
        r.active[(size_t) b] = e.getStringAttribute (p + "BypassParam") == "Off";
        r.state.bandGain[b] = e.getStringAttribute (p + "GainParam").getDoubleValue();
        // The fallback matters when a band's frequency was not written: "1000" becomes 3.0,
        // whereas an empty text would parse as 0 and give minus infinity.
        r.state.bandFrequency[b] = std::log10 (e.getStringAttribute (p + "FreqParam", "1000").getDoubleValue());
        const auto shape = e.getStringAttribute (p + "ShapeParam");
        // The mid band is a bell in both shapes, so its 1 is "Narrow Bell"; for the other two, 1
        // is "Bell". Other or absent text gives 0.
        r.state.bandShape[b] = (b == 1 ? shape == "Narrow Bell" : shape == "Bell") ? 1 : 0;
    }

    r.active[operationTargetTilt] = e.getStringAttribute ("tiltBypassParam") == "Off";
    r.state.tiltGain = e.getStringAttribute ("tiltValueParam").getDoubleValue();
    r.state.tiltFrequency = std::log10 (e.getStringAttribute ("tiltFreqParam", "1000").getDoubleValue());
    r.state.tiltType = e.getStringAttribute ("tiltTypeParam") == "V-shape" ? 1 : 0;
    r.model = modelByName (e.getStringAttribute ("eqModelParam"));
    return r;
}
} // namespace opcurves
