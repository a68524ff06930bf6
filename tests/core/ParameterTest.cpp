/*
 * Checks the arithmetic and the change marks of a single Parameter and of its stepped kinds.
 * setValue stores a number as given; reading limits it to the range and the visible range, and a
 * mapping turns it into a position from 0 to 1. Setters record a change as bits, which each
 * consumer clears for itself. Where earlier steps have left marks, a test clears them before it
 * judges the next change. The gain used in many tests spans 36 dB, so a quarter of the way is 9
 * dB.
 */
#include "core/BooleanParameter.h"
#include "core/DecibelParameter.h"
#include "core/DiscreteParameter.h"
#include "core/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Builds the base class, not DecibelParameter, so the tests see the plain linear mapping.
Parameter makePlainGain (int flags = 0, double defaultValue = 0.0)
{
    return Parameter ("gainParam", "Gain", "dB", 1, "", flags, -18.0, 18.0, defaultValue);
}

TEST (Parameter, SplitsTheIdSpecAndFallsBackToItForTheName)
{
    Parameter both ("lowBandGainParam|lowGain", "", "", 0, "", 0, 0.0, 1.0, 0.0);
    EXPECT_EQ (both.getId(), "lowBandGainParam");
    EXPECT_EQ (both.getShortName(), "lowGain");
    EXPECT_TRUE (both.hasShortName());
    // An empty name takes the whole spec, bar and short name included.
    EXPECT_EQ (both.getName(), "lowBandGainParam|lowGain");

    Parameter leadingBar ("|short", "Name", "", 0, "", 0, 0.0, 1.0, 0.0);
    EXPECT_EQ (leadingBar.getId(), "");
    EXPECT_EQ (leadingBar.getShortName(), "short");
    EXPECT_EQ (leadingBar.getName(), "Name");

    Parameter plain ("plainParam", "Plain", "", 0, "", 0, 0.0, 1.0, 0.0);
    EXPECT_FALSE (plain.hasShortName());
    EXPECT_EQ (plain.getTypeName(), "Parameter");
}

TEST (Parameter, SpreadsAliasTextsByTheirCount)
{
    struct Case
    {
        const char* spec;
        const char* minText;
        const char* centreText;
        const char* maxText;
    };

    // One text goes to the minimum, two go to both ends, three fill the centre as well; four fit
    // no scheme and none is used. Quotes keep a bar inside a text.
    const Case cases[] = {
        { "Off", "Off", "", "" },
        { "Off|Max", "Off", "", "Max" },
        { "L|C|R", "L", "C", "R" },
        { "a|b|c|d", "", "", "" },
        { "\"a|b\"|c", "a|b", "", "c" },
    };

    for (const auto& c : cases)
    {
        Parameter p ("p", "", "", 0, c.spec, 0, -1.0, 1.0, 0.0);
        EXPECT_EQ (p.getMinText(), c.minText) << c.spec;
        EXPECT_EQ (p.getCentreText(), c.centreText) << c.spec;
        EXPECT_EQ (p.getMaxText(), c.maxText) << c.spec;
    }
}

TEST (Parameter, MapsLinearlyAndInverted)
{
    auto gain = makePlainGain();
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), 0.5f);
    EXPECT_EQ (gain.getChangeBits(), 0u);
    // -18 + 0.25 * 36 = -9. Positions outside 0 to 1 are limited to the ends.
    EXPECT_EQ (gain.convertFromNormalised (0.25f), -9.0);
    EXPECT_EQ (gain.convertFromNormalised (-1.0f), -18.0);
    EXPECT_EQ (gain.convertFromNormalised (2.0f), 18.0);

    auto inverted = makePlainGain (Parameter::inverted);
    EXPECT_EQ (inverted.convertFromNormalised (0.0f), 18.0);
    EXPECT_EQ (inverted.convertFromNormalised (1.0f), -18.0);
    // Counted from the top: (18 - 9) / 36 = 0.25.
    EXPECT_FLOAT_EQ (inverted.convertToNormalised (9.0), 0.25f);
}

TEST (Parameter, StoresValuesOutsideTheRangeAndReadsThemLimited)
{
    auto gain = makePlainGain();
    gain.setValue (false, 30.0);
    EXPECT_EQ (gain.getStoredValue(), 30.0);
    EXPECT_EQ (gain.getValue(), 18.0);
    EXPECT_EQ (gain.getNormalisedValue(), 1.0f);
    EXPECT_TRUE (gain.isAtMaximum());
    EXPECT_FALSE (gain.isAtMinimum());
    EXPECT_EQ (gain.getChangeBits(), (uint32_t) Parameter::valueChange);
}

TEST (Parameter, SteppedParameterStoresQuietlyWhileItStaysOnItsStep)
{
    BooleanParameter toggle ("toggleParam", "", "", 0, "Off|On", 0, 0.0, 1.0, 0.0);

    // 0.4 and the initial 0 both round to step 0, so the raw number is stored without a mark; 0.6
    // rounds to step 1 and marks the change.
    toggle.setNormalisedValue (false, Parameter::valueChange, 0.4f);
    EXPECT_FLOAT_EQ ((float) toggle.getStoredValue(), 0.4f);
    EXPECT_EQ (toggle.getChangeBits(), 0u);
    EXPECT_EQ (toggle.getIntValue(), 0);
    EXPECT_FALSE (toggle.getBoolValue());

    toggle.setNormalisedValue (false, Parameter::valueChange, 0.6f);
    EXPECT_EQ (toggle.getChangeBits(), (uint32_t) Parameter::valueChange);
    EXPECT_TRUE (toggle.getBoolValue());
}

TEST (Parameter, RepeatedSetsDoNothingUnlessForced)
{
    auto gain = makePlainGain();
    gain.setNormalisedValue (false, Parameter::valueChange, 0.75f);
    ASSERT_TRUE (gain.checkAndClearChanged (Parameter::valueChange));

    gain.setNormalisedValue (false, Parameter::valueChange, 0.75f);
    // -18 + 0.75 * 36 = 9, the value already held, so neither setter marks anything.
    gain.setValue (false, 9.0);
    EXPECT_EQ (gain.getChangeBits(), 0u);

    // Forcing marks exactly the bits passed, even though the value stays the same.
    gain.setNormalisedValue (true, Parameter::engineChange, 0.75f);
    EXPECT_EQ (gain.getChangeBits(), (uint32_t) Parameter::engineChange);
    gain.setValue (true, 9.0);
    EXPECT_EQ (gain.getChangeBits(), (uint32_t) Parameter::valueChange);
}

TEST (Parameter, NotANumberNeverReachesTheValue)
{
    auto gain = makePlainGain();
    gain.setValue (false, 6.0);
    gain.checkAndClearChanged (0xFFFFFFFF);

    // Force is on for both sets, so the refusal comes from the number itself and not from a
    // comparison with the old value.
    gain.setValue (true, std::numeric_limits<double>::quiet_NaN());
    gain.setNormalisedValue (true, Parameter::valueChange, std::numeric_limits<float>::quiet_NaN());
    gain.setDefaultValue (std::numeric_limits<double>::quiet_NaN());

    for (const char* text : { "nan", "inf", "-infinity" })
        EXPECT_FALSE (gain.setValueFromText (text)) << text;

    EXPECT_EQ (gain.getValue(), 6.0);
    EXPECT_EQ (gain.getDefaultValue(), 0.0);
    EXPECT_EQ (gain.getChangeBits(), 0u);
}

TEST (Parameter, VisibleRangeLimitsValueAndPosition)
{
    auto gain = makePlainGain();
    gain.setValue (false, 15.0);
    gain.checkAndClearChanged (0xFFFFFFFF);

    // The stored 15 stays, but the value read drops from 15 to 12, which is why valueChange is
    // marked too.
    gain.setVisibleRange (1, -12.0, 12.0, 0.0);
    EXPECT_EQ (gain.getValue(), 12.0);
    EXPECT_EQ (gain.getStoredValue(), 15.0);
    // The position is still measured on the full range: (12 + 18) / 36 = 0.833, not 1.
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), gain.convertToNormalised (12.0));
    EXPECT_EQ (gain.getChangeBits(), (uint32_t) (Parameter::valueChange | Parameter::visibleRangeChange));

    gain.setValue (false, -15.0);
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), gain.convertToNormalised (-12.0));

    // The visible range never leaves the range.
    gain.setVisibleRange (1, -30.0, 30.0, 0.0);
    EXPECT_EQ (gain.getVisibleMinimum(), -18.0);
    EXPECT_EQ (gain.getVisibleMaximum(), 18.0);
}

TEST (Parameter, SetRangeKeepsTheValueOrThePosition)
{
    auto keep = makePlainGain();
    keep.setValue (false, 6.0);
    keep.checkAndClearChanged (0xFFFFFFFF);
    // Passing true keeps the value: 6 now sits at (6 + 24) / 48 = 0.625. The new default becomes
    // the reset value as well.
    keep.setRange (1, true, -24.0, 24.0, 3.0);
    EXPECT_EQ (keep.getValue(), 6.0);
    EXPECT_FLOAT_EQ (keep.getNormalisedValue(), 30.0f / 48.0f);
    EXPECT_EQ (keep.getDefaultValue(), 3.0);
    EXPECT_EQ (keep.getResetValue(), 3.0);
    EXPECT_EQ (keep.getChangeBits(), (uint32_t) (Parameter::valueChange | Parameter::rangeChange));

    // Called again with the same arguments nothing is marked.
    keep.checkAndClearChanged (0xFFFFFFFF);
    keep.setRange (1, true, -24.0, 24.0, 3.0);
    EXPECT_EQ (keep.getChangeBits(), 0u);

    auto position = makePlainGain();
    position.setValue (false, 9.0); // three quarters
    // Passing false keeps the position: 9 sits at (9 + 18) / 36 = 0.75, which is 75 on the new
    // range.
    position.setRange (1, false, 0.0, 100.0, 50.0);
    EXPECT_DOUBLE_EQ (position.getValue(), 75.0);

    // A range without extent is refused.
    position.setRange (1, false, 5.0, 5.0, 5.0);
    EXPECT_EQ (position.getMinimum(), 0.0);
    EXPECT_EQ (position.getMaximum(), 100.0);
}

TEST (Parameter, ChangeBitsAreClearedOnlyByTheirOwnConsumer)
{
    auto gain = makePlainGain();
    gain.setValue (false, 1.0);

    // One setValue marks the host, the engine and the editor together, and clearing the host's
    // mark leaves the other two waiting.
    EXPECT_TRUE (gain.checkAndClearChanged (Parameter::hostChange));
    EXPECT_FALSE (gain.checkAndClearChanged (Parameter::hostChange));
    EXPECT_TRUE (gain.hasChanged (Parameter::engineChange));
    EXPECT_TRUE (gain.hasChanged (Parameter::editorChange));

    gain.setDefaultValue (2.0);
    EXPECT_TRUE (gain.hasChanged (Parameter::defaultChange));
    gain.checkAndClearChanged (Parameter::defaultChange);
    gain.setDefaultValue (2.0);
    EXPECT_FALSE (gain.hasChanged (Parameter::defaultChange));

    gain.setDefaultNormalised (1.0f);
    EXPECT_EQ (gain.getDefaultValue(), 18.0);
}

TEST (Parameter, RoundsHalfUpToItsDecimalsUnlessToldNot)
{
    auto gain = makePlainGain();
    // Ties go upwards, for negative numbers too: 22.5 tenths become 23, and -22.5 tenths become
    // -22.
    EXPECT_DOUBLE_EQ (gain.roundToPrecision (2.25), 2.3);
    EXPECT_DOUBLE_EQ (gain.roundToPrecision (-2.25), -2.2);
    EXPECT_DOUBLE_EQ (gain.roundToDecimals (2, 0.125), 0.13);
    EXPECT_DOUBLE_EQ (makePlainGain (Parameter::noRounding).roundToPrecision (2.25), 2.25);

    gain.setValue (false, 2.25);
    EXPECT_DOUBLE_EQ (gain.getProcessingValue(), 2.3);
    EXPECT_EQ (gain.getIntValue(), 2);
}

TEST (Parameter, KnobIntervalIsANiceStep)
{
    auto gain = makePlainGain();
    // The knob moves 0.5 dB per step; dividing by the span of 36 turns that into a position.
    EXPECT_FLOAT_EQ (gain.getNormalisedInterval (false), (float) (0.5 / 36.0));
    // 36 / 15 = 2.4, for which the nice step is 2.
    EXPECT_DOUBLE_EQ (gain.niceStep (36.0, 15.0), 2.0);

    gain.setVisibleRange (1, -9.0, 9.0, 0.0);
    // span 18: k = 180 -> 90, r = 0.2 -> 2, step 0.2, scaled to the visible part of the range
    EXPECT_FLOAT_EQ (gain.getNormalisedInterval (true), (float) (0.2 / 18.0 * 0.5));

    Parameter empty ("e", "", "", 0, "", 0, 1.0, 1.0, 1.0);
    // A range without extent gives 0, as there is no span to divide by.
    EXPECT_EQ (empty.getNormalisedInterval (false), 0.0f);
}

TEST (Parameter, IntegerViewsRoundHalfUp)
{
    DiscreteParameter count ("countParam", "", "", 0, 10, 3, "", 0);
    EXPECT_EQ (count.getNumSteps(), 11);
    EXPECT_EQ (count.getMinimumInt(), 0);
    EXPECT_EQ (count.getMaximumInt(), 10);
    EXPECT_EQ (count.getDefaultInt(), 3);

    count.setValue (false, 4.5);
    EXPECT_EQ (count.getIntValue(), 5);
    // The processing value keeps the fraction even here, so code that needs a whole step must call
    // getIntValue().
    EXPECT_EQ (count.getProcessingValue(), 4.5);
}

TEST (Parameter, ReadsLargeWholeNumbersFromTextExactly)
{
    // A single-precision position would move 87654321 by several units.
    DiscreteParameter id ("id", "", "", 0, 100000000, 0, "", 0);

    for (const char* text : { "87654321", "99999999", "12345679" })
    {
        // Near 0.88 neighbouring floats are 2^-24 apart; times the range of 100000000 that is
        // about 6 units, so the number must not pass through a float position on its way.
        ASSERT_TRUE (id.setValueFromText (text)) << text;
        EXPECT_EQ (id.getText(), text);
    }
}
} // namespace
