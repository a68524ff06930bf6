#pragma once

#include "analysis/LearnCurves.h"
#include "analysis/OperationParams.h"
#include "analysis/OperationResult.h"
#include "analysis/OperationResultCache.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/*  The smart operations from their inputs to their result text:

      "Match Reference"          the learned input against the reference: bands, tilt, EQ model,
                                 auto gain and output gain, and the high-/low-pass filters
      "Deresonate"               bell cuts at the strongest resonances of the fine input curve
                                 (else the learned input)
      "Deresonate by Reference"  the same on the reference curve
      "Auto HP/LP"               the high-/low-pass filters from the learned input's corners

    The learn controller copies its curves under its mutex into OperationInputs and hands them
    here on its "learn" thread; everything below works on those copies and touches no shared
    state but the result cache, which locks itself. */

/** What one operation reads, copied at the start of the request. */
struct OperationInputs
{
    /** The learn grid's frequencies in Hz as the processor delivers them (the fixed LearnGrid
        until it does). */
    std::array<double, LearnGrid::numPoints> learnFrequencies {};
    LearnedInput learnedInput;
    ReferenceCurve reference;
    bool referenceIsFlatDefault = false;
    FineInputCurve fineInput;
    double sampleRate = 44100.0; // the processor's current rate, the fine input curve's axis

    OperationInputs();
};

/** The curves of one request: the points the operation works on and the records of what it read
    (part of the cache key). */
struct OperationCurves
{
    std::vector<CurvePoint> points;
    std::vector<OperationRecord> records;
    bool referenceIsFlatDefault = false;
};

/** "Deresonate" on a non-empty fine input curve: its points on a linear axis up to half the rate,
    records (f, level, 0). Otherwise the 63 learn-grid records (f, learned, reference) with points
    of the reference for "Deresonate by Reference" and of the learned input for the others. */
OperationCurves makeOperationCurves (int operation, const OperationInputs& inputs);

/** The result text of an operation on its curves; the empty text for an id outside 0 to 3. */
juce::String computeOperationResult (int operation, const OperationParams& params, const OperationCurves& curves);

/** The correction "Match Reference" fits: reference minus learned input, each less its mean over
    the learned input's pass band (its estimated corners), held level beyond the outermost points
    within 18 dB of the mean correction, and cut to the chosen frequency range. With the flat
    default reference a learned input falling away above its upper corner counts as rising 6 dB
    per octave from the corner. */
std::vector<CurvePoint> makeMatchReferenceTarget (const OperationParams& params, const OperationCurves& curves);

/** "Match Reference": the target correction (reference minus learned input, both normalised over
    the learned input's pass band, held level beyond the last plausible point and limited to the
    chosen frequency range) fitted by the equaliser, then the high- and low-pass filters set from
    the reference curve's corners, or both switched off when neither is targeted. With the flat
    default reference a learned input falling away above its upper corner counts as rising 6 dB
    per octave from the corner. The empty text when the range keeps fewer than two points. */
juce::String matchReference (const OperationParams& params, const OperationCurves& curves);

/** A request from inputs to result text: answered from the cache when it holds a result for the
    same operation, values and curves, else computed and cached. The caller applies the text
    (parseOperationResult) and notifies the host either way. When cacheGuard is given it is held
    around each access of the cache (its owner's lock, which also guards the clearing), never
    while the result is computed. */
juce::String runSmartOperation (int operation,
                                const OperationParams& params,
                                const OperationInputs& inputs,
                                OperationResultCache& cache,
                                RecursiveMutex* cacheGuard = nullptr);

/** The element of a result text, or nullptr for the empty text or one that does not parse. */
std::unique_ptr<juce::XmlElement> parseOperationResult (const juce::String& text);
