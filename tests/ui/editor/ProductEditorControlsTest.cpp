// What the product editor does when its controls are used: the switches and pairs, the model and
// output-stage arrows, the flat reset, the peak correction, the selectors, the gestures on the
// surface (dual-mono seed, scale strip) and the dimming of sections without effect.

#include "core/ProductParameters.h"
#include "support/Screenshots.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/InfoBanner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProductParams;

namespace
{
/** The product editor with the Alt key under the test's control. */
class ControlEditor : public editortest::ProductEditor
{
public:
    using editortest::ProductEditor::ProductEditor;

    // Answers the editor's question about Alt from the flag below, so a test run does not depend
    // on what is held down on the real keyboard.
    bool isOptionKeyDown() const override { return optionDown; }

    // Keeps its value until a test changes it, so a test sets it just before the click it is meant
    // for and clears it right after.
    bool optionDown = false;
};

// Fixture that hands each test a fresh ControlEditor. Tests set a parameter through setFromHost(),
// which takes plain values and not normalised ones, act on a control, then read the parameter
// back.
class ProductControlTest : public editortest::ProductEditorFixture<ControlEditor>
{
public:
    /** A click as the framework delivers it: the button's own state toggles first. */
    void click (juce::Button& button)
    {
        // A local that both lambdas below hold by reference, which is why onClick has to be
        // emptied again before this method returns.
        bool clicked = false;
        // JUCE calls a button's listeners before its onClick, so once this flag is set the
        // listeners have already handled the click.
        button.onClick = [&clicked] { clicked = true; };
        // triggerClick() only posts a message. Nothing happens to the button until the message
        // loop runs, hence the pumping on the next line.
        button.triggerClick();
        testenv::pumpMessagesUntil ([&clicked] { return clicked; }, 2000);
        // Without this a later click on the same button would write to a local that no longer
        // exists.
        button.onClick = nullptr;
        // One refresh by hand, so that the checks after a click see the toggle states the refresh
        // leaves, not just the button's own toggle.
        editor.onTimerTick();
    }
};

// JUCE keeps a component's alpha in eight bits, so 0.3 comes back as roughly 0.298 or 0.302.
// Rounding to one decimal gives exactly 0.3f again, and callers can compare with EXPECT_EQ.
float alphaOf (juce::Component& c)
{
    return std::round (c.getAlpha() * 10.0f) / 10.0f;
}
} // namespace

//==============================================================================
TEST_F (ProductControlTest, PairsFlipTheirParameterEvenFromTheLitButton)
{
    // Start and expected are the parameter's own values. They are doubles because that is what
    // setFromHost() takes and getValue() is compared with.
    struct Case { const char* what; juce::Button* button; int index; double start, expected; };

    // Both buttons of a pair flip the same parameter, whichever of them is lit. The first row
    // shows it: the bell stands for 1, the value is already 1, and the click still takes it to 0.
    // Buttons that merely set their own value would leave it at 1 and fail here.
    const Case cases[] = {
        { "lit LOW bell switches to shelf", &editor.lowBellButton, lowBandShapeParam, 1.0, 0.0 },
        { "LOW shelf switches to bell", &editor.lowShelfButton, lowBandShapeParam, 0.0, 1.0 },
        { "MID narrow bell", &editor.midNarrowBellButton, midBandShapeParam, 1.0, 0.0 },
        { "HIGH shelf", &editor.highShelfButton, highBandShapeParam, 0.0, 1.0 },
        { "LP steep", &editor.lpSteepButton, lpModeParam, 1.0, 0.0 },
        { "LP bypass", &editor.lpBypassButton, lpBypassParam, 1.0, 0.0 },
        { "HP normal", &editor.hpNormalButton, hpModeParam, 0.0, 1.0 },
        { "HP bypass", &editor.hpBypassButton, hpBypassParam, 0.0, 1.0 },
        { "tilt V-shape", &editor.tiltVShapeButton, tiltTypeParam, 1.0, 0.0 },
        { "display", &editor.displayButton, showFreqMagnitudeParam, 0.0, 1.0 },
        { "bottom bar", &editor.hideBottomBarButton, hideBottomBarParam, 0.0, 1.0 },
        { "EQ saturation", &editor.eqSatButton, eqSatParam, 0.0, 1.0 },
        { "auto gain", &editor.autoGainButton, autoGainParam, 1.0, 0.0 },
        { "LOW lag", &editor.lowLagButton, lowBandLagParam, 0.0, 1.0 },
        { "MID bypass", &editor.midBypassButton, midBandBypassParam, 0.0, 1.0 },
        { "tilt bypass", &editor.tiltBypassButton, tiltBypassParam, 1.0, 0.0 },
        { "bypass", &editor.bypassButton, bypassParam, 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        setFromHost (c.index, c.start);
        click (*c.button);
        // An exact comparison is enough, as each row ends on 0 or 1.
        EXPECT_EQ (parameter (c.index).getValue(), c.expected) << c.what;
    }

    // The refresh lights the shelf after the click on the lit bell.
    setFromHost (lowBandShapeParam, 1.0);
    // Takes the shape from 1 to 0. The bell's own toggle and the refresh both act during click(),
    // and the pair has to end up agreeing with the parameter.
    click (editor.lowBellButton);
    EXPECT_TRUE (editor.lowShelfButton.getToggleState());
    EXPECT_FALSE (editor.lowBellButton.getToggleState());
}

TEST_F (ProductControlTest, ArrowsStepModelAndOutputStageAndWrapAtTheEnds)
{
    // The values are whole steps kept as doubles for setFromHost(). They are cast to int for the
    // comparison.
    struct Case { const char* what; juce::Button* arrow; int index; double start, expected; };

    // The model runs from 0 to 4 and the output stage from 0 to 7. Next adds one and previous
    // takes one away, wrapping at the ends: 4 goes on to 0, 0 goes back to 4 for the model and to
    // 7 for the stage.
    const Case cases[] = {
        { "British, right", &editor.eqModelNextButton, eqModelParam, 1, 2 },
        { "British, left", &editor.eqModelPreviousButton, eqModelParam, 1, 0 },
        { "Japanese, right", &editor.eqModelNextButton, eqModelParam, 4, 0 },
        { "American, left", &editor.eqModelPreviousButton, eqModelParam, 0, 4 },
        { "Linear, down", &editor.outStageNextButton, outSatModelParam, 0, 1 },
        { "Linear, up", &editor.outStagePreviousButton, outSatModelParam, 0, 7 },
        { "Seven, down", &editor.outStageNextButton, outSatModelParam, 7, 0 },
        // Value order, not the selector's order (which lists "Funky" after "Deep").
        { "Deep, down", &editor.outStageNextButton, outSatModelParam, 3, 4 },
    };

    for (const auto& c : cases)
    {
        setFromHost (c.index, c.start);
        click (*c.arrow);
        EXPECT_EQ (parameter (c.index).getIntValue(), (int) c.expected) << c.what;
        // The framework toggles the arrow before the editor hears of the click, so this checks
        // that an arrow does not stay lit after its step.
        EXPECT_FALSE (c.arrow->getToggleState()) << c.what;
    }

    // The last model row went left from 0 to 4, and the rows after it touch just the output stage.
    // The selector must therefore still show model 4, which proves that its text follows the
    // arrows.
    EXPECT_EQ (editor.eqModelSelector.getText(), "Japanese");
}

TEST_F (ProductControlTest, AltClickOnBypassResetsToFlatAndLeavesBypassAlone)
{
    auto& controller = processor.paramController;
    // The parameters the flat reset puts back to their defaults. Anything else, such as a band's
    // frequency or the EQ saturation, has to keep its value.
    const int group[] = { lowBandGainParam, midBandGainParam, highBandGainParam, lpBypassParam,
                          hpBypassParam,    tiltValueParam,   outSatModelParam,  outGainParam };

    // Runs with bypass off and on, because the click lands on the bypass button and must not flip
    // it in either state.
    for (const bool bypassed : { false, true })
    {
        setFromHost (bypassParam, bypassed ? 1.0 : 0.0);
        // Normalised values, away from flat. Eight belong to the group, and the last two, the LOW
        // frequency and the EQ saturation, are there to show that the reset passes them by.
        const std::pair<int, float> start[] = { { lowBandGainParam, 0.9f }, { midBandGainParam, 0.2f }, { highBandGainParam, 0.7f },
                                                { lpBypassParam, 0.0f },    { hpBypassParam, 0.0f },    { tiltValueParam, 0.1f },
                                                { outSatModelParam, 1.0f }, { outGainParam, 0.8f },     { lowBandFreqParam, 0.3f },
                                                { eqSatParam, 1.0f } };

        // setFromHost() wants plain values, so each normalised start value is converted by its own
        // parameter first.
        for (const auto& [index, value] : start)
            setFromHost (index, parameter (index).convertFromNormalised (value));

        editor.onTimerTick();
        // Read back instead of using 0.3 directly, so that the exact comparison after the reset
        // does not depend on rounding in the conversion to a plain value and back.
        const auto frequency = parameter (lowBandFreqParam).getNormalisedValue();

        // Made after the start values are set and anew in each pass, so its counts cover the reset
        // alone and not the preparation.
        editortest::HostEar ear (processor, outGainParam);
        editor.optionDown = true;
        click (editor.bypassButton);
        editor.optionDown = false;

        // Compares with each parameter's declared default. The checks that follow pin down what
        // some of those defaults must be for the result to be flat.
        for (const int index : group)
            EXPECT_EQ (parameter (index).getValue(), parameter (index).getDefaultValue()) << index;

        // Fixes the meaning of flat in absolute terms: no gain, a linear output stage and both
        // filters bypassed. A changed default would pass the loop above but fail here.
        EXPECT_EQ (parameter (lowBandGainParam).getValue(), 0.0);
        EXPECT_EQ (parameter (outSatModelParam).getText(), "Linear");
        EXPECT_TRUE (parameter (hpBypassParam).getBoolValue());
        EXPECT_TRUE (parameter (lpBypassParam).getBoolValue());
        EXPECT_EQ (parameter (lowBandFreqParam).getNormalisedValue(), frequency) << "not in the group";
        EXPECT_TRUE (parameter (eqSatParam).getBoolValue()) << "not in the group";
        EXPECT_EQ (parameter (bypassParam).getBoolValue(), bypassed);
        // The click toggled the button's own state first, so the refresh has to bring it back in
        // line with the untouched parameter.
        EXPECT_EQ (editor.bypassButton.getToggleState(), bypassed);

        // The host heard the value inside one gesture, before it ended.
        EXPECT_EQ (ear.begun, 1);
        EXPECT_EQ (ear.ended, 1);
        // At least one value must arrive between begin and end. More are allowed, as long as the
        // last one heard is the final value.
        EXPECT_GE (ear.heardBeforeEnd, 1);
        EXPECT_FLOAT_EQ (ear.last, parameter (outGainParam).getNormalisedValue());

        // Recorded for undo (edits this close together join into one step).
        ASSERT_TRUE (controller.canUndo());

        // Undoes until nothing is left and still expects to land on the start values, so the
        // settings made through setFromHost() must not be undo steps themselves. It also empties
        // the history for the second pass.
        while (controller.canUndo())
            controller.undo();

        for (const auto& [index, value] : start)
            EXPECT_FLOAT_EQ (parameter (index).getNormalisedValue(), value) << "undo of " << index;
    }
}

TEST_F (ProductControlTest, PeakReadoutClickCorrectsTheOutputGainWithinItsRange)
{
    // The peak is linear, with 1.0 as full scale, while gain and expected are in decibels.
    struct Case { const char* what; double peak, gain, expected; };

    // The new gain is the old one minus the peak in decibels, minus 0.05, held between -18 and 18.
    // Half scale is about -6.02 dB, so 3 becomes 3 + 6.02 - 0.05 = 8.97, and 17 would become 22.97
    // and stops at 18. A peak of 100 is 40 dB over, so -10 would become -50.05 and stops at -18. A
    // peak of 0.001 still counts as silence.
    const Case cases[] = {
        { "half scale, 3 dB", 0.5, 3.0, 3.0 + 20.0 * std::log10 (2.0) - 0.05 },
        { "half scale, 17 dB: the top", 0.5, 17.0, 18.0 },
        { "over full scale", 2.0, 0.0, -20.0 * std::log10 (2.0) - 0.05 },
        { "far over, at the bottom", 100.0, -10.0, -18.0 },
        { "silence changes nothing", 0.001, 5.0, 5.0 },
    };

    for (const auto& c : cases)
    {
        setFromHost (outGainParam, c.gain);
        // The editor and the processor each hold a peak. The correction reads the editor's, and
        // the processor's is the one that has to be cleared afterwards.
        editor.outputPeak = c.peak;
        processor.outputPeak = c.peak;
        editor.peakPopupSuppressed = false;
        // Gives the popup a parent, so that the check for a null parent shows that the click took
        // it away.
        editor.contentContainer.addAndMakeVisible (editor.peakPopupButton);

        // Calls the handler directly instead of using click(), which would end with a refresh. The
        // countdown is therefore read just as the handler left it.
        editor.buttonClicked (&editor.peakPopupButton);

        EXPECT_NEAR (parameter (outGainParam).getValue(), c.expected, 0.06) << c.what;
        EXPECT_EQ (editor.peakPopupButton.getParentComponent(), nullptr) << c.what;
        EXPECT_TRUE (editor.peakPopupSuppressed) << c.what;
        EXPECT_EQ (editor.peakPopupHoverCountdown, 3) << c.what;
        // After a correction the old peak no longer describes the output, so it goes back to 0. In
        // the silent case nothing was corrected and it stays.
        EXPECT_EQ (processor.outputPeak, c.peak > 0.001 ? 0.0 : c.peak) << c.what << ": the peak starts again";
    }

    // The silent row came last, so the gain must still be its 5 dB, checked here with a much
    // tighter tolerance.
    EXPECT_NEAR (parameter (outGainParam).getValue(), 5.0, 1.0e-4);
    setFromHost (outGainParam, 3.0);
    // Sets the editor's peak alone. The processor's still holds 0.001 from the silent row, and the
    // correction works all the same.
    editor.outputPeak = 0.5;
    editor.buttonClicked (&editor.peakPopupButton);
    EXPECT_NEAR (parameter (outGainParam).getValue(), 8.97, 0.05);

    // The clip LED starts the output peak again.
    processor.outputPeak = 1.5;
    click (editor.clipLed);
    EXPECT_EQ (processor.outputPeak, 0.0);
}

TEST_F (ProductControlTest, SelectorsSetTheirParameterToTheIdLessOne)
{
    // The id is the selector's, the index is the parameter's.
    struct Case { juce::ComboBox* selector; int id; int index; };

    // Combo box ids start at 1, because JUCE keeps 0 for no selection, while the parameters count
    // from 0. Id 7 of the output stage therefore means value 6.
    const Case cases[] = {
        { &editor.eqModelSelector, 3, eqModelParam },   { &editor.outStageSelector, 7, outSatModelParam },
        { &editor.modeSelector, 7, modeParam },         { &editor.qualitySelector, 3, qualityParam },
        { &editor.analyserSelector, 1, showFFTAnalyzerParam },
    };

    for (const auto& c : cases)
    {
        // The synchronous notification runs the listeners before the call returns, so the
        // parameter can be checked without pumping messages.
        c.selector->setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (parameter (c.index).getIntValue(), c.id - 1) << c.index;
    }

    // The preset box with nothing selected selects nothing.
    const auto preset = processor.getCurrentProgram();
    // Id 0 less one would be program -1. The current program has to stay as it was.
    editor.presetBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), preset);
}

TEST_F (ProductControlTest, DoubleClickBelowTheLowGainKnobDrawsANewDualMonoSeed)
{
    // The point is in the editor's coordinates, and banner tells whether the double click should
    // count.
    struct Case { const char* what; int mode; juce::Point<float> at; bool banner; };

    const auto knob = editor.lowGainKnob.getBounds();
    // The active area begins at the knob's bottom edge, so each y below is given relative to it.
    const float top = (float) knob.getBottom();

    // The points probe the edges of the area. Its top left corner at x = 20 is inside, while x =
    // 181, 51 pixels down and one pixel up on the knob are outside. The last row uses a point that
    // works in mode 6 and shows that mode 1 ignores it.
    const Case cases[] = {
        { "inside, Dual Mono*", 6, { 21.0f, top + 2.0f }, true },
        { "top left corner", 6, { 20.0f, top }, true },
        { "right of it", 6, { 181.0f, top + 2.0f }, false },
        { "below it", 6, { 30.0f, top + 51.0f }, false },
        { "on the knob", 6, { 30.0f, top - 1.0f }, false },
        { "inside, Stereo", 1, { 21.0f, top + 2.0f }, false },
    };

    for (const auto& c : cases)
    {
        setFromHost (modeParam, c.mode);
        // Removes the previous case's banner, so that one found after the double click can only
        // come from this case.
        editor.banner.reset();
        const auto seed = processor.dualMonoSeed.load();

        editor.mouseDoubleClick (controlevents::at (editor, c.at, juce::ModifierKeys::leftButtonModifier, nullptr, 2));

        // Stops the test on a mismatch, because the lines below go through the banner pointer.
        ASSERT_EQ (editor.banner != nullptr, c.banner) << c.what;

        if (c.banner)
        {
            EXPECT_EQ (editor.banner->getText(), "Dual mono random seed updated");
            EXPECT_EQ (editor.banner->getColour(), juce::Colour (0xffff69b4));
            EXPECT_EQ (editor.banner->getTimeoutMs(), 3000);
            EXPECT_TRUE (editor.banner->getActionString().isEmpty());
            EXPECT_NE (processor.dualMonoSeed.load(), seed) << c.what;
        }
        else
        {
            EXPECT_EQ (processor.dualMonoSeed.load(), seed) << c.what;
        }
    }
}

TEST_F (ProductControlTest, WheelOverTheScaleStripStepsTheRangeButNeverToAuto)
{
    // The strip belongs to the magnitude display, so the display is switched on before its bounds
    // are used.
    setFromHost (showFreqMagnitudeParam, 1.0);
    const auto display = editor.magnitudeDisplay.getBounds();
    // Five pixels in from the left edge is on the strip, 41 pixels is past it on the curve. Both
    // are in the editor's coordinates.
    const juce::Point<float> strip ((float) display.getX() + 5.0f, (float) display.getCentreY());
    const juce::Point<float> curve ((float) display.getX() + 41.0f, (float) display.getCentreY());

    struct Case { const char* what; int start; float delta; bool reversed; juce::Point<float> at; int expected; };

    // 0 is Auto and 1 to 6 are fixed ranges from narrow to wide. The wheel moves one step whatever
    // the size of the delta, so 0.5 takes 2 to 3. It stops at 6 and at 1, and Auto can be left
    // upwards but not entered: 1 down stays 1, 0 down stays 0. A reversed wheel swaps the
    // direction, so +1 takes 3 to 2.
    const Case cases[] = {
        { "up from Auto", 0, 1.0f, false, strip, 1 },
        { "up from 12 dB", 2, 0.5f, false, strip, 3 },
        { "up at the top", 6, 1.0f, false, strip, 6 },
        { "down from 12 dB", 2, -1.0f, false, strip, 1 },
        { "down from 6 dB stays", 1, -1.0f, false, strip, 1 },
        { "down from Auto stays", 0, -1.0f, false, strip, 0 },
        { "reversed: a positive delta narrows", 3, 1.0f, true, strip, 2 },
        { "no vertical movement", 3, 0.0f, false, strip, 3 },
        { "beside the strip", 3, 1.0f, false, curve, 3 },
    };

    for (const auto& c : cases)
    {
        setFromHost (displayScaleParam, c.start);
        editor.mouseWheelMove (controlevents::at (editor, c.at), controlevents::wheel (c.delta, c.reversed));
        EXPECT_EQ (parameter (displayScaleParam).getIntValue(), c.expected) << c.what;
    }

    // The display hands its wheel on to the editor.
    auto& shown = editor.magnitudeDisplay;
    setFromHost (displayScaleParam, 0);
    // The point is now in the display's own coordinates, and the result must match the first row
    // above: from Auto up to 1.
    shown.mouseWheelMove (controlevents::at (shown, { 3.0f, 20.0f }), controlevents::wheel (1.0f));
    EXPECT_EQ (parameter (displayScaleParam).getIntValue(), 1);

    // A plain click on the strip cycles through every range and back to Auto.
    setFromHost (displayScaleParam, 5);
    const auto click = controlevents::at (shown, { 3.0f, 20.0f });

    // Unlike the wheel, the click does pass through Auto: 5, 6, 0, then 1. Each mouseUp() starts
    // from the value the one before it left.
    for (const int expected : { 6, 0, 1 })
    {
        shown.mouseUp (click);
        EXPECT_EQ (parameter (displayScaleParam).getIntValue(), expected);
    }
}

TEST_F (ProductControlTest, SectionsWithoutEffectAreDimmedWithTheirCaptions)
{
    struct Case
    {
        const char* what;
        // Parameter index and plain value, laid over the defaults in the loop below.
        std::vector<std::pair<int, double>> values;
        // Bypass coming from the host and not from the plug-in's own switch, which is a parameter
        // and goes into values.
        bool hostBypassed;
        std::vector<juce::Component*> dimmed, lit;
    };

    auto& e = editor;
    // A control is dimmed when nothing it does could be heard. The LOW lag stays lit with its band
    // off, and the drive goes dim when the stage is linear and EQ saturation is off, as either one
    // alone gives it work. Each filter's bypass button stays lit so that the filter can be
    // switched back on, and under bypass the display keeps its own alpha while its plot is dimmed.
    const Case cases[] = {
        { "Eco", { { qualityParam, 1 } }, false,
          { &e.outStageSelector, &e.outStageNextButton, &e.outStagePreviousButton, &e.lowLagButton, &e.eqSatButton, &e.outDriveSlider },
          { &e.lowGainKnob, &e.eqModelSelector, &e.modeSelector, &e.outGainKnob, &e.hpFreqKnob } },
        { "LOW band off: its controls, but not its lag", { { lowBandBypassParam, 1 } }, false,
          { &e.lowGainKnob, &e.lowFreqKnob, &e.lowBellButton, &e.lowShelfButton, &e.lowDragLabel },
          { &e.lowLagButton, &e.midGainKnob, &e.eqModelSelector } },
        { "all bands off", { { lowBandBypassParam, 1 }, { midBandBypassParam, 1 }, { highBandBypassParam, 1 } }, false,
          { &e.eqModelSelector, &e.eqModelNextButton, &e.eqModelPreviousButton, &e.eqSatButton, &e.midDragLabel, &e.highFreqKnob },
          { &e.outStageSelector, &e.tiltGainKnob } },
        { "linear stage without EQ saturation: drive", { { outSatModelParam, 0 }, { eqSatParam, 0 } }, false,
          { &e.outDriveSlider }, { &e.outStageSelector, &e.eqSatButton } },
        { "linear stage with EQ saturation", { { outSatModelParam, 0 }, { eqSatParam, 1 } }, false, {}, { &e.outDriveSlider } },
        { "filters off", { { hpBypassParam, 1 }, { lpBypassParam, 1 }, { tiltBypassParam, 1 } }, false,
          { &e.hpFreqKnob, &e.hpBumpButton, &e.lpFreqKnob, &e.lpSmoothButton, &e.tiltFreqKnob, &e.tiltVShapeButton },
          { &e.hpBypassButton, &e.lpBypassButton, &e.tiltBypassButton } },
        { "bypass switch", { { bypassParam, 1 } }, false,
          { &e.autoGainButton, &e.outGainKnob, &e.lowBypassButton, &e.clipLed, &e.autoGainLed, &e.magnitudeDisplay.plot,
            &e.modeSelector, &e.lowLagButton, &e.midGainKnob, &e.eqModelSelector },
          { &e.qualitySelector, &e.magnitudeDisplay } },
        { "bypassed by the host", {}, true,
          { &e.autoGainButton, &e.outGainKnob, &e.modeSelector, &e.highGainKnob, &e.hpFreqKnob, &e.magnitudeDisplay.plot }, {} },
        { "all active", {}, false,
          { },
          { &e.lowGainKnob, &e.lowLagButton, &e.eqSatButton, &e.outDriveSlider, &e.modeSelector, &e.outStageSelector } },
    };

    for (const auto& c : cases)
    {
        // The defaults, then the case's values.
        const std::pair<int, double> defaults[] = { { qualityParam, 0 }, { lowBandBypassParam, 0 }, { midBandBypassParam, 0 },
                                                    { highBandBypassParam, 0 }, { outSatModelParam, 1 }, { eqSatParam, 1 },
                                                    { hpBypassParam, 0 }, { lpBypassParam, 0 }, { tiltBypassParam, 0 },
                                                    { bypassParam, 0 } };

        // Each case starts from the same ten values, so nothing set by an earlier row can dim a
        // control in a later one.
        for (const auto& [index, value] : defaults)
            setFromHost (index, value);

        for (const auto& [index, value] : c.values)
            setFromHost (index, value);

        // Not a parameter, so it is set on the editor itself, for each case, before the update
        // that reads it.
        editor.lastBlockBypassed = c.hostBypassed;
        editor.updateControls();

        for (auto* control : c.dimmed)
            EXPECT_EQ (alphaOf (*control), 0.3f) << c.what << ": " << control->getName();

        for (auto* control : c.lit)
            EXPECT_EQ (alphaOf (*control), 1.0f) << c.what << ": " << control->getName();

        // No rounding needed here: both alphas went through the same eight-bit storage, so a
        // caption that follows its owner is exactly equal.
        for (auto* caption : editor.controlLabels)
            EXPECT_EQ (caption->getAlpha(), caption->owner->getAlpha()) << c.what << ": " << caption->getText();
    }

    editor.lastBlockBypassed = false;
}

TEST_F (ProductControlTest, EcoDimmingPicture)
{
    const auto folder = screenshots::folder();

    // A default File means that no folder was given. The test is then skipped and not failed,
    // since the picture is for looking at.
    if (folder == juce::File())
        GTEST_SKIP() << "FERROWIN_SCREENSHOT_DIR not set";

    // Stage 2 is not linear, so the dimmed drive in the picture comes from Eco and not from the
    // rule for a linear stage.
    setFromHost (qualityParam, 1);
    setFromHost (outSatModelParam, 2);
    editor.updateControls();
    EXPECT_TRUE (screenshots::writePng (editor.createComponentSnapshot (editor.getLocalBounds()), folder.getChildFile ("eco-dimming_100.png")));
}
