// The user-preset half of ParamManager: user presets, and the user's own versions of factory
// presets, live as "preset" entries under "presets" in the product settings file. Entries are
// never removed: deleting marks them, saving the same slot again revives the first entry with
// its number. Every operation parses the file afresh and writes it back whole.

#include "core/ParamManager.h"

#include "core/MakerDataFolder.h"
#include "core/NumberText.h"
#include "core/PresetNameRule.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"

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

    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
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

/** Writes the file whole; tooLarge tells a file refused, left as it was, because it would have
    grown past what its reader accepts (which would lose every preset and setting in it). */
bool writeStore (const juce::File& file, const juce::XmlElement& root, bool& tooLarge)
{
    const auto text = root.toString (settingsXmlFormat());
    tooLarge = text.getNumBytesAsUTF8() > SafeXml::maxDocumentBytes;

    if (tooLarge || ! SafeXml::writeFileAtomically (file, text))
        return false;

    // The parsed settings document must read the file again before its next write.
    markProductSettingsFileChanged();
    return true;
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
}

//==============================================================================
bool ParamManager::writeUserPresetEntry (const juce::String& filePath, int slot, const PresetSlot& record) const
{
    const int number = getPresetNumber (slot);
    entryTooLarge = false;

    if (number < 0 || filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
        return false;

    const juce::File file (filePath);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    if (! folder.isDirectory())
        return false;

    // A file that cannot be read is left alone: overwriting it would lose the user's data, and an
    // entry written into a foreign root would never be read back.
    auto root = readStoreForChange (file);

    if (root == nullptr)
        return false;

    auto* presets = SafeXml::findChildIgnoringCase (*root, presetsTag);

    if (presets == nullptr)
        presets = root->createNewChildElement (presetsTag);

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
    return writeStore (file, *root, entryTooLarge);
}

bool ParamManager::saveUserPreset (const juce::String& filePath)
{
    if (currentSlot < 0 || currentSlot >= (int) slots.size())
        return false;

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
        referenceSlots[(size_t) currentSlot] = getEmptyUserSlot (currentSlot);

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

bool ParamManager::markUserPresetDeleted (const juce::String& filePath, int slot)
{
    entryTooLarge = false;

    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath))
        return false;

    const juce::File file (filePath);

    if (! file.exists())
        return true;

    auto root = readStoreForChange (file);

    if (root == nullptr)
        return false;

    auto* presets = SafeXml::findChildIgnoringCase (*root, presetsTag);

    if (presets == nullptr)
        return true;

    auto* entry = findEntry (*presets, getPresetNumber (slot), true);

    // Nothing to mark: the file stays as it is (and need not be writable).
    if (entry == nullptr || isDeleted (*entry))
        return true;

    entry->setAttribute (deletedAttribute, 1);
    return writeStore (file, *root, entryTooLarge);
}

int ParamManager::findFreeUserPresetSlot (const juce::String& filePath) const
{
    std::vector<bool> taken (slots.size(), false);

    // Without a readable file every user slot is free.
    if (filePath.isNotEmpty() && juce::File::isAbsolutePath (filePath))
    {
        if (const auto root = SafeXml::parseFile (juce::File (filePath)))
        {
            if (const auto* presets = SafeXml::findChildIgnoringCase (*root, presetsTag))
            {
                for (const auto* child : presets->getChildIterator())
                {
                    if (! isPresetEntry (*child) || isDeleted (*child))
                        continue;

                    const int slot = getSlotForPresetNumber (entryNumber (*child));

                    if (slot >= 0)
                        taken[(size_t) slot] = true;
                }
            }
        }
    }

    for (int slot = factoryCount; slot < (int) slots.size(); ++slot)
        if (! taken[(size_t) slot])
            return slot;

    return -1;
}

bool ParamManager::canReadStore (const juce::String& filePath) const
{
    return readStore (filePath).readable;
}
