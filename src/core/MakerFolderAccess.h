#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Gives the owner write access to the folder and to every file and folder inside it, keeping
    all other mode bits (group and others gain nothing). Links are neither changed nor followed,
    also when one is put in an entry's place while this runs: every change is made through an
    opened folder's descriptor. */
void addOwnerWriteAccess (const juce::File& folder);

/** Creates a file of a fresh, unique name in the folder (making a missing folder first) and
    deletes that file again; true when it could be created. A file the user keeps there is never
    touched. */
bool probeWriteAccess (const juce::File& folder);

/** Makes sure the maker folder can be written: missing owner write bits are added; when it still
    cannot be written and belongs to another user, the user is offered a change of ownership run
    with administrator rights; when it still cannot be written, the user is told and shown the
    folder. Every step that waits for the user or for the administrator prompt goes on from a
    callback, so the message thread never blocks. */
class MakerFolderAccessCheck
{
public:
    enum class AlertKind
    {
        warning,
        information
    };

    /** What the check needs from the desktop; tests put their own in place. */
    struct Services
    {
        /** Shows an alert with an "OK" button and calls onClosed once it has been closed. */
        std::function<void (AlertKind kind, const juce::String& text, std::function<void()> onClosed)> showAlert;
        /** Starts a command with administrator rights from its argument list (never a shell line)
            and calls onFinished once it has ended or could not start. */
        std::function<void (const juce::StringArray& arguments, std::function<void()> onFinished)> runPrivileged;
        /** Opens a folder in the file browser. */
        std::function<void (const juce::File& folder)> showFolder;
        std::function<juce::String (const juce::File& folder)> ownerName;
        std::function<juce::String()> userName;
        std::function<bool (const juce::File& folder)> probe = probeWriteAccess;
    };

    /** Runs the check on the folder; whatever waits keeps what it needs alive itself. */
    static void run (const juce::File& folder, Services services);

    /** The command that hands the folder to the user: "chown -h", so that a link in the folder's
        place is never followed, and the path last, after "--", so that it can never read as an
        option. */
    static juce::StringArray ownershipCommand (const juce::String& userName, const juce::File& folder);
};
