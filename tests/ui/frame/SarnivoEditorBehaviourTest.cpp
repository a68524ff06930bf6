// The base editor's behaviour: refreshes, edits from widgets, the top-bar buttons, what the
// overlays report and the answers of the version lookup.

#include "core/GlobalParamList.h"
#include "core/MakerDataFolder.h"
#include "core/ProductParameters.h"
#include "core/SafeXml.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace sarnivoEditorBehaviourTest
{
using namespace editortest;

namespace
{
/** The message box the editor opened asynchronously, once it is up; nullptr after two seconds. */
juce::AlertWindow* waitForAlertWindow()
{
    // Filled in by the condition below and still null when the time runs out, so callers assert on
    // it before use.
    juce::AlertWindow* alert = nullptr;
    // The condition is tested between dispatched messages. Sleeping here instead would hold up the
    // message loop that has to open the box.
    testenv::pumpMessagesUntil ([&] {
        // The walk does not stop at the first hit: with several alert windows up, the last one in
        // the list is returned.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                alert = window;
        return alert != nullptr;
    }, 2000);
    return alert;
}

/** Records what the host is told: parameter values, gestures and display updates. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
    // Counts each report alike, whatever its details say, so a test can tell whether the host was
    // bothered but not with what.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++displayUpdates; }
    // Begins and ends share one list so that their order can be checked: host index 3 is noted as
    // 1003 when the gesture begins and as 2003 when it ends. Indices must stay below 1000 for the
    // two to remain distinct.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back (index + 1000); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back (index + 2000); }

    void clear()
    {
        // Call this right before the action under test, otherwise what the preparation told the
        // host is counted too.
        values = displayUpdates = 0;
        gestures.clear();
    }

    int values = 0;
    int displayUpdates = 0;
    std::vector<int> gestures;
};

/** A base editor whose clock is stopped, refreshed by hand, with a host listening. */
class EditorBehaviourTest : public SarnivoEditorTest
{
public:
    // The clock is stopped as soon as the editor exists, so ticks come from refresh() and the
    // tests decide when they happen. The recorder is added last and hears nothing of the
    // construction.
    EditorBehaviourTest()
    {
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();
        processor.addListener (&host);
    }

    // The recorder leaves first, so nothing the closing editor reports reaches it. The editor then
    // goes while the processor it was built on is still alive.
    ~EditorBehaviourTest() override
    {
        processor.removeListener (&host);
        editor.reset();
    }

    // Ticks run one after another on the calling thread and no messages are dispatched in between.
    // Whatever is posted asynchronously, such as triggerClick(), needs pump() as well.
    void refresh (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->onTimerTick();
    }

    /** A click as the button takes it: its state flips, then the editor hears of it. */
    void click (juce::Button& button)
    {
        // The flip is silent because the next line calls the editor directly; with a notification,
        // a listening editor would handle the same click twice.
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        // Calling the handler directly also gets past a disabled button, so the handler itself
        // must cope with a click that has nothing to do.
        editor->buttonClicked (&button);
    }

    /** Opens the settings dialog from its button and flips one of its switches as the user does;
        the editor hears of it. whenOpen runs once the dialog is up, before the switch moves. */
    void flipSetting (juce::ToggleButton SettingsOverlay::*control, const char* message, const std::function<void()>& whenOpen = {})
    {
        click (editor->settingsButton);
        // The cast gives null when another overlay, or none, came up, and the assertion then
        // leaves this helper.
        auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
        ASSERT_NE (settings, nullptr);

        // An empty std::function throws when called, and the default argument is empty.
        if (whenOpen)
            whenOpen();

        // The switch is named by a pointer to member, so one helper serves the quality, mode and
        // scale switches alike. The dialog is used again here, so whenOpen must not close it.
        auto& button = settings->*control;
        // Silent, as the editor is told by the message on the next line and reads the switch's new
        // state from the open dialog.
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        editor->actionListenerCallback (message);
    }

    ParamController& controller() { return processor.paramController; }
    Parameter& global (int index) { return processor.globalParamList.getParameter (index); }

    // Declared before the editor, so it outlives it.
    HostRecorder host;
    std::unique_ptr<BaseEditor> editor;
};

/** A knob bound to a parameter and listened to by the editor, as the product editor makes them. */
struct BoundKnob
{
    // Makes three links: the editor hears the knob, the knob knows its parameter, and the editor's
    // refresh reaches the knob through registeredSliders. The editor is handed the knob's address,
    // so do not refresh it after the knob has gone out of scope.
    BoundKnob (BaseEditor& editor, ParamController& controller, int index)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.addListener (&editor);
        knob.attachParameter (&controller.getParamManager().getParameter (index), index);
        editor.registeredSliders.add (&knob);
    }

    /** A drag through the given values: drag start, the values, drag end. */
    void drag (std::initializer_list<double> values)
    {
        // Sends the drag start to the listeners now and the drag end when it goes out of scope,
        // which is after the loop has set the last value.
        const juce::Slider::ScopedDragNotification gesture (knob);

        // Synchronous, so the editor handles each value before the next one is set. Asynchronous
        // changes would be merged and the host would see fewer than were given.
        for (auto value : values)
            knob.setValue (value, juce::sendNotificationSync);
    }

    BetterSlider knob;
};
} // namespace

//==============================================================================
TEST (SarnivoEditorMouseSettings, SensitivityAndModesTable)
{
    // The first three fields are the inputs, the others what is expected of them.
    struct Case { int mode, sensitivity, increment; bool velocity; int pixels; double velocitySensitivity; bool snap; };
    // The rows fit 950 - 4 x sensitivity for the pixels and 0.6 + 0.0075 x sensitivity for the
    // velocity: 50 gives 750 and 0.975, 200 gives 150 and 2.1. Mode and increment leave both
    // numbers alone and decide velocity and snapping.
    const Case cases[] = {
        { 0, 100, 0, true, 550, 1.35, false },   // the defaults
        { 1, 100, 0, false, 550, 1.35, false },  // linear
        { 0, 1, 0, true, 946, 0.6075, false },
        { 0, 50, 0, true, 750, 0.975, false },
        { 0, 200, 0, true, 150, 2.1, false },
        { 0, 100, 1, false, 550, 1.35, true },   // snapping turns velocity off
        { 1, 100, 1, false, 550, 1.35, true },
        { 0, 100, 7, true, 550, 1.35, false },   // any other increment mode snaps nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.sensitivity) + " " + juce::String (c.increment));
        // A static function of plain numbers, so this table needs neither an editor nor a
        // processor.
        const auto settings = SarnivoEditor::computeSliderMouseSettings (c.mode, c.sensitivity, c.increment);
        EXPECT_EQ (settings.velocityBased, c.velocity);
        EXPECT_EQ (settings.dragSensitivity, c.pixels);
        // Compared with a tolerance because a value such as 1.35 has no exact binary form and may
        // have passed through a float.
        EXPECT_NEAR (settings.velocitySensitivity, c.velocitySensitivity, 1.0e-6);
        EXPECT_EQ (settings.snapByDefault, c.snap);
    }
}

TEST_F (EditorBehaviourTest, MouseSettingsReachTheKnobsAtTheFirstRefreshAndWhenChanged)
{
    BoundKnob bound (*editor, controller(), ProductParams::lowBandGainParam);
    auto& knob = bound.knob;
    // A new editor starts with the settings pending: binding and registering a knob does not
    // configure it, the next refresh does.
    ASSERT_TRUE (editor->sliderSettingsPending);

    refresh();
    EXPECT_FALSE (editor->sliderSettingsPending);
    EXPECT_TRUE (knob.getVelocityBasedMode());
    EXPECT_EQ (knob.getMouseDragSensitivity(), 550);
    // The expected value is the float 1.35f widened to double. It differs from the double 1.35 by
    // far more than EXPECT_DOUBLE_EQ lets pass.
    EXPECT_DOUBLE_EQ (knob.getVelocitySensitivity(), (double) 1.35f);
    EXPECT_EQ (knob.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (knob.getVelocityOffset(), 0.02);
    EXPECT_FALSE (knob.getVelocityModeIsSwappable());
    EXPECT_FALSE (knob.snapByDefault);

    // Another instance (or the settings page) makes the knobs linear and snapping.
    store ("sliderIncrement", "mode", "1x");
    auto& mode = global (GlobalParamList::sliderModeIndex);
    // The setter takes a normalised value, so the plain mode number 1 is converted first. The
    // editor is not told; the refresh has to notice by itself.
    mode.setNormalisedValue (true, 0xffff, mode.convertToNormalised (1.0));
    refresh();
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_TRUE (knob.snapByDefault);
}

//==============================================================================
TEST_F (EditorBehaviourTest, KnobDragIsOneHostGestureAndOneUndoStep)
{
    BoundKnob bound (*editor, controller(), ProductParams::lowBandGainParam);
    // The recorder sees the host's indices, so the internal index is translated before the two are
    // compared.
    const int hostIndex = controller().getHostIndexForParam (ProductParams::lowBandGainParam);
    // Knob and parameter are both brought to 0.2 without a gesture, which gives the drag a known
    // start to return to.
    bound.knob.setValue (0.2, juce::dontSendNotification);
    controller().setNormalisedValue (ProductParams::lowBandGainParam, 0.2f);
    refresh();
    // Cleared after the refresh, so that neither the preparation nor the first tick counts towards
    // the three values below.
    host.clear();
    const auto undoTextBefore = controller().getUndoText();

    bound.drag ({ 0.3, 0.45, 0.6 });

    // The whole list is compared, so a second gesture or a wrong order fails as well as a missing
    // one.
    EXPECT_EQ (host.gestures, (std::vector<int> { 1000 + hostIndex, 2000 + hostIndex }));
    EXPECT_EQ (host.values, 3);
    EXPECT_FALSE (editor->sliderDragging);
    EXPECT_NEAR (controller().getParamManager().getParameter (ProductParams::lowBandGainParam).getNormalisedValue(), 0.6, 1.0e-6);
    EXPECT_TRUE (controller().canUndo());

    // One undo returns to where the drag began.
    EXPECT_TRUE (controller().undo());
    EXPECT_NEAR (controller().getParamManager().getParameter (ProductParams::lowBandGainParam).getNormalisedValue(), 0.2, 1.0e-6);
    // The text is back to what it was before the drag, so the three values made one step and not
    // three.
    EXPECT_EQ (controller().getUndoText(), undoTextBefore);
}

TEST_F (EditorBehaviourTest, DragBackToTheStartLeavesNoUndoStep)
{
    BoundKnob bound (*editor, controller(), ProductParams::lowBandGainParam);
    bound.knob.setValue (0.2, juce::dontSendNotification);
    controller().setNormalisedValue (ProductParams::lowBandGainParam, 0.2f);
    refresh();
    // What can be undone is noted rather than assumed to be nothing, since the preparation changes
    // the parameter too.
    const auto stepsBefore = controller().getUndoText();
    const bool couldUndo = controller().canUndo();
    host.clear();

    // Passes through 0.4 and 0.6 and ends on 0.2, where it began. The undo step depends on start
    // and end, not on the way between them.
    bound.drag ({ 0.4, 0.6, 0.2 });

    // The host still gets its begin and end: the gesture did take place, even though it changed
    // nothing in the end.
    EXPECT_EQ (host.gestures.size(), 2u);
    EXPECT_EQ (controller().canUndo(), couldUndo);
    EXPECT_EQ (controller().getUndoText(), stepsBefore);
}

// Covers two kinds the editor can hear from without a parameter behind them: a plain slider, and a
// BetterSlider that was never attached. Both must set and clear sliderDragging and neither may
// reach the host.
TEST_F (EditorBehaviourTest, UnboundSlidersOnlyMarkTheDrag)
{
    juce::Slider plain;
    plain.setRange (0.0, 1.0);
    plain.addListener (editor.get());
    BetterSlider unbound;
    unbound.setRange (0.0, 1.0);
    unbound.addListener (editor.get());
    host.clear();

    // The cast gives both entries of the braced list the same type, without which the loop's list
    // type cannot be deduced.
    for (juce::Slider* slider : { &plain, static_cast<juce::Slider*> (&unbound) })
    {
        {
            // The inner block ends the drag before the flag is checked again below.
            const juce::Slider::ScopedDragNotification gesture (*slider);
            EXPECT_TRUE (editor->sliderDragging);
            slider->setValue (0.7, juce::sendNotificationSync);
        }
        EXPECT_FALSE (editor->sliderDragging);
    }

    EXPECT_EQ (host.values, 0);
    EXPECT_TRUE (host.gestures.empty());
}

TEST_F (EditorBehaviourTest, ChoosingAPresetInTheBoxSelectsItsSlotAndTellsTheHost)
{
    host.clear();
    // Item ids start at 1 because a combo box uses 0 for no selection, so id 5 stands for slot 4.
    editor->presetBox.setSelectedId (5, juce::sendNotificationSync);

    EXPECT_EQ (controller().getParamManager().currentSlot.load(), 4);
    // At least one, as the number of display updates for one choice is not fixed here.
    EXPECT_GE (host.displayUpdates, 1);

    // Nothing selected is no choice.
    host.clear();
    // Going from 5 to 0 is a change for the box, so the editor does hear of it and has to ignore
    // it itself.
    editor->presetBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (controller().getParamManager().currentSlot.load(), 4);
    EXPECT_EQ (host.displayUpdates, 0);
}

//==============================================================================
TEST_F (EditorBehaviourTest, RefreshFollowsChangesMadeElsewhereWithoutEchoToTheHost)
{
    // A few ticks first, so that the work of the first refreshes is done and not mistaken for an
    // answer to the changes below.
    refresh (5);

    // Each case makes its change behind the editor's back and then checks what one refresh made of
    // it. All cases share one editor and run in order, so each begins with what the one before
    // left behind.
    struct Case
    {
        const char* name;
        std::function<void (EditorBehaviourTest&)> change;
        std::function<void (EditorBehaviourTest&)> check;
    };

    // The entries are plain functions without captures and get the fixture as an argument, so the
    // table can be built once for all of them.
    const Case cases[] = {
        { "preset change",
          [] (EditorBehaviourTest& t) { t.controller().selectPreset (3); },
          [] (EditorBehaviourTest& t) {
              // Slot 3 is shown as id 4, one higher, as ids start at 1.
              EXPECT_EQ (t.editor->presetBox.getSelectedId(), 4);
              EXPECT_TRUE (t.editor->previousPresetButton.isEnabled());
              EXPECT_TRUE (t.editor->nextPresetButton.isEnabled());
          } },
        { "edit, then undo",
          [] (EditorBehaviourTest& t) {
              // The gesture around the value turns the edit into a step that undo() can take back
              // further down.
              t.controller().beginChangeGesture (ProductParams::midBandGainParam);
              t.controller().setNormalisedValue (ProductParams::midBandGainParam, 0.9f);
              t.controller().endChangeGesture (ProductParams::midBandGainParam);
              // An extra tick inside the change: the undo button has to be seen following the edit
              // before undo() takes the edit away again.
              t.editor->onTimerTick();
              EXPECT_TRUE (t.editor->undoButton.isEnabled());
              EXPECT_TRUE (t.editor->undoButton.getTooltip().isNotEmpty());
              EXPECT_EQ (t.editor->undoButton.getTooltip(), t.controller().getUndoText());
              t.controller().undo();
          },
          [] (EditorBehaviourTest& t) {
              EXPECT_TRUE (t.editor->redoButton.isEnabled());
              EXPECT_EQ (t.editor->redoButton.getTooltip(), t.controller().getRedoText());
              EXPECT_TRUE (t.editor->redoButton.getTooltip().isNotEmpty());
          } },
        { "A/B copy and switch",
          [] (EditorBehaviourTest& t) {
              // Until A has been copied for the first time there is nothing to switch to, so the
              // switch is disabled and the copy is on offer.
              EXPECT_FALSE (t.editor->stateAButton.isEnabled());
              EXPECT_TRUE (t.editor->copyAToBButton.isEnabled());
              t.controller().copyAToB();
              t.controller().selectB();
          },
          [] (EditorBehaviourTest& t) {
              EXPECT_TRUE (t.editor->stateBButton.isVisible());
              EXPECT_TRUE (t.editor->stateBButton.isEnabled());
              EXPECT_FALSE (t.editor->stateAButton.isVisible());
              EXPECT_TRUE (t.editor->copyBToAButton.isVisible());
              EXPECT_FALSE (t.editor->copyBToAButton.isEnabled()); // A and B are equal
          } },
        { "scale stored by another editor",
          [] (EditorBehaviourTest& t) { t.store ("ui_scale", "scale", "1,25"); },
          [] (EditorBehaviourTest& t) {
              // The stored text has a decimal comma and is still read as 1.25. The width follows
              // from a base of 400: 400 x 1.25 = 500.
              EXPECT_EQ (t.editor->getUIScale(), 1.25f);
              EXPECT_EQ (t.editor->getWidth(), 500);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change (*this);
        // What the change itself told the host is not the refresh's business.
        host.clear();

        // One tick has to be enough for the editor to catch up.
        refresh();

        c.check (*this);
        // The change is already in force elsewhere. A refresh that sent it on through a widget
        // would show up here as values, updates or gestures the host never asked for.
        EXPECT_EQ (host.values, 0);
        EXPECT_EQ (host.displayUpdates, 0);
        EXPECT_TRUE (host.gestures.empty());
    }
}

TEST_F (EditorBehaviourTest, AnEditorOpensAtTheStoredScaleAndKeepsItWhenTheSettingsAreReadAgain)
{
    // Texts that are not one of the offered scales give 1.0 instead of the nearest one: 1.7 does
    // not become 1.5, and 2 is not cut down to it. Trailing zeros and a decimal comma are
    // accepted.
    struct Case { const char* stored; float scale; };
    const Case cases[] = { { "1.5", 1.5f }, { "1.50", 1.5f }, { "0.5", 1.0f }, { "1.7", 1.0f }, { "2", 1.0f },
                           { "abc", 1.0f }, { "1,25", 1.25f }, { "1.1", 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        store ("ui_scale", "scale", c.stored);
        refresh();
        EXPECT_EQ (editor->getUIScale(), c.scale);

        // The second way to the same scale: the running editor is closed first, so the new one
        // finds the stored text when it is constructed.
        editor.reset();
        store ("ui_scale", "scale", c.stored);
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();
        // No refresh comes before this, so the scale has to be in force straight from the
        // constructor.
        EXPECT_EQ (editor->getUIScale(), c.scale);

        // A later re-read of the same text (another editor touched the settings) changes nothing.
        store ("ui_scale", "scale", c.stored);
        refresh();
        EXPECT_EQ (editor->getUIScale(), c.scale);
    }
}

TEST_F (EditorBehaviourTest, PresetStepButtonsAtTheEndsOfTheList)
{
    // Slot 0 has nothing before it, which disables the step back and leaves the step forward
    // usable.
    controller().selectPreset (0);
    refresh();
    EXPECT_FALSE (editor->previousPresetButton.isEnabled());
    EXPECT_TRUE (editor->nextPresetButton.isEnabled());

    // The last factory preset, with no user preset in use after it.
    controller().selectPreset (ProductParams::factorySlotCount - 1);
    refresh();
    EXPECT_TRUE (editor->previousPresetButton.isEnabled());
    EXPECT_FALSE (editor->nextPresetButton.isEnabled());
}

TEST_F (EditorBehaviourTest, AChangedDefaultRebindsTheKnob)
{
    // Counts how often the knob is bound and passes each call on, so the knob itself works as
    // usual.
    struct Rebinding : BetterSlider
    {
        void attachParameter (Parameter* p, int index) override
        {
            ++bindings;
            BetterSlider::attachParameter (p, index);
        }
        int bindings = 0;
    } knob;

    auto& parameter = controller().getParamManager().getParameter (ProductParams::midBandFreqParam);
    knob.attachParameter (&parameter, ProductParams::midBandFreqParam);
    // Being registered is enough here: rebinding comes from the refresh, not from listening to the
    // knob.
    editor->registeredSliders.add (&knob);

    // The first refresh may bind by its own rules, so the count is taken after it and later checks
    // are relative to that count.
    refresh();
    const int bindings = knob.bindings;
    refresh();
    EXPECT_EQ (knob.bindings, bindings);

    // Marks the parameter by hand, so that its value and default stay as they are and the mark
    // alone causes the rebinding.
    parameter.setChanged (0x40000);
    refresh();
    EXPECT_EQ (knob.bindings, bindings + 1);
    EXPECT_EQ (knob.parameter, &parameter);
    EXPECT_EQ (knob.parameterIndex, (int) ProductParams::midBandFreqParam);
    // The refresh that rebinds also uses up the mark, otherwise the knob would be bound again at
    // each tick.
    refresh();
    EXPECT_EQ (knob.bindings, bindings + 1);
}

//==============================================================================
TEST_F (EditorBehaviourTest, LatencyBannerByWrapper)
{
    // The hint to restart playback only where a host's delay compensation waits for it: the
    // Standalone has none, yet its banner closes once the device runs again.
    struct Case { juce::AudioProcessor::WrapperType wrapper; bool hint; int timeout; bool reportedAtOnce; bool closesOnPrepare; };
    // Three behaviours in four rows: VST3 and LV2 get a short notice, the Standalone a longer one
    // that closes when the device is prepared, and the Audio Unit the hint, with the new latency
    // held back from the host.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, false, 2000, true, false },
        { juce::AudioProcessor::wrapperType_LV2, false, 2000, true, false },
        { juce::AudioProcessor::wrapperType_Standalone, false, 6000, true, true },
        { juce::AudioProcessor::wrapperType_AudioUnit, true, 6000, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.wrapper);
        // Brings the host's latency back to 0, so that 64 is a change again in each row.
        processor.setLatencyWhileStopped (0);
        // The wrapper type is set on the editor, so one test process can go through all the
        // formats.
        editor->wrapper = c.wrapper;
        // The new latency and the flag that announces it; the next refresh acts on the flag and
        // clears it.
        processor.reportedLatency = 64;
        processor.latencyChanged = true;
        refresh();

        ASSERT_NE (editor->banner, nullptr);
        const juce::String expected = "The plugin latency has been changed to 64 samples.";
        EXPECT_EQ (editor->banner->getText(),
                   c.hint ? expected + " Please restart playback to refresh DAW latency compensation." : expected);
        EXPECT_EQ (editor->banner->getTimeoutMs(), c.timeout);
        EXPECT_EQ (editor->bannerFlag, c.closesOnPrepare);
        // With the restart hint the host still has the old latency of 0 at this point; in the
        // other rows it has been given 64 already.
        EXPECT_EQ (processor.getLatencySamples(), c.reportedAtOnce ? 64 : 0);
        EXPECT_EQ (editor->banner->getColour(), juce::Colour (0xffadff2f).withSaturation (0.5f));
        EXPECT_FALSE (processor.latencyChanged.load());
        // The banner takes the place of the top bar exactly: full width, and no higher than the
        // bar.
        EXPECT_EQ (editor->banner->getBounds(), juce::Rectangle<int> (0, 0, editor->getWidth(), editor->getTopBarHeight()));

        // The Processing page: the latency in force, or the host's until it restarts playback.
        click (editor->settingsButton);
        auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->latencySamples, c.reportedAtOnce ? 64 : 0);
        editor->closeDialog();
    }
}

TEST_F (EditorBehaviourTest, RestartHintClosesOnTheNextPreparation)
{
    processor.reportedLatency = 64;
    processor.latencyChanged = true;
    refresh();
    ASSERT_NE (editor->banner, nullptr);

    // An ordinary tick with nothing new must leave the hint standing.
    refresh();
    EXPECT_NE (editor->banner, nullptr);

    // The flag says that processing was prepared while the editor was open, which is what the hint
    // waits for. The refresh uses it up, so one preparation closes one banner.
    processor.editorOpenAtPrepare = true;
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
    EXPECT_FALSE (processor.editorOpenAtPrepare.load());
}

TEST_F (EditorBehaviourTest, LatencyBackToTheReportedValueRemovesAnyBanner)
{
    // A banner that has nothing to do with latency and no timeout, so nothing but the latency
    // change can remove it here.
    editor->showInfoBanner (juce::Colour (0xff9acd32), "Version 9 now available!", "updateNotificationBanner_download", 0, false);
    // The flag is raised although the value equals the one already announced, as after going from
    // 0 to 64 and back between two ticks. There is nothing left to tell.
    processor.reportedLatency = processor.getAnnouncedLatency();
    processor.latencyChanged = true;
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
}

TEST_F (EditorBehaviourTest, BannerClosingClosesTheOpenDialogToo)
{
    editor->showInfoBanner (juce::Colours::orange, "Notice", {}, 0, false);
    editor->showOverlay (new SettingsOverlay ("SETTINGS", 0, &controller(), editor.get()));
    ASSERT_NE (editor->getDialog(), nullptr);

    // triggerClick() posts the click, so nothing has happened until messages are pumped below.
    editor->banner->getCloseButton().triggerClick();
    pump (100);

    EXPECT_EQ (editor->banner, nullptr);
    EXPECT_EQ (editor->getDialog(), nullptr);
    EXPECT_EQ (editor->getCurrentOverlay(), nullptr);
}

//==============================================================================
TEST_F (EditorBehaviourTest, RefusedPastesAndPresetSavesSayWhyAndChangeNothing)
{
    // A copy from before the paste, to show that a refused paste leaves no part of itself behind.
    const auto custom = controller().getParamManager().customSettings;
    editor->pasteState ("<Ferrowin CUSTOM_MODEL_British_NAME=\"" + juce::String::repeatedString ("x", 20000) + "\"/>");
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "State not pasted: its custom model settings would make the state too large. Nothing has been changed.");
    EXPECT_EQ (controller().getParamManager().customSettings, custom);

    // A settings file its reader takes, with too little room left for one more preset.
    const juce::File file (controller().getSettingsFilePath());
    // The markup around the padding is 35 bytes, so the file ends 965 bytes below the limit: small
    // enough to be read, too full for a preset.
    const auto text = "<Sarnivo><notes text=\"" + juce::String::repeatedString ("n", (int) SafeXml::maxDocumentBytes - 1000) + "\"/></Sarnivo>";
    ASSERT_TRUE (file.replaceWithText (text));

    // The message is sent without its dialog. Saving the default preset needs nothing from one.
    editor->actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Preset not saved: \"Ferrowin.conf\" would grow past the 1 MiB it may hold. Nothing has been changed.");
    // The text is compared as a whole, so even a rewrite with the same meaning would fail.
    EXPECT_EQ (file.loadFileAsString(), text);
}

TEST_F (EditorBehaviourTest, APastedPresetThatCouldNotBeStoredIsToldByNameOnce)
{
    // Another program holds the settings file's lock for longer than a save waits.
    const juce::File file (controller().getSettingsFilePath());
    // The folder has to exist first, as open() creates the lock file but not the directories above
    // it.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto lockPath = file.getFullPathName() + ".lock";
    // A flock() lock belongs to one opening of a file, not to the process. This separate opening
    // therefore shuts out the editor's own just as another program's would.
    const int other = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    editor->pasteState ("<Ferrowin _preset_name=\"From a friend\" lowBandGainParam=\"3.0\"/>");
    ::close (other);
    ::unlink (lockPath.toRawUTF8());

    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Preset \"From a friend\" not saved: \"Ferrowin.conf\" stayed locked by another program for 2 seconds.");
    editor->banner->getCloseButton().triggerClick();
    testenv::drainPendingMessages();
    // Several ticks, so that a notice that was not used up when shown would come back and be
    // caught.
    refresh (3);
    EXPECT_EQ (editor->banner, nullptr) << "told twice";
}

TEST_F (EditorBehaviourTest, APresetRefusedForItsCustomSettingsIsToldOnce)
{
    // Two long settings live, and a partial preset bringing two more: together more than a
    // state carries.
    const auto longText = juce::String::repeatedString ("x", 15000);
    // Two settings of 15,000 characters each are accepted. The preset below would bring the total
    // to four, some 60,000 characters, and that is refused.
    editor->pasteState ("<Ferrowin CUSTOM_MODEL_German_NAME=\"" + longText + "\" CUSTOM_MODEL_Soviet_NAME=\"" + longText + "\"/>");
    ASSERT_EQ (editor->banner, nullptr);
    {
        // Slots are shared with the controller, so its lock is held while one is filled in. The
        // block ends before the processor is asked to switch.
        const RecursiveMutex::ScopedLock sl (controller().getLock());
        auto& partial = controller().getParamManager().slots[22];
        // A partial preset adds its settings to those in use instead of replacing them, and that
        // sum is what grows too large here.
        partial.partial = true;
        partial.used = true;
        partial.customSettings = { { "CUSTOM_MODEL_German_EXPRESSION", longText }, { "CUSTOM_MODEL_Soviet_EXPRESSION", longText } };
    }

    // Selected by the host: the editor tells at its next refresh, and only once.
    processor.setCurrentProgram (22);
    // The host's choice is refused as a whole: the program does not move to a preset whose
    // settings could not be loaded.
    EXPECT_NE (processor.getCurrentProgram(), 22);
    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Custom model settings not loaded: the state would grow too large. Nothing has been changed.");

    editor->banner->getCloseButton().triggerClick();
    pump (100);
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
}

TEST_F (EditorBehaviourTest, UpdateRemindersAtMostOnceADay)
{
    // Newer than the running version, 1.3.8, so the next line finds an update without any lookup.
    store ("last_update_check", "version", "1.4.0");
    editor->refreshUpdateState();
    ASSERT_TRUE (editor->updateAvailable);
    auto& notifications = global (GlobalParamList::showUpdateNotificationsIndex);
    notifications.setNormalisedValue (true, 0xffff, notifications.convertToNormalised (1.0));

    // Hover help on: no reminder.
    click (editor->helpButton);
    // At 99 the next tick is the one that considers the reminder, which saves running through all
    // the ticks before it.
    editor->tickCounter = 99;
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
    click (editor->helpButton);

    editor->tickCounter = 99;
    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Version 1.4.0 now available! Click here to open the product page.");
    EXPECT_EQ (editor->banner->getActionString(), "updateNotificationBanner_download");
    EXPECT_EQ (editor->banner->getTimeoutMs(), 0);
    // Showing the reminder uses up the flag.
    EXPECT_FALSE (editor->updateAvailable);
    // The time of showing is stored in milliseconds, and a minute's difference allows for a slow
    // run. The wait for the next reminder counts from it.
    EXPECT_NEAR ((double) setting ("last_update_check", "last_popup_time").getLargeIntValue(),
                 (double) juce::Time::currentTimeMillis(), 60000.0);

    // Within the day: a newer version known again still waits.
    editor->banner->getCloseButton().triggerClick();
    pump (50);
    // Set by hand, as a new lookup would do, so that the stored time is the one thing left to hold
    // the reminder back.
    editor->updateAvailable = true;
    editor->tickCounter = 99;
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
    // The flag survives the refusal, so the reminder is postponed and not lost.
    EXPECT_TRUE (editor->updateAvailable);
}

TEST_F (EditorBehaviourTest, UpdateReplyTable)
{
    // stored: what "version" holds afterwards (it held "1.3.8"); available: the flag, set before.
    struct Case { const char* reply; const char* stored; bool available; };
    // There are three outcomes. A newer version is stored and sets the flag; the same version, a
    // blank reply or an unknown product keeps the stored text and clears the flag; anything that
    // is not a version leaves both alone. Four number parts are accepted and five are not.
    const Case cases[] = {
        { "1.4.0", "1.4.0", true },
        { "1.3.8", "1.3.8", false },
        { "2", "2", true },
        { "1.3.8.1", "1.3.8.1", true },
        { "1.4.0\n", "1.4.0", true },
        { "\t1.4.0\r\n", "1.4.0", true },
        { "Unknown product", "1.3.8", false },
        { "", "1.3.8", false },
        { " \r\n", "1.3.8", false },
        // Not a version: tells nothing, so nothing changes.
        { "<html><body>502 Bad Gateway</body></html>", "1.3.8", true },
        { "1.4.0.0.1", "1.3.8", true },
        { "1.4. 0", "1.3.8", true },
        { "1.4.0; rm -rf ~", "1.3.8", true },
        { "123456789012345678901234567890.1", "123456789012345678901234567890.1", true },  // 32 characters
        { "1234567890123456789012345678901.1", "1.3.8", true }, // 33
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        store ("last_update_check", "version", "1.3.8");
        // Set beforehand, so that a row ending with true and the old version shows a reply that
        // was ignored, while false shows one that was understood.
        editor->updateAvailable = true;

        // The handler is called directly and without a request object, so the table needs no
        // network.
        editor->urlLoaded (nullptr, c.reply);

        EXPECT_EQ (setting ("last_update_check", "version"), c.stored);
        EXPECT_EQ (editor->updateAvailable, c.available);
    }
}

TEST (SarnivoEditorUpdates, StoredVersionComparisonTable)
{
    struct Case { const char* stored; bool available; const char* latest; };
    const Case cases[] = {
        { "1.3.10", true, "1.3.10" }, { "1.4", true, "1.4" }, { "1.3.8.1", true, "1.3.8.1" },
        { "1.3", false, "1.3.8" },    { "1.2.9", false, "1.2.9" }, { "", false, "1.3.8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // Each row has its own settings folder, and the shared settings document is released
        // before and after, so no row reads the version another one stored.
        ScopedConfigFolder config;
        releaseProductSettingsDocument();
        // Declared before the editor that uses the processor, so it is destroyed after it.
        auto owned = createFerrowinProcessor();
        auto& processor = dynamic_cast<SarnivoAudioProcessor&> (*owned);
        BaseEditor editor (processor);
        editor.stopTimerThread();
        processor.paramController.setSetting ("last_update_check", "version", c.stored);

        editor.refreshUpdateState();

        EXPECT_EQ (editor.updateAvailable, c.available);
        EXPECT_EQ (editor.getLatestVersion(), c.latest);
        releaseProductSettingsDocument();
    }
}

TEST_F (EditorBehaviourTest, FailedLookupIsShownOnlyInTheSettingsDialog)
{
    store ("last_update_check", "version", "1.4.0");
    // With no dialog open there is nowhere to show the failure, and the version known from earlier
    // must survive it.
    editor->urlFailed (nullptr, "0");
    EXPECT_EQ (setting ("last_update_check", "version"), "1.4.0");

    click (editor->settingsButton);
    auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
    ASSERT_NE (settings, nullptr);

    editor->urlFailed (nullptr, "0");
    EXPECT_EQ (settings->getUpdateStatusText(), "Can't check update, http error status: 0\n");
    // A failed lookup may be tried again. The download stays on offer because the stored 1.4.0 is
    // still newer than the running version.
    EXPECT_TRUE (settings->checkForUpdatesButton.isEnabled());
    EXPECT_TRUE (settings->downloadLatestButton.isEnabled());
}

//==============================================================================
TEST (SarnivoEditorTexts, ProcessingTextTable)
{
    struct Case { int latency; double rate; const char* text; };
    // The milliseconds are latency x 1000 / rate, rounded to three places: 183 x 1000 / 44100 =
    // 4.1497, shown as 4.150. A whole rate is shown without decimals, while 44100.5 keeps its
    // half.
    const Case cases[] = {
        { 183, 44100.0, "Plugin Latency: 183 samples (4.150 ms)\n\nI/O Sample-Rate: 44100 Hz" },
        { 64, 48000.0, "Plugin Latency: 64 samples (1.333 ms)\n\nI/O Sample-Rate: 48000 Hz" },
        { 0, 96000.0, "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 96000 Hz" },
        { 10, 44100.5, "Plugin Latency: 10 samples (0.227 ms)\n\nI/O Sample-Rate: 44100.5 Hz" },
        { 1, 384000.0, "Plugin Latency: 1 samples (0.003 ms)\n\nI/O Sample-Rate: 384000 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SarnivoEditor::buildProcessingText (c.latency, c.rate), c.text);
}

TEST (SarnivoEditorTexts, AboutTextNamesTheRunningFormat)
{
    using W = juce::AudioProcessor;
    const std::pair<W::WrapperType, const char*> cases[] = {
        { W::wrapperType_VST3, "Format:  VST3 64bit" }, { W::wrapperType_LV2, "Format:  LV2 64bit" },
        { W::wrapperType_Standalone, "Format:  Standalone 64bit" }, { W::wrapperType_AudioUnit, "Format:  AU 64bit" },
    };

    for (const auto& [wrapper, formatLine] : cases)
    {
        const auto lines = juce::StringArray::fromLines (SarnivoEditor::buildAboutText ("1.3.8", wrapper));
        // The lines are checked by position: version, build date, format, a blank, a text and
        // another blank.
        ASSERT_GE (lines.size(), 6);
        EXPECT_EQ (lines[0], "Version: 1.3.8");
        EXPECT_TRUE (lines[1].startsWith ("Build date: ")) << lines[1];
        // Compared by its beginning, as the architecture follows on the same line and depends on
        // the build.
        EXPECT_TRUE (lines[2].startsWith (formatLine)) << lines[2];
        EXPECT_TRUE (lines[3].isEmpty());
        EXPECT_TRUE (lines[4].isNotEmpty());
        EXPECT_TRUE (lines[5].isEmpty());
    }

    // The architecture is named as built: x86-64 is not one maker's.
    const auto format = juce::StringArray::fromLines (SarnivoEditor::buildAboutText ("1.3.8", W::wrapperType_LV2))[2];
#if JUCE_INTEL && JUCE_64BIT
    EXPECT_EQ (format, "Format:  LV2 64bit (x86-64)");
#endif
    EXPECT_FALSE (format.contains ("Intel")) << format;

    // "Mar 28 2023, 21:23:22"
    const auto date = juce::StringArray::fromLines (SarnivoEditor::buildAboutText ("1.3.8", W::wrapperType_VST3))[1];
    // Each question mark takes exactly one character of any kind, so a day padded with a blank
    // passes as well as one with two digits.
    EXPECT_TRUE (date.matchesWildcard ("Build date: ??? ?? ????, ??:??:??", false)) << date;
}

//==============================================================================
TEST_F (EditorBehaviourTest, UndoWithNothingToUndoTellsTheHostNothing)
{
    host.clear();
    // click() goes straight to the handler, so it is the handler that has to find nothing to undo
    // and stay silent.
    click (editor->undoButton);
    click (editor->redoButton);
    EXPECT_EQ (host.values, 0);
    EXPECT_EQ (host.displayUpdates, 0);
}

TEST_F (EditorBehaviourTest, ABButtonsSwitchAndCopy)
{
    // Clicked as the framework clicks it: a copy is an action, not a switch, so the button must not
    // stay drawn pressed afterwards.
    editor->copyAToBButton.triggerClick();
    // The first copy ends the link between A and B, which serves as the sign that the posted click
    // has been handled.
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return ! controller().getParamManager().linked; }));
    EXPECT_FALSE (editor->copyAToBButton.getToggleState());

    // The button shows the state in force and a click leaves it: pressing A's button goes to B,
    // and pressing B's goes back to A.
    click (editor->stateAButton);
    EXPECT_TRUE (controller().getParamManager().bActive);
    refresh();
    EXPECT_TRUE (editor->stateBButton.isVisible());
    EXPECT_TRUE (editor->copyBToAButton.isVisible());

    click (editor->stateBButton);
    EXPECT_FALSE (controller().getParamManager().bActive);
}

TEST_F (EditorBehaviourTest, HelpModeOnOffOnKeepsOneOverlayAndSilencesTooltips)
{
    // Off and on again ends with help open, which is when an overlay left over from the first
    // opening would show up in the count below.
    for (bool on : { true, false, true })
    {
        click (editor->helpButton);
        ASSERT_EQ (editor->helpButton.getToggleState(), on);
        EXPECT_EQ (editor->helpOverlay != nullptr, on);
        EXPECT_EQ (editor->tooltipWindow.isEnabled(), ! on);
    }

    int overlays = 0;
    for (auto* child : editor->getChildren())
        overlays += dynamic_cast<DynamicHelpOverlay*> (child) != nullptr ? 1 : 0;

    EXPECT_EQ (overlays, 1);
    EXPECT_EQ (editor->helpOverlay->getBounds(), editor->getLocalBounds());
    // Both start as true, so a false below can only have been written by the call.
    bool clicks = true, childClicks = true;
    editor->helpOverlay->getInterceptsMouseClicks (clicks, childClicks);
    // The layer covers the whole editor, so it must let the mouse through or no control beneath
    // could be used or explained.
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    EXPECT_EQ (editor->tooltipWindow.getTipFor (editor->undoButton), juce::String());

    // The layer asking to close removes itself and gives the tooltips back.
    editor->helpOverlay->sendSynchronousChangeMessage();
    // The message was synchronous, so the overlay is already gone here and pointers to it must not
    // be used.
    EXPECT_EQ (editor->helpOverlay, nullptr);
    EXPECT_TRUE (editor->tooltipWindow.isEnabled());
}

TEST_F (EditorBehaviourTest, BrokenUserHelpFileIsReportedAndHelpStillOpens)
{
    const juce::File file (getMakerDataFile ("Ferrowin_help.json"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Cut off in the middle of a string, so it cannot be parsed as JSON.
    ASSERT_TRUE (file.replaceWithText ("{ \"undoRedo\": { \"title\": \"Undo"));

    click (editor->helpButton);
    ASSERT_NE (editor->helpOverlay, nullptr);
    // Help opens without the user's own texts: their document is void and the faulty file does not
    // stop the rest.
    EXPECT_TRUE (editor->helpOverlay->documents.getUserHelp().isVoid());

    auto* alert = waitForAlertWindow();

    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Help.json Error");
    EXPECT_EQ (alert->getNumButtons(), 1);
    // Closes the box and lets its messages run, so that it is not left open for a later search for
    // alert windows.
    alert->exitModalState (0);
    pump (50);

    // A valid file is read.
    ASSERT_TRUE (file.replaceWithText ("{ \"undoRedo\": { \"title\": \"Undo\" } }"));
    // The first click closes help and the second opens it anew, which reads the file again.
    click (editor->helpButton);
    click (editor->helpButton);
    EXPECT_TRUE (editor->helpOverlay->documents.getUserHelp().isObject());
}

TEST_F (EditorBehaviourTest, AnUnreadableSettingsFileIsToldOnceAndWhenAPresetCannotBeSaved)
{
    refresh();
    EXPECT_EQ (editor->banner, nullptr);

    const juce::File file (getMakerDataFile ("Ferrowin.conf"));
    // Cut off inside an attribute, so no XML reader can take it.
    ASSERT_TRUE (file.replaceWithText ("<Sarnivo><presets><preset _No_=\"1000\" _Na"));
    // Reads the file again at once; the refresh below then finds the failure and reports it.
    controller().loadStoredPresets();

    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "The settings file could not be read: user presets are not shown or saved. Click here for details.");
    EXPECT_EQ (editor->banner->getColour(), juce::Colour (0xffff0000));
    EXPECT_EQ (editor->banner->getTimeoutMs(), 0);

    // Closed, it stays away; a preset that cannot be saved says why, with the same details.
    editor->banner->getCloseButton().triggerClick();
    pump (50);
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
    editor->actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Preset not saved: \"Ferrowin.conf\" could not be read. Nothing has been changed. Click here for details.");

    // Its details name the file and the copy, as the box of a broken help file does.
    editor->actionListenerCallback (editor->banner->getActionString());
    EXPECT_EQ (editor->banner, nullptr);

    auto* alert = waitForAlertWindow();

    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Ferrowin.conf Error");
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (editor->describeUnreadableSettings(),
               "The settings file \"" + file.getFullPathName()
                   + "\" could not be read, so the user presets it holds are not listed. It is kept as it is: presets and "
                     "settings are not saved into it until it can be read again. A copy of it is in \""
                   + file.getFullPathName() + ".unreadable\".");
    alert->exitModalState (0);
    pump (50);
    refresh();
    EXPECT_EQ (editor->banner, nullptr);
}

TEST_F (EditorBehaviourTest, ASettingsFileRefusedForItsSizeSaysSoWithItsSize)
{
    const juce::File file (getMakerDataFile ("Ferrowin.conf"));
    // The padding alone fills the limit and the 30 bytes of markup around it push the file over.
    const auto text = "<Sarnivo><pad v=\"" + juce::String::repeatedString ("x", (int) SafeXml::maxDocumentBytes) + "\"/></Sarnivo>";
    ASSERT_TRUE (file.replaceWithText (text));
    // Taken from the file, because both notices and the details must name the same number of
    // bytes.
    const auto size = juce::String (file.getSize());
    controller().loadStoredPresets();

    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(),
               "The settings file is too large to be read (" + size + " bytes): user presets are not shown or saved. Click here for details.");
    EXPECT_TRUE (editor->describeUnreadableSettings().startsWith (
        "The settings file \"" + file.getFullPathName() + "\" is too large to be read: it holds " + size
        + " bytes, more than the 1 MiB (1048576 bytes) a settings file may hold, so the user presets it holds are not listed."))
        << editor->describeUnreadableSettings();

    editor->actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Preset not saved: \"Ferrowin.conf\" is too large to be read (" + size
                                              + " bytes). Nothing has been changed. Click here for details.");
    EXPECT_EQ (file.loadFileAsString(), text);

    // A file it reads, with too little room left for a setting: the setting is refused, and said so.
    const auto nearlyFull = "<Sarnivo><notes text=\"" + juce::String::repeatedString ("n", (int) SafeXml::maxDocumentBytes - 1000) + "\"/></Sarnivo>";
    ASSERT_TRUE (file.replaceWithText (nearlyFull));
    // 2,000 characters cannot fit in the 965 bytes the file has left.
    store ("ui", "long", juce::String::repeatedString ("v", 2000));
    EXPECT_EQ (file.loadFileAsString(), nearlyFull);
    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Setting not saved: \"Ferrowin.conf\" would grow past the 1 MiB it may hold.");

    // The refused value stays out of later writes of other settings (the refresh stores the
    // interface scale the file lacks), which go into the file as it is.
    EXPECT_FALSE (hasSetting ("ui", "long"));
    const auto root = SafeXml::parseFile (file);
    ASSERT_NE (root, nullptr);
    // The refresh may have written to the file, and the long text must have come through that in
    // full.
    EXPECT_EQ (root->getChildByName ("notes")->getStringAttribute ("text").length(), (int) SafeXml::maxDocumentBytes - 1000);
    EXPECT_EQ (root->getChildByName ("ui"), nullptr);
}

TEST_F (EditorBehaviourTest, AnUnreadableSharedSettingsFileIsKeptThroughASettingChangeAndToldOnce)
{
    const juce::File file (processor.globalParamList.filePath);
    const auto copy = file.getSiblingFile ("global.conf.unreadable");
    refresh();
    ASSERT_EQ (editor->banner, nullptr);

    // Two ways to be unreadable: the first text never closes its root, the second is well formed
    // but has another root element. Both must be kept and copied in the same way.
    for (const juce::String text : { "<Sarnivo><mouseSensitivity>150</mouseSensitivity>", "<Other><mouseSensitivity>150</mouseSensitivity></Other>" })
    {
        SCOPED_TRACE (text);
        // Removed in each round, so that the copy found later was made from this round's text.
        copy.deleteFile();
        ASSERT_TRUE (file.replaceWithText (text));
        // Moved five seconds past the time the list remembers, as two quick writes could otherwise
        // carry the same time and the change go unnoticed.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (processor.globalParamList.fileTimeMs + 5000)));
        // The current time is passed in ten seconds ahead, so the check does not have to wait for
        // its next turn.
        processor.globalParamList.checkForFileChange (juce::Time::currentTimeMillis() + 10000);

        // Each editor tells of it once.
        editor.reset();
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();

        refresh();
        ASSERT_NE (editor->banner, nullptr);
        EXPECT_EQ (editor->banner->getText(),
                   "The shared settings file \"global.conf\" could not be read: its settings are not used or saved. Click here for details.");

        // Closed, it stays away, also when a shared setting is changed; the file stays as it was.
        editor->banner->getCloseButton().triggerClick();
        pump (50);
        // Changes a shared setting through the dialog, which would normally write the very file
        // that must be left alone.
        flipSetting (&SettingsOverlay::linearModeButton, "changeSettings_sliderMode");
        refresh();
        EXPECT_EQ (editor->banner, nullptr);
        EXPECT_EQ (file.loadFileAsString(), text);

        EXPECT_EQ (editor->describeUnreadableGlobalSettings(),
                   "The settings file \"" + file.getFullPathName()
                       + "\" could not be read, so the settings it holds for all Sarnivo plug-ins are not used. It is kept as it is: "
                         "settings are not saved into it until it can be read again. A copy of it is in \""
                       + copy.getFullPathName() + "\".");
        EXPECT_EQ (copy.loadFileAsString(), text);

        // The next session is told again and makes no second copy.
        auto next = createFerrowinProcessor();
        auto& nextProcessor = dynamic_cast<SarnivoTemplateAudioProcessor&> (*next);
        EXPECT_TRUE (nextProcessor.globalParamList.isFileUnreadable());
        EXPECT_EQ (nextProcessor.globalParamList.getUnreadableCopy(), copy);
        // The file and its one copy. A third match would mean the new session had made a copy of
        // its own.
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "global.conf*").size(), 2);
        EXPECT_EQ (file.loadFileAsString(), text);
        editor->closeDialog();
    }
}

TEST_F (EditorBehaviourTest, SettingsThatCannotBeWrittenWithoutWriteAccessAreToldOnceEach)
{
    // Removing write permission does not stop the superuser, so the failure under test could not
    // be brought about.
    if (! testenv::writePermissionsApply())
        GTEST_SKIP() << "the superuser writes anywhere";

    const juce::File folder (getMakerDataFile ({}));
    refresh();
    ASSERT_EQ (editor->banner, nullptr);

    // One row for the product's own file and one for the file shared by the plug-ins, as each is
    // written and reported separately.
    struct Case
    {
        juce::ToggleButton SettingsOverlay::*control;
        const char* message;
        const char* notice;
    };

    const Case cases[] = {
        { &SettingsOverlay::highestQualityToggle, "changeSettings_useHighestQualityRendering",
          "Setting not saved: \"Ferrowin.conf\" could not be written." },
        { &SettingsOverlay::linearModeButton, "changeSettings_sliderMode", "Setting not saved: \"global.conf\" could not be written." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        juce::String product, shared;

        // Once the dialog is open: opening it gives the owner write access back.
        flipSetting (c.control, c.message, [&]
        {
            // Without write permission on the folder no file can be created or renamed in it,
            // though the files remain readable.
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
            // Read after the dialog has opened, so that anything written on opening is part of the
            // comparison.
            product = folder.getChildFile ("Ferrowin.conf").loadFileAsString();
            shared = folder.getChildFile ("global.conf").loadFileAsString();
        });
        refresh();
        ASSERT_NE (editor->banner, nullptr);
        EXPECT_EQ (editor->banner->getText(), c.notice);

        // Told once: closed, it stays away.
        editor->banner->getCloseButton().triggerClick();
        pump (50);
        refresh (3);
        EXPECT_EQ (editor->banner, nullptr);
        editor->closeDialog();

        // Given back before the next row and before the folder has to be cleaned up.
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_EQ (folder.getChildFile ("Ferrowin.conf").loadFileAsString(), product);
        EXPECT_EQ (folder.getChildFile ("global.conf").loadFileAsString(), shared);
    }
}

TEST_F (EditorBehaviourTest, ANoticeRaisedFromTheSettingsDialogIsNotCoveredByIt)
{
    // The settings dialog is taller than the editor: centred on it, it would hide the top bar.
    editor->addToDesktop (0);
    editor->setTopLeftPosition (150, 120);
    editor->setVisible (true);

    // A lock that cannot be used: every write of the product's settings fails at once.
    const juce::File lock (getMakerDataFile ("Ferrowin.conf") + ".lock");

    struct Case
    {
        // openAt is the scale before the switch moves and scale the one expected afterwards; they
        // differ only where the switch is itself a scale button.
        float openAt;
        juce::ToggleButton SettingsOverlay::*control;
        const char* message;
        float scale;
    };

    const Case cases[] = {
        { 1.0f, &SettingsOverlay::highestQualityToggle, "changeSettings_useHighestQualityRendering", 1.0f },
        { 1.5f, &SettingsOverlay::highestQualityToggle, "changeSettings_useHighestQualityRendering", 1.5f },
        // The scale changed from the dialog: the editor and the dialog grow, the scale is not saved.
        { 1.0f, &SettingsOverlay::scale150Button, "changeSettings_scale", 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message + juce::String (" at ") + juce::String (c.openAt));
        // The switch as stored (a refused setting stays in use), so that each flip changes it.
        processor.alwaysHighestQuality = false;
        editor->setUIScale (c.openAt);
        refresh();
        ASSERT_EQ (editor->banner, nullptr);
        ASSERT_TRUE (lock.createDirectory().wasOk());

        flipSetting (c.control, c.message);
        refresh();
        ASSERT_NE (editor->banner, nullptr);
        // Only the beginning is fixed here, as the reason that follows depends on the system.
        EXPECT_TRUE (editor->banner->getText().startsWith ("Setting not saved: \"Ferrowin.conf\" could not be locked"))
            << editor->banner->getText();
        ASSERT_EQ (editor->getUIScale(), c.scale);

        auto* window = editor->getCurrentOverlay()->getTopLevelComponent();
        // The dialog has a window of its own, so the positions below are compared in screen
        // coordinates and not within the editor.
        ASSERT_NE (window, editor.get());
        const auto notice = editor->banner->getScreenBounds();
        const auto dialog = window->getScreenBounds();
        EXPECT_EQ (notice, editor->getScreenBounds().withHeight (editor->getTopBarHeight()));
        EXPECT_FALSE (dialog.intersects (notice)) << dialog.toString() << " over " << notice.toString();

        // Still over the editor: just below the notice, centred across the editor.
        EXPECT_EQ (dialog.getY(), notice.getBottom());
        // One pixel is allowed for, as halving an odd width has to round.
        EXPECT_NEAR (dialog.getCentreX(), notice.getCentreX(), 1);

        editor->banner->getCloseButton().triggerClick();
        pump (50);
        editor->closeDialog();
        // The directory is removed so that the next row can set its scale and refresh without
        // being refused.
        ASSERT_TRUE (lock.deleteRecursively());
    }
}

TEST_F (EditorBehaviourTest, ASettingsFileLockedByAnotherProgramIsToldForASettingAndAPreset)
{
    const juce::File file (getMakerDataFile ("Ferrowin.conf"));
    refresh();
    ASSERT_EQ (editor->banner, nullptr);
    // Taken after the first refresh, so that whatever an opening editor writes is already in it.
    const auto before = file.loadFileAsString();

    // Another program holds the file's lock: its own opening of the lock file, locked.
    const auto lockFile = file.getFullPathName() + ".lock";
    const int other = ::open (lockFile.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    // Each change waits for the lock without holding the message thread, and is refused after
    // the usual wait.
    const auto waitForTheLock = [&]
    {
        // Three seconds leave room for the two the change waits, while the message loop keeps
        // running.
        testenv::pumpMessagesUntil ([&] { return editor->getNumSettingsChangesWaiting() == 0; }, 3000);
        ASSERT_EQ (editor->getNumSettingsChangesWaiting(), 0u);
    };

    flipSetting (&SettingsOverlay::highestQualityToggle, "changeSettings_useHighestQualityRendering");
    waitForTheLock();
    refresh();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Setting not saved: \"Ferrowin.conf\" stayed locked by another program for 2 seconds.");
    editor->closeDialog();

    editor->actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");
    waitForTheLock();
    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(),
               "Preset not saved: \"Ferrowin.conf\" stayed locked by another program for 2 seconds. Nothing has been changed.");
    // A refused save must not be remembered as done either.
    EXPECT_FALSE (controller().getParamManager().defaultStored);
    // Neither the setting nor the preset has reached the file.
    EXPECT_EQ (file.loadFileAsString(), before);

    ::close (other);
    ::unlink (lockFile.toRawUTF8());
}

TEST_F (EditorBehaviourTest, ASettingsFileNameThatStandsForAFolderIsToldAsAFileThatCannotBeRead)
{
    // Each file in its turn: the notices come one at a time.
    for (const char* name : { "Ferrowin.conf", "global.conf" })
    {
        SCOPED_TRACE (name);
        const juce::File file (getMakerDataFile (name));
        ASSERT_TRUE (file.deleteFile());
        // The folder gets something inside, so that neither a plain delete nor a rename can put a
        // file in its place.
        ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());

        // A new processor reads the files from the start; the fixture's own has read them already.
        auto next = createFerrowinProcessor();
        auto& nextProcessor = dynamic_cast<SarnivoTemplateAudioProcessor&> (*next);
        {
            // In a block of its own, so the editor is closed before the folder is inspected and
            // removed.
            BaseEditor nextEditor (nextProcessor);
            nextEditor.stopTimerThread();
            nextEditor.onTimerTick();
            ASSERT_NE (nextEditor.banner, nullptr);
            EXPECT_EQ (nextEditor.banner->getText(), juce::String (name) == "global.conf"
                                                         ? "The shared settings file \"global.conf\" could not be read: its settings are not used or saved. Click here for details."
                                                         : "The settings file could not be read: user presets are not shown or saved. Click here for details.");
        }

        EXPECT_TRUE (file.isDirectory());
        // What was inside is still there and nothing has been added beside it.
        EXPECT_EQ (file.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        EXPECT_TRUE (file.deleteRecursively());
        // The shared document still reflects the folder. It is released so that the next round
        // reads from disk.
        releaseProductSettingsDocument();
    }
}

TEST_F (EditorBehaviourTest, SettingsDialogOpensFilledFromTheSettings)
{
    editor->setUIScale (1.25f);
    processor.setLatencyWhileStopped (183);
    processor.preparedSampleRate = 44100.0;
    // "1" is the increment mode without snapping, so the mouse picture stays unswitched; "1x" is
    // the one that snaps.
    store ("sliderIncrement", "mode", "1");
    editor->wrapper = juce::AudioProcessor::wrapperType_VST3;

    click (editor->settingsButton);

    auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getOverlayTitle(), "SETTINGS");
    EXPECT_FALSE (settings->scale100Button.getToggleState());
    EXPECT_TRUE (settings->scale125Button.getToggleState());
    EXPECT_FALSE (settings->scale150Button.getToggleState());
    EXPECT_TRUE (settings->velocityModeButton.getToggleState());
    EXPECT_FALSE (settings->linearModeButton.getToggleState());
    EXPECT_FALSE (settings->mouseButtonsPicture.getToggleState());
    EXPECT_EQ (settings->dragSensitivitySlider.getValue(), 100.0);
    EXPECT_EQ (settings->latencySamples, 183);
    EXPECT_EQ (settings->processingInfoText.getText(), "Plugin Latency: 183 samples (4.150 ms)\n\nI/O Sample-Rate: 44100 Hz");
    EXPECT_TRUE (settings->aboutText.getText().contains ("Format:  VST3"));
    // No newer version is known here, so there is nothing to download.
    EXPECT_FALSE (settings->downloadLatestButton.isEnabled());

    // Opening again replaces the dialog.
    click (editor->settingsButton);
    // Only the address is compared: the first dialog has been replaced and must not be used any
    // more.
    EXPECT_NE (editor->getCurrentOverlay(), settings);
    EXPECT_NE (dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay()), nullptr);
}

//==============================================================================
TEST_F (EditorBehaviourTest, SettingsActionsReadTheOpenDialog)
{
    click (editor->settingsButton);
    auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
    ASSERT_NE (settings, nullptr);

    // The controls are set silently and then the message is sent, because the editor reads them
    // from the open dialog at that moment.
    settings->scale150Button.setToggleState (true, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_scale");
    EXPECT_EQ (editor->getUIScale(), 1.5f);
    // The base width of 400 times 1.5.
    EXPECT_EQ (editor->getWidth(), 600);

    // The period is 1000 / rate in whole milliseconds, so 60 gives 16. It stops at 200: a rate of
    // 3 would need 333.
    const std::pair<double, int> rates[] = { { 60.0, 16 }, { 3.0, 200 }, { 100.0, 10 } };
    for (const auto& [value, period] : rates)
    {
        // Wider than sensible rates, so that the slider does not cut off the extreme values before
        // the editor sees them.
        settings->framerateSlider.setRange (-10.0, 1000.0, 1.0);
        settings->framerateSlider.setValue (value, juce::dontSendNotification);
        editor->actionListenerCallback ("changeSettings_framerate");
        EXPECT_EQ ((int) editor->getRefreshPeriodMs(), period) << value;
    }

    settings->framerateSlider.setValue (-1.0, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_framerate");
    // A negative rate leaves 100 frames per second in force.
    EXPECT_EQ (editor->getFramesPerSecond(), 100);
    // Makes sure the clock stands still after the changes of rate, so that no tick comes between
    // the steps below.
    editor->stopTimerThread();

    settings->automaticLookupsToggle.setToggleState (true, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_checkForUpdate");
    EXPECT_EQ (global (GlobalParamList::checkForUpdateIndex).getIntValue(), 1);
    // One switch sets both parameters: the lookup and the notice about what it finds.
    EXPECT_EQ (global (GlobalParamList::showUpdateNotificationsIndex).getIntValue(), 1);
    EXPECT_TRUE (juce::File (processor.globalParamList.filePath).loadFileAsString().contains ("checkForUpdate"));
    // What this editor wrote is not read back as another's change.
    EXPECT_FALSE (processor.globalParamList.checkForFileChange (juce::Time::currentTimeMillis() + 5000));

    settings->linearModeButton.setToggleState (true, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_sliderMode");
    EXPECT_EQ (global (GlobalParamList::sliderModeIndex).getIntValue(), 1);

    settings->dragSensitivitySlider.setRange (1.0, 200.0, 0.0);
    // The interval of 0 lets the slider hold 37.9, and the stored whole number drops the fraction
    // instead of rounding to 38.
    settings->dragSensitivitySlider.setValue (37.9, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_mouseSensitivity");
    EXPECT_EQ (global (GlobalParamList::mouseSensitivityIndex).getIntValue(), 37);

    // Cleared by hand, so that finding it set afterwards shows the action asked for the knobs to
    // be configured again.
    editor->sliderSettingsPending = false;
    settings->mouseButtonsPicture.setToggleState (false, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_sliderIncrementMode");
    EXPECT_EQ (setting ("sliderIncrement", "mode"), "1");
    EXPECT_TRUE (editor->sliderSettingsPending);

    settings->highestQualityToggle.setToggleState (true, juce::dontSendNotification);
    editor->actionListenerCallback ("changeSettings_useHighestQualityRendering");
    EXPECT_TRUE (processor.alwaysHighestQuality.load());
    EXPECT_EQ (setting ("rendering", "always_highest_quality"), "yes");
}

TEST_F (EditorBehaviourTest, StaleActionsAreIgnoredButRevertStillActs)
{
    click (editor->settingsButton);
    auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());
    ASSERT_NE (settings, nullptr);
    settings->scale150Button.setToggleState (true, juce::dontSendNotification);

    // The dialog closes with its change message; the action string that came first still finds it.
    settings->sendActionMessage ("changeSettings_scale");
    settings->sendChangeMessage();
    pump (100);
    EXPECT_EQ (editor->getUIScale(), 1.5f);
    EXPECT_EQ (editor->getDialog(), nullptr);

    // With no dialog open there are no controls or texts to read, so these four must return
    // without doing anything.
    editor->actionListenerCallback ("changeSettings_scale");
    editor->actionListenerCallback ("addUserPresetOverlay_add");
    editor->actionListenerCallback ("deleteUserPresetOverlay_delete");
    editor->actionListenerCallback ("editInstanceNamerOverlay_rename");
    EXPECT_EQ (editor->getUIScale(), 1.5f);

    // The factory preset edited, then reverted without its dialog.
    controller().selectPreset (0);
    const float before = controller().getParamManager().getParameter (ProductParams::lowBandGainParam).getNormalisedValue();
    // Picks a value on the far side of the range, so that it differs from the preset for certain:
    // 0.2 becomes 0.9 and 0.7 becomes 0.1.
    controller().setNormalisedValue (ProductParams::lowBandGainParam, before > 0.5f ? 0.1f : 0.9f);
    editor->actionListenerCallback ("revertDefaultPresetOverlay_revert");
    EXPECT_FLOAT_EQ (controller().getParamManager().getParameter (ProductParams::lowBandGainParam).getNormalisedValue(), before);
}

//==============================================================================
TEST (ExternalLinks, OnlyWebPagesAndMailLinksAreOpened)
{
    // Only https and mailto pass, in upper or lower case. Blanks, line breaks, a bare scheme and
    // anything that begins like an option are refused.
    const std::pair<const char*, bool> cases[] = {
        { "https://www.sarnivo.example/products/ferrowin", true },
        { "mailto:support@sarnivo.example", true },
        { "HTTPS://www.sarnivo.example", true },
        { "http://www.sarnivo.example", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://a.example/x y", false },
        { "https://a.example/\n--help", false },
        { "--help", false },
        { "https://", false },
        { "", false },
    };

    for (const auto& [address, openable] : cases)
        EXPECT_EQ (isOpenableLink (address), openable) << address;

    // The function that opens links applies the same rule itself, so callers need not check first.
    EXPECT_FALSE (openExternalLink ("file:///etc/passwd"));
}

/** PATH points at a folder of the test's own, where a stand-in opener records its arguments. */
class ExternalLinksOpener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testenv::homeFolder().getChildFile ("opener-path");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        // The environment belongs to the whole process, so the old value is kept for TearDown() to
        // put back.
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { ::setenv ("PATH", previousPath.toRawUTF8(), 1); }

    juce::File installOpener()
    {
        // Has the name the code looks for along PATH, where nothing but this folder is left.
        const auto opener = folder.getChildFile ("xdg-open");
        // The script writes to a temporary file and renames it, so the record is complete once it
        // appears. mv is called by its full path because PATH no longer leads to it.
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.args\"\n", false, false, "\n");
        ::chmod (opener.getFullPathName().toRawUTF8(), 0755);
        return folder.getChildFile ("xdg-open.args");
    }

    juce::File folder;
    juce::String previousPath;
};

TEST_F (ExternalLinksOpener, EachOpenerIsStartedWithTheAddressAsOneArgumentAndLeavesNoChildBehind)
{
    // Children ended by earlier tests, if any, are not this test's.
    while (::waitpid (-1, nullptr, WNOHANG) > 0) {}

    const auto args = installOpener();
    // Contains characters a shell would act on. They arrive unchanged only if the address is
    // passed on without a shell in between.
    const juce::String address ("https://www.sarnivo.example/?a=$(touch%20x);b`id`");

    for (int i = 0; i < 3; ++i)
    {
        // Removes the previous record, so the wait below ends with this round's opener and not
        // with the last one's.
        args.deleteFile();
        ASSERT_TRUE (openExternalLink (address));

        // The opener runs on its own and is not waited for by the call, so the record is polled
        // for, ten seconds at most.
        for (int waited = 0; ! args.existsAsFile() && waited < 10000; waited += 10)
            juce::Thread::sleep (10);

        // The script notes the number of arguments first, so the 1 shows that the address was not
        // split.
        EXPECT_EQ (args.loadFileAsString(), "1\n" + address + "\n");
    }

    // An opener that has ended is no zombie of this process: nothing is left to reap.
    juce::Thread::sleep (50);
    // waitpid() gives -1 when there is no child and 0 when one is still running. A positive result
    // would be an ended child nobody had reaped.
    EXPECT_LE (::waitpid (-1, nullptr, WNOHANG), 0);
}

TEST_F (ExternalLinksOpener, TheOpenerHoldsOnlyTheStandardThreeDescriptors)
{
    // The stand-in opener lists the descriptors its shell handed on, and where each leads.
    const auto opener = folder.getChildFile ("xdg-open");
    // Lists the descriptors of the listing program itself, which inherits whatever the opener's
    // shell was given.
    opener.replaceWithText ("#!/bin/sh\n/bin/ls -l /proc/self/fd/ > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.fds\"\n", false, false, "\n");
    ::chmod (opener.getFullPathName().toRawUTF8(), 0755);
    const auto listing = folder.getChildFile ("xdg-open.fds");

    // A descriptor the host holds without close-on-exec, as audio devices and sockets may be.
    const auto held = folder.getChildFile ("held-by-host");
    ASSERT_TRUE (held.replaceWithText ("x"));
    // Opened without O_CLOEXEC, so it would pass into the opener unless it is closed on the way.
    const int fd = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 3);

    // The result is kept for after the close, so that a failed assertion does not leave the
    // descriptor open.
    const bool started = openExternalLink ("https://www.sarnivo.example/");
    ::close (fd);
    ASSERT_TRUE (started);

    for (int waited = 0; ! listing.existsAsFile() && waited < 10000; waited += 10)
        juce::Thread::sleep (10);

    ASSERT_TRUE (listing.existsAsFile());

    // 0, 1 and 2, and the folder the listing program reads itself; nothing else.
    juce::StringArray standard, others;

    for (const auto& line : juce::StringArray::fromLines (listing.loadFileAsString()))
    {
        // Leaves out lines that describe no link, such as the total at the top.
        if (! line.contains (" -> "))
            continue;

        // The number is the last word before the arrow: a line ending in "3 -> /tmp/x" gives 3.
        const auto number = line.upToFirstOccurrenceOf (" -> ", false, false).fromLastOccurrenceOf (" ", false, false);
        const auto target = line.fromFirstOccurrenceOf (" -> ", false, false);

        // Descriptors above 2 are accepted only if they lead into /proc, which is the folder the
        // listing program has open while it reads.
        if (number.getIntValue() <= 2)
            standard.add (number);
        else if (! target.startsWith ("/proc/"))
            others.add (number + " -> " + target);
    }

    EXPECT_EQ (standard, juce::StringArray ("0", "1", "2"));
    EXPECT_TRUE (others.isEmpty()) << others.joinIntoString (", ");
}

TEST_F (ExternalLinksOpener, WithoutAnOpenerNothingStarts)
{
    // The folder is empty, so no opener is found along PATH, and the caller learns of that from
    // the result.
    EXPECT_FALSE (openExternalLink ("https://www.sarnivo.example/"));
    EXPECT_FALSE (openFolderInFileBrowser (folder));
}

TEST (InfoBannerLooks, BackgroundIsTwoThirdsTowardsWhite)
{
    // Each channel moves two thirds of the way to 255 and loses its fraction: 0x9a is 154, 154 +
    // 67.3 = 221, which is 0xdd.
    EXPECT_EQ (InfoBanner::backgroundFor (juce::Colour (0xff9acd32)), juce::Colour (0xffddeeba));
    // The opacity is kept at 0x80 while the black channels rise to 170, which is 0xaa.
    EXPECT_EQ (InfoBanner::backgroundFor (juce::Colour (0x80000000)), juce::Colour (0x80aaaaaa));
}
} // namespace sarnivoEditorBehaviourTest
