/*
 * These tests pin down the settings pages: the order of their tabs, the wording of an update
 * check's age, and the text and button states shown after a check. The two update tests walk
 * tables of input rows and pass a fixed present time to UpdateStatus, so no result depends on the
 * real clock. Times travel as text holding milliseconds, the form ageText and compose take.
 */
#include "ui/overlays/SettingsPages.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::int64 now = 1765000000000; // a fixed clock

// Counts back from the fixed clock and returns milliseconds as text: ago (90) is 1765000000000 -
// 90000 = 1764999910000. A negative argument gives a time in the future.
juce::String ago (double seconds)
{
    return juce::String (now - (juce::int64) (seconds * 1000.0));
}

TEST (SettingsPages, PageNamesInTabOrder)
{
    const std::vector<std::string> expected { "Sliders", "Graphics", "Processing", "AAX Config",
                                              "Local Data", "Updates", "Help", "About" };
    EXPECT_EQ (std::vector<std::string> (settingsPageNames.begin(), settingsPageNames.end()), expected);
}

TEST (SettingsPages, AgeTextTable)
{
    struct Case
    {
        juce::String time;
        const char* text;
    };

    // The unit is chosen before rounding, so 59.6 seconds stays in seconds and reads 60, while
    // minutes, hours and days drop their fraction: 90 seconds is 1 minute. Text without a number
    // counts as 0, and 1765000000000 / 86400000 gives 20428 whole days. The huge negative rows
    // expect the day count to stop at the largest int.
    const Case cases[] = {
        { ago (90), "Searched for updates 1 minute(s) ago." },
        { ago (59.6), "Searched for updates 60 second(s) ago." },
        { ago (0.3), "Searched for updates just a moment ago." },
        { ago (0.5), "Searched for updates 1 second(s) ago." },
        { ago (23 * 3600 + 59 * 60), "Searched for updates 23 hour(s) ago." },
        { ago (45 * 86400), "Searched for updates 45 day(s) ago." },
        { ago (-3600), "Searched for updates just a moment ago." },          // the clock was set back
        { "soon", "Searched for updates 20428 day(s) ago." },                // not a number: 1970
        { "99999999999999999999999", "Searched for updates just a moment ago." },
        { "-99999999999999999999999", "Searched for updates 2147483647 day(s) ago." },
        { "-9223372036854775808", "Searched for updates 2147483647 day(s) ago." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        EXPECT_EQ (UpdateStatus::ageText (c.time, now), c.text);
    }
}

TEST (SettingsPages, UpdateStatusTable)
{
    struct Case
    {
        const char* error;
        const char* version;
        juce::String time;
        bool available;
        const char* text;
        bool setsButtons;
        bool downloadEnabled;
    };

    // An error outranks the other inputs: the first row has a version, a time and an available
    // update, yet shows just the error and leaves both buttons enabled.
    const Case cases[] = {
        { "http error status: 404", "1.4.0", ago (10), true, "Can't check update, http error status: 404\n", true, true },
        { "http error status: 0", "", "", false, "Can't check update, http error status: 0\n", true, true },
        { "", "", ago (10), true, "", false, false },
        { "", "1.3.8", "", false, "Haven't searched for updates yet", true, false },
        { "", "1.4.0", ago (90), true, "A product update is available!\nPlease download version 1.4.0", true, true },
        { "", "1.3.8", ago (90), false, "Product is up to date.\nSearched for updates 1 minute(s) ago.", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto status = UpdateStatus::compose (c.error, c.version, c.time, c.available, now);
        EXPECT_EQ (status.text, c.text);
        EXPECT_EQ (status.setsButtons, c.setsButtons);

        // The button states are compared only where the status claims to set them, so
        // downloadEnabled in a row with setsButtons false is a filler.
        if (status.setsButtons)
        {
            EXPECT_TRUE (status.checkEnabled);
            EXPECT_EQ (status.downloadEnabled, c.downloadEnabled);
        }
    }
}
} // namespace
