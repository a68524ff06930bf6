// The product editor as built: its controls, their order, captions and item lists, the binding of
// every control to its parameter in both directions, and the data it reads from the processor.

#include "core/ProductParameters.h"
#include "resources/EmbeddedImages.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace ProductParams;

namespace
{
using ProductEditorTest = editortest::SarnivoEditorTest;

// Walks the box's popup menu instead of asking the box for its items, so that separators show up
// too, as "---". An item becomes text=id, for example "British=2", and one string comparison then
// covers text, id, order and grouping.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    // The iterator starts before the first entry, so next() has to succeed before getItem() may be
    // called; an empty menu gives an empty list.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSeparator ? juce::String ("---") : item.text + "=" + juce::String (item.itemID));
    }

    return texts;
}

/** An editor whose refresh clock stands still: the tests run its ticks themselves. */
struct QuietEditor
{
    // The body runs after the editor's constructor has finished, so the clock is stopped on a
    // fully built editor, and what construction itself sets up is already in place when a test
    // looks.
    explicit QuietEditor (SarnivoTemplateAudioProcessor& processor) : editor (processor)
    {
        editor.stopTimerThread();
    }

    editortest::ProductEditor editor;
};
} // namespace

//==============================================================================
TEST_F (ProductEditorTest, ChildrenCaptionsAndLabelsComeInTheirOrder)
{
    QuietEditor quiet (processor);
    auto& e = quiet.editor;

    // Expected children of the content container in z-order, back to front: JUCE paints later
    // children over earlier ones, so the background has to come first. The entries are addresses,
    // so swapping two controls of the same type is noticed as well.
    std::vector<juce::Component*> expected = { &e.background, &e.clipLed, &e.autoGainLed, &e.magnitudeDisplay,
                                               &e.lowDragLabel, &e.midDragLabel, &e.highDragLabel,
                                               &e.hpFilterLabel, &e.tiltFilterLabel, &e.lpFilterLabel, &e.outStageLabel, &e.outputLabel,
                                               &e.hpFreqKnob, &e.lpFreqKnob, &e.lowGainKnob, &e.lowFreqKnob, &e.midGainKnob,
                                               &e.midFreqKnob, &e.highGainKnob, &e.highFreqKnob, &e.outDriveSlider, &e.outGainKnob,
                                               &e.tiltFreqKnob, &e.tiltGainKnob, &e.eqModelSelector, &e.outStageSelector,
                                               &e.hpBumpButton, &e.hpNormalButton, &e.lpSteepButton, &e.lpSmoothButton,
                                               &e.lowBellButton, &e.highBellButton, &e.hpBypassButton, &e.lpBypassButton,
                                               &e.lowShelfButton, &e.highShelfButton, &e.midBellButton, &e.midNarrowBellButton,
                                               &e.eqSatButton, &e.eqModelNextButton, &e.eqModelPreviousButton,
                                               &e.outStagePreviousButton, &e.outStageNextButton, &e.autoGainButton,
                                               &e.lowBypassButton, &e.lowLagButton, &e.midBypassButton, &e.highBypassButton,
                                               &e.tiltBypassButton, &e.tiltNormalButton, &e.tiltVShapeButton,
                                               &e.hideBottomBarButton, &e.displayButton, &e.analyserLabel, &e.analyserSelector };

    // The knob captions follow the listed controls, in the order of controlLabels itself.
    for (auto* caption : e.controlLabels)
        expected.push_back (caption);

    const auto& children = e.contentContainer.getChildren();
    // The loop below runs over the expected entries, so surplus children at the end would go
    // unnoticed without this count. It is an ASSERT because one missing child would shift the
    // comparisons after it.
    ASSERT_EQ ((size_t) children.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (children[(int) i], expected[i]) << "container child " << i;

    // The editor's own children after the base editor's (the opening curtain, always on top,
    // stays above them until it goes).
    juce::Array<juce::Component*> top;
    for (auto* child : e.getChildren())
        if (child != &e.curtain)
            top.add (child);

    // These seven have to be the topmost children once the curtain is left out. What lies below
    // them belongs to the base editor and is not compared here.
    const juce::Component* last[] = { &e.modeSelector, &e.qualitySelector, &e.bypassButton, &e.smartOpsButton,
                                      &e.contentContainer, &e.darknessLayer, &e.smartActionPanel };
    // Guards the index arithmetic below, which would go negative with fewer than seven children.
    ASSERT_GE (top.size(), 7);

    // Counts from the end: with 10 children, i = 0 looks at child 3 and i = 6 at child 9, the
    // topmost.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (top[top.size() - 7 + i], last[i]) << "editor child " << i;

    // Twelve captions, one per knob, in the knobs' order.
    juce::StringArray captions;
    // Pairs the caption's text with the name of the knob it belongs to, so a caption attached to a
    // knob of another name is seen.
    for (auto* caption : e.controlLabels)
        captions.add (caption->getText() + "@" + caption->owner->getName());

    EXPECT_EQ (captions.joinIntoString (" "),
               "FREQ@FREQ FREQ@FREQ GAIN@GAIN FREQ@FREQ GAIN@GAIN FREQ@FREQ GAIN@GAIN FREQ@FREQ CALIBRATE@CALIBRATE "
               "GAIN@GAIN CENTER@CENTER AMOUNT@AMOUNT");
    // Names such as FREQ and GAIN repeat, so the string above cannot tell which knob is meant.
    // Comparing the first and last owner by address pins both ends of the order.
    EXPECT_EQ (e.controlLabels[0]->owner, &e.hpFreqKnob);
    EXPECT_EQ (e.controlLabels[11]->owner, &e.tiltGainKnob);

    for (auto* label : { &e.hpFilterLabel, &e.tiltFilterLabel, &e.lpFilterLabel, &e.outStageLabel, &e.outputLabel })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff666666)) << label->getText();
        // Both flags start as true, so the check below passes only if the label really reports
        // that it does not take clicks itself. Without that, the label would catch the mouse over
        // whatever lies behind it.
        bool self = true, children = true;
        label->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self) << label->getText();
    }

    EXPECT_EQ (e.hpFilterLabel.getText() + "|" + e.tiltFilterLabel.getText() + "|" + e.lpFilterLabel.getText() + "|"
                   + e.outStageLabel.getText() + "|" + e.outputLabel.getText(),
               "HP FILTER|TILT FILTER|LP FILTER|OUT STAGE|OUTPUT");
    EXPECT_EQ (e.lowDragLabel.getText() + e.midDragLabel.getText() + e.highDragLabel.getText(), "LOWMIDHIGH");
    EXPECT_EQ (e.analyserLabel.getText(), "FFT");
    EXPECT_EQ (e.smartOpsButton.getButtonText(), "SmartOps");
    EXPECT_EQ (e.displayButton.getButtonText(), "DISPLAY");
}

// A ComboBox uses id 0 for "nothing selected", so an item's id is its parameter value plus one:
// model value 1 is id 2, British.
TEST_F (ProductEditorTest, SelectorsListTheirItemsWithValuePlusOneIds)
{
    QuietEditor quiet (processor);
    auto& e = quiet.editor;

    // In the out stage list the menu order differs from the value order: Funky, id 7, stands
    // before Excited, id 5. Code that selects an item from a parameter value therefore has to go
    // by id, not by position.
    const std::pair<juce::ComboBox*, const char*> cases[] = {
        { &e.eqModelSelector, "American=1|British=2|German=3|Soviet=4|Japanese=5" },
        { &e.outStageSelector, "Linear=1|Silky=2|Mellow=3|Deep=4|Funky=7|---|Excited=5|Toasted=6|Seven=8" },
        { &e.modeSelector, "Mono=1|Stereo=2|---|Sum=3|Diff=4|Left=5|Right=6|---|Dual Mono*=7" },
        { &e.qualitySelector, "Full=1|Eco=2|Live=3" },
        { &e.analyserSelector, "OFF=1|IN=2|OUT=3" },
    };

    for (const auto& [box, items] : cases)
    {
        EXPECT_EQ (itemTexts (*box).joinIntoString ("|"), items);
        EXPECT_FALSE (box->getWantsKeyboardFocus()) << items;
    }
}

TEST_F (ProductEditorTest, CustomModelsAreListedUnderTheirNamesWithAStarForAnExpression)
{
    struct Case { const char* name; const char* expression; const char* listed; };
    // An expression adds the star to whichever name is shown, so Tape becomes Tape* and British
    // becomes British*.
    const Case cases[] = { { "Tape", "g*2", "Tape*" }, { "Tape", "", "Tape" }, { "", "g*2", "British*" }, { "", "", "British" } };

    for (const auto& c : cases)
    {
        {
            auto& manager = processor.paramController.getParamManager();
            // The lock covers just the two writes. The inner braces release it before the editor
            // is built.
            const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
            // Both keys are written for each case, so no case inherits a setting from the one
            // before. They have to be in place before the editor below is constructed, as the
            // check reads the selector straight after construction.
            manager.customSettings["CUSTOM_MODEL_British_NAME"] = c.name;
            manager.customSettings["CUSTOM_MODEL_British_EXPRESSION"] = c.expression;
        }

        QuietEditor quiet (processor);
        // getItemText takes a zero-based position, not an id: British is at position 1 although
        // its id is 2.
        EXPECT_EQ (quiet.editor.eqModelSelector.getItemText (1), c.listed) << c.name << "/" << c.expression;
    }
}

//==============================================================================
// Every control against its parameter: moving the control changes exactly that parameter, and a
// change made elsewhere (the host) shows on exactly the controls of that parameter, without the
// control sending it back.
namespace
{
// Ties one control to the index of its parameter. Several bindings may share an index: the two
// buttons of a shape or mode pair, or a selector and its two arrows.
struct Binding
{
    juce::Component* control;
    int index;
};

// The order matters to the test that operates the controls one after another: each control has to
// move its parameter from the state the earlier ones left. In a pair such as low shelf and low
// bell, the first click changes the shape and the second has to change it again. A new control
// bound to a parameter needs an entry here to be covered by the two binding tests.
std::vector<Binding> bindingsOf (editortest::ProductEditor& e)
{
    return { { &e.lowGainKnob, lowBandGainParam },       { &e.lowFreqKnob, lowBandFreqParam },
             { &e.lowShelfButton, lowBandShapeParam },   { &e.lowBellButton, lowBandShapeParam },
             { &e.lowLagButton, lowBandLagParam },       { &e.midGainKnob, midBandGainParam },
             { &e.midFreqKnob, midBandFreqParam },       { &e.midBellButton, midBandShapeParam },
             { &e.midNarrowBellButton, midBandShapeParam }, { &e.highGainKnob, highBandGainParam },
             { &e.highFreqKnob, highBandFreqParam },     { &e.highShelfButton, highBandShapeParam },
             { &e.highBellButton, highBandShapeParam },  { &e.eqModelSelector, eqModelParam },
             { &e.eqModelNextButton, eqModelParam },     { &e.eqModelPreviousButton, eqModelParam },
             { &e.eqSatButton, eqSatParam },             { &e.lpBypassButton, lpBypassParam },
             { &e.lpFreqKnob, lpFreqParam },             { &e.lpSmoothButton, lpModeParam },
             { &e.lpSteepButton, lpModeParam },          { &e.hpBypassButton, hpBypassParam },
             { &e.hpFreqKnob, hpFreqParam },             { &e.hpNormalButton, hpModeParam },
             { &e.hpBumpButton, hpModeParam },           { &e.tiltFreqKnob, tiltFreqParam },
             { &e.tiltGainKnob, tiltValueParam },        { &e.tiltBypassButton, tiltBypassParam },
             { &e.tiltNormalButton, tiltTypeParam },     { &e.tiltVShapeButton, tiltTypeParam },
             { &e.outStageSelector, outSatModelParam },  { &e.outStagePreviousButton, outSatModelParam },
             { &e.outStageNextButton, outSatModelParam }, { &e.outDriveSlider, outSatDriveParam },
             { &e.outGainKnob, outGainParam },           { &e.bypassButton, bypassParam },
             { &e.modeSelector, modeParam },             { &e.lowBypassButton, lowBandBypassParam },
             { &e.midBypassButton, midBandBypassParam }, { &e.highBypassButton, highBandBypassParam },
             { &e.autoGainButton, autoGainParam },       { &e.qualitySelector, qualityParam },
             { &e.displayButton, showFreqMagnitudeParam }, { &e.hideBottomBarButton, hideBottomBarParam },
             { &e.analyserSelector, showFFTAnalyzerParam } };
}

/** What a control shows: a knob's value, a switch's state, a selector's id. */
double shownValue (juce::Component* control)
{
    // The value is only compared with an earlier one of the same control, so the different scales
    // of knobs, switches and selectors do not matter.
    if (auto* knob = dynamic_cast<juce::Slider*> (control))
        return knob->getValue();
    if (auto* button = dynamic_cast<juce::Button*> (control))
        return button->getToggleState() ? 1.0 : 0.0;
    if (auto* box = dynamic_cast<juce::ComboBox*> (control))
        return box->getSelectedId();
    // A control of another type gives the same number before and after a change, so binding one
    // without extending this function makes the test of shown values fail.
    return -1.0;
}

// The arrows step a selector's parameter but have no state of their own to show. They count as
// controls that move the parameter, not as controls that display it.
bool isArrow (editortest::ProductEditor& e, juce::Component* control)
{
    return control == &e.eqModelNextButton || control == &e.eqModelPreviousButton || control == &e.outStageNextButton
           || control == &e.outStagePreviousButton;
}

/** What a user does to a control: drags a knob, clicks a button, picks another item. */
void operate (juce::Component* control)
{
    if (auto* knob = dynamic_cast<juce::Slider*> (control))
    {
        // Sends the drag start now and the drag end when it leaves scope, so the value change lies
        // inside a complete gesture, as with a real mouse drag.
        const juce::Slider::ScopedDragNotification gesture (*knob);
        // The target lies on the other side of the middle, so the value is sure to change: 0.7
        // goes to 0.2, and exactly 0.5 goes to 0.8. The synchronous notification has the listeners
        // run before setValue returns.
        knob->setValue (knob->getValue() > 0.5 ? 0.2 : 0.8, juce::sendNotificationSync);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (control))
    {
        bool clicked = false;
        // triggerClick only posts a message, so the click happens later, while messages are
        // pumped. JUCE calls onClick after the button's listeners, so once the flag is set they
        // have already handled the click.
        button->onClick = [&clicked] { clicked = true; };
        button->triggerClick();
        testenv::pumpMessagesUntil ([&clicked] { return clicked; }, 2000);
        // The lambda refers to a local variable and must not stay on the button after this
        // function returns.
        button->onClick = nullptr;
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (control))
    {
        // Moves to the next position and wraps from the last item to the first: with five items,
        // position 4 goes to 0. With nothing selected the index is -1 and the first item is
        // picked. Separators are not counted as positions.
        const int index = box->getSelectedItemIndex();
        box->setSelectedItemIndex (index + 1 < box->getNumItems() ? index + 1 : 0, juce::sendNotificationSync);
    }
}
} // namespace

// Works from control to parameter: operates one control at a time and compares the whole parameter
// set before and after, so an unintended second parameter is caught as well as a missing change.
TEST_F (ProductEditorTest, EachControlMovesExactlyItsParameter)
{
    QuietEditor quiet (processor);
    auto& e = quiet.editor;
    e.onTimerTick();
    auto& manager = processor.paramController.getParamManager();

    for (const auto& [control, index] : bindingsOf (e))
    {
        // Taken anew for each control, because the earlier ones have left their parameters
        // changed.
        std::vector<float> before;
        for (int i = 0; i < manager.getParameterCount(); ++i)
            before.push_back (manager.getParameter (i).getNormalisedValue());

        operate (control);

        for (int i = 0; i < manager.getParameterCount(); ++i)
        {
            const bool moved = manager.getParameter (i).getNormalisedValue() != before[(size_t) i];
            // Checks both directions at once: the bound parameter has to move and the others have
            // to stay exactly equal.
            EXPECT_EQ (moved, i == index) << control->getName() << " #" << index << " moved parameter " << i;
        }

        // Lets the controls catch up with the new value before the next one is operated. After an
        // arrow has stepped the model, for instance, the selector has to show that model too.
        e.onTimerTick();
    }
}

TEST_F (ProductEditorTest, EachParameterShowsOnExactlyItsControlsWithoutEcho)
{
    QuietEditor quiet (processor);
    auto& e = quiet.editor;
    e.onTimerTick();
    auto& controller = processor.paramController;
    auto& manager = controller.getParamManager();
    const auto bindings = bindingsOf (e);

    // Several controls share a parameter, so the indices are made unique; the EQ model has three
    // bindings but is changed once.
    std::set<int> indices;
    for (const auto& b : bindings)
        indices.insert (b.index);

    for (const int index : indices)
    {
        // The state just before this change, for all bound controls, since those of other
        // parameters must keep what they show.
        std::map<juce::Component*, double> before;
        for (const auto& b : bindings)
            before[b.control] = shownValue (b.control);

        // Another value, as the host sets it.
        auto& p = manager.getParameter (index);
        // Picks a value sure to differ from the current one. A stepped parameter goes up by one
        // and wraps at its maximum, so a two-valued one flips: 0 to 1, 1 to 0. A continuous one
        // jumps across the middle, from above 0.5 to 0.2, otherwise to 0.8.
        const double next = p.getNumSteps() > 0 ? (p.getIntValue() < p.getMaximumInt() ? p.getIntValue() + 1 : p.getMinimumInt())
                                                : (p.getNormalisedValue() > 0.5f ? p.convertFromNormalised (0.2f)
                                                                                 : p.convertFromNormalised (0.8f));
        const float target = p.convertToNormalised (next);
        const auto undoBefore = controller.getUndoText();
        // The host's numbering is separate from the internal index, so the index is translated
        // first. If the change is refused, the comparisons below would mean nothing, hence the
        // ASSERT.
        ASSERT_TRUE (controller.setNormalisedValueFromHost (controller.getHostIndexForParam (index), target)) << index;

        e.onTimerTick();

        for (const auto& b : bindings)
        {
            // Both buttons of a pair have to change, since one goes dark as the other lights up.
            const bool shows = shownValue (b.control) != before[b.control];
            EXPECT_EQ (shows, b.index == index && ! isArrow (e, b.control)) << "parameter " << index << " on " << b.control->getName();
        }

        // A control that sent back a slightly different value, for example after rounding, would
        // pull the parameter off the target.
        EXPECT_FLOAT_EQ (p.getNormalisedValue(), target) << "echo on parameter " << index;
        // Catches an echo that carries the very same value, which the comparison above cannot see,
        // if it is recorded as an edit.
        EXPECT_EQ (controller.getUndoText(), undoBefore) << "an echo recorded an edit of parameter " << index;
    }

    // The knobs show their parameters' values, the pairs light the button of the value.
    EXPECT_NEAR (e.lowGainKnob.getValue(), manager.getParameter (lowBandGainParam).getNormalisedValue(), 1.0e-6);
    EXPECT_EQ (e.lowBellButton.getToggleState(), manager.getParameter (lowBandShapeParam).getBoolValue());
    EXPECT_NE (e.lowBellButton.getToggleState(), e.lowShelfButton.getToggleState());
    EXPECT_EQ (e.eqModelSelector.getSelectedId(), manager.getParameter (eqModelParam).getIntValue() + 1);
}

//==============================================================================
TEST_F (ProductEditorTest, ReadDataArrayCopiesOnlyAnArrayOfTheBufferLength)
{
    struct Case { const char* what; juce::var value; bool read; };
    // Builds 0.5, 1.5, 2.5 and so on, so an element tells its own position: the last of 400 is
    // 399.5.
    const auto numbers = [] (int count) {
        juce::Array<juce::var> a;
        for (int i = 0; i < count; ++i)
            a.add (i + 0.5);
        return juce::var (a);
    };

    // Lengths on both sides of 400 are included, so a reader that cuts a longer array or fills
    // part of the buffer from a shorter one fails.
    const Case cases[] = { { "void", {}, false },           { "a number", 3.0, false },
                           { "a shorter array", numbers (3), false }, { "a longer array", numbers (401), false },
                           { "an array of 400", numbers (400), true } };

    /** A data channel that answers every request with one value. */
    struct FixedAnswer : DataInterface
    {
        FixedAnswer() : DataInterface (lock) {}
        juce::var getData (int) override { return answer; }

        juce::CriticalSection lock;
        juce::var answer;
    };

    for (const auto& c : cases)
    {
        FixedAnswer data;
        data.answer = c.value;
        // The request and the read below use the same number, 4.
        data.requestData (4);

        // A guard value after the buffer shows any write beyond it.
        double buffer[401];
        // No array above contains -7.0, so an entry still holding it was not written.
        std::fill (std::begin (buffer), std::end (buffer), -7.0);
        // The length passed is 400 while the buffer has 401 entries; the last one is the guard.
        const bool read = SarnivoTemplateAudioProcessorEditor::readDataArray (data, 4, buffer, 400);

        EXPECT_EQ (read, c.read) << c.what;
        // After a refused read the first and last entries still have to hold the fill value, so a
        // caller keeps its old data when the answer does not fit.
        EXPECT_EQ (buffer[0], c.read ? 0.5 : -7.0) << c.what;
        EXPECT_EQ (buffer[399], c.read ? 399.5 : -7.0) << c.what;
        EXPECT_EQ (buffer[400], -7.0) << c.what;
    }
}

TEST_F (ProductEditorTest, ReadsTheGridsAndSendsTheCurveFrequenciesAtConstruction)
{
    QuietEditor quiet (processor);
    auto& e = quiet.editor;

    // The test runs no tick, so the grids have to be filled without one. Checking both ends is
    // enough to notice a grid that was left unread.
    EXPECT_EQ (e.curveFrequencies[0], 10.0);
    EXPECT_NEAR (e.curveFrequencies[511], 40000.0, 1.0e-6);
    EXPECT_NEAR (e.displayFrequencies[0], 8.27, 0.01);
    EXPECT_NEAR (e.displayFrequencies[399], 66400.0, 1.0);
    // The learn grid reaches the same end frequencies as the display grid but with far fewer
    // points: index 62 here corresponds to index 399 there.
    EXPECT_NEAR (e.learnFrequencies[0], 8.27, 0.01);
    EXPECT_NEAR (e.learnFrequencies[62], 66400.0, 1.0);
}

TEST_F (ProductEditorTest, DisplayRangeMenuResultSetsTheRangeValue)
{
    QuietEditor quiet (processor);
    auto& range = processor.paramController.getParamManager().getParameter (displayScaleParam);
    // A component that is not the editor, standing in for a wrong callback target.
    juce::Component stranger;

    // Three results that have to be ignored: a component of another type, no component at all, and
    // 0, which JUCE reports when a menu is dismissed without a choice. Had any of the first two
    // been taken, the value would be 2 rather than 0.
    SarnivoTemplateAudioProcessorEditor::onDisplayScaleMenuResult (3, &stranger);
    SarnivoTemplateAudioProcessorEditor::onDisplayScaleMenuResult (3, nullptr);
    SarnivoTemplateAudioProcessorEditor::onDisplayScaleMenuResult (0, &quiet.editor);
    EXPECT_EQ (range.getIntValue(), 0);

    // Menu ids start at 1 and values at 0, so result 3 stores value 2.
    SarnivoTemplateAudioProcessorEditor::onDisplayScaleMenuResult (3, &quiet.editor);
    EXPECT_EQ (range.getIntValue(), 2);
}

TEST_F (ProductEditorTest, AnOpenPanelIsResumedWithASnapshotAndUndoOff)
{
    auto& controller = processor.paramController;
    controller.setNormalisedValue (lowBandGainParam, 0.8f);
    // The open state is kept in the processor, so it outlives an editor. It has to be set before
    // the editor is constructed, which then resumes the panel.
    processor.smartPanelOpen = true;

    {
        QuietEditor quiet (processor);
        const auto& snapshot = quiet.editor.smartActionPanel.snapshot;
        // The snapshot is indexed by parameter index, so it needs one value per parameter; the
        // ASSERT protects the access below.
        ASSERT_EQ ((int) snapshot.values.size(), controller.getParameterCount());
        // The snapshot holds plain values, as getValue() returns them, not normalised ones.
        EXPECT_DOUBLE_EQ (snapshot.values[lowBandGainParam], controller.getParamManager().getParameter (lowBandGainParam).getValue());
        EXPECT_FALSE (controller.isUndoEnabled());

        // The panel's knobs join the registered ones, after the surface's twelve.
        EXPECT_EQ (quiet.editor.registeredSliders.size(), 15);
        EXPECT_EQ (quiet.editor.registeredSliders[14], &quiet.editor.smartActionPanel.amountSlider);

        // Its Cancel brings the values back and undo on.
        controller.setNormalisedValue (lowBandGainParam, 0.1f);
        // The parameter now stands at 0.1, so a return to 0.8 can only come from the snapshot
        // taken when the editor was built. The tolerance below allows for the conversion to a
        // plain value and back.
        quiet.editor.smartActionPanel.cancelOperation();
        EXPECT_NEAR (controller.getParamManager().getParameter (lowBandGainParam).getNormalisedValue(), 0.8f, 1.0e-6);
        EXPECT_TRUE (controller.isUndoEnabled());
    }

    // The first editor is already gone at this point. With the flag cleared, the next one comes up
    // without an open panel and has to leave undo enabled.
    processor.smartPanelOpen = false;
    QuietEditor closed (processor);
    EXPECT_TRUE (controller.isUndoEnabled());
}

TEST_F (ProductEditorTest, APanelOpenedByTheUserShowsItsStatusBeforeTheNextTick)
{
    QuietEditor quiet (processor);
    auto& panel = quiet.editor.smartActionPanel;
    // No tick is run after this call, so opening the panel has to bring its status up to date by
    // itself.
    quiet.editor.openSmartPanel();

    // Nothing learned and no operation chosen: no target toggle shows and APPLY cannot be used.
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.statusLabel.getText(), "READY TO LEARN");
    EXPECT_FALSE (panel.applyButton.isEnabled());
    // An empty list would let the loop below pass without checking a single toggle.
    ASSERT_FALSE (panel.targetButtons.isEmpty());
    for (auto* toggle : panel.targetButtons)
        EXPECT_FALSE (toggle->isVisible());

    // Resets the processor's flag while the editor still exists, so the editor is not torn down
    // with the panel marked as open.
    processor.smartPanelOpen = false;
}

// Two editors on one processor show that the open state has to account for each of them: a plain
// flag cleared by whichever closes first would fail after the inner scope.
TEST_F (ProductEditorTest, TheAudioThreadSeesAnEditorOpenWhileAnyIsOpen)
{
    EXPECT_FALSE (processor.isEditorOpen());

    // Held by pointer so that this editor can be closed before the end of the test and the state
    // checked afterwards.
    auto first = std::make_unique<QuietEditor> (processor);
    EXPECT_TRUE (processor.isEditorOpen());

    {
        QuietEditor second (processor);
        EXPECT_TRUE (processor.isEditorOpen());
    }

    EXPECT_TRUE (processor.isEditorOpen()) << "closing one editor stopped the other's analyser";

    // Closing the last editor has to bring the state back to what it was before the first one
    // opened.
    first.reset();
    EXPECT_FALSE (processor.isEditorOpen());
}
