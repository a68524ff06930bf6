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
};
