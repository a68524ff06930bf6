// The preset and A/B half of ParamController. Every slot keeps the edits made while it was
// current: the live values are captured into the current slot before another slot is applied,
// while the slot's reference record keeps the stored preset for revert and the modified mark.
// The A and B records follow the live values the same way; while linked, both follow them.

#include "core/ParamController.h"
#include "core/PresetNameRule.h"

#include "core/MakerDataFolder.h"
#include "core/ProductSettings.h"

namespace
{
bool isValidSlot (const ParamManager& m, int slot)
{
    return slot >= 0 && slot < (int) m.slots.size();
}
} // namespace

//==============================================================================
void ParamController::refreshMarks()
{
    abEqual = paramManager->abStatesEqual();
    presetModified = paramManager->isPresetModified();
}

bool ParamController::makeSlotCurrent (int slot, bool everyParameter)
{
    auto& m = *paramManager;

    // Storing the live state into the current slot and record changes nothing that shows, so it
    // may come before a refusal.
    m.captureValues();

    if (! (everyParameter ? m.applySlotWithDefaults (m.slots[(size_t) slot]) : m.applyPresetSlot (m.slots[(size_t) slot])))
        return false;

    if (m.currentSlot != slot)
    {
        m.currentSlot = slot;
        m.currentSlotChanged = true;
    }

    m.presetSelected = true;
    return true;
}

void ParamController::revertCurrentSlot (const juce::String& filePath)
{
    auto& m = *paramManager;

    // The default preset goes back to the file too when the user stored a version of it.
    const bool stored = m.currentSlot >= m.factoryCount || (m.currentSlot == 0 && isValidSlot (m, 0) && m.slots[0].used);

    if (! stored)
    {
        m.restoreFactoryPreset();
        return;
    }

    // A read: the file is only ever replaced whole, so it waits for no writer.
    m.loadUserPreset (filePath);
}

//==============================================================================
void ParamController::selectPreset (int slot)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (isValidSlot (*paramManager, slot))
    {
        const auto step = makeUndoStep (presetUndoStep);

        if (makeSlotCurrent (slot))
            pushUndoStep (step);
    }

    refreshMarks();
}

bool ParamController::selectAdjacentPreset (int direction)
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;
    int chosen = -1;

    for (int slot = m.currentSlot + direction; isValidSlot (m, slot); slot += direction)
    {
        if (slot < m.factoryCount || m.slots[(size_t) slot].used)
        {
            chosen = slot;
            break;
        }
    }

    const auto step = makeUndoStep (presetUndoStep);
    const bool selected = chosen >= 0 && makeSlotCurrent (chosen);

    if (selected)
        pushUndoStep (step);

    refreshMarks();
    return selected;
}

bool ParamController::selectNextPreset()
{
    return selectAdjacentPreset (1);
}

bool ParamController::selectPreviousPreset()
{
    return selectAdjacentPreset (-1);
}

void ParamController::revertPreset()
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto filePath = getSettingsFilePath();

    recordUndoStep (valuesUndoStep);
    revertCurrentSlot (filePath);

    abEqual = paramManager->abStatesEqual();
    presetModified = false;
}

bool ParamController::saveUserPreset()
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto filePath = getSettingsFilePath();
    const RecursiveMutex::ScopedLock fileLock (productSettingsFileLock);

    if (! paramManager->saveUserPreset (filePath))
        return noteStoreFailure (filePath);

    presetModified = false;
    return true;
}

bool ParamController::overwriteUserPreset (int slot, const juce::String& name)
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;

    // A factory preset, or another preset selected meanwhile, is never renamed or saved over.
    if (slot != m.currentSlot || slot < m.factoryCount || ! isValidSlot (m, slot))
        return false;

    auto& target = m.slots[(size_t) slot];
    const auto accepted = acceptablePresetName (name, slot);

    if (accepted.isEmpty() || accepted == target.name)
        return saveUserPreset();

    // The new name goes into the file with the entry and stays only once it is there; its undo
    // step comes with it.
    const auto undoStep = makeUndoStep (renameUndoStep);
    const auto oldName = target.name;
    const bool oldChanged = target.changed;
    target.name = accepted;
    target.changed = true;

    if (! saveUserPreset())
    {
        // A slot read again from the file (another instance changed it) shows what it holds.
        if (m.storeFault != SettingsFileFault::changedElsewhere)
        {
            target.name = oldName;
            target.changed = oldChanged;
        }

        return false;
    }

    pushUndoStep (undoStep);
    m.namesChanged = true;
    return true;
}

bool ParamController::saveAsUserPreset (int slot, const juce::String& name)
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;

    // Only a user slot: anything else would overwrite a factory preset or lie outside the list.
    if (slot < m.factoryCount || ! isValidSlot (m, slot))
        return false;

    const auto accepted = acceptablePresetName (name, slot);

    if (accepted.isEmpty())
        return false;

    const auto filePath = getSettingsFilePath();
    const RecursiveMutex::ScopedLock fileLock (productSettingsFileLock);

    // The entry is written first, so a failed write leaves every slot as it was. Another instance
    // or program may have filled the slot since it was found free: the store then takes the
    // first slot free in the file.
    PresetSlot stored (m.slots[(size_t) slot]);
    m.captureInto (stored);

    if (stored.name != accepted)
    {
        stored.name = accepted;
        stored.changed = true;
    }

    slot = m.writeNewUserPresetEntry (filePath, slot, stored);

    if (slot < 0)
        return noteStoreFailure (filePath);

    m.slots[(size_t) slot] = stored;

    // The preset that was current returns to its stored state; the live state moves to the new
    // preset. Saving into the current slot itself keeps it.
    if (m.currentSlot != slot)
        revertCurrentSlot (filePath);

    makeSlotCurrent (slot, true);
    m.noteUserPresetStored (slot);
    m.namesChanged = true;
    refreshMarks();
    return true;
}

bool ParamController::overwriteFactoryPreset()
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;

    if (m.slots.empty())
        return false;

    const auto filePath = getSettingsFilePath();
    const RecursiveMutex::ScopedLock fileLock (productSettingsFileLock);

    PresetSlot stored (m.slots[0]);
    m.captureInto (stored);

    if (! m.writeUserPresetEntry (filePath, 0, stored))
        return noteStoreFailure (filePath);

    m.slots[0] = stored;
    makeSlotCurrent (0, true);
    m.noteUserPresetStored (0);

    // The live state is the stored default now.
    presetModified = false;
    return true;
}

bool ParamController::revertFactoryPreset()
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;
    const auto filePath = getSettingsFilePath();
    const RecursiveMutex::ScopedLock fileLock (productSettingsFileLock);

    // Deleted first: when the file cannot be changed the stored default stays in force.
    if (! m.markUserPresetDeleted (filePath, 0))
        return noteStoreFailure (filePath);

    recordUndoStep (valuesUndoStep);

    if (! m.slots.empty())
        makeSlotCurrent (0, true);

    m.restoreFactoryPreset();
    refreshMarks();
    return true;
}

bool ParamController::deleteUserPreset()
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;
    const int deleted = m.currentSlot;

    if (deleted < m.factoryCount || ! isValidSlot (m, deleted))
        return false;

    const auto filePath = getSettingsFilePath();
    const RecursiveMutex::ScopedLock fileLock (productSettingsFileLock);

    if (! m.markUserPresetDeleted (filePath, deleted))
        return noteStoreFailure (filePath);

    recordUndoStep (valuesUndoStep);
    revertCurrentSlot (filePath);

    const int next = pruneUndoForDeletedPreset (deleted);

    if (isValidSlot (m, next))
        makeSlotCurrent (next);

    refreshMarks();
    return true;
}

void ParamController::renamePreset (int slot, const juce::String& name)
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;

    // The default preset keeps its name until a preset has been selected.
    if (! isValidSlot (m, slot) || (slot == 0 && ! m.presetSelected))
        return;

    const auto accepted = acceptablePresetName (name, slot);

    if (accepted.isEmpty() || m.slots[(size_t) slot].name == accepted)
        return;

    if (slot == m.currentSlot)
        recordUndoStep (renameUndoStep);

    auto& target = m.slots[(size_t) slot];
    target.name = accepted;
    target.changed = true;
    m.namesChanged = true;
    presetModified = true;
}

juce::String ParamController::getPresetName (int slot) const
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto& m = *paramManager;
    const auto name = isValidSlot (m, slot) ? m.slots[(size_t) slot].name : juce::String();
    return name.isEmpty() ? juce::String ("N/A") : name;
}

bool ParamController::presetNameExists (const juce::String& name, bool ignoreCase) const
{
    const RecursiveMutex::ScopedLock sl (lock);

    for (const auto& slot : paramManager->slots)
        if (ignoreCase ? slot.name.equalsIgnoreCase (name) : slot.name == name)
            return true;

    return false;
}

juce::String ParamController::acceptablePresetName (const juce::String& proposed, int ownSlot) const
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto& slots = paramManager->slots;
    const bool hasOwnSlot = ownSlot >= 0 && ownSlot < (int) slots.size();

    if (hasOwnSlot && proposed == slots[(size_t) ownSlot].name && proposed.isNotEmpty())
        return proposed;

    // Kept as the settings reader will read it back, blanks folded.
    const auto name = PresetNameRule::accepted (proposed);

    if (name.isEmpty())
        return {};

    if (hasOwnSlot && name == slots[(size_t) ownSlot].name)
        return name;

    for (const auto& slot : slots)
        if (slot.name.equalsIgnoreCase (name))
            return {};

    return name;
}

int ParamController::findFreeUserPresetSlot()
{
    // A read, waiting for no writer: the save looks again under the file's lock.
    return paramManager->findFreeUserPresetSlot (getSettingsFilePath());
}

int ParamController::loadStoredPresets()
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto filePath = getSettingsFilePath();

    // Read without the file's lock, so that no writer (another instance waiting for another
    // process) holds up this instance's making: the file is only ever replaced whole. The
    // identity is taken before the read: a change made while it runs is followed later.
    followedFile = SettingsFileIdentity::of (filePath);
    const int count = paramManager->loadStoredPresets (filePath);
    noteSettingsFileState (filePath, count >= 0);
    refreshMarks();
    return count;
}

bool ParamController::followStoredPresets()
{
    // Never waits: an operation in progress (which may be waiting for another process) is left
    // alone, and the next call follows the file.
    const RecursiveMutex::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return false;

    juce::String filePath;
    {
        const RecursiveMutex::ScopedTryLock access (productSettingsAccessLock);

        if (! access.isLocked())
            return false;

        filePath = settingsFilePath;
    }

    // The file is replaced whole on every write, so a new identity tells of any change.
    if (SettingsFileIdentity::of (filePath) == followedFile)
        return false;

    return readStoredPresetsAgain (filePath);
}

bool ParamController::readStoredPresetsAgain (const juce::String& filePath)
{
    const RecursiveMutex::ScopedLock sl (lock);
    followedFile = SettingsFileIdentity::of (filePath);

    if (! paramManager->followStoredPresets (filePath))
        return false;

    refreshMarks();
    return true;
}

bool ParamController::noteSettingsFileState (const juce::String& filePath, bool readable)
{
    const RecursiveMutex::ScopedLock sl (lock);

    // Kept beside it as it is now: whatever later happens to the file, its presets are not lost.
    if (! readable)
        unreadableSettingsCopy = keepCopyOfUnreadableFile (juce::File (filePath));

    settingsFileUnreadable = ! readable;
    return false;
}

bool ParamController::noteStoreFailure (const juce::String& filePath)
{
    // The list this instance showed was out of date: it shows what the file holds now.
    if (paramManager->storeFault == SettingsFileFault::changedElsewhere)
        readStoredPresetsAgain (filePath);

    return noteSettingsFileState (filePath, paramManager->storeFault != SettingsFileFault::unreadable);
}

juce::File ParamController::getUnreadableSettingsCopy() const
{
    const RecursiveMutex::ScopedLock sl (lock);
    return unreadableSettingsCopy;
}

//==============================================================================
bool ParamController::switchToRecord (bool toB)
{
    auto& m = *paramManager;
    m.captureValues();
    const auto& record = toB ? m.recordB : m.recordA;

    if (! m.takeCustomSettings (record.customSettings, false))
        return false;

    for (int i = 0; i < parameterCount; ++i)
    {
        auto& parameter = m.getParameter (i);
        parameter.setValue (false, record.getValue (i));
        parameter.setDefaultValue (record.getDefault (i));
    }

    m.followRanges();
    m.bActive = toB;
    return true;
}

void ParamController::selectA()
{
    const RecursiveMutex::ScopedLock sl (lock);
    recordUndoStep (abSwitchUndoStep);
    switchToRecord (false);
    refreshMarks();
}

void ParamController::selectB()
{
    const RecursiveMutex::ScopedLock sl (lock);
    recordUndoStep (abSwitchUndoStep);
    switchToRecord (true);
    refreshMarks();
}

void ParamController::copyRecord (bool toB)
{
    const RecursiveMutex::ScopedLock sl (lock);
    auto& m = *paramManager;

    recordUndoStep (toB ? copyAToBUndoStep : copyBToAUndoStep);
    m.captureValues();

    auto& target = toB ? m.recordB : m.recordA;
    target = toB ? m.recordA : m.recordB;

    if (m.bActive == toB)
        m.applySlotWithDefaults (target);

    m.linked = false;
    refreshMarks();
}

void ParamController::copyAToB()
{
    copyRecord (true);
}

void ParamController::copyBToA()
{
    copyRecord (false);
}
