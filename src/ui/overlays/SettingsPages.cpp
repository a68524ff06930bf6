/*
 * Turns the stored result of an update check into the text and button states that the settings
 * dialog shows, and supplies its page names. compose() takes the first case that applies and calls
 * ageText() only when no update is pending. Neither function keeps state, and the current time is
 * passed in.
 */
#include "ui/overlays/SettingsPages.h"

#include <cstdlib>
#include <limits>

// The order must follow SettingsOverlay::Page; index 3, for example, is aaxConfigPage.
const std::array<const char*, 8> settingsPageNames { "Sliders",    "Graphics", "Processing", "AAX Config",
                                                     "Local Data", "Updates",  "Help",       "About" };

namespace
{
/** Truncated toward zero and held inside the int range, so a far-off time cannot overflow. */
int toCount (double value)
{
    // Casting a double outside the int range is undefined, so both limits are tested before the
    // cast.
    constexpr auto largest = (double) std::numeric_limits<int>::max();
    constexpr auto smallest = (double) std::numeric_limits<int>::min();
    return value >= largest ? std::numeric_limits<int>::max() : value <= smallest ? std::numeric_limits<int>::min() : (int) value;
}
} // namespace

juce::String UpdateStatus::ageText (const juce::String& time, juce::int64 nowMs)
{
    // strtoll saturates instead of overflowing; the difference is taken in double for the same
    // reason (a stored time far in the past or the future).
    const auto stored = (double) std::strtoll (time.toRawUTF8(), nullptr, 10);
    const double elapsed = (double) nowMs - stored;

    // Each count is the whole span in its unit, not a remainder: 90 minutes gives 0 days, 1 hour
    // and 90 minutes, and the largest unit above zero is reported.
    const int days = toCount (elapsed / 86400000.0);
    const int hours = toCount (elapsed / 3600000.0);
    const int minutes = toCount (elapsed / 60000.0);
    // Adding 0.5 rounds to the nearest second: 400 ms gives 0 and reaches the last return, 500 ms
    // gives 1.
    const int seconds = toCount (elapsed / 1000.0 + 0.5);

    const juce::String prefix ("Searched for updates ");

    if (days > 0)
        return prefix + juce::String (days) + " day(s) ago.";
    if (hours > 0)
        return prefix + juce::String (hours) + " hour(s) ago.";
    if (minutes > 0)
        return prefix + juce::String (minutes) + " minute(s) ago.";
    if (seconds > 0)
        return prefix + juce::String (seconds) + " second(s) ago.";

    return prefix + "just a moment ago.";
}

UpdateStatus UpdateStatus::compose (const juce::String& error,
                                    const juce::String& version,
                                    const juce::String& time,
                                    bool updateAvailable,
                                    juce::int64 nowMs)
{
    UpdateStatus status;

    if (error.isNotEmpty())
    {
        status.text = "Can't check update, " + error + "\n";
        status.downloadEnabled = true;
    }
    else if (version.isEmpty())
    {
        // The text stays empty here and the buttons keep their state.
        status.setsButtons = false;
    }
    else if (time.isEmpty())
    {
        status.text = "Haven't searched for updates yet";
    }
    else if (updateAvailable)
    {
        status.text = "A product update is available!\nPlease download version " + version;
        status.downloadEnabled = true;
    }
    else
    {
        status.text = "Product is up to date.\n" + ageText (time, nowMs);
    }

    return status;
}
