#pragma once

#include "core/ParamList.h"
#include "core/PresetSlot.h"
#include "core/SettingsFileChange.h"

#include <atomic>
#include <functional>
#include <map>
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

    /** Makes a record's values and defaults the live ones, leaving parameters flagged 0x100.
        False, changing nothing, when takeCustomSettings refuses the record's custom settings. */
    bool applyPresetSlot (const PresetSlot& slot);

    /** Makes a record's values the live ones, for every parameter, without defaults; false as
        applyPresetSlot. */
    bool applyValues (const PresetSlot& slot);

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

    /** Stores the live values and custom settings into a record (its changed mark set where a
        value differs; every parameter marked present). */
    void captureInto (PresetSlot& record) const;

    /** Every parameter, whatever its flags, takes the record's value (forced) and default; the
        live custom settings become the record's. False as applyPresetSlot. */
    bool applySlotWithDefaults (const PresetSlot& slot);

    /** Whether the live custom settings could take settings: in place of theirs, or with merge
        written over them (other keys stay). Not when the result would be more than a state may
        carry (customSettingsFit): a state or preset saved from it would not read back whole. */
    bool canTakeCustomSettings (const CustomSettings& settings, bool merge) const;

    /** The one way the live custom settings change, so that they never outgrow what a state
        carries: as canTakeCustomSettings tells, or false, changing nothing and raising
        customSettingsRefused. Operations that set values too call it before them. */
    bool takeCustomSettings (const CustomSettings& settings, bool merge);

    /** Ranges that follow the state: a custom EQ model gives the band controls ranges of its own,
        so their ranges depend on the model parameter (`drivingParameter`) and on the custom
        settings. The owner installs the rule that sets them (nullptr removes it). It runs under
        the controller's lock wherever values or custom settings are applied as a whole and after
        an edit of the driving parameter, so that a value set next, on any thread, is read within
        the ranges of the state just put in force. */
    void setRangeRule (int drivingParameter, std::function<void()> rule);

    /** Runs the range rule: values or custom settings were applied as a whole. */
    void followRanges();

    /** Runs the range rule when index is its driving parameter. */
    void followRangesAfterEdit (int index);

    //==============================================================================
    // The user-preset store: one "preset" entry per stored preset under "presets" in the product
    // settings file, addressed by preset number. Each operation parses the file afresh and writes
    // it back whole; filePath is the file's full path. Callers hold productSettingsFileLock; every
    // change also takes the lock that other processes respect (ScopedProductSettingsChange), and
    // a failure leaves its reason in storeFault.

    /** Stores the live values in the current slot and writes its entry. False when nothing could
        be written (no data folder, a file that does not parse, a failed write); the slot's used
        mark and stored state then stay as they were. */
    bool saveUserPreset (const juce::String& filePath);

    /** Writes record as the entry of slot (reviving its deleted entry, or adding one) and touches
        no slot. False when nothing was written (storeFault tells why). */
    bool writeUserPresetEntry (const juce::String& filePath, int slot, const PresetSlot& record) const;

    /** As writeUserPresetEntry for a new user preset: into slot when it is free in the file as the
        file is under its lock, otherwise into the first user slot free there. Returns the slot
        written, or -1 when nothing was (storeFault tells why; noFreeSlot when every user slot is
        taken). */
    int writeNewUserPresetEntry (const juce::String& filePath, int slot, const PresetSlot& record) const;

    /** Resets the current slot to its stored state, reads its live entry when the file has one
        and applies the slot to every parameter. True when an entry was read. */
    bool loadUserPreset (const juce::String& filePath);

    /** Reads every live entry of the file into its slot (the user presets and the user's versions
        of factory presets), applying the current slot when it received one. Returns how many
        slots were read, -1 when the file is there but cannot be read. */
    int loadStoredPresets (const juce::String& filePath);

    /** Brings the user slots in line with the file as other instances and programs left it: a
        slot whose entry was deleted becomes empty, a new or changed entry is read into its slot.
        Slots whose entries are as this instance read or wrote them keep their edits, and the
        live values stay as they are. True when a slot changed. Reads without any lock: the file
        is always replaced whole. */
    bool followStoredPresets (const juce::String& filePath);

    /** After an entry of slot was written: the slot is marked used, and a user slot keeps its
        contents as its stored state. */
    void noteUserPresetStored (int slot);

    /** Marks the entry of slot deleted. False when the file could not be read or written; true
        also when it holds no entry for the slot. */
    bool markUserPresetDeleted (const juce::String& filePath, int slot);

    /** The first user slot without a live entry in the file, or -1 when every one is taken. */
    int findFreeUserPresetSlot (const juce::String& filePath) const;

    /** Why the last writeUserPresetEntry, writeNewUserPresetEntry or markUserPresetDeleted
        wrote nothing; none after one that succeeded. */
    mutable SettingsFileFault storeFault = SettingsFileFault::none;

    /** Raised when takeCustomSettings refused settings; the editor tells the user and clears it. */
    std::atomic<bool> customSettingsRefused { false };

    std::set<juce::String> customKeys;
    /** The live custom settings; the product changes them through takeCustomSettings only. */
    CustomSettings customSettings;
    CustomSettings defaultCustomSettings;
    std::vector<PresetSlot> slots;
    std::vector<PresetSlot> referenceSlots;
    int factoryCount;
    int userCount;
    /** Atomic so that the host may ask for its current program from any thread without the
        controller's lock; written only under it. */
    std::atomic<int> currentSlot { 0 };
    bool presetSelected = false;
    PresetSlot recordA;
    PresetSlot recordB;
    bool bActive = false;
    bool linked = true;
    bool namesChanged = false;
    bool currentSlotChanged = true;
    /** The default preset (slot 0) holds the user's own version from the file. Its used mark
        cannot tell: as a factory slot it is marked in use from construction on. */
    bool defaultStored = false;

private:
    SettingsFileFault writeEntry (const juce::String& filePath, int& slot, const PresetSlot& record, bool intoFreeSlot) const;
    SettingsFileFault markEntryDeleted (const juce::String& filePath, int slot) const;

    /** Reads an entry into a slot that starts from its stored state; a user slot's entry becomes
        its stored state too. */
    void readEntryIntoSlot (int slot, const juce::XmlElement& entry);

    /** The name an entry's stored name is shown under: cleaned by PresetNameRule (a blank one
        gives the slot's own empty name), and one that another slot has in any letter case, as
        the add dialog would refuse it, numbered " (2)", " (3)"... The file keeps what it holds
        until the slot is saved. */
    juce::String resolveStoredName (int slot, const juce::String& stored);

    /** A user slot's stored state as built at construction, before any entry was read into it. */
    const PresetSlot& getEmptyUserSlot (int slot);

    bool applyRecord (const PresetSlot& slot, bool respectPresetFlag, bool withDefaults);
    bool liveStateEquals (const PresetSlot& record) const;

    /** True when the live entry of a user slot in presets (none counts too) is the one this
        instance last read or wrote for it; always for the default and factory presets. */
    bool entryIsAsRead (const juce::XmlElement* presets, int slot) const;
    uint64_t getEntryStamp (int slot) const;

    std::map<int, PresetSlot> emptyUserSlots;

    /** Per user slot, the stamp of the entry this instance last read or wrote (none: no entry). */
    mutable std::map<int, uint64_t> entryStamps;

    std::function<void()> rangeRule;
    int rangeRuleDriver = -1;
};
