/*
 * Drives the preset, A/B and undo operations of a product controller and checks the live values,
 * the slot state and the undo texts after them. The fixture gives each test a new controller on an
 * empty config folder. Its edit() moves the clock on two seconds first, so that an edit forms its
 * own undo step. Operations build on the steps before them, so reordering calls within a test
 * changes what the later undo and redo checks see. Slots up to 21 hold factory presets; user
 * presets start at 22.
 */
#include "PresetControllerFixture.h"

namespace
{
using namespace ProductParams;

class PresetOperationsTest : public PresetControllerFixture
{
protected:
    // Reads the reference copy of a slot, the values a revert goes back to, as opposed to the live
    // values that value() returns.
    double stored (int slot, int i) { return manager().referenceSlots[(size_t) slot].values[(size_t) i]; }
};

TEST_F (PresetOperationsTest, EditsStayWithTheirPresetUntilItIsReverted)
{
    controller->selectPreset (3);
    const double original = stored (3, lowBandGainParam);
    // The edit passes through a float position, which is why edited values are compared within
    // 1e-5 and untouched stored ones far more tightly.
    edit (lowBandGainParam, original + 2.0);

    controller->selectPreset (5);
    EXPECT_NEAR (value (lowBandGainParam), stored (5, lowBandGainParam), 1e-9);
    EXPECT_FALSE (controller->isPresetModified());

    // Coming back brings the edited values, not the stored ones, and the preset still counts as
    // modified.
    controller->selectPreset (3);
    EXPECT_NEAR (value (lowBandGainParam), original + 2.0, 1e-5);
    EXPECT_TRUE (controller->isPresetModified());
    EXPECT_TRUE (manager().currentSlotChanged);
    EXPECT_TRUE (manager().presetSelected);

    controller->revertPreset();
    EXPECT_NEAR (value (lowBandGainParam), original, 1e-9);
    EXPECT_FALSE (controller->isPresetModified());
    EXPECT_EQ (controller->getUndoText(), "Restore \"US Trafo\" preset values");

    // The first undo takes back the revert, the second the return to preset 3. That leaves preset
    // 5 current, and the redo text names the preset a redo would go to.
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (lowBandGainParam), original + 2.0, 1e-5);
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (current(), 5);
    EXPECT_EQ (controller->getRedoText(), "Change the current preset back to \"US Trafo\"");
}

TEST_F (PresetOperationsTest, SteppingSkipsUnusedUserSlotsAndStopsAtTheEnds)
{
    // Nothing before slot 0; a failed step records nothing and keeps what can be redone.
    controller->selectPreset (1);
    // Going back to slot 0 this way leaves one step to redo, which the failed step below must not
    // discard.
    ASSERT_TRUE (controller->undo());
    EXPECT_FALSE (controller->selectPreviousPreset());
    EXPECT_EQ (undoable(), 0);
    EXPECT_TRUE (controller->canRedo());

    controller->selectPreset (21);
    const int steps = undoable();
    EXPECT_FALSE (controller->selectNextPreset()); // no user preset in use
    EXPECT_EQ (current(), 21);
    EXPECT_EQ (undoable(), steps);

    // Marks the slot as in use directly, without a save, leaving 22 to 24 unused so that the next
    // step has a gap to jump.
    manager().slots[25].used = true;
    ASSERT_TRUE (controller->selectNextPreset());
    EXPECT_EQ (current(), 25);
    // The text names the preset an undo returns to, here slot 21, not the one just reached.
    EXPECT_EQ (controller->getUndoText(), "Change the current preset back to \"Pre 73\"");
    EXPECT_FALSE (controller->selectNextPreset()); // the last user preset in use
    EXPECT_EQ (current(), 25);
    EXPECT_EQ (undoable(), steps + 1);

    // Going down skips the same unused slots: 25 leads to 21, then 20.
    ASSERT_TRUE (controller->selectPreviousPreset());
    EXPECT_EQ (current(), 21);
    ASSERT_TRUE (controller->selectPreviousPreset());
    EXPECT_EQ (current(), 20);
}

TEST_F (PresetOperationsTest, ABRecordsFollowTheLiveValuesUntilACopySeparatesThem)
{
    const double start = value (outGainParam);
    const auto midFreq = value (midBandFreqParam);

    // Linked after construction: switching changes nothing.
    controller->selectB();
    // While the records are linked, B holds the same values as A, so only the active side changes.
    EXPECT_TRUE (manager().bActive);
    EXPECT_EQ (value (outGainParam), start);
    EXPECT_EQ (value (midBandFreqParam), midFreq);
    EXPECT_TRUE (controller->isAbEqual());
    EXPECT_EQ (controller->getUndoText(), "Restore A/B back to A");

    // The first copy ends the link. Both records still hold the same values, so they remain equal
    // until the next edit.
    controller->copyAToB();
    EXPECT_FALSE (manager().linked);
    EXPECT_TRUE (controller->isAbEqual());
    EXPECT_EQ (controller->getUndoText(), "Revert A>B to initial state");

    // B is active, so this edit stays in B, and A keeps the starting gain.
    edit (outGainParam, 6.0);
    controller->selectA();
    EXPECT_EQ (value (outGainParam), start);
    EXPECT_FALSE (controller->isAbEqual());
    EXPECT_EQ (controller->getUndoText(), "Restore A/B back to B");

    controller->selectB();
    EXPECT_NEAR (value (outGainParam), 6.0, 1e-5);

    // The latest step is the switch to B, so undo returns to A with its own values and redo brings
    // B's edit back.
    ASSERT_TRUE (controller->undo());
    EXPECT_FALSE (manager().bActive);
    EXPECT_EQ (value (outGainParam), start);
    ASSERT_TRUE (controller->redo());
    EXPECT_NEAR (value (outGainParam), 6.0, 1e-5);

    // A copy over separated records can be undone: B's values come back into the live state.
    controller->copyAToB();
    // B is the active side, so overwriting its record changes the live values at once.
    EXPECT_EQ (value (outGainParam), start);
    EXPECT_EQ (controller->getUndoText(), "Restore overwritten values by copy A>B operation");
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (outGainParam), 6.0, 1e-5);

    // B>A while on B leaves the live state and overwrites the A record.
    controller->copyBToA();
    EXPECT_NEAR (value (outGainParam), 6.0, 1e-5);
    EXPECT_EQ (controller->getUndoText(), "Restore overwritten values by copy B>A operation");
    // Switching to A is what shows the copy: its record held the starting gain before and now
    // gives 6.0.
    controller->selectA();
    EXPECT_NEAR (value (outGainParam), 6.0, 1e-5);
}

TEST_F (PresetOperationsTest, UndoingTheFirstCopyLinksTheRecordsAgain)
{
    // Copying from the linked state has no separate values to restore, so its undo text speaks of
    // the initial state and undoing it restores the link.
    controller->copyBToA();
    EXPECT_FALSE (manager().linked);
    EXPECT_EQ (controller->getUndoText(), "Revert B>A to initial state");
    ASSERT_TRUE (controller->undo());
    EXPECT_TRUE (manager().linked);
}

TEST_F (PresetOperationsTest, RenamingRecordsAStepOnlyForARealRenameOfTheCurrentPreset)
{
    controller->renamePreset (0, "Mine"); // no preset selected yet
    EXPECT_EQ (controller->getPresetName (0), "Default");

    controller->selectPreset (22);
    const int steps = undoable();
    // Slot 22 already has this name, so nothing is recorded.
    controller->renamePreset (22, "USER001");
    EXPECT_EQ (undoable(), steps);

    // Cleared first, so the check below can tell that this rename set it.
    manager().namesChanged = false;
    controller->renamePreset (22, "Drums");
    EXPECT_EQ (controller->getPresetName (22), "Drums");
    EXPECT_TRUE (manager().namesChanged);
    EXPECT_TRUE (controller->isPresetModified());
    EXPECT_EQ (undoable(), steps + 1);
    EXPECT_EQ (controller->getUndoText(), "Restore the preset name back to \"USER001\"");

    controller->renamePreset (23, "Bass"); // not the current slot: no step
    EXPECT_EQ (controller->getPresetName (23), "Bass");
    EXPECT_EQ (undoable(), steps + 1);

    // The latest recorded step is the rename of slot 22, since renaming slot 23 left none; undo
    // therefore reaches "Drums" directly.
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (controller->getPresetName (22), "USER001");
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (controller->getPresetName (22), "Drums");

    // Once slot 0 has been selected, the rename refused at the start goes through.
    controller->selectPreset (0);
    controller->renamePreset (0, "Mine");
    EXPECT_EQ (controller->getPresetName (0), "Mine");
}

TEST_F (PresetOperationsTest, DeletingReturnsToThePreviousPresetAndForgetsTheDeletedOnesSteps)
{
    ASSERT_TRUE (controller->saveAsUserPreset (24, "Temp"));
    controller->selectPreset (4);
    // Selected straight after preset 4, so 4 is where the deletion has to return.
    controller->selectPreset (24);
    edit (lowBandGainParam, 3.0);
    edit (highBandGainParam, -3.0);
    controller->renamePreset (24, "Temporary");

    ASSERT_TRUE (controller->deleteUserPreset());
    EXPECT_EQ (current(), 4);
    EXPECT_EQ (value (lowBandGainParam), stored (4, lowBandGainParam));
    // The selections, edits and rename made above can no longer be undone, so no step leads back
    // into the deleted preset.
    EXPECT_EQ (undoable(), 0);
    EXPECT_FALSE (manager().slots[24].used);
    // The name returns to the slot's default, numbered from slot 22 as 001, which makes slot 24
    // USER003.
    EXPECT_EQ (controller->getPresetName (24), "USER003");
    // Slot 24 is free again too, but the search gives the lowest free slot.
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 22);

    // A factory preset cannot be deleted.
    EXPECT_FALSE (controller->deleteUserPreset());
    EXPECT_EQ (current(), 4);
}

TEST_F (PresetOperationsTest, PresetNames)
{
    // An empty name reads the same as a slot number outside the list.
    manager().slots[30].name = {};
    EXPECT_EQ (controller->getPresetName (30), "N/A");
    EXPECT_EQ (controller->getPresetName (42), "N/A");
    EXPECT_EQ (controller->getPresetName (11), "Adding Weight");

    EXPECT_TRUE (controller->presetNameExists ("Mojo", false));
    // The second argument turns on matching without regard to case.
    EXPECT_FALSE (controller->presetNameExists ("mojo", false));
    EXPECT_TRUE (controller->presetNameExists ("mojo", true));
    EXPECT_TRUE (controller->presetNameExists ("USER005", false)); // unused slots count too
    EXPECT_FALSE (controller->presetNameExists ("Nothing", true));
}

TEST_F (PresetOperationsTest, TheDefaultPresetCanBeOverwrittenAndRevertedToItsFactoryValues)
{
    edit (outGainParam, 3.0);
    // Makes the live 3.0 the stored default; the factory's own 0.0 stays available to
    // revertFactoryPreset().
    ASSERT_TRUE (controller->overwriteFactoryPreset());

    // Revert and a save elsewhere go back to the stored default, not to the factory one.
    edit (outGainParam, 5.0);
    controller->revertPreset();
    EXPECT_NEAR (value (outGainParam), 3.0, 1e-5);
    edit (outGainParam, 5.0);
    ASSERT_TRUE (controller->saveAsUserPreset (22, "Loud"));
    controller->selectPreset (0);
    EXPECT_NEAR (value (outGainParam), 3.0, 1e-5);
    // For slot 0, this flag tells that a stored version replaces the factory values; reverting to
    // the factory clears it.
    EXPECT_TRUE (manager().slots[0].used);

    edit (outGainParam, 4.0);
    ASSERT_TRUE (controller->revertFactoryPreset());
    EXPECT_EQ (value (outGainParam), 0.0);
    EXPECT_FALSE (manager().slots[0].used);
    EXPECT_EQ (controller->getUndoText(), "Restore \"Default\" preset values");
    // The entry stays in the file, marked as deleted, instead of being removed. The pointer from
    // entries() belongs to the document readBack() returns, so both are used within one
    // expression.
    EXPECT_EQ (entries (*readBack())[0]->getStringAttribute ("_Deleted_"), "1");

    // Undo brings back the edited 4.0 that was live just before the revert, not the stored 3.0.
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (outGainParam), 4.0, 1e-5);
}

TEST_F (PresetOperationsTest, SaveAsTakesOnlyUserSlotsAndKeepsTheLiveValuesInTheCurrentOne)
{
    // These values lie on the edges: 21 is the last factory slot and 42 is one past the last user
    // slot.
    for (int slot : { -1, 0, 21, 42 })
        EXPECT_FALSE (controller->saveAsUserPreset (slot, "Nope")) << slot;

    // A refused save must not even create the settings file.
    EXPECT_FALSE (settingsFile().exists());

    // Saving into the slot that is current keeps what is live.
    controller->selectPreset (22);
    edit (midBandGainParam, 5.0);
    ASSERT_TRUE (controller->saveAsUserPreset (22, "Here"));
    EXPECT_EQ (current(), 22);
    EXPECT_NEAR (value (midBandGainParam), 5.0, 1e-5);
    EXPECT_TRUE (manager().slots[22].used);
    // The saved values are now what the preset is compared with, so the earlier edit no longer
    // counts as a change.
    EXPECT_FALSE (controller->isPresetModified());
}
} // namespace
