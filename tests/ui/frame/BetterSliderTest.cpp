/*
 * Feeds made-up mouse, wheel and text input straight to a knob bound to a parameter, then checks
 * the value it lands on and the start, value and end events its listener saw. The fixture holds
 * one knob and one recorder; bind() attaches a parameter with the drag settings the expected
 * numbers rest on, so it runs before the input helpers. Start values are set without notification,
 * and take() hands over the recorded events and empties the list, so a comparison covers just the
 * input since the last take. The last tests check the ruler by its bounds and by the pixels it
 * paints.
 */
#include "ControlEvents.h"

#include "core/DiscreteParameter.h"
#include "core/FrequencyParameter.h"
#include "core/Parameter.h"
#include "core/ProductParameters.h"
#include "ui/frame/BetterSlider.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace betterSliderTest
{
using namespace controlevents;

namespace
{
using Events = std::vector<std::string>;
// A complete edit as the listener sees it: one value change, framed by start and end.
const Events oneGesture { "start", "value", "end" };
// A gesture that left the value alone. The listener still hears both ends, so an edit that was
// begun is also closed.
const Events emptyGesture { "start", "end" };

const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

/** A plain 0..1 parameter, optionally with flags and with a snap map as the product installs
    one: its text's values between the range's ends, which the map always adds. */
std::unique_ptr<Parameter> makeParameter (const juce::String& snapMap, int flags = 0)
{
    // With a range of 0 to 1 a value and its normalised form are the same number, so expectations
    // can be written directly. The last number, 0.25, is the default that a reset returns to.
    auto p = std::make_unique<Parameter> ("testParam", "Test", "", 3, "", flags, 0.0, 1.0, 0.25);
    // An empty text leaves the parameter without a map, and then not even the two range ends act
    // as snap points.
    if (snapMap.isNotEmpty())
        p->setSnapMap (snapMap);
    return p;
}

/** A knob as the editor sets one up: a rotary style, a text box below, the listener added
    before the parameter is attached. */
class BetterSliderTest : public ::testing::Test
{
protected:
    // The order matters to the tests: the listener is in place before attaching, and the drag
    // settings come after it, so they are what the knob has when the test starts.
    void bind (Parameter& p, int index = 3)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 80, 20);
        knob.setBounds (0, 0, 80, 100);
        knob.addListener (&recorder);
        knob.attachParameter (&p, index);
        // With velocity mode off the travel is proportional to the pixels: 550 px cover the whole
        // range, so 55 px are 0.1. The drag expectations below are worked out from this.
        knob.setVelocityBasedMode (false);
        knob.setMouseDragSensitivity (550);
        // Drops whatever was sent during the setup, so the first take() in a test holds that
        // test's own input.
        recorder.take();
    }

    // In these three helpers x stays at 40, so only the vertical distance from the press can move
    // the value. Since y grows downwards, a smaller y turns the knob up.
    void press (juce::ModifierKeys mods, float y = 40.0f) { knob.mouseDown (at (knob, { 40.0f, y }, mods)); }
    void drag (juce::ModifierKeys mods, float y) { knob.mouseDrag (at (knob, { 40.0f, y }, mods)); }
    void release (juce::ModifierKeys mods, float y) { knob.mouseUp (at (knob, { 40.0f, y }, mods)); }

    void turnWheel (juce::ModifierKeys mods, juce::MouseWheelDetails details)
    {
        knob.mouseWheelMove (at (knob, { 40.0f, 40.0f }, mods), details);
    }

    // Fixture members outlive the test body, so a parameter made inside a test is destroyed while
    // the knob still exists.
    BetterSlider knob { "knob" };
    SliderRecorder recorder;
};
} // namespace

TEST_F (BetterSliderTest, AttachingTakesTheParameterRangeStepsAndReset)
{
    struct Case
    {
        int maximum;
        double interval;
    };

    // Steps 0..4 are five states, a quarter apart; two states are a whole range apart.
    for (const auto& c : { Case { 4, 0.25 }, Case { 1, 1.0 } })
    {
        // The interval is one divided by the maximum, as the knob works in normalised values: a
        // maximum of 4 gives 0.25, a maximum of 1 gives 1.0.
        DiscreteParameter p ("stepParam", "Step", "", 0, c.maximum, 0, "", 0);
        BetterSlider stepped;
        stepped.attachParameter (&p, 7);
        EXPECT_EQ (stepped.getInterval(), c.interval) << c.maximum;
        EXPECT_EQ (stepped.parameterIndex, 7);
    }

    auto p = makeParameter ({});
    // Moved off its default before binding, so the knob can only show 0.6 by reading the parameter
    // while it is attached.
    p->setNormalisedValue (true, Parameter::valueChange, 0.6f);
    bind (*p);

    // An interval of 0 is how the framework's slider says continuous.
    EXPECT_EQ (knob.getInterval(), 0.0);
    EXPECT_NEAR (knob.getValue(), 0.6, 1e-6);
    EXPECT_TRUE (recorder.events.empty()) << "binding is no edit";
    EXPECT_TRUE (knob.isTextBoxEditable()) << "a continuous knob takes typed values";
    // Attaching sets the wheel step from the parameter. Tests that want a round 0.01 therefore
    // assign it after bind(), or it would be overwritten.
    EXPECT_EQ (knob.wheelStep, (double) p->getNormalisedInterval (true));
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob.getDoubleClickReturnValue(), 0.25, 1e-6);
}

TEST_F (BetterSliderTest, AnInvertedParameterGivesTheRulerItsLowerEndFirst)
{
    // Inverted over 0 to 10, a value v normalises to 1 - v / 10. The visible ends 2 and 6 become
    // 0.8 and 0.4, so they have to be swapped to give a start below the end.
    Parameter p ("invParam", "Inverted", "", 2, "", Parameter::inverted, 0.0, 10.0, 5.0);
    p.setVisibleRange (2, 2.0, 6.0, 5.0);
    bind (p);

    EXPECT_NEAR (knob.ruler.rangeStart, 0.4f, 1e-6);
    EXPECT_NEAR (knob.ruler.rangeEnd, 0.8f, 1e-6);
    EXPECT_NEAR (knob.getMinimum(), 0.4, 1e-6);
    EXPECT_NEAR (knob.getMaximum(), 0.8, 1e-6);
}

// Pressing runs the first drag step at once, so a snapping press already lands on a snap point.
TEST_F (BetterSliderTest, PressingSnapsToTheNearestCandidateWhenSnappingIsOn)
{
    struct Case
    {
        double start;
        juce::ModifierKeys mods;
        bool snapByDefault;
        double expected;
    };

    // The candidates are 0, 0.1, 0.5, 0.9 and 1. From 0.28 the distance to 0.1 is 0.18 and to 0.5
    // it is 0.22, so 0.1 wins; from 0.97 the top end is nearer than 0.9. Control or the right
    // button turns snapping on for a press, and with snapByDefault the plain left button snaps
    // while control switches it off.
    const Case cases[] = {
        { 0.45, ctrl, false, 0.5 },   { 0.28, ctrl, false, 0.1 },  { 0.02, ctrl, false, 0.0 },
        { 0.97, right, false, 1.0 },  { 0.05, ctrl, false, 0.0 }, // a tie: 0 comes first
        { 0.45, left, false, 0.45 },  { 0.45, left, true, 0.5 },   { 0.45, ctrl, true, 0.45 },
    };

    auto p = makeParameter ("0.1,0.5,0.9");
    bind (*p);

    for (const auto& c : cases)
    {
        knob.snapByDefault = c.snapByDefault;
        knob.setValue (c.start, juce::dontSendNotification);
        press (c.mods);
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-6) << c.start << " mods " << c.mods.getRawFlags();
        // Released where it was pressed, so no travel is added and the next case starts from a
        // knob that is not being held.
        release (c.mods, 40.0f);
    }

    // Once released, the knob no longer snaps.
    knob.snapByDefault = true;
    knob.setValue (0.45, juce::dontSendNotification);
    // Calls the snapping directly, outside a press. Although snapByDefault is on and 0.5 is close,
    // the value has to come back unchanged.
    EXPECT_EQ (knob.snapValue (0.45, juce::Slider::absoluteDrag), 0.45);
}

TEST_F (BetterSliderTest, AFrequencyKnobSnapsToTheNearestPointAlongItsTravel)
{
    // The LOW band's frequency with the map the product installs: 595 Hz lies nearer 500 in
    // hertz but nearer 700 along the knob's logarithmic travel.
    FrequencyParameter p ("lowBandFreqParam", "LOW Freq", "", 30.0, 1000.0, 80.0);
    p.setSnapMap (ProductParams::lowBandFreqSnapMap);
    bind (p);

    struct Case
    {
        double hz, expectedHz;
    };

    // On a logarithmic scale the middle between 500 and 700 is the root of their product, about
    // 591.6 Hz. So 595 goes up and 585 goes down, while halfway in hertz would be 600. The other
    // two cases end on the range's own ends, 30 and 1000.
    for (const auto& c : { Case { 595.0, 700.0 }, Case { 585.0, 500.0 }, Case { 33.0, 30.0 }, Case { 900.0, 1000.0 } })
    {
        knob.setValue (p.convertToNormalised (c.hz), juce::dontSendNotification);
        press (ctrl);
        // The tolerance is relative, one part in ten thousand, because the value has passed
        // through a float and the logarithmic mapping; at 700 Hz that is 0.07 Hz.
        EXPECT_NEAR (p.convertFromNormalised ((float) knob.getValue()), c.expectedHz, c.expectedHz * 1e-4) << c.hz;
        release (ctrl, 40.0f);
    }
}

TEST_F (BetterSliderTest, WithoutSnapPointsNothingSnaps)
{
    auto p = makeParameter ({});
    bind (*p);
    knob.snapByDefault = true;
    knob.setValue (0.45, juce::dontSendNotification);

    press (left);
    drag (left, 35.0f);
    // Five pixels up at 550 px for the range add about 0.0091. Had the range ends counted as
    // candidates, the value would have jumped to 0 instead.
    EXPECT_NEAR (knob.getValue(), 0.45 + 5.0 / 550.0, 1e-6);
    release (left, 35.0f);
}

TEST_F (BetterSliderTest, ADragIsOneGestureAndFollowsTheDragSettings)
{
    auto p = makeParameter ("0.1,0.5,0.9");
    bind (*p);
    knob.setValue (0.2, juce::dontSendNotification);

    // Linear: 550 px for the whole range, dragging up.
    press (left, 400.0f);
    // The distance counts from the press: 55 px are 0.1 and 110 px are 0.2, which takes 0.2 to
    // 0.4. The press itself changes nothing, so the two drags give the two value events.
    drag (left, 400.0f - 55.0f);
    drag (left, 400.0f - 110.0f);
    release (left, 400.0f - 110.0f);
    EXPECT_NEAR (knob.getValue(), 0.4, 1e-6);
    EXPECT_EQ (recorder.take(), (Events { "start", "value", "value", "end" }));

    // Snapping while control is held: the same drag lands on 0.5.
    knob.setValue (0.2, juce::dontSendNotification);
    press (ctrl, 400.0f);
    // 165 px are 0.3. Counted from 0.2 that makes 0.5, counted from the 0.1 the press snaps to it
    // makes 0.4, and both lie nearest to 0.5.
    drag (ctrl, 400.0f - 165.0f);
    release (ctrl, 400.0f - 165.0f);
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6);
    EXPECT_EQ (recorder.take().front(), "start");

    // Velocity mode: a quick move goes further than the same distance in small steps.
    knob.setVelocityBasedMode (true);
    // The false means that holding a modifier does not swap between velocity and linear mode.
    knob.setVelocityModeParameters (1.35, 1, 0.02, false, juce::ModifierKeys::ctrlAltCommandModifiers);
    // Returns how far the value went from 0.2. Both calls below cover the same 20 px, one in a
    // single move and the other in ten, so a difference can come only from the speed.
    auto travel = [this] (int moves, float pixelsEach)
    {
        knob.setValue (0.2, juce::dontSendNotification);
        press (left, 400.0f);
        for (int i = 1; i <= moves; ++i)
            drag (left, 400.0f - (float) i * pixelsEach);
        release (left, 400.0f - (float) moves * pixelsEach);
        return knob.getValue() - 0.2;
    };

    const double quick = travel (1, 20.0f);
    const double slow = travel (10, 2.0f);
    EXPECT_GT (quick, 0.0);
    // Needed for the comparison that follows: a slow drag that moved nothing would let it pass for
    // any quick travel above zero.
    EXPECT_GT (slow, 0.0);
    EXPECT_GT (quick, slow * 1.5);
}

TEST_F (BetterSliderTest, AValueBarDragsFromWhereItWasWithoutJumpingToThePointer)
{
    // The drive field: a vertical bar with its value as text, dragged in linear mode.
    auto p = makeParameter ({});
    bind (*p);
    knob.setSliderStyle (juce::Slider::LinearBarVertical);
    knob.setBounds (0, 0, 56, 21);
    knob.setValue (0.2, juce::dontSendNotification);
    // Near the middle of a bar 21 px high, far from where 0.2 would be drawn, so a jump to the
    // pointer would show clearly.
    const juce::Point<float> pressedAt { 28.0f, 10.0f };

    // A press held long enough for the framework to call it a drag, then 55 pixels up.
    knob.mouseDown (controlevents::dragAt (knob, pressedAt, pressedAt, false));
    knob.mouseDrag (controlevents::dragAt (knob, pressedAt, pressedAt));
    // The first drag event has the pointer still at the press position, so the value must not have
    // moved yet.
    EXPECT_NEAR (knob.getValue(), 0.2, 1e-6);
    knob.mouseDrag (controlevents::dragAt (knob, pressedAt.translated (0.0f, -55.0f), pressedAt));
    knob.mouseUp (controlevents::dragAt (knob, pressedAt.translated (0.0f, -55.0f), pressedAt));
    // The 55 px still count as 0.1, although the bar is only 21 px high: the travel follows the
    // drag sensitivity and not the length of the bar.
    EXPECT_NEAR (knob.getValue(), 0.3, 1e-6);
}

TEST_F (BetterSliderTest, ADisabledKnobIgnoresDragsAndTheWheel)
{
    auto p = makeParameter ({});
    bind (*p);
    knob.wheelStep = 0.01;
    knob.setValue (0.3, juce::dontSendNotification);

    // The knob is disabled through its parent, the way a whole panel would be; a component counts
    // as enabled only if its parents are too. Enabled, the drag of 100 px would add about 0.18 and
    // the wheel 0.01.
    juce::Component parent;
    parent.addAndMakeVisible (knob);
    parent.setEnabled (false);

    press (left, 200.0f);
    drag (left, 100.0f);
    release (left, 100.0f);
    turnWheel ({}, wheel (1.0f));

    EXPECT_EQ (knob.getValue(), 0.3);
    EXPECT_TRUE (recorder.events.empty());
    // The parent is a local and the knob a fixture member that outlives it, so the two are parted
    // before the parent goes.
    parent.removeChildComponent (&knob);
}

TEST_F (BetterSliderTest, ResetsAndTypedValuesAreGesturesToo)
{
    auto p = makeParameter ({});
    bind (*p);

    // Alt-click (and Ctrl+Alt-click, for desktops that take Alt-click) resets; the drag that
    // follows moves nothing.
    for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier
                                                 | juce::ModifierKeys::ctrlModifier) })
    {
        knob.setValue (0.8, juce::dontSendNotification);
        press (mods, 200.0f);
        drag (mods, 100.0f);
        release (mods, 100.0f);
        EXPECT_NEAR (knob.getValue(), 0.25, 1e-6) << mods.getRawFlags();
        // One gesture with one value: the reset sends it, and the drag of 100 px and the release
        // add no events of their own.
        EXPECT_EQ (recorder.take(), oneGesture);
    }

    knob.setValue (0.8, juce::dontSendNotification);
    knob.mouseDoubleClick (at (knob, { 40.0f, 40.0f }, left, nullptr, 2));
    EXPECT_NEAR (knob.getValue(), 0.25, 1e-6);
    EXPECT_EQ (recorder.take(), oneGesture);

    // Relies on the text box being the knob's first child. The cast gives null for another kind of
    // component, and the assertion then ends the test before the pointer is used.
    auto* box = dynamic_cast<juce::Label*> (knob.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // Sent synchronously, so the knob has taken the typed text before the next line reads its
    // value.
    box->setText ("0.7", juce::sendNotificationSync);
    EXPECT_NEAR (knob.getValue(), 0.7, 1e-6);
    EXPECT_EQ (recorder.take(), oneGesture);
}

TEST_F (BetterSliderTest, TextsAreTheParameterOwnAndUnreadableTextLeavesTheValue)
{
    FrequencyParameter frequency ("freqParam", "Frequency", "", 20.0, 20000.0, 1000.0);
    bind (frequency);
    knob.setValue (frequency.convertToNormalised (1000.0), juce::dontSendNotification);

    struct Case
    {
        const char* typed;
        double expectedHz;
    };

    // A k multiplies by a thousand. Where no number can be read, the result is the value the knob
    // has now, set to 1000 Hz just above, so leaving the text box with rubbish in it moves
    // nothing.
    const Case cases[] = { { "2.5k", 2500.0 }, { "440", 440.0 }, { "no number", 1000.0 }, { "", 1000.0 } };

    for (const auto& c : cases)
        EXPECT_NEAR (knob.getValueFromText (c.typed), frequency.convertToNormalised (c.expectedHz), 1e-6) << c.typed;

    EXPECT_EQ (knob.getTextFromValue (frequency.convertToNormalised (2500.0)),
               frequency.normalisedToTextWithLabel (frequency.convertToNormalised (2500.0)));

    // Without a parameter there is nothing to format or read text with: the value is shown with
    // two decimals, and a typed 0.9 gives back the current 0.3.
    BetterSlider unbound;
    unbound.setValue (0.3, juce::dontSendNotification);
    EXPECT_EQ (unbound.getTextFromValue (0.5), "0.50");
    EXPECT_EQ (unbound.getValueFromText ("0.9"), 0.3);
}

//==============================================================================
namespace
{
// One turn of the wheel and the value it should give. The cases are filled in by position, so the
// order of the fields is part of every table below; the text in front is printed when a check
// fails.
struct WheelCase
{
    const char* what;
    double start;
    float delta;
    bool reversed;
    bool smooth;
    juce::ModifierKeys mods;
    double expected;
};
} // namespace

TEST_F (BetterSliderTest, WheelOnAContinuousKnobStepsByTheWheelStep)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // A notch is one wheel step of 0.01 whatever its delta, and shift makes it a tenth of that. A
    // smooth delta of 0.5 moves 0.128 instead, so it is not counted in notches. From 0.995 a step
    // would reach 1.005 and is held at 1.
    const WheelCase cases[] = {
        { "notch up", 0.5, 1.0f, false, false, {}, 0.51 },
        { "notch down", 0.5, -1.0f, false, false, {}, 0.49 },
        { "shift", 0.5, 1.0f, false, false, shift, 0.501 },
        { "reversed", 0.5, 1.0f, true, false, {}, 0.49 },
        { "trackpad", 0.5, 0.5f, false, true, {}, 0.628 },
        { "a small notch is a whole step", 0.5, 0.1f, false, false, {}, 0.51 },
        { "clamped", 0.995, 1.0f, false, false, {}, 1.0 },
        { "control without snap points", 0.5, 1.0f, false, false, ctrl, 0.51 },
    };

    auto p = makeParameter ({});
    bind (*p);

    for (const auto& c : cases)
    {
        knob.wheelStep = 0.01;
        knob.setValue (c.start, juce::dontSendNotification);
        turnWheel (c.mods, wheel (c.delta, c.reversed, c.smooth));
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-6) << c.what;
        EXPECT_EQ (recorder.take(), oneGesture) << c.what;
    }

    knob.setValue (0.5, juce::dontSendNotification);
    turnWheel ({}, wheel (0.0f));
    EXPECT_TRUE (recorder.events.empty()) << "a zero delta is no event";
}

TEST_F (BetterSliderTest, WheelOnAnInvertedKnobThatSnapsByDefaultTurnsTheOtherWay)
{
    auto p = makeParameter ({}, Parameter::inverted);
    bind (*p);
    knob.wheelStep = 0.01;

    for (const bool snapByDefault : { false, true })
    {
        knob.snapByDefault = snapByDefault;
        knob.setValue (0.5, juce::dontSendNotification);
        turnWheel ({}, wheel (1.0f));
        // There is no snap map here, so both turns are a plain 0.01 and snapByDefault changes only
        // the direction.
        EXPECT_NEAR (knob.getValue(), snapByDefault ? 0.49 : 0.51, 1e-6);
    }
}

TEST_F (BetterSliderTest, WheelOnASteppedKnobMovesOneStep)
{
    DiscreteParameter p ("stepParam", "Step", "", 0, 4, 0, "", 0);
    bind (p);

    // Five states lie 0.25 apart, so a notch takes 0.5 to 0.75 or 0.25, with no use of the wheel
    // step.
    const WheelCase cases[] = {
        { "up", 0.5, 1.0f, false, false, {}, 0.75 },
        { "down", 0.5, -1.0f, false, false, {}, 0.25 },
        { "reversed", 0.5, 1.0f, true, false, {}, 0.25 },
    };

    for (const auto& c : cases)
    {
        knob.setValue (c.start, juce::dontSendNotification);
        turnWheel (c.mods, wheel (c.delta, c.reversed, c.smooth));
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-9) << c.what;
        EXPECT_EQ (recorder.take(), oneGesture) << c.what;
    }

    // A trackpad does not step it, but the gesture still reaches the listener.
    knob.setValue (0.5, juce::dontSendNotification);
    turnWheel ({}, wheel (0.5f, false, true));
    EXPECT_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (recorder.take(), emptyGesture);
}

TEST_F (BetterSliderTest, WheelInSnapModeStepsBetweenSnapPoints)
{
    // A notch goes to the next point in its direction. Between points that may be the nearest one:
    // from 0.45 up is 0.5, but down passes it by and gives 0.1. Sitting on 0.5 does not count as a
    // step, so up gives 0.9. At the top end there is nowhere further and the value stays.
    const WheelCase cases[] = {
        { "on a snap point, up", 0.5, 1.0f, false, false, ctrl, 0.9 },
        { "on a snap point, down", 0.5, -1.0f, false, false, ctrl, 0.1 },
        { "above the nearest, up", 0.6, 1.0f, false, false, ctrl, 0.9 },
        { "above the nearest, down", 0.6, -1.0f, false, false, ctrl, 0.5 },
        { "below the nearest, up", 0.45, 1.0f, false, false, ctrl, 0.5 },
        { "below the nearest, down", 0.45, -1.0f, false, false, ctrl, 0.1 },
        { "nearest is the bottom end, up", 0.02, 1.0f, false, false, ctrl, 0.1 },
        { "nearest is the bottom end, down", 0.02, -1.0f, false, false, ctrl, 0.0 },
        { "up to the top end", 0.9, 1.0f, false, false, ctrl, 1.0 },
        { "at the top end, up", 1.0, 1.0f, false, false, ctrl, 1.0 },
        { "reversed", 0.5, 1.0f, true, false, ctrl, 0.1 },
        { "trackpad lands on the nearest", 0.45, 0.5f, false, true, ctrl, 0.5 },
    };

    auto p = makeParameter ("0.1,0.5,0.9");
    bind (*p);

    for (const bool snapByDefault : { false, true })
    {
        knob.snapByDefault = snapByDefault;

        for (const auto& c : cases)
        {
            // With snapByDefault the same steps come without control.
            const auto mods = snapByDefault ? juce::ModifierKeys() : c.mods;
            knob.setValue (c.start, juce::dontSendNotification);
            turnWheel (mods, wheel (c.delta, c.reversed, c.smooth));
            EXPECT_NEAR (knob.getValue(), c.expected, 1e-6) << c.what << (snapByDefault ? " (by default)" : "");
        }
    }

    // Control with snapByDefault wheels freely.
    knob.wheelStep = 0.01;
    knob.setValue (0.5, juce::dontSendNotification);
    turnWheel (ctrl, wheel (1.0f));
    EXPECT_NEAR (knob.getValue(), 0.51, 1e-6);
}

TEST_F (BetterSliderTest, AWheelDuringADragKeepsTheDragOneGesture)
{
    auto p = makeParameter ({});
    bind (*p);
    knob.setValue (0.2, juce::dontSendNotification);

    press (left, 400.0f);
    turnWheel (left, wheel (1.0f));
    release (left, 400.0f);

    // The wheel adds neither a value nor a second start and end inside the open gesture, so the
    // listener sees just the press and the release.
    EXPECT_EQ (recorder.take(), emptyGesture);
}

//==============================================================================
namespace
{
juce::Image paintRuler (RotaryRuler& ruler)
{
    // Cleared to transparent, so any alpha found later was painted by the ruler.
    juce::Image image (juce::Image::ARGB, ruler.getWidth(), ruler.getHeight(), true);
    juce::Graphics g (image);
    ruler.paint (g);
    return image;
}
} // namespace

TEST_F (BetterSliderTest, TheRulerFillsTheKnobAboveItsTextBox)
{
    auto p = makeParameter ({});
    bind (*p);
    // The knob is 80 by 100 and the text box takes the lower 20, which leaves a square of 80.
    EXPECT_EQ (knob.ruler.getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    EXPECT_EQ (knob.ruler.knobArea, juce::Rectangle<float> (0.0f, 0.0f, 80.0f, 80.0f));

    // A wide ruler is a square centred from the left.
    knob.ruler.setSize (120, 80);
    // The side is the smaller dimension, 80. Centring in 120 gives an x of 20, and the area sits a
    // quarter pixel to the right of that.
    EXPECT_EQ (knob.ruler.knobArea, juce::Rectangle<float> (20.25f, 0.0f, 80.0f, 80.0f));
}

TEST_F (BetterSliderTest, TheRulerDrawsItsMarkerOnlyAboveZero)
{
    RotaryRuler ruler;
    ruler.tickCount = 42;
    ruler.tickColour = juce::Colours::white;
    ruler.setSize (400, 400);

    // Radius 200: ticks reach in to 180.8, end and marker ticks to about 176.4. Probe between.
    const auto probe = [] (float degrees)
    {
        const float radians = juce::degreesToRadians (degrees);
        // Angles run clockwise from 12 o'clock: sine gives x, and the cosine is subtracted because
        // y grows downwards. At 0 degrees this is pixel (200, 21).
        return juce::Point<int> ((int) std::floor (200.0f + 178.5f * std::sin (radians)),
                                 (int) std::floor (200.0f - 178.5f * std::cos (radians)));
    };

    auto alphaAt = [&] (float markerValue, float degrees)
    {
        ruler.markerValue = markerValue;
        const auto p = probe (degrees);
        return paintRuler (ruler).getPixelAt (p.x, p.y).getAlpha();
    };

    // The scale runs from -132 to 132 degrees, so a marker at 0.5 points straight up. Regular
    // ticks stop short of the probed radius, so what is found there is a marker or an end tick.
    EXPECT_GT (alphaAt (0.5f, 0.0f), 200) << "the marker at 12 o'clock";
    EXPECT_EQ (alphaAt (0.0f, 0.0f), 0) << "a marker at 0 is no marker";
    EXPECT_EQ (alphaAt (-1.0f, 0.0f), 0);
    EXPECT_GT (alphaAt (-1.0f, -132.0f), 200) << "the start tick";
    EXPECT_GT (alphaAt (-1.0f, 132.0f), 200) << "the end tick";

    // A regular tick reaches its rim, fading in from the left.
    ruler.markerValue = -1.0f;
    const auto image = paintRuler (ruler);
    // This pixel is about 194 from the centre, within the reach of the regular ticks. The low
    // threshold allows for the fade; the centre has to stay unpainted.
    EXPECT_GT (image.getPixelAt (200, 6).getAlpha(), 50);
    EXPECT_EQ (image.getPixelAt (200, 200).getAlpha(), 0);
}
} // namespace betterSliderTest
