/*
 * Holds the values of one preset and checks that custom settings are small enough to be stored.
 * The copy constructor and assignment share copyFrom(), so both carry the same members, and a read
 * outside the values gives 0.
 */
#include "core/PresetSlot.h"

#include "core/SafeXml.h"

bool customSettingsFit (const CustomSettings& settings, const CustomSettings& changes)
{
    size_t total = 0;

    const auto add = [&total] (const juce::String& key, const juce::String& value)
    {
        const auto bytes = SafeXml::writtenAttributeBytes (key, value);
        total += bytes;
        const auto nameBytes = key.getNumBytesAsUTF8() + 4; // a blank, the name, ="
        return bytes - nameBytes <= SafeXml::maxCustomValueBytes;
    };

    // A key that changes also holds is skipped here and counted once below, with its new value.
    for (const auto& [key, value] : settings)
        if (changes.count (key) == 0 && ! add (key, value))
            return false;

    for (const auto& [key, value] : changes)
        if (! add (key, value))
            return false;

    return total <= SafeXml::maxCustomSettingsBytes;
}

// A negative count would wrap to a huge size_t, so -1 makes an empty slot, just as 0 does.
PresetSlot::PresetSlot (int count)
    : values ((size_t) juce::jmax (0, count), 0.0)
    , present ((size_t) juce::jmax (0, count), false)
    , defaults ((size_t) juce::jmax (0, count), 0.0)
    , valueCount (juce::jmax (0, count))
{
}

PresetSlot::PresetSlot (const PresetSlot& other)
{
    copyFrom (other);
}

PresetSlot& PresetSlot::operator= (const PresetSlot& other)
{
    if (this != &other)
        copyFrom (other);

    return *this;
}

// The partial mark is left as it is: false in a newly constructed copy, its former value in an
// assigned one.
void PresetSlot::copyFrom (const PresetSlot& other)
{
    customSettings = other.customSettings;
    name = other.name;
    values = other.values;
    present = other.present;
    defaults = other.defaults;
    valueCount = other.valueCount;
    changed = other.changed;
    used = other.used;
}

double PresetSlot::getValue (int i) const noexcept
{
    // The vectors are public and can be resized apart from valueCount, so both bounds are checked.
    return i >= 0 && i < valueCount && (size_t) i < values.size() ? values[(size_t) i] : 0.0;
}

double PresetSlot::getDefault (int i) const noexcept
{
    return i >= 0 && i < valueCount && (size_t) i < defaults.size() ? defaults[(size_t) i] : 0.0;
}
