#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** Custom settings travel with presets as key/value texts, in key order. */
using CustomSettings = std::map<juce::String, juce::String>;

/** True when the settings, with changes' values in place of theirs, stay within what the writers
    may carry (SafeXml::maxCustomValueBytes for each value, SafeXml::maxCustomSettingsBytes for
    all of them, as written): a state or preset holding them is then read back whole. */
bool customSettingsFit (const CustomSettings& settings, const CustomSettings& changes = {});

/** One preset record: a slot, a stored reference copy, an A/B record or a snapshot. */
struct PresetSlot
{
    /** Empty name and settings, count values and defaults of 0, no parameter present, no marks. */
    explicit PresetSlot (int count = 0);

    /** Copying takes the custom settings, name, values, present bits, defaults and the changed
        and used marks; the partial mark belongs to the record and is not copied. */
    PresetSlot (const PresetSlot& other);
    PresetSlot& operator= (const PresetSlot& other);

    /** Value i, or 0 beyond valueCount. */
    double getValue (int i) const noexcept;

    /** Default i, or 0 beyond valueCount. */
    double getDefault (int i) const noexcept;

    CustomSettings customSettings;
    juce::String name;
    std::vector<double> values;
    std::vector<bool> present;
    std::vector<double> defaults;
    int valueCount = 0;
    bool changed = false;
    bool used = false;
    bool partial = false;

private:
    void copyFrom (const PresetSlot& other);
};
