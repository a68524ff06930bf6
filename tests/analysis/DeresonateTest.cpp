#include "analysis/Deresonate.h"
#include "core/CommaLocale.h"
#include "dsp/design/EQFilterNetwork.h"
#include "OperationTestCurves.h"

#include <gtest/gtest.h>

namespace
{
std::vector<CurvePoint> curve (std::initializer_list<CurvePoint> points)
{
    return points;
}

OperationParams bands (bool low, bool mid, bool high, double amount = 1.0, double lowest = 10.0, double highest = 40000.0)
{
    return opcurves::request (lowest, highest, amount, false, { low, mid, high, false, false, false });
}

juce::String attribute (const juce::String& text, const juce::String& id)
{
    auto e = parseOperationResult (text);
    return e != nullptr ? e->getStringAttribute (id, "<none>") : juce::String ("<unparsed>");
}
} // namespace

TEST (Deresonate, WithoutBandTargetsOnlySwitchesTheSectionsOff)
{
    const auto resonant = curve ({ { 200.0, 0.0 }, { 1000.0, 9.0 }, { 5000.0, 0.0 } });

    for (int operation : { smartOperationDeresonate, smartOperationDeresonateByReference })
        EXPECT_EQ (deresonate (operation, resonant, bands (false, false, false)),
                   "<Ferrowin lowBandBypassParam=\"On\" midBandBypassParam=\"On\" highBandBypassParam=\"On\" "
                   "tiltBypassParam=\"On\" eqModelParam=\"Japanese\" autoGainParam=\"On\" outGainParam=\"0.00\" />");
}

TEST (Deresonate, ACurveWithoutTurningPointsLeavesEveryBandAtItsStart)
{
    const auto rising = opcurves::onLearnGrid ([] (double f) { return std::log10 (f); });

    EXPECT_EQ (deresonate (smartOperationDeresonate, rising, bands (true, true, true)),
               "<Ferrowin lowBandBypassParam=\"Off\" lowBandGainParam=\"-0.00\" lowBandFreqParam=\"85.00\" lowBandShapeParam=\"Bell\" "
               "midBandBypassParam=\"Off\" midBandGainParam=\"-0.00\" midBandFreqParam=\"2500.00\" midBandShapeParam=\"Narrow Bell\" "
               "highBandBypassParam=\"Off\" highBandGainParam=\"-0.00\" highBandFreqParam=\"10000.00\" highBandShapeParam=\"Bell\" "
               "tiltBypassParam=\"On\" eqModelParam=\"Japanese\" autoGainParam=\"On\" outGainParam=\"0.00\" />");
}

TEST (Deresonate, ASingleTurningPointIsMeasuredFromTheMeanWithQOne)
{
    // Prominence 9 - mean (0, 9, 0) = 6 dB; a resonance at exactly 1 kHz lies in the low and the
    // mid window and goes to the mid band, at distance 0.
    const auto text = deresonate (smartOperationDeresonate, curve ({ { 200.0, 0.0 }, { 1000.0, 9.0 }, { 5000.0, 0.0 } }), bands (true, true, true));

    EXPECT_EQ (attribute (text, "midBandGainParam"), "-6.00");
    EXPECT_EQ (attribute (text, "midBandFreqParam"), "1000.00");
    EXPECT_EQ (attribute (text, "lowBandGainParam"), "-0.00");
    EXPECT_EQ (attribute (text, "lowBandFreqParam"), "85.00");

    // The model is the one whose bell at -6 dB is nearest to Q 1 in 1/Q.
    int expected = 0;
    for (int m = 1; m < 5; ++m)
        if (std::abs (1.0 / EQFilterNetwork<double>::bellQ (m, std::pow (10.0, -6.0 / 20.0)) - 1.0)
            < std::abs (1.0 / EQFilterNetwork<double>::bellQ (expected, std::pow (10.0, -6.0 / 20.0)) - 1.0))
            expected = m;

    EXPECT_EQ (attribute (text, "eqModelParam"), getEqModelName (expected));
}

TEST (Deresonate, CandidatesGoToTheNearestFreeBandAndNeverShareOne)
{
    // Peaks at 800 Hz (10 dB, Q 4) and 1200 Hz (8 dB, Q 6): 1200 Hz weighs more and takes the mid
    // band; 800 Hz, also nearest to the mid band, goes to the high band, whose window holds it.
    const auto twoPeaks = curve ({ { 400.0, 0.0 }, { 800.0, 10.0 }, { 1000.0, 0.0 }, { 1200.0, 8.0 }, { 3000.0, 0.0 } });
    const auto text = deresonate (smartOperationDeresonate, twoPeaks, bands (false, true, true));

    EXPECT_EQ (attribute (text, "midBandFreqParam"), "1200.00");
    EXPECT_EQ (attribute (text, "midBandGainParam"), "-8.00");
    EXPECT_EQ (attribute (text, "highBandFreqParam"), "800.00");
    EXPECT_EQ (attribute (text, "highBandGainParam"), "-10.00");

    // With the low band targeted too, 800 Hz is nearer to it than to the high band.
    const auto three = deresonate (smartOperationDeresonate, twoPeaks, bands (true, true, true));
    EXPECT_EQ (attribute (three, "lowBandFreqParam"), "800.00");
    EXPECT_EQ (attribute (three, "highBandFreqParam"), "10000.00");

    // A resonance at 500 Hz is nearest to the mid band (0.301 against 0.460 and 0.952 decades).
    const auto at500 = deresonate (smartOperationDeresonate, curve ({ { 100.0, 0.0 }, { 500.0, 6.0 }, { 2500.0, 0.0 } }), bands (true, true, true));
    EXPECT_EQ (attribute (at500, "midBandFreqParam"), "500.00");
}

TEST (Deresonate, ByReferenceAPeakOnASlopeCountsFromItsLowerSide)
{
    // The peak at 800 Hz has turning points at 10 dB below and 2 dB above it: measured from their
    // mean it stands 8 dB high, by reference from the lower one 12 dB.
    const auto slope = curve ({ { 100.0, 0.0 }, { 200.0, 20.0 }, { 400.0, 10.0 }, { 800.0, 14.0 }, { 1600.0, 2.0 }, { 3200.0, 3.0 } });

    const auto plain = deresonate (smartOperationDeresonate, slope, bands (false, true, false));
    const auto byReference = deresonate (smartOperationDeresonateByReference, slope, bands (false, true, false));

    EXPECT_EQ (attribute (plain, "midBandFreqParam"), "800.00");
    EXPECT_EQ (attribute (plain, "midBandGainParam"), "-8.00");
    EXPECT_EQ (attribute (byReference, "midBandFreqParam"), "800.00");
    EXPECT_EQ (attribute (byReference, "midBandGainParam"), "-12.00");
}

TEST (Deresonate, RangeAmountAndLimitsShapeTheCuts)
{
    const auto twoPeaks = curve ({ { 400.0, 0.0 }, { 800.0, 10.0 }, { 1000.0, 0.0 }, { 1200.0, 8.0 }, { 3000.0, 0.0 } });

    // Outside the chosen range a resonance is not taken.
    const auto below1k = deresonate (smartOperationDeresonate, twoPeaks, bands (false, true, false, 1.0, 20.0, 1000.0));
    EXPECT_EQ (attribute (below1k, "midBandFreqParam"), "800.00");

    // Half the amount, half the cut; amount 0 cuts nothing ("-0.00").
    EXPECT_EQ (attribute (deresonate (smartOperationDeresonate, twoPeaks, bands (false, true, false, 0.5)), "midBandGainParam"), "-4.00");
    EXPECT_EQ (attribute (deresonate (smartOperationDeresonate, twoPeaks, bands (false, true, false, 0.0)), "midBandGainParam"), "-0.00");

    // Cuts stop at -18 dB.
    const auto tall = curve ({ { 200.0, 0.0 }, { 1000.0, 60.0 }, { 5000.0, 0.0 } });
    EXPECT_EQ (attribute (deresonate (smartOperationDeresonate, tall, bands (false, true, false)), "midBandGainParam"), "-18.00");
}

TEST (Deresonate, FewerThanTwoPointsGiveNoElement)
{
    EXPECT_TRUE (deresonate (smartOperationDeresonate, {}, bands (true, true, true)).isEmpty());
    EXPECT_TRUE (deresonate (smartOperationDeresonate, curve ({ { 1000.0, 3.0 } }), bands (true, true, true)).isEmpty());
}

TEST (Deresonate, NumbersUseAPointUnderACommaLocale)
{
    ScopedCommaLocale comma;

    if (! comma.isActive())
        GTEST_SKIP() << "no comma locale on this machine";

    // Prominence 8.85 - 8.85 / 3 = 5.9 dB.
    const auto text = deresonate (smartOperationDeresonate, curve ({ { 200.0, 0.0 }, { 1000.0, 8.85 }, { 5000.0, 0.0 } }), bands (false, true, false));
    EXPECT_TRUE (text.contains ("midBandGainParam=\"-5.90\"")) << text;
    EXPECT_FALSE (text.containsChar (','));
}
