#pragma once

#include "core/ParamManager.h"
#include "core/SettingsFileChange.h"
#include "platform/FileTime.h"
#include "core/UndoHistory.h"
#include "platform/RecursiveMutex.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The thread-safe front of the product's ParamManager that processor, editor, dialogs and the
    learn controller share: values and gestures with undo recording, the undo history, host index
    remapping, and the keys of the product settings document with the snap-map overrides.

    Everything about values, gestures and the history runs under `lock` (recursive, so one
    operation may call another and a caller holding it may call any). A caller that reads or
    changes the ParamManager directly takes `lock` around that access itself.

    The settings operations take the document's own process-wide locks instead and never `lock`;
    lock order: `lock` before productSettingsFileLock, productSettingsAccessLock before
    productSettingsFileLock. */
class ParamController
{
public:
    /** Takes ownership of the manager; settingsFileName names the product settings file in the
        maker's data folder. Reads no file. */
    ParamController (std::unique_ptr<ParamManager> manager, const juce::String& settingsFileName);
    ~ParamController();

    //==============================================================================
    /** Start of an edit gesture on one parameter (mouse down on a control): records the value
        the gesture starts from. */
    void beginChangeGesture (int index);

    /** Sets one parameter from a normalised value, always marking it changed (0xFFFF); outside a
        gesture the change is recorded in the undo history. */
    void setNormalisedValue (int index, float normalised);

    /** End of the gesture; a gesture that ended where it began leaves no undo step. */
    void endChangeGesture (int index);

    /** One gesture over two parameters that a single handle moves together: both values it
        starts from go into one undo step, so one undo takes the whole drag back. */
    void beginChangeGesture (int firstIndex, int secondIndex);

    /** End of a two-parameter gesture; when neither value moved it leaves no undo step. */
    void endChangeGesture (int firstIndex, int secondIndex);

    /** A value written by the host (automation, the host's own controls), on any thread and
        often the audio thread: stored atomically and marked changed (0xFFFF) when it differs,
        without `lock` and without an undo step. Never waits and never allocates. True when the
        value changed. */
    bool setNormalisedValueFromHost (int index, float normalised) noexcept;

    /** Installs a host index remap: entry i is the parameter index of host position i. */
    void setHostIndexRemap (const std::vector<int32_t>& remap);
    bool isHostIndexRemapActive() const noexcept { return hostIndexRemapActive; }

    /** Host position to parameter index and back; the identity while no remap is in force. */
    int getParamIndexForHost (int hostIndex) const noexcept;
    int getHostIndexForParam (int paramIndex) const noexcept;

    //==============================================================================
    /** Undoes the newest undoable step; false when nothing was undone (also while recording is
        off). */
    bool undo();

    /** Redoes the next redoable step; false when nothing was redone. */
    bool redo();

    /** The text shown for a step on the undo and redo controls. */
    juce::String getUndoDescription (const UndoStep& step) const;

    /** Whether undo / redo is offered, and the texts of the steps they would apply (empty when
        not offered). */
    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoText() const;
    juce::String getRedoText() const;

    /** Records, as a step of the given type (2 to 7), the state that an operation is about to
        overwrite: the current slot, all values with the preset's name and custom settings, the
        active A/B record, the record a copy overwrites, or the preset's name. Nothing while
        recording is off. The preset and A/B operations call it before they change anything. */
    void recordUndoStep (int type);

    /** Forgets the history of a deleted user preset; returns the slot to select afterwards. */
    int pruneUndoForDeletedPreset (int deletedSlot);

    /** The millisecond counter that stamps undo steps (JUCE's millisecond counter unless a test
        gives another). */
    void setMillisecondClock (std::function<uint32_t()> clock);

    //==============================================================================
    // Presets and the A/B states. Each operation holds `lock` for its whole run and records at
    // most one undo step; those that touch the user presets in the settings file also hold
    // productSettingsFileLock, taken after `lock`. Failures to store are reported by a false
    // result and change nothing.

    /** Makes a slot current: the edits of the slot that was current stay in it. A partial preset
        whose custom settings the live ones cannot take (ParamManager::takeCustomSettings) is not
        made current: nothing changes and nothing is recorded. */
    void selectPreset (int slot);

    /** Steps to the next / previous factory slot or user slot in use; false when there is none
        or it is refused as by selectPreset (nothing changes and nothing is recorded). */
    bool selectNextPreset();
    bool selectPreviousPreset();

    /** Discards the edits of the current preset: a factory preset returns to its factory values,
        a user preset (and a stored default preset) to what the settings file holds. */
    void revertPreset();

    /** Writes the live state over the current preset's entry. */
    bool saveUserPreset();

    /** Writes the live state over the user preset of slot, which must be current, under name (as
        acceptablePresetName takes it; a name it refuses leaves the preset's own). A new name is
        shown, and is one undo step, only once the entry holding it is written. False, changing
        nothing, for any other slot or when the entry could not be written. */
    bool overwriteUserPreset (int slot, const juce::String& name);

    /** Stores the live state as a new user preset named name in the user slot given (found with
        findFreeUserPresetSlot) and makes it current; when another instance or program has
        stored a preset in that slot since, in the first user slot free in the file under its
        lock (the new preset is then the current one). False, changing nothing, for a slot
        outside the user slots or when the entry could not be written (getParamManager().storeFault
        tells why). */
    bool saveAsUserPreset (int slot, const juce::String& name);

    /** Stores the live state as the default preset (slot 0) and makes it current. */
    bool overwriteFactoryPreset();

    /** Gives the default preset its factory values again and deletes the stored one. */
    bool revertFactoryPreset();

    /** Deletes the current user preset and returns to the preset that was current before it
        (the default preset when none is known); its undo steps are forgotten. False for a factory
        preset or when the settings file could not be changed. */
    bool deleteUserPreset();

    /** Renames a slot (the default preset only once a preset has been selected) to a name
        acceptablePresetName accepts; any other name changes nothing. */
    void renamePreset (int slot, const juce::String& name);

    /** The slot's name; "N/A" when it is empty or the slot does not exist. */
    juce::String getPresetName (int slot) const;

    /** True when any slot, factory or user, in use or not, has this name. */
    bool presetNameExists (const juce::String& name, bool ignoreCase) const;

    /** The one rule for a preset's name, whatever gives it (the name dialogs, a pasted or shared
        text, a host state, a host's rename): PresetNameRule::accepted (trimmed, runs of blanks
        folded, not empty, within the rule), and no slot's name in any letter case. ownSlot's
        preset may keep exactly its own name, also one stored before this rule. Returns the name
        to store, or an empty string when refused. */
    juce::String acceptablePresetName (const juce::String& proposed, int ownSlot = -1) const;

    /** The first user slot without a stored preset in the settings file, -1 when there is none. */
    int findFreeUserPresetSlot();

    /** Reads every preset stored in the settings file into its slot, so user presets saved in
        earlier sessions are listed and the stored default preset is in force. The product's
        construction calls it once. Returns how many were read, -1 when the file is there but
        cannot be read (see isSettingsFileUnreadable). */
    int loadStoredPresets();

    /** Brings the user presets in line with the settings file when another instance or program
        changed it since this instance last looked (ParamManager::followStoredPresets). Never
        waits for a lock: while an operation holds one it does nothing, and a later call follows.
        True when a preset slot changed. */
    bool followStoredPresets();

    /** True once the settings file was found unreadable (it does not parse, or has another
        root) when presets were read or a preset write failed. Its presets are then not listed,
        and nothing is written over it: the user is to be told. */
    bool isSettingsFileUnreadable() const { return settingsFileUnreadable; }

    /** The copy kept beside the unreadable settings file; a null File when none could be made. */
    juce::File getUnreadableSettingsCopy() const;

    /** Switches to the A or the B record; the record left keeps the live state. */
    void selectA();
    void selectB();

    /** Copies one record over the other; afterwards they no longer follow the live values
        together. */
    void copyAToB();
    void copyBToA();

    //==============================================================================
    // The whole state as one unit.

    /** Adds the state element's attributes to element: one per parameter that is saved (its value
        text, by id, in parameter order), then one per live custom setting. */
    void writeCurrentValuesToXml (juce::XmlElement& element) const;

    /** Applies a state element, or a partial one ("_Partial_"), as one undo step. Parameters the
        element does not name keep their values, or with resetUnlisted take their reset values
        (unless the element is partial or they are not saved). False, changing and recording
        nothing, when the live custom settings cannot take the element's. */
    bool applyPresetXml (const juce::XmlElement& element, bool resetUnlisted);

    /** State from outside (a restored host state, a pasted or shared text): applyPresetXml, and
        when the element carries a `_preset_name` that acceptablePresetName accepts, the applied
        state becomes a new user preset of that name in the first free user slot. Returns that
        slot, or -1 when no preset was made (the values are applied either way, unless
        applyPresetXml refuses them). The caller checks the element's tag. */
    int applyStateXml (const juce::XmlElement& element, bool resetUnlisted);

    /** The preset a state named that could not be stored (the settings file stayed locked, could
        not be written ...), with why: the user is to be told. Taken once; an empty name when
        there is none. */
    struct UnsavedStatePreset
    {
        juce::String name;
        SettingsFileFault fault = SettingsFileFault::none;
    };

    UnsavedStatePreset takeUnsavedStatePreset();

    /** The preset bookkeeping back to the factory state, before a host state is applied: the
        slots become their reference records, slot 0 is current, every parameter takes slot 0's
        value (forced, so every parameter is marked changed) and default, the custom settings
        become slot 0's and both A/B records copies of slot 0, linked, A active. Records no undo
        step. */
    void resetToFactoryState();

    /** Copies the live values and custom settings into a record sized for the parameters. */
    void captureValuesInto (PresetSlot& snapshot) const;

    /** Applies the parameters present in a record (all of them unless it is partial) as one undo
        step; false as applyPresetXml. */
    bool applyValuesWithUndo (const PresetSlot& record);

    //==============================================================================
    /** Reads a key of the product settings document: true when section holds key, or else
        fallbackKey; out receives its value. On false, out is left as it was. */
    bool getSetting (const juce::String& section, const juce::String& key, const juce::String& fallbackKey, juce::String& out);

    /** Stores a key and writes the file, unless it already holds that value. The file is read
        again under its lock, which other processes respect too, and the one key is changed in
        what it holds then. A write that could not be made is kept for takeSettingFault. */
    void setSetting (const juce::String& section, const juce::String& key, const juce::String& value);

    /** As setSetting for a value nobody asked to save (a default written the first time): it is
        written only when the file's locks are free this moment, and a failure is not kept for
        takeSettingFault. A later call stores it. */
    void storeDefaultSetting (const juce::String& section, const juce::String& key, const juce::String& value);

    /** Makes the parsed document reflect the file when the file changed since it was loaded.
        The caller holds productSettingsAccessLock. */
    void reloadSettingsDocument();

    /** Gives a parameter its snap map, a "snap" entry of the settings file for the parameter
        taking precedence when allowOverride. The entries are read when the document is
        (re)loaded and kept per parameter, so that this never touches a file after the first
        call and never waits on a lock held across file I/O. */
    void setSnapMapFromSettings (int index, const juce::String& snapMap, bool allowOverride);

    /** Writes each parameter's snap map into "snap" where the file has no entry for it yet. */
    void exportSnapMapsToSettings();

    juce::String getSettingsFilePath() const;
    juce::String getSettingsFileName() const { return settingsFileName; }

    /** Why the last setting that could not be written was not (the file would have grown past
        what its reader accepts, the write failed, the file stayed locked), once: the user is to
        be told. none when every setting since the last call was written. A file that cannot be
        read is told of by isSettingsFileUnreadable instead. */
    SettingsFileFault takeSettingFault() noexcept { return settingFault.exchange (SettingsFileFault::none); }
    /** setSetting, but true, keeping no fault, when a lock that was taken refused it. */
    bool setSettingUnlessLocked (const juce::String& section, const juce::String& key, const juce::String& value)
    {
        return refusedForLockAlone (settingFault, [&] { setSetting (section, key, value); });
    }

    //==============================================================================
    /** The parameters, slots and records; take getLock() around any direct use. */
    ParamManager& getParamManager() noexcept { return *paramManager; }
    const ParamManager& getParamManager() const noexcept { return *paramManager; }
    RecursiveMutex& getLock() noexcept { return lock; }

    int getParameterCount() const noexcept { return parameterCount; }

    /** The live state equals the inactive A/B record, as last stored by an operation. */
    bool isAbEqual() const noexcept { return abEqual; }

    /** The live values differ from the current preset, as last stored by an operation. */
    bool isPresetModified() const noexcept { return presetModified; }

    /** True once after a step was added to or taken from the history. */
    bool testAndClearHistoryChanged() noexcept { return historyChanged.exchange (false); }

    bool isUndoEnabled() const noexcept { return undoEnabled; }
    void setUndoEnabled (bool shouldBeEnabled) noexcept { undoEnabled = shouldBeEnabled; }

    bool isGestureActive (int index) const;

    /** The history itself (positions for the editor and tests); use under getLock(). */
    const UndoHistory& getUndoHistory() const noexcept { return undoHistory; }

    /** The productSettingsChangeCounter value the editor last acted on. */
    std::atomic<int32_t> settingsChangeSeen { 0 };

    /** The sample rate of the last preparation, compared and stored by the processor. */
    std::atomic<double> lastSampleRate { 0.0 };

private:
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < parameterCount; }
    uint32_t now() const { return clock(); }

    UndoStep makeCounterStep (const UndoStep& step) const;

    /** The step recordUndoStep would push, made before an operation that may be refused and
        pushed (pushUndoStep) only once it has succeeded, so that a refusal leaves the history
        as it was, its redoable steps included. */
    UndoStep makeUndoStep (int type) const;
    void pushUndoStep (const UndoStep& step);

    /** False, changing nothing, when the live custom settings cannot take the step's. */
    bool applyUndoStep (const UndoStep& step);
    void renameCurrentPreset (const juce::String& name);

    /** Captures the live state, then makes the A (false) or B (true) record the live one. */
    bool switchToRecord (bool toB);

    /** Captures the live state and makes slot current, applied as a preset selection applies it
        or, with everyParameter, to every parameter whatever its flags. False, with no slot made
        current and no value changed, when the live custom settings cannot take the slot's. */
    bool makeSlotCurrent (int slot, bool everyParameter = false);

    /** The current preset back to its stored state (the settings file at filePath for user
        presets and a stored default preset). Under `lock`; a read, without the file's lock. */
    void revertCurrentSlot (const juce::String& filePath);

    bool selectAdjacentPreset (int direction);
    void copyRecord (bool toB);
    void refreshMarks();

    /** Applies the newest undoable (backwards) or the next redoable step and puts its counter-step
        in its place. */
    bool runHistoryStep (bool backwards);

    /** Rebuilds the per-parameter snap overrides from the document. The caller holds
        productSettingsAccessLock; with mayLoad a missing document is loaded first. */
    void refreshSnapOverrides (bool mayLoad);

    /** The reload; evenWhenUnchanged reads the file's bytes although its time is the one last
        read, and keeps the document when they are the bytes it was read from. The caller holds
        productSettingsAccessLock. */
    void readSettingsFile (bool evenWhenUnchanged);

    /** Writes the document; with noteFault a failure is noted for takeSettingFault. */
    bool writeSettingsDocument (bool noteFault = true);

    void writeSetting (const juce::String& section, const juce::String& key, const juce::String& value, bool userAsked);

    /** With change, adds a "snap" entry for every parameter with snap values that the document
        has none for, true when it added one; without, only tells whether one is missing. */
    bool addMissingSnapEntries (juce::XmlElement& document, bool change) const;

    /** After presets were read, or a write of them failed: notes whether the settings file can be
        read, keeping a copy of it when not. Returns false, for the failed operation. */
    bool noteSettingsFileState (const juce::String& filePath, bool readable);

    /** ParamManager::followStoredPresets on the file at filePath, whatever its identity. */
    bool readStoredPresetsAgain (const juce::String& filePath);

    /** After a store operation failed: noteSettingsFileState by the store's reason; a list found
        out of date is read again. */
    bool noteStoreFailure (const juce::String& filePath);

    std::unique_ptr<ParamManager> paramManager;
    const int parameterCount;
    mutable RecursiveMutex lock;
    const juce::String settingsFileName;
    juce::String settingsFilePath; // guarded by productSettingsAccessLock
    std::atomic<bool> settingsFileUnreadable { false };
    std::atomic<SettingsFileFault> settingFault { SettingsFileFault::none };
    juce::File unreadableSettingsCopy; // guarded by lock
    UnsavedStatePreset unsavedStatePreset; // guarded by lock
    SettingsFileIdentity followedFile;  // guarded by lock: the file the presets were last read from
    std::atomic<bool> abEqual { false };
    std::atomic<bool> presetModified { false };
    std::vector<bool> gestureActive;
    std::atomic<bool> historyChanged { false };
    UndoHistory undoHistory;
    std::atomic<bool> undoEnabled { true };
    bool hostIndexRemapActive = false;
    std::vector<int32_t> hostToParamIndex;
    std::vector<int32_t> paramToHostIndex;
    std::function<uint32_t()> clock;

    // Snap-map entries of the settings document per parameter, as of snapOverridesCounter
    // (-1: not read yet). snapOverrideLock is held only to copy or swap them, never across I/O.
    RecursiveMutex snapOverrideLock;
    std::vector<juce::String> snapOverrideTexts;
    std::vector<char> hasSnapOverride;
    std::atomic<int32_t> snapOverridesCounter { -1 };

    JUCE_DECLARE_NON_COPYABLE (ParamController)
};
