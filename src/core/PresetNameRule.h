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

    /** True when name has at most maxLength characters, all of them allowed (the empty name
        too). */
    static bool isValid (const juce::String& name)
    {
        return name.length() <= maxLength && name.containsOnly (allowedCharacters);
    }

    /** A name from a file as the rule admits it: each run of characters outside the set (tabs
        and line breaks too) read as one blank, trimmed, cut to maxLength. Empty when nothing of
        it is left. */
    static juce::String cleaned (const juce::String& stored)
    {
        juce::String result;
        bool gap = false;

        for (auto p = stored.getCharPointer(); ! p.isEmpty() && result.length() < maxLength;)
        {
            const auto c = p.getAndAdvance();

            if (c == ' ' || juce::CharPointer_ASCII (allowedCharacters).indexOf (c) < 0)
            {
                gap = true;
                continue;
            }

            if (gap && result.isNotEmpty())
                result << ' ';

            result << juce::String::charToString (c);
            gap = false;
        }

        return result.substring (0, maxLength).trimEnd();
    }
};
