/*
 * Checks the EQ fit by giving it curves whose answer is known. A KnownSetting becomes a FitState,
 * then a target curve on the learn grid, and the fit has to find its way back from that curve
 * alone. Success is measured on the resulting curve, not on the parameters, since different
 * settings can produce nearly the same shape. Results are read in two ways: the chosen state
 * straight from the fit, and the written text parsed by opcurves::readResult(), which also covers
 * rounding and bypass switches. Further tests pin exact texts, the swapping of bells, level
 * matching, and the equality of the two evaluation modes.
 */
#include "analysis/MatchReferenceFit.h"
#include "OperationTestCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A setting of one section, the rest flat. */
struct KnownSetting
{
    const char* name;
    // The index getEqModelName() takes, 0 to 4.
    int model;
    int band; // 0 to 2, or 3 for the tilt
    // In Hz and dB. stateOf() converts the frequency to the log10 form that FitState holds.
    double frequency, gain;
    // 0 or 1, read by section: 1 is a bell for the low and high bands (0 a shelf), the narrow bell
    // for the mid band, and V-shape for the tilt.
    int shape;
};

// Frequencies in a FitState are log10 of Hz, so 1000 Hz is stored as 3.0. The tilt has fields of
// its own and must not reach the band arrays, which are indexed 0 to 2.
FitState stateOf (const KnownSetting& k)
{
    FitState s;

    if (k.band == 3)
    {
        s.tiltFrequency = std::log10 (k.frequency);
        s.tiltGain = k.gain;
        s.tiltType = k.shape;
    }
    else
    {
        s.bandFrequency[k.band] = std::log10 (k.frequency);
        s.bandGain[k.band] = k.gain;
        s.bandShape[k.band] = k.shape;
    }

    return s;
}

OperationTargets onlySectionOf (const KnownSetting& k)
{
    // Starts with everything off. The band number doubles as the target index, so 3 switches on
    // the tilt, and HP and LP stay off.
    OperationTargets t {};
    t[(size_t) k.band] = true;
    return t;
}

/** The target a known setting makes on the learn grid, within lowest ... highest Hz. */
std::vector<CurvePoint> targetOf (const KnownSetting& k, double lowest = 20.0, double highest = 20000.0)
{
    const auto frequencies = opcurves::learnFrequencies();
    // Just the known section is active, so the curve is its shape alone.
    const auto curve = MatchReferenceFit::curveOfState (stateOf (k), k.model, onlySectionOf (k), frequencies);
    std::vector<CurvePoint> target;

    for (size_t i = 0; i < frequencies.size(); ++i)
        if (frequencies[i] >= lowest && frequencies[i] <= highest)
            target.push_back ({ frequencies[i], curve[i] });

    return target;
}

/** The largest deviation of a result's curve (plus level) from a target within 30 Hz ... 16 kHz. */
double largestDeviation (const FitState& state, int model, const OperationTargets& active, const std::vector<CurvePoint>& target, double level)
{
    // The curve is evaluated at the target's own frequencies, so index i means the same point in
    // both.
    std::vector<double> frequencies;

    for (const auto& p : target)
        frequencies.push_back (p.frequency);

    const auto curve = MatchReferenceFit::curveOfState (state, model, active, frequencies);
    double largest = 0.0;

    // The outermost points are left out of the judgement. A target level of 4.0 against a curve of
    // 3.0 with level 0.8 deviates by 0.2; with no point in range the result stays 0.
    for (size_t i = 0; i < target.size(); ++i)
        if (target[i].frequency >= 30.0 && target[i].frequency <= 16000.0)
            largest = std::max (largest, std::abs (curve[i] + level - target[i].level));

    return largest;
}

/** The level that best lines a result's curve up with the target (the mean difference). */
double meanDifference (const FitState& state, int model, const OperationTargets& active, const std::vector<CurvePoint>& target)
{
    std::vector<double> frequencies;

    for (const auto& p : target)
        frequencies.push_back (p.frequency);

    const auto curve = MatchReferenceFit::curveOfState (state, model, active, frequencies);
    double sum = 0.0;
    int n = 0;

    for (size_t i = 0; i < target.size(); ++i)
    {
        if (target[i].frequency >= 30.0 && target[i].frequency <= 16000.0)
        {
            // Target minus curve, so adding the mean to the curve centres it on the target: curve
            // values 1 and 2 against targets 4 and 5 give 3.
            sum += target[i].level - curve[i];
            ++n;
        }
    }

    // The target needs at least one point between 30 Hz and 16 kHz, or this divides zero by zero.
    return sum / n;
}

// Covers the five models, the three bands and the tilt, with boosts and cuts. Other tests pick
// entries by index, so the order matters: 0 must stay the British mid bell.
const KnownSetting knownSettings[] = {
    { "British mid bell +4 dB at 1 kHz", 1, 1, 1000.0, 4.0, 0 },
    { "American low shelf +6 dB at 100 Hz", 0, 0, 100.0, 6.0, 0 },
    { "Japanese high bell -5 dB at 6 kHz", 4, 2, 6000.0, -5.0, 1 },
    { "German narrow mid bell -8 dB at 400 Hz", 2, 1, 400.0, -8.0, 1 },
    { "Soviet high shelf +3 dB at 8 kHz", 3, 2, 8000.0, 3.0, 0 },
    { "V-shape tilt +2 dB at 1 kHz", 0, 3, 1000.0, 2.0, 1 },
};
} // namespace

TEST (MatchReferenceFit, AKnownSettingIsMatchedBackWithinHalfADecibel)
{
    for (const auto& known : knownSettings)
    {
        SCOPED_TRACE (known.name);
        const auto target = targetOf (known);

        // The fit's own model: the chosen setting plus its level offset.
        MatchReferenceFit fit;
        // The fit is told neither the model nor the section: all three bands and the tilt are
        // free. With no entries and loudness matching off, the output gain plays no part.
        const auto text = fit.run (1.0, target, {}, false, opcurves::bandsAndTilt);
        EXPECT_LT (largestDeviation (fit.getChosenState(), fit.getChosenModel(), opcurves::bandsAndTilt, target, fit.getChosenState().offset), 0.5);

        // The written result (two decimals), lined up by level, which auto gain leaves free.
        const auto element = parseOperationResult (text);
        ASSERT_NE (element, nullptr) << text;
        // Sections written as bypassed are inactive in the curve compared below, so a needed band
        // that was switched off by mistake would show up as deviation.
        const auto written = opcurves::readResult (*element);
        const double level = meanDifference (written.state, written.model, written.active, target);
        EXPECT_LT (largestDeviation (written.state, written.model, written.active, target, level), 0.5) << text;
    }
}

TEST (MatchReferenceFit, AKnownSettingIsMatchedBackThroughMatchReference)
{
    // Learned input flat; the reference is the learned input shaped by British mid +4 dB at 1 kHz.
    const KnownSetting known = knownSettings[0];
    const auto frequencies = opcurves::learnFrequencies();
    const auto shape = MatchReferenceFit::curveOfState (stateOf (known), known.model, onlySectionOf (known), frequencies);

    OperationInputs in;
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        // Both curves sit at -30 dB apart from the shape, so their difference is the known
        // setting: where the shape adds 4 dB, the reference is at -26.
        in.learnedInput.levels[i] = -30.0;
        in.reference.levels[i] = -30.0 + shape[i];
    }

    // Takes the whole path from learned curves to text, with HP and LP free as well. readResult()
    // does not read those two, so the comparison below rests on the bands and the tilt.
    const auto text = matchReference (opcurves::request (20.0, 20000.0, 1.0, true, opcurves::allTargets),
                                      makeOperationCurves (smartOperationMatchReference, in));
    const auto element = parseOperationResult (text);
    ASSERT_NE (element, nullptr) << text;

    const auto written = opcurves::readResult (*element);
    const auto target = targetOf (known);
    const double level = meanDifference (written.state, written.model, written.active, target);
    EXPECT_LT (largestDeviation (written.state, written.model, written.active, target, level), 0.5) << text;
}

TEST (MatchReferenceFit, WithoutBandOrTiltTargetsOnlyTheLevelIsSearched)
{
    const auto target = targetOf (knownSettings[0]);
    MatchReferenceFit fit;

    // The target still holds a 4 dB bell, yet no frequency, gain or shape is written for a section
    // that is not a target. Comparing the whole string also pins the attribute order and the two
    // decimals.
    EXPECT_EQ (fit.run (1.0, target, {}, false, opcurves::noTargets),
               "<Ferrowin lowBandBypassParam=\"On\" midBandBypassParam=\"On\" highBandBypassParam=\"On\" tiltBypassParam=\"On\" "
               "eqModelParam=\"American\" autoGainParam=\"On\" outGainParam=\"0.00\" />");
    EXPECT_EQ (fit.getChosenModel(), 0);
}

TEST (MatchReferenceFit, AFlatTargetLeavesEveryBandAtItsStartSwitchedOff)
{
    // No turning point: each band starts at its window's geometric centre, and with nothing to
    // correct no gain moves, so no frequency moves either. Over a narrow span the tilt starts
    // (and stays) at the span's centre, outside its own range.
    std::vector<CurvePoint> flat;
    // Keeps the points between 5 and 10 kHz, a span that holds neither the low nor the mid band's
    // starting frequency.
    for (double f : opcurves::learnFrequencies())
        if (f >= 5000.0 && f <= 10000.0)
            flat.push_back ({ f, 0.0 });

    const auto text = fitEqToReference (1.0, flat, {}, false, opcurves::bandsAndTilt);
    const auto e = parseOperationResult (text);
    ASSERT_NE (e, nullptr);

    // A geometric centre is the square root of the product of the window's ends, so the squares
    // give those products: about 30000 for the low band, 1000000 for the mid band and 20000000 for
    // the high band.
    EXPECT_EQ (e->getStringAttribute ("lowBandFreqParam"), "173.21");
    EXPECT_EQ (e->getStringAttribute ("midBandFreqParam"), "1000.00");
    EXPECT_EQ (e->getStringAttribute ("highBandFreqParam"), "4472.14");
    // Computed from the first and last grid points inside the span, which need not be exactly 5000
    // and 10000 Hz; the value lies near 7071 Hz. It goes through the same formatter as the result,
    // so the texts can be compared directly.
    EXPECT_EQ (e->getStringAttribute ("tiltFreqParam"), formatResultNumber (std::sqrt (flat.front().frequency * flat.back().frequency)));

    for (const char* id : { "lowBand", "midBand", "highBand" })
    {
        EXPECT_EQ (e->getStringAttribute (juce::String (id) + "GainParam"), "0.00");
        EXPECT_EQ (e->getStringAttribute (juce::String (id) + "BypassParam"), "On");
    }

    EXPECT_EQ (e->getStringAttribute ("tiltBypassParam"), "On");
}

TEST (MatchReferenceFit, AmountZeroFitsNothingAndANegativeAmountInverts)
{
    const auto target = targetOf (knownSettings[0]);

    MatchReferenceFit none;
    const auto zero = parseOperationResult (none.run (0.0, target, {}, false, opcurves::bandsAndTilt));
    ASSERT_NE (zero, nullptr);

    // The scaled gains start at 0 dB; what the second phase's small steps leave of them (against the
    // level offset the first phase left) stays below 0.05 dB and is written switched off.
    for (const char* id : { "lowBand", "midBand", "highBand" })
    {
        EXPECT_LT (std::abs (zero->getStringAttribute (juce::String (id) + "GainParam").getDoubleValue()), 0.05) << id;
        EXPECT_EQ (zero->getStringAttribute (juce::String (id) + "BypassParam"), "On") << id;
    }

    EXPECT_LT (std::abs (zero->getStringAttribute ("tiltValueParam").getDoubleValue()), 0.05);
    EXPECT_EQ (zero->getStringAttribute ("tiltBypassParam"), "On");

    // Fitting the inverted correction: the result's curve follows the negated target.
    MatchReferenceFit inverted;
    // The text is not needed here; the chosen state is read from the object, which therefore has
    // to outlive the reference s.
    inverted.run (-1.0, target, {}, false, opcurves::bandsAndTilt);
    auto negated = target;
    for (auto& p : negated)
        p.level = -p.level;

    const auto& s = inverted.getChosenState();
    EXPECT_LT (largestDeviation (s, inverted.getChosenModel(), opcurves::bandsAndTilt, negated, s.offset), 0.5);
    // A close curve alone would not show which band did the work. The +4 dB mid bell turns into a
    // cut, and the loose bound of -1 dB leaves room for other sections to share it.
    EXPECT_LT (s.bandGain[1], -1.0);

    // Half the amount, about half the correction.
    MatchReferenceFit half;
    // The known bell of 4 dB should come back as about 2 dB, so the target is halved before
    // measuring.
    half.run (0.5, target, {}, false, opcurves::bandsAndTilt);
    auto halved = target;
    for (auto& p : halved)
        p.level *= 0.5;

    EXPECT_LT (largestDeviation (half.getChosenState(), half.getChosenModel(), opcurves::bandsAndTilt, halved, half.getChosenState().offset), 0.5);
}

TEST (MatchReferenceFit, LoudnessMatchBringsTheProcessedInputToTheReferenceLevel)
{
    // No correction to make: the bands stay at 0 dB, auto gain is 1, and the output gain is the
    // level difference of reference and learned input, within ±18 dB.
    std::vector<CurvePoint> target;
    for (double f : opcurves::learnFrequencies())
        if (f >= 20.0 && f <= 20000.0)
            target.push_back ({ f, 0.0 });

    auto entries = [] (double learned, double reference)
    {
        std::vector<OperationRecord> records;
        // Each record holds a frequency, the learned level and the reference level, both constant
        // over the grid.
        for (double f : opcurves::learnFrequencies())
            records.push_back ({ f, learned, reference });
        return records;
    };

    auto outGain = [&] (double learned, double reference, bool match)
    {
        // A text that cannot be parsed yields an empty string, which fails the comparison instead
        // of dereferencing null.
        const auto e = parseOperationResult (fitEqToReference (1.0, target, entries (learned, reference), match, opcurves::bandsAndTilt));
        return e != nullptr ? e->getStringAttribute ("outGainParam") : juce::String();
    };

    // Reference minus learned: -24 - (-30) gives +6, and the swapped levels below give -6.
    EXPECT_EQ (outGain (-30.0, -24.0, true), "6.00");
    EXPECT_EQ (outGain (-24.0, -30.0, true), "-6.00");
    // The difference is 40 dB, which the limit cuts to 18.
    EXPECT_EQ (outGain (-50.0, -10.0, true), "18.00");
    EXPECT_EQ (outGain (-30.0, -24.0, false), "0.00");
    // Matching is on but there are no records to take levels from, so the gain stays at 0.
    EXPECT_EQ (fitEqToReference (1.0, target, {}, true, opcurves::bandsAndTilt).contains ("outGainParam=\"0.00\""), true);
}

TEST (MatchReferenceFit, WeightedLevelIsATrapezoidOfWeightedPower)
{
    // One point spans no interval, so there is nothing to integrate and the result is exactly 0.
    EXPECT_EQ (weightedLevel ({}), 0.0);
    EXPECT_EQ (weightedLevel ({ { 1000.0, 1.0 } }), 0.0);

    std::vector<CurvePoint> unit, doubled;
    for (double f : opcurves::learnFrequencies())
    {
        unit.push_back ({ f, 1.0 });
        doubled.push_back ({ f, 2.0 });
    }

    // The levels are linear amplitudes, not dB: doubling them makes the power four times as large,
    // and the root brings that back to a factor of two.
    EXPECT_NEAR (weightedLevel (doubled), 2.0 * weightedLevel (unit), 1e-12);

    // Near 1 kHz the weighting is close to 1: two points 1 Hz apart integrate to about 1 / f.
    EXPECT_NEAR (weightedLevel ({ { 1000.0, 1.0 }, { 1001.0, 1.0 } }), std::sqrt (1.0 / 1000.0), 0.25 * std::sqrt (1.0 / 1000.0));

    // The high-pass takes out the bottom: 10 Hz weighs far less than 1 kHz.
    EXPECT_LT (weightedLevel ({ { 10.0, 1.0 }, { 11.0, 1.0 } }) * std::sqrt (10.0), 0.1 * weightedLevel ({ { 1000.0, 1.0 }, { 1001.0, 1.0 } }) * std::sqrt (1000.0));
}

TEST (MatchReferenceFit, TwoBellsAreWrittenInAscendingOrder)
{
    struct Case
    {
        const char* name;
        OperationTargets targets;
        // Log10 of Hz, as in FitState: 4.0 is 10 kHz.
        double frequency[3];
        int shape[3];
        // The pair expected to trade places; in each row at most one of them is true.
        bool swapsLowMid, swapsLowHigh, swapsMidHigh;
    };

    const double f500 = std::log10 (500.0), f800 = std::log10 (800.0);

    // A swap needs two targeted bands that are both bells and out of order. The low and high bands
    // count with shape 1 but the mid band with shape 0, as its shape 1 is the narrow bell. In the
    // fifth row the narrow mid at 3.5 is passed over, and low and high trade 800 Hz for 500 Hz
    // directly.
    const Case cases[] = {
        { "low bell above mid bell", opcurves::bandsAndTilt, { f800, f500, 4.0 }, { 1, 0, 0 }, true, false, false },
        { "low shelf stays", opcurves::bandsAndTilt, { f800, f500, 4.0 }, { 0, 0, 0 }, false, false, false },
        { "narrow mid stays", opcurves::bandsAndTilt, { f800, f500, 4.0 }, { 1, 1, 0 }, false, false, false },
        { "untargeted mid stays", { true, false, true, true, false, false }, { f800, f500, 4.0 }, { 1, 0, 0 }, false, false, false },
        { "low bell above high bell", opcurves::bandsAndTilt, { f800, 3.5, f500 }, { 1, 1, 1 }, false, true, false },
        { "mid bell above high bell", opcurves::bandsAndTilt, { 1.5, f800, f500 }, { 0, 0, 1 }, false, false, true },
        { "high bell outside the mid window", opcurves::bandsAndTilt, { 1.5, 3.9, 4.3 }, { 0, 0, 1 }, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FitState s;

        for (int b = 0; b < 3; ++b)
        {
            s.bandFrequency[b] = c.frequency[b];
            // Gains of 3, 6 and 9 dB differ from band to band, so a frequency moved without its
            // gain would be noticed.
            s.bandGain[b] = 3.0 * (b + 1);
            s.bandShape[b] = c.shape[b];
        }

        const FitState before = s;
        MatchReferenceFit::putBellsInAscendingOrder (s, c.targets);

        // Exact comparison works because a swap moves values without recomputing them.
        auto swapped = [&] (int a, int b)
        {
            return s.bandFrequency[a] == before.bandFrequency[b] && s.bandFrequency[b] == before.bandFrequency[a]
                   && s.bandGain[a] == before.bandGain[b] && s.bandGain[b] == before.bandGain[a];
        };

        EXPECT_EQ (swapped (0, 1), c.swapsLowMid);
        EXPECT_EQ (swapped (0, 2), c.swapsLowHigh);
        EXPECT_EQ (swapped (1, 2), c.swapsMidHigh);

        // Shapes stay with their band; just the frequency and gain travel.
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (s.bandShape[b], before.bandShape[b]);
    }

    // Three bells in reverse order: low and mid swap, then mid and high: all ascend.
    FitState s;
    const double descending[3] = { f800, 2.5, f500 };
    const int shapes[3] = { 1, 0, 1 };

    for (int b = 0; b < 3; ++b)
    {
        s.bandFrequency[b] = descending[b];
        s.bandGain[b] = 3.0;
        s.bandShape[b] = shapes[b];
    }

    // Starting from 800, 316 and 500 Hz, the first swap gives 316, 800, 500 and the second 316,
    // 500, 800. One pass over a single pair would not be enough.
    MatchReferenceFit::putBellsInAscendingOrder (s, opcurves::bandsAndTilt);
    EXPECT_EQ (s.bandFrequency[0], 2.5);
    EXPECT_EQ (s.bandFrequency[1], f500);
    EXPECT_EQ (s.bandFrequency[2], f800);
}

TEST (MatchReferenceFit, ReusingSectionResponsesGivesTheSameResultAsEvaluatingTheNetwork)
{
    struct Case
    {
        KnownSetting setting;
        double amount;
        OperationTargets targets;
        bool loudness;
    };

    // Mixes full, small and negative amounts, complete and partial targets, and loudness matching
    // on and off, so that reuse is tried along different search paths.
    const Case cases[] = {
        { knownSettings[0], 1.0, opcurves::bandsAndTilt, true },
        { knownSettings[1], 0.35, opcurves::bandsAndTilt, false },
        { knownSettings[2], -0.8, { true, true, true, false, false, false }, true },
        { knownSettings[3], 0.05, { false, true, true, true, false, false }, false },
        { knownSettings[5], -1.0, opcurves::bandsAndTilt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting.name);
        auto target = targetOf (c.setting);

        for (size_t i = 0; i < target.size(); ++i)
            target[i].level += 0.7 * std::sin (1.3 * (double) i); // ripple, so the search wanders

        std::vector<OperationRecord> entries;
        // The reference is the learned level plus the rippled target, so the records agree with
        // the curve being fitted.
        for (const auto& p : target)
            entries.push_back ({ p.frequency, -30.0, -30.0 + p.level });

        MatchReferenceFit reusing (MatchReferenceFit::Evaluation::reusingSectionResponses);
        MatchReferenceFit whole (MatchReferenceFit::Evaluation::wholeNetwork);
        const auto a = reusing.run (c.amount, target, entries, c.loudness, c.targets);
        const auto b = whole.run (c.amount, target, entries, c.loudness, c.targets);

        // Exact, and so is the cost below: reused responses must reproduce the same numbers, since
        // a tiny difference in cost could send the search another way.
        EXPECT_EQ (a, b);
        EXPECT_EQ (reusing.getChosenCost(), whole.getChosenCost());
        // Equal counts show that both searches took the same number of steps, so the lower design
        // count below comes from reuse and not from a shorter search.
        EXPECT_EQ (reusing.getStatistics().evaluations, whole.getStatistics().evaluations);
        EXPECT_LT (reusing.getStatistics().sectionDesigns, whole.getStatistics().sectionDesigns);
    }
}

TEST (MatchReferenceFit, FewerThanTwoTargetPointsGiveNoText)
{
    // Tests with none and with one point; an empty text is the sign that no fit was made.
    EXPECT_TRUE (fitEqToReference (1.0, {}, {}, true, opcurves::allTargets).isEmpty());
    EXPECT_TRUE (fitEqToReference (1.0, { { 1000.0, 3.0 } }, {}, true, opcurves::allTargets).isEmpty());
}
