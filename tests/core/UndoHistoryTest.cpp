#include "core/UndoHistory.h"

#include <gtest/gtest.h>

namespace
{
UndoStep presetStep (int slot)
{
    UndoStep step;
    step.type = presetUndoStep;
    step.presetSlot = slot;
    return step;
}

UndoStep typedStep (int type, int marker = 0)
{
    UndoStep step;
    step.type = type;
    step.parameterIndex = marker;
    return step;
}

/** The types and markers of the undoable steps, oldest first. */
std::vector<std::pair<int, int>> undoable (const UndoHistory& history)
{
    std::vector<std::pair<int, int>> result;
    auto copy = history;

    while (copy.canUndo())
    {
        const auto& step = copy.newestUndoable();
        result.insert (result.begin(), { step.type, step.type == presetUndoStep ? step.presetSlot : step.parameterIndex });
        copy.stepBack (UndoStep());
    }

    return result;
}

TEST (UndoHistoryTest, RingKeepsTheNewest255Steps)
{
    UndoHistory history (4);
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    for (int i = 0; i < 300; ++i)
        history.push (typedStep (parameterUndoStep, i));

    EXPECT_EQ (history.getUndoableCount(), 255);
    EXPECT_EQ (history.newestUndoable().parameterIndex, 299);
    EXPECT_EQ (undoable (history).front().second, 45);
}

TEST (UndoHistoryTest, PushAfterStepBackDiscardsRedo)
{
    UndoHistory history (4);
    history.push (typedStep (parameterUndoStep, 1));
    history.push (typedStep (parameterUndoStep, 2));
    history.stepBack (typedStep (parameterUndoStep, 20));
    EXPECT_TRUE (history.canRedo());
    EXPECT_EQ (history.nextRedoable().parameterIndex, 20);

    history.push (typedStep (parameterUndoStep, 3));
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (undoable (history), (std::vector<std::pair<int, int>> { { 1, 1 }, { 1, 3 } }));
}

TEST (UndoHistoryTest, RemoveNewestTakesTheNewestUndoableStepOnly)
{
    UndoHistory history (4);
    history.removeNewest(); // empty: nothing
    EXPECT_FALSE (history.canUndo());

    history.push (typedStep (parameterUndoStep, 1));
    history.push (typedStep (parameterUndoStep, 2));
    history.push (typedStep (parameterUndoStep, 3));
    history.stepBack (typedStep (parameterUndoStep, 30));

    // With a redoable step present, the cursor must not move forward over it.
    history.removeNewest();
    EXPECT_EQ (undoable (history), (std::vector<std::pair<int, int>> { { 1, 1 } }));
    EXPECT_FALSE (history.canRedo());
}

TEST (UndoHistoryTest, MergeRules)
{
    UndoHistory history (8);

    // Same parameter: joins within 50 ms and keeps being extended within a second of the last edit.
    EXPECT_TRUE (history.recordValueChange (2, 0.1f, 1000));
    EXPECT_FALSE (history.recordValueChange (2, 0.2f, 1049));
    EXPECT_FALSE (history.recordValueChange (2, 0.3f, 2048));
    EXPECT_EQ (history.getUndoableCount(), 1);
    EXPECT_EQ (history.newestUndoable().normalisedValue, 0.1f);
    EXPECT_EQ (history.newestUndoable().timeMs, 2048u);

    // A pause of a second starts a new step.
    EXPECT_TRUE (history.recordValueChange (2, 0.4f, 3048));
    EXPECT_EQ (history.getUndoableCount(), 2);

    // Another parameter within 49 ms: one multi-parameter step; a third joins it, a repeat keeps
    // the earlier value.
    EXPECT_FALSE (history.recordValueChange (5, 0.5f, 3097));
    EXPECT_FALSE (history.recordValueChange (6, 0.6f, 3100));
    EXPECT_FALSE (history.recordValueChange (5, 0.9f, 3120));
    auto& merged = history.newestUndoable();
    EXPECT_EQ (merged.type, gestureUndoStep);
    EXPECT_EQ (merged.parameterIndex, 0);
    EXPECT_EQ (merged.gestureValues, (std::map<int32_t, float> { { 2, 0.4f }, { 5, 0.5f }, { 6, 0.6f } }));

    // 50..999 ms later: a parameter of the step extends it, another parameter starts a new step.
    EXPECT_FALSE (history.recordValueChange (6, 0.7f, 3600));
    EXPECT_TRUE (history.recordValueChange (7, 0.8f, 4100));
    EXPECT_EQ (history.getUndoableCount(), 3);

    // Another parameter 50 ms after a single-parameter step: a new step.
    EXPECT_TRUE (history.recordValueChange (1, 0.8f, 4150));

    // The newest step of another type never joins, and the counter may wrap.
    history.push (presetStep (3));
    EXPECT_TRUE (history.recordValueChange (1, 0.1f, 4151));
    history.newestUndoable().timeMs = 0xFFFFFFF0u;
    EXPECT_FALSE (history.recordValueChange (1, 0.2f, 0x10u));
}

TEST (UndoHistoryTest, AJoiningEditAfterStepBackStillDiscardsRedo)
{
    UndoHistory history (8);
    history.recordValueChange (1, 0.1f, 0);
    history.recordValueChange (2, 0.2f, 5000);
    history.stepBack (typedStep (parameterUndoStep, 2));
    ASSERT_TRUE (history.canRedo());

    EXPECT_FALSE (history.recordValueChange (1, 0.3f, 300));
    EXPECT_FALSE (history.canRedo());
}

TEST (UndoHistoryTest, PruneForDeletedPreset)
{
    // Slot 0 -> slot 5 (edits) -> slot 24 (edits, rename) -> slot 5 -> slot 24 (edit); delete 24.
    UndoHistory history (8);
    history.push (typedStep (parameterUndoStep, 100)); // made in slot 0
    history.push (presetStep (0));                      // 0 -> 5
    history.push (typedStep (parameterUndoStep, 101)); // in 5
    history.push (presetStep (5));                      // 5 -> 24
    history.push (typedStep (parameterUndoStep, 102)); // in 24
    history.push (typedStep (renameUndoStep, 103));    // in 24
    history.push (typedStep (abSwitchUndoStep, 104));  // in 24, kept: not a value step
    history.push (presetStep (24));                     // 24 -> 5
    history.push (typedStep (gestureUndoStep, 105));   // in 5
    history.push (presetStep (5));                      // 5 -> 24
    history.push (typedStep (valuesUndoStep, 106));    // in 24
    history.stepBack (typedStep (valuesUndoStep, 107));
    history.stepForward (typedStep (valuesUndoStep, 106));
    history.stepBack (typedStep (valuesUndoStep, 108)); // one redoable step

    const int select = history.pruneForDeletedPreset (24);
    EXPECT_EQ (select, 5);
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.getTail(), 0);

    // Left after the first walk: 100, (0), 101, (5), 104, 105, (5). The second walk drops the
    // older change back to 5 (slot 5 was already current there), and the newest step, a change
    // back to the slot that will be selected, goes too.
    EXPECT_EQ (undoable (history),
               (std::vector<std::pair<int, int>> { { 1, 100 }, { 2, 0 }, { 1, 101 }, { 4, 104 }, { 8, 105 } }));
}

TEST (UndoHistoryTest, PruneWithoutAnEarlierPresetReturnsTheDefault)
{
    UndoHistory history (8);
    history.push (typedStep (parameterUndoStep, 1));
    history.push (typedStep (renameUndoStep, 2));

    EXPECT_EQ (history.pruneForDeletedPreset (30), 0);
    EXPECT_FALSE (history.canUndo());
}
} // namespace
