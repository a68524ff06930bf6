// The product editor's surface: band drag handles, the background and darkness layer, button
// pictures per scale and EQ model, window sizes and the places of the controls.

#include "core/ProductParameters.h"
#include "resources/EmbeddedImages.h"
#include "ui/overlays/AbstractOverlay.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace ProductParams;

namespace
{
// Fixture for the tests here. The processor comes from the base class, so it is built before the
// editor that refers to it and is destroyed after it.
class ProductSurfaceTest : public editortest::SarnivoEditorTest
{
public:
    // With the timer thread stopped, a test decides itself when the editor catches up, by calling
    // onTimerTick.
    ProductSurfaceTest() : editor (processor) { editor.stopTimerThread(); }

    // Gives direct access to the parameter. Some tests set it with setValue, in plain units and
    // without the controller, and then call setUIScale to make the editor lay itself out from the
    // new values.
    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    /** Sets a parameter as the host does, and lets the editor see it. */
    void setFromHost (int index, double value)
    {
        // The value comes in plain units, such as 3 for an EQ model, while the host speaks in
        // normalised values and in its own parameter indices, so both are converted. The tick then
        // lets the editor react before the caller checks anything.
        auto& controller = processor.paramController;
        controller.setNormalisedValueFromHost (controller.getHostIndexForParam (index), parameter (index).convertToNormalised (value));
        editor.onTimerTick();
    }

    editortest::ProductEditor editor;
};

/** A mouse event on a component that was pressed at down and is now at position. */
juce::MouseEvent dragEvent (juce::Component& component, juce::Point<float> down, juce::Point<float> position,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // Press time and event time are the same, and the event counts as a single click that has not
    // been dragged. Movement therefore shows only in the distance between down and position, both
    // in the component's own coordinates.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, down, now, 1, false);
}

/** Listens, as the host does, to one band's frequency and gain for the life of a test. */
struct BandHostEars
{
    // Create it before the press: a gesture that begins earlier would be missing from the counts.
    BandHostEars (SarnivoTemplateAudioProcessor& processorToHear, int frequencyIndex, int gainIndex)
        : frequency (processorToHear, frequencyIndex), gain (processorToHear, gainIndex)
    {
    }

    editortest::HostEar frequency, gain;
};
} // namespace

//==============================================================================
TEST_F (ProductSurfaceTest, DragLabelMovesFrequencyAcrossAndGainUpFromThePress)
{
    // dx and dy are measured from the press, not from the step before; y grows downwards, so a
    // negative dy means up. The last two values are the normalised results expected after that
    // step.
    struct Step { float dx, dy; float frequency, gain; };
    struct Case { const char* what; float startFrequency, startGain; std::vector<Step> steps; };

    // Normalised change for one pixel when 550 pixels cover the full range. A drag of 100 pixels
    // adds about 0.182, which takes 0.5 to about 0.682.
    const float unit = 1.0f / 550.0f;
    // The fourth case shows that overshoot is not stored. From 0.95, 100 pixels would give 1.13
    // and 50 pixels 1.04, so both stop at 1.0; at 10 pixels the value is 0.968, counted from the
    // press and not from the limit.
    const Case cases[] = {
        { "right", 0.5f, 0.5f, { { 100, 0, 0.5f + 100 * unit, 0.5f } } },
        { "up", 0.5f, 0.5f, { { 0, -100, 0.5f, 0.5f + 100 * unit } } },
        { "down and left", 0.5f, 0.5f, { { -55, 55, 0.5f - 55 * unit, 0.5f - 55 * unit } } },
        { "beyond the top and back", 0.95f, 0.5f, { { 100, 0, 1.0f, 0.5f }, { 50, 0, 1.0f, 0.5f }, { 10, 0, 0.95f + 10 * unit, 0.5f } } },
        { "beyond the bottom", 0.02f, 0.03f, { { -100, 100, 0.0f, 0.0f } } },
    };

    auto& label = editor.midDragLabel;

    for (const auto& c : cases)
    {
        // The sensitivity is set on the two knobs, not on the handle, and has to agree with the
        // 550 in unit for the expected values to hold.
        editor.midFreqKnob.setMouseDragSensitivity (550);
        editor.midGainKnob.setMouseDragSensitivity (550);
        // Start values are set before the press because the drag is measured from what the
        // parameters hold at that moment.
        processor.paramController.setNormalisedValue (midBandFreqParam, c.startFrequency);
        processor.paramController.setNormalisedValue (midBandGainParam, c.startGain);

        const juce::Point<float> down (20.0f, 10.0f);
        label.mouseDown (dragEvent (label, down, down));

        for (const auto& step : c.steps)
        {
            // The steps of a case share one press, so each new position replaces the last one
            // instead of adding to it.
            label.mouseDrag (dragEvent (label, down, down + juce::Point<float> (step.dx, step.dy)));
            EXPECT_NEAR (parameter (midBandFreqParam).getNormalisedValue(), step.frequency, 1.0e-5) << c.what;
            EXPECT_NEAR (parameter (midBandGainParam).getNormalisedValue(), step.gain, 1.0e-5) << c.what;
        }

        // The release must close the gesture on both parameters, including one the drag did not
        // change, as in the "right" and "up" cases.
        label.mouseUp (dragEvent (label, down, down));
        EXPECT_FALSE (processor.paramController.isGestureActive (midBandFreqParam)) << c.what;
        EXPECT_FALSE (processor.paramController.isGestureActive (midBandGainParam)) << c.what;
    }
}

TEST_F (ProductSurfaceTest, DragLabelTellsTheHostTheNewValuesWhenReleased)
{
    // Both ears listen before the press, so nothing sent during the drag is missed.
    BandHostEars ears (processor, lowBandFreqParam, lowBandGainParam);
    auto& frequencyEar = ears.frequency;
    auto& gainEar = ears.gain;

    auto& label = editor.lowDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);
    label.mouseDown (dragEvent (label, down, down));
    label.mouseDrag (dragEvent (label, down, { 60.0f, -30.0f }));
    label.mouseUp (dragEvent (label, down, { 60.0f, -30.0f }));

    // The number of messages is left open, since a drag may report several times. What counts is
    // that the last value heard is the one the parameter ends up with.
    EXPECT_GE (frequencyEar.heard, 1);
    EXPECT_GE (gainEar.heard, 1);
    EXPECT_FLOAT_EQ (frequencyEar.last, parameter (lowBandFreqParam).getNormalisedValue());
    EXPECT_FLOAT_EQ (gainEar.last, parameter (lowBandGainParam).getNormalisedValue());
}

TEST_F (ProductSurfaceTest, DragLabelIsOneHostGestureOverBothParameters)
{
    BandHostEars ears (processor, midBandFreqParam, midBandGainParam);
    auto& frequencyEar = ears.frequency;
    auto& gainEar = ears.gain;

    auto& label = editor.midDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);
    label.mouseDown (dragEvent (label, down, down));
    // Both gestures begin with the press itself, before any movement, so a host that records
    // automation sees the two parameters as touched from the start.
    EXPECT_EQ (frequencyEar.begun, 1);
    EXPECT_EQ (gainEar.begun, 1);
    EXPECT_EQ (frequencyEar.ended + gainEar.ended, 0);

    label.mouseDrag (dragEvent (label, down, { 40.0f, -20.0f }));
    label.mouseUp (dragEvent (label, down, { 40.0f, -20.0f }));

    // The values reach the host inside the gesture, which then ends once for each parameter.
    EXPECT_EQ (frequencyEar.ended, 1);
    EXPECT_EQ (gainEar.ended, 1);
    // The end counts alone would also pass if the values were sent after the gesture had closed;
    // heardBeforeEnd rules that out.
    EXPECT_GE (frequencyEar.heardBeforeEnd, 1);
    EXPECT_GE (gainEar.heardBeforeEnd, 1);
}

TEST_F (ProductSurfaceTest, OneUndoTakesAWholeDragBack)
{
    struct Case { const char* what; juce::Point<float> to; };
    // Positions are absolute and the press is at (10, 10). Keeping y at 10 therefore moves
    // frequency alone, and keeping x at 10 moves gain alone, while "both" travels 60 right and 50
    // up.
    const Case cases[] = { { "both", { 70.0f, -40.0f } }, { "gain only", { 10.0f, -40.0f } }, { "frequency only", { 70.0f, 10.0f } } };

    auto& controller = processor.paramController;
    auto& label = editor.highDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);

    for (const auto& c : cases)
    {
        // Every round starts from the same two values, so the checks after the undo can use fixed
        // numbers whatever the round before left behind.
        controller.setNormalisedValueFromHost (controller.getHostIndexForParam (highBandFreqParam), 0.4f);
        controller.setNormalisedValueFromHost (controller.getHostIndexForParam (highBandGainParam), 0.5f);
        controller.setNormalisedValue (outGainParam, 0.25f); // an older step that must stay

        label.mouseDown (dragEvent (label, down, down));
        label.mouseDrag (dragEvent (label, down, c.to));
        label.mouseUp (dragEvent (label, down, c.to));

        // A single undo has to restore both values. If frequency and gain were two separate steps,
        // one of them would still hold its dragged value in the "both" case.
        ASSERT_TRUE (controller.undo()) << c.what;
        EXPECT_FLOAT_EQ (parameter (highBandFreqParam).getNormalisedValue(), 0.4f) << c.what;
        EXPECT_FLOAT_EQ (parameter (highBandGainParam).getNormalisedValue(), 0.5f) << c.what;
        // Had the drag left no step of its own, the undo would have reached back to this older
        // change instead.
        EXPECT_FLOAT_EQ (parameter (outGainParam).getNormalisedValue(), 0.25f) << c.what << ": the drag took two undo steps";
    }

    // A press that moves nothing leaves no step behind.
    const auto undoText = controller.getUndoText();
    // The undo text is read before the press and compared after the release; a new step on top of
    // the list would be expected to change it.
    label.mouseDown (dragEvent (label, down, down));
    label.mouseUp (dragEvent (label, down, down));
    EXPECT_EQ (controller.getUndoText(), undoText);
}

TEST_F (ProductSurfaceTest, DragLabelGestureEndsWhateverTheKeysAtRelease)
{
    auto& label = editor.lowDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);
    // Left button with Ctrl counts as a popup click when it is held at the press. Here the press
    // is a plain left click and Ctrl joins later, so the drag has to carry on as a drag.
    const auto leftWithCtrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    const float before = parameter (lowBandFreqParam).getNormalisedValue();
    label.mouseDown (dragEvent (label, down, down));
    label.mouseDrag (dragEvent (label, down, { 40.0f, 10.0f }, leftWithCtrl));
    // The handle still follows the mouse with Ctrl down: 30 pixels to the right raise the
    // frequency.
    EXPECT_GT (parameter (lowBandFreqParam).getNormalisedValue(), before);
    label.mouseUp (dragEvent (label, down, { 40.0f, 10.0f }, leftWithCtrl));

    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandFreqParam));
    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandGainParam));
    // A release that was taken for a popup click would leave the handle dragging and the gestures
    // open, or would open a menu.
    EXPECT_FALSE (label.isDragging());
    EXPECT_EQ (editor.contextMenus, 0);
}

TEST_F (ProductSurfaceTest, ClosingTheEditorMidDragEndsTheGestures)
{
    // Declared outside the inner block, so the ear is still listening while the second editor is
    // being destroyed.
    editortest::HostEar gainEar (processor, lowBandGainParam);

    {
        // A second editor on the same processor, since the fixture's own one lives until the test
        // ends. No mouseUp follows the drag: the end of the block destroys the editor with the
        // button still held.
        editortest::ProductEditor second (processor);
        second.stopTimerThread();
        auto& label = second.lowDragLabel;
        const juce::Point<float> down (10.0f, 10.0f);
        label.mouseDown (dragEvent (label, down, down));
        label.mouseDrag (dragEvent (label, down, { 10.0f, -30.0f }));
    }

    // The frequency never moved in this drag, but the press opened its gesture too, so that one
    // must be closed as well.
    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandFreqParam));
    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandGainParam));
    EXPECT_EQ (gainEar.begun, 1);
    // Exactly one end for the one begin; a second end would leave the host with an unmatched pair.
    EXPECT_EQ (gainEar.ended, 1);
}

TEST_F (ProductSurfaceTest, PopupClicksOnADragLabelOpenTheEditorsMenuAndMoveNothing)
{
    const float before = parameter (highBandFreqParam).getNormalisedValue();
    auto& label = editor.highDragLabel;
    const juce::Point<float> down (5.0f, 5.0f);

    // Two kinds of popup click: the right button, and the left button with Ctrl.
    for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        label.mouseDown (dragEvent (label, down, down, mods));
        // These 75 pixels would clearly change the frequency if the press had been taken as the
        // start of a drag.
        label.mouseDrag (dragEvent (label, down, { 80.0f, 5.0f }, mods));
        label.mouseUp (dragEvent (label, down, { 80.0f, 5.0f }, mods));
    }

    // One menu for each of the two clicks, so press, drag and release together open it once.
    EXPECT_EQ (editor.contextMenus, 2);
    EXPECT_EQ (parameter (highBandFreqParam).getNormalisedValue(), before);
    EXPECT_FALSE (processor.paramController.isGestureActive (highBandFreqParam));
}

//==============================================================================
TEST_F (ProductSurfaceTest, ClicksBetweenTheControlsReachTheEditor)
{
    // Panel spots with no control on them, with the display shown and hidden.
    editor.setVisible (true);

    // Once the opening curtain has gone.
    for (int i = 0; i < 4; ++i)
        editor.onTimerTick();
    // Showing the display moves the controls down, so the spots are worked out anew in each round
    // from where the knobs are then.
    for (const double display : { 0.0, 1.0 })
    {
        setFromHost (showFreqMagnitudeParam, display);
        const auto below = editor.lowFreqKnob.getBounds().getBottomLeft() + juce::Point<int> (2, 20);
        // One knob width from the centre is half a width past the right edge: for a knob 70 wide,
        // 35 pixels into the gap.
        const auto between = editor.midGainKnob.getBounds().getCentre().translated (editor.midGainKnob.getWidth(), 0);

        for (const auto spot : { below, between })
            EXPECT_EQ (editor.getComponentAt (spot), &editor) << display << " at " << spot.toString();
    }

    // Both flags start as true, so a false result must have been written by the background. It
    // lets clicks pass through to whatever lies behind it.
    bool self = true, children = true;
    editor.background.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST_F (ProductSurfaceTest, BackgroundPutsThePanelBelowTheDisplayArea)
{
    // The tops are rows within the background, which starts below the top bar. With the display
    // shown the panel starts at 206 times the scale, rounded half up: 257.5 becomes 258. At 1.5
    // the separator starts at 306, three rows above the panel.
    struct Case { float scale; double display; int panelTop; int separatorTop; };
    const Case cases[] = { { 1.0f, 0.0, 20, 20 }, { 1.0f, 1.0, 206, 206 }, { 1.25f, 1.0, 258, 258 }, { 1.5f, 1.0, 309, 306 } };

    for (const auto& c : cases)
    {
        parameter (showFreqMagnitudeParam).setValue (true, c.display);
        // Must match the 3 passed to EmbeddedImages::panel below, or the pixels would be compared
        // with another model's picture.
        parameter (eqModelParam).setValue (true, 3.0);
        editor.setUIScale (c.scale);

        // Taken at a factor of 1, so a pixel in the image has the same coordinates as in the
        // component.
        const auto image = editor.background.createComponentSnapshot (editor.background.getLocalBounds(), true, 1.0f);
        const auto panel = EmbeddedImages::panel (3, c.scale);
        const auto separator = EmbeddedImages::separator (c.scale);
        const int x = image.getWidth() / 3;

        // The same column and row 60 are read from the source picture, so the panel must be drawn
        // unscaled from the left edge. With the top at 206, its row 60 appears at 266.
        EXPECT_EQ (image.getPixelAt (x, c.panelTop + 60), panel.getPixelAt (x, 60)) << c.scale << "/" << c.display;
        // At scales 1 and 1.25 both tops fall on the same row, and the separator is the one that
        // must be visible there.
        EXPECT_EQ (image.getPixelAt (x, c.separatorTop), separator.getPixelAt (x, 0)) << c.scale << "/" << c.display;
        EXPECT_EQ (image.getHeight(), editor.getHeight() - editor.getTopBarHeight()) << c.scale << "/" << c.display;
    }
}

TEST_F (ProductSurfaceTest, DarknessBandsFadeInFromTheEdges)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        DarknessLayer layer;
        layer.scale = scale;
        // Large enough that the fades leave the centre clear: at 1.5 the side bands are 150 of 800
        // wide, and the bottom band starts at row 700, well below the middle.
        const int w = 800, h = 1000;
        layer.setSize (w, h);
        const auto image = layer.createComponentSnapshot (layer.getLocalBounds(), true, 1.0f);
        // Rounded half up, giving 100 pixels at scale 1 and 150 at 1.5.
        const int band = (int) (100.0f * scale + 0.5f);
        const auto alpha = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };

        EXPECT_EQ (alpha (w / 2, h / 2), 0) << scale;
        // 153 of 255 is 60 per cent black at the outermost pixel. The tolerance of 3 leaves room
        // for the first step of the fade.
        EXPECT_NEAR (alpha (w / 2, 0), 153, 3) << "top edge " << scale;
        EXPECT_NEAR (alpha (0, h / 2), 153, 3) << "left edge " << scale;
        EXPECT_NEAR (alpha (w - 1, h / 2), 153, 3) << "right edge " << scale;
        EXPECT_NEAR (alpha (w / 2, h - 1), 153, 3) << "bottom edge " << scale;
        EXPECT_EQ (alpha (w / 2, band + 1), 0) << "below the top band " << scale;
        EXPECT_EQ (alpha (band + 1, h / 2), 0) << "right of the left band " << scale;
        // One and a half bands above the bottom: row 850 at scale 1, which is still inside a band
        // that runs from 800 to 1000. The next check, at row 798, lies just above it.
        EXPECT_GT (alpha (w / 2, h - band - band / 2), 0) << "the bottom band is twice as tall " << scale;
        EXPECT_EQ (alpha (w / 2, h - 2 * band - 2), 0) << scale;
    }
}

//==============================================================================
TEST_F (ProductSurfaceTest, ButtonPicturesFollowScaleAndModelAndFitTheirButtons)
{
    // Pairs a button with the base name of its picture; scale, model and pressed state are added
    // by buttonImageName. Two buttons may share a name, as both bypass switches of the filters do
    // with "on".
    const std::pair<juce::ImageButton*, const char*> buttons[] = {
        { &editor.hpBypassButton, "on" },         { &editor.hpNormalButton, "hp_3" },      { &editor.hpBumpButton, "hp_bump" },
        { &editor.lpSmoothButton, "lp_1" },       { &editor.lpSteepButton, "lp_2" },       { &editor.lowShelfButton, "lowshelf" },
        { &editor.highShelfButton, "highshelf" }, { &editor.lowBellButton, "bell" },       { &editor.midNarrowBellButton, "bell_narrow" },
        { &editor.midBellButton, "bell_wide" },   { &editor.eqSatButton, "eqsat" },        { &editor.eqModelNextButton, "right" },
        { &editor.eqModelPreviousButton, "left" }, { &editor.outStagePreviousButton, "up" }, { &editor.outStageNextButton, "down" },
        { &editor.bypassButton, "bypass" },       { &editor.autoGainButton, "auto" },      { &editor.lowLagButton, "phaselag" },
        { &editor.tiltBypassButton, "on" },       { &editor.tiltNormalButton, "tilt_lin" }, { &editor.tiltVShapeButton, "tilt_v" },
    };

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        editor.setUIScale (scale);

        for (int model = 0; model < 5; ++model)
        {
            // The change goes through the host path and a tick, so the editor has to swap the
            // pictures by itself, without another setUIScale.
            setFromHost (eqModelParam, model);

            for (const auto& [button, name] : buttons)
            {
                const auto up = EmbeddedImages::get (EmbeddedImages::buttonImageName (name, false, scale, model));
                const auto down = EmbeddedImages::get (EmbeddedImages::buttonImageName (name, true, scale, model));
                // Comparing juce::Image objects asks whether they share the same pixel data, not
                // whether they look alike. This relies on get handing out the same image again for
                // the same name.
                EXPECT_TRUE (button->getNormalImage() == up) << name << " " << scale << " " << model;
                EXPECT_TRUE (button->getDownImage() == down) << name << " " << scale << " " << model;
                // Picture and button have the same size, so the picture is drawn without
                // stretching.
                EXPECT_EQ (up.getBounds(), button->getLocalBounds()) << name << " " << scale << " " << model;
            }

            // This picture takes -1 instead of a model, and the same one is expected under all
            // five models.
            const auto hide = EmbeddedImages::get (EmbeddedImages::buttonImageName ("hideBottomBarButton", false, scale, -1));
            EXPECT_TRUE (editor.hideBottomBarButton.getNormalImage() == hide) << scale << " " << model;
            EXPECT_EQ (hide.getBounds(), editor.hideBottomBarButton.getLocalBounds()) << scale;
        }
    }

    EXPECT_EQ (editor.analyserLabel.findColour (juce::Label::textColourId), juce::Colour (0xff999999));

    // A name without pictures leaves the button's own.
    const auto before = editor.bypassButton.getNormalImage();
    // Called with an unknown name, the loader must leave the current picture in place rather than
    // set an empty one.
    SarnivoTemplateAudioProcessorEditor::loadImageByScale ("no_such_button", editor.bypassButton, 0, 1.0f);
    EXPECT_TRUE (editor.bypassButton.getNormalImage() == before);
}

//==============================================================================
TEST_F (ProductSurfaceTest, WindowSizeFollowsScaleDisplayBottomBarAndPanel)
{
    // At scale 1 the display adds 186 to the height and hiding the bottom bar takes off 126: 376 +
    // 186 - 126 = 436. An open panel fixes the height at 602 times the scale, whatever the other
    // two say. Widths are rounded apart and then added: at 1.25, 813 + 479 = 1292, where 1033 *
    // 1.25 would give 1291.
    struct Case { float scale; double display, hiddenBar; bool open; int width, height; };
    const Case cases[] = { { 1.0f, 0, 0, false, 650, 376 },  { 1.0f, 1, 0, false, 650, 562 },  { 1.0f, 0, 1, false, 650, 250 },
                           { 1.0f, 1, 1, false, 650, 436 },  { 1.25f, 0, 0, false, 813, 470 }, { 1.25f, 1, 0, false, 813, 703 },
                           { 1.25f, 0, 1, false, 813, 312 }, { 1.25f, 1, 1, false, 813, 545 }, { 1.5f, 0, 0, false, 975, 564 },
                           { 1.5f, 1, 0, false, 975, 843 },  { 1.5f, 0, 1, false, 975, 375 }, { 1.5f, 1, 1, false, 975, 654 },
                           { 1.0f, 0, 1, true, 1033, 602 },  { 1.25f, 0, 0, true, 1292, 753 }, { 1.5f, 1, 0, true, 1550, 903 } };

    for (const auto& c : cases)
    {
        // State first, scale last: setUIScale is the call that works out the new size from it.
        parameter (showFreqMagnitudeParam).setValue (true, c.display);
        parameter (hideBottomBarParam).setValue (true, c.hiddenBar);
        processor.smartPanelOpen = c.open;
        editor.setUIScale (c.scale);

        EXPECT_EQ (editor.getWidth(), c.width) << c.scale << " " << c.display << c.hiddenBar << c.open;
        EXPECT_EQ (editor.getHeight(), c.height) << c.scale << " " << c.display << c.hiddenBar << c.open;
    }

    // The open flag lives in the processor, not in the editor. The checks above do not stop the
    // test when they fail, so this line is reached either way.
    processor.smartPanelOpen = false;
}

TEST_F (ProductSurfaceTest, ControlsSitWhereTheSurfaceTablePutsThem)
{
    parameter (showFreqMagnitudeParam).setValue (true, 1.0);
    editor.setUIScale (1.0f);
    // Top of the panel in the surface: 28 for the top bar plus 206 for the display area, 234 in
    // all. It holds for scale 1 with the display shown, as set above.
    const int B = 28 + 206;

    struct Row { juce::Component* c; juce::Rectangle<int> bounds; const char* name; };
    // Offsets are written out where a control hangs on another. The mid frequency knob is at B +
    // 91 = 325, so its handle starts 23 pixels above the knob and one pixel right of its edge, 234
    // + 71. Top bar controls are placed from their neighbours' actual edges, such as 6 pixels
    // after the redo button.
    const Row rows[] = {
        { &editor.magnitudeDisplay, { 16, 54, 614, 170 }, "display" },
        { &editor.eqModelSelector, { 282, 250, 83, 21 }, "model" },
        { &editor.lowFreqKnob, { 29, B + 38, 70, 90 }, "low freq" },
        { &editor.midFreqKnob, { 234, 325, 70, 90 }, "mid freq" },
        { &editor.hpFreqKnob, { 62, 476, 50, 70 }, "high-pass" },
        { &editor.outGainKnob, { 545, 478, 50, 70 }, "output gain" },
        { &editor.lowGainKnob, { 141, B + 38, 70, 90 }, "low gain" },
        { &editor.midDragLabel, { 234 + 71, B + 91 - 23, 63, 24 }, "mid handle" },
        { &editor.eqModelNextButton, { 282 + 83 - 2, B + 16, 25, 20 }, "next model" },
        { &editor.midBellButton, { 234 + 77, B + 91 + 13, 27, 20 }, "wide bell" },
        { &editor.midNarrowBellButton, { 234 + 77, B + 91 + 13 + 22, 27, 21 }, "narrow bell" },
        { &editor.tiltGainKnob, { 243, B + 242, 50, 70 }, "tilt amount" },
        { &editor.outDriveSlider, { 452, B + 230 + 65, 56, 21 }, "drive" },
        { &editor.clipLed, { 599, B + 293, 26, 26 }, "clip lamp" },
        { &editor.analyserSelector, { 650 - 46, 28 + 41, 37, 16 }, "analyser" },
        { &editor.displayButton, { 650 - 68, 30, 58, 18 }, "display switch" },
        { &editor.bypassButton, { editor.helpButton.getX() - 58, 4, 52, 21 }, "bypass" },
        { &editor.presetBox, { editor.redoButton.getRight() + 6, 3, 160, 22 }, "preset box" },
        { &editor.smartOpsButton, { editor.copyAToBButton.getRight() + 6, 3, 60, 22 }, "smart ops" },
        { editor.controlLabels[3], { 29 - 10, B + 38 - 21, 90, 20 }, "low freq caption" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.c->getBounds(), row.bounds) << row.name;

    // Nothing of the top bar overlaps: quality, mode and bypass sit between Smart Ops and help.
    EXPECT_LT (editor.smartOpsButton.getRight(), editor.qualitySelector.getX());
    // getRight is the first column past a component, so a strict comparison asks for at least one
    // free pixel between neighbours.
    EXPECT_LT (editor.qualitySelector.getRight(), editor.modeSelector.getX());
    EXPECT_LT (editor.modeSelector.getRight(), editor.bypassButton.getX());
    EXPECT_LT (editor.bypassButton.getRight(), editor.helpButton.getX());
}

TEST_F (ProductSurfaceTest, ControlsFollowTheScaleTheDisplayAndThePanel)
{
    // Offsets are rounded on their own before they are applied. At 1.5 the low frequency knob is
    // at 408 and its caption 21 * 1.5, rounded to 32, above it: 376. Scaling the caption's own 251
    // would give 377.
    struct Row { juce::Component* c; juce::Rectangle<int> bounds; const char* name; };
    struct Case { float scale; double display; bool open; std::vector<Row> rows; };

    // Lengths are rounded half up at 1.25 and 1.5, except the sizes fixed per scale; the next-model
    // arrow overlaps the selector by 2, 1 and 2 pixels.
    const Case cases[] = {
        { 1.0f, 0.0, false,
          { { &editor.lowFreqKnob, { 29, 86, 70, 90 }, "low freq" },
            { &editor.eqModelSelector, { 282, 64, 83, 21 }, "model" },
            { &editor.hideBottomBarButton, { 598, 230, 50, 18 }, "bar switch" } } },
        { 1.25f, 1.0, false,
          { { &editor.eqModelSelector, { 353, 313, 104, 26 }, "model" },
            { &editor.eqModelNextButton, { 456, 313, 31, 25 }, "next model" },
            { &editor.midBellButton, { 389, 423, 33, 25 }, "wide bell" },
            { &editor.midNarrowBellButton, { 389, 450, 33, 26 }, "narrow bell" },
            { &editor.outGainKnob, { 681, 598, 63, 88 }, "output gain" },
            { &editor.hideBottomBarButton, { 748, 521, 63, 23 }, "bar switch" } } },
        { 1.5f, 1.0, false,
          { { &editor.magnitudeDisplay, { 24, 81, 921, 255 }, "display" },
            { &editor.lowFreqKnob, { 44, 408, 105, 134 }, "low freq" },
            { &editor.eqModelNextButton, { 546, 375, 38, 30 }, "next model" },
            { &editor.midBellButton, { 467, 508, 40, 30 }, "wide bell" },
            { &editor.midNarrowBellButton, { 467, 541, 40, 31 }, "narrow bell" },
            { &editor.clipLed, { 899, 791, 39, 39 }, "clip lamp" },
            { &editor.displayButton, { 873, 45, 87, 27 }, "display switch" },
            { &editor.bypassButton, { 769, 6, 78, 32 }, "bypass" },
            { editor.controlLabels[3], { 29, 376, 135, 30 }, "low freq caption" } } },
        // The surface moves right of the panel and, like its darkness, reaches down to the panel's
        // bottom; the display switch keeps to the editor's right edge.
        { 1.0f, 0.0, true,
          { { &editor.contentContainer, { 383, 0, 650, 602 }, "surface" },
            { &editor.smartActionPanel, { 0, 0, 383, 602 }, "panel" },
            { &editor.darknessLayer, { 383, 28, 650, 574 }, "darkness" },
            { &editor.analyserSelector, { 604, 69, 37, 16 }, "analyser" },
            { &editor.displayButton, { 965, 30, 58, 18 }, "display switch" } } },
    };

    // Bounds are relative to the parent. The analyser selector stays at 604 when the panel opens
    // because it moves along with the surface, while the display switch goes to 1033 - 68 = 965 in
    // the wider window.
    for (const auto& c : cases)
    {
        parameter (showFreqMagnitudeParam).setValue (true, c.display);
        processor.smartPanelOpen = c.open;
        editor.setUIScale (c.scale);

        for (const auto& row : c.rows)
            EXPECT_EQ (row.c->getBounds(), row.bounds) << row.name << " at " << c.scale << " display " << c.display
                                                       << " open " << c.open;
    }

    processor.smartPanelOpen = false;
}

//==============================================================================
TEST_F (ProductSurfaceTest, ScaleReachesTopBarSettingFontsDarknessAndAnOpenDialog)
{
    // Counts size changes of the editor and ignores plain moves.
    struct Resizes : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { count += wasResized ? 1 : 0; }
        int count = 0;
    } resizes;

    // Each case differs in scale from the one before, so each must resize the window. A request of
    // 1.2 falls back to 1.0. Heights mostly round half up, as 30 * 1.25 = 37.5 becomes 38, but the
    // section font at 1.5 is 19, not 20.
    struct Case { float requested, scale; int topBar; const char* stored; int dragFont, sectionFont, fftFont, titleBar, band; };
    const Case cases[] = { { 1.5f, 1.5f, 42, "1.50", 30, 19, 21, 45, 150 },
                           { 1.25f, 1.25f, 35, "1.25", 25, 16, 18, 38, 125 },
                           { 1.2f, 1.0f, 28, "1.00", 20, 13, 14, 30, 100 } };

    // The panel gives the darkness layer its place; a dialog is open throughout.
    processor.smartPanelOpen = true;
    // Sets the baseline before the listener is added, so this resize is not counted and the
    // overlay width below is the one at scale 1.
    editor.setUIScale (1.0f);
    editor.handleMenuResult (2);
    // Ends the test here if no dialog opened, since the pointer is used without a check further
    // down.
    ASSERT_NE (editor.getDialog(), nullptr);
    const int overlayWidth = editor.getCurrentOverlay()->getWidth();
    editor.addComponentListener (&resizes);

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.requested);
        // A value the editor would not write itself, so the later check passes only if setUIScale
        // has really stored the scale.
        store ("ui_scale", "scale", "stale");
        resizes.count = 0;
        editor.setUIScale (c.requested);

        EXPECT_EQ (editor.getUIScale(), c.scale) << name;
        // An intermediate size on the way to the final one would raise the count to two.
        EXPECT_EQ (resizes.count, 1) << "one resize, to the product's size " << name;
        EXPECT_EQ (editor.getTopBarHeight(), c.topBar) << name;
        // What gets stored is the scale in use, with two decimals, not the request: 1.2 ends up as
        // "1.00".
        EXPECT_EQ (setting ("ui_scale", "scale"), c.stored) << name;

        for (auto* label : { &editor.lowDragLabel, &editor.midDragLabel, &editor.highDragLabel })
            EXPECT_EQ (label->getFont().getHeight(), (float) c.dragFont) << name;

        for (auto* label : { &editor.hpFilterLabel, &editor.tiltFilterLabel, &editor.lpFilterLabel, &editor.outStageLabel,
                             &editor.outputLabel })
            EXPECT_EQ (label->getFont().getHeight(), (float) c.sectionFont) << name;

        EXPECT_EQ (editor.analyserLabel.getFont().getHeight(), (float) c.fftFont) << name;
        EXPECT_EQ (editor.getDialog()->getTitleBarHeight(), c.titleBar) << name;
        // Measured against the width at scale 1, so rounding from one case must not carry over
        // into the next.
        EXPECT_EQ (editor.getCurrentOverlay()->getWidth(), (int) std::floor ((float) overlayWidth * c.scale + 0.5f)) << name;

        // The darkness bands are as wide as the scale makes them.
        auto& dark = editor.darknessLayer;
        const auto image = dark.createComponentSnapshot (dark.getLocalBounds(), true, 1.0f);
        // Sampled in the middle column, out of reach of the side bands: still dark 8 rows before
        // the band ends, clear one row after it.
        EXPECT_GT (image.getPixelAt (dark.getWidth() / 2, c.band - 8).getAlpha(), 0) << name;
        EXPECT_EQ (image.getPixelAt (dark.getWidth() / 2, c.band + 1).getAlpha(), 0) << name;
    }

    // The same scale again: the size fits, so only the layout runs, and the setting is written.
    store ("ui_scale", "scale", "stale");
    resizes.count = 0;
    // Emptied on purpose: with no resize to trigger it, the knob gets its place back only if the
    // layout really runs.
    editor.lowFreqKnob.setBounds ({});
    editor.setUIScale (1.0f);
    EXPECT_EQ (resizes.count, 0);
    // The 206 needs the display to be shown. This test never sets that parameter, so it depends on
    // the value the parameter starts with.
    EXPECT_EQ (editor.lowFreqKnob.getBounds(), juce::Rectangle<int> (29, 28 + 206 + 38, 70, 90));
    EXPECT_EQ (setting ("ui_scale", "scale"), "1.00");

    // The listener is a local that is destroyed before the editor, which would otherwise keep a
    // dangling pointer to it.
    editor.removeComponentListener (&resizes);
    editor.closeDialog();
    processor.smartPanelOpen = false;
}
