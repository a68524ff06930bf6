#pragma once

#include <juce_core/juce_core.h>

/** The system clipboard's text for a paste, read from the clipboard alone.

    On Linux the framework's own read falls back to the primary selection (whatever was last
    selected, often an older copy) when the clipboard has no owner or gives nothing, and it cannot
    take a large text, which arrives in pieces: a paste would then apply a stale state. This reader
    asks only the CLIPBOARD selection, only for UTF-8 text, waits a bounded time, and takes nothing
    larger than a limit. */
namespace ClipboardReader
{
enum class Outcome
{
    text,       ///< the clipboard's text, in full
    noOwner,    ///< nothing on the clipboard
    unreadable, ///< no display, no answer in time, or no UTF-8 text offered
    tooLarge    ///< more than the limit, or sent in pieces
};

struct Result
{
    Outcome outcome = Outcome::unreadable;
    juce::String text; ///< empty unless outcome is text
};

/** How long the clipboard's owner has to answer. */
constexpr int answerTimeoutMs = 300;

/** Reads the clipboard's text, at most maxBytes of UTF-8. Message thread only: a text this
    process owns comes from the framework's copy of it, which that thread alone may read. */
Result readText (size_t maxBytes);
} // namespace ClipboardReader
