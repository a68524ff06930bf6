/*
 * Exercises the store that keeps presets as entries of the settings file. User slot 22 + n belongs
 * to entry number 1000 + n, and the default preset in slot 0 to number 1; a deleted entry stays in
 * the file with a mark, and saving its slot again revives it. Tests act through the controller, or
 * set the manager's current slot by hand, and then read the file back from disk. Further
 * controllers from makeController act as other instances on the same file. Where the file cannot
 * be read, a save must fail and leave file and slots as they were.
 */
#include "PresetControllerFixture.h"
#include "core/PresetNameRule.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace ProductParams;

class UserPresetStoreTest : public PresetControllerFixture
{
protected:
    juce::String path() const { return settingsFile().getFullPathName(); }
};

TEST_F (UserPresetStoreTest, SaveAsNewPresetWritesOneEntryThatDeleteMarksAndASaveRevives)
{
    edit (lowBandGainParam, 4.5);
    edit (modeParam, 2.0);
    ASSERT_EQ (controller->findFreeUserPresetSlot(), 22);
    ASSERT_TRUE (controller->saveAsUserPreset (22, "My Preset 1"));

    EXPECT_EQ (current(), 22);
    EXPECT_TRUE (manager().slots[22].used);
    EXPECT_EQ (controller->getPresetName (22), "My Preset 1");
    EXPECT_FALSE (controller->isPresetModified());
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 23);

    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("<preset _No_=\"1000\" _Name_=\"My Preset 1\""));
    auto root = readBack();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Sarnivo");
    auto list = entries (*root);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]->getNumAttributes(), 2 + parameterCount);

    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (list[0]->getStringAttribute (p (i).getId()), p (i).getText()) << p (i).getId();

    EXPECT_EQ (list[0]->getStringAttribute ("lowBandGainParam"), "4.5");
    EXPECT_EQ (list[0]->getStringAttribute ("modeParam"), "Sum");
    // The entry itself holds display texts, such as Sum for a modeParam of 2.0; the logical child
    // holds plain numbers, which must read back exactly equal to the live value.
    const auto* logical = list[0]->getChildByName ("logical");
    ASSERT_NE (logical, nullptr);
    EXPECT_EQ (logical->getNumAttributes(), parameterCount);
    EXPECT_EQ (logical->getDoubleAttribute ("lowBandGainParam"), value (lowBandGainParam));

    // Deleting marks the entry and falls back to the default preset.
    ASSERT_TRUE (controller->deleteUserPreset());
    EXPECT_EQ (current(), 0);
    EXPECT_FALSE (manager().slots[22].used);
    // The name an empty slot shows: slot 22 is USER001, so slot 22 + n has number n + 1.
    EXPECT_EQ (controller->getPresetName (22), "USER001");
    EXPECT_EQ (value (lowBandGainParam), 0.0);
    // root is assigned inside the call because the entries point into the document it owns; a
    // temporary would be gone before list is used.
    list = entries (*(root = readBack()));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]->getStringAttribute ("_Deleted_"), "1");

    // Saving the slot again brings the same entry back instead of adding one.
    ASSERT_EQ (controller->findFreeUserPresetSlot(), 22);
    ASSERT_TRUE (controller->saveAsUserPreset (22, "My Preset 2"));
    list = entries (*(root = readBack()));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]->getStringAttribute ("_Deleted_"), "0");
    EXPECT_EQ (list[0]->getStringAttribute ("_Name_"), "My Preset 2");
}

TEST_F (UserPresetStoreTest, SavingIntoAFileWithoutPresetsAddsTheSectionAndKeepsTheRest)
{
    writeSettingsFile ("<Sarnivo><rendering always_highest_quality=\"yes\"/></Sarnivo>");
    // Set directly, so the save is tried without selecting a preset first. Slot 25 is 22 + 3,
    // hence entry 1003 and the name USER004.
    manager().currentSlot = 25;

    ASSERT_TRUE (manager().saveUserPreset (path()));

    auto root = readBack();
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("always_highest_quality"), "yes");
    const auto list = entries (*root);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]->getStringAttribute ("_No_"), "1003");
    EXPECT_EQ (list[0]->getStringAttribute ("_Name_"), "USER004");
    EXPECT_NE (list[0]->getChildByName ("logical"), nullptr);
    EXPECT_TRUE (manager().slots[25].used);
    EXPECT_TRUE (manager().namesChanged);
}

TEST_F (UserPresetStoreTest, TheStoredDefaultPresetIsReadUntilItIsDeleted)
{
    edit (outGainParam, 3.0);
    ASSERT_TRUE (controller->overwriteFactoryPreset());
    EXPECT_EQ (entries (*readBack())[0]->getStringAttribute ("_No_"), "1");
    EXPECT_TRUE (manager().slots[0].used);
    EXPECT_FALSE (controller->isPresetModified());

    // Loading slot 0 reads the entry; deleted, the factory default comes back.
    edit (outGainParam, 5.0);
    EXPECT_TRUE (manager().loadUserPreset (path()));
    EXPECT_NEAR (value (outGainParam), 3.0, 1e-5);
    ASSERT_TRUE (manager().markUserPresetDeleted (path(), 0));
    // False means that no live entry was found, yet the call still has an effect: the edited gain
    // goes back to the factory value.
    EXPECT_FALSE (manager().loadUserPreset (path()));
    EXPECT_EQ (value (outGainParam), 0.0);
}

TEST_F (UserPresetStoreTest, AnotherInstanceReadsTheStoredPresets)
{
    edit (outGainParam, 3.0);
    ASSERT_TRUE (controller->overwriteFactoryPreset());
    // Edited after the default was stored, so this value belongs to the preset in slot 24 alone
    // and must read 0.0 in the other instance until that preset is selected.
    edit (midBandGainParam, -2.0);
    ASSERT_TRUE (controller->saveAsUserPreset (24, "Vocal Air"));

    auto other = makeController();
    EXPECT_EQ (other->loadStoredPresets(), 2);
    const auto& m = other->getParamManager();
    EXPECT_TRUE (m.slots[0].used);
    EXPECT_TRUE (m.slots[24].used);
    EXPECT_FALSE (m.slots[22].used);
    EXPECT_EQ (other->getPresetName (24), "Vocal Air");
    EXPECT_NEAR (m.getParameter (outGainParam).getValue(), 3.0, 1e-5); // the stored default is in force
    EXPECT_EQ (m.getParameter (midBandGainParam).getValue(), 0.0);

    // Stepping reaches the stored user preset and nothing past it; it shows unmodified.
    other->selectPreset (21);
    // Slot 21 is the last before the user slots; 22 and 23 are empty and skipped, so the step ends
    // at 24. The step after that returns false instead of wrapping round.
    ASSERT_TRUE (other->selectNextPreset());
    EXPECT_EQ (m.currentSlot, 24);
    EXPECT_NEAR (m.getParameter (midBandGainParam).getValue(), -2.0, 1e-5);
    EXPECT_FALSE (other->isPresetModified());
    EXPECT_FALSE (other->selectNextPreset());

    // Deleted by the first instance, the preset is gone from the second at its next revert.
    ASSERT_TRUE (controller->deleteUserPreset());
    // The second instance learns of the deletion when revert reads the file again; m refers to its
    // live manager, so the checks below see the result.
    other->revertPreset();
    EXPECT_EQ (other->getPresetName (24), "USER003");
    EXPECT_FALSE (m.slots[24].used);
    EXPECT_EQ (m.getParameter (midBandGainParam).getValue(), 0.0);
}

TEST_F (UserPresetStoreTest, FreeSlotSearchFollowsTheLiveEntriesOfTheFile)
{
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 22); // no file

    writeEntries ({ 1000, 1001, 1003 });
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 24);

    writeEntries ({ 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,
                    1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019 });
    EXPECT_EQ (controller->findFreeUserPresetSlot(), -1);

    writeSettingsFile ("<Sarnivo><presets><preset _No_=\"1000\"/><preset _No_=\"1001\" _Deleted_=\"1\"/>"
                       "<preset _Name_=\"no number\"/></presets></Sarnivo>");
    // 1000 is live and 1001 is marked deleted, so slot 23 is free; the entry without a number
    // takes no slot.
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 23);

    writeSettingsFile ("<Sarnivo><presets");
    // For this search a file that does not parse counts as having no entries. The save itself
    // still refuses such a file, so a slot found here is no promise that saving works.
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 22);

    // How "_Deleted_" reads.
    const std::pair<const char*, bool> deletedTexts[] = { { "no", false }, { "0", false }, { "", false },
                                                          { "yes", true }, { "True", true }, { "1", true }, { " y", true } };

    for (const auto& [text, deleted] : deletedTexts)
    {
        // A deleted entry frees slot 22, a live one pushes the search on to 23. Empty text reads
        // as not deleted, and a leading space does not hide a yes.
        writeEntries ({ 1000 }, juce::String ("_Deleted_=\"") + text + "\"");
        EXPECT_EQ (controller->findFreeUserPresetSlot(), deleted ? 22 : 23) << text;
    }
}

TEST_F (UserPresetStoreTest, AnEntryWithoutSomeParametersKeepsTheEmptySlotsValues)
{
    writeEntries ({ 1000 }, "lowBandGainParam=\"6.0\" CUSTOM_MODEL_German_NAME=\"Mine\"");
    // This edit must not survive the load, although the entry does not name the parameter: what an
    // entry leaves out comes from the empty slot, not from the values in force before.
    edit (lowBandFreqParam, 300.0);
    manager().currentSlot = 22;

    ASSERT_TRUE (manager().loadUserPreset (path()));

    const auto fresh = createParameters();
    const auto& slot = manager().slots[22];
    EXPECT_EQ (slot.name, "Stored 1000");
    EXPECT_TRUE (slot.used);
    EXPECT_FALSE (slot.changed);
    EXPECT_EQ (slot.values[lowBandGainParam], 6.0);
    EXPECT_EQ (value (lowBandGainParam), 6.0);
    EXPECT_EQ (value (lowBandFreqParam), fresh->slots[22].values[lowBandFreqParam]);
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_German_NAME"), "Mine");
    EXPECT_FALSE (manager().isPresetModified());
}

TEST_F (UserPresetStoreTest, AFileThatDoesNotParseIsLeftAloneAndNothingIsStored)
{
    const juce::String broken = "<Sarnivo><presets><preset _No_=\"1000\"";
    writeSettingsFile (broken);
    edit (lowBandGainParam, 2.0);

    // The refused save must leave memory as it was too: same current slot, slot 22 unused under
    // its empty name, and the edit still in force and marked as modified.
    EXPECT_FALSE (controller->saveAsUserPreset (22, "Lost"));
    EXPECT_EQ (current(), 0);
    EXPECT_EQ (controller->getPresetName (22), "USER001");
    EXPECT_FALSE (manager().slots[22].used);
    EXPECT_NEAR (value (lowBandGainParam), 2.0, 1e-5);
    EXPECT_TRUE (controller->isPresetModified());

    EXPECT_FALSE (controller->overwriteFactoryPreset());
    // The new default did not reach the file, so it must not be taken into slot 0 either: the slot
    // holds 0.0 while the live value is 2.0.
    EXPECT_EQ (manager().slots[0].values[lowBandGainParam], 0.0);
    EXPECT_FALSE (controller->revertFactoryPreset());
    EXPECT_NEAR (value (lowBandGainParam), 2.0, 1e-5);

    // The current user preset can be neither saved nor deleted.
    manager().currentSlot = 23;
    EXPECT_FALSE (controller->saveUserPreset());
    EXPECT_FALSE (manager().slots[23].used);
    EXPECT_TRUE (controller->isPresetModified());
    EXPECT_FALSE (controller->deleteUserPreset());
    EXPECT_EQ (current(), 23);

    EXPECT_EQ (settingsFile().loadFileAsString(), broken);
}

TEST_F (UserPresetStoreTest, SavingFailsWhenTheMakerFolderCannotBeMade)
{
    // An ordinary file under the folder's name keeps the folder from being created. Its text is
    // checked at the end, as a save must not remove the file to make room.
    ASSERT_TRUE (config.getMakerFolder().replaceWithText ("x"));
    edit (lowBandGainParam, 2.0);

    EXPECT_FALSE (controller->saveAsUserPreset (22, "Nowhere"));
    EXPECT_FALSE (controller->overwriteFactoryPreset());
    EXPECT_EQ (current(), 0);
    EXPECT_FALSE (manager().slots[22].used);
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 22);
    EXPECT_EQ (config.getMakerFolder().loadFileAsString(), "x");
}

TEST_F (UserPresetStoreTest, AStoredUserPresetIsWhatRevertAndTheModifiedMarkCompareWith)
{
    edit (highBandGainParam, 4.0);
    ASSERT_TRUE (controller->saveAsUserPreset (22, "Bright"));

    edit (highBandGainParam, 6.0);
    EXPECT_TRUE (controller->isPresetModified());
    ASSERT_TRUE (controller->undo());
    EXPECT_FALSE (controller->isPresetModified()); // refreshed against the stored preset

    edit (highBandGainParam, 7.0);
    controller->revertPreset();
    EXPECT_NEAR (value (highBandGainParam), 4.0, 1e-5);
    EXPECT_FALSE (controller->isPresetModified());

    // Overwriting the current preset stores the new values.
    edit (highBandGainParam, 8.0);
    ASSERT_TRUE (controller->saveUserPreset());
    EXPECT_FALSE (controller->isPresetModified());
    controller->selectPreset (3);
    controller->selectPreset (22);
    EXPECT_FALSE (controller->isPresetModified());
    EXPECT_NEAR (value (highBandGainParam), 8.0, 1e-5);
}

TEST_F (UserPresetStoreTest, ASettingWrittenAfterASaveKeepsThePreset)
{
    juce::String text;
    // Reading a setting first leaves this controller with a document older than the preset saved
    // next. Writing the setting from that document as it stands would drop the preset.
    controller->getSetting ("rendering", "always_highest_quality", {}, text); // the document is loaded
    ASSERT_TRUE (controller->saveAsUserPreset (22, "Kept"));
    controller->setSetting ("rendering", "always_highest_quality", "yes");

    auto root = readBack();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (entries (*root).size(), 1u);
    EXPECT_EQ (root->getChildByName ("rendering")->getStringAttribute ("always_highest_quality"), "yes");

    // And a preset saved after the setting keeps the setting.
    ASSERT_TRUE (controller->saveAsUserPreset (23, "Also kept"));
    root = readBack();
    EXPECT_EQ (entries (*root).size(), 2u);
    EXPECT_EQ (root->getChildByName ("rendering")->getStringAttribute ("always_highest_quality"), "yes");
}

TEST_F (UserPresetStoreTest, PresetsAndSettingsWrittenAtOnceByTwoInstancesAreAllKept)
{
    // Both instances read, change and rewrite the same file. If these sequences could overlap, one
    // would write back a file lacking what the other had just added, and the exact counts below
    // would fall short.
    auto other = makeController();
    constexpr int presetCount = 10, settingCount = 40;

    std::thread presets ([this]
    {
        for (int i = 0; i < presetCount; ++i)
            EXPECT_TRUE (controller->saveAsUserPreset (22 + i, "P" + juce::String (i)));
    });

    for (int i = 0; i < settingCount; ++i)
        other->setSetting ("race", "k" + juce::String (i), "v");

    // The thread has to finish before the file is read; besides, a std::thread destroyed while
    // still joinable terminates the program.
    presets.join();

    const auto root = readBack();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ ((int) entries (*root).size(), presetCount);
    ASSERT_NE (root->getChildByName ("race"), nullptr);
    EXPECT_EQ (root->getChildByName ("race")->getNumAttributes(), settingCount);
}
TEST_F (UserPresetStoreTest, ANewPresetGoesIntoASlotThatIsStillFreeWhenItIsWritten)
{
    // Both instances find the same slot free; the other stores its preset there first.
    const int slot = controller->findFreeUserPresetSlot();
    auto other = makeController();
    ASSERT_EQ (other->findFreeUserPresetSlot(), slot);
    ASSERT_TRUE (other->saveAsUserPreset (slot, "Theirs"));

    // Slot 22 was free when asked but is taken by now, so the save moves on to 23 and makes that
    // current. The number passed in is a wish; callers have to read back the slot actually used.
    ASSERT_TRUE (controller->saveAsUserPreset (slot, "Mine"));
    EXPECT_EQ (current(), slot + 1);
    EXPECT_EQ (controller->getPresetName (slot + 1), "Mine");

    auto next = makeController();
    EXPECT_EQ (next->loadStoredPresets(), 2);
    EXPECT_EQ (next->getPresetName (slot), "Theirs");
    EXPECT_EQ (next->getPresetName (slot + 1), "Mine");

    // Every user slot taken meanwhile: the save is refused, says why, and changes nothing.
    for (int n = 2; other->findFreeUserPresetSlot() >= 0; ++n)
        ASSERT_TRUE (other->saveAsUserPreset (other->findFreeUserPresetSlot(), "Theirs " + juce::String (n)));

    const auto before = settingsFile().loadFileAsString();
    const int untouched = slot + 2;
    // This controller has loaded nothing since its own save, so it still takes slot 24 for unused.
    // The refusal below must therefore come from the file's entries, not from the slots in memory.
    ASSERT_FALSE (manager().slots[(size_t) untouched].used);
    EXPECT_FALSE (controller->saveAsUserPreset (untouched, "One too many"));
    EXPECT_EQ (manager().storeFault, SettingsFileFault::noFreeSlot);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    EXPECT_EQ (current(), slot + 1);
    EXPECT_FALSE (manager().slots[(size_t) untouched].used);
}

TEST_F (UserPresetStoreTest, StoredNamesAreShownUnderTheAddDialogsRuleAndTheFileKeepsThemUntilSaved)
{
    const auto factory = controller->getPresetName (1);
    const auto longA = juce::String::repeatedString ("a", 10000);

    struct Case
    {
        juce::String stored;
        // Names that differ only in case count as equal, and the later slot gets a number. The
        // number fits within the limit: 28 letters and the 4 characters of the suffix make 32. A
        // name with nothing usable left falls back to the empty slot's, here entry 1007 in slot
        // 29, thus USER008.
        juce::String shown;
    };

    // Entry n fills user slot 22 + n, in this order.
    const std::vector<Case> cases = {
        { "my vocal", "my vocal" },
        { "My Vocal", "My Vocal (2)" },
        { "Default", "Default (2)" },
        { factory.toUpperCase(), factory.toUpperCase() + " (2)" },
        { longA, juce::String::repeatedString ("a", 32) },
        { "Line&#10;Break", "Line Break" },
        { "Tab&#9;&#9;Name", "Tab Name" },
        { "..", "USER008" },
        { "  Padded  ", "Padded" },
        { longA.toUpperCase(), juce::String::repeatedString ("A", 28) + " (2)" },
        { "Caf&#233; &lt;Vocal&gt;", "Caf Vocal" },
    };

    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sarnivo><presets>";

    for (size_t i = 0; i < cases.size(); ++i)
        text << "<preset _No_=\"" << (int) (1000 + i) << "\" _Name_=\"" << cases[i].stored << "\" outGainParam=\"1.0\"/>";

    writeSettingsFile (text + "</presets></Sarnivo>");
    const auto before = settingsFile().loadFileAsString();

    auto other = makeController();
    ASSERT_EQ (other->loadStoredPresets(), (int) cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (other->getPresetName (22 + (int) i), cases[i].shown) << i;

    // Every name read from the file is one the add dialog would have taken (the factory's own
    // names are the factory's).
    for (int slot = 22; slot < (int) other->getParamManager().slots.size(); ++slot)
    {
        // Unlike the add dialog, reading does not refuse a name, so cleaning has to yield one that
        // the dialog's rule leaves unchanged.
        const auto name = other->getPresetName (slot);
        EXPECT_EQ (PresetNameRule::accepted (name), name) << name;

        // The earlier slots include the factory presets, so a stored name may not repeat one of
        // those either, whatever its letter case.
        for (int earlier = 0; earlier < slot; ++earlier)
            EXPECT_FALSE (other->getPresetName (earlier).equalsIgnoreCase (name)) << slot << " " << name;
    }

    // Read again, as a revert does, the names stay; the file is not touched by reading.
    EXPECT_EQ (other->loadStoredPresets(), (int) cases.size());
    // The second load must not count the names shown by the first as taken, or this preset would
    // get another number.
    EXPECT_EQ (other->getPresetName (23), "My Vocal (2)");
    EXPECT_EQ (settingsFile().loadFileAsString(), before);

    // Saving the preset writes the name it is shown under; the other entries keep theirs.
    other->selectPreset (23);
    ASSERT_TRUE (other->saveUserPreset());
    const auto root = readBack();
    const auto list = entries (*root);
    // List index 1 is entry 1001, the saved slot 23. Entry 1004 still has its 10000 letters, as
    // the save changes one name and carries the others over.
    EXPECT_EQ (list[1]->getStringAttribute ("_Name_"), "My Vocal (2)");
    EXPECT_EQ (list[0]->getStringAttribute ("_Name_"), "my vocal");
    EXPECT_EQ (list[4]->getStringAttribute ("_Name_"), longA);
}

TEST_F (UserPresetStoreTest, AnUnreadableSettingsFileIsKeptCopiedAndNeverWrittenOver)
{
    const juce::String entry = "<preset _No_=\"1000\" _Name_=\"Kept\" outGainParam=\"2.0\"/>";

    struct Case
    {
        const char* what;
        juce::String text;
        bool copied;
    };

    // A file larger than a settings file may be is kept without a copy.
    const Case cases[] = {
        { "cut short", "<Sarnivo><presets>" + entry + "<preset _No_=\"1001\" _Na", true },
        { "over the readers' limit",
          "<Sarnivo><presets>" + entry + "</presets><pad v=\"" + juce::String::repeatedString ("x", (int) SafeXml::maxDocumentBytes) + "\"/></Sarnivo>", false },
        { "another root", "<Other><presets>" + entry + "</presets></Other>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs an empty folder, since a copy left by the one before would affect the
        // name of a new copy and the file count below. The held document is released first, as it
        // belongs to the old file.
        releaseProductSettingsDocument();
        config.getMakerFolder().deleteRecursively();
        writeSettingsFile (c.text);
        const auto before = settingsFile().loadFileAsString();

        auto other = makeController();
        // The result is -1 although the entry named Kept is complete in the text: a file is taken
        // as a whole or not at all.
        EXPECT_EQ (other->loadStoredPresets(), -1);
        EXPECT_TRUE (other->isSettingsFileUnreadable());
        EXPECT_FALSE (other->getParamManager().slots[22].used);

        const auto copy = other->getUnreadableSettingsCopy();
        EXPECT_EQ (copy, c.copied ? settingsFile().getSiblingFile ("Ferrowin.conf.unreadable") : juce::File());
        EXPECT_EQ (copy.loadFileAsString(), c.copied ? before : juce::String());

        // No operation writes over it: each fails and says why.
        EXPECT_FALSE (other->saveAsUserPreset (22, "New"));
        EXPECT_FALSE (other->overwriteFactoryPreset());
        EXPECT_FALSE (other->revertFactoryPreset());
        other->selectPreset (22);
        EXPECT_FALSE (other->saveUserPreset());
        EXPECT_TRUE (other->isSettingsFileUnreadable());
        EXPECT_EQ (settingsFile().loadFileAsString(), before);

        // The next session finds the same copy, and makes no second one.
        auto next = makeController();
        EXPECT_EQ (next->loadStoredPresets(), -1);
        // A copy with the same content is recognised, so restarts do not pile up copies: the
        // folder holds the settings file and one copy, or the settings file alone.
        EXPECT_EQ (next->getUnreadableSettingsCopy(), copy);
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), c.copied ? 2 : 1);
    }

    // A different unreadable file later gets a copy of its own; the first is never replaced.
    writeSettingsFile ("<Sarnivo><presets>");
    auto later = makeController();
    later->loadStoredPresets();
    // The plain name is taken by the copy from the last case, whose text differs, so the new copy
    // gets -2. The first copy may be all that is left of a user's presets, so its text is compared
    // as well.
    EXPECT_EQ (later->getUnreadableSettingsCopy(), settingsFile().getSiblingFile ("Ferrowin.conf.unreadable-2"));
    EXPECT_EQ (settingsFile().getSiblingFile ("Ferrowin.conf.unreadable").loadFileAsString(), cases[2].text);

    // Once the file reads again, nothing is reported.
    writeEntries ({ 1000 });
    auto repaired = makeController();
    EXPECT_EQ (repaired->loadStoredPresets(), 1);
    EXPECT_FALSE (repaired->isSettingsFileUnreadable());
}
} // namespace

namespace
{
TEST_F (UserPresetStoreTest, ASaveKeepsTheFilesAccessAndRemovesOnlyTemporariesItsWriterLeft)
{
    ASSERT_TRUE (controller->saveAsUserPreset (controller->findFreeUserPresetSlot(), "First"));
    // Access for the owner alone, so a save that puts a newly made file in place without carrying
    // the mode over would show.
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    // A process id that no process has now: a child that has ended and been reaped.
    const auto ended = ::fork();

    // The child leaves through _exit, which skips the exit handlers and does not flush output
    // buffers copied from the test program.
    if (ended == 0)
        ::_exit (0);

    ASSERT_GT (ended, 0);
    int status = 0;
    // Until it is waited for, an ended child stays in the process table and its id still counts as
    // in use.
    ASSERT_EQ (::waitpid (ended, &status, 0), ended);

    // A temporary's name is a dot, the target file's name, the writer's process id and a suffix.
    // It may go only if all of that matches and the process has ended; the parent process serves
    // as a writer that is still alive.
    struct Leftover
    {
        juce::String name;
        bool removed;
    };

    const auto folder = config.getMakerFolder();
    const Leftover leftovers[] = {
        { ".Ferrowin.conf." + juce::String ((int) ended) + "-1f2e3d", true },               // its writer was killed
        { ".Ferrowin.conf." + juce::String ((int) ::getppid()) + "-1f2e3d", false },        // its writer still writes
        { ".Ferrowin.conf.notes", false },                                                   // the user's
        { ".global.conf." + juce::String ((int) ended) + "-1f2e3d", false },                 // another file's, left to its writer
        { "Ferrowin.conf." + juce::String ((int) ended) + "-1f2e3d", false },                // not hidden: not one of ours
    };

    for (const auto& leftover : leftovers)
        ASSERT_TRUE (folder.getChildFile (leftover.name).replaceWithText ("partial"));

    ASSERT_TRUE (controller->saveAsUserPreset (controller->findFreeUserPresetSlot(), "Second"));

    struct stat info;
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ (info.st_mode & 07777, 0600u) << "the file lost the access its owner gave it";

    for (const auto& leftover : leftovers)
        EXPECT_EQ (folder.getChildFile (leftover.name).exists(), ! leftover.removed) << leftover.name;
}
} // namespace
