/*
 * Checks the conversions between numbers and text in both directions, and the rounding to int,
 * mostly through tables of input and expected result. Formatting uses a point and gives empty text
 * for values that are not finite. Reading takes the number at the start of the text, ignores what
 * follows, and leaves the caller's variable alone when there is none. The last test repeats a few
 * of both under a process locale that writes commas, which must change nothing.
 */
#include "core/NumberText.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
struct FixedCase
{
    double value;
    int decimals;
    const char* text;
};

TEST (NumberText, FormatsFixedDecimalsWithAPoint)
{
    // 1.0e20 lies beyond a 64-bit integer, so whole numbers cannot be formatted by way of one.
    const FixedCase cases[] = {
        { 2.5, 1, "2.5" },
        { -18.0, 1, "-18.0" },
        { 0.1, 3, "0.100" },
        { 1.0e20, 0, "100000000000000000000" },
        { 2.0, -1, "2.000000" }, // a negative count means 6, as in printf
    };

    for (const auto& c : cases)
        EXPECT_EQ (NumberText::formatFixed (c.value, c.decimals), c.text) << c.value;
}

TEST (NumberText, FormatsRoundedWholeNumbersHalfUp)
{
    // Ties go up and not away from zero: floor (-2.5 + 0.5) is -2, where std::round gives -3. The
    // result for -0.4 carries no minus sign.
    const std::pair<double, const char*> cases[] = {
        { 2.5, "3" }, { -2.5, "-2" }, { -0.4, "0" }, { 2549.4, "2549" }, { 1.0e12, "1000000000000" }, { 3.0e10, "30000000000" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (NumberText::formatRounded (value), text) << value;
}

TEST (NumberText, FormatsGeneralLikePercentG)
{
    // Six significant digits unless a count is given. An exponent below -4 switches to scientific
    // form, so 0.0001 stays plain and 1.0e-5 does not.
    EXPECT_EQ (NumberText::formatGeneral (100.0), "100");
    EXPECT_EQ (NumberText::formatGeneral (0.0001), "0.0001");
    EXPECT_EQ (NumberText::formatGeneral (1.0e-5), "1e-05");
    EXPECT_EQ (NumberText::formatGeneral (123456789.0), "1.23457e+08");
    EXPECT_EQ (NumberText::formatGeneral (2.5, 3), "2.5");
}

TEST (NumberText, NonFiniteValuesFormatAsEmptyText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ (NumberText::formatFixed (nan, 1), "");
    EXPECT_EQ (NumberText::formatRounded (inf), "");
    EXPECT_EQ (NumberText::formatGeneral (-inf), "");
}

struct ReadCase
{
    const char* text;
    bool ok;
    double value;
};

TEST (NumberText, ReadsTheLeadingDecimalNumberLikeScanf)
{
    // An "e" with no digits after it is not part of the number, so "1e" reads as 1.
    const ReadCase cases[] = {
        { " 2.5 dB", true, 2.5 },
        { "\t+3", true, 3.0 },
        { "-.5", true, -0.5 },
        { "5.", true, 5.0 },
        { "1e3x", true, 1000.0 },
        { "1e", true, 1.0 },
        { "2.5e-1", true, 0.25 },
        { "1,5", true, 1.0 },
        { "1e-400", true, 0.0 }, // underflow reads as zero, as strtod gives it
        { "0x1p3", true, 0.0 },  // no hexadecimal forms: the "0" is the number
        { ".e3", false, 0.0 },
        { "", false, 0.0 },
        { "  -", false, 0.0 },
        { "dB", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        // A start value that no row expects, so that a write on failure shows.
        double value = -123.0;
        EXPECT_EQ (NumberText::readLeadingDouble (c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ (value, c.ok ? c.value : -123.0) << c.text;
    }
}

TEST (NumberText, NotANumberAndInfinityAreUnreadable)
{
    // A number too large for a double is refused like a written infinity, though one too small is
    // accepted as zero.
    for (const char* text : { "nan", "NaN", "-nan", "nan(0x1)", "inf", "INF", "-inf", "infinity", "+Infinity", "1e999", "-1e400" })
    {
        double value = 7.0;
        EXPECT_FALSE (NumberText::readLeadingDouble (text, value)) << text;
        EXPECT_EQ (value, 7.0) << text;
    }
}

TEST (NumberText, CountsTheCharactersItRead)
{
    double value = 0.0;
    int consumed = 0;
    ASSERT_TRUE (NumberText::readLeadingDouble ("  12.5kHz", value, &consumed));
    // Two leading spaces and the four characters of "12.5"; the unit is not counted.
    EXPECT_EQ (consumed, 6);
}

TEST (NumberText, ReadsLeadingWholeNumbers)
{
    int value = 0;
    EXPECT_TRUE (NumberText::readLeadingInt ("5S", value));
    EXPECT_EQ (value, 5);
    EXPECT_TRUE (NumberText::readLeadingInt (" -3S", value));
    EXPECT_EQ (value, -3);
    EXPECT_TRUE (NumberText::readLeadingInt ("2.5S", value));
    EXPECT_EQ (value, 2);
    // A number beyond the int range is held at the limit and does not wrap.
    EXPECT_TRUE (NumberText::readLeadingInt ("99999999999999", value));
    EXPECT_EQ (value, INT_MAX);
    value = 42;
    EXPECT_FALSE (NumberText::readLeadingInt ("S", value));
    EXPECT_EQ (value, 42);
}

TEST (NumberText, RoundsHalfUpToIntWithinIntRange)
{
    EXPECT_EQ (NumberText::roundHalfUpToInt (2.5), 3);
    EXPECT_EQ (NumberText::roundHalfUpToInt (-2.5), -2);
    EXPECT_EQ (NumberText::roundHalfUpToInt (1.0e300), INT_MAX);
    EXPECT_EQ (NumberText::roundHalfUpToInt (-1.0e300), INT_MIN);
    EXPECT_EQ (NumberText::roundHalfUpToInt (std::nan ("")), 0);
}

TEST (NumberText, IgnoresACommaLocaleOfTheProcess)
{
    ScopedCommaLocale locale;
    ASSERT_TRUE (locale.isActive()) << "the comma locale could not be built (Debian package \"locales\")";

    // The C library itself now writes and reads a comma.
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.1f", 2.5);
    // Proves that the locale took effect; with a point here, the checks below would pass and show
    // nothing.
    ASSERT_STREQ (buffer, "2,5");

    EXPECT_EQ (NumberText::formatFixed (2.5, 1), "2.5");
    EXPECT_EQ (NumberText::formatGeneral (0.25), "0.25");

    double value = 0.0;
    ASSERT_TRUE (NumberText::readLeadingDouble ("2.5", value));
    EXPECT_EQ (value, 2.5);
    ASSERT_TRUE (NumberText::readLeadingDouble ("2,5", value));
    EXPECT_EQ (value, 2.0);
}
} // namespace
