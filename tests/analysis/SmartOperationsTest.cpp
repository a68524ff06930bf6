/*
 * Checks the operations that turn a learned and a reference curve into a "<Ferrowin ... />" text
 * of parameter values, and the cache that keeps such texts. Inputs are built from two functions of
 * frequency, the learned curve first and the reference second. makeOperationCurves turns them into
 * points and records, and the records, the operation number and the request together form the
 * cache key. runSmartOperation takes the whole way through the cache, while tests of a single
 * stage call matchReference or makeMatchReferenceTarget directly. Every cache is local to its
 * test, so the expected sizes count from empty.
 */
#include "analysis/HpLpEstimate.h"
#include "analysis/SmartOperations.h"
#include "core/CommaLocale.h"
#include "OperationTestCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using opcurves::hpAndLp;

/** A learned input at -30 dB from 60 Hz to 12 kHz, falling 24 dB per octave outside. */
double bandLimited (double f)
{
    // One octave outside the band costs 24 dB: 30 Hz and 24 kHz both give -54 dB. At 60 Hz and 12
    // kHz the logarithm is 0, so the curve has no step there.
    if (f < 60.0)
        return -30.0 - 24.0 * std::log2 (60.0 / f);

    if (f > 12000.0)
        return -30.0 - 24.0 * std::log2 (f / 12000.0);

    return -30.0;
}

// The two records differ, so a test can swap them and get a key with the same content in another
// order. The index lets the same value sit in another parameter.
OperationCacheKey keyWith (double value, int index = 10)
{
    OperationCacheKey key;
    key.operation = smartOperationAutoHpLp;
    key.params[index] = value;
    key.records = { { 100.0, -20.0, -16.317 }, { 1000.0, -21.0, -16.317 } };
    return key;
}
} // namespace

TEST (SmartOperations, AutoHpLpOnAFlatLearnedInputOpensBothFiltersFully)
{
    // A flat input has no roll-off to follow, so the filters open to 10 and 40000 Hz, beyond the
    // 20 to 20000 Hz of the request.
    const auto in = opcurves::inputs ([] (double) { return -20.0; }, [] (double) { return ReferenceCurve::flatDefaultLevel; });
    OperationResultCache cache;

    EXPECT_EQ (runSmartOperation (smartOperationAutoHpLp, opcurves::request (20.0, 20000.0, 1.0, false, hpAndLp), in, cache),
               "<Ferrowin hpBypassParam=\"Off\" hpModeParam=\"Bump\" hpFreqParam=\"10.00\" "
               "lpBypassParam=\"Off\" lpModeParam=\"Smooth\" lpFreqParam=\"40000.00\" />");
}

TEST (SmartOperations, CurvesFollowTheOperation)
{
    // The curves mirror each other, so a mix-up changes the sign: at index 20, about 150.34 Hz,
    // learned is about -2.18 and reference about +2.18.
    auto in = opcurves::inputs ([] (double f) { return -std::log10 (f); }, [] (double f) { return std::log10 (f); });

    // These are all the valid operation numbers. The fine input is filled only further down, so
    // here "Deresonate" also works on the learn grid.
    for (int operation : { 0, 1, 2, 3 })
    {
        const auto curves = makeOperationCurves (operation, in);
        ASSERT_EQ (curves.points.size(), (size_t) LearnGrid::numPoints);
        ASSERT_EQ (curves.records.size(), (size_t) LearnGrid::numPoints);

        const auto& r = curves.records[20];
        EXPECT_EQ (r.frequency, LearnGrid::shared().getFrequency (20));
        EXPECT_EQ (r.learned, -std::log10 (r.frequency));
        EXPECT_EQ (r.reference, std::log10 (r.frequency));
        // One operation looks for its points in the reference; the other three take the learned
        // curve. The records carry both in every case.
        EXPECT_EQ (curves.points[20].level, operation == smartOperationDeresonateByReference ? r.reference : r.learned);
    }

    // "Deresonate" works on the fine input curve when there is one: a linear axis up to half the rate.
    in.fineInput.levels = { -10.0, -20.0, -30.0, -40.0, -50.0 };
    // Five levels span 0 to 24000 Hz in four steps of 6000 Hz, which gives the 6000 and 24000
    // expected below.
    in.sampleRate = 48000.0;
    const auto fine = makeOperationCurves (smartOperationDeresonate, in);
    ASSERT_EQ (fine.points.size(), 5u);
    EXPECT_EQ (fine.points[1].frequency, 6000.0);
    EXPECT_EQ (fine.points[4].frequency, 24000.0);
    EXPECT_EQ (fine.records[2].learned, -30.0);
    // The reference is not carried over to the fine axis; its field stays 0 there.
    EXPECT_EQ (fine.records[2].reference, 0.0);

    EXPECT_EQ (makeOperationCurves (smartOperationDeresonateByReference, in).points.size(), (size_t) LearnGrid::numPoints);
}

TEST (SmartOperations, MatchReferenceWithoutTargetsSwitchesEverythingOff)
{
    const auto in = opcurves::inputs (bandLimited, [] (double f) { return -25.0 + 3.0 * std::sin (std::log (f)); });
    OperationResultCache cache;

    // A bypassed filter is written with its bypass attribute alone, without mode or frequency, and
    // the output gain is still written as 0.00.
    EXPECT_EQ (runSmartOperation (smartOperationMatchReference, opcurves::request (20.0, 20000.0, 1.0, false, opcurves::noTargets), in, cache),
               "<Ferrowin lowBandBypassParam=\"On\" midBandBypassParam=\"On\" highBandBypassParam=\"On\" tiltBypassParam=\"On\" "
               "eqModelParam=\"American\" autoGainParam=\"On\" outGainParam=\"0.00\" hpBypassParam=\"On\" lpBypassParam=\"On\" />");
}

TEST (SmartOperations, MatchReferenceSetsTheFiltersFromTheReference)
{
    // A band-limited reference against a flat learned input: the filters follow the reference.
    const auto in = opcurves::inputs ([] (double) { return -30.0; }, bandLimited);
    const auto params = opcurves::request (20.0, 20000.0, 1.0, false, opcurves::allTargets);

    std::vector<CurvePoint> reference;
    for (size_t i = 0; i < in.learnFrequencies.size(); ++i)
        reference.push_back ({ in.learnFrequencies[i], in.reference.levels[i] });

    // The expected filters are computed from the reference levels alone. The learned input is
    // flat, so filters taken from it would be different.
    const auto filters = renderHpLpAttributes (reference, opcurves::allTargets);
    const auto text = matchReference (params, makeOperationCurves (smartOperationMatchReference, in));

    // Everything up to the first space is cut from the expected text, and the remainder must be
    // the very end of the full result, as the filters are written last.
    EXPECT_TRUE (text.endsWith (filters.fromFirstOccurrenceOf (" ", false, false))) << text;
    EXPECT_TRUE (text.contains ("outGainParam=\"0.00\" hpBypassParam=\"Off\" hpModeParam=\"Normal\""));
    ASSERT_NE (parseOperationResult (text), nullptr);
}

TEST (SmartOperations, MatchReferenceTargetIsNormalisedHeldAndCut)
{
    // Learned input and reference differ by a constant: the correction is zero everywhere.
    auto in = opcurves::inputs (bandLimited, [] (double f) { return bandLimited (f) + 7.0; });
    const auto target = makeMatchReferenceTarget (opcurves::request (50.0, 15000.0, 1.0, false, opcurves::allTargets),
                                                  makeOperationCurves (smartOperationMatchReference, in));

    ASSERT_FALSE (target.empty());
    // The learn grid reaches beyond 50 and 15000 Hz on both sides, so these bounds hold only if
    // the target is cut to the requested range.
    EXPECT_GE (target.front().frequency, 50.0);
    EXPECT_LE (target.back().frequency, 15000.0);

    for (const auto& p : target)
        EXPECT_NEAR (p.level, 0.0, 1e-9) << p.frequency;

    // A reference 30 dB down below 40 Hz: those points are not plausible (18 dB or more from the
    // mean correction), so the correction is held at the first plausible point's level below it.
    in = opcurves::inputs ([] (double) { return -30.0; }, [] (double f) { return f < 40.0 ? -60.0 : -30.0; });
    const auto held = makeMatchReferenceTarget (opcurves::request (10.0, 20000.0, 1.0, false, opcurves::allTargets),
                                                makeOperationCurves (smartOperationMatchReference, in));

    // Reference minus learned is -30 dB below 40 Hz and 0 above. A plain mean over the 52 grid
    // points in range, 9 of them low, would be about -5.2, which leaves the low points some 24.8
    // dB away and the others 5.2. Once the low points are held, the whole target is flat; its
    // height is not checked, only that it equals the last point's.
    for (const auto& p : held)
        EXPECT_NEAR (p.level, held.back().level, 1e-9) << p.frequency;
}

TEST (SmartOperations, AgainstTheFlatDefaultAFallingTopEndCountsAsRising6dBPerOctave)
{
    const auto in = opcurves::inputs (bandLimited, [] (double) { return ReferenceCurve::flatDefaultLevel; }, true);
    const auto curves = makeOperationCurves (smartOperationMatchReference, in);
    // The range covers the whole grid, so nothing is cut and target[i] belongs to records[i].
    const auto target = makeMatchReferenceTarget (opcurves::request (1.0, 100000.0, 1.0, false, opcurves::allTargets), curves);
    ASSERT_EQ (target.size(), curves.records.size());

    std::vector<CurvePoint> learned;
    for (const auto& r : curves.records)
        learned.push_back ({ r.frequency, r.learned });

    // The corner is estimated from the learned curve, whose top end falls away above 12 kHz.
    const double corner = estimateHpLpSettings (learned, false).lpFrequency;
    size_t last = 0;

    // Stops at the last grid point not above the corner, from which the slope is measured.
    while (last + 1 < target.size() && target[last + 1].frequency <= corner)
        ++last;

    // Without a point beyond the corner the loop below would check nothing and still pass.
    ASSERT_LT (last + 1, target.size());

    // The reference is flat, so an input taken as rising 6 dB per octave needs a correction
    // falling by 6: -6 dB at twice the frequency of the last point, -12 dB at four times. Taking
    // differences cancels the offset that normalising adds.
    for (size_t i = last + 1; i < target.size(); ++i)
        EXPECT_NEAR (target[i].level - target[last].level, -6.0 * std::log2 (target[i].frequency / target[last].frequency), 1e-9);
}

TEST (SmartOperations, ARangeWithFewerThanTwoPointsGivesNoElement)
{
    // Neighbouring grid points are a factor of about 1.156 apart, here about 990 and 1145 Hz, so
    // the range from 1000 to 1100 Hz falls between them.
    const auto in = opcurves::inputs (bandLimited, [] (double) { return -20.0; });
    OperationResultCache cache;

    // No learn-grid point lies between 1000 and 1100 Hz.
    EXPECT_TRUE (runSmartOperation (smartOperationMatchReference, opcurves::request (1000.0, 1100.0, 1.0, true, opcurves::allTargets), in, cache).isEmpty());
    // 4 and -1 lie just outside the operation numbers 0 to 3, and give an empty text instead of an
    // element.
    EXPECT_TRUE (runSmartOperation (4, opcurves::request (20.0, 20000.0, 1.0, false, opcurves::allTargets), in, cache).isEmpty());
    EXPECT_TRUE (runSmartOperation (-1, opcurves::request (20.0, 20000.0, 1.0, false, opcurves::allTargets), in, cache).isEmpty());
    EXPECT_EQ (parseOperationResult ({}), nullptr);
}

TEST (SmartOperations, ResultTextsAreTheSameUnderACommaLocale)
{
    // The reference dips by 4 dB at 900 Hz, and by about 1.5 dB one octave away, so that the match
    // has to write a negative number.
    const auto in = opcurves::inputs (bandLimited, [] (double f) { return bandLimited (f) - 4.0 * std::exp (-std::pow (std::log2 (f / 900.0), 2.0)); });
    const auto params = opcurves::request (20.0, 20000.0, 0.7, true, opcurves::allTargets);
    // Two caches are needed: with one, the second run would return the stored text and compute
    // nothing under the comma locale.
    OperationResultCache plainCache, commaCache;
    const auto expected = runSmartOperation (smartOperationMatchReference, params, in, plainCache);

    ScopedCommaLocale comma;

    if (! comma.isActive())
        GTEST_SKIP() << "no comma locale on this machine";

    EXPECT_EQ (runSmartOperation (smartOperationMatchReference, params, in, commaCache), expected);
    EXPECT_FALSE (expected.containsChar (','));
    EXPECT_TRUE (expected.contains ("=\"-")) << expected; // a negative number is in it
}

//==================================================================================================

TEST (OperationResultCache, KeysDifferingOnlyInTheSignOfAZeroAreOne)
{
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would give
    // equal keys different hashes and the lookup would miss.
    const auto plus = keyWith (0.0);
    const auto minus = keyWith (-0.0);
    EXPECT_EQ (plus.hash(), minus.hash());
    EXPECT_TRUE (plus == minus);

    OperationResultCache cache;
    cache.store (plus, "<Ferrowin a=\"1\" />");
    juce::String text;
    EXPECT_TRUE (cache.findOrReserve (minus, text));
    EXPECT_EQ (text, "<Ferrowin a=\"1\" />");

    // The hash ignores the order of the fields, the comparison does not; a NaN equals nothing.
    auto swapped = keyWith (0.0);
    std::swap (swapped.records[0], swapped.records[1]);
    EXPECT_EQ (swapped.hash(), plus.hash());
    EXPECT_FALSE (swapped == plus);

    const auto nan = keyWith (std::numeric_limits<double>::quiet_NaN());
    // A key holding a NaN does not even match itself, so such a request can never be answered from
    // the cache.
    EXPECT_FALSE (nan == nan);
    EXPECT_FALSE (keyWith (1.0) == keyWith (1.0, 11));
}

TEST (OperationResultCache, ARepeatedRequestIsAnsweredWithoutComputing)
{
    const auto in = opcurves::inputs ([] (double) { return -20.0; }, [] (double) { return -20.0; });
    const auto params = opcurves::request (20.0, 20000.0, 1.0, false, hpAndLp);
    OperationResultCache cache;

    const auto first = runSmartOperation (smartOperationAutoHpLp, params, in, cache);
    EXPECT_EQ (cache.size(), 1u);

    // Put a marker where the result lies: the repeated request returns it, so it did not compute.
    const OperationCacheKey key { smartOperationAutoHpLp, params, makeOperationCurves (smartOperationAutoHpLp, in).records };
    ASSERT_TRUE (cache.contains (key));
    cache.store (key, "<Ferrowin marker=\"1\" />");
    EXPECT_EQ (runSmartOperation (smartOperationAutoHpLp, params, in, cache), "<Ferrowin marker=\"1\" />");

    // An empty cached text is never served: the request computes again and stores the result.
    cache.store (key, {});
    // The empty text replaced the marker, so getting the first result again shows that it was
    // computed anew.
    EXPECT_EQ (runSmartOperation (smartOperationAutoHpLp, params, in, cache), first);
    juce::String text;
    EXPECT_TRUE (cache.findOrReserve (key, text));
    EXPECT_EQ (text, first);

    // A different learned input is a different request.
    auto other = in;
    // A change of 0.01 dB at one point is enough, because levels are compared exactly and not
    // within a tolerance.
    other.learnedInput.levels[30] += 0.01;
    runSmartOperation (smartOperationAutoHpLp, params, other, cache);
    EXPECT_EQ (cache.size(), 2u);
}

TEST (OperationResultCache, TheHundredAndFirstDistinctRequestEvictsOneEntry)
{
    const auto in = opcurves::inputs ([] (double) { return -20.0; }, [] (double) { return -20.0; });
    OperationResultCache cache;

    auto requestNumber = [] (int n)
    {
        auto p = opcurves::request (20.0, 20000.0, 1.0, false, hpAndLp);
        p[36] = n; // read by no operation, but part of the key
        return p;
    };

    // Only parameter 36 differs between these requests, so they give 100 separate keys and fill
    // the cache to its limit.
    for (int n = 0; n < 100; ++n)
        runSmartOperation (smartOperationAutoHpLp, requestNumber (n), in, cache);

    EXPECT_EQ (cache.size(), 100u);

    const auto records = makeOperationCurves (smartOperationAutoHpLp, in).records;
    runSmartOperation (smartOperationAutoHpLp, requestNumber (100), in, cache);
    EXPECT_EQ (cache.size(), 100u);
    EXPECT_TRUE (cache.contains ({ smartOperationAutoHpLp, requestNumber (100), records }));

    // Counts the survivors without naming the evicted entry, so the test does not fix which one
    // has to go. The newest was already checked above, so 99 of the older 100 must remain.
    int kept = 0;
    for (int n = 0; n < 100; ++n)
        kept += cache.contains ({ smartOperationAutoHpLp, requestNumber (n), records }) ? 1 : 0;

    EXPECT_EQ (kept, 99);

    // A result stored after the cache was emptied meanwhile enters it anew.
    cache.clear();
    // Stores without asking for the key first: an entry needs no earlier reservation to be
    // accepted.
    cache.store ({ smartOperationAutoHpLp, requestNumber (5), records }, "<Ferrowin />");
    EXPECT_EQ (cache.size(), 1u);
}
