#pragma once

#include <juce_core/juce_core.h>

/** Whether an address may be handed to the desktop: https: and mailto: only, no control
    characters and no white space. */
bool isOpenableLink (const juce::String& address);

/** Opens a web page or a mail link with the desktop's default application: on Linux `xdg-open`
    started with an argument list (no shell reads the address). False when the address is not
    openable or nothing could be started. Message thread. */
bool openExternalLink (const juce::String& address);
