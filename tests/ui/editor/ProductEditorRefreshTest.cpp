// The product editor's refresh, driven tick by tick over a processor whose published data the
// tests set: the EQ curve and its range, the analyser, lamps, glow, the peak read-out, the
// expression-error banner, the learned and reference layers, what it asks for next, and the
// locks of an open smart-operations panel.

#include "core/ProductParameters.h"
#include "support/Screenshots.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/InfoBanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace ProductParams;

namespace
{
/** The product processor with its answers to the editor's data ids replaced by what a test
    publishes. The ids the real processor answers only when something is new (curves, learn-grid
    curve, expression error) are answered once per publication. */
class PublishingProcessor : public SarnivoTemplateAudioProcessor
{
public:
    // Each id entered here is answered from the table from the first call on, so the real engine's
    // answers never mix with the test's. The three ids that are served once start with a void
    // value, which stands for nothing new.
    PublishingProcessor()
    {
        publish (lastBlockBypassedData, false);
        publish (analyserModeData, 0);
        publish (outputPeakData, 0.0);
        publish (outputSaturationMeterData, 0.0);
        publish (eqSaturationMeterData, 0.0);
        // 400 levels falling from -30 dB in steps of 0.05 dB, down to -49.95 dB at the last one.
        publish (displaySpectrumData, levels (400, [] (int i) { return -30.0 - 0.05 * i; }));
        published[responseCurvesData] = {};
        published[learnGridCurveData] = {};
        published[expressionErrorData] = {};
    }

    // Ids missing from the table go to the real processor and are not counted. For a value served
    // once, the exchange hands it out and leaves a void in its place; the entry stays in the
    // table, so a second call gets nothing new instead of the real processor's answer.
    juce::var getData (int id) override
    {
        const auto found = published.find (id);

        if (found == published.end())
            return SarnivoTemplateAudioProcessor::getData (id);

        ++served[id];
        auto& entry = found->second;
        return entry.once ? std::exchange (entry.value, {}) : entry.value;
    }

    // Replaces whatever is stored, read or not: two publications between two ticks leave only the
    // second. Publishing one of the three served-once ids makes it available for one more call.
    void publish (int id, const juce::var& value)
    {
        const bool once = id == responseCurvesData || id == learnGridCurveData || id == expressionErrorData;
        published[id] = { value, once };
    }

    // Builds an array value whose entry i is level (i), the shape used for the spectrum and the
    // learn-grid curve.
    static juce::var levels (int count, const std::function<double (int)>& level)
    {
        juce::Array<juce::var> values;

        for (int i = 0; i < count; ++i)
            values.add (level (i));

        return values;
    }

    /** 512 pairs of levels, as the engine answers data 8. */
    static juce::var curvePairs (const std::function<double (int)>& first, const std::function<double (int)>& second)
    {
        juce::Array<juce::var> pairs;

        // Each entry is itself an array of two. The editor stores the first level in eqCurveDb and
        // the second in eqCurveSecondDb, so swapping them here would make the curve and its
        // automatic range follow the wrong data.
        for (int i = 0; i < 512; ++i)
            pairs.add (juce::Array<juce::var> { first (i), second (i) });

        return pairs;
    }

    // One stored answer; with once set, the value is emptied by the first call that reads it.
    struct Published
    {
        juce::var value;
        bool once = false;
    };

    std::map<int, Published> published;
    // Calls answered from the table, by id. Tests compare the count before and after some ticks to
    // prove that the editor did not ask.
    std::map<int, int> served;
};

/** An editor whose clock stands still and whose pointer the test places. */
class RefreshEditor : public editortest::ProductEditor
{
public:
    // With the timer thread stopped, the refresh advances only through the ticks a test runs, so
    // checks can name the exact tick on which something happens.
    explicit RefreshEditor (SarnivoTemplateAudioProcessor& processor) : editortest::ProductEditor (processor)
    {
        stopTimerThread();
    }

    // Replaces the real mouse position, so the hover logic does not depend on where the machine's
    // pointer happens to be.
    juce::Point<float> getPointerScreenPosition() const override { return pointer; }

    /** Puts the pointer at a point of the control surface. */
    void pointAt (juce::Point<int> onSurface) { pointer = contentContainer.localPointToGlobal (onSurface).toFloat(); }

    // Runs the refresh synchronously on the calling thread; its effects can be checked as soon as
    // this returns.
    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            onTimerTick();
    }

    // The read-out counts as shown while its button is a child of the surface, so the parent is
    // checked and not the visible flag.
    bool peakReadoutShown() const { return peakPopupButton.getParentComponent() == &contentContainer; }

    // Far off the surface, so nothing is hovered until a test places the pointer.
    juce::Point<float> pointer { -10000.0f, -10000.0f };
};

// Pairs one publishing processor with one editor whose ticks the test runs. The editor holds on to
// the processor, so it has to be created after it and destroyed before it.
class ProductEditorRefreshTest : public FreshSettingsTest
{
protected:
    ProductEditorRefreshTest()
    {
        // Switched on before the editor exists, so that its opening ticks already handle the
        // display and the tests begin with it shown.
        set (showFreqMagnitudeParam, 1.0);
        editor = std::make_unique<RefreshEditor> (processor);
        // The opening ticks consumed every parameter's first change.
        editor->ticks (2);
    }

    ~ProductEditorRefreshTest() override { editor.reset(); }

    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    // Takes the value in the parameter's own units and converts it, because the controller accepts
    // normalised values only. Choices are passed as their index: 3.0 for displayScaleParam means
    // the fourth entry.
    void set (int index, double value)
    {
        auto& p = parameter (index);
        processor.paramController.setNormalisedValue (index, (float) p.convertToNormalised (value));
    }

    juce::Colour curveColour() const { return editor->magnitudeDisplay.curveLayer.getStrokeColour(); }

    PublishingProcessor processor;
    std::unique_ptr<RefreshEditor> editor;
};

// The colour a curve should have for a model's base colour: alpha is kept and the saturation is
// raised by 1.4, up to full saturation.
juce::Colour modelColour (juce::uint32 argb)
{
    return juce::Colour (argb).withMultipliedSaturation (1.4f);
}
} // namespace

//==============================================================================
TEST_F (ProductEditorRefreshTest, CurveTakesTheFirstLevelsInTheModelsColour)
{
    struct Case { int model; juce::uint32 colour; };
    const Case cases[] = { { 0, 0xEEBF00FF }, { 1, 0xEEFE8001 }, { 2, 0xEE0F6FFF }, { 3, 0xEED90036 }, { 4, 0xFF006400 } };
    auto& e = *editor;
    const auto& layer = e.magnitudeDisplay.curveLayer;

    for (const auto& c : cases)
    {
        // A different height for each model, from 1 to 5, so a curve left over from the previous
        // case cannot pass. The second levels are all 0, so reading the wrong half of a pair would
        // show as well.
        const double lift = 1.0 + c.model;
        set (eqModelParam, c.model);
        processor.publish (responseCurvesData, PublishingProcessor::curvePairs ([lift] (int i) { return lift * std::sin (i * 0.02); },
                                                                                 [] (int) { return 0.0; }));
        e.ticks (1);

        EXPECT_EQ (curveColour(), modelColour (c.colour)) << "model " << c.model;
        // The fill is off, yet its colour still has to follow the model.
        EXPECT_FALSE (layer.isFillEnabled());
        EXPECT_EQ (layer.getFillColour(), modelColour (c.colour));
        EXPECT_FLOAT_EQ (layer.getStrokeThickness(), 1.8f);
        EXPECT_TRUE (layer.isVisible());
        EXPECT_DOUBLE_EQ (e.eqCurveDb[100], lift * std::sin (2.0)) << "model " << c.model;
        EXPECT_DOUBLE_EQ (e.eqCurveDb[511], lift * std::sin (511 * 0.02));
    }

    // A model change alone redraws the curve in the new colour, and an index of no model clears it.
    set (eqModelParam, 1);
    // Nothing is published here and the last curve has already been served, so the redraw must use
    // the levels the editor kept.
    e.ticks (1);
    EXPECT_EQ (curveColour(), modelColour (0xEEFE8001));
    EXPECT_EQ (SarnivoTemplateAudioProcessorEditor::eqModelCurveColour (5), juce::Colour (0x00000000));
    EXPECT_EQ (SarnivoTemplateAudioProcessorEditor::eqModelCurveColour (-1), juce::Colour (0x00000000));
}

TEST_F (ProductEditorRefreshTest, CurveEntriesOfTheWrongKindReadAsZeroAndANonArrayIsSkipped)
{
    auto& e = *editor;
    // A level other than zero as the starting point, so that a curve kept can be told from a curve
    // cleared.
    processor.publish (responseCurvesData, PublishingProcessor::curvePairs ([] (int) { return 4.0; }, [] (int) { return 0.0; }));
    e.ticks (1);
    ASSERT_DOUBLE_EQ (e.eqCurveDb[10], 4.0);

    // Not an array: this tick keeps the curve, and the request is renewed.
    processor.publish (responseCurvesData, "not a curve");
    // This tick consumes the string. The renewed request checked below is what lets a proper curve
    // follow.
    e.ticks (1);
    EXPECT_DOUBLE_EQ (e.eqCurveDb[10], 4.0);
    EXPECT_TRUE (processor.isRequested (responseCurvesData));

    // Short pairs, plain numbers and fewer than 512 entries: whatever is missing counts as 0 dB.
    juce::Array<juce::var> entries { juce::Array<juce::var> { 7.0 }, 3.0, juce::Array<juce::var> { 2.0, 9.0 } };
    processor.publish (responseCurvesData, entries);
    // Traced through: the pair holding only 7 gives 7 and 0, the plain number 3 is no pair and
    // gives 0, and the third entry gives 2 and 9.
    e.ticks (1);
    EXPECT_DOUBLE_EQ (e.eqCurveDb[0], 7.0);
    EXPECT_DOUBLE_EQ (e.eqCurveSecondDb[0], 0.0);
    EXPECT_DOUBLE_EQ (e.eqCurveDb[1], 0.0);
    EXPECT_DOUBLE_EQ (e.eqCurveDb[2], 2.0);
    EXPECT_DOUBLE_EQ (e.eqCurveSecondDb[2], 9.0);
    // Entry 10 held 4 dB before. Reading 0 now shows that a short answer replaces the whole curve
    // and is not merged into the old one.
    EXPECT_DOUBLE_EQ (e.eqCurveDb[10], 0.0);
    // The highest second level is 9 dB, which needs more than +- 6 dB and fits within +- 12 dB.
    EXPECT_DOUBLE_EQ (e.magnitudeDisplay.range, 12.0);
}

TEST_F (ProductEditorRefreshTest, RangeFollowsTheCurveWithoutItsFiltersOrTheChosenScale)
{
    // Peak and dip go into both curves, at points 200 and 300; filterDip goes only into the first
    // 20 levels of the first curve. Scale 0 is automatic, and any other scale fixes the range at
    // six times its index.
    struct Case { const char* what; int scale; double peak, dip, filterDip, range; };
    // The automatic cases pin the steps: the range widens once a level comes within 1 dB of the
    // edge. 4.9 dB stays at 6, 5 dB moves to 12, and a dip to -11 dB moves to 18. The -70 dB slope
    // changes nothing, because the range is taken from the second levels.
    const Case cases[] = {
        { "flat, automatic", 0, 0.0, 0.0, 0.0, 6.0 },
        { "reaching 5 dB", 0, 5.0, 0.0, 0.0, 12.0 },
        { "just under 5 dB", 0, 4.9, 0.0, 0.0, 6.0 },
        { "dipping to -11 dB", 0, 0.0, -11.0, 0.0, 18.0 },
        { "high-pass slope only in the first levels", 0, 1.0, 0.0, -70.0, 6.0 },
        // The engine answers an infinite level where a response is not finite: the range
        // follows the levels it can show.
        { "an infinite peak beside 5 dB", 0, std::numeric_limits<double>::infinity(), -5.0, 0.0, 12.0 },
        { "an infinite dip", 0, 1.0, -std::numeric_limits<double>::infinity(), 0.0, 6.0 },
        { "not a number", 0, std::numeric_limits<double>::quiet_NaN(), -11.0, 0.0, 18.0 },
        { "fixed +- 12 dB", 2, 20.0, 0.0, 0.0, 12.0 },
        { "fixed +- 36 dB", 6, 0.0, 0.0, 0.0, 36.0 },
    };
    auto& e = *editor;

    for (const auto& c : cases)
    {
        set (displayScaleParam, c.scale);
        const auto second = [&c] (int i) { return i == 200 ? c.peak : (i == 300 ? c.dip : 0.0); };
        processor.publish (responseCurvesData, PublishingProcessor::curvePairs ([&c, second] (int i) { return i < 20 ? c.filterDip : second (i); }, second));
        // One tick is enough: it reads the new scale and the new curve together.
        e.ticks (1);

        EXPECT_DOUBLE_EQ (e.magnitudeDisplay.range, c.range) << c.what;
        EXPECT_DOUBLE_EQ (e.magnitudeDisplay.background.range, c.range) << c.what;
        // The curve layer spans the range around 0.9 dB while the grid keeps the plain range: for
        // +- 6 dB the layer runs from -5.1 to 6.9.
        EXPECT_FLOAT_EQ (e.magnitudeDisplay.curveLayer.yMin, (float) (0.9 - c.range)) << c.what;
        EXPECT_FLOAT_EQ (e.magnitudeDisplay.curveLayer.yMax, (float) (0.9 + c.range)) << c.what;
    }

    // A new scale redraws at once, from the curve already known.
    set (displayScaleParam, 0);
    // The last case published a flat curve, so the automatic range falls back to 6 dB. No new
    // curve is published for either scale change.
    e.ticks (1);
    EXPECT_DOUBLE_EQ (e.magnitudeDisplay.range, 6.0);
    set (displayScaleParam, 4);
    e.ticks (1);
    EXPECT_DOUBLE_EQ (e.magnitudeDisplay.range, 24.0);
}

TEST_F (ProductEditorRefreshTest, AFlatCurveLiesOnTheGridsZeroLineAtEveryRange)
{
    // The curve's range sits 0.9 dB above the grid's; the layer measures values from its centre,
    // so 0 dB stays on the grid's 0 dB line whatever the range.
    auto& e = *editor;
    // A reference to the live display, so its height, plot and range are read anew for each scale.
    const auto& display = e.magnitudeDisplay;

    for (const int scale : { 0, 2, 6 })
    {
        set (displayScaleParam, scale);
        processor.publish (responseCurvesData, PublishingProcessor::curvePairs ([] (int) { return 0.0; }, [] (int) { return 0.0; }));
        e.ticks (1);

        // The expected line in the display's own coordinates: 7 plus half of the height less 25. A
        // height of 125 would give 57.
        const float zeroLine = 7.0f + ((float) display.getHeight() - 25.0f) / 2.0f;
        const auto& curve = display.curveLayer.getPixelCurve();
        // Has to stop the test here: with no columns, size() - 1 below would wrap round and index
        // far outside the curve.
        ASSERT_FALSE (curve.empty());

        // The first, middle and last columns are checked, so a tilt would show as well as an
        // offset. Pixel values count from the top of the plot, hence its y is added before
        // comparing.
        for (const size_t column : { (size_t) 0, curve.size() / 2, curve.size() - 1 })
            EXPECT_NEAR ((float) display.plot.getY() + curve[column] - 1.0f, zeroLine, 1.0f) << "range " << display.range;
    }
}

TEST_F (ProductEditorRefreshTest, CurveIsNeitherAskedForNorRedrawnWhileTheDisplayIsOff)
{
    auto& e = *editor;
    set (showFreqMagnitudeParam, 0.0);
    // Two ticks, because a view switch waits for a tick that brings no new writes: the first sees
    // the write, the second reshapes the window.
    e.ticks (2);
    EXPECT_FALSE (processor.isRequested (responseCurvesData));
    EXPECT_FALSE (e.magnitudeDisplay.isVisible());

    set (displayScaleParam, 5);
    e.ticks (1);
    // Scale 5 means +- 30 dB. While the display is hidden, the choice must not reach it yet.
    EXPECT_NE (e.magnitudeDisplay.range, 30.0);

    // Shown again with no new curve from the engine: the range chosen meanwhile still holds.
    set (showFreqMagnitudeParam, 1.0);
    e.ticks (2);
    EXPECT_TRUE (processor.isRequested (responseCurvesData));
    EXPECT_TRUE (e.magnitudeDisplay.isVisible());
    EXPECT_DOUBLE_EQ (e.magnitudeDisplay.range, 30.0);
    EXPECT_DOUBLE_EQ (e.magnitudeDisplay.background.range, 30.0);
}

//==============================================================================
/** Counts the editor's size changes. */
struct ResizeCounter : juce::ComponentListener
{
    // Registers itself on construction and deregisters on destruction, so a counter must not
    // outlive the component it watches.
    explicit ResizeCounter (juce::Component& c) : component (c) { component.addComponentListener (this); }
    ~ResizeCounter() override { component.removeComponentListener (this); }

    // Moves are reported through the same callback and are left out; only real size changes count.
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { resizes += wasResized ? 1 : 0; }

    juce::Component& component;
    int resizes = 0;
};

TEST_F (ProductEditorRefreshTest, ViewSwitchesReshapeTheWindowOnceOnTheFirstTickWithoutNewWrites)
{
    auto& e = *editor;
    using Writes = std::vector<std::pair<int, float>>;
    const int display = showFreqMagnitudeParam, bar = hideBottomBarParam;

    // Each case starts from the shape the one before left; every round of writes is followed by a tick.
    struct Case { const char* what; std::vector<Writes> rounds; bool display, hiddenBar; };
    // Traced from the fixture's shape, with display and bottom bar shown: the burst ends with the
    // bar hidden, the alternating writes end with the display off and the bar back, and the single
    // write brings the display back. Reordering the cases would change the starting shapes and so
    // the expected results.
    const Case cases[] = {
        { "a burst of writes between two ticks", { { { display, 0.0f }, { bar, 1.0f }, { display, 1.0f }, { bar, 0.0f }, { bar, 1.0f } } }, true, true },
        { "writes on every tick for a while",
          { { { display, 0.0f } }, { { display, 1.0f } }, { { display, 0.0f } }, { { display, 1.0f } }, { { display, 0.0f }, { bar, 0.0f } } },
          false, false },
        { "one write", { { { display, 1.0f } } }, true, false },
    };

    for (const auto& c : cases)
    {
        ResizeCounter counter (e);
        // The shape before this case's writes. The background has to keep drawing it until the
        // window really changes.
        const bool pictured = e.background.displayShown;

        for (const auto& writes : c.rounds)
        {
            for (const auto& [index, value] : writes)
            {
                // As a host's automation writes: through the framework's parameter.
                processor.getParameters()[processor.paramController.getHostIndexForParam (index)]->setValueNotifyingHost (value);
                // A write must only leave a note for a later tick; the size may not change inside
                // the host's call.
                EXPECT_EQ (counter.resizes, 0) << c.what << ": resized inside the host's call";
            }

            e.ticks (1);
            EXPECT_EQ (counter.resizes, 0) << c.what << ": resized while writes kept coming";
            // Whatever repaints meanwhile draws the picture behind it for the window's shape.
            EXPECT_EQ (e.background.displayShown, pictured) << c.what;
        }

        // The first of these ticks is free of writes and reshapes the window; the other two must
        // add nothing. Exactly one resize is expected even where both the display and the bar
        // change.
        e.ticks (3);
        EXPECT_EQ (counter.resizes, 1) << c.what;
        EXPECT_EQ (e.magnitudeDisplay.isVisible(), c.display) << c.what;
        EXPECT_EQ (e.background.displayShown, c.display) << c.what;
        EXPECT_EQ (e.hideBottomBarButton.getToggleState(), c.hiddenBar) << c.what;
        // 562 with the display and 376 without it, less 126 when the bottom bar is hidden. The
        // first case therefore ends at 436, the second at 376 and the third at 562.
        EXPECT_EQ (e.getHeight(), (c.display ? 562 : 376) - (c.hiddenBar ? 126 : 0)) << c.what;
    }
}

//==============================================================================
TEST_F (ProductEditorRefreshTest, LampsHoldWhileLitAndGoOutOnTheEighthTick)
{
    auto& e = *editor;
    // The level halves on each tick. After seven halvings it is 1/128; the eighth would give 1/256
    // but is cut to 0, so the lamp goes fully dark. All these values are powers of two, so the
    // comparisons below can be exact.
    const float decay[] = { 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f, 0.0f, 0.0f };

    set (autoGainParam, 1.0);
    processor.publish (outputPeakData, 1.5);
    // Several ticks while both causes last: the level must hold at 1 and not start to decay.
    e.ticks (3);
    EXPECT_EQ (e.autoGainLed.level, 1.0f);
    EXPECT_EQ (e.clipLed.level, 1.0f);

    // Exactly full scale is no clip.
    set (autoGainParam, 0.0);
    processor.publish (outputPeakData, 1.0);

    for (size_t tick = 0; tick < std::size (decay); ++tick)
    {
        e.ticks (1);
        EXPECT_EQ (e.autoGainLedLevel, decay[tick]) << "tick " << tick + 1;
        EXPECT_EQ (e.autoGainLed.level, decay[tick]) << "tick " << tick + 1;
        EXPECT_EQ (e.clipLed.level, decay[tick]) << "tick " << tick + 1;
    }
}

TEST_F (ProductEditorRefreshTest, GlowFollowsTheSaturationMetersWhileTheirStagesAreOn)
{
    auto& e = *editor;
    // Both stages are on with opposite meters: one full, with a target of 1, and one silent, with
    // a target of a quarter.
    set (eqSatParam, 1.0);
    set (outSatModelParam, 3.0);
    processor.publish (eqSaturationMeterData, 1.0);
    processor.publish (outputSaturationMeterData, 0.0);

    // The first tick turns the stages on, with no level known yet (target a quarter), and asks
    // for their meters; each tick glides an eighth of the way to the target.
    e.ticks (1);
    const float afterFirst = e.eqSatGlowLevel;
    EXPECT_NEAR (afterFirst, 0.25f * 0.125f, 1.0e-6f);
    // The meter has now been read and the target is 1: from 0.03125 the level moves an eighth of
    // the remaining 0.96875 and reaches about 0.152.
    e.ticks (1);
    EXPECT_NEAR (e.eqSatGlowLevel, afterFirst + (1.0f - afterFirst) * 0.125f, 1.0e-6f);
    EXPECT_EQ (e.eqModelSelector.glow, e.eqSatGlowLevel);

    // Each tick leaves seven eighths of the distance. After 60 ticks about 0.0003 of it remains,
    // within the tolerance of 0.001.
    e.ticks (60);
    EXPECT_NEAR (e.eqModelSelector.glow, 1.0f, 1.0e-3f);
    EXPECT_NEAR (e.outStageSelector.glow, 0.25f, 1.0e-3f) << "a silent stage glows at a quarter";
    EXPECT_EQ (e.outDriveSlider.glow, e.outStageSelector.glow);

    // Off, or "Linear": the glow fades out altogether.
    set (eqSatParam, 0.0);
    set (outSatModelParam, 0.0);
    // The target is now 0, so one tick takes an eighth off the full glow and leaves 0.875. The
    // same tick drops the requests for both meters.
    e.ticks (1);
    EXPECT_NEAR (e.eqModelSelector.glow, 0.875f, 1.0e-3f);
    EXPECT_FALSE (processor.isRequested (eqSaturationMeterData));
    EXPECT_FALSE (processor.isRequested (outputSaturationMeterData));
    // Gliding alone would still leave about 0.0003 here. The exact zeros below require the last
    // small remainder to be dropped.
    e.ticks (60);
    EXPECT_EQ (e.eqModelSelector.glow, 0.0f);
    EXPECT_EQ (e.outStageSelector.glow, 0.0f);
    EXPECT_EQ (e.outDriveSlider.glow, 0.0f);
}

//==============================================================================
TEST_F (ProductEditorRefreshTest, PeakReadoutTextsAndColours)
{
    struct Case { float peak; const char* text; juce::uint32 colour; };
    // The text gives the distance to full scale, held within the limits passed in: a peak of 0.5
    // reads +6.0 dB and 2.0 reads -6.0 dB. 0.01 would be +40 dB and is held at +18.0. A peak of
    // 0.001 still gets a number, while 0.0005, zero and not-a-number read as no audio. Red is for
    // peaks above 1; exactly 1 stays turquoise.
    const Case cases[] = {
        { 0.5f, "+6.0 dB", 0xFF40E0D0 },   { 2.0f, "-6.0 dB", 0xFFFF0000 },    { 1.0f, "0.0 dB", 0xFF40E0D0 },
        { 0.0005f, "no audio", 0xFF40E0D0 }, { 0.01f, "+18.0 dB", 0xFF40E0D0 }, { 0.0f, "no audio", 0xFF40E0D0 },
        { 100.0f, "-18.0 dB", 0xFFFF0000 }, { 0.001f, "+18.0 dB", 0xFF40E0D0 },
        { std::numeric_limits<float>::infinity(), "-18.0 dB", 0xFFFF0000 },
        { std::numeric_limits<float>::quiet_NaN(), "no audio", 0xFF40E0D0 },
    };

    for (const auto& c : cases)
    {
        // A static function, so the limits are arguments here and no editor takes part.
        const auto [text, colour] = SarnivoTemplateAudioProcessorEditor::peakReadout (c.peak, -18.0, 18.0);
        EXPECT_EQ (text, c.text) << c.peak;
        EXPECT_EQ (colour, juce::Colour (c.colour)) << c.peak;
    }
}

TEST_F (ProductEditorRefreshTest, PeakReadoutShowsOnTheFourthTickOverTheClipLedAndNotWhileBusy)
{
    auto& e = *editor;
    const auto overLed = e.clipLed.getBounds().translated (3, 0).getCentre();
    processor.publish (outputPeakData, 0.5);

    e.pointAt (overLed);
    // The countdown starts at 3 and has to run out first, so the read-out is still hidden after
    // three ticks and appears on the fourth.
    e.ticks (3);
    EXPECT_FALSE (e.peakReadoutShown());
    e.ticks (1);
    ASSERT_TRUE (e.peakReadoutShown());
    // The last child is painted over its siblings, so being last means that nothing on the surface
    // covers the read-out.
    EXPECT_EQ (e.contentContainer.getChildren().getLast(), &e.peakPopupButton) << "on top of the surface";
    EXPECT_EQ (e.peakPopupButton.getButtonText(), "+6.0 dB");
    EXPECT_EQ (e.peakPopupButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xFF40E0D0));

    processor.publish (outputPeakData, 2.0);
    // The pointer has not moved: a read-out already showing must take on the new text and colour
    // without being hidden first.
    e.ticks (2);
    EXPECT_EQ (e.peakPopupButton.getButtonText(), "-6.0 dB");
    EXPECT_EQ (e.peakPopupButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xFFFF0000));

    // Moving onto the read-out keeps it; leaving both hides it at once and re-arms the count.
    e.pointAt (e.peakPopupButton.getBounds().getCentre());
    e.ticks (1);
    EXPECT_TRUE (e.peakReadoutShown());
    e.pointAt ({ 5, 5 });
    e.ticks (1);
    EXPECT_FALSE (e.peakReadoutShown());
    EXPECT_EQ (e.peakPopupHoverCountdown, 3);

    // A click on it keeps it away until the pointer leaves.
    e.pointAt (overLed);
    e.ticks (4);
    ASSERT_TRUE (e.peakReadoutShown());
    // Set by hand in place of a click. One tick with the pointer away has to clear it, after which
    // the usual four ticks over the lamp bring the read-out back.
    e.peakPopupSuppressed = true;
    e.pointAt ({ 5, 5 });
    e.ticks (1);
    e.pointAt (overLed);
    e.ticks (4);
    EXPECT_TRUE (e.peakReadoutShown()) << "leaving lifted the suppression";

    // Each entry switches one reason for hiding the read-out on or off, so the loop below can
    // treat them alike.
    struct Busy { const char* what; std::function<void (bool)> set; };
    const Busy busy[] = {
        { "bypassed", [&] (bool on) { e.bypassButton.setToggleState (on, juce::dontSendNotification); } },
        { "dragging a knob", [&] (bool on) { e.sliderDragging = on; } },
    };

    for (const auto& b : busy)
    {
        // The pointer stays over the lamp throughout. The read-out must go within one tick and
        // stay away for six more, longer than the four it needs to appear.
        b.set (true);
        e.ticks (1);
        EXPECT_FALSE (e.peakReadoutShown()) << b.what;
        e.ticks (6);
        EXPECT_FALSE (e.peakReadoutShown()) << b.what;
        b.set (false);
        // The four ticks start only when the busy state ends.
        e.ticks (4);
        EXPECT_TRUE (e.peakReadoutShown()) << b.what;
    }
}

TEST_F (ProductEditorRefreshTest, PeakReadoutOfSilenceIsTurquoiseFromItsFirstShowing)
{
    // The button starts with the silent text: the first showing must still give it its colour.
    auto& e = *editor;
    // The text for silence equals the one the button starts with, so an update made only when the
    // text changes would leave the colour unset.
    processor.publish (outputPeakData, 0.0);
    e.pointAt (e.clipLed.getBounds().translated (3, 0).getCentre());
    e.ticks (4);

    ASSERT_TRUE (e.peakReadoutShown());
    EXPECT_EQ (e.peakPopupButton.getButtonText(), "no audio");
    EXPECT_EQ (e.peakPopupButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xFF40E0D0));
}

TEST_F (ProductEditorRefreshTest, PeakReadoutFollowsTheLedWhenThePanelMovesTheSurface)
{
    auto& e = *editor;
    // The flag is set directly, without a click on the button; the next tick picks it up, opens
    // the panel and moves the surface to the right.
    processor.smartPanelOpen = true;
    e.ticks (1);
    // Without an actual shift, the check below would pass even if the hover test ignored the
    // surface's position.
    ASSERT_GT (e.contentContainer.getX(), 0);

    // The lamp's bounds are relative to the surface. pointAt turns them into a screen position,
    // which now includes the shift.
    e.pointAt (e.clipLed.getBounds().translated (3, 0).getCentre());
    e.ticks (4);
    EXPECT_TRUE (e.peakReadoutShown());
    processor.smartPanelOpen = false;
}

//==============================================================================
TEST_F (ProductEditorRefreshTest, ExpressionErrorIsARedBannerAndTheNextWaitsUntilItCloses)
{
    auto& e = *editor;
    processor.publish (expressionErrorData, "parse error: Unexpected \")\"");
    e.ticks (1);

    ASSERT_NE (e.banner, nullptr);
    EXPECT_EQ (e.banner->getText(), "parse error: Unexpected \")\"");
    EXPECT_EQ (e.banner->getColour(), juce::Colour (0xFFFF0000));
    EXPECT_EQ (e.banner->getTimeoutMs(), 0);
    // While a banner shows, the editor does not ask for errors. This keeps the next one from being
    // fetched and lost.
    EXPECT_FALSE (processor.isRequested (expressionErrorData));

    // Red is the banner's base colour, lightened like every banner's, so the black text reads
    // well on it: light red beside the text, dark strokes in it.
    {
        // Taken without clipping to the parent. The pixel tested next lies near the right edge on
        // row 1, beside the text.
        const auto image = e.banner->createComponentSnapshot (e.banner->getLocalBounds(), false);
        // Red moved two thirds of the way to white: green and blue rise from 0 to 170, which is
        // AA.
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 45, 1), juce::Colour (0xFFFFAAAA));
        float darkest = 1.0f;
        // Searches the left part of the banner for its darkest pixel. The light red alone is far
        // brighter than 0.2, so only dark text strokes can bring the result below that.
        for (int x = 6; x < 200; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getPerceivedBrightness());
        EXPECT_LT (darkest, 0.2f);
    }

    // The engine keeps the second error while the first is shown.
    processor.publish (expressionErrorData, "Invalid band 4");
    // The error is served once, so a single call during the next ticks would use it up. The
    // unchanged count proves that there was none.
    const int servedBefore = processor.served[expressionErrorData];
    e.ticks (5);
    EXPECT_EQ (processor.served[expressionErrorData], servedBefore);
    EXPECT_EQ (e.banner->getText(), "parse error: Unexpected \")\"");

    // Closes the banner through its listener, at once and without the message loop. The editor
    // lets go of the banner during this call, so it must not be touched afterwards.
    e.banner->sendSynchronousChangeMessage();
    ASSERT_EQ (e.banner, nullptr);
    // With no banner in the way, the request is renewed and the waiting error is fetched within
    // these two ticks.
    e.ticks (2);
    ASSERT_NE (e.banner, nullptr);
    EXPECT_EQ (e.banner->getText(), "Invalid band 4");
}

//==============================================================================
TEST_F (ProductEditorRefreshTest, AsksOnlyForWhatItShows)
{
    // The parameters to set, followed by the ids that must and must not be requested afterwards.
    // An id in neither list is simply not checked in that case.
    struct Case { const char* what; double display; int analyser; bool eqSat; int stage; std::vector<int> requested, notRequested; };
    const Case cases[] = {
        { "display and analyser on", 1.0, 2, false, 0,
          { lastBlockBypassedData, analyserModeData, outputPeakData, displaySpectrumData, responseCurvesData, expressionErrorData },
          { eqSaturationMeterData, outputSaturationMeterData } },
        { "display off", 0.0, 2, false, 0, { lastBlockBypassedData, analyserModeData, outputPeakData },
          { displaySpectrumData, responseCurvesData } },
        { "analyser off", 1.0, 0, false, 0, { responseCurvesData }, { displaySpectrumData } },
        { "saturation stages on", 1.0, 0, true, 5, { eqSaturationMeterData, outputSaturationMeterData }, {} },
    };
    auto& e = *editor;

    for (const auto& c : cases)
    {
        set (showFreqMagnitudeParam, c.display);
        set (eqSatParam, c.eqSat ? 1.0 : 0.0);
        set (outSatModelParam, c.stage);
        // The analyser's mode reaches the editor as published data, so it is published here and
        // not set as a parameter.
        processor.publish (analyserModeData, c.analyser);
        // Two ticks, because switching the display waits for one without new writes, and the
        // requests depend on the result.
        e.ticks (2);

        for (const int id : c.requested)
            EXPECT_TRUE (processor.isRequested (id)) << c.what << ": data " << id;

        for (const int id : c.notRequested)
            EXPECT_FALSE (processor.isRequested (id)) << c.what << ": data " << id;
    }
}

TEST_F (ProductEditorRefreshTest, AnalyserShowsOnlyWhileTheDisplayParameterIsOn)
{
    struct Case { const char* what; double display; bool panel; int mode; bool shown; };
    // The panel case is the telling one: an open panel shows the display although its parameter is
    // off, and the analyser must still stay hidden.
    const Case cases[] = {
        { "output", 1.0, false, 2, true },
        { "input", 1.0, false, 1, true },
        { "analyser off", 1.0, false, 0, false },
        { "display shown by the open panel only", 0.0, true, 2, false },
        { "display off", 0.0, false, 2, false },
    };
    auto& e = *editor;
    auto& layer = e.magnitudeDisplay.analyserLayer;

    for (const auto& c : cases)
    {
        set (showFreqMagnitudeParam, c.display);
        processor.smartPanelOpen = c.panel;
        processor.publish (analyserModeData, c.mode);
        // The levels depend on the mode, so a spectrum kept from an earlier case is noticed. At
        // point 100 they are 1 dB below the start: -23 dB for mode 2.
        processor.publish (displaySpectrumData, PublishingProcessor::levels (400, [&c] (int i) { return -20.0 - c.mode - 0.01 * i; }));
        e.ticks (3);

        EXPECT_EQ (layer.isVisible(), c.shown) << c.what;
        EXPECT_EQ (e.magnitudeDisplay.background.analyserScaleLit, c.shown) << c.what;
        EXPECT_EQ (e.analyserMode, c.mode) << c.what;

        // A hidden analyser need not fetch a spectrum, so the stored levels are compared only when
        // it shows.
        if (c.shown)
        {
            EXPECT_DOUBLE_EQ (e.analyserSpectrumDb[100], -21.0 - c.mode) << c.what;
        }
    }

    processor.smartPanelOpen = false;
}

//==============================================================================
TEST_F (ProductEditorRefreshTest, ReferenceAndLearnedLayersFollowTheSharedSwitch)
{
    auto& e = *editor;
    auto& learn = processor.learnController;
    // Starts from a clean reference and then takes the learned input as the new one. If that fails
    // there is no curve to compare, so the test stops.
    learn.resetReference();
    ASSERT_TRUE (learn.setReferenceAsLearnedInput());
    double reference[63];
    learn.getReference (reference);
    // A flat -12 dB, so that any shape in the combined curve further down can only come from the
    // learn-grid curve.
    std::fill (std::begin (e.learnedInputDb), std::end (e.learnedInputDb), -12.0);

    // Off: neither layer, and the learn-grid curve is not asked for.
    e.ticks (2);
    EXPECT_FALSE (e.magnitudeDisplay.referenceLayer.isVisible());
    EXPECT_FALSE (e.magnitudeDisplay.learnedLayer.isVisible());
    EXPECT_FALSE (processor.isRequested (learnGridCurveData));

    // The panel turns the switch on: the editor's display follows, one state for both.
    e.smartActionPanel.showReferenceOnMainDisplay = true;
    // Tells the editor that there is a new reference to copy; the editor clears the flag once it
    // has done so. The switch itself reads true on both sides at once, before any tick.
    e.smartActionPanel.referenceCurveChanged = true;
    EXPECT_TRUE (e.showReferenceCurve);
    processor.publish (learnGridCurveData, PublishingProcessor::levels (63, [] (int i) { return 0.1 * i; }));
    e.ticks (2);

    EXPECT_TRUE (e.magnitudeDisplay.referenceLayer.isVisible());
    EXPECT_FALSE (e.smartActionPanel.referenceCurveChanged) << "the copy was taken";
    EXPECT_DOUBLE_EQ (e.referenceDb[30], reference[30]);
    EXPECT_TRUE (e.magnitudeDisplay.learnedLayer.isVisible());
    // The learned input plus the learn-grid curve: point 40 of the published curve is 4 dB, which
    // lifts -12 to -8.
    EXPECT_DOUBLE_EQ (e.shapedLearnedInputDb[40], -12.0 + 4.0);
    EXPECT_TRUE (processor.isRequested (learnGridCurveData));

    // An open panel hides the learned layer; the editor switching off hides both.
    processor.smartPanelOpen = true;
    e.ticks (1);
    EXPECT_FALSE (e.magnitudeDisplay.learnedLayer.isVisible());
    processor.smartPanelOpen = false;
    // Now in the other direction: writing the editor's switch must show in the panel at once, and
    // the layers follow on the next tick.
    e.showReferenceCurve = false;
    EXPECT_FALSE (e.smartActionPanel.showReferenceOnMainDisplay);
    e.ticks (1);
    EXPECT_FALSE (e.magnitudeDisplay.referenceLayer.isVisible());
    EXPECT_FALSE (e.magnitudeDisplay.learnedLayer.isVisible());
}

TEST_F (ProductEditorRefreshTest, AnOpenPanelKeepsTheTopBarLockedAfterTheBaseRefresh)
{
    auto& e = *editor;
    // Gives the undo history a step. Without one the undo button could be disabled simply for lack
    // of anything to undo, and would prove nothing about the lock.
    processor.paramController.setNormalisedValue (lowBandGainParam, 0.7f);
    processor.smartPanelOpen = true;
    // The first tick opens the panel. The second shows that the base editor's refresh, which sets
    // the same buttons, does not unlock them again.
    e.ticks (2);

    for (auto* control : std::initializer_list<juce::Component*> { &e.undoButton, &e.redoButton, &e.copyAToBButton, &e.copyBToAButton,
                                                                   &e.stateAButton, &e.stateBButton, &e.previousPresetButton,
                                                                   &e.nextPresetButton, &e.presetBox, &e.smartOpsButton,
                                                                   &e.displayButton, &e.autoGainButton })
        EXPECT_FALSE (control->isEnabled()) << control->getName() << " " << control->getTitle();

    EXPECT_TRUE (e.darknessLayer.isVisible());
    EXPECT_TRUE (e.smartActionPanel.isVisible());

    processor.smartPanelOpen = false;
    // A single tick has to release the controls after the flag is cleared.
    e.ticks (1);
    EXPECT_TRUE (e.displayButton.isEnabled());
    EXPECT_TRUE (e.smartOpsButton.isEnabled());
    EXPECT_TRUE (e.autoGainButton.isEnabled());
}

//==============================================================================
/** The real processor's own data, no stand-in: a knob moved by the host shows on the curve. */
using ProductEditorCurveTest = editortest::SarnivoEditorTest;

TEST_F (ProductEditorCurveTest, AHostKnobMoveReachesTheCurveWithinTwoTicks)
{
    processor.paramController.setNormalisedValue (showFreqMagnitudeParam, 1.0f);
    // Built on the fixture's real processor, so the curve comes from the engine. As a local
    // variable it is destroyed before the fixture's members.
    RefreshEditor e (processor);
    e.ticks (3);

    // A copy on purpose: the layer overwrites its own curve on the next redraw, and the old one is
    // needed for the comparison.
    const auto before = e.magnitudeDisplay.curveLayer.getPixelCurve();
    ASSERT_FALSE (before.empty());
    // Point 340 lies at the mid band's 2.5 kHz.
    const double beforeAtMid = e.eqCurveDb[340];

    // Used only to convert 9 dB to the normalised value a host writes, and later to compare with
    // the knob, which works in normalised values too.
    auto& midGain = processor.paramController.getParamManager().getParameter (midBandGainParam);
    processor.getParameters()[midBandGainParam]->setValueNotifyingHost ((float) midGain.convertToNormalised (9.0));
    e.ticks (2);

    // The band is raised to 9 dB; a rise of more than 3 dB proves the effect without depending on
    // the filter's exact shape.
    EXPECT_GT (e.eqCurveDb[340], beforeAtMid + 3.0) << "the mid band lifts the curve";
    EXPECT_NE (e.magnitudeDisplay.curveLayer.getPixelCurve(), before);
    EXPECT_NEAR (e.midGainKnob.getValue(), midGain.getNormalisedValue(), 1.0e-6);
}

//==============================================================================
/** For a developer to look at when FERROWIN_SCREENSHOT_DIR is set: everything the refresh draws at
    once (curve, analyser, reference and learned curves, glow, lit lamps, the peak read-out and an
    error banner) at 1.0 and 1.5. */
TEST_F (ProductEditorRefreshTest, GalleryOfEverythingTheRefreshDraws)
{
    const auto folder = screenshots::folder();

    // An empty path means that no pictures are wanted. The test is then skipped and does not count
    // as passed.
    if (folder == juce::File())
        GTEST_SKIP() << "FERROWIN_SCREENSHOT_DIR is not set";

    ASSERT_TRUE (folder.createDirectory());
    auto& learn = processor.learnController;
    learn.resetReference();
    ASSERT_TRUE (learn.setReferenceAsLearnedInput());

    for (const auto* scale : { "1.0", "1.5" })
    {
        // The old editor goes first and the scale is stored before the new one is built, so the
        // new editor starts at that scale.
        editor.reset();
        processor.paramController.setSetting ("ui_scale", "scale", scale);
        set (eqModelParam, 1);
        set (eqSatParam, 1.0);
        set (outSatModelParam, 2.0);
        set (autoGainParam, 1.0);
        editor = std::make_unique<RefreshEditor> (processor);
        auto& e = *editor;

        processor.publish (analyserModeData, 2);
        processor.publish (outputPeakData, 2.0);
        processor.publish (eqSaturationMeterData, 0.8);
        processor.publish (outputSaturationMeterData, 0.5);
        processor.publish (displaySpectrumData, PublishingProcessor::levels (400, [] (int i) { return -6.0 - 0.08 * i + 3.0 * std::sin (i * 0.15); }));
        // The first levels have a 7 dB peak at point 330 and a 3 dB dip at point 120; the second
        // levels hold the peak alone.
        processor.publish (responseCurvesData, PublishingProcessor::curvePairs ([] (int i) { return 7.0 * std::exp (-std::pow ((i - 330) / 40.0, 2.0)) - 3.0 * std::exp (-std::pow ((i - 120) / 30.0, 2.0)); },
                                                                                [] (int i) { return 7.0 * std::exp (-std::pow ((i - 330) / 40.0, 2.0)); }));
        std::fill (std::begin (e.learnedInputDb), std::end (e.learnedInputDb), -8.0);
        // A straight tilt from -6.2 dB at the first of the 63 points to +6.2 dB at the last, with
        // 0 in the middle.
        processor.publish (learnGridCurveData, PublishingProcessor::levels (63, [] (int i) { return 0.2 * (i - 31); }));
        e.showReferenceCurve = true;
        // The switch and the pending flag are set together, the same state that the display menu's
        // reference item leaves.
        e.referenceCurvePending = true;
        e.pointAt (e.clipLed.getBounds().translated (3, 0).getCentre());
        e.ticks (3);
        processor.publish (expressionErrorData, "parse error: Unexpected end of expression in \"g * (1 + \"");
        // Long enough for the read-out to pass its four ticks, for the banner to appear and for
        // the glows to come close to their targets.
        e.ticks (20);

        EXPECT_TRUE (e.peakReadoutShown());
        const auto file = folder.getChildFile (juce::String ("product-editor-refresh-") + scale + ".png");
        EXPECT_TRUE (screenshots::writePng (e.createComponentSnapshot (e.getLocalBounds()), file)) << file.getFullPathName();
    }
}
