#include "ControlEvents.h"

#include "support/TestEnvironment.h"
#include "ui/frame/ComboSlider.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace comboSliderTest
{
using namespace controlevents;

namespace
{
const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

struct ChangeCounter : juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

/** A box with the items A, B and C showing A. */
class ComboSliderTest : public ::testing::Test
{
protected:
    ComboSliderTest()
    {
        box->addItemList ({ "A", "B", "C" }, 1);
        box->setSelectedItemIndex (0, juce::dontSendNotification);
        box->setBounds (0, 0, 120, 24);
        box->addListener (&counter);
    }

    // The list opens asynchronously; a box that goes before the message loop runs again shows
    // none, so no test leaves a menu on the screen.
    ~ComboSliderTest() override
    {
        box->hidePopup();
        box.reset();
        testenv::pumpMessagesUntil ([] { return false; }, 50);
    }

    void press (juce::ModifierKeys mods, float y = 12.0f) { box->mouseDown (at (*box, { 60.0f, y }, mods)); }
    void drag (float y) { box->mouseDrag (at (*box, { 60.0f, y })); }
    void release (juce::ModifierKeys mods, float y = 12.0f) { box->mouseUp (at (*box, { 60.0f, y }, mods)); }

    /** A wheel notch over the box's text, as it arrives passed up from the label. */
    void turnWheel (float delta, bool reversed = false, bool smooth = false)
    {
        auto* label = box->getChildComponent (0);
        box->mouseWheelMove (at (*box, { 60.0f, 12.0f }, {}, label), wheel (delta, reversed, smooth));
    }

    std::unique_ptr<ComboSlider> box = std::make_unique<ComboSlider>();
    ChangeCounter counter;
};
} // namespace

TEST_F (ComboSliderTest, DraggingStepsOneItemPerFiftyOnePixels)
{
    struct Step
    {
        float y;
        int expectedIndex;
    };

    // The second step is measured from where the first happened.
    const Step steps[] = { { 62.0f, 0 }, { 63.0f, 1 }, { 113.0f, 1 }, { 114.0f, 2 }, { 200.0f, 2 },
                           { 64.0f, 2 }, { 63.0f, 1 } };

    press (left);
    for (const auto& s : steps)
    {
        drag (s.y);
        EXPECT_EQ (box->getSelectedItemIndex(), s.expectedIndex) << s.y;
    }
    release (left, 63.0f);

    EXPECT_FALSE (box->isPopupActive()) << "a release after dragging opens nothing";
    EXPECT_EQ (counter.changes, 0) << "listeners hear of a selection on the next turn of the loop";
    testenv::pumpMessagesUntil ([this] { return counter.changes > 0; }, 1000);
    EXPECT_GT (counter.changes, 0);
}

TEST_F (ComboSliderTest, TheListOpensOnReleaseAndNotAgainOnTheClickThatClosedIt)
{
    press (left);
    EXPECT_FALSE (box->isPopupActive());
    release (left);
    EXPECT_TRUE (box->isPopupActive());

    // The open list takes the press that closes it; only the release reaches the box.
    box->hidePopup();
    release (left);
    EXPECT_FALSE (box->isPopupActive()) << "this click closed the list";

    press (left);
    release (left);
    EXPECT_TRUE (box->isPopupActive());
}

TEST_F (ComboSliderTest, AltClickSelectsTheDefaultItemAndOpensNothing)
{
    box->setSelectedItemIndex (2, juce::dontSendNotification);
    press (altLeft);
    EXPECT_EQ (box->getSelectedItemIndex(), 0);
    release (altLeft);
    EXPECT_FALSE (box->isPopupActive());
}

TEST_F (ComboSliderTest, TheWheelStepsOncePerNotchTowardTheTopWhenTurnedUp)
{
    struct Case
    {
        const char* what;
        int start;
        float delta;
        bool reversed;
        bool smooth;
        int expected;
    };

    const Case cases[] = {
        { "up at the first item", 0, 1.0f, false, false, 0 },
        { "down", 0, -1.0f, false, false, 1 },
        { "down at the last item", 2, -1.0f, false, false, 2 },
        { "up", 2, 1.0f, false, false, 1 },
        { "reversed down", 1, -1.0f, true, false, 0 },
        { "reversed up", 1, 1.0f, true, false, 2 },
        { "trackpad", 1, -0.5f, false, true, 1 },
        { "no delta", 1, 0.0f, false, false, 1 },
    };

    for (const auto& c : cases)
    {
        box->setSelectedItemIndex (c.start, juce::dontSendNotification);
        turnWheel (c.delta, c.reversed, c.smooth);
        EXPECT_EQ (box->getSelectedItemIndex(), c.expected) << c.what;
    }

    // The label's own copy of the event (the box listens to its label) does not step again.
    auto* label = box->getChildComponent (0);
    box->setSelectedItemIndex (0, juce::dontSendNotification);
    box->mouseWheelMove (at (*label, { 10.0f, 10.0f }, {}, label), wheel (-1.0f));
    EXPECT_EQ (box->getSelectedItemIndex(), 0);
}

TEST_F (ComboSliderTest, ADisabledBoxNeitherDragsNorWheels)
{
    juce::Component parent;
    parent.addAndMakeVisible (*box);
    parent.setEnabled (false);

    press (left);
    drag (80.0f);
    turnWheel (-1.0f);
    EXPECT_EQ (box->getSelectedItemIndex(), 0);

    parent.removeChildComponent (box.get());
}
} // namespace comboSliderTest
