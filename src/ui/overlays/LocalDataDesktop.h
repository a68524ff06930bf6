#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The desktop facilities that the settings window's local-data page and its folder check use
    and that tests replace: the package file chooser and the administrator command. */
struct LocalDataDesktop
{
    /** Asks for the package file (saving: the export's destination; otherwise the import's
        package) without blocking, and calls back with the chosen file; not at all on a cancel. */
    using FileAsker = std::function<void (bool saving, std::function<void (const juce::File&)> chosen)>;

    /** Starts a command with administrator rights from its argument list and calls onFinished on
        the message thread once it has ended or could not start. */
    using PrivilegedRunner = std::function<void (const juce::StringArray& arguments, std::function<void()> onFinished)>;

    /** Empty: the desktop's own. */
    static FileAsker fileAsker;
    static PrivilegedRunner privilegedRunner;
};

/** Runs the command (pkexec first, which asks for the password itself) as a child process from
    its argument list: no shell reads any of it. Polled from the message thread, never waited on. */
void runPrivilegedCommand (const juce::StringArray& arguments, std::function<void()> onFinished);
