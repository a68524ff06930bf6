#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Whether an address may be handed to the desktop: https: and mailto: only, no control
    characters and no white space. */
bool isOpenableLink (const juce::String& address);

/** Opens a web page or a mail link with the desktop's default application: on Linux `xdg-open`
    started with an argument list (no shell reads the address), detached, so that it never stays
    behind as a child of this process, and holding only the standard three descriptors (on
    /dev/null). False when the address is not openable or nothing could be
    started (no `xdg-open` on PATH, for one). Message thread. */
bool openExternalLink (const juce::String& address);

/** Opens a folder in the desktop's file browser, through the same launcher: `xdg-open` and the
    folder's full path. False, and nothing started, when the path is no folder. Message thread. */
bool openFolderInFileBrowser (const juce::File& folder);

/** Starts the opener from its argument list (the program first, the address last); true when it
    started. */
using LinkLauncher = std::function<bool (const juce::StringArray& arguments)>;

/** Puts another launcher in place of the desktop's (an empty one restores it) and returns the
    one it replaces; tests record the links this way instead of opening them. Message thread. */
LinkLauncher setLinkLauncher (LinkLauncher launcher);
