#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The names of the settings dialog's eight pages, tab k naming page k. Plain character data: it
    exists before any dialog and needs no construction order. */
extern const std::array<const char*, 8> settingsPageNames;

/** The settings dialog's update status: its text and the enabled states of the buttons "Check for
    updates" and "Download latest version", from what the editor's update check has stored. */
struct UpdateStatus
{
    juce::String text;
    /** False when the buttons keep whatever state they have. */
    bool setsButtons = true;
    bool checkEnabled = true;
    bool downloadEnabled = false;

    /** error: the failed check's text, empty when there is none; version and time: the stored
        "last_update_check" keys; nowMs: the current time in milliseconds since 1970. */
    static UpdateStatus compose (const juce::String& error,
                                 const juce::String& version,
                                 const juce::String& time,
                                 bool updateAvailable,
                                 juce::int64 nowMs);

    /** "Searched for updates ... ago." for a stored time. A time that is not a number counts as 0,
        one in the future as just now; no stored value overflows the counts. */
    static juce::String ageText (const juce::String& time, juce::int64 nowMs);
};
