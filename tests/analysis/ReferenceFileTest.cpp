/*
 * Checks that reference files are written with exact bytes, read back to the right levels, and
 * refused with the right error text. Most read tests build a document through documentWith, which
 * asks a callback for the attributes of each grid point, and hand the text straight to
 * ReferenceFile::parse. The save and load tests go through files in one scratch folder below the
 * test home, so they use different file names. Expected numbers are made with printf and strtod
 * instead of the writer and reader, and both sides must agree to six significant digits. Indexes
 * in the code count from 0, points in the error messages from 1.
 */
#include "analysis/ReferenceFile.h"

#include "core/CommaLocale.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
constexpr int numPoints = ReferenceFile::numPoints;
constexpr double flatLevel = ReferenceCurve::flatDefaultLevel;
using Levels = std::array<double, numPoints>;

const LearnGrid& grid()
{
    return LearnGrid::shared();
}

// printf's own "%g", as an independent check of the writer (the tests run in the C locale).
std::string printG (double value)
{
    // With its default six digits "%g" writes at most 13 characters for a finite value, as in
    // -1.23457e-308, so the text always fits.
    char text[64];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

// What a file gives back for a level: printed to six significant digits, then parsed again.
// 199.99999 turns into "200" and so 200.0, and 0.123456789 into 0.123457. Tests compare with
// EXPECT_EQ, so the reader has to reach the same double as strtod.
double roundedTo6Digits (double value)
{
    return std::strtod (printG (value).c_str(), nullptr);
}

Levels flatCurve()
{
    return ReferenceCurve::flatDefault().levels;
}

// A document with one entry per grid point, each entry's attributes made by `entry`; an entry
// for which it returns an empty text is left out.
juce::String documentWith (const std::function<juce::String (int)>& entry, const juce::String& root = "Reference")
{
    // Lines end in a plain \n here and no blank line follows the declaration, unlike in the
    // writer's output, so these tests also show that the reader does not depend on the writer's
    // layout.
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n");

    // An entry left out leaves no placeholder: the following entries move up, and the reader can
    // notice the gap only by a frequency that does not match.
    for (int i = 0; i < numPoints; ++i)
        if (auto attributes = entry (i); attributes.isNotEmpty())
            text << "  <Entry " << attributes << "/>\n";

    return text + "</" + root + ">\n";
}

// The frequency is printed as the writer prints it, so it differs from the full-precision grid
// value by rounding, which the reader's 0.1 Hz tolerance must cover even at the top of the grid.
juce::String entryText (int i, double value)
{
    return "freq=\"" + juce::String (printG (grid().getFrequency (i))) + "\" value=\"" + juce::String (printG (value)) + "\"";
}

// Level 3 ln f - 10: a straight line on the log-frequency axis, which the repair reproduces.
double lineLevel (int i)
{
    // Runs from about -3.66 at 8.27 Hz to about 23.31 at 66400 Hz, well inside +-200 dB, so the
    // limits never bend the line.
    return 3.0 * std::log (grid().getFrequency (i)) - 10.0;
}

juce::File scratchFile (const juce::String& name)
{
    auto folder = testenv::homeFolder().getChildFile ("reference-files");
    folder.createDirectory();
    return folder.getChildFile (name);
}

//==============================================================================
TEST (ReferenceFile, WritesTheDocumentByteForByte)
{
    const auto curve = flatCurve();

    // The level is spelled out instead of being printed from flatLevel, so a changed default level
    // fails here.
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Reference>\r\n";
    for (int i = 0; i < numPoints; ++i)
        expected += "  <Entry freq=\"" + printG (grid().getFrequency (i)) + "\" value=\"-16.317\"/>\r\n";
    expected += "</Reference>\r\n";

    const auto file = scratchFile ("flat.ferrowinref");
    ASSERT_TRUE (ReferenceFile::save (file, curve.data()));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString().toStdString(), expected);

    // The lines a reader of the format would look at first.
    EXPECT_TRUE (bytes.toString().contains ("  <Entry freq=\"8.27\" value=\"-16.317\"/>\r\n"));
    EXPECT_TRUE (bytes.toString().contains ("  <Entry freq=\"11.0525\" value=\"-16.317\"/>\r\n"));
    EXPECT_TRUE (bytes.toString().contains ("  <Entry freq=\"66400\" value=\"-16.317\"/>\r\n"));
    EXPECT_EQ (juce::String (ReferenceFile::wildcard), "*.ferrowinref");
}

TEST (ReferenceFile, ReadsBackWhatItWroteToSixSignificantDigits)
{
    Levels written;
    // For i = 1 this is 1.888888889, which the file stores as 1.88889. The largest magnitude is
    // about 109.58 at i = 62, so only the special values set below come near the +-200 dB limits.
    for (int i = 0; i < numPoints; ++i)
        written[(size_t) i] = (i % 3 == 0 ? -1.0 : 1.0) * (0.123456789 + i * 1.7654321);
    // The lowest level allowed, and also the level of a point without data. Written out as an
    // entry it must come back like any other value, with no repair.
    written[5] = -200.0;
    written[6] = 0.0;
    written[7] = 0.0000123456789; // exponent notation
    written[8] = 199.99999;       // rounds to 200

    const auto file = scratchFile ("round-trip.ferrowinref");
    ASSERT_TRUE (ReferenceFile::save (file, written.data()));

    const auto result = ReferenceFile::load (file);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_FALSE (result.repaired);

    for (int i = 0; i < numPoints; ++i)
        EXPECT_EQ (result.curve.levels[(size_t) i], roundedTo6Digits (written[(size_t) i])) << "point " << i;

    // -16.317 has only five significant digits, so it survives the file exactly and is compared
    // without rounding. Saving to the same path also checks that an existing file is replaced.
    const auto flat = flatCurve();
    ASSERT_TRUE (ReferenceFile::save (file, flat.data()));
    const auto flatResult = ReferenceFile::load (file);
    ASSERT_TRUE (flatResult.ok);
    EXPECT_EQ (flatResult.curve.levels, flat);
}

TEST (ReferenceFile, WritesAndReadsTheSameUnderACommaLocale)
{
    Levels curve;
    // Steps of 0.5 from -30.25 to 0.75 are exact both in binary and in six digits, so the curve
    // read back can be compared as it is.
    for (int i = 0; i < numPoints; ++i)
        curve[(size_t) i] = -30.25 + 0.5 * i;

    // Has to be made before ScopedCommaLocale takes effect, as it is the reference text from the C
    // locale.
    const auto expected = ReferenceFile::toText (curve.data());

    ScopedCommaLocale comma;
    if (! comma.isActive())
        GTEST_SKIP() << "no comma locale on this machine";

    EXPECT_EQ (ReferenceFile::toText (curve.data()), expected);

    const auto result = ReferenceFile::parse (expected);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.curve.levels, curve);
}

TEST (ReferenceFile, ReportsEachMalformedFileWithItsMessage)
{
    const juce::String invalid ("Invalid file format");
    const auto valid = [] (int i) { return entryText (i, flatLevel); };

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String error;
    };

    // The callbacks' i is one less than the point in the message: i == 40 is reported as #41.
    // Leaving out i == 20 and i == 21 puts the frequency of #23 where #21 is due; a gap of two is
    // refused, while a gap of one is repaired. 8.371 is 0.101 Hz from 8.27, just over the
    // tolerance. The 65536 letters in the last case pass the size limit whatever the length of the
    // document before them.
    const Case cases[] = {
        { "not XML", "this is not a reference", invalid },
        { "unclosed", "<Reference><Entry freq=\"8.27\" value=\"1\"/>", invalid },
        { "another root", documentWith (valid, "Preset"), invalid },
        { "no entry at all", "<Reference/>", invalid },
        { "only entries in lower case", documentWith (valid).replace ("<Entry", "<entry"), invalid },
        { "freq missing", documentWith ([] (int i) { return i == 4 ? juce::String ("value=\"1\"") : entryText (i, 1); }),
          "No frequency/value attributes" },
        { "value missing", "<Reference><Entry freq=\"8.27\"/></Reference>", "No frequency/value attributes" },
        { "attribute names are exact", "<Reference><Entry Freq=\"8.27\" value=\"1\"/></Reference>",
          "No frequency/value attributes" },
        { "points #21 and #22 missing", documentWith ([] (int i) { return i == 20 || i == 21 ? juce::String() : entryText (i, 1); }),
          "Frequency value of 150.34 expected for point #21" },
        { "a foreign frequency", documentWith ([] (int i) { return i == 40 ? juce::String ("freq=\"1234\" value=\"0\"") : entryText (i, 1); }),
          "Frequency value of " + juce::String (printG (grid().getFrequency (40))) + " expected for point #41" },
        { "a frequency that is no number reads as 0 Hz", "<Reference><Entry freq=\"abc\" value=\"1\"/></Reference>",
          "Frequency value of 8.27 expected for point #1" },
        { "0.101 Hz off", "<Reference><Entry freq=\"8.371\" value=\"1\"/></Reference>",
          "Frequency value of 8.27 expected for point #1" },
        { "not the last point", documentWith ([] (int i) { return i == 62 ? juce::String ("freq=\"57436.7\" value=\"0\"") : entryText (i, 1); }),
          "Frequency value of 66400 expected for point #63" },
        { "nan value", documentWith ([] (int i) { return i == 3 ? juce::String ("freq=\"12.7774\" value=\"nan\"") : entryText (i, 1); }), invalid },
        { "infinite value", "<Reference><Entry freq=\"8.27\" value=\"-INF\"/></Reference>", invalid },
        { "overflowing value", "<Reference><Entry freq=\"8.27\" value=\"1e999\"/></Reference>", invalid },
        { "nan frequency", "<Reference><Entry freq=\" NaN\" value=\"1\"/></Reference>", invalid },
        { "overflowing frequency", "<Reference><Entry freq=\"9e9999\" value=\"1\"/></Reference>", invalid },
        { "document type", "<!DOCTYPE r [<!ENTITY x \"8.27\">]><Reference><Entry freq=\"&x;\" value=\"1\"/></Reference>", invalid },
        { "nested 17 deep", "<Reference>" + juce::String::repeatedString ("<a>", 16) + juce::String::repeatedString ("</a>", 16) + "</Reference>", invalid },
        { "larger than 64 KiB", documentWith (valid) + "<!--" + juce::String::repeatedString ("x", 64 * 1024) + "-->", invalid },
    };

    for (const auto& c : cases)
    {
        const auto result = ReferenceFile::parse (c.text);
        EXPECT_FALSE (result.ok) << c.what;
        EXPECT_EQ (result.error, c.error) << c.what;
    }

    // 16 levels are still fine.
    const auto deepButAllowed = documentWith (valid).replace ("</Reference>",
                                                              juce::String::repeatedString ("<a>", 15) + juce::String::repeatedString ("</a>", 15) + "</Reference>");
    // The root and 15 nested elements make 16 levels, while the refused case has the root and 16,
    // so the two cases sit on either side of the limit.
    EXPECT_TRUE (ReferenceFile::parse (deepButAllowed).ok);
}

TEST (ReferenceFile, AcceptsWhatTheFormatAllows)
{
    // Root in any letter case; other children and lower-case entries skipped; more than 63
    // entries: the rest ignored; frequencies within 0.1 Hz match; values held to +-200 dB;
    // a value that is no number reads as 0.
    auto text = documentWith ([] (int i) {
                    // Text without a number counts as 0, whereas "nan" and "1e999" make the reader
                    // refuse the whole file.
                    if (i == 1)
                        return juce::String ("freq=\"9.47\" value=\"abc\""); // 0.0906 Hz below
                    // 1e6 is out of range but finite, so it is held to 200 instead of being
                    // refused as an overflowing value is.
                    if (i == 2)
                        return juce::String ("freq=\"11.1515\" value=\"1e6\""); // 0.099 Hz above
                    if (i == 3)
                        return juce::String ("freq=\"12.7774\" value=\"-5000\"");
                    // Each level equals its index, so an entry assigned to the wrong point shows
                    // up as a wrong number.
                    return entryText (i, i);
                },
                "rEfErEnCe");
    // If the lower-case entry were counted, its 1 Hz would be compared with point #1 and the file
    // refused.
    text = text.replace ("<Entry freq=\"8.27\"", "<entry freq=\"1\" value=\"2\"/><note>x</note><Entry freq=\"8.27\"");
    // Both extra entries follow the 63rd. The first must not overwrite level 0 with 99, and the
    // second, which has neither attribute, must not raise the missing-attribute error.
    text = text.replace ("</rEfErEnCe>", "<Entry freq=\"8.27\" value=\"99\"/><Entry broken=\"1\"/></rEfErEnCe>");

    const auto result = ReferenceFile::parse (text);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_FALSE (result.repaired);
    EXPECT_EQ (result.curve.levels[0], 0.0);
    EXPECT_EQ (result.curve.levels[1], 0.0);
    EXPECT_EQ (result.curve.levels[2], 200.0);
    EXPECT_EQ (result.curve.levels[3], -200.0);
    for (int i = 4; i < numPoints; ++i)
        EXPECT_EQ (result.curve.levels[(size_t) i], i);
}

TEST (ReferenceFile, FewerEntriesLeaveTheRestWithoutData)
{
    // The entries that are there match the grid from its start, so the reader meets no wrong
    // frequency: the file simply ends early, and points 40 to 62 get -200.
    const auto result = ReferenceFile::parse (documentWith ([] (int i) { return i < 40 ? entryText (i, 2.5) : juce::String(); }));
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_FALSE (result.repaired);
    for (int i = 0; i < numPoints; ++i)
        EXPECT_EQ (result.curve.levels[(size_t) i], i < 40 ? 2.5 : -200.0) << i;
}

TEST (ReferenceFile, OneMissingOddPointIsInterpolatedWithAllOddPoints)
{
    // The curve is a straight line over ln f, which the monotone cubic through the even points
    // reproduces up to the 6-digit rounding of the file.
    const int missing = 21; // point #22
    // With index 21 gone, the frequency of index 22 turns up where 21 is due. Being exactly one
    // point ahead is what starts the repair.
    const auto result = ReferenceFile::parse (documentWith ([] (int i) {
        return i == missing ? juce::String() : entryText (i, lineLevel (i));
    }));

    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.repaired);

    for (int i = 0; i < numPoints; ++i)
    {
        // Even points keep the value from the file. All odd points are computed anew from them,
        // including those the file did contain, so they are only near the line.
        if (i % 2 == 0)
            EXPECT_EQ (result.curve.levels[(size_t) i], roundedTo6Digits (lineLevel (i))) << i;
        else
            EXPECT_NEAR (result.curve.levels[(size_t) i], lineLevel (i), 1e-3) << i;
    }
}

TEST (ReferenceFile, OneMissingEvenPointStaysWithoutDataAndBendsItsNeighbours)
{
    // Covers the first point, one in the middle, and the last even point that still has entries
    // after it.
    for (const int missing : { 0, 20, 60 })
    {
        const auto result = ReferenceFile::parse (documentWith ([missing] (int i) {
            return i == missing ? juce::String() : entryText (i, lineLevel (i));
        }));

        ASSERT_TRUE (result.ok) << missing << ": " << result.error;
        EXPECT_TRUE (result.repaired);
        EXPECT_EQ (result.curve.levels[(size_t) missing], -200.0);

        // The odd neighbours are interpolated towards the hole, monotonically between their
        // even neighbours.
        for (const int odd : { missing - 1, missing + 1 })
        {
            // The hole at 0 has no left neighbour: missing - 1 is -1.
            if (odd < 0 || odd >= numPoints)
                continue;

            // One of the two is the hole at -200, on the left or on the right, hence min and max.
            // For missing = 20 and odd = 19, the level must lie between -200 and about 4.17, the
            // level of point 18.
            const double a = result.curve.levels[(size_t) odd - 1], b = result.curve.levels[(size_t) odd + 1];
            EXPECT_GE (result.curve.levels[(size_t) odd], std::min (a, b)) << missing << "/" << odd;
            EXPECT_LE (result.curve.levels[(size_t) odd], std::max (a, b)) << missing << "/" << odd;
        }

        // Odd points away from the hole keep the line.
        const int far = missing < 31 ? 51 : 11;
        // Point 51 serves the holes at 0 and 20, point 11 the hole at 60, so the checked point is
        // at least 31 away and must not feel the hole.
        EXPECT_NEAR (result.curve.levels[(size_t) far], lineLevel (far), 1e-3);
    }

    // Without the last point the file just ends early: nothing to repair.
    const auto shortened = ReferenceFile::parse (documentWith ([] (int i) { return i == 62 ? juce::String() : entryText (i, lineLevel (i)); }));
    ASSERT_TRUE (shortened.ok);
    EXPECT_FALSE (shortened.repaired);
    EXPECT_EQ (shortened.curve.levels[62], -200.0);
    // Point 61 is odd, so an exact match with the file's value proves that nothing was
    // interpolated.
    EXPECT_EQ (shortened.curve.levels[61], roundedTo6Digits (lineLevel (61)));
}

TEST (ReferenceFile, RepairKnotsAreTheEvenPointsAsAFileStoresThem)
{
    const auto& knots = ReferenceFile::getRepairFrequencies();
    // Indexes 0, 2, up to 62 make 32 knots, and knot k belongs to grid index 2k. The exact
    // comparisons below need the frequencies rounded to six digits, not the full-precision grid
    // values.
    ASSERT_EQ (knots.size(), 32u);
    EXPECT_EQ (knots[0], 8.27);
    EXPECT_EQ (knots[1], 11.0525);
    EXPECT_EQ (knots[2], 14.7713);
    EXPECT_EQ (knots[30], 49683.4);
    EXPECT_EQ (knots[31], 66400.0);
}

TEST (ReferenceFile, ReadsAgainstTheGridItIsGiven)
{
    // A processor's grid a little off the process's own: entries must match the given grid.
    std::vector<double> shifted (grid().getFrequencies());
    // 0.5 Hz is more than the 0.1 Hz tolerance, so the first entry, 8.77, fails against the shared
    // grid's 8.27 but matches the shifted one.
    for (auto& f : shifted)
        f += 0.5;

    const auto text = ReferenceFile::toText (flatCurve().data(), shifted.data());
    EXPECT_TRUE (ReferenceFile::parse (text, shifted.data()).ok);
    EXPECT_EQ (ReferenceFile::parse (text).error, "Frequency value of 8.27 expected for point #1");
}

TEST (ReferenceFile, FileFailuresChangeNothing)
{
    EXPECT_EQ (ReferenceFile::load (juce::File()).error, "File doesn't exist");
    EXPECT_EQ (ReferenceFile::load (scratchFile ("absent.ferrowinref")).error, "File doesn't exist");
    // The home folder exists but is no file, and gets the same answer as a path that leads
    // nowhere.
    EXPECT_EQ (ReferenceFile::load (testenv::homeFolder()).error, "File doesn't exist");

    const auto big = scratchFile ("big.ferrowinref");
    // The document would be accepted by itself; only the 65536 added spaces take it over the size
    // limit.
    ASSERT_TRUE (big.replaceWithText (ReferenceFile::toText (flatCurve().data()) + juce::String::repeatedString (" ", 64 * 1024)));
    EXPECT_EQ (ReferenceFile::load (big).error, "Invalid file format");

    // A curve that cannot be written leaves the old file as it was.
    const auto file = scratchFile ("kept.ferrowinref");
    const auto flat = flatCurve();
    ASSERT_TRUE (ReferenceFile::save (file, flat.data()));
    const auto before = file.loadFileAsString();

    auto broken = flat;
    // One bad level among 63 is enough to refuse the save. NaN and infinity are tried in turn on
    // the same file, and its text is compared only after both.
    broken[30] = std::nan ("");
    EXPECT_FALSE (ReferenceFile::save (file, broken.data()));
    broken[30] = HUGE_VAL;
    EXPECT_FALSE (ReferenceFile::save (file, broken.data()));
    EXPECT_EQ (file.loadFileAsString(), before);

    // The parent folder was never created, since scratchFile creates only the folder that holds
    // the scratch files. The save must report failure and not create it.
    EXPECT_FALSE (ReferenceFile::save (scratchFile ("no-such-folder").getChildFile ("x.ferrowinref"), flat.data()));
    EXPECT_FALSE (ReferenceFile::save (juce::File(), flat.data()));
}
} // namespace
