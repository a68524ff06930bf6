#include "analysis/HpLpEstimate.h"
#include "core/CommaLocale.h"
#include "OperationTestCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Flat at level between the corners, falling by slope dB per octave outside them. */
std::vector<CurvePoint> passBand (double level, double low, double high, double slope)
{
    return opcurves::onLearnGrid ([=] (double f)
    {
        if (f < low)
            return level - slope * std::log2 (low / f);

        if (f > high)
            return level - slope * std::log2 (f / high);

        return level;
    });
}

using opcurves::hpAndLp;
} // namespace

TEST (HpLpEstimate, FlatSpectrumPullsBothCornersToTheEndsOfTheirRanges)
{
    const auto flat = opcurves::onLearnGrid ([] (double) { return -20.0; });
    const auto e = estimateHpLpSettings (flat, false);

    EXPECT_NEAR (e.hpFrequency, 10.0, 1e-9);
    EXPECT_NEAR (e.lpFrequency, 40000.0, 1e-6);
    EXPECT_EQ (e.hpClass, 0);
    EXPECT_EQ (e.lpClass, 0);

    EXPECT_EQ (renderHpLpAttributes (flat, hpAndLp),
               "<Ferrowin hpBypassParam=\"Off\" hpModeParam=\"Bump\" hpFreqParam=\"10.00\" "
               "lpBypassParam=\"Off\" lpModeParam=\"Smooth\" lpFreqParam=\"40000.00\" />");
}

TEST (HpLpEstimate, FindsTheCornersAndSteepSkirtsOfABandLimitedSpectrum)
{
    // Flat from 60 Hz to 12 kHz, 24 dB per octave outside: the fit's 18 dB skirts put the corners
    // on the search grid points nearest the best compromise.
    const auto e = estimateHpLpSettings (passBand (-30.0, 60.0, 12000.0, 24.0), false);

    EXPECT_NEAR (e.hpFrequency, 73.0, 0.5);
    EXPECT_NEAR (e.lpFrequency, 10466.0, 5.0);
    EXPECT_EQ (e.hpClass, 1);
    EXPECT_EQ (e.lpClass, 1);

    // Widening moves each corner to where its 18 dB skirt has fallen by 3 dB.
    const auto w = estimateHpLpSettings (passBand (-30.0, 60.0, 12000.0, 24.0), true);
    EXPECT_NEAR (w.hpFrequency, e.hpFrequency / std::pow (2.0, 3.0 / 18.0), 1e-9);
    EXPECT_NEAR (w.lpFrequency, e.lpFrequency * std::pow (2.0, 3.0 / 18.0), 1e-6);

    // Rendered one octave further out.
    EXPECT_EQ (renderHpLpAttributes (passBand (-30.0, 60.0, 12000.0, 24.0), hpAndLp),
               "<Ferrowin hpBypassParam=\"Off\" hpModeParam=\"Normal\" hpFreqParam=\""
                   + formatResultNumber (w.hpFrequency / 2.0) + "\" lpBypassParam=\"Off\" lpModeParam=\"Steep\" lpFreqParam=\""
                   + formatResultNumber (w.lpFrequency * 2.0) + "\" />");
}

TEST (HpLpEstimate, AnEmptyTopEndIsLeftOutOfTheFit)
{
    // A spectrum at -30 dB up to 10 kHz whose top is silent (-90 dB) fits as if it ended there:
    // the silent points would otherwise drag the upper corner down to its lowest value.
    auto spectrum = opcurves::onLearnGrid ([] (double f) { return f <= 10000.0 ? -30.0 : -90.0; });
    const auto withTail = estimateHpLpSettings (spectrum, false);

    spectrum.erase (std::remove_if (spectrum.begin(), spectrum.end(), [] (const CurvePoint& p) { return p.frequency > 10000.0; }),
                    spectrum.end());
    const auto withoutTail = estimateHpLpSettings (spectrum, false);

    EXPECT_EQ (withTail.lpFrequency, withoutTail.lpFrequency);
    EXPECT_EQ (withTail.lpClass, withoutTail.lpClass);
    EXPECT_EQ (withTail.hpFrequency, withoutTail.hpFrequency);
}

TEST (HpLpEstimate, NoAudibleInputGivesTheFixedAnswerUnwidened)
{
    for (const auto& points : { std::vector<CurvePoint>(), opcurves::onLearnGrid ([] (double) { return -60.0; }) })
    {
        const auto e = estimateHpLpSettings (points, true);
        EXPECT_EQ (e.hpFrequency, 10.0);
        EXPECT_EQ (e.lpFrequency, 40000.0);
        EXPECT_EQ (e.hpClass, 0);
        EXPECT_EQ (e.lpClass, 0);
    }
}

TEST (HpLpEstimate, CornersStayWithinTheirSearchRanges)
{
    // Extreme skirts push each corner to the end of its range, never beyond.
    for (const auto& spectrum : { passBand (-10.0, 2000.0, 3000.0, 48.0), passBand (-10.0, 1.0, 200000.0, 48.0) })
    {
        const auto e = estimateHpLpSettings (spectrum, false);
        EXPECT_GE (e.hpFrequency, 10.0 - 1e-9);
        EXPECT_LE (e.hpFrequency, 350.0 + 1e-9);
        EXPECT_GE (e.lpFrequency, 8000.0 - 1e-6);
        EXPECT_LE (e.lpFrequency, 40000.0 + 1e-6);
    }
}

TEST (HpLpEstimate, AnUntargetedSideIsOnlySwitchedOff)
{
    const auto spectrum = passBand (-30.0, 60.0, 12000.0, 24.0);

    EXPECT_EQ (renderHpLpAttributes (spectrum, opcurves::noTargets), "<Ferrowin hpBypassParam=\"On\" lpBypassParam=\"On\" />");

    const auto lpOnly = renderHpLpAttributes (spectrum, { false, false, false, false, false, true });
    EXPECT_TRUE (lpOnly.startsWith ("<Ferrowin hpBypassParam=\"On\" lpBypassParam=\"Off\" lpModeParam=\"Steep\" lpFreqParam=\""));
    EXPECT_FALSE (lpOnly.contains ("hpFreqParam"));
}

TEST (HpLpEstimate, TextIsTheSameUnderACommaLocale)
{
    const auto spectrum = passBand (-30.0, 60.0, 12000.0, 24.0);
    const auto expected = renderHpLpAttributes (spectrum, hpAndLp);

    ScopedCommaLocale comma;

    if (! comma.isActive())
        GTEST_SKIP() << "no comma locale on this machine";

    EXPECT_EQ (renderHpLpAttributes (spectrum, hpAndLp), expected);
    EXPECT_FALSE (expected.containsChar (','));
}
