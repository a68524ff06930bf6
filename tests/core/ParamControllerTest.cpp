/*
 * Drives a parameter controller through edits, gestures and preset or A/B operations, and checks
 * which undo steps result, what their texts say and what undo and redo bring back. Edits go in as
 * normalised positions, and a hand-set clock decides whether neighbouring edits join into one
 * step. The later tests record a step themselves and then change the manager's state directly, in
 * that order, because a step keeps the state of the moment it is recorded.
 */
#include "core/ParamController.h"
#include "core/ProductParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace ProductParams;

// Each test gets a new fixture, so the history starts empty and the parameters at their defaults.
// Time moves only when a test advances clockMs, which makes the joining of edits repeatable.
class ParamControllerTest : public ::testing::Test
{
protected:
    ParamControllerTest()
    {
        controller.setMillisecondClock ([this] { return clockMs; });
    }

    Parameter& p (int i) { return controller.getParamManager().getParameter (i); }
    ParamManager& manager() { return controller.getParamManager(); }
    float norm (int i, double plain) { return p (i).convertToNormalised (plain); }

    // Values travel as single-precision positions, so plain values come back within 1e-5.

    /** One edit without a gesture, a second after the previous one. */
    void edit (int i, double plain)
    {
        // Two seconds on the clock, well past the pause that ends continuous editing, so changed
        // values in successive calls do not join into one step.
        clockMs += 2000;
        controller.setNormalisedValue (i, norm (i, plain));
    }

    // The begin call records the start value and the end call decides whether that step stays. The
    // values in between add no steps of their own, whatever stepMs is.
    void drag (int i, std::initializer_list<double> values, uint32_t stepMs = 100)
    {
        controller.beginChangeGesture (i);
        for (double v : values)
        {
            clockMs += stepMs;
            controller.setNormalisedValue (i, norm (i, v));
        }
        controller.endChangeGesture (i);
    }

    int undoable() const { return controller.getUndoHistory().getUndoableCount(); }

    uint32_t clockMs = 100000;
    ParamController controller { createParameters(), "Ferrowin.conf" };
};

TEST_F (ParamControllerTest, AnEditRecordsOneStepWithTheOldValue)
{
    edit (lowBandGainParam, 3.0);
    EXPECT_NEAR (p (lowBandGainParam).getValue(), 3.0, 1e-5);
    EXPECT_EQ (undoable(), 1);
    // Reading the mark clears it, so the second call finds nothing new.
    EXPECT_TRUE (controller.testAndClearHistoryChanged());
    EXPECT_FALSE (controller.testAndClearHistoryChanged());
    EXPECT_TRUE (controller.isPresetModified());
    EXPECT_FALSE (controller.isAbEqual());
    // The text names the value an undo would bring back, not the one just set. After the undo the
    // redo text names 3.0 dB in the same way.
    EXPECT_EQ (controller.getUndoText(), "Change \"LOW Gain\" parameter value back to 0.0 dB");

    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (p (lowBandGainParam).getValue(), 0.0);
    EXPECT_FALSE (controller.isPresetModified());
    EXPECT_TRUE (controller.isAbEqual());
    EXPECT_EQ (controller.getRedoText(), "Change \"LOW Gain\" parameter value back to 3.0 dB");

    ASSERT_TRUE (controller.redo());
    EXPECT_NEAR (p (lowBandGainParam).getValue(), 3.0, 1e-5);
    EXPECT_FALSE (controller.redo());
}

TEST_F (ParamControllerTest, TheSameValueRecordsNothingButStillMarksTheChange)
{
    // Clears every change bit first, so the check below sees only what the repeated value sets.
    p (lowBandGainParam).checkAndClearChanged (0xFFFFFFFF);
    controller.setNormalisedValue (lowBandGainParam, p (lowBandGainParam).getNormalisedValue());

    EXPECT_EQ (undoable(), 0);
    EXPECT_FALSE (controller.testAndClearHistoryChanged());
    EXPECT_EQ (p (lowBandGainParam).getChangeBits(), (uint32_t) Parameter::valueChange);
    EXPECT_TRUE (controller.isPresetModified());
}

TEST_F (ParamControllerTest, Gestures)
{
    // A drag that ends where it began leaves nothing.
    drag (midBandGainParam, { 2.0, 5.0, 0.0 });
    EXPECT_EQ (undoable(), 0);

    // A drag that ends elsewhere leaves exactly one step holding the start value.
    drag (midBandGainParam, { 2.0, 5.0, 6.0 });
    EXPECT_EQ (undoable(), 1);
    EXPECT_EQ (controller.getUndoText(), "Change \"MID Gain\" parameter value back to 0.0 dB");
    EXPECT_FALSE (controller.isGestureActive (midBandGainParam));

    // Two begins add two steps; one end removes at most the newest.
    controller.beginChangeGesture (lowBandGainParam);
    // Each begin records a step even while a gesture is active: one from the drag plus two makes
    // three. The value has not moved, so each end finds the newest step equal to the current value
    // and drops that one, leaving two and then one.
    controller.beginChangeGesture (lowBandGainParam);
    EXPECT_TRUE (controller.isGestureActive (lowBandGainParam));
    EXPECT_EQ (undoable(), 3);
    controller.endChangeGesture (lowBandGainParam);
    EXPECT_EQ (undoable(), 2);
    controller.endChangeGesture (lowBandGainParam);
    EXPECT_EQ (undoable(), 1);
}

TEST_F (ParamControllerTest, ContinuousEditingStaysOneStepUntilAPause)
{
    // Ten seconds of edits less than a second apart.
    for (int i = 1; i <= 20; ++i)
    {
        // The pause is measured from the previous edit and not from the first, so 20 edits over
        // ten seconds still join. The step keeps the value from before the first of them, 0.0 dB.
        clockMs += 500;
        controller.setNormalisedValue (outGainParam, norm (outGainParam, i * 0.5));
    }

    EXPECT_EQ (undoable(), 1);
    EXPECT_EQ (controller.getUndoText(), "Change \"OUT Gain\" parameter value back to 0.0 dB");

    // A full second is already a pause: with 500 ms the edits above joined, with 1000 ms this one
    // starts a second step.
    clockMs += 1000;
    controller.setNormalisedValue (outGainParam, norm (outGainParam, 12.0));
    EXPECT_EQ (undoable(), 2);
}

TEST_F (ParamControllerTest, TwoKnobsWithinFortyNineMillisecondsAreOneStep)
{
    controller.setNormalisedValue (lowBandGainParam, norm (lowBandGainParam, 3.0));
    // Different parameters join only when they change almost together. The step then holds an old
    // value for each, and one undo moves both back.
    clockMs += 49;
    controller.setNormalisedValue (midBandGainParam, norm (midBandGainParam, -3.0));

    EXPECT_EQ (undoable(), 1);
    EXPECT_EQ (controller.getUndoText(), "Change \"LOW Gain\" to 0.0 dB and \"MID Gain\" to 0.0 dB");

    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (p (lowBandGainParam).getValue(), 0.0);
    EXPECT_EQ (p (midBandGainParam).getValue(), 0.0);
    EXPECT_EQ (controller.getRedoText(), "Change \"LOW Gain\" to 3.0 dB and \"MID Gain\" to -3.0 dB");
    ASSERT_TRUE (controller.redo());
    EXPECT_NEAR (p (midBandGainParam).getValue(), -3.0, 1e-5);
}

TEST_F (ParamControllerTest, MultiParameterTextsListAtMostSix)
{
    const int indexes[] = { lowBandGainParam, lowBandFreqParam, midBandGainParam, highBandGainParam, eqModelParam, tiltValueParam, outGainParam };

    // Edits at the same millisecond: one step, whose text lists six entries in index order.
    auto textAfterEditing = [&] (int count)
    {
        // Five seconds keep this batch apart from the one before, so the text describes only the
        // edits made here.
        clockMs += 5000;
        for (int k = 0; k < count; ++k)
            controller.setNormalisedValue (indexes[k], 0.9f);
        return controller.getUndoText();
    };

    const juce::String six = "Change \"LOW Gain\" to 0.0 dB and \"LOW Freq\" to 85 Hz and \"MID Gain\" to 0.0 dB"
                             " and \"HIGH Gain\" to 0.0 dB and \"EQ Model\" to American and \"Tilt Gain\" to 0.00 dB <...>";
    // The seventh parameter, the out gain, drops out of the text and the closing mark stands for
    // it.
    EXPECT_EQ (textAfterEditing (7), six);
    EXPECT_EQ (undoable(), 1);

    ASSERT_TRUE (controller.undo());
    // The limit of six is for the text alone: the undo also restores the parameter it did not
    // list.
    EXPECT_EQ (p (outGainParam).getValue(), 0.0);
    // Six parameters give the same text as seven, so the mark appears as soon as six are listed,
    // even with nothing left out.
    EXPECT_EQ (textAfterEditing (6), six);
}

TEST_F (ParamControllerTest, ThreeHundredSpacedEditsLeave255Steps)
{
    // The values alternate because an edit that repeats the current value records no step.
    for (int i = 0; i < 300; ++i)
        edit (lowBandGainParam, i % 2 == 0 ? 1.0 : 2.0);

    EXPECT_EQ (undoable(), 255);

    int undone = 0;
    while (controller.undo())
        ++undone;

    // Of 300 steps the oldest 45 were dropped. The last dropped edit has i = 44, an even number,
    // so it set 1.0, and that is where undoing ends.
    EXPECT_EQ (undone, 255);
    EXPECT_NEAR (p (lowBandGainParam).getValue(), 1.0, 1e-5); // the value before the oldest kept edit, the 46th
}

TEST_F (ParamControllerTest, NoUndoParametersNeverCreateSteps)
{
    // These four are tried both ways, by a single edit and by gestures, including one that ends
    // away from its start. The values still change; only the history stays empty.
    for (int i : { displayScaleParam, showFreqMagnitudeParam, hideBottomBarParam, showFFTAnalyzerParam })
    {
        edit (i, 1.0);
        drag (i, { 2.0, 0.0 });
        drag (i, { 1.0 });
        EXPECT_NEAR (p (i).getValue(), 1.0, 1e-5);
    }

    EXPECT_EQ (undoable(), 0);
    EXPECT_FALSE (controller.testAndClearHistoryChanged());
}

TEST_F (ParamControllerTest, ANewEditAfterUndoDiscardsRedo)
{
    edit (lowBandGainParam, 3.0);
    edit (midBandGainParam, 4.0);
    ASSERT_TRUE (controller.undo());
    ASSERT_TRUE (controller.canRedo());

    // The undone step held the mid gain. Once another edit is recorded, going forward to it would
    // mix two lines of changes, so it is dropped.
    edit (highBandGainParam, 5.0);
    EXPECT_FALSE (controller.canRedo());
    EXPECT_FALSE (controller.redo());
}

TEST_F (ParamControllerTest, RecordingOffFreezesTheHistory)
{
    edit (lowBandGainParam, 3.0);
    // Clears the mark left by the first edit, so that the last check speaks only of what happens
    // while recording is off.
    controller.testAndClearHistoryChanged();
    controller.setUndoEnabled (false);

    edit (lowBandGainParam, 4.0);
    drag (midBandGainParam, { 1.0 });
    // The kept step holds 0.0 as its old value, and this gesture ends on 0.0. An end call that
    // compared the two without regard to the switch would remove a step its own begin never added.
    controller.beginChangeGesture (lowBandGainParam);
    controller.setNormalisedValue (lowBandGainParam, norm (lowBandGainParam, 0.0));
    controller.endChangeGesture (lowBandGainParam); // ends on the newest step's value: still kept

    EXPECT_EQ (undoable(), 1);
    // The step is still counted but hidden: no undo and no text until recording is on again.
    EXPECT_FALSE (controller.canUndo());
    EXPECT_FALSE (controller.undo());
    EXPECT_FALSE (controller.redo());
    EXPECT_EQ (controller.getUndoText(), "");
    EXPECT_FALSE (controller.testAndClearHistoryChanged());

    controller.setUndoEnabled (true);
    EXPECT_TRUE (controller.canUndo());
}

TEST_F (ParamControllerTest, ATwoParameterGestureIsOneStep)
{
    // NaN: that side is not moved.
    const double still = std::numeric_limits<double>::quiet_NaN();
    // toX and toY are plain values for the parameters x and y; steps is how many steps the whole
    // gesture may leave.
    struct Case { const char* what; int x, y; double toX, toY; int steps; };
    // Valid indexes run from 0 to 35, so 36 is the first one out of range. A step needs at least
    // one side that moved and can be undone; the other side may be still, exempt from undo or
    // invalid.
    const Case cases[] = {
        { "both moved", lowBandFreqParam, lowBandGainParam, 200.0, 4.0, 1 },
        { "only the second moved", lowBandFreqParam, lowBandGainParam, still, -3.0, 1 },
        { "only the first moved", lowBandFreqParam, lowBandGainParam, 300.0, still, 1 },
        { "nothing moved", lowBandFreqParam, lowBandGainParam, still, still, 0 },
        { "one side never undoes", lowBandGainParam, displayScaleParam, 5.0, 1.0, 1 },
        { "one side out of range", lowBandGainParam, 36, 6.0, still, 1 },
        { "neither undoes", showFreqMagnitudeParam, displayScaleParam, 1.0, 2.0, 0 },
    };

    for (const auto& c : cases)
    {
        // In the first row this records a step. In later rows the gain is already 1.0 and nothing
        // is added, which is why the result is compared with a count taken afterwards.
        edit (outGainParam, 1.0); // an older step the gesture must leave alone
        const int before = undoable();
        const float startX = p (c.x).getNormalisedValue();
        const float startY = p (c.y).getNormalisedValue();

        controller.beginChangeGesture (c.x, c.y);
        // A parameter exempt from undo still reports its gesture as active; only an index out of
        // range does not.
        EXPECT_EQ (controller.isGestureActive (c.x), c.x < 36) << c.what;
        EXPECT_EQ (controller.isGestureActive (c.y), c.y < 36) << c.what;

        clockMs += 100;
        if (! std::isnan (c.toX))
            controller.setNormalisedValue (c.x, norm (c.x, c.toX));
        if (! std::isnan (c.toY))
            controller.setNormalisedValue (c.y, norm (c.y, c.toY));

        controller.endChangeGesture (c.x, c.y);
        EXPECT_FALSE (controller.isGestureActive (c.x)) << c.what;
        EXPECT_FALSE (controller.isGestureActive (c.y)) << c.what;
        EXPECT_EQ (undoable() - before, c.steps) << c.what;

        if (c.steps == 1)
        {
            ASSERT_TRUE (controller.undo()) << c.what;
            // A parameter exempt from undo is compared with itself, which passes, since an undo
            // need not move it. The others must be back at their start position.
            EXPECT_FLOAT_EQ (p (c.x).getNormalisedValue(), (p (c.x).getFlags() & Parameter::noUndo) ? p (c.x).getNormalisedValue() : startX) << c.what;
            EXPECT_FLOAT_EQ (p (c.y).getNormalisedValue(), (p (c.y).getFlags() & Parameter::noUndo) ? p (c.y).getNormalisedValue() : startY) << c.what;
            // One undo took back the gesture alone; the older gain step was not touched.
            EXPECT_NEAR (p (outGainParam).getValue(), 1.0, 1e-5) << c.what;
        }
    }
}

TEST_F (ParamControllerTest, BadIndexesChangeNothing)
{
    // The two indexes just outside the range, one at each end.
    for (int i : { -1, 36 })
    {
        controller.beginChangeGesture (i);
        controller.setNormalisedValue (i, 0.7f);
        controller.endChangeGesture (i);
        EXPECT_FALSE (controller.isGestureActive (i));
    }

    EXPECT_EQ (undoable(), 0);
    EXPECT_FALSE (controller.testAndClearHistoryChanged());
    EXPECT_FALSE (controller.isPresetModified());
    // Writes through a bad index must not reach this shared object either.
    EXPECT_EQ (invalidParameter.getValue(), 0.0);
}

TEST_F (ParamControllerTest, HostIndexRemap)
{
    EXPECT_FALSE (controller.isHostIndexRemapActive());
    EXPECT_EQ (controller.getParamIndexForHost (7), 7);

    // Position j of the table is the host's index and the entry is the parameter it stands for.
    // The table starts as a plain reversal, so host 0 is parameter 35.
    std::vector<int32_t> remap (36);
    for (int j = 0; j < 36; ++j)
        remap[(size_t) j] = 35 - j;
    // The reversal had put 34 here, so overwriting it both doubles 35 and removes 34.
    remap[1] = 35; // 35 twice: the first position wins; 34 appears nowhere

    controller.setHostIndexRemap (remap);
    EXPECT_TRUE (controller.isHostIndexRemapActive());
    EXPECT_EQ (controller.getParamIndexForHost (0), 35);
    EXPECT_EQ (controller.getParamIndexForHost (1), 35);
    EXPECT_EQ (controller.getHostIndexForParam (35), 0);
    // A parameter that no entry names falls back to host index 0, although that position belongs
    // to 35. In the other direction a position past the end gives -1.
    EXPECT_EQ (controller.getHostIndexForParam (34), 0);
    EXPECT_EQ (controller.getHostIndexForParam (0), 35);
    EXPECT_EQ (controller.getParamIndexForHost (36), -1);
}

//==============================================================================
// Steps the preset and A/B operations record.
TEST_F (ParamControllerTest, UndoAndRedoOfAPresetChange)
{
    {
        const RecursiveMutex::ScopedLock sl (controller.getLock());
        // Recorded before the values and the slot change, so the step holds slot 0 and its name.
        controller.recordUndoStep (presetUndoStep);
        manager().captureValues();
        manager().applyPresetSlot (manager().slots[11]);
        manager().currentSlot = 11;
        manager().presetSelected = true;
    }

    EXPECT_EQ (controller.getUndoText(), "Change the current preset back to \"Default\"");
    EXPECT_EQ (p (modeParam).getText(), "Sum");

    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (manager().currentSlot, 0);
    EXPECT_EQ (p (modeParam).getText(), "Stereo");
    EXPECT_EQ (controller.getRedoText(), "Change the current preset back to \"Adding Weight\"");

    ASSERT_TRUE (controller.redo());
    EXPECT_EQ (manager().currentSlot, 11);
    EXPECT_EQ (p (modeParam).getText(), "Sum");
}

TEST_F (ParamControllerTest, UndoAndRedoOfARename)
{
    manager().currentSlot = 23;
    // Cleared so that the check after the undo shows the undo itself setting it.
    manager().namesChanged = false;
    controller.recordUndoStep (renameUndoStep);
    manager().slots[23].name = "Drums";

    EXPECT_EQ (controller.getUndoText(), "Restore the preset name back to \"USER002\"");
    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (manager().slots[23].name, "USER002");
    EXPECT_TRUE (manager().namesChanged);
    ASSERT_TRUE (controller.redo());
    EXPECT_EQ (manager().slots[23].name, "Drums");

    // The default preset keeps its name while no preset was selected.
    manager().currentSlot = 0;
    // presetSelected was not set in this test, so the undo below leaves the new name of slot 0 in
    // place.
    controller.recordUndoStep (renameUndoStep);
    manager().slots[0].name = "Mine";
    controller.undo();
    EXPECT_EQ (manager().slots[0].name, "Mine");
}

TEST_F (ParamControllerTest, UndoOfReplacedValuesAndCustomSettings)
{
    manager().customSettings["CUSTOM_MODEL_German_NAME"] = "Old";
    controller.recordUndoStep (valuesUndoStep);
    EXPECT_EQ (controller.getUndoText(), "Restore \"Default\" preset values");

    // Set on the parameters directly, past the controller, so these changes record no steps and
    // the one above has to cover them all.
    p (lowBandFreqParam).setValue (true, 300.0);
    p (eqModelParam).setValue (true, 3.0);
    manager().customSettings["CUSTOM_MODEL_German_NAME"] = "New";
    manager().customSettings["CUSTOM_MODEL_Soviet_NAME"] = "Extra";

    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (p (lowBandFreqParam).getValue(), 85.0);
    EXPECT_EQ (p (eqModelParam).getValue(), 0.0);
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_German_NAME"), "Old");
    // The settings of the step's time, whole: one added since goes with the undone change.
    EXPECT_EQ (manager().customSettings, (CustomSettings { { "CUSTOM_MODEL_German_NAME", "Old" } }));

    ASSERT_TRUE (controller.redo());
    EXPECT_EQ (p (lowBandFreqParam).getValue(), 300.0);
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_Soviet_NAME"), "Extra");
}

TEST_F (ParamControllerTest, UndoOfAnABSwitchAndOfACopy)
{
    // Switch to B, which holds other values.
    manager().linked = false;
    // With the link off, B keeps a value of its own, which shows whose values are in use after
    // each step.
    manager().recordB.values[outGainParam] = 6.0;
    controller.recordUndoStep (abSwitchUndoStep);
    manager().captureValues();
    manager().applyValues (manager().recordB);
    manager().bActive = true;
    EXPECT_EQ (controller.getUndoText(), "Restore A/B back to A");

    ASSERT_TRUE (controller.undo());
    EXPECT_FALSE (manager().bActive);
    EXPECT_EQ (p (outGainParam).getValue(), 0.0);
    EXPECT_EQ (controller.getRedoText(), "Restore A/B back to B");
    ASSERT_TRUE (controller.redo());
    EXPECT_TRUE (manager().bActive);
    EXPECT_EQ (p (outGainParam).getValue(), 6.0);

    // Back on A, copy A to B and undo it: B's record gets its old values back.
    controller.undo();
    // Back on A, B's 6.0 is about to be overwritten. The step has to save B's record here, as
    // nothing else holds it afterwards.
    controller.recordUndoStep (copyAToBUndoStep);
    EXPECT_EQ (controller.getUndoText(), "Restore overwritten values by copy A>B operation");
    manager().recordB = manager().recordA;
    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (manager().recordB.values[outGainParam], 6.0);
    EXPECT_TRUE (manager().recordB.changed);

    // While linked the copy step only restores the mark.
    manager().linked = true;
    // The link state at this moment decides the kind of step, so the text differs from the copy
    // above. Undo then sets linked again after it was cleared by hand.
    controller.recordUndoStep (copyBToAUndoStep);
    EXPECT_EQ (controller.getUndoText(), "Revert B>A to initial state");
    manager().linked = false;
    controller.undo();
    EXPECT_TRUE (manager().linked);
}

TEST_F (ParamControllerTest, PruneAfterDeletingAUserPreset)
{
    {
        const RecursiveMutex::ScopedLock sl (controller.getLock());
        controller.recordUndoStep (presetUndoStep); // 0 -> 25
        manager().currentSlot = 25;
    }

    edit (lowBandGainParam, 2.0);
    // Both steps go: the preset change, which leads to the deleted slot, and the gain edit made
    // while that slot was current. Nothing is left that could lead back to slot 25.
    EXPECT_EQ (controller.pruneUndoForDeletedPreset (25), 0);
    EXPECT_FALSE (controller.canUndo());
    EXPECT_TRUE (controller.testAndClearHistoryChanged());
}
} // namespace
