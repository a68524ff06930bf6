#pragma once

#include "core/ParamList.h"
#include "core/PresetSlot.h"

#include <set>

/** The product's parameter list with everything presets need: the preset slots and their stored
    reference copies, the A and B comparison records, the custom settings that travel with
    presets, and the marks that the editor polls. It has no lock: every caller holds the parameter
    controller's lock. */
class ParamManager : public ParamList
{
public:
    ParamManager (int parameterCount = 36, int factorySlotCount = 22, int userSlotCount = 20);

    /** Builds the slot list and the reference list: factoryCount + userCount records each. */
    void createPresetSlots();

    /** The number that addresses a slot in preset elements: slot + 1 for a factory slot,
        1000 and up for the user slots; -1 for no slot. */
    int getPresetNumber (int slot) const noexcept;

    /** The slot a preset number addresses (1000 and up: the user slots; below: number - 1), or
        -1 when it addresses none. */
    int getSlotForPresetNumber (int number) const noexcept;

    /** Stores the live values into the current slot and into the active record, or into both
        records while they are linked. */
    void captureValues();

    /** Makes a record's values and defaults the live ones, leaving parameters flagged 0x100. */
    void applyPresetSlot (const PresetSlot& slot);

    /** Makes a record's values the live ones, for every parameter, without defaults. */
    void applyValues (const PresetSlot& slot);

    /** Resets the current slot from its reference record and applies it to every parameter. */
    void restoreFactoryPreset();

    /** True when the live state equals the inactive A/B record. */
    bool abStatesEqual() const;

    /** True when the live state or the slot's name differs from the current slot's reference. */
    bool isPresetModified() const;

    /** The live custom setting of key, or an empty text when there is none. */
    const juce::String& getCustomSetting (const juce::String& key) const;

    /** Writes a record's values as attributes named by the parameter ids (their value texts),
        its custom settings, and with withLogical a child "logical" holding the exact numbers. */
    void writePresetValues (const PresetSlot& slot, juce::XmlElement& element, bool withLogical) const;

    /** Reads a preset element into a record: by id, then the "logical" child, then the short
        name; "_Partial_" marks a partial element. Unreadable values are read as far as they go. */
    void applyPresetElement (PresetSlot& slot, const juce::XmlElement& element) const;

    std::set<juce::String> customKeys;
    CustomSettings customSettings;
    CustomSettings defaultCustomSettings;
    std::vector<PresetSlot> slots;
    std::vector<PresetSlot> referenceSlots;
    int factoryCount;
    int userCount;
    int currentSlot = 0;
    bool presetSelected = false;
    PresetSlot recordA;
    PresetSlot recordB;
    bool bActive = false;
    bool linked = true;
    bool namesChanged = false;
    bool currentSlotChanged = true;

private:
    void captureInto (PresetSlot& record) const;
    void applyRecord (const PresetSlot& slot, bool respectPresetFlag, bool withDefaults);
    bool liveStateEquals (const PresetSlot& record) const;
};
