// The product editor's surface: band drag handles, the background and darkness layer, button
// pictures per scale and EQ model, window sizes and the places of the controls.

#include "core/ProductParameters.h"
#include "resources/EmbeddedImages.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace ProductParams;

namespace
{
class ProductSurfaceTest : public editortest::SarnivoEditorTest
{
public:
    ProductSurfaceTest() : editor (processor) { editor.stopTimerThread(); }

    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    /** Sets a parameter as the host does, and lets the editor see it. */
    void setFromHost (int index, double value)
    {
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
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, down, now, 1, false);
}

/** Counts what the host hears of one parameter's value. */
struct HostEar : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override
    {
        ++heard;
        last = newValue;
    }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begun : ended)++;

        if (! starting)
            heardBeforeEnd = heard;
    }

    int heard = 0;
    float last = -1.0f;
    int begun = 0, ended = 0, heardBeforeEnd = -1;
};

/** Listens, as the host does, to one band's frequency and gain for the life of a test. */
struct BandHostEars
{
    BandHostEars (SarnivoTemplateAudioProcessor& processorToHear, int frequencyIndex, int gainIndex)
        : hostFrequency (processorToHear.getParameters()[processorToHear.paramController.getHostIndexForParam (frequencyIndex)]),
          hostGain (processorToHear.getParameters()[processorToHear.paramController.getHostIndexForParam (gainIndex)])
    {
        hostFrequency->addListener (&frequency);
        hostGain->addListener (&gain);
    }

    ~BandHostEars()
    {
        hostFrequency->removeListener (&frequency);
        hostGain->removeListener (&gain);
    }

    juce::AudioProcessorParameter* hostFrequency;
    juce::AudioProcessorParameter* hostGain;
    HostEar frequency, gain;
};
} // namespace

//==============================================================================
TEST_F (ProductSurfaceTest, DragLabelMovesFrequencyAcrossAndGainUpFromThePress)
{
    struct Step { float dx, dy; float frequency, gain; };
    struct Case { const char* what; float startFrequency, startGain; std::vector<Step> steps; };

    const float unit = 1.0f / 550.0f;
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
        editor.midFreqKnob.setMouseDragSensitivity (550);
        editor.midGainKnob.setMouseDragSensitivity (550);
        processor.paramController.setNormalisedValue (midBandFreqParam, c.startFrequency);
        processor.paramController.setNormalisedValue (midBandGainParam, c.startGain);

        const juce::Point<float> down (20.0f, 10.0f);
        label.mouseDown (dragEvent (label, down, down));

        for (const auto& step : c.steps)
        {
            label.mouseDrag (dragEvent (label, down, down + juce::Point<float> (step.dx, step.dy)));
            EXPECT_NEAR (parameter (midBandFreqParam).getNormalisedValue(), step.frequency, 1.0e-5) << c.what;
            EXPECT_NEAR (parameter (midBandGainParam).getNormalisedValue(), step.gain, 1.0e-5) << c.what;
        }

        label.mouseUp (dragEvent (label, down, down));
        EXPECT_FALSE (processor.paramController.isGestureActive (midBandFreqParam)) << c.what;
        EXPECT_FALSE (processor.paramController.isGestureActive (midBandGainParam)) << c.what;
    }
}

TEST_F (ProductSurfaceTest, DragLabelTellsTheHostTheNewValuesWhenReleased)
{
    BandHostEars ears (processor, lowBandFreqParam, lowBandGainParam);
    auto& frequencyEar = ears.frequency;
    auto& gainEar = ears.gain;

    auto& label = editor.lowDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);
    label.mouseDown (dragEvent (label, down, down));
    label.mouseDrag (dragEvent (label, down, { 60.0f, -30.0f }));
    label.mouseUp (dragEvent (label, down, { 60.0f, -30.0f }));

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
    EXPECT_EQ (frequencyEar.begun, 1);
    EXPECT_EQ (gainEar.begun, 1);
    EXPECT_EQ (frequencyEar.ended + gainEar.ended, 0);

    label.mouseDrag (dragEvent (label, down, { 40.0f, -20.0f }));
    label.mouseUp (dragEvent (label, down, { 40.0f, -20.0f }));

    // The values reach the host inside the gesture, which then ends once for each parameter.
    EXPECT_EQ (frequencyEar.ended, 1);
    EXPECT_EQ (gainEar.ended, 1);
    EXPECT_GE (frequencyEar.heardBeforeEnd, 1);
    EXPECT_GE (gainEar.heardBeforeEnd, 1);
}

TEST_F (ProductSurfaceTest, OneUndoTakesAWholeDragBack)
{
    struct Case { const char* what; juce::Point<float> to; };
    const Case cases[] = { { "both", { 70.0f, -40.0f } }, { "gain only", { 10.0f, -40.0f } }, { "frequency only", { 70.0f, 10.0f } } };

    auto& controller = processor.paramController;
    auto& label = editor.highDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);

    for (const auto& c : cases)
    {
        controller.setNormalisedValueFromHost (controller.getHostIndexForParam (highBandFreqParam), 0.4f);
        controller.setNormalisedValueFromHost (controller.getHostIndexForParam (highBandGainParam), 0.5f);
        controller.setNormalisedValue (outGainParam, 0.25f); // an older step that must stay

        label.mouseDown (dragEvent (label, down, down));
        label.mouseDrag (dragEvent (label, down, c.to));
        label.mouseUp (dragEvent (label, down, c.to));

        ASSERT_TRUE (controller.undo()) << c.what;
        EXPECT_FLOAT_EQ (parameter (highBandFreqParam).getNormalisedValue(), 0.4f) << c.what;
        EXPECT_FLOAT_EQ (parameter (highBandGainParam).getNormalisedValue(), 0.5f) << c.what;
        EXPECT_FLOAT_EQ (parameter (outGainParam).getNormalisedValue(), 0.25f) << c.what << ": the drag took two undo steps";
    }

    // A press that moves nothing leaves no step behind.
    const auto undoText = controller.getUndoText();
    label.mouseDown (dragEvent (label, down, down));
    label.mouseUp (dragEvent (label, down, down));
    EXPECT_EQ (controller.getUndoText(), undoText);
}

TEST_F (ProductSurfaceTest, DragLabelGestureEndsWhateverTheKeysAtRelease)
{
    auto& label = editor.lowDragLabel;
    const juce::Point<float> down (10.0f, 10.0f);
    const auto leftWithCtrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    const float before = parameter (lowBandFreqParam).getNormalisedValue();
    label.mouseDown (dragEvent (label, down, down));
    label.mouseDrag (dragEvent (label, down, { 40.0f, 10.0f }, leftWithCtrl));
    EXPECT_GT (parameter (lowBandFreqParam).getNormalisedValue(), before);
    label.mouseUp (dragEvent (label, down, { 40.0f, 10.0f }, leftWithCtrl));

    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandFreqParam));
    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandGainParam));
    EXPECT_FALSE (label.isDragging());
    EXPECT_EQ (editor.contextMenus, 0);
}

TEST_F (ProductSurfaceTest, ClosingTheEditorMidDragEndsTheGestures)
{
    auto* hostGain = processor.getParameters()[processor.paramController.getHostIndexForParam (lowBandGainParam)];
    HostEar gainEar;
    hostGain->addListener (&gainEar);

    {
        editortest::ProductEditor second (processor);
        second.stopTimerThread();
        auto& label = second.lowDragLabel;
        const juce::Point<float> down (10.0f, 10.0f);
        label.mouseDown (dragEvent (label, down, down));
        label.mouseDrag (dragEvent (label, down, { 10.0f, -30.0f }));
    }

    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandFreqParam));
    EXPECT_FALSE (processor.paramController.isGestureActive (lowBandGainParam));
    EXPECT_EQ (gainEar.begun, 1);
    EXPECT_EQ (gainEar.ended, 1);
    hostGain->removeListener (&gainEar);
}

TEST_F (ProductSurfaceTest, PopupClicksOnADragLabelOpenTheEditorsMenuAndMoveNothing)
{
    const float before = parameter (highBandFreqParam).getNormalisedValue();
    auto& label = editor.highDragLabel;
    const juce::Point<float> down (5.0f, 5.0f);

    for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        label.mouseDown (dragEvent (label, down, down, mods));
        label.mouseDrag (dragEvent (label, down, { 80.0f, 5.0f }, mods));
        label.mouseUp (dragEvent (label, down, { 80.0f, 5.0f }, mods));
    }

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
    for (const double display : { 0.0, 1.0 })
    {
        setFromHost (showFreqMagnitudeParam, display);
        const auto below = editor.lowFreqKnob.getBounds().getBottomLeft() + juce::Point<int> (2, 20);
        const auto between = editor.midGainKnob.getBounds().getCentre().translated (editor.midGainKnob.getWidth(), 0);

        for (const auto spot : { below, between })
            EXPECT_EQ (editor.getComponentAt (spot), &editor) << display << " at " << spot.toString();
    }

    bool self = true, children = true;
    editor.background.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST_F (ProductSurfaceTest, BackgroundPutsThePanelBelowTheDisplayArea)
{
    struct Case { float scale; double display; int panelTop; int separatorTop; };
    const Case cases[] = { { 1.0f, 0.0, 20, 20 }, { 1.0f, 1.0, 206, 206 }, { 1.25f, 1.0, 258, 258 }, { 1.5f, 1.0, 309, 306 } };

    for (const auto& c : cases)
    {
        parameter (showFreqMagnitudeParam).setValue (true, c.display);
        parameter (eqModelParam).setValue (true, 3.0);
        editor.setUIScale (c.scale);

        const auto image = editor.background.createComponentSnapshot (editor.background.getLocalBounds(), true, 1.0f);
        const auto panel = EmbeddedImages::panel (3, c.scale);
        const auto separator = EmbeddedImages::separator (c.scale);
        const int x = image.getWidth() / 3;

        EXPECT_EQ (image.getPixelAt (x, c.panelTop + 60), panel.getPixelAt (x, 60)) << c.scale << "/" << c.display;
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
        const int w = 800, h = 1000;
        layer.setSize (w, h);
        const auto image = layer.createComponentSnapshot (layer.getLocalBounds(), true, 1.0f);
        const int band = (int) (100.0f * scale + 0.5f);
        const auto alpha = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };

        EXPECT_EQ (alpha (w / 2, h / 2), 0) << scale;
        EXPECT_NEAR (alpha (w / 2, 0), 153, 3) << "top edge " << scale;
        EXPECT_NEAR (alpha (0, h / 2), 153, 3) << "left edge " << scale;
        EXPECT_NEAR (alpha (w - 1, h / 2), 153, 3) << "right edge " << scale;
        EXPECT_NEAR (alpha (w / 2, h - 1), 153, 3) << "bottom edge " << scale;
        EXPECT_EQ (alpha (w / 2, band + 1), 0) << "below the top band " << scale;
        EXPECT_EQ (alpha (band + 1, h / 2), 0) << "right of the left band " << scale;
        EXPECT_GT (alpha (w / 2, h - band - band / 2), 0) << "the bottom band is twice as tall " << scale;
        EXPECT_EQ (alpha (w / 2, h - 2 * band - 2), 0) << scale;
    }
}

//==============================================================================
TEST_F (ProductSurfaceTest, ButtonPicturesFollowScaleAndModelAndFitTheirButtons)
{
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
            setFromHost (eqModelParam, model);

            for (const auto& [button, name] : buttons)
            {
                const auto up = EmbeddedImages::get (EmbeddedImages::buttonImageName (name, false, scale, model));
                const auto down = EmbeddedImages::get (EmbeddedImages::buttonImageName (name, true, scale, model));
                EXPECT_TRUE (button->getNormalImage() == up) << name << " " << scale << " " << model;
                EXPECT_TRUE (button->getDownImage() == down) << name << " " << scale << " " << model;
                EXPECT_EQ (up.getBounds(), button->getLocalBounds()) << name << " " << scale << " " << model;
            }

            const auto hide = EmbeddedImages::get (EmbeddedImages::buttonImageName ("hideBottomBarButton", false, scale, -1));
            EXPECT_TRUE (editor.hideBottomBarButton.getNormalImage() == hide) << scale << " " << model;
            EXPECT_EQ (hide.getBounds(), editor.hideBottomBarButton.getLocalBounds()) << scale;
        }
    }

    EXPECT_EQ (editor.analyserLabel.findColour (juce::Label::textColourId), juce::Colour (0xff999999));

    // A name without pictures leaves the button's own.
    const auto before = editor.bypassButton.getNormalImage();
    SarnivoTemplateAudioProcessorEditor::loadImageByScale ("no_such_button", editor.bypassButton, 0, 1.0f);
    EXPECT_TRUE (editor.bypassButton.getNormalImage() == before);
}

//==============================================================================
TEST_F (ProductSurfaceTest, WindowSizeFollowsScaleDisplayBottomBarAndPanel)
{
    struct Case { float scale; double display, hiddenBar; bool open; int width, height; };
    const Case cases[] = { { 1.0f, 0, 0, false, 650, 376 },  { 1.0f, 1, 0, false, 650, 562 },  { 1.0f, 0, 1, false, 650, 250 },
                           { 1.0f, 1, 1, false, 650, 436 },  { 1.25f, 0, 0, false, 813, 470 }, { 1.25f, 1, 0, false, 813, 703 },
                           { 1.25f, 0, 1, false, 813, 312 }, { 1.25f, 1, 1, false, 813, 545 }, { 1.5f, 0, 0, false, 975, 564 },
                           { 1.5f, 1, 0, false, 975, 843 },  { 1.5f, 0, 1, false, 975, 375 }, { 1.5f, 1, 1, false, 975, 654 },
                           { 1.0f, 0, 1, true, 1033, 602 },  { 1.25f, 0, 0, true, 1292, 753 }, { 1.5f, 1, 0, true, 1550, 903 } };

    for (const auto& c : cases)
    {
        parameter (showFreqMagnitudeParam).setValue (true, c.display);
        parameter (hideBottomBarParam).setValue (true, c.hiddenBar);
        processor.smartPanelOpen = c.open;
        editor.setUIScale (c.scale);

        EXPECT_EQ (editor.getWidth(), c.width) << c.scale << " " << c.display << c.hiddenBar << c.open;
        EXPECT_EQ (editor.getHeight(), c.height) << c.scale << " " << c.display << c.hiddenBar << c.open;
    }

    processor.smartPanelOpen = false;
}

TEST_F (ProductSurfaceTest, ControlsSitWhereTheSurfaceTablePutsThem)
{
    parameter (showFreqMagnitudeParam).setValue (true, 1.0);
    editor.setUIScale (1.0f);
    const int B = 28 + 206;

    struct Row { juce::Component* c; juce::Rectangle<int> bounds; const char* name; };
    const Row rows[] = {
        { &editor.magnitudeDisplay, { 16, 54, 614, 170 }, "display" },
        { &editor.lowFreqKnob, { 29, B + 38, 70, 90 }, "low freq" },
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
    EXPECT_LT (editor.qualitySelector.getRight(), editor.modeSelector.getX());
    EXPECT_LT (editor.modeSelector.getRight(), editor.bypassButton.getX());
    EXPECT_LT (editor.bypassButton.getRight(), editor.helpButton.getX());
}
