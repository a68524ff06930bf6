#pragma once

#include <juce_core/juce_core.h>

/** What a preset name may hold: at most 32 characters, all from a small set that needs no
    escaping in an XML attribute. Name fields restrict their input with the same two values
    (juce::TextEditor::setInputRestrictions (maxLength, allowedCharacters)). */
struct PresetNameRule
{
    static constexpr int maxLength = 32;
    static constexpr const char* allowedCharacters =
        "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";

    /** A name given by the user or the host (a name field, a pasted or shared text, a host state
        or rename) as it is kept: trimmed, each run of blanks read as one, as the reader of stored
        names reads it (cleaned), so that the name comes back unchanged in the next session. Empty
        when the rule refuses it: nothing left, a character outside the set, or more than
        maxLength characters. */
    static juce::String accepted (const juce::String& proposed)
    {
        const auto trimmed = proposed.trim();

        if (! trimmed.containsOnly (allowedCharacters))
            return {};

        // Two more than the rule allows tell a longer name from one that only fits.
        const auto name = folded (trimmed, maxLength + 2);
        return name.length() <= maxLength ? name : juce::String();
    }

    /** A name from a file as the rule admits it: each run of characters outside the set (tabs
        and line breaks too) read as one blank, trimmed, cut to maxLength. Empty when nothing of
        it is left. */
    static juce::String cleaned (const juce::String& stored)
    {
        return folded (stored, maxLength);
    }

private:
    /** Each run of blanks and characters outside the set as one blank, none at either end; at
        most limit characters (a stored text can be long). */
    static juce::String folded (const juce::String& text, int limit)
    {
        juce::String result;
        int length = 0;
        bool gap = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty() && length < limit;)
        {
            const auto c = p.getAndAdvance();

            if (c == ' ' || juce::CharPointer_ASCII (allowedCharacters).indexOf (c) < 0)
            {
                gap = true;
                continue;
            }

            if (gap && length > 0)
            {
                // A blank in the last place would be cut off as the end of the text.
                if (length + 1 == limit)
                    break;

                result << ' ';
                ++length;
            }

            result << juce::String::charToString (c);
            ++length;
            gap = false;
        }

        return result;
    }
};
