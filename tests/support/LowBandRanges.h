#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** Ranges of the LOW band that a state brings with a custom EQ model, for the tests of states
    that change them: wider than the standard ones, narrower, or the standard ones (no keys). */
namespace lowBandRanges
{
struct Ranges
{
    const char* name;
    const char *gainMin, *gainMax, *freqMin, *freqMax; // nullptr: no such key
};

inline const Ranges standard { "standard", nullptr, nullptr, nullptr, nullptr };
inline const Ranges wide { "wide", "-30", "30", "10", "40000" };
inline const Ranges narrow { "narrow", "-6", "6", "100", "300" };

/** Writes the ranges into a state element as the model's custom keys, removing the keys a range
    does not have. */
inline void writeInto (juce::XmlElement& state, const Ranges& ranges, const juce::String& model)
{
    for (const auto& [suffix, text] : { std::pair { "_GAIN_MIN", ranges.gainMin }, std::pair { "_GAIN_MAX", ranges.gainMax },
                                        std::pair { "_FREQ_MIN", ranges.freqMin }, std::pair { "_FREQ_MAX", ranges.freqMax } })
    {
        const juce::String key = "CUSTOM_MODEL_" + model + "_LOW" + suffix;

        if (text != nullptr)
            state.setAttribute (key, text);
        else
            state.removeAttribute (key);
    }
}
} // namespace lowBandRanges
