// The product editor's hover-help areas: which controls have help with the panel open or closed
// and the display shown or hidden, their rectangles, and the tip of a knob under a resting
// pointer.

#include "core/ProductParameters.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/DynamicHelpOverlay.h"

#include <gtest/gtest.h>

using namespace ProductParams;

namespace
{
// Fixture with an editor of its own on the base fixture's processor, and a separate overlay that
// collects the help areas without being shown. Tests bring the editor into a state, call keys() to
// register, then look at single areas with area().
class ProductHelpAreasTest : public editortest::SarnivoEditorTest
{
public:
    // With the timer stopped, the editor refreshes just when a test calls onTimerTick(), so the
    // state cannot change between registering and checking.
    ProductHelpAreasTest() : editor (processor) { editor.stopTimerThread(); }

    // The open flag lives in the processor, not in the editor. This body runs before the members
    // are destroyed, so the editor is already torn down with the panel marked closed.
    ~ProductHelpAreasTest() override { processor.smartPanelOpen = false; }

    // Does by hand what a refresh would otherwise do: parameter first, then the button, and
    // setUIScale() last, when both are already in place.
    void showDisplay (bool on, float scale = 1.0f)
    {
        processor.paramController.getParamManager().getParameter (showFreqMagnitudeParam).setValue (true, on ? 1.0 : 0.0);
        // Without a notification the button just takes on the state and does not act as if it had
        // been clicked.
        editor.displayButton.setToggleState (on, juce::dontSendNotification);
        editor.setUIScale (scale);
    }

    // Registers the areas afresh in layer and returns their keys in order. It must run after each
    // change of state, because area() reads what the last call left.
    juce::StringArray keys()
    {
        editor.registerHelpAreas (&layer);
        juce::StringArray result;

        for (const auto& area : layer.getHelpAreas())
            result.add (area.key);

        return result;
    }

    // Returns a reference into the layer's list, so it should be used before keys() is called
    // again.
    const HelpArea& area (const juce::String& key)
    {
        // Something to return when the key is missing. The failure is recorded and the test
        // carries on with an empty area, so the remaining cases are still checked.
        static const HelpArea none;

        for (const auto& a : layer.getHelpAreas())
            if (a.key == key)
                return a;

        ADD_FAILURE() << "no area " << key;
        return none;
    }

    editortest::ProductEditor editor;
    DynamicHelpOverlay layer { juce::File() };
};

// The areas that come first, whether the panel is open or closed.
const juce::StringArray topBar { "undoRedo", "presetManagement", "abStates", "settings", "productPage", "help" };
// The areas that come last, in both states.
const juce::StringArray common { "learn", "qualityMode", "processMode", "bypass" };
// The middle part while the panel is closed. The last three, at indexes 32 to 34, exist only while
// the display is shown, and one test removes them by index, so new keys must go before them.
const juce::StringArray surface { "eqModel", "eqSat", "hpFreq", "hpShape", "hpOnOff", "tiltFreq", "tiltGain", "tiltShape",
                                  "tiltOnOff", "lpFreq", "lpShape", "lpOnOff", "highBandOnOff", "highBandFreq",
                                  "highBandGain", "highBandShape", "midBandOnOff", "midBandFreq", "midBandGain",
                                  "midBandShape", "lowBandOnOff", "lowBandLag", "lowBandFreq", "lowBandGain",
                                  "lowBandShape", "outSat", "autoGain", "outGainTrim", "outSatDrive", "outGain",
                                  "hideBottomBarButton", "frequencyMagnitude", "frequencyMagnitudeAnalyzer",
                                  "leftRuler", "frequencyMagnitudeDisplay" };

juce::StringArray joined (std::initializer_list<juce::StringArray> parts)
{
    juce::StringArray all;

    for (const auto& part : parts)
        all.addArray (part);

    return all;
}
} // namespace

TEST_F (ProductHelpAreasTest, TheSurfaceHasItsAreasInOrderAndTheDisplayOnlyWhileShown)
{
    // Guards the indexes used further down: with another number of keys, removeRange() would take
    // out the wrong ones.
    ASSERT_EQ (surface.size(), 35);

    showDisplay (true);
    // Comparing StringArrays checks the order too, not just which keys are there.
    EXPECT_EQ (keys(), joined ({ topBar, surface, common }));

    // Registering again starts from scratch.
    EXPECT_EQ (keys().size(), 45);

    showDisplay (false);
    auto withoutDisplay = surface;
    // Drops the analyser, the ruler and the display itself. "frequencyMagnitude" at index 31 stays
    // in the list with the display hidden.
    withoutDisplay.removeRange (32, 3);
    EXPECT_EQ (keys(), joined ({ topBar, withoutDisplay, common }));
}

TEST_F (ProductHelpAreasTest, RectanglesFollowTheControlsAndTheScale)
{
    for (float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        showDisplay (true, scale);
        // Called for its side effect: it registers the areas for the new scale, which area() then
        // reads.
        keys();
        // Scales a length and rounds halves up.
        const auto R = [scale] (float v) { return (int) std::floor (v * scale + 0.5f); };
        const auto b = [] (const juce::Component& c) { return c.getBounds(); };

        // The margins around knobs and buttons are fixed pixels at each scale, while those wrapped
        // in R grow with it. A top moved up by 21 with a height grown by 28 leaves 7 pixels below
        // the knob. For midBandGain, x - 4 with width + 4 widens the area to the left only,
        // whereas lowBandGain gets 2 pixels on both sides.
        const struct
        {
            const char* key;
            juce::Rectangle<int> expected;
            HelpTipPlacement placement;
        } cases[] = {
            { "hpFreq", b (editor.hpFreqKnob).withTop (editor.hpFreqKnob.getY() - 21).withHeight (editor.hpFreqKnob.getHeight() + 28), HelpTipPlacement::above },
            { "eqSat", b (editor.eqSatButton).expanded (2), HelpTipPlacement::above },
            { "hpOnOff", { editor.hpBypassButton.getX() - 3, editor.hpBypassButton.getY() - 3, editor.hpBypassButton.getWidth() + 4, editor.hpBypassButton.getHeight() + 4 }, HelpTipPlacement::above },
            { "midBandGain", { editor.midGainKnob.getX() - 4, editor.midGainKnob.getY() - 27, editor.midGainKnob.getWidth() + 4, editor.midGainKnob.getHeight() + 36 }, HelpTipPlacement::automatic },
            { "lowBandGain", { editor.lowGainKnob.getX() - 2, editor.lowGainKnob.getY() - 27, editor.lowGainKnob.getWidth() + 4, editor.lowGainKnob.getHeight() + 36 }, HelpTipPlacement::automatic },
            { "highBandShape", b (editor.highBellButton).getUnion (b (editor.highShelfButton)), HelpTipPlacement::automatic },
            { "eqModel", b (editor.eqModelSelector).getUnion (b (editor.eqModelPreviousButton)).getUnion (b (editor.eqModelNextButton)), HelpTipPlacement::above },
            { "outGain", { editor.outGainKnob.getX(), editor.outGainKnob.getY() - 21, editor.outGainKnob.getWidth(), editor.outGainKnob.getHeight() + 28 }, HelpTipPlacement::right },
            { "frequencyMagnitudeAnalyzer", { editor.analyserSelector.getX() - R (4), editor.analyserSelector.getY() - R (8), editor.analyserSelector.getWidth() + 2 * R (4), editor.analyserSelector.getHeight() + 2 * R (8) }, HelpTipPlacement::below },
            { "leftRuler", { editor.magnitudeDisplay.getX(), editor.magnitudeDisplay.getY(), R (30), editor.magnitudeDisplay.getHeight() }, HelpTipPlacement::above },
            { "bypass", b (editor.bypassButton), HelpTipPlacement::below },
        };

        for (const auto& c : cases)
        {
            const auto& a = area (c.key);
            EXPECT_EQ (a.area, c.expected) << c.key;
            EXPECT_EQ (a.placement, c.placement) << c.key;
            // Of these areas just the ruler carries flag 0, the others have -1.
            EXPECT_EQ (a.flag, juce::String (c.key) == "leftRuler" ? 0 : -1) << c.key;
        }
    }

    // The ruler is 38 pixels wide at 1.25 (37.5 rounded up).
    showDisplay (true, 1.25f);
    keys();
    EXPECT_EQ (area ("leftRuler").area.getWidth(), 38);
}

TEST_F (ProductHelpAreasTest, TheOpenPanelTakesThePlaceOfTheSurface)
{
    showDisplay (true);
    // Set before the scale and the refresh, so that both already find the panel open.
    processor.smartPanelOpen = true;
    editor.setUIScale (1.0f);
    editor.onTimerTick();

    const auto registered = keys();
    // Makes sure that the index used next exists, and that at least the blocked area lies between
    // the two fixed groups.
    ASSERT_TRUE (registered.size() >= topBar.size() + 1 + common.size());
    EXPECT_EQ (registered[topBar.size()], "SOlockedArea");
    EXPECT_EQ (area ("SOlockedArea").area, editor.darknessLayer.getBounds());
    EXPECT_EQ (area ("SOlockedArea").placement, HelpTipPlacement::left);
    EXPECT_EQ (area ("SOlockedArea").flag, 0);

    for (const auto& key : surface)
        EXPECT_FALSE (registered.contains (key)) << key;

    // The panel's knobs have help while they show, in its coordinates, which are the editor's.
    const std::pair<const BetterSlider*, const char*> knobs[] = { { &editor.smartActionPanel.lowestFreqSlider, "SORangeFrom" },
                                                                  { &editor.smartActionPanel.highestFreqSlider, "SORangeTo" },
                                                                  { &editor.smartActionPanel.amountSlider, "SOAmount" } };

    // JUCE counts a component as showing only when it is on the desktop, so this asks that key and
    // visibility agree instead of expecting either one.
    for (const auto& [knob, key] : knobs)
    {
        EXPECT_EQ (registered.contains (key), knob->isShowing()) << key;

        if (knob->isShowing())
        {
            // Converts the knob's bounds from the panel's coordinates to the editor's, which the
            // areas use.
            EXPECT_EQ (area (key).area, editor.getLocalArea (&editor.smartActionPanel, knob->getBounds())) << key;
        }
    }

    // The number of panel areas in the middle may vary, so the last four keys are picked by
    // counting back from the end.
    juce::StringArray tail;
    for (int i = registered.size() - common.size(); i < registered.size(); ++i)
        tail.add (registered[i]);

    EXPECT_EQ (tail, common);
}

TEST_F (ProductHelpAreasTest, EveryRegisteredKeyHasHelp)
{
    for (bool open : { false, true })
    {
        // Set before showDisplay(), whose setUIScale() call then lays the editor out with the
        // panel in this state.
        processor.smartPanelOpen = open;
        showDisplay (true);

        // A key without a text in the help documents would come back with an empty title.
        for (const auto& key : keys())
            EXPECT_FALSE (layer.documents.lookUp (key).title.isEmpty()) << key;
    }
}

TEST_F (ProductHelpAreasTest, HelpModeShowsAKnobsTipBesideIt)
{
    // A parent with a position on the screen, so that the areas and the tip have screen
    // coordinates that can be compared.
    juce::Component window;
    window.setBounds (300, 200, 650, 600);
    showDisplay (false);
    window.addAndMakeVisible (editor);

    // The synchronous notification creates the overlay before the next line looks for it.
    editor.helpButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_NE (editor.helpOverlay, nullptr);
    auto& overlay = *editor.helpOverlay;

    // The pointer is described by hand and given to tick(), so the real mouse has no part in the
    // result.
    DynamicHelpOverlay::PointerState state;
    state.windowActive = true;
    // Outside the window, which starts at 300, 200, so the overlay first sees a pointer that is on
    // no control.
    state.screenPosition = { 5, 5 };

    for (int i = 0; i < 4; ++i)
        overlay.tick (state);

    state.screenPosition = editor.midGainKnob.getScreenBounds().getCentre();

    // The tip appears for a resting pointer, so the same position is given several times in a row.
    for (int i = 0; i < 7; ++i)
        overlay.tick (state);

    ASSERT_TRUE (overlay.isTipShowing());
    EXPECT_EQ (overlay.tip.title, "Mid Band Gain");

    // The knob's area sits in the middle band of the window's upper half: the tip goes above
    // it and does not cover the knob.
    const auto knob = editor.midGainKnob.getScreenBounds();
    const auto tip = overlay.tip.getScreenBounds();
    EXPECT_LE (tip.getBottom(), knob.getY());
    EXPECT_FALSE (tip.intersects (knob));

    // The window is a local and goes before the fixture's editor, so the editor is taken out of it
    // first.
    window.removeChildComponent (&editor);
}

TEST_F (ProductHelpAreasTest, EveryPanelControlShowsItsTipAtEveryScale)
{
    // Also the expected order of registration: the keys are put between the top bar and the common
    // areas below, so rows cannot be sorted freely.
    const struct
    {
        const char* key;
        const char* title;
    } panelAreas[] = {
        { "SOlockedArea", "Blocked Area" },      { "SOLearnButton", "Learn Button" },
        { "SOApplyButton", "Apply" },            { "SOCancelButton", "Cancel" },
        { "SOReferenceButton", "Reference" },    { "SOSaveReferenceButton", "Save Learned Input/Reference" },
        { "SOOperationButton", "Operation" },    { "SORangeFrom", "Range From" },
        { "SORangeTo", "Range To" },             { "SOAmount", "Amount" },
        { "SOMatchLoudness", "Match Loudness" }, { "SOBands", "Target Bands" },
    };

    // On the desktop, so that the panel's controls count as showing.
    juce::Component window;
    // Large enough for the editor at the scale of 1.5.
    window.setBounds (100, 100, 1200, 1000);
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    processor.smartPanelOpen = true;

    // A learned input, so that the operation's controls are offered, and a reference of its own,
    // so that there is a loudness to match.
    auto& learn = processor.learnController;
    // The order matters: the reference is reset, then taken as the learned input, and only then is
    // there a learned input that can be used as the reference.
    learn.resetReference();
    ASSERT_TRUE (learn.setReferenceAsLearnedInput());
    ASSERT_TRUE (learn.useLearnedInputAsReference());

    auto& panel = editor.smartActionPanel;
    // The menu is built before one of its results is handled.
    panel.buildOperationMenu();
    panel.handleOperationResult (5000); // "Match Reference" shows every control of the panel

    for (float scale : { 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        editor.setUIScale (scale);
        // The refresh brings the panel in line with the new scale before its areas are registered.
        editor.onTimerTick();

        juce::StringArray expected;
        for (const auto& a : panelAreas)
            expected.add (a.key);
        EXPECT_EQ (keys(), joined ({ topBar, expected, common }));

        editor.helpButton.setToggleState (true, juce::sendNotificationSync);
        ASSERT_NE (editor.helpOverlay, nullptr);
        auto& overlay = *editor.helpOverlay;
        // keys() filled the fixture's own layer. The overlay on screen has a list of its own and
        // needs the same areas for its tips.
        editor.registerHelpAreas (&overlay);

        DynamicHelpOverlay::PointerState state;
        state.windowActive = true;

        for (const auto& a : panelAreas)
        {
            // Away from every control first, then resting on this one.
            state.screenPosition = { 5, 5 };
            for (int i = 0; i < 4; ++i)
                overlay.tick (state);

            const auto bounds = area (a.key).area;
            // An empty area has no inside for the pointer to rest in, so this fails with the key
            // instead of with a missing tip.
            ASSERT_FALSE (bounds.isEmpty()) << a.key;
            // The areas are in the overlay's coordinates, the pointer state is in screen
            // coordinates.
            state.screenPosition = overlay.localPointToGlobal (bounds.getCentre());

            for (int i = 0; i < 7; ++i)
                overlay.tick (state);

            ASSERT_TRUE (overlay.isTipShowing()) << a.key;
            EXPECT_EQ (overlay.tip.title, a.title) << a.key;
        }

        // Leaves help mode, so that the next scale enters it again through the button.
        editor.helpButton.setToggleState (false, juce::sendNotificationSync);
    }

    window.removeChildComponent (&editor);
}
