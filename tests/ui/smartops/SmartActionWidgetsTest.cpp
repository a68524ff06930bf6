// The panel's small widgets: the learn button's right click, the spinner's steps and marks, and
// the key squares and range lines as they draw enabled and disabled.

#include "support/TestEnvironment.h"
#include "ui/smartops/SmartActionWidgets.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for both kinds of listener and writes each call into a log that several recorders can
// share, so one array shows the order of calls across them. As it derives from both Listener
// types, each addListener call needs a static_cast to say which role is being registered.
class Recorder : public LearnButton::Listener, public juce::Button::Listener
{
public:
    Recorder (juce::StringArray& log, juce::String name) : calls (log), id (std::move (name)) {}
    void learnButtonRightClicked (LearnButton*) override
    {
        calls.add (id + " right");
        if (deleteOnRightClick != nullptr)
            deleteOnRightClick->reset();
    }
    void buttonClicked (juce::Button*) override { calls.add (id + " click"); }

    juce::StringArray& calls;
    juce::String id;
    // Points at the test's own unique_ptr and does not own it. When set, the right click handler
    // destroys the button while its callback is still running; null leaves the button alone.
    std::unique_ptr<LearnButton>* deleteOnRightClick = nullptr;
};

// Paints onto a transparent image of the component's size, so a pixel of alpha 0 means nothing was
// drawn there. The component needs a non-zero size, as an image cannot be empty.
juce::Image draw (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (LearnButtonTest, EachMouseButtonReachesOnlyItsOwnListeners)
{
    using MK = juce::ModifierKeys;
    struct Case
    {
        int flags;
        juce::StringArray expected;
        bool toggles;
    };
    // The left flag wins over ctrl or a right flag beside it. The right click row expects the
    // listener added last to be called first.
    const Case cases[] = {
        { MK::leftButtonModifier, { "a click" }, true },
        { MK::leftButtonModifier | MK::ctrlModifier, { "a click" }, true },
        { MK::leftButtonModifier | MK::rightButtonModifier, { "a click" }, true },
        { MK::rightButtonModifier, { "b right", "a right" }, false },
        { MK::middleButtonModifier, {}, false },
        { 0, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        juce::StringArray log;
        Recorder a (log, "a"), b (log, "b");
        LearnButton button;
        button.setClickingTogglesState (true);
        button.addListener (static_cast<LearnButton::Listener*> (&a));
        button.addListener (static_cast<LearnButton::Listener*> (&b));
        // A repeated registration must not count twice: "a right" is expected once.
        button.addListener (static_cast<LearnButton::Listener*> (&a));
        // Only a listens for ordinary clicks, and the toggle state shows separately whether the
        // click took effect.
        button.addListener (static_cast<juce::Button::Listener*> (&a));

        button.internalClickCallback (MK (c.flags));

        EXPECT_EQ (log, c.expected);
        EXPECT_EQ (button.getToggleState(), c.toggles);
    }
}

TEST (LearnButtonTest, AKeyboardTriggerDoesNothing)
{
    juce::StringArray log;
    Recorder a (log, "a");
    LearnButton button;
    button.addListener (static_cast<LearnButton::Listener*> (&a));
    button.addListener (static_cast<juce::Button::Listener*> (&a));
    button.triggerClick();
    // The trigger arrives as a posted message: let it be delivered.
    testenv::pumpMessagesUntil ([&log] { return ! log.isEmpty(); }, 100);
    EXPECT_TRUE (log.isEmpty());
}

TEST (LearnButtonTest, AListenerThatDeletesTheButtonStopsTheRest)
{
    juce::StringArray log;
    Recorder a (log, "a"), b (log, "b");
    auto button = std::make_unique<LearnButton>();
    button->addListener (static_cast<LearnButton::Listener*> (&a));
    // Added last, b is called first, so the button is gone before a's turn comes.
    button->addListener (static_cast<LearnButton::Listener*> (&b));
    b.deleteOnRightClick = &button;

    button->internalClickCallback (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));

    EXPECT_EQ (log, juce::StringArray ({ "b right" }));
    EXPECT_EQ (button, nullptr);
}

//==============================================================================
TEST (SpinnerTest, StepsInFloatAndWrapsAfterAFullTurn)
{
    Spinner spinner;
    spinner.setVisible (true);
    // Each step is about 0.1885, so 33 steps give 6.2204, just short of the full turn of about
    // 6.2832.
    for (int i = 0; i < 33; ++i)
        spinner.timerCallback();
    EXPECT_NEAR (spinner.phase, 6.22036f, 1e-5f);
    EXPECT_LT (spinner.phase, Spinner::fullTurn);

    // Step 34 reaches about 6.4089; the wrap subtracts the turn and keeps the rest, 0.1257,
    // instead of starting again at zero.
    spinner.timerCallback();
    EXPECT_NEAR (spinner.phase, 0.12567f, 1e-5f);
}

TEST (SpinnerTest, AHiddenSpinnerKeepsItsPhase)
{
    Spinner spinner;
    spinner.setVisible (true);
    spinner.timerCallback();
    spinner.setVisible (false);
    for (int i = 0; i < 5; ++i)
        spinner.timerCallback();
    EXPECT_FLOAT_EQ (spinner.phase, Spinner::phaseStep);

    // Showing the spinner again resumes from the kept phase: one step before hiding and one now
    // make two.
    spinner.setVisible (true);
    spinner.timerCallback();
    EXPECT_FLOAT_EQ (spinner.phase, 2.0f * Spinner::phaseStep);
}

TEST (SpinnerTest, AtPhaseZeroTheMarksSitAtOppositeCornersOfTheTrack)
{
    Spinner spinner;
    spinner.setMarkColour (juce::Colour (0xFFCC0066u));
    spinner.setBounds (0, 0, 48, 48);
    spinner.setVisible (true);
    const auto image = draw (spinner);

    // Two 7.2-pixel squares centred at (12, 12) and (36, 36).
    for (auto p : { juce::Point<int> (12, 12), juce::Point<int> (9, 9), juce::Point<int> (36, 36), juce::Point<int> (38, 38) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 255) << p.toString();
    // Each mark reaches 3.6 pixels from its centre, so the first covers 8.4 to 15.6; 6 and 17 lie
    // outside it. The centre and the other corner must stay empty too.
    for (auto p : { juce::Point<int> (24, 24), juce::Point<int> (6, 12), juce::Point<int> (17, 12), juce::Point<int> (36, 12) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
}

//==============================================================================
TEST (SmartActionMarkerTest, ADisabledKeySquareIsHalfTransparent)
{
    struct Case
    {
        juce::uint32 colour;
        bool enabled;
        juce::uint8 alpha;
    };
    // The last case has a colour of alpha 0 and still expects 0x7F: disabling sets the alpha and
    // does not scale the colour's own.
    const Case cases[] = { { 0xFF0099FFu, true, 0xFF }, { 0xFF0099FFu, false, 0x7F }, { 0x00000000u, false, 0x7F } };

    for (const auto& c : cases)
    {
        juce::Component parent;
        SmartActionMarker marker;
        parent.addAndMakeVisible (marker);
        marker.setBounds (0, 0, 10, 10);
        marker.setMarkColour (juce::Colour (c.colour));
        // The marker's own enabled flag stays on; it counts as disabled through its parent.
        parent.setEnabled (c.enabled);

        const auto pixel = draw (marker).getPixelAt (5, 5);
        EXPECT_NEAR (pixel.getAlpha(), c.alpha, 1);
        if (c.colour != 0)
        {
            // The image stores premultiplied colour, so reading blue back at half alpha loses a
            // little precision.
            EXPECT_NEAR (pixel.getBlue(), 0xFF, 3);
        }
    }
}

TEST (SmartActionDisplayMarkerTest, TheRangeLineFadesFromTheMiddleAndDashesFromItsStartIndex)
{
    for (int start : { 0, 1 })
    {
        SmartActionDisplayMarker marker;
        marker.firstDashIndex = start;
        marker.setBounds (0, 0, 2, 100);
        const auto image = draw (marker);

        // Dashes of 2 pixels: which of rows 48..49 and 50..51 is a dash depends on the start.
        const auto dashRow = start == 0 ? 48 : 50, gapRow = start == 0 ? 50 : 48;
        // With start 0 the even dashes are drawn: row 48 is in dash 24, row 50 in dash 25. Start 1
        // swaps them.
        EXPECT_GT (image.getPixelAt (1, dashRow).getAlpha(), 200);
        EXPECT_EQ (image.getPixelAt (1, gapRow).getAlpha(), 0);
        // Samples the first drawn dash, row 0 or 2, so that a low alpha proves the fade and not a
        // gap.
        EXPECT_LT (image.getPixelAt (1, start == 0 ? 0 : 2).getAlpha(), 20);
    }

    juce::Component parent;
    SmartActionDisplayMarker disabled;
    parent.addAndMakeVisible (disabled);
    disabled.setBounds (0, 0, 2, 100);
    parent.setEnabled (false);
    // 0x4C is 76, about 30% of full alpha, read next to the middle where the fade takes least
    // away.
    EXPECT_NEAR (draw (disabled).getPixelAt (1, 48).getAlpha(), 0x4C, 4);

    // A line of no height must paint nothing. It is painted straight into a 2 by 2 image, because
    // draw would ask for an image without rows.
    SmartActionDisplayMarker flat;
    flat.setBounds (0, 0, 2, 0);
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    juce::Graphics g (image);
    flat.paint (g);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
}
