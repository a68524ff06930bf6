// The smart-operations panel as built: its controls with their texts and starting state, the
// settings it finds again in the learn controller, its listeners, and its teardown inside the
// product editor.

#include "InMemorySettings.h"
#include "ScriptableLearnController.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/smartops/SmartActionComponent.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace smartActionComponentTest
{

using smartopstest::ScriptableLearnController;

namespace
{
class SmartActionPanelTest : public editortest::SarnivoEditorTest
{
public:
    // The panel reads its stored settings while it is being built, so a test fills the learn
    // controller first and calls this afterwards.
    std::unique_ptr<SmartActionComponent> makePanel()
    {
        return std::make_unique<SmartActionComponent> (&learn, &processor.paramController);
    }

    ScriptableLearnController learn { processor };
};

// Several listeners write their names into one shared log, which shows the order of the calls as
// well as their number. The log is held by reference and must outlive the listener.
class RecordingListener : public SmartActionComponent::Listener
{
public:
    RecordingListener (juce::StringArray& log, juce::String name) : calls (log), id (std::move (name)) {}
    void smartActionFinished (SmartActionComponent*) override { calls.add (id); }

    juce::StringArray& calls;
    juce::String id;
};
} // namespace

//==============================================================================
TEST_F (SmartActionPanelTest, WithoutStoredSettingsThePanelStartsAtItsDefaults)
{
    auto panel = makePanel();

    EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
    EXPECT_EQ (panel->operationButton.getButtonText(), "None");
    // -1 stands for no operation and goes with the button text "None".
    EXPECT_EQ (panel->selectedOperation, -1);
    // The range starts fully open, with the low knob at its lowest value and the high knob at its
    // highest. The amount of 30 is knob position 0.65.
    EXPECT_NEAR (panel->getLowestFrequency(), 10.0, 1e-6);
    EXPECT_NEAR (panel->getHighestFrequency(), 40000.0, 1e-3);
    EXPECT_NEAR (panel->getAmount(), 30.0, 1e-4);
    EXPECT_FALSE (panel->matchLoudnessButton.getToggleState());

    ASSERT_EQ (panel->targetButtons.size(), 6);
    const char* names[] = { "LF", "MF", "HF", "Tilt", "HP", "LP" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (panel->targetButtons[i]->getButtonText(), names[i]);
        // LF, MF, HF and Tilt (0 to 3) start on, HP and LP (4 and 5) start off.
        EXPECT_EQ (panel->targetButtons[i]->getToggleState(), i < 4) << names[i];
        EXPECT_TRUE (panel->targetButtons[i]->isVisible());
    }

    EXPECT_EQ (panel->learnButton.getButtonText(), "LEARN");
    // The code point lies in Unicode's private use area, so this caption is a single symbol rather
    // than readable text. The save button below is labelled the same way.
    EXPECT_EQ (panel->learnInstancesButton.getButtonText(), juce::String::charToString (0xF085));
    EXPECT_EQ (panel->saveReferenceButton.getButtonText(), juce::String::charToString (0xF0C7));
    EXPECT_EQ (panel->applyButton.getButtonText(), "APPLY");
    EXPECT_EQ (panel->cancelButton.getButtonText(), "CANCEL");
    EXPECT_EQ (panel->matchLoudnessButton.getButtonText(), "Match Loudness");
    // With no reference there is nothing to save.
    EXPECT_FALSE (panel->saveReferenceButton.isEnabled());

    const std::pair<juce::Label*, const char*> labels[] = { { &panel->inputLabel, "INPUT" },   { &panel->referenceLabel, "REFERENCE" },
                                                            { &panel->operationLabel, "OPERATION" }, { &panel->fromLabel, "FROM" },
                                                            { &panel->toLabel, "TO" },         { &panel->rangeLabel, "RANGE" },
                                                            { &panel->bandsLabel, "BANDS" },   { &panel->statusLabel, "" },
                                                            { &panel->statusDetailLabel, "" } };
    for (const auto& [label, text] : labels)
        EXPECT_EQ (label->getText(), text);

    // isVisible reads a component's own flag and not that of its parents, so this works on a panel
    // that was never put on screen. The curve layers are hidden because the controller has no
    // curves yet.
    const juce::Component* hidden[] = { &panel->lowestFreqSlider,    &panel->highestFreqSlider,   &panel->amountSlider,
                                        &panel->fromLabel,           &panel->toLabel,             &panel->rangeLabel,
                                        &panel->bandsLabel,          &panel->bandsMarker,         &panel->lowestFreqMarker,
                                        &panel->highestFreqMarker,   &panel->inputSpectrumLayer,  &panel->processedInputLayer,
                                        &panel->busySpinner,         &panel->learnedInputLayer,   &panel->referenceLayer };
    for (auto* c : hidden)
        EXPECT_FALSE (c->isVisible()) << c->getName();

    // The loudness toggle is visible here although no operation is selected. Choosing "None" in
    // the menu later does hide it, so a new panel and one set to "None" by hand do not look alike.
    const juce::Component* shown[] = { &panel->matchLoudnessButton, &panel->learnButton,    &panel->learnInstancesButton,
                                       &panel->applyButton,         &panel->cancelButton,   &panel->referenceButton,
                                       &panel->saveReferenceButton, &panel->operationButton, &panel->inputLabel,
                                       &panel->referenceLabel,      &panel->operationLabel, &panel->statusLabel,
                                       &panel->statusDetailLabel,   &panel->inputMarker,    &panel->referenceMarker,
                                       &panel->operationMarker,     &panel->plotBackground, &panel->plot };
    for (auto* c : shown)
        EXPECT_TRUE (c->isVisible());

    EXPECT_EQ (panel->inputMarker.colour, juce::Colour (0xFF0099FFu));
    EXPECT_EQ (panel->referenceMarker.colour, juce::Colour (0xFF999999u));
    EXPECT_EQ (panel->operationMarker.colour, juce::Colour (0xFFCC0066u));
    EXPECT_EQ (panel->bandsMarker.colour, juce::Colour (0xFFCC0066u));
    EXPECT_EQ (panel->busySpinner.colour, juce::Colour (0xFFCC0066u));
    EXPECT_EQ (panel->lowestFreqMarker.firstDashIndex, 1);
    EXPECT_EQ (panel->highestFreqMarker.firstDashIndex, 0);
    EXPECT_EQ (panel->amountSlider.ruler.tickCount, 42);
    // The ruler's mark sits at the middle of the knob, which is amount 0 on the scale from -100 to
    // 100.
    EXPECT_FLOAT_EQ (panel->amountSlider.ruler.markerValue, 0.5f);
    EXPECT_EQ (panel->lowestFreqSlider.ruler.tickCount, 36);

    EXPECT_EQ (panel->displayFrequencies.size(), 400u);
    EXPECT_EQ (panel->learnFrequencies.size(), 63u);
    // The last of the 63 points is compared, so a grid that was copied in part would be noticed.
    EXPECT_DOUBLE_EQ (panel->learnFrequencies[62], learn.learnFrequencies[62]);
    // The snapshot already has room for all parameters once the panel is built, before any values
    // are captured into it.
    EXPECT_EQ (panel->snapshot.valueCount, processor.paramController.getParameterCount());
    EXPECT_FALSE (SmartActionComponent::lastChooserFolder.isEmpty());
}

TEST_F (SmartActionPanelTest, BuildingThePanelRequestsNothingAndWritesNoSetting)
{
    // Operation 1 runs without a reference, so a request sent while building would not be held
    // back for lack of one and would show up below.
    learn.panelState.set ("selectedOperation", "1");
    auto panel = makePanel();

    EXPECT_TRUE (learn.requests.empty());
    // Neither count can be negative, so a sum of 0 means that neither call was made.
    EXPECT_EQ (learn.countOf ("startLearning") + learn.countOf ("requestEqCurveUpdate"), 0);
    EXPECT_EQ (learn.panelState.size(), 1);

    // It only reads: grids, curves, names and the gain of each section.
    const juce::StringArray reads { "getSectionNames", "sectionHasGain", "getDisplayPointCount", "readDisplayFrequencies",
                                    "getLearnPointCount", "readLearnFrequencies", "hasLearnedInput", "isLearnedInputTooLow",
                                    "hasReference", "getReference", "getOperationNames" };
    // A logged call is the name, followed by a space and its arguments if there are any. Cutting
    // at the first space leaves the name, and a call without arguments stays whole.
    juce::StringArray seen;
    for (const auto& call : learn.calls)
        seen.addIfNotAlreadyThere (call.upToFirstOccurrenceOf (" ", false, false));
    for (const auto& name : seen)
        EXPECT_TRUE (reads.contains (name)) << name;
    // Makes sure that the log holds something: the loop above would pass on an empty list as well.
    EXPECT_TRUE (seen.contains ("sectionHasGain"));
}

TEST_F (SmartActionPanelTest, StoredSettingsComeBackWhateverTheCaseOfTheirKeys)
{
    // Each row brings its own check, because the settings end up in different places: knobs,
    // toggles, the operation number and button texts.
    struct Case
    {
        const char* key;
        const char* value;
        std::function<void (SmartActionComponent&)> check;
    };
    // Numbers outside a knob's range are moved to its nearest end: 5 becomes 10 and 90000 becomes
    // 40000. Text that is no number reads as 0 and is then limited too, which gives 10 for the low
    // knob, 500 for the high one and 0 for the amount. An unreadable operation is therefore 0,
    // "Match Reference", whereas the unknown number 7 shows "None".
    const Case cases[] = {
        { "OP_PARAM_LOWEST_FREQ", "5", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getLowestFrequency(), 10.0, 1e-6); } },
        { "OP_PARAM_LOWEST_FREQ", "250", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getLowestFrequency(), 250.0, 0.01); } },
        { "op_param_lowest_freq", "junk", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getLowestFrequency(), 10.0, 1e-6); } },
        { "OP_PARAM_HIGHEST_FREQ", "100", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getHighestFrequency(), 500.0, 1e-3); } },
        { "OP_PARAM_HIGHEST_FREQ", "90000", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getHighestFrequency(), 40000.0, 0.01); } },
        { "OP_PARAM_AMOUNT", "250", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getAmount(), 100.0, 1e-4); } },
        { "Op_Param_Amount", "-40", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getAmount(), -40.0, 1e-4); } },
        { "OP_PARAM_AMOUNT", "abc", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getAmount(), 0.0, 1e-4); } },
        // "nan" is no number: it reads as 0 like any other text, never as a knob position.
        { "OP_PARAM_LOWEST_FREQ", "nan", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getLowestFrequency(), 10.0, 1e-6); } },
        { "OP_PARAM_HIGHEST_FREQ", "NaN", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getHighestFrequency(), 500.0, 1e-3); } },
        { "OP_PARAM_AMOUNT", "-nan", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getAmount(), 0.0, 1e-4); } },
        { "OP_PARAM_AMOUNT", "inf", [] (SmartActionComponent& p) { EXPECT_NEAR (p.getAmount(), 0.0, 1e-4); } },
        { "OP_PARAM_MATCH_LOUDNESS", "1", [] (SmartActionComponent& p) { EXPECT_TRUE (p.matchLoudnessButton.getToggleState()); } },
        { "op_param_match_loudness", "0", [] (SmartActionComponent& p) { EXPECT_FALSE (p.matchLoudnessButton.getToggleState()); } },
        // The fifth toggle, "HP", is target 4 though its name is the sixth entry.
        { "OP_PARAM_TARGET_4", "1", [] (SmartActionComponent& p) { EXPECT_TRUE (p.targetButtons[4]->getToggleState()); EXPECT_FALSE (p.targetButtons[5]->getToggleState()); } },
        { "op_param_target_0", "0", [] (SmartActionComponent& p) { EXPECT_FALSE (p.targetButtons[0]->getToggleState()); EXPECT_TRUE (p.targetButtons[1]->getToggleState()); } },
        { "SELECTEDOPERATION", "2", [] (SmartActionComponent& p) { EXPECT_EQ (p.selectedOperation, 2); EXPECT_EQ (p.operationButton.getButtonText(), "Deresonate by Reference"); } },
        { "selectedOperation", "x", [] (SmartActionComponent& p) { EXPECT_EQ (p.selectedOperation, 0); EXPECT_EQ (p.operationButton.getButtonText(), "Match Reference"); } },
        { "selectedOperation", "7", [] (SmartActionComponent& p) { EXPECT_EQ (p.operationButton.getButtonText(), "None"); } },
        { "Reference_Name", "Vocal Take", [] (SmartActionComponent& p) { EXPECT_EQ (p.referenceButton.getButtonText(), "Vocal Take"); } },
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure message, since the checks are lambdas in a table and the line
        // number alone would be hard to place.
        SCOPED_TRACE (juce::String (c.key) + " = " + c.value);
        // Each row sees nothing but its own key and gets a new panel, so the remaining settings
        // are at their defaults. The row for target 0 relies on that when it expects target 1 to
        // be on.
        learn.panelState.clear();
        learn.panelState.set (c.key, c.value);
        auto panel = makePanel();
        c.check (*panel);
    }
}

TEST_F (SmartActionPanelTest, TheLearnedInputAndReferenceShowOnlyWhenTheControllerHasThem)
{
    learn.learnedInputAvailable = true;
    // The input exists but is too quiet to use, which must hide it just as if there were none.
    learn.learnedInputTooLow = true;
    {
        auto panel = makePanel();
        EXPECT_FALSE (panel->learnedInputLayer.isVisible());
        EXPECT_FALSE (panel->referenceCurveChanged);
    }

    // A usable learned input: shown, and the range still comes from the stored settings.
    learn.learnedInputTooLow = false;
    learn.referenceAvailable = true;
    // One level for each of the 63 learn frequencies.
    learn.reference.assign (63, -9.5);
    auto panel = makePanel();
    EXPECT_TRUE (panel->learnedInputLayer.isVisible());
    // A learned input at building time does not move the knobs to suggested frequencies. Nothing
    // is stored here, so they stay at the defaults.
    EXPECT_NEAR (panel->getLowestFrequency(), 10.0, 1e-6);
    EXPECT_NEAR (panel->getHighestFrequency(), 40000.0, 1e-3);
    EXPECT_TRUE (panel->referenceLayer.isVisible());
    EXPECT_TRUE (panel->referenceCurveChanged);
    EXPECT_DOUBLE_EQ (panel->referenceCurve[30], -9.5);
}

TEST_F (SmartActionPanelTest, CurvesWaitForTheLearnGridWhenTheControllerCannotGiveItYet)
{
    // Both curves are available, so the missing grid is the one thing that can keep them from
    // being shown.
    learn.gridsPublished = false;
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    auto panel = makePanel();

    // No curve is drawn against frequencies of 0 Hz on the logarithmic axis; the reference
    // itself is known, so the main display still takes it.
    EXPECT_FALSE (panel->learnedInputLayer.isVisible());
    EXPECT_FALSE (panel->referenceLayer.isVisible());
    EXPECT_TRUE (panel->referenceCurveChanged);
}

TEST_F (SmartActionPanelTest, ThePlotBackdropHasItsPixelSizeAtEachScale)
{
    auto panel = makePanel();
    // The base size of 368 by 178 is multiplied by the scale and rounded: 178 * 1.25 = 222.5 gives
    // 223. The last row returns to 1.0 to show that the size is worked out from the base each time
    // and not from the previous image.
    const std::tuple<float, int, int> sizes[] = { { 1.0f, 368, 178 }, { 1.25f, 460, 223 }, { 1.5f, 552, 267 }, { 1.0f, 368, 178 } };
    for (const auto& [scale, width, height] : sizes)
    {
        panel->setScale (scale);
        EXPECT_EQ (panel->plotBackground.getImage().getWidth(), width) << scale;
        EXPECT_EQ (panel->plotBackground.getImage().getHeight(), height) << scale;
    }
}

TEST_F (SmartActionPanelTest, ListenersAreAddedOnceAndHearCancelLastAddedFirst)
{
    auto panel = makePanel();
    juce::StringArray log;
    RecordingListener first (log, "first"), second (log, "second");
    panel->addListener (&first);
    panel->addListener (&second);
    // Adding a listener again neither doubles nor moves it. A second entry would give three calls,
    // and a move to the end would put "first" in front.
    panel->addListener (&first);

    // Recording is switched off as during a preview, so the check at the end shows that cancelling
    // switches it on again.
    processor.paramController.setUndoEnabled (false);
    panel->cancelOperation();

    EXPECT_EQ (log, juce::StringArray ({ "second", "first" }));
    EXPECT_TRUE (processor.paramController.isUndoEnabled());
}

TEST_F (SmartActionPanelTest, TheSettingsDocumentSeamAnswersTheController)
{
    smartopstest::InMemorySettings settings;
    // Written through the object and read through the free function, then the other way round
    // below, so both directions are shown to reach the same store.
    settings.set ("reference_history", "files", "/tmp/a.wav");
    EXPECT_EQ (setting ("reference_history", "files"), "/tmp/a.wav");

    store ("reference_history", "files", "/tmp/b.wav");
    EXPECT_EQ (settings.get ("reference_history", "files"), "/tmp/b.wav");
}

TEST_F (SmartActionPanelTest, TeardownTakesThePanelLooksOffChildrenOfChildrenToo)
{
    // A widget inside one of the panel's widgets, on one of the panel's looks.
    struct Probe : juce::Component
    {
        // JUCE calls this when the look changes. The address is noted but not followed, so it can
        // still be compared after the look has been destroyed.
        void lookAndFeelChanged() override { lastLook = &getLookAndFeel(); }
        const juce::LookAndFeel* lastLook = nullptr;
    };

    // Declared outside the inner block so that it outlives the panel and can record what the
    // teardown does to it.
    Probe probe;
    const juce::LookAndFeel* panelLook = nullptr;
    {
        auto panel = makePanel();
        // Adding a child does not hand over ownership, so the panel's end leaves the probe alive.
        panel->plot.addChildComponent (probe);
        panelLook = &panel->nakedLookAndFeel;
        probe.setLookAndFeel (&panel->nakedLookAndFeel);
        // Shows that the probe was told of the panel's look. Without this the final comparison
        // could pass because nothing was ever recorded.
        ASSERT_EQ (probe.lastLook, panelLook);
    }

    // The recorded look changes only through another callback, so a different address means that
    // the teardown reached the probe two levels down. Both pointers are compared and not followed.
    EXPECT_NE (probe.lastLook, panelLook);
}

//==============================================================================
// The editor's own panel: closing the editor with the panel open leaves no widget on a dead look
// and settles the preview through the processor, without clicking anything.
TEST_F (SmartActionPanelTest, AnEditorClosedWithThePanelOpenTwentyTimesTearsDownCleanly)
{
    // The editor's panel works with the processor's own learn controller, not with the fixture's
    // scripted one, so the setting goes there.
    processor.learnController.panelState.set ("OP_PARAM_AMOUNT", "55");

    for (int round = 0; round < 20; ++round)
    {
        editortest::ProductEditor editor (processor);
        // With the timer thread stopped, the one tick below is run by the test itself, at a known
        // point in each round.
        editor.stopTimerThread();
        // The first round opens the panel with the button. Closing an editor leaves the flag set,
        // so later rounds find it already true and must bring the panel back without a click.
        if (! processor.smartPanelOpen)
            editor.buttonClicked (&editor.smartOpsButton);
        editor.onTimerTick();

        ASSERT_TRUE (editor.smartActionPanel.isVisible());
        // The stored amount, not the default of 30, in each of the twenty editors.
        EXPECT_NEAR (editor.smartActionPanel.getAmount(), 55.0, 1e-4);
    }

    // The panel is resumed by the next editor; no preview is left without one.
    EXPECT_TRUE (processor.smartPanelOpen);
    // The last editor is gone at this point, so the open panel survives as a flag while its
    // preview has been ended and undo recording is on again.
    EXPECT_FALSE (processor.smartPanelPreview.isOpen());
    EXPECT_TRUE (processor.paramController.isUndoEnabled());
}

TEST_F (SmartActionPanelTest, CancelInTheEditorClosesThePanelWithTheValuesFromBefore)
{
    editortest::ProductEditor editor (processor);
    editor.stopTimerThread();
    editor.buttonClicked (&editor.smartOpsButton);
    ASSERT_TRUE (processor.smartPanelOpen);

    // The click goes straight to the panel. That the processor's flag and the editor's view change
    // as well shows that the panel's end is passed on to them.
    editor.smartActionPanel.buttonClicked (&editor.smartActionPanel.cancelButton);

    EXPECT_FALSE (processor.smartPanelOpen);
    EXPECT_FALSE (editor.smartActionPanel.isVisible());
    EXPECT_FALSE (processor.smartPanelPreview.isOpen());
    EXPECT_TRUE (processor.paramController.isUndoEnabled());
}

TEST_F (SmartActionPanelTest, ApplyInTheEditorKeepsThePreviewAsOneUndoStepAndClosesThePanel)
{
    editortest::ProductEditor editor (processor);
    editor.stopTimerThread();
    auto& controller = processor.paramController;
    auto& gain = controller.getParamManager().getParameter (0);
    // Read before the panel opens, because this is the value that the single undo at the end has
    // to bring back.
    const float before = gain.getNormalisedValue();
    editor.buttonClicked (&editor.smartOpsButton);
    ASSERT_TRUE (processor.smartPanelOpen);

    const auto steps = [&controller]
    {
        const RecursiveMutex::ScopedLock sl (controller.getLock());
        return controller.getUndoHistory().getUndoableCount();
    };
    // Taken with the panel open, so a step added by opening it would not be mistaken for one made
    // by Apply.
    const int stepsBefore = steps();

    // A preview, as a result lands while recording is off.
    controller.setNormalisedValue (0, before > 0.5f ? 0.1f : 0.9f);
    // The new value is at least 0.4 away from the old one: a start of 0.5 goes to 0.9 and a start
    // of 0.8 to 0.1. The change cannot vanish in rounding, and the value is read back as the
    // parameter holds it.
    const float previewed = gain.getNormalisedValue();
    EXPECT_EQ (steps(), stepsBefore);

    editor.smartActionPanel.buttonClicked (&editor.smartActionPanel.applyButton);

    EXPECT_FALSE (processor.smartPanelOpen);
    EXPECT_FALSE (processor.smartPanelPreview.isOpen());
    EXPECT_TRUE (controller.isUndoEnabled());
    // The change itself was not recorded, so this step is made by Apply, which keeps the previewed
    // value and records the way back from it.
    EXPECT_EQ (steps(), stepsBefore + 1);
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), previewed);
    ASSERT_TRUE (controller.undo());
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), before);
}
} // namespace smartActionComponentTest
