/*
 * Opens editors on the fixture's processor and checks what they read from the stored settings,
 * what they write back, and how they lay out, refresh and close. Settings go in through store
 * before an editor is built, since the constructor reads them, and come back through setting. The
 * threading cases run the clock's thread for real and pump messages so that its refreshes can
 * reach the message thread, while other cases call onTimerTick by hand to get an exact number of
 * refreshes. Expected sizes are whole pixels worked out from a 650 or 400 wide design and the
 * scales 1, 1.25 and 1.5.
 */
#include "core/ProcessRegistries.h"
#include "core/ProductParameters.h"
#include "support/Screenshots.h"
#include "ui/frame/EditorTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/TestDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The file's own names stay its own when it is compiled in a batch with others.
namespace sarnivoEditorTest
{
using namespace editortest;

namespace
{
/** The refresh clock's thread and the message thread together (also run under the thread
    sanitizer). */
using SarnivoEditorThreading = SarnivoEditorTest;
} // namespace

//==============================================================================
TEST_F (SarnivoEditorTest, ProductEditorSizeFollowsTheStoredScale)
{
    // Width and height are the size at scale 1 times the scale, rounded: 650 x 1.25 = 812.5 gives
    // 813, and 376 x 1.25 = 470. Stored text that names none of the offered scales opens at 1, so
    // "2" and "0.5" are not clamped to the nearest one.
    struct Case { const char* stored; float scale; int width, height, topBar; };
    // The product's size with the display hidden and the bottom bar shown.
    const Case cases[] = { { "1.0", 1.0f, 650, 376, 28 },
                           { "1,25", 1.25f, 813, 470, 35 },
                           { "1.50", 1.5f, 975, 564, 42 },
                           { "2", 1.0f, 650, 376, 28 },
                           { "1.1", 1.0f, 650, 376, 28 },
                           { "0.5", 1.0f, 650, 376, 28 },
                           { "large", 1.0f, 650, 376, 28 } };

    for (const auto& c : cases)
    {
        // Stored before the editor is built, because the scale is taken up at opening.
        store ("ui_scale", "scale", c.stored);
        SarnivoTemplateAudioProcessorEditor editor (processor);

        EXPECT_EQ (editor.getUIScale(), c.scale) << c.stored;
        EXPECT_EQ (editor.getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor.getHeight(), c.height) << c.stored;
        EXPECT_EQ (editor.getTopBarHeight(), c.topBar) << c.stored;
        // Opening also writes the scale back in its normal form with two decimals: "1,25" becomes
        // "1.25" and "large" becomes "1.00".
        EXPECT_EQ (setting ("ui_scale", "scale"), juce::String (c.scale, 2)) << c.stored;
    }
}

TEST_F (SarnivoEditorTest, MissingOrEmptyScaleOpensAtOneAndIsWritten)
{
    {
        // Nothing is stored yet here, so this is the missing setting. The inner scope closes this
        // editor before the next one opens.
        BaseEditor editor (processor);
        EXPECT_EQ (editor.getUIScale(), 1.0f);
        EXPECT_EQ (setting ("ui_scale", "scale"), "1.0");
    }

    // The first editor has just written "1.0"; emptying it makes the second case differ from a
    // missing setting. Both leave "1.0", with one decimal, unlike the "1.00" that a stored but
    // refused value leaves.
    store ("ui_scale", "scale", "");
    BaseEditor editor (processor);
    EXPECT_EQ (editor.getUIScale(), 1.0f);
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.0");
}

TEST (SarnivoEditorScale, StoredScaleTextTable)
{
    // Comma and point both count as the decimal sign. A number between the offered scales is not
    // rounded to a neighbour: "1.1" gives 1, as do negative numbers and plain words.
    const std::pair<const char*, float> cases[] = { { "1,25", 1.25f }, { "1.25", 1.25f }, { "2", 1.0f },
                                                    { "0.5", 1.0f }, { "no number", 1.0f }, { "1.1", 1.0f },
                                                    { "-4", 1.0f }, { "1.5", 1.5f }, { "1,50", 1.5f } };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (SarnivoEditor::parseStoredScale (text), expected) << text;
}

TEST_F (SarnivoEditorTest, SetUIScaleSnapsSizesAndStoresTwoDecimals)
{
    BaseEditor editor (processor);
    // The editor's height is this content plus the top bar's 28: (328 + 28) x 1.25 = 445, and x
    // 1.5 = 534.
    editor.contentSize = { 650, 328 };

    struct Case { float requested, scale; int width, height; const char* stored; };
    // The refused requests follow accepted ones on purpose: 1.3 comes right after 1.25 and still
    // gives 1, so a refused request falls back to 1 and does not keep the scale before it.
    const Case cases[] = { { 1.25f, 1.25f, 813, 445, "1.25" }, { 1.3f, 1.0f, 650, 356, "1.00" },
                           { 1.5f, 1.5f, 975, 534, "1.50" }, { 2.0f, 1.0f, 650, 356, "1.00" },
                           { 1.1f, 1.0f, 650, 356, "1.00" } };

    for (const auto& c : cases)
    {
        editor.setUIScale (c.requested);
        EXPECT_EQ (editor.getUIScale(), c.scale) << c.requested;
        EXPECT_EQ (editor.getBounds().getWidth(), c.width) << c.requested;
        EXPECT_EQ (editor.getHeight(), c.height) << c.requested;
        EXPECT_EQ (setting ("ui_scale", "scale"), c.stored) << c.requested;
    }
}

TEST_F (SarnivoEditorTest, TopBarLayoutAtEveryScale)
{
    BaseEditor editor (processor);
    editor.contentSize = { 650, 328 };
    editor.setUIScale (1.0f);

    // The left group adds up from the left edge: 3 + 24 + 1 = 28 for redo, then a gap of 14 after
    // 52 gives 66 for the preset box. The last three buttons hang from the right edge: 650 - 1 - 3
    // - 24 = 622. The A and B pairs share their places, as one pair is shown at a time.
    struct Row { juce::Component* widget; int x, y, w, h; const char* name; };
    const Row rows[] = { { &editor.undoButton, 3, 3, 24, 22, "undo" },
                         { &editor.redoButton, 28, 3, 24, 22, "redo" },
                         { &editor.presetBox, 66, 3, 214, 22, "preset box" },
                         { &editor.previousPresetButton, 281, 3, 24, 11, "previous" },
                         { &editor.nextPresetButton, 281, 14, 24, 11, "next" },
                         { &editor.stateAButton, 319, 3, 36, 22, "A/B" },
                         { &editor.stateBButton, 319, 3, 36, 22, "B/A" },
                         { &editor.copyAToBButton, 356, 3, 36, 22, "copy" },
                         { &editor.copyBToAButton, 356, 3, 36, 22, "copy back" },
                         { &editor.helpButton, 572, 3, 24, 22, "help" },
                         { &editor.settingsButton, 597, 3, 24, 22, "settings" },
                         { &editor.productPageButton, 622, 3, 24, 22, "product page" } };

    for (const auto& row : rows)
        EXPECT_EQ (row.widget->getBounds(), juce::Rectangle<int> (row.x, row.y, row.w, row.h)) << row.name;

    // At 150 % every design size is rounded on its own: 3 -> 5, 22 -> 33, 24 -> 36, 14 -> 21.
    editor.setUIScale (1.5f);
    EXPECT_EQ (editor.undoButton.getBounds(), juce::Rectangle<int> (5, 5, 36, 33));
    // The gap of 1 becomes 1.5 and rounds to 2, so positions are sums of parts already rounded,
    // not the design position times the scale.
    EXPECT_EQ (editor.redoButton.getX(), 5 + 36 + 2);
    // The box starts at 43 + 36 + 21 = 100 and is 214 x 1.5 = 321 wide.
    EXPECT_EQ (editor.presetBox.getBounds(), juce::Rectangle<int> (43 + 36 + 21, 5, 321, 33));
    EXPECT_EQ (editor.productPageButton.getBounds(), juce::Rectangle<int> (975 - 2 - 5 - 36, 5, 36, 33));
    // Each half button is 11 x 1.5 = 16.5, rounded to 17, and the lower one starts where the upper
    // one ends, at 22. The pair is therefore 34 high, one more than the 33 of its neighbours.
    EXPECT_EQ (editor.nextPresetButton.getBounds(), juce::Rectangle<int> (100 + 321 + 2, 5 + 17, 36, 17));
    EXPECT_EQ (editor.presetBox.requestedScale, 1.5f);
}

TEST_F (SarnivoEditorTest, PresetBoxTakesTheRoomLeftAndAFixedWidthIsCutToIt)
{
    BaseEditor editor (processor);
    editor.setUIScale (1.0f);
    // Without a content size the base editor is 400 wide. The right group then starts at 322,
    // which leaves the preset box 129; at 650 wide it has 214 and there is still room to spare.
    ASSERT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (editor.presetBox.getWidth(), 129);

    // Wider than the room, so the box is cut to 129. Setting the field moves nothing by itself;
    // resized() lays the bar out again.
    editor.presetBox.fixedWidth = 300;
    editor.resized();
    EXPECT_EQ (editor.presetBox.getWidth(), 129);

    // Narrower than the room, so the width is taken as it is.
    editor.presetBox.fixedWidth = 100;
    editor.resized();
    EXPECT_EQ (editor.presetBox.getWidth(), 100);
}

TEST_F (SarnivoEditorTest, PresetBoxListsFactoryPresetsThenTheUserSlots)
{
    BaseEditor editor (processor);
    auto& box = editor.presetBox;
    const auto& manager = processor.paramController.getParamManager();

    // Each user slot has an item even while it is unused, so the count stays the same whatever is
    // stored.
    ASSERT_EQ (box.getNumItems(), manager.factoryCount + manager.userCount);
    EXPECT_EQ (box.getItemText (0), processor.paramController.getPresetName (0));
    // Item ids are the slot number plus 1, because JUCE's combo box keeps id 0 for "nothing
    // selected". The item at index factoryCount is thus the first user slot.
    EXPECT_EQ (box.getItemId (manager.factoryCount), manager.factoryCount + 1);
    EXPECT_FALSE (box.isItemEnabled (manager.factoryCount + 1)) << "an unused user slot is offered";
    // The current slot counts from 0, hence the added 1.
    EXPECT_EQ (box.getSelectedId(), manager.currentSlot.load() + 1);
}

//==============================================================================
TEST (SarnivoEditorClock, RefreshRateTable)
{
    // The leading whole number counts and is held between 5 and 100: "30.7" gives 30 and "3" gives
    // 5. Text without a number gives the slowest rate, but a negative number gives the fastest, as
    // does one too long for an integer.
    const std::pair<const char*, int> cases[] = { { "0", 5 }, { "3", 5 }, { "5", 5 }, { "6", 6 }, { "99", 99 },
                                                  { "100", 100 }, { "250", 100 }, { "-1", 100 }, { "-3", 100 },
                                                  { "no digits", 5 }, { "30.7", 30 }, { "  42", 42 }, { "+7", 7 },
                                                  { "99999999999999999999", 100 } };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (SarnivoEditor::parseRefreshRate (text), expected) << text;
}

TEST_F (SarnivoEditorTest, RefreshRateIsReadOrWrittenAtOpening)
{
    {
        // With no rate stored the editor writes 25 and runs at 1000 / 25 = 40 ms.
        BaseEditor editor (processor);
        EXPECT_EQ (setting ("refreshRate", "fps"), "25");
        EXPECT_EQ (editor.timerThread.periodMs, 40u);
    }

    // The period is cut to whole milliseconds: 1000 / 6 = 166.6 gives 166, and "30.7" is read as
    // 30, so 1000 / 30 gives 33.
    const std::pair<const char*, uint32_t> periods[] = { { "5", 200u }, { "6", 166u }, { "30.7", 33u }, { "100", 10u } };

    for (const auto& [stored, period] : periods)
    {
        store ("refreshRate", "fps", stored);
        BaseEditor editor (processor);
        EXPECT_EQ (editor.timerThread.periodMs, period) << stored;
        EXPECT_TRUE (editor.timerThread.isThreadRunning());
    }
}

TEST_F (SarnivoEditorTest, VersionBookkeepingAtOpening)
{
    // A new running version resets the version of the last check to itself.
    store ("current_version", "version", "1.3.7");
    store ("last_update_check", "version", "1.4.0");
    {
        // The scope closes this editor before the second one opens. It has stored 1.3.8 as the
        // current version by then, which is what makes the second opening one of the same version.
        BaseEditor editor (processor);
        EXPECT_EQ (setting ("current_version", "version"), "1.3.8");
        EXPECT_EQ (setting ("last_update_check", "version"), "1.3.8");
        EXPECT_EQ (editor.latestVersion, "1.3.8");
    }

    // The same running version keeps what the last check found.
    store ("last_update_check", "version", "1.4.0");
    BaseEditor editor (processor);
    EXPECT_EQ (setting ("last_update_check", "version"), "1.4.0");
    // The version offered to the user comes from the stored check, not from the running version.
    EXPECT_EQ (editor.latestVersion, "1.4.0");
}

TEST_F (SarnivoEditorThreading, ClockRefreshesOnTheMessageThreadAndLiftsTheCurtain)
{
    // The fastest rate, a refresh each 10 ms, keeps the wait for six of them short.
    store ("refreshRate", "fps", "100");
    BaseEditor editor (processor);
    // An editor is in the registry from its construction on, before any refresh.
    EXPECT_TRUE (liveEditorRegistry.count (&editor) != 0);
    EXPECT_EQ (editor.curtain.getParentComponent(), &editor);

    bool onMessageThread = true;
    // Once false the flag stays false, so a single refresh on the wrong thread is enough to fail.
    editor.onTick = [&] { onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread(); };

    // Gives up after 200 rounds of 10 ms, about two seconds, so a stopped clock fails the count
    // below and does not hang the run.
    for (int i = 0; i < 200 && editor.ticks < 6; ++i)
        pump (10);

    EXPECT_GE (editor.ticks, 6);
    EXPECT_TRUE (onMessageThread);
    EXPECT_FALSE (editor.overlapped);
    EXPECT_EQ (editor.curtain.getParentComponent(), nullptr) << "the curtain is gone after the 4th refresh";
    // The curtain keeps the alpha its last refresh gave it. JUCE holds alpha in eight bits, so 0.5
    // comes back only nearly exact.
    EXPECT_NEAR (editor.curtain.getAlpha(), 0.5f, 0.01f);
}

TEST_F (SarnivoEditorThreading, ClosedEditorIsNotRefreshedByAQueuedMessage)
{
    // Static because a local class cannot use the function's ordinary locals, and because the
    // count must still be there after the editor is gone.
    static int refreshesAfterClose = 0;

    struct Watched : BaseEditor
    {
        using BaseEditor::BaseEditor;
        // Refreshes before the closing are allowed and not counted.
        bool closed = false;
        void onTimerTick() override { refreshesAfterClose += closed ? 1 : 0; }
    };

    auto editor = std::make_unique<Watched> (processor);
    (new SarnivoEditor::TimerThreadMessage (editor.get()))->post();
    (new SarnivoEditor::TimerThreadMessage (editor.get()))->post();
    // No messages are handled between the two posts and the reset, so both are still queued when
    // the editor is destroyed.
    editor->closed = true;

    // Compared as a difference, so other editors that may be open do not matter.
    const auto openEditors = liveEditorRegistry.size();
    editor.reset();
    EXPECT_EQ (liveEditorRegistry.size(), openEditors - 1);
    // Delivers the two messages now that their editor is gone; they must find that out without
    // touching it.
    pump (50);
    EXPECT_EQ (refreshesAfterClose, 0);
}

TEST_F (SarnivoEditorThreading, RateChangeRestartsTheClockAtOnce)
{
    store ("refreshRate", "fps", "5");
    BaseEditor editor (processor);
    ASSERT_EQ (editor.timerThread.periodMs, 200u);

    // The new rate takes hold through restartTimerThread, which works out 1000 / 100 = 10 ms.
    editor.framesPerSecond = 100;
    editor.restartTimerThread();
    EXPECT_EQ (editor.timerThread.periodMs, 10u);
    EXPECT_TRUE (editor.timerThread.isThreadRunning());

    // About one second at most. At the old 200 ms that would hold some five refreshes, so ten of
    // them show that the new period is really in use.
    for (int i = 0; i < 100 && editor.ticks < 10; ++i)
        pump (10);

    EXPECT_GE (editor.ticks, 10);
}

TEST_F (SarnivoEditorThreading, SlowRefreshIsNotOverlappedAndTheNextOneFollows)
{
    store ("refreshRate", "fps", "100");
    BaseEditor editor (processor);
    // The sleep blocks the message thread inside a refresh while the clock's thread goes on. The
    // clock must neither start a second refresh within the first nor give up for good.
    editor.onTick = [&] {
        if (editor.ticks == 1)
            juce::Thread::sleep (700); // longer than the clock waits for one refresh
    };

    for (int i = 0; i < 300 && editor.ticks < 3; ++i)
        pump (10);

    EXPECT_GE (editor.ticks, 3);
    EXPECT_FALSE (editor.overlapped);
}

TEST_F (SarnivoEditorThreading, TheUndoButtonsFollowResultsAppliedOnTheLearnThread)
{
    // A smart operation's result is applied on the learn thread, under the controller's lock, as
    // one undo step; the top bar reads the history on the message thread meanwhile.
    auto& controller = processor.paramController;
    // Two presets that differ in this gain, 3 and -3, are applied in turn, so each result changes
    // a value and there is a step to undo.
    auto& gain = controller.getParamManager().getParameter (ProductParams::lowBandGainParam);
    juce::XmlElement results[2] { juce::XmlElement ("PRESET"), juce::XmlElement ("PRESET") };

    for (int i = 0; i < 2; ++i)
    {
        gain.setValue (false, i == 0 ? 3.0 : -3.0);
        controller.writeCurrentValuesToXml (results[i]);
    }

    BaseEditor editor (processor);
    // With the clock stopped, the refreshes come from the direct calls below alone.
    editor.stopTimerThread();
    std::atomic<bool> applying { true };

    std::thread learn ([&] {
        for (int i = 0; i < 100; ++i)
        {
            {
                // The lock is held for one result and released at the end of the inner scope,
                // before the sleep; held over the sleep, it would keep the message thread out
                // nearly all the time.
                const RecursiveMutex::ScopedLock sl (controller.getLock());
                controller.applyPresetXml (results[i % 2], false);
            }

            // Between results the message thread takes the lock too, and refreshes.
            juce::Thread::sleep (1);
        }

        applying = false;
    });

    // Refreshes without a pause, to meet the learn thread at as many different moments as
    // possible.
    while (applying)
        editor.onTimerTick();

    learn.join();
    // The last refresh in the loop may have begun before the last result was applied, so one more
    // is needed before the buttons can be judged.
    editor.onTimerTick();
    EXPECT_TRUE (controller.canUndo());
    EXPECT_TRUE (editor.undoButton.isEnabled());
    // Applying a result is a new step, which leaves nothing to redo.
    EXPECT_FALSE (editor.redoButton.isEnabled());
}

//==============================================================================
TEST_F (SarnivoEditorTest, HelpAreasOfTheTopBar)
{
    BaseEditor editor (processor);
    DynamicHelpOverlay overlay;

    // Before the first layout: six areas, all empty.
    editor.registerHelpAreas (&overlay);
    ASSERT_EQ (overlay.getHelpAreas().size(), 6u);

    for (const auto& area : overlay.getHelpAreas())
        EXPECT_TRUE (area.area.isEmpty());

    editor.setUIScale (1.0f);
    // Stands for an area a product has added. Registering the top bar's areas starts the list
    // afresh, so this one is gone afterwards and the second call adds no duplicates. A product
    // must therefore add its own areas after this call.
    overlay.addHelpArea ({ 1, 1, 5, 5 }, "fromTheProduct", HelpTipPlacement::right, -1);
    editor.registerHelpAreas (&overlay);
    editor.registerHelpAreas (&overlay);

    const auto& areas = overlay.getHelpAreas();
    ASSERT_EQ (areas.size(), 6u);

    // Each area spans its whole group, gaps included: undo and redo 24 + 1 + 24 = 49, the preset
    // box with its arrows 129 + 1 + 24 = 154, the A/B pair 36 + 1 + 36 = 73.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "undoRedo", { 3, 3, 49, 22 } },  { "presetManagement", { 66, 3, 154, 22 } },
        { "abStates", { 234, 3, 73, 22 } }, { "settings", editor.settingsButton.getBounds() },
        { "productPage", editor.productPageButton.getBounds() }, { "help", editor.helpButton.getBounds() }
    };

    // The base editor alone is 400 wide, so the preset box is 129 and the A/B pair starts at 234.
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (areas[i].key, expected[i].first);
        EXPECT_EQ (areas[i].area, expected[i].second) << expected[i].first;
        EXPECT_EQ (areas[i].placement, HelpTipPlacement::below);
    }

    // The B pair lies on the places of the A pair, so the area covers whichever is shown.
    EXPECT_EQ (areas[2].area, editor.stateBButton.getBounds().getUnion (editor.copyBToAButton.getBounds()));
}

TEST_F (SarnivoEditorTest, HostLearnsParameterIndexOnlyFromBoundControls)
{
    BaseEditor editor (processor);
    // The slider is not a child of the editor; its own parameterIndex is what gets reported.
    BetterSlider knob;
    knob.parameterIndex = 5;

    EXPECT_EQ (editor.getControlParameterIndex (knob), 5);

    // The casts give the list one element type. Controls without a parameter answer -1.
    for (juce::Component* c : { (juce::Component*) &editor.undoButton, (juce::Component*) &editor.presetBox,
                                (juce::Component*) &editor })
        EXPECT_EQ (editor.getControlParameterIndex (*c), -1);
}

TEST_F (SarnivoEditorTest, PopupClicksOpenTheContextMenu)
{
    BaseEditor editor (processor);
    editor.setUIScale (1.0f);
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    // Calls mouseDown directly with a made-up event, so no window or real mouse is needed.
    auto click = [&] (juce::ModifierKeys mods) {
        const juce::MouseEvent event (source, { 100.0f, 100.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor,
                                      juce::Time::getCurrentTime(), { 100.0f, 100.0f }, juce::Time::getCurrentTime(), 1, false);
        editor.mouseDown (event);
    };

    click (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (editor.contextMenus, 0);
    click (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (editor.contextMenus, 1);
    click (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (editor.contextMenus, 2);

    // The editor itself stays enabled. In JUCE a component counts as disabled when its parent is,
    // which is how a dialog's blocked window looks from inside.
    juce::Component parent;
    parent.addAndMakeVisible (editor);
    parent.setEnabled (false);
    click (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (editor.contextMenus, 2) << "a disabled window offers no menu";
    parent.removeChildComponent (&editor);
}

TEST_F (SarnivoEditorTest, HostContentScaleDoesNotDoubleTheInterfaceScale)
{
    store ("ui_scale", "scale", "1.5");
    SarnivoTemplateAudioProcessorEditor editor (processor);
    // JUCE's own handling would put a scaling transform on the editor. Here the transform stays
    // identity and the size stays 650 x 1.5 = 975, so the host's factor is not multiplied in.
    editor.setScaleFactor (2.0f);

    EXPECT_TRUE (editor.getTransform().isIdentity());
    EXPECT_EQ (editor.getWidth(), 975);
    EXPECT_EQ (editor.getHeight(), 564);
}

TEST_F (SarnivoEditorTest, ScaleReachesLooksAndOnlySlidersNotAlreadyThere)
{
    BaseEditor editor (processor);
    CountingSlider atOne, atOneAndAHalf;
    // Set by hand to the scale that is about to come, so this slider has nothing to do and its
    // layout count must stay 0.
    atOneAndAHalf.scale = 1.5f;
    editor.registeredSliders.add (&atOne);
    editor.registeredSliders.add (&atOneAndAHalf);

    editor.setUIScale (1.5f);
    EXPECT_EQ (atOne.scale, 1.5f);
    EXPECT_EQ (atOne.ruler.scale, 1.5f);
    EXPECT_EQ (atOne.layouts, 1);
    EXPECT_EQ (atOneAndAHalf.layouts, 0);
    EXPECT_EQ (editor.presetBox.requestedScale, 1.5f);
    EXPECT_EQ (dynamic_cast<ScalableLookAndFeel&> (editor.undoButton.getLookAndFeel()).getScale(), 1.5f);
    // The process-wide default look is scaled as well, for components that set no look of their
    // own.
    EXPECT_EQ (dynamic_cast<ScalableLookAndFeel&> (juce::LookAndFeel::getDefaultLookAndFeel()).getScale(), 1.5f);

    // The same scale again lays the editor out and stores it, but no slider moves.
    editor.reapplyUIScale();
    EXPECT_EQ (atOne.layouts, 1);
    // The sliders are declared after the editor and so are destroyed before it; the list must not
    // keep pointers to them.
    editor.registeredSliders.clear();
}

//==============================================================================
TEST_F (SarnivoEditorTest, DialogFollowsTheEditorScaleAndClosesWithIt)
{
    BaseEditor editor (processor);
    editor.setUIScale (1.0f);
    editor.addToDesktop (0);
    editor.setVisible (true);

    editor.showOverlay (new TestDialog());
    ASSERT_NE (editor.getDialog(), nullptr);
    // A SafePointer turns null when its component is deleted, which shows that the window was
    // destroyed and not merely hidden.
    juce::Component::SafePointer<juce::Component> firstDialog (editor.getDialog());
    EXPECT_EQ (editor.getDialog()->getTitleBarHeight(), 30);

    // A second dialog replaces the first.
    editor.showOverlay (new TestDialog());
    EXPECT_EQ (firstDialog, nullptr);
    ASSERT_NE (editor.getDialog(), nullptr);

    editor.setUIScale (1.5f);
    // The open dialog follows at once, without being shown again: 30 x 1.5 = 45.
    EXPECT_EQ (editor.getDialog()->getTitleBarHeight(), 45);
    EXPECT_EQ (editor.getCurrentOverlay()->getWidth(), 633);

    // An overlay asking to close takes the window with it.
    juce::Component::SafePointer<juce::Component> dialog (editor.getDialog());
    // A change message is delivered asynchronously, so the dialog is still there until messages
    // are pumped.
    editor.getCurrentOverlay()->sendChangeMessage();
    pump (20);
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (editor.getCurrentOverlay(), nullptr);
    editor.removeFromDesktop();
}

TEST_F (SarnivoEditorThreading, ClosingTheEditorTakesDialogHelpAndBannerAlong)
{
    // Held by pointer so that the editor can be destroyed in mid-test with its dialog, help,
    // banner and menu all open.
    auto editor = std::make_unique<BaseEditor> (processor);
    editor->setUIScale (1.0f);

    editor->showOverlay (new TestDialog());
    juce::Component::SafePointer<juce::Component> dialog (editor->getDialog());
    editor->helpOverlay = std::make_unique<DynamicHelpOverlay>();
    editor->addAndMakeVisible (*editor->helpOverlay);
    editor->banner = std::make_unique<InfoBanner> (juce::Colours::yellowgreen, "text", "action", 0);
    editor->addAndMakeVisible (*editor->banner);

    juce::PopupMenu menu;
    menu.addItem (1, "item");
    // The menu is attached to a button of the editor, so it must not outlive it.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&editor->settingsButton));
    pump (20);

    const auto openEditors = liveEditorRegistry.size();
    editor.reset();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (liveEditorRegistry.size(), openEditors - 1);

    // Dismissed menus go away at the next message; none may be left to dismiss then.
    pump (20);
    // The call returns true when it found a menu to dismiss, so false means that none was left.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu stayed open";
}

//==============================================================================
// The frame as a user sees it once the curtain has gone, at 100 % and 150 %: black top bar with
// its bevelled grey buttons over the product area. Probes check what must hold at any scale.
TEST_F (SarnivoEditorTest, TopBarPicturesAtOneAndOneAndAHalf)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        store ("ui_scale", "scale", juce::String (scale, 2));
        // Built anew for each scale, since the stored scale is read at opening.
        ProductEditor editor (processor);

        // While it opens, the curtain covers the product's surface too.
        const auto opening = editor.createComponentSnapshot (editor.getLocalBounds());
        EXPECT_EQ (opening.getPixelAt (editor.getWidth() / 2, editor.getHeight() / 2), juce::Colour (0xff000000)) << scale;

        // Four refreshes by hand lift the curtain. No messages are pumped here, so the clock
        // cannot add any of its own.
        for (int i = 0; i < 4; ++i)
            editor.onTimerTick();

        ASSERT_EQ (editor.curtain.getParentComponent(), nullptr);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

        // Between the redo button and the preset box the bar is black; inside a button it is a
        // lighter grey than the bar, and the copy button shows its light text.
        const auto gap = juce::Point<int> (editor.redoButton.getRight() + 4, editor.redoButton.getBounds().getCentreY());
        EXPECT_EQ (image.getPixelAt (gap.x, gap.y), juce::Colour (0xff000000)) << scale;

        const auto settings = editor.settingsButton.getBounds();
        const auto inside = image.getPixelAt (settings.getX() + 3, settings.getY() + 3);
        EXPECT_GT (inside.getBrightness(), 0.1f) << scale;
        EXPECT_LT (inside.getBrightness(), 0.5f) << scale;

        // Where the glyphs fall depends on font and scale, so the whole button is searched for its
        // brightest pixel and no fixed point is probed.
        float brightest = 0.0f;
        const auto copy = editor.copyAToBButton.getBounds();

        for (int y = copy.getY(); y < copy.getBottom(); ++y)
            for (int x = copy.getX(); x < copy.getRight(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());

        EXPECT_GT (brightest, 0.8f) << "the copy button's text is missing at " << scale;

        // Pictures are written only when a folder for them is set; the checks above do not depend
        // on it.
        if (auto folder = screenshots::folder(); folder != juce::File())
            screenshots::writePng (image, folder.getChildFile ("editor-frame-" + juce::String (scale, 2) + ".png"));
    }
}
} // namespace sarnivoEditorTest
