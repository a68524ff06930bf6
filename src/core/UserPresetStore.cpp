// The user-preset half of ParamManager: user presets, and the user's own versions of factory
// presets, live as "preset" entries under "presets" in the product settings file. Entries are
// never removed: deleting marks them, saving the same slot again revives the first entry with
// its number. Every change takes the file's lock (which other processes respect too), parses the
// file afresh, changes the one entry and writes it back whole.

#include "core/ParamManager.h"

#include "core/MakerDataFolder.h"
#include "core/NumberText.h"
#include "core/PresetNameRule.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"

#include <functional>

namespace
{
const char* const presetsTag = "presets";
const char* const presetTag = "preset";
const char* const numberAttribute = "_No_";
const char* const nameAttribute = "_Name_";
const char* const deletedAttribute = "_Deleted_";

/** The entry's preset number; 0 (no slot) when it has none. */
int entryNumber (const juce::XmlElement& entry)
{
    int number = 0;
    NumberText::readLeadingInt (entry.getStringAttribute (numberAttribute), number);
    return number;
}

bool isDeleted (const juce::XmlElement& entry)
{
    return SafeXml::readBoolText (entry.getStringAttribute (deletedAttribute));
}

bool isPresetEntry (const juce::XmlElement& element)
{
    return ! element.isTextElement() && element.getTagName().equalsIgnoreCase (presetTag);
}

/** The first entry with this number, deleted ones included or not. */
juce::XmlElement* findEntry (const juce::XmlElement& presets, int number, bool includeDeleted)
{
    for (auto* child : presets.getChildIterator())
        if (isPresetEntry (*child) && entryNumber (*child) == number && (includeDeleted || ! isDeleted (*child)))
            return child;

    return nullptr;
}

bool isUsablePath (const juce::String& filePath)
{
    return filePath.isNotEmpty() && juce::File::isAbsolutePath (filePath);
}

/** How a read of the store went: the file parsed (or does not exist, which holds no entries),
    and its "presets" element when it has one. */
struct StoreContents
{
    bool readable = false;
    std::unique_ptr<juce::XmlElement> root;
    juce::XmlElement* presets = nullptr;
};

bool isSettingsRoot (const juce::XmlElement* root)
{
    return root != nullptr && root->getTagName().equalsIgnoreCase (makerName);
}

/** Reads the store for loading: only a root named after the maker counts, as for the settings
    document. A file that does not parse, or has another root, is unreadable. */
StoreContents readStore (const juce::String& filePath)
{
    StoreContents contents;

    if (! isUsablePath (filePath))
        return contents;

    const juce::File file (filePath);

    if (! file.exists())
    {
        contents.readable = true;
        return contents;
    }

    contents.root = SafeXml::parseFile (file);
    contents.readable = isSettingsRoot (contents.root.get());

    if (contents.readable)
        contents.presets = SafeXml::findChildIgnoringCase (*contents.root, presetsTag);

    return contents;
}

/** The file as it is, for a change: nullptr when it cannot be read as settings (it does not parse,
    or another root), which must then be left alone; a new root when there is no file. */
std::unique_ptr<juce::XmlElement> readStoreForChange (const juce::File& file)
{
    if (! file.exists())
        return std::make_unique<juce::XmlElement> (makerName);

    auto root = SafeXml::parseFile (file);
    return isSettingsRoot (root.get()) ? std::move (root) : nullptr;
}

/** Writes the file whole. A file that would grow past what its reader accepts (which would
    lose every preset and setting in it) is refused, left as it was. */
SettingsFileFault writeStore (const juce::File& file, const juce::XmlElement& root)
{
    const auto text = root.toString (settingsXmlFormat());

    if (text.getNumBytesAsUTF8() > SafeXml::maxDocumentBytes)
        return SettingsFileFault::tooLarge;

    if (! SafeXml::writeFileAtomically (file, text))
        return SettingsFileFault::notWritten;

    // The parsed settings document must read the file again before its next write.
    markProductSettingsFileChanged();
    return SettingsFileFault::none;
}

/** What identifies an entry's contents: a stamp of its text as read from the file. An instance
    that acts on a slot compares it with the stamp of the entry it read or wrote last, so that it
    never writes over, or deletes, a preset that another instance or program put there since. */
uint64_t stampOfEntry (const juce::XmlElement& entry)
{
    const auto text = entry.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return settingsContentStamp (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The stamp a reader of the file will find for an entry just written: taken from the entry as
    it reads back, so that whatever the writer's text form changes still matches. */
uint64_t stampOfWrittenEntry (const juce::XmlElement& entry)
{
    const auto reread = SafeXml::parse (entry.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    return reread != nullptr ? stampOfEntry (*reread) : stampOfEntry (entry);
}

/** Marks the slots of the file's live entries in taken (one mark per slot). */
void markTakenSlots (const juce::XmlElement* presets, const std::function<int (int)>& slotOfNumber, std::vector<bool>& taken)
{
    if (presets == nullptr)
        return;

    for (const auto* child : presets->getChildIterator())
    {
        if (! isPresetEntry (*child) || isDeleted (*child))
            continue;

        const int slot = slotOfNumber (entryNumber (*child));

        if (slot >= 0 && slot < (int) taken.size())
            taken[(size_t) slot] = true;
    }
}
} // namespace

//==============================================================================
const PresetSlot& ParamManager::getEmptyUserSlot (int slot)
{
    auto found = emptyUserSlots.find (slot);

    // Taken before the store first changes the slot's reference record.
    if (found == emptyUserSlots.end())
        found = emptyUserSlots.emplace (slot, referenceSlots[(size_t) slot]).first;

    return found->second;
}

void ParamManager::noteUserPresetStored (int slot)
{
    if (slot < 0 || slot >= (int) slots.size())
        return;

    auto& stored = slots[(size_t) slot];

    if (slot == 0)
        defaultStored = true;

    if (! stored.used)
    {
        stored.used = true;
        namesChanged = true;
    }

    // A user slot's reference is what revert and the modified mark compare with: once stored,
    // that is the stored preset. Factory slots keep their factory state.
    if (slot >= factoryCount && slot < (int) referenceSlots.size())
    {
        getEmptyUserSlot (slot);
        referenceSlots[(size_t) slot] = stored;
    }
}

juce::String ParamManager::resolveStoredName (int slot, const juce::String& stored)
{
    auto name = PresetNameRule::cleaned (stored);

    if (name.isEmpty())
        name = getEmptyUserSlot (slot).name;

    const auto takenElsewhere = [this, slot] (const juce::String& candidate)
    {
        for (int other = 0; other < (int) slots.size(); ++other)
            if (other != slot && slots[(size_t) other].name.equalsIgnoreCase (candidate))
                return true;

        return false;
    };

    if (! takenElsewhere (name))
        return name;

    for (int number = 2;; ++number)
    {
        const auto suffix = " (" + juce::String (number) + ")";
        const auto numbered = name.substring (0, PresetNameRule::maxLength - suffix.length()).trimEnd() + suffix;

        if (! takenElsewhere (numbered))
            return numbered;
    }
}

void ParamManager::readEntryIntoSlot (int slot, const juce::XmlElement& entry)
{
    auto& target = slots[(size_t) slot];
    const auto name = resolveStoredName (slot, entry.getStringAttribute (nameAttribute));

    if (target.name != name)
    {
        target.name = name;
        namesChanged = true;
    }

    applyPresetElement (target, entry);
    target.changed = false;
    noteUserPresetStored (slot);
    entryStamps[slot] = stampOfEntry (entry);
}

uint64_t ParamManager::getEntryStamp (int slot) const
{
    const auto found = entryStamps.find (slot);
    return found != entryStamps.end() ? found->second : 0;
}

bool ParamManager::entryIsAsRead (const juce::XmlElement* presets, int slot) const
{
    // Only user presets are shared this way; the default preset is the user's one setting.
    if (slot < factoryCount)
        return true;

    const auto* live = presets != nullptr ? findEntry (*presets, getPresetNumber (slot), false) : nullptr;
    return (live != nullptr ? stampOfEntry (*live) : 0) == getEntryStamp (slot);
}

//==============================================================================
bool ParamManager::writeUserPresetEntry (const juce::String& filePath, int slot, const PresetSlot& record) const
{
    storeFault = writeEntry (filePath, slot, record, false);
    return storeFault == SettingsFileFault::none;
}

int ParamManager::writeNewUserPresetEntry (const juce::String& filePath, int slot, const PresetSlot& record) const
{
    int chosen = slot;
    storeFault = writeEntry (filePath, chosen, record, true);
    return storeFault == SettingsFileFault::none ? chosen : -1;
}

SettingsFileFault ParamManager::writeEntry (const juce::String& filePath, int& slot, const PresetSlot& record, bool intoFreeSlot) const
{
    if (getPresetNumber (slot) < 0 || ! isUsablePath (filePath))
        return SettingsFileFault::notWritten;

    // The folder first: the file's lock file lies in it.
    const juce::File file (filePath);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    if (! folder.isDirectory())
        return SettingsFileFault::notWritten;

    const ScopedProductSettingsChange change (filePath);

    if (! change.mayChange())
        return change.getFault();

    // A file that cannot be read is left alone: overwriting it would lose the user's data, and an
    // entry written into a foreign root would never be read back.
    auto root = readStoreForChange (file);

    if (root == nullptr)
        return SettingsFileFault::unreadable;

    auto* presets = SafeXml::findChildIgnoringCase (*root, presetsTag);

    if (presets == nullptr)
        presets = root->createNewChildElement (presetsTag);

    // A new preset goes into a slot that is free in the file as it is now: another instance or
    // program may have stored one in the slot chosen before.
    if (intoFreeSlot)
    {
        std::vector<bool> taken (slots.size(), false);
        markTakenSlots (presets, [this] (int number) { return getSlotForPresetNumber (number); }, taken);

        if (slot < (int) taken.size() && taken[(size_t) slot])
        {
            slot = -1;

            for (int candidate = factoryCount; candidate < (int) taken.size(); ++candidate)
            {
                if (! taken[(size_t) candidate])
                {
                    slot = candidate;
                    break;
                }
            }

            if (slot < 0)
                return SettingsFileFault::noFreeSlot;
        }
    }
    else if (! entryIsAsRead (presets, slot))
    {
        // A preset saved over must still be the one this instance read: another instance or
        // program may have deleted it and stored one of its own in the slot.
        return SettingsFileFault::changedElsewhere;
    }

    const int number = getPresetNumber (slot);
    auto* entry = findEntry (*presets, number, true);

    if (entry != nullptr)
    {
        if (isDeleted (*entry))
            entry->setAttribute (deletedAttribute, 0);

        entry->setAttribute (nameAttribute, record.name);
    }
    else
    {
        entry = presets->createNewChildElement (presetTag);
        entry->setAttribute (numberAttribute, number);
        entry->setAttribute (nameAttribute, record.name);
    }

    writePresetValues (record, *entry, true);
    const auto fault = writeStore (file, *root);

    if (fault == SettingsFileFault::none)
        entryStamps[slot] = stampOfWrittenEntry (*entry);

    return fault;
}

bool ParamManager::saveUserPreset (const juce::String& filePath)
{
    if (currentSlot < 0 || currentSlot >= (int) slots.size())
    {
        storeFault = SettingsFileFault::notWritten;
        return false;
    }

    captureValues();

    if (! writeUserPresetEntry (filePath, currentSlot, slots[(size_t) currentSlot]))
        return false;

    noteUserPresetStored (currentSlot);
    return true;
}

bool ParamManager::loadUserPreset (const juce::String& filePath)
{
    if (currentSlot < 0 || currentSlot >= (int) slots.size())
        return false;

    const auto store = readStore (filePath);
    const auto* entry = store.presets != nullptr ? findEntry (*store.presets, getPresetNumber (currentSlot), false) : nullptr;

    // A user slot's stored state is its empty state plus its entry, so an entry deleted
    // meanwhile (by this or another instance) is gone after the load. When the file cannot be
    // read the slot keeps the state it had.
    if (store.readable && currentSlot >= factoryCount)
    {
        referenceSlots[(size_t) currentSlot] = getEmptyUserSlot (currentSlot);
        entryStamps.erase (currentSlot);
    }

    restoreFactoryPreset();

    if (entry != nullptr)
        readEntryIntoSlot (currentSlot, *entry);

    applySlotWithDefaults (slots[(size_t) currentSlot]);
    return entry != nullptr;
}

int ParamManager::loadStoredPresets (const juce::String& filePath)
{
    const auto store = readStore (filePath);

    if (! store.readable)
        return -1;

    if (store.presets == nullptr)
        return 0;

    std::vector<bool> read (slots.size(), false);
    int count = 0;

    for (const auto* child : store.presets->getChildIterator())
    {
        if (! isPresetEntry (*child) || isDeleted (*child))
            continue;

        const int slot = getSlotForPresetNumber (entryNumber (*child));

        // Only the first entry of a number counts, as for a single load.
        if (slot < 0 || read[(size_t) slot])
            continue;

        read[(size_t) slot] = true;

        if (slot >= factoryCount)
            referenceSlots[(size_t) slot] = getEmptyUserSlot (slot);

        slots[(size_t) slot] = referenceSlots[(size_t) slot];
        readEntryIntoSlot (slot, *child);
        ++count;
    }

    if (currentSlot >= 0 && currentSlot < (int) read.size() && read[(size_t) currentSlot])
        applySlotWithDefaults (slots[(size_t) currentSlot]);

    return count;
}

bool ParamManager::followStoredPresets (const juce::String& filePath)
{
    const auto store = readStore (filePath);

    if (! store.readable)
        return false;

    // The first live entry of each user slot, as a single load finds it.
    std::vector<const juce::XmlElement*> found (slots.size(), nullptr);

    if (store.presets != nullptr)
    {
        for (const auto* child : store.presets->getChildIterator())
        {
            if (! isPresetEntry (*child) || isDeleted (*child))
                continue;

            const int slot = getSlotForPresetNumber (entryNumber (*child));

            if (slot >= factoryCount && slot < (int) found.size() && found[(size_t) slot] == nullptr)
                found[(size_t) slot] = child;
        }
    }

    // Slots whose entry went or changed are emptied first, so that the names read next are
    // compared only with what stays. The live values stay as they are, also for the current
    // slot: the user's edits are not thrown away by another instance's change.
    std::vector<int> changed;

    for (int slot = factoryCount; slot < (int) slots.size(); ++slot)
    {
        const auto* entry = found[(size_t) slot];

        if ((entry != nullptr ? stampOfEntry (*entry) : 0) == getEntryStamp (slot))
            continue;

        changed.push_back (slot);
        referenceSlots[(size_t) slot] = getEmptyUserSlot (slot);
        slots[(size_t) slot] = referenceSlots[(size_t) slot];
        entryStamps.erase (slot);
        namesChanged = true;
    }

    for (const int slot : changed)
        if (const auto* entry = found[(size_t) slot])
            readEntryIntoSlot (slot, *entry);

    return ! changed.empty();
}

bool ParamManager::markUserPresetDeleted (const juce::String& filePath, int slot)
{
    storeFault = markEntryDeleted (filePath, slot);
    return storeFault == SettingsFileFault::none;
}

SettingsFileFault ParamManager::markEntryDeleted (const juce::String& filePath, int slot) const
{
    if (! isUsablePath (filePath))
        return SettingsFileFault::notWritten;

    const juce::File file (filePath);

    // No folder, no file: nothing to mark.
    if (! file.getParentDirectory().isDirectory())
        return SettingsFileFault::none;

    const ScopedProductSettingsChange change (filePath);

    if (! change.mayChange())
        return change.getFault();

    if (! file.exists())
        return SettingsFileFault::none;

    auto root = readStoreForChange (file);

    if (root == nullptr)
        return SettingsFileFault::unreadable;

    auto* presets = SafeXml::findChildIgnoringCase (*root, presetsTag);
    auto* entry = presets != nullptr ? findEntry (*presets, getPresetNumber (slot), true) : nullptr;

    // Nothing to mark (deleted meanwhile, or never stored): the file stays as it is (and need
    // not be writable).
    if (entry == nullptr || isDeleted (*entry))
    {
        entryStamps.erase (slot);
        return SettingsFileFault::none;
    }

    // Another instance or program stored a preset of its own in the slot since this one read it:
    // that preset is not this one's to delete.
    if (! entryIsAsRead (presets, slot))
        return SettingsFileFault::changedElsewhere;

    entry->setAttribute (deletedAttribute, 1);
    const auto fault = writeStore (file, *root);

    if (fault == SettingsFileFault::none)
        entryStamps.erase (slot);

    return fault;
}

int ParamManager::findFreeUserPresetSlot (const juce::String& filePath) const
{
    std::vector<bool> taken (slots.size(), false);

    // Without a readable file every user slot is free.
    if (isUsablePath (filePath))
        if (const auto root = SafeXml::parseFile (juce::File (filePath)))
            markTakenSlots (SafeXml::findChildIgnoringCase (*root, presetsTag), [this] (int number) { return getSlotForPresetNumber (number); }, taken);

    for (int slot = factoryCount; slot < (int) slots.size(); ++slot)
        if (! taken[(size_t) slot])
            return slot;

    return -1;
}
