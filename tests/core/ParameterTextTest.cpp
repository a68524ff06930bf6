/*
 * Pins the round trip between a parameter's value and its text, along with the positions and
 * processing values derived from it. The tests build gain, boolean, discrete and frequency
 * parameters, call the conversions directly and compare exact strings. A failed reading is judged
 * by its return value and by its output argument, which falls back to the value the parameter
 * holds, so setValue comes first where that value matters. The last test repeats conversions while
 * the process runs under a comma locale.
 */
#include "core/BooleanParameter.h"
#include "core/DecibelParameter.h"
#include "core/DiscreteParameter.h"
#include "core/FrequencyParameter.h"

#include "CommaLocale.h"
#include "ParameterMakers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Names the values 0 to 6, with 1 ("Stereo") as the default, which is also what a failed reading
// returns while no other value has been set.
DiscreteParameter makeChannelMode()
{
    return DiscreteParameter ("channelModeParam", "Channel", "", 0, 6, 1, "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono*", 0);
}

TEST (ParameterText, DecibelsRoundHalfUpBeforeFormatting)
{
    auto gain = makeGain();
    EXPECT_EQ (gain.getTypeName(), "DecibelParameter");

    // Ties go towards plus infinity, not away from zero: 2.25 is 22.5 tenths and becomes 23, while
    // -2.25 is -22.5 tenths and becomes -22.
    const std::pair<double, const char*> cases[] = {
        { 2.25, "2.3" }, { 2.35, "2.4" }, { -2.25, "-2.2" }, { 0.04, "0.0" }, { -18.0, "-18.0" }, { 17.96, "18.0" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (gain.valueToText (value), text) << value;

    EXPECT_EQ (gain.valueToTextWithLabel (2.25), "2.3 dB");

    // printf alone would give 0.12 here (0.125 is exact in binary and rounds to even).
    DecibelParameter fine ("fineParam", "", "dB", 2, "", 0, -4.0, 4.0, 0.0);
    EXPECT_EQ (fine.valueToText (0.125), "0.13");

    Parameter whole ("wholeParam", "", "", 0, "", 0, -10.0, 10.0, 0.0);
    EXPECT_EQ (whole.valueToText (2.5), "3");
    EXPECT_EQ (whole.valueToText (-2.5), "-2");
}

TEST (ParameterText, ReadsCommasAndFallsBackToTheCurrentValue)
{
    auto gain = makeGain();
    // Gives failed readings a value to fall back to that differs from the 0.0 and 99.0 the output
    // variable is filled with.
    gain.setValue (false, 4.0);

    double value = 0.0;
    EXPECT_TRUE (gain.textToValue ("2,3", value));
    EXPECT_DOUBLE_EQ (value, 2.3);
    EXPECT_TRUE (gain.textToValue ("  -1.5 dB", value));
    EXPECT_DOUBLE_EQ (value, -1.5);

    // C number parsers accept the words for NaN and infinity, so a reading has to refuse
    // non-finite results as well as text without a number.
    for (const char* text : { "loud", "", "nan", "inf", "Infinity", "-inf dB" })
    {
        // Refilled on each pass, so the 4.0 below proves that the failed call wrote the output
        // rather than left it alone.
        value = 99.0;
        EXPECT_FALSE (gain.textToValue (text, value)) << text;
        EXPECT_EQ (value, 4.0) << text;
    }

    float position = 0.0f;
    EXPECT_FALSE (gain.textToNormalised ("nan", position));
    EXPECT_FLOAT_EQ (position, gain.convertToNormalised (4.0));
}

// The three alias texts stand for the minimum, the centre and the maximum. A value below the
// minimum, such as -25, takes the minimum's alias.
TEST (ParameterText, AliasTextsAtTheEndsAndTheCentre)
{
    auto gain = makeGain ("Off|Flat|Max");

    EXPECT_EQ (gain.valueToText (-18.0), "Off");
    EXPECT_EQ (gain.valueToText (-25.0), "Off");
    EXPECT_EQ (gain.valueToText (0.0), "Flat");
    // The centre alias needs the centre itself: 0.01 rounds to 0.0 but still shows its number.
    EXPECT_EQ (gain.valueToText (0.01), "0.0");
    EXPECT_EQ (gain.valueToText (18.0), "Max");

    // An alias at either end replaces the label too, while the centre alias keeps it.
    EXPECT_EQ (gain.valueToTextWithLabel (-18.0), "Off");
    EXPECT_EQ (gain.valueToTextWithLabel (0.0), "Flat dB");
    EXPECT_EQ (gain.valueToTextWithLabel (18.0), "Max");

    double value = 0.0;
    EXPECT_TRUE (gain.textToValue ("off", value));
    EXPECT_EQ (value, -18.0);
    EXPECT_TRUE (gain.textToValue ("FLAT", value));
    EXPECT_EQ (value, 0.0);
    EXPECT_TRUE (gain.textToValue ("max", value));
    EXPECT_EQ (value, 18.0);
}

TEST (ParameterText, BooleanTextsAndReading)
{
    BooleanParameter toggle ("toggleParam", "", "", 0, "Off|On", 0, 0.0, 1.0, 0.0);
    EXPECT_EQ (toggle.getTypeName(), "TimeParameter");
    EXPECT_EQ (toggle.getNumSteps(), 2);
    // The switch point is 0.5, which itself counts as on.
    EXPECT_EQ (toggle.valueToText (0.49), "Off");
    EXPECT_EQ (toggle.valueToText (0.5), "On");

    const std::pair<const char*, double> cases[] = { { "on", 1.0 }, { "ON", 1.0 }, { "1", 1.0 }, { "off", 0.0 }, { "OFF", 0.0 }, { "0", 0.0 } };

    for (const auto& [text, expected] : cases)
    {
        double value = -1.0;
        EXPECT_TRUE (toggle.textToValue (text, value)) << text;
        EXPECT_EQ (value, expected) << text;
    }

    // The range of a boolean stays 0 to 1 whatever limits it is given.
    toggle.setLimits (-5.0, 5.0);
    EXPECT_EQ (toggle.getMinimum(), 0.0);
    EXPECT_EQ (toggle.getMaximum(), 1.0);
}

TEST (ParameterText, DiscreteNamesAndNumbers)
{
    auto mode = makeChannelMode();
    // Both ends count: 6 - 0 + 1 = 7.
    EXPECT_EQ (mode.getNumSteps(), 7);
    EXPECT_EQ (mode.getMinText(), "");

    EXPECT_EQ (mode.valueToText (1.4), "Stereo");
    EXPECT_EQ (mode.valueToText (6.0), "Dual Mono*");
    // Outside the list the text is empty, not the nearest name. 1.0e300 does not fit an int, and
    // converting it would be undefined in C++, so the range has to be checked first.
    EXPECT_EQ (mode.valueToText (7.0), "");
    EXPECT_EQ (mode.valueToText (-1.0), "");
    EXPECT_EQ (mode.valueToText (1.0e300), "");

    // Names match in either case and numbers work too. "1,5" ends at 1, where rounding half up
    // would give 2.
    const std::pair<const char*, double> cases[] = {
        { "stereo", 1.0 }, { "STEREO", 1.0 }, { "3", 3.0 }, { "1,5", 1.0 }, { "dual mono*", 6.0 },
    };

    for (const auto& [text, expected] : cases)
    {
        double value = -1.0;
        EXPECT_TRUE (mode.textToValue (text, value)) << text;
        EXPECT_EQ (value, expected) << text;
    }

    double value = -1.0;
    EXPECT_FALSE (mode.textToValue ("nan", value));
    EXPECT_EQ (value, 1.0);

    DiscreteParameter plain ("sensitivity", "", "", 1, 200, 100, "", 0);
    EXPECT_EQ (plain.valueToText (149.6), "150");
}

TEST (ParameterText, DiscreteNameWinsOverANumber)
{
    // Here the text "0" is both the name of value 2 and a number in the range; names are looked up
    // first, so the result is 2.
    DiscreteParameter numbered ("p", "", "", 0, 2, 0, "2|1|0", 0);
    double value = -1.0;
    EXPECT_TRUE (numbered.textToValue ("0", value));
    EXPECT_EQ (value, 2.0);
}

struct FrequencyCase
{
    double value;
    const char* text;
    const char* textWithLabel;
    // What the audio side receives: the value rounded as its text shows it, not the exact value
    // set.
    double processing;
};

TEST (ParameterText, FrequencyTextsInHertzAndKilohertz)
{
    auto frequency = makeFrequency();
    EXPECT_EQ (frequency.getTypeName(), "FrequencyParameter");
    EXPECT_EQ (frequency.getLabel(), "Hz");
    EXPECT_EQ (frequency.getFlags(), (uint32_t) Parameter::dependsOnSampleRate);

    // The unit follows the rounded value: 2549 falls to 2500 and stays in Hz, 2551 rises to 2600
    // and becomes 2.6 kHz. The text without a label stays in hertz throughout.
    const FrequencyCase cases[] = {
        { 85.0, "85", "85 Hz", 85.0 },
        { 2500.0, "2500", "2500 Hz", 2500.0 },
        { 2549.0, "2500", "2500 Hz", 2500.0 }, // above 2500 Hz: 100 Hz steps, stored as the text shows it
        { 2500.4, "2500", "2500 Hz", 2500.0 },
        { 2551.0, "2600", "2.6 kHz", 2600.0 },
        { 4520.0, "4500", "4.5 kHz", 4500.0 },
        { 4549.0, "4500", "4.5 kHz", 4500.0 },
        { 19990.0, "20000", "20.0 kHz", 20000.0 },
    };

    for (const auto& c : cases)
    {
        frequency.setValue (false, c.value);
        EXPECT_EQ (frequency.getText(), c.text) << c.value;
        EXPECT_EQ (frequency.getTextWithLabel(), c.textWithLabel) << c.value;
        EXPECT_DOUBLE_EQ (frequency.getProcessingValue(), c.processing) << c.value;
    }
}

TEST (ParameterText, FrequencyMapsLogarithmically)
{
    auto frequency = makeFrequency();
    // The position is ln(f / 20) / ln(20000 / 20), so the default of 1000 Hz sits at ln 50 / ln
    // 1000, about 0.566.
    EXPECT_FLOAT_EQ (frequency.getNormalisedValue(), (float) (std::log (50.0) / std::log (1000.0)));
    EXPECT_NEAR (frequency.convertFromNormalised (0.5f), std::sqrt (20.0 * 20000.0), 1.0e-3);
    // The ends are compared exactly: the logarithm's rounding error must not leak into the limits.
    EXPECT_EQ (frequency.convertFromNormalised (0.0f), 20.0);
    EXPECT_EQ (frequency.convertFromNormalised (1.0f), 20000.0);
}

TEST (ParameterText, FrequencyReadsKilohertzStoredAndTyped)
{
    auto frequency = makeFrequency();

    struct Case
    {
        const char* text;
        bool typed;
        double expected;
    };

    // A typed number below the 20 Hz minimum is taken as kilohertz when that lands in the range: 2
    // becomes 2000, while 25 and 50 stand. Stored text gets no such guess, so its 2 stays 2.
    const Case cases[] = {
        { "4.5k", false, 4500.0 }, { "4,5 kHz", false, 4500.0 }, { "2", false, 2.0 },      { "2", true, 2000.0 },
        { "4.5", true, 4500.0 },   { "50", true, 50.0 },         { "25", true, 25.0 },      { "30", false, 30.0 },
        { "0.01", true, 0.01 }, // ten Hz is below the range too: read as it stands
    };

    for (const auto& c : cases)
    {
        double value = 0.0;
        EXPECT_TRUE (c.typed ? frequency.userTextToValue (c.text, value) : frequency.textToValue (c.text, value)) << c.text;
        EXPECT_DOUBLE_EQ (value, c.expected) << c.text << (c.typed ? " typed" : " stored");
    }

    // A stored 2 is read as 2 and then limited by the range.
    ASSERT_TRUE (frequency.setValueFromText ("2"));
    EXPECT_EQ (frequency.getValue(), 20.0);

    double value = 0.0;
    EXPECT_FALSE (frequency.textToValue ("infk", value));
    // 1e306 is finite, but times 1000 it exceeds the largest double, so the check has to follow
    // the multiplication.
    EXPECT_FALSE (frequency.textToValue ("1e306k", value));
    EXPECT_EQ (value, 20.0);
}

TEST (ParameterText, DecibelProcessingValueIsTheLinearGainOfTheRoundedValue)
{
    auto gain = makeGain();
    gain.setValue (false, -6.02);
    // -6.02 is rounded to -6.0 first, giving 0.5012; the unrounded value would give about 0.5000
    // and miss both tolerances.
    EXPECT_NEAR (gain.getProcessingValue(), std::pow (10.0, -6.0 / 20.0), 1.0e-12);
    EXPECT_NEAR (gain.getProcessingValue(), 0.5012, 1.0e-4);
}

TEST (ParameterText, TextsIgnoreACommaLocaleOfTheProcess)
{
    auto gain = makeGain();
    auto frequency = makeFrequency();
    ScopedCommaLocale locale;
    // Without the locale the checks below would pass for the wrong reason, so its absence fails
    // the test.
    ASSERT_TRUE (locale.isActive()) << "the comma locale could not be built (Debian package \"locales\")";

    EXPECT_EQ (gain.valueToText (2.5), "2.5");
    EXPECT_EQ (gain.valueToTextWithLabel (-2.25), "-2.2 dB");
    EXPECT_EQ (frequency.valueToTextWithLabel (2551.0), "2.6 kHz");

    double value = 0.0;
    ASSERT_TRUE (gain.textToValue ("2.5", value));
    EXPECT_EQ (value, 2.5);
    ASSERT_TRUE (frequency.textToValue ("4.5 kHz", value));
    EXPECT_EQ (value, 4500.0);
}
} // namespace
