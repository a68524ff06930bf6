/*
 * Checks the calibration curve tables, the splines built from them, the choice of two curves from
 * a seed, and the evaluation that turns one nominal setting into two slightly different channel
 * values. The first tests compare the tables with numbers written out here and then require the
 * splines to match the tables, so later tests can work on the built sets alone. The fixture builds
 * those sets anew for each evaluation test. Gains are evaluated on a linear scale and frequencies
 * by ratio, which is why their symmetry is tested as a mean in one case and as a product in the
 * other.
 */
#include "dsp/design/CalibrationCurves.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** What each set must hold, written out here: its number of curves and its first curve, which
    the tables keep digit for digit. */
struct ExpectedSet
{
    const char* name;
    size_t curveCount;
    std::vector<double> firstCurve;
};

// The order matters: an entry's position is its set index, used both for tables.sets and for
// looking up the names of the sampled ranges.
const std::vector<ExpectedSet> expectedSets {
    { "low gain", 12, { -14.77449, -11.373313, -3.637657, -1.868144, 0.00353, 1.375628, 4.006136, 11.846645, 15.221545 } },
    { "low frequency", 12, { 115, 145, 385, 505, 785 } },
    { "mid gain", 11, { -20.722531, -17.69287, -8.287098, -4.36966, 0.018969, 3.391554, 8.181823, 18.131165, 21.644603 } },
    { "mid frequency", 19, { 1040, 3150, 3970, 4710, 6390, 18220 } },
    { "high gain", 12, { -17.973844, -14.675385, -4.771235, -2.279234, -0.01507, 1.384224, 3.802817, 12.753135, 18.669365 } },
    { "high frequency", 13, { 1535, 3885, 5105, 5865, 7035 } },
    { "high-pass frequency", 16, { 13.577244, 24.527543, 93.698076, 145.203688, 409.411497 } },
    { "low-pass frequency", 17, { 2895, 3495, 6055, 13585, 27235 } },
};

/** The lowest and highest value of any curve of a set at a few steps (set, step, lowest,
    highest): the ends of each set, and the two neighbouring steps whose ranges overlap. */
struct StepRange
{
    int set;
    size_t step;
    double lowest, highest;
};

// High-pass step 0 reaches up to 18.977616 while step 1 starts at 18.59058, so ranges of
// neighbouring steps may overlap even though each single curve rises.
const std::vector<StepRange> sampledRanges {
    { calibrationLowGain, 0, -15.206299, -14.434289 },
    { calibrationLowGain, 8, 14.96842, 15.581123 },
    { calibrationMidFrequency, 0, 1040, 1420 },
    { calibrationMidFrequency, 5, 17650, 19450 },
    { calibrationHighGain, 4, -0.01507, 0.014806 },
    { calibrationHighPassFrequency, 0, 13.577244, 18.977616 },
    { calibrationHighPassFrequency, 1, 18.59058, 34.507783 },
    { calibrationLowPassFrequency, 4, 23085, 30705 },
};

/** A curve through the given values on the gain steps. */
CalibrationSpline gainCurve (const std::vector<double>& values)
{
    static const std::vector<double> steps { -15.0, -12.0, -6.0, -3.0, 0.0, 3.0, 6.0, 12.0, 15.0 };
    // The spline receives a bare pointer without a length, so values must hold nine entries, one
    // for each step.
    return CalibrationSpline (steps, values.data());
}

TEST (CalibrationCurves, EverySetKeepsItsFirstCurveAndItsCurvesRiseWithinTheirRanges)
{
    const auto& tables = CalibrationCurves::get();
    // Stops the test here on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ (expectedSets.size(), (size_t) calibrationSetCount);

    for (size_t s = 0; s < expectedSets.size(); ++s)
    {
        const auto& expected = expectedSets[s];
        const auto& set = tables.sets[s];
        SCOPED_TRACE (expected.name);

        ASSERT_EQ (set.curves.size(), expected.curveCount);
        // Compares the doubles without a tolerance, and the number of steps along with them.
        EXPECT_EQ (set.curves[0], expected.firstCurve) << "kept exactly";

        const size_t steps = set.steps->size();

        for (size_t c = 0; c < set.curves.size(); ++c)
        {
            // The loops below index every curve up to the shared step count, so a curve of another
            // length must end the test first.
            ASSERT_EQ (set.curves[c].size(), steps);

            for (size_t k = 1; k < steps; ++k)
                EXPECT_GT (set.curves[c][k], set.curves[c][k - 1]) << "curve " << c << ", step " << k;
        }

        // At each step, the first curve inside the range the other curves span, and no two
        // generated curves equal.
        for (size_t k = 0; k < steps; ++k)
        {
            std::vector<double> generated;

            for (size_t c = 1; c < set.curves.size(); ++c)
                generated.push_back (set.curves[c][k]);

            // Sorting puts equal values side by side, where adjacent_find sees them, and leaves
            // the lowest and highest at the two ends for the range checks.
            std::sort (generated.begin(), generated.end());
            EXPECT_TRUE (std::adjacent_find (generated.begin(), generated.end()) == generated.end()) << "step " << k;
            // The bounds are inclusive because the first curve may sit exactly on one. At high
            // gain step 4 the lowest value of the whole set, -0.01507, is the first curve's own,
            // so a generated curve has to share it.
            EXPECT_GE (set.curves[0][k], generated.front()) << "step " << k;
            EXPECT_LE (set.curves[0][k], generated.back()) << "step " << k;
        }
    }

    for (const auto& range : sampledRanges)
    {
        SCOPED_TRACE (expectedSets[(size_t) range.set].name + std::string (", step ") + std::to_string (range.step));
        const auto& curves = tables.sets[(size_t) range.set].curves;
        // Orders whole curves by their value at this one step, so the result is two iterators to
        // curves, which are indexed again below. The first curve takes part here, unlike in the
        // check above.
        const auto [lowest, highest] = std::minmax_element (curves.begin(), curves.end(), [&] (const auto& a, const auto& b)
                                                            { return a[range.step] < b[range.step]; });
        EXPECT_EQ ((*lowest)[range.step], range.lowest);
        EXPECT_EQ ((*highest)[range.step], range.highest);
    }
}

TEST (CalibrationCurves, TheProcessorsSetsAreSplinesThroughTheTables)
{
    CalibrationSets sets;
    buildProductCalibrationSets (sets);
    const auto& tables = CalibrationCurves::get();

    for (size_t s = 0; s < sets.size(); ++s)
    {
        ASSERT_EQ (sets[s].size(), tables.sets[s].curves.size());

        for (size_t c = 0; c < sets[s].size(); ++c)
        {
            const auto& spline = sets[s][c];
            EXPECT_EQ (spline.x, *tables.sets[s].steps);
            EXPECT_EQ (spline.y, tables.sets[s].curves[c]);

            // The tolerance is relative with a floor: about 2.7e-5 at 27235 Hz, but 1e-9 for
            // values between -1 and 1, where a purely relative one would shrink towards nothing.
            for (size_t k = 0; k < spline.x.size(); ++k)
                EXPECT_NEAR (spline.evaluate (spline.x[k]), spline.y[k], 1.0e-9 * std::max (1.0, std::abs (spline.y[k])));
        }
    }
}

//==================================================================================================
TEST (CalibrationSpline, SlopesAreTheMeanSecantsAndTheEndsExtrapolate)
{
    // The uneven spacing shows that inner slopes are plain means, not weighted by segment width:
    // (2 + 0.5) / 2 = 1.25 and (0.5 + 4) / 2 = 2.25. Each end takes the secant of its only
    // segment.
    const std::vector<double> steps { 0.0, 1.0, 3.0, 4.0 };
    const double values[] = { 0.0, 2.0, 3.0, 7.0 };
    const CalibrationSpline spline (steps, values);

    // Secants 2, 0.5, 4.
    EXPECT_EQ (spline.slopes, (std::vector<double> { 2.0, 1.25, 2.25, 4.0 }));

    // Cubic Hermite inside a segment: at the middle of [1, 3], (y0 + y1) / 2 + h (m0 - m1) / 8.
    EXPECT_DOUBLE_EQ (spline.evaluate (2.0), 2.5 + 2.0 * (1.25 - 2.25) / 8.0);

    // Outside, the end segments' cubics go on.
    const auto firstSegment = [] (double t) { return t * (2.0 + t * (3.0 * 2.0 + t * (2.0 + 1.25 - 2.0 * 2.0) - (2.0 * 2.0 + 1.25))); };
    // The cubic gives -0.5 here, where a straight line along the end slope would give -2.
    EXPECT_DOUBLE_EQ (spline.evaluate (-1.0), firstSegment (-1.0));
    EXPECT_DOUBLE_EQ (spline.evaluate (4.0), 7.0);
    // The last segment's cubic, continued to t = 2, gives 3 + 4.5 + 14 - 14 = 7.5.
    EXPECT_GT (spline.evaluate (5.0), 7.0);

    // Too short to interpolate.
    EXPECT_EQ (CalibrationSpline().evaluate (0.0), 0.0);
    EXPECT_EQ (CalibrationSpline().x, std::vector<double> { 0.0 });
    EXPECT_EQ (CalibrationSpline().slopes, std::vector<double> { 0.0 });
}

//==================================================================================================
TEST (CalibrationPair, TheSeedPicksTwoDifferentCurves)
{
    struct Case
    {
        int curves;
        int64_t seed;
        // A first of -1 means that no exact pair is expected and only the general rules are
        // checked.
        int first, second;
    };

    // The first index is seed % curves and the second (seed / curves) % curves; if they are equal,
    // the second goes up by one and wraps. Seed 13 with 12 curves gives 1 and 1, hence 1 and 2;
    // seed 29 gives 5 and 2 directly.
    const Case cases[] = {
        { 12, 0, 0, 1 },      // both 0: the second moves on
        { 12, 13, 1, 2 },     // both 1
        { 12, 25, 1, 2 },
        { 12, 143, 11, 0 },   // both 11: wraps to 0
        { 12, 29, 5, 2 },
        { 19, 9999998, 9999998 % 19, (9999998 / 19) % 19 },
        { 12, -1, 9999998 % 12, (9999998 / 12) % 12 },   // reduced into the seed range first
        { 12, 9999999, 0, 1 },                           // the same as seed 0
        { 12, std::numeric_limits<int64_t>::min(), -1, -1 },
        { 12, std::numeric_limits<int64_t>::max(), -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("seed " + std::to_string (c.seed));
        const auto pair = chooseCalibrationPair (c.curves, c.seed);
        EXPECT_TRUE (pair.first >= 0 && pair.first < c.curves);
        EXPECT_TRUE (pair.second >= 0 && pair.second < c.curves);
        EXPECT_NE (pair.first, pair.second);

        if (c.first >= 0)
        {
            EXPECT_EQ (pair.first, c.first);
            EXPECT_EQ (pair.second, c.second);
        }
    }

    // Seeds are reduced modulo 9999999 into 0 to 9999998. The % operator alone would leave -1
    // negative, and a negative seed would lead to a negative curve index.
    EXPECT_EQ (reduceDualMonoSeed (-1), 9999998);
    EXPECT_EQ (reduceDualMonoSeed (42), 42);
    EXPECT_EQ (reduceDualMonoSeed (9999998), 9999998);
    EXPECT_EQ (reduceDualMonoSeed (9999999), 0);
}

//==================================================================================================
class CalibrationEvaluation : public ::testing::Test
{
protected:
    CalibrationEvaluation() { buildProductCalibrationSets (sets); }

    CalibrationSets sets;
};

TEST_F (CalibrationEvaluation, GainsAtTheRangeEndsLieSymmetricallyAroundThem)
{
    for (const int set : { calibrationLowGain, calibrationMidGain, calibrationHighGain })
    {
        // In the sets of 12 curves, seeds 0 and 13 take the path where both indices coincide and
        // the second moves on.
        for (const int64_t seed : { 0, 13, 25, 4711, 9999998 })
        {
            for (const double end : { -18.0, 18.0 })
            {
                double first = 0.0, second = 0.0;
                evaluateCalibrationSet (first, second, sets[(size_t) set], seed, false, end, -18.0, 18.0);
                // With the mean on the end and the two values different, one channel must lie
                // beyond 18 dB in magnitude: results are not clamped to the range.
                EXPECT_NEAR ((first + second) / 2.0, end, 1.0e-12) << "set " << set << ", seed " << seed;
                EXPECT_NE (first, second);
            }
        }
    }
}

TEST_F (CalibrationEvaluation, ALinearValueIsEachCurvesOwnValueRescaled)
{
    // Two straight curves from -15 to 15 that cross zero 0.2 and 0.4 apart from it: at 0 dB the
    // two channels get those deviations, rescaled from the curves' 30 dB onto the range's 36 dB.
    const auto a = gainCurve ({ -15.0, -12.0, -6.0, -3.0, 0.2, 3.0, 6.0, 12.0, 15.0 });
    const auto b = gainCurve ({ -15.0, -12.0, -6.0, -3.0, -0.4, 3.0, 6.0, 12.0, 15.0 });

    double first = 0.0, second = 0.0;
    evaluateCalibrationPair (first, second, a, b, false, 0.0, -18.0, 18.0);
    // The results are 0.24 and -0.48. Their mean is -0.12, so between the range ends the two
    // channels need not mirror each other around the nominal gain.
    EXPECT_NEAR (first, 0.2 * 36.0 / 30.0, 1.0e-12);
    EXPECT_NEAR (second, -0.4 * 36.0 / 30.0, 1.0e-12);

    // The real sets: 0 dB stays within half a decibel (the curves' ends are not quite symmetric
    // around 0), a little apart per channel.
    for (const int set : { calibrationLowGain, calibrationMidGain, calibrationHighGain })
    {
        evaluateCalibrationSet (first, second, sets[(size_t) set], 4711, false, 0.0, -18.0, 18.0);
        EXPECT_LT (std::abs (first), 0.6);
        EXPECT_LT (std::abs (second), 0.6);
        EXPECT_NE (first, second);
    }
}

TEST_F (CalibrationEvaluation, FrequenciesLieSymmetricallyAroundTheNominalOne)
{
    struct Range
    {
        int set;
        double minimum, maximum;
    };

    const Range ranges[] = {
        { calibrationLowFrequency, 30.0, 1000.0 },
        { calibrationMidFrequency, 100.0, 10000.0 },
        { calibrationHighFrequency, 500.0, 40000.0 },
        { calibrationHighPassFrequency, 10.0, 350.0 },
        { calibrationLowPassFrequency, 2500.0, 40000.0 },
    };

    for (const auto& range : ranges)
    {
        // The square root is the middle of the range on a logarithmic scale, for example 1000 Hz
        // between 100 and 10000 Hz.
        for (const double value : { range.minimum, std::sqrt (range.minimum * range.maximum), range.maximum * 0.9, range.maximum })
        {
            double first = 0.0, second = 0.0;
            evaluateCalibrationSet (first, second, sets[(size_t) range.set], 123456, true, value, range.minimum, range.maximum);
            SCOPED_TRACE ("set " + std::to_string (range.set) + " at " + std::to_string (value));

            // Symmetry in ratio: if one channel is 2 % high, the other is the nominal value
            // divided by 1.02. Dividing by the square keeps the tolerance equal at all
            // frequencies.
            EXPECT_NEAR (first * second / (value * value), 1.0, 1.0e-12) << "their product is the nominal value squared";
            EXPECT_TRUE (std::isfinite (first) && first > 0.0);
            // Allows less than an octave either way. Checking the first channel is enough, since
            // the product above ties the second to the inverse ratio.
            EXPECT_LT (std::abs (std::log (first / value)), std::log (2.0)) << "a deviation, not another setting";
        }
    }

    // Equal curves leave the nominal frequency as it is.
    const auto& curve = sets[calibrationMidFrequency][3];
    double first = 0.0, second = 0.0;
    // Passes the pair directly, because choosing by seed gives two different curves and could not
    // produce this case.
    evaluateCalibrationPair (first, second, curve, curve, true, 1234.0, 100.0, 10000.0);
    EXPECT_DOUBLE_EQ (first, 1234.0);
    EXPECT_DOUBLE_EQ (second, 1234.0);
}

TEST_F (CalibrationEvaluation, EvaluationAllocatesNothing)
{
    double first = 0.0, second = 0.0, sum = 0.0;
    // Starts counting only after the fixture has built its sets, so their allocations stay out of
    // the count.
    const testenv::ScopedAllocationCounter allocations;

    for (int seed = 0; seed < 100; ++seed)
    {
        evaluateCalibrationSet (first, second, sets[calibrationMidGain], seed, false, 3.0, -18.0, 18.0);
        sum += first + second;
        evaluateCalibrationSet (first, second, sets[calibrationLowPassFrequency], seed, true, 8000.0, 2500.0, 40000.0);
        sum += first + second;
    }

    EXPECT_EQ (allocations.count(), 0u);
    // Reading the sum puts the results of all the evaluations to use and also catches a NaN or
    // infinity from any seed.
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
