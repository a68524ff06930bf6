#include "analysis/MonotoneCubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST (MonotoneTangents, AverageSecantsFlattenAtTurnsAndOnFlatSegments)
{
    // Secants 1, 0, 2: the flat middle segment forces both its tangents to 0.
    std::vector<double> m;
    computeMonotoneTangents ({ 0, 1, 2, 3 }, { 0, 1, 1, 3 }, m);
    EXPECT_EQ (m, (std::vector<double> { 1, 0, 0, 2 }));

    // Secants 2, -1: a peak gets a flat tangent; the ends take their secants.
    computeMonotoneTangents ({ 0, 1, 3 }, { 0, 2, 0 }, m);
    EXPECT_EQ (m, (std::vector<double> { 2, 0, -1 }));

    // A straight line keeps its slope everywhere.
    computeMonotoneTangents ({ 0, 0.5, 2, 7 }, { 1, 2, 5, 15 }, m);
    for (double t : m)
        EXPECT_DOUBLE_EQ (t, 2.0);
}

TEST (MonotoneTangents, SteepPairsAreScaledBackSoSegmentsDoNotOvershoot)
{
    // Secants 10 and 0.5: the averaged tangent 5.25 is ten times the second secant and would
    // overshoot, so the pair on the second segment is pulled back onto radius 3.
    std::vector<double> m;
    computeMonotoneTangents ({ 0, 1, 2 }, { 0, 10, 10.5 }, m);

    const double a = 5.25 / 0.5, b = 1.0, t = 3.0 / std::sqrt (a * a + b * b);
    EXPECT_DOUBLE_EQ (m[0], 10.0);
    EXPECT_DOUBLE_EQ (m[1], t * a * 0.5);
    EXPECT_DOUBLE_EQ (m[2], t * b * 0.5);

    // Monotone data stays monotone between its knots.
    const std::vector<double> x { 0, 1, 2, 3, 4, 5 }, y { 0, 0.1, 5, 5.2, 9, 9.01 };
    computeMonotoneTangents (x, y, m);

    for (size_t k = 0; k + 1 < x.size(); ++k)
    {
        double previous = y[k];
        for (int step = 1; step <= 50; ++step)
        {
            const double d = step / 50.0;
            const double v = evaluateCubicHermite (y[k], y[k + 1], m[k], m[k + 1], 1.0, d);
            EXPECT_GE (v, previous - 1e-12) << "segment " << k << " at " << d;
            EXPECT_LE (v, y[k + 1] + 1e-12);
            previous = v;
        }
    }
}

TEST (MonotoneTangents, HermiteSegmentMeetsItsEndsAndTangents)
{
    const double y0 = -3, y1 = 4, m0 = 0.5, m1 = 2, h = 0.7;
    EXPECT_DOUBLE_EQ (evaluateCubicHermite (y0, y1, m0, m1, h, 0.0), y0);
    EXPECT_NEAR (evaluateCubicHermite (y0, y1, m0, m1, h, h), y1, 1e-12);

    const double e = 1e-6;
    EXPECT_NEAR ((evaluateCubicHermite (y0, y1, m0, m1, h, e) - y0) / e, m0, 1e-4);
    EXPECT_NEAR ((y1 - evaluateCubicHermite (y0, y1, m0, m1, h, h - e)) / e, m1, 1e-4);
}

TEST (MonotoneTangents, FewerThanTwoKnotsGiveZeroTangents)
{
    std::vector<double> m { 7, 7 };
    computeMonotoneTangents ({ 1 }, { 5 }, m);
    EXPECT_EQ (m, (std::vector<double> { 0 }));
    computeMonotoneTangents ({}, {}, m);
    EXPECT_TRUE (m.empty());
}
} // namespace
