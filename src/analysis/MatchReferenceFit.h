#pragma once

#include "analysis/OperationParams.h"
#include "analysis/OperationResult.h"
#include "dsp/design/FrequencyResponse.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The 13 values the "Match Reference" fit searches. Frequencies are log10 of Hz, gains dB. */
struct FitState
{
    double offset = 0.0; // a free level offset between the equaliser's curve and the target
    double tiltGain = 0.0;
    double tiltFrequency = 0.0;
    int tiltType = 0; // TiltType
    double bandFrequency[3] {};
    double bandGain[3] {};
    int bandShape[3] {}; // low/high band 0 "Shelf", 1 "Bell"; mid band 0 "Bell", 1 "Narrow Bell"
};

/** Finds equaliser settings whose magnitude response follows a target correction curve.

    For each of the five built-in EQ models in turn, a greedy coordinate search moves the level
    offset, the tilt and the targeted bands over fixed step tables: first it fits the whole
    correction (inverted for a negative amount), then, with the gains scaled by |amount| and the
    steps by max(|amount|, 0.1), the correction times the amount. The model with the smallest
    final cost wins. Candidates are evaluated on a private network at 192000 Hz at the target
    frequencies only; optionally an output gain then matches the weighted loudness of the
    processed learned input to the reference.

    The search is the smart operations' most expensive work. Each evaluation designs only the
    sections whose settings it has not seen under the current model and reuses the responses of
    the others; Evaluation::wholeNetwork instead designs the changed sections into the network
    and evaluates the whole network each time. Both give the same result, bit for bit (the
    faster one exists to be measured against the plain one). */
class MatchReferenceFit
{
public:
    enum class Evaluation
    {
        reusingSectionResponses,
        wholeNetwork
    };

    struct Statistics
    {
        int64_t evaluations = 0;    // costs computed
        int64_t passes = 0;         // search passes over all models and phases
        int64_t sectionDesigns = 0; // band and tilt designs made
        int longestStepPhase = 0;   // the most passes one step phase took
    };

    explicit MatchReferenceFit (Evaluation evaluation = Evaluation::reusingSectionResponses);

    /** The result element's text (see fitEqToReference); the empty text for fewer than two
        target points. */
    juce::String run (double amount,
                      const std::vector<CurvePoint>& target,
                      const std::vector<OperationRecord>& entries,
                      bool matchLoudness,
                      const OperationTargets& targets);

    // What the last run found.
    const Statistics& getStatistics() const noexcept { return statistics; }
    int getChosenModel() const noexcept { return chosenModel; }
    const FitState& getChosenState() const noexcept { return chosenState; } // after the band tidy-up
    double getChosenCost() const noexcept { return chosenCost; }
    double getOutputGain() const noexcept { return outputGain; }

    /** The equaliser's curve in dB (without the offset) that a state gives under a model at the
        given frequencies, evaluated on a network at 192000 Hz: bands and tilt as targeted. */
    static std::vector<double> curveOfState (const FitState& state,
                                             int model,
                                             const OperationTargets& targets,
                                             const std::vector<double>& frequencies);

    /** Swaps two targeted bands that ended in descending frequency order, each within the other's
        window, where both are plain bells of the same law (low "Bell" and mid "Bell", low and high
        "Bell", mid "Bell" and high "Bell"): the response stays the same and the bands read in
        ascending order. */
    static void putBellsInAscendingOrder (FitState& state, const OperationTargets& targets);

private:
    Evaluation evaluation;
    Statistics statistics;
    int chosenModel = 0;
    FitState chosenState;
    double chosenCost = 0.0;
    double outputGain = 0.0;
};

/** The "Match Reference" fit: the text of a result element that sets the three bands, the tilt,
    the EQ model, auto gain "On" and the output gain. target holds the correction in dB at
    ascending frequencies, entries the input records (for the loudness match); the first four
    targets ("LF", "MF", "HF", "Tilt") are read. The empty text for fewer than two target points. */
juce::String fitEqToReference (double amount,
                               const std::vector<CurvePoint>& target,
                               const std::vector<OperationRecord>& entries,
                               bool matchLoudness,
                               const OperationTargets& targets);

/** The fit's evaluation rate. */
constexpr double fitSampleRate = 192000.0;

/** A grid of the points' frequencies at the fit's rate. */
void buildFitFrequencyGrid (FrequencyGrid& grid, const std::vector<CurvePoint>& points);

/** The loudness of a magnitude curve (the points' levels are linear magnitudes here): the square
    root of the trapezoid integral over frequency of (magnitude x weighting)^2 / f, the weighting
    being a +4 dB high shelf near 1.5 kHz and a high-pass near 38 Hz. 0 for fewer than two points. */
double weightedLevel (const std::vector<CurvePoint>& points);
