// The hover-help layer's clock, driven tick by tick with a made-up pointer, and the tip's
// placement beside its area, on and at the edges of the screen.

#include "ui/overlays/DynamicHelpOverlay.h"

#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** A help layer of the product editor's size with three areas side by side and one further
    away, and a user file that makes one entry blind. */
class HelpLayerTest : public ::testing::Test
{
protected:
    HelpLayerTest()
    {
        folder.createDirectory();
        userFile.replaceWithText (R"({ "help": { "eqSat": { "title": "*BLIND*", "description": "" } } })");
        layer = std::make_unique<DynamicHelpOverlay> (userFile);
        layer->setScale (1.0f);

        // As with a compositing window manager, whatever the test's display offers.
        layer->tip.seeThroughWindow = true;
        layer->setBounds (0, 0, 650, 350);
        layer->addHelpArea ({ 100, 100, 50, 50 }, "outGain", HelpTipPlacement::above, -1);
        layer->addHelpArea ({ 150, 100, 50, 50 }, "bypass", HelpTipPlacement::above, -1);
        layer->addHelpArea ({ 200, 100, 50, 50 }, "eqSat", HelpTipPlacement::above, -1);
        layer->addHelpArea ({ 400, 100, 50, 50 }, "noSuchKey", HelpTipPlacement::above, -1);
        layer->addHelpArea ({ 400, 200, 50, 50 }, "autoGain", HelpTipPlacement::above, -1);
    }

    ~HelpLayerTest() override
    {
        layer.reset();
        folder.deleteRecursively();
    }

    /** One tick with the pointer at p (layer coordinates). */
    void tickAt (juce::Point<int> p, bool buttonDown = false, bool active = true)
    {
        DynamicHelpOverlay::PointerState state;
        state.windowActive = active;
        state.clickCounter = clicks;
        state.wheelCounter = wheels;
        state.screenPosition = layer->localPointToGlobal (p);
        state.buttonDown = buttonDown;
        layer->tick (state);
    }

    /** Ticks at p until the tip shows; the number of ticks after the first, or -1. */
    int ticksUntilShown (juce::Point<int> p, int limit = 20)
    {
        for (int i = 0; i <= limit; ++i)
        {
            tickAt (p);

            if (layer->isTipShowing())
                return i;
        }

        return -1;
    }

    void restAway (int ticks = 4)
    {
        for (int i = 0; i < ticks; ++i)
            tickAt (away);
    }

    juce::String shownTitle() const { return layer->isTipShowing() ? layer->tip.title : juce::String(); }

    const juce::Point<int> first { 120, 120 }, second { 170, 120 }, blind { 220, 120 }, unknown { 420, 120 },
        far { 420, 220 }, away { 10, 300 };
    juce::File folder = juce::File::createTempFile ("helplayer");
    juce::File userFile = folder.getChildFile ("Ferrowin_help.json");
    std::unique_ptr<DynamicHelpOverlay> layer;
    int clicks = 0, wheels = 0;
};
} // namespace

TEST_F (HelpLayerTest, ATipShowsOnTheSixthTickOfRestAndOnlyOnce)
{
    restAway();
    EXPECT_EQ (ticksUntilShown (first), 6);
    EXPECT_EQ (shownTitle(), "Output Gain");

    // Resting on: it stays, nothing else happens.
    for (int i = 0; i < 10; ++i)
        tickAt (first);

    EXPECT_EQ (shownTitle(), "Output Gain");
    EXPECT_EQ (layer->shownIndex, 0);

    // Moving inside the control keeps it.
    tickAt (first + juce::Point<int> (5, 5));
    EXPECT_EQ (shownTitle(), "Output Gain");
}

TEST_F (HelpLayerTest, MovingOnSwitchesAtOnceAndAShortGapKeepsTheHelpGoing)
{
    restAway();
    ASSERT_EQ (ticksUntilShown (first), 6);

    tickAt (second);
    EXPECT_EQ (shownTitle(), "Bypass");

    // One tick off any control, then the next control: at once.
    tickAt (away);
    EXPECT_FALSE (layer->isTipShowing());
    EXPECT_EQ (ticksUntilShown (far), 0);
    EXPECT_EQ (shownTitle(), "Auto Gain");

    // Two ticks off still count as moving on; three make it wait the full rest again.
    tickAt (away);
    tickAt (away);
    EXPECT_EQ (ticksUntilShown (first), 0);

    restAway (3);
    EXPECT_EQ (ticksUntilShown (second), 6);
}

TEST_F (HelpLayerTest, AClickOrWheelHidesTheTipUntilTheNextControl)
{
    for (auto* counter : { &clicks, &wheels })
    {
        restAway();
        ASSERT_EQ (ticksUntilShown (first), 6);

        ++*counter;
        tickAt (first);
        EXPECT_FALSE (layer->isTipShowing());

        for (int i = 0; i < 12; ++i)
            tickAt (first);

        EXPECT_FALSE (layer->isTipShowing());

        tickAt (second);
        EXPECT_EQ (shownTitle(), "Bypass");
    }
}

TEST_F (HelpLayerTest, AHeldButtonOrAnUnfocusedWindowShowsNothing)
{
    restAway();
    ASSERT_EQ (ticksUntilShown (first), 6);

    // Entering a control with a button held clears the tip and starts nothing.
    tickAt (second, true);
    EXPECT_FALSE (layer->isTipShowing());
    EXPECT_EQ (layer->hoveredIndex, -1);

    for (int i = 0; i < 10; ++i)
        tickAt (second);

    EXPECT_FALSE (layer->isTipShowing());

    // The window losing the focus hides the tip; coming back waits the full rest again.
    restAway();
    ASSERT_EQ (ticksUntilShown (far), 6);
    tickAt (far, false, false);
    EXPECT_FALSE (layer->isTipShowing());
    EXPECT_EQ (layer->shownIndex, -1);
    restAway();
    EXPECT_EQ (ticksUntilShown (first), 6);
}

TEST_F (HelpLayerTest, UnknownAndBlindEntriesShowNothingVisible)
{
    restAway();
    EXPECT_EQ (ticksUntilShown (unknown, 12), -1);

    restAway();
    ASSERT_EQ (ticksUntilShown (blind), 6);
    EXPECT_TRUE (layer->tip.blind);
    EXPECT_FALSE (layer->tip.descriptionBox.isVisible());

    // The blind tip draws nothing at all.
    layer->tip.seeThroughWindow = true;
    juce::Image image (juce::Image::ARGB, layer->tip.getWidth(), layer->tip.getHeight(), true);
    {
        juce::Graphics g (image);
        layer->tip.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 0);

    // The next control's tip follows at once.
    tickAt (second);
    EXPECT_EQ (shownTitle(), "Bypass");
    EXPECT_FALSE (layer->tip.blind);
    EXPECT_TRUE (layer->tip.descriptionBox.isVisible());

    // An area that went away with a re-registration shows nothing.
    restAway();
    layer->clearHelpAreas();
    layer->hoveredIndex = 3;
    layer->showHelpForArea();
    EXPECT_FALSE (layer->isTipShowing());
}

TEST_F (HelpLayerTest, TheDescriptionWidthFollowsTheLayerWidthAndTheScale)
{
    const struct
    {
        float scale;
        int width, maxTipWidth, descriptionWidth;
    } cases[] = {
        { 1.0f, 650, 270, 252 },
        { 1.25f, 813, 338, 400 },
        { 1.5f, 975, 360, 513 },
    };

    for (const auto& c : cases)
    {
        layer->setScale (c.scale);
        layer->setBounds (0, 0, c.width, 500);
        EXPECT_EQ (layer->tip.maxTipWidth, c.maxTipWidth);

        // A new size takes down a tip laid out for the old one.
        EXPECT_FALSE (layer->isTipShowing());
        EXPECT_EQ (layer->tip.descriptionBox.getFont().getHeight(), std::floor (14.0f * c.scale + 0.5f));

        restAway();
        ASSERT_EQ (ticksUntilShown (far), 6);
        EXPECT_EQ (layer->tip.descriptionBox.getWidth(), c.descriptionWidth);

        // The text is measured at that width: more lines than a single one, no scroll bar.
        EXPECT_GT (layer->tip.descriptionBox.getHeight(), (int) (20 * c.scale));
        EXPECT_EQ (layer->tip.descriptionBox.getHeight(), layer->tip.descriptionBox.getTextHeight() + 2);
    }

    // An empty description still gets a bubble of the least width.
    layer->setScale (1.25f);
    layer->tip.setContent ({ 100, 100, 20, 20 }, 0, "Title", "");
    layer->tip.descriptionBox.setSize (10, layer->tip.descriptionBox.getHeight());
    EXPECT_EQ (layer->tip.placeTip().getWidth(), 225);
}

namespace
{
juce::Rectangle<int> placed (juce::Rectangle<int> area, int code, juce::Point<int> origin, juce::Rectangle<int> window,
                             juce::Point<int>* offset = nullptr)
{
    juce::Array<juce::Rectangle<int>> screen;
    screen.add ({ 0, 0, 1600, 1200 });
    const auto result = DynamicHelpTip::place (area, code, 200, 100, 14, origin, window, screen);

    if (offset != nullptr)
        *offset = result.arrowOffset;

    return result.bubble;
}
} // namespace

TEST (HelpTipPlacement, EachSideOnTheScreen)
{
    const juce::Point<int> origin (300, 200);
    const juce::Rectangle<int> window (300, 200, 650, 350), area (100, 100, 40, 20);
    const struct
    {
        int code;
        juce::Rectangle<int> bubble;
    } cases[] = {
        { 0, { 20, 134, 200, 100 } },   // below: centred, a gap under the area
        { 1, { -114, 60, 200, 100 } },  // left
        { 2, { 20, -13, 200, 100 } },   // above, one pixel closer than below
        { 3, { 154, 60, 200, 100 } },   // right
        { 4, { 20, 124, 200, 100 } },   // below the area's centre
        { 7, { 0, 0, 200, 100 } },      // unknown codes go to the corner
    };

    for (const auto& c : cases)
    {
        juce::Point<int> offset (9, 9);
        EXPECT_EQ (placed (area, c.code, origin, window, &offset), c.bubble) << c.code;
        EXPECT_EQ (offset, juce::Point<int>()) << c.code;
    }
}

TEST (HelpTipPlacement, AutomaticLooksAtTheAreaInsideItsWindowWhereverTheWindowIs)
{
    // The layer sits under a 28-pixel top bar's window frame; its window is far from the origin.
    const juce::Rectangle<int> window (700, 500, 650, 400);
    const juce::Point<int> origin (700, 500);

    const struct
    {
        juce::Rectangle<int> area;
        int expectedSide; // the code the automatic choice must agree with
    } cases[] = {
        { { 50, 100, 40, 40 }, 1 },   // near the left edge (x below 117): left
        { { 116, 300, 40, 40 }, 1 },
        { { 117, 300, 40, 40 }, 0 },  // middle band, lower half: below
        { { 300, 50, 40, 40 }, 2 },   // middle band, upper half: above
        { { 533, 50, 40, 40 }, 2 },
        { { 534, 300, 40, 40 }, 3 },  // near the right edge: right
        { { 600, 100, 40, 40 }, 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (placed (c.area, -1, origin, window), placed (c.area, c.expectedSide, origin, window)) << c.area.toString();

    // A layer lower in its window: its areas count from the window's top.
    const juce::Point<int> lower (700, 540);
    EXPECT_EQ (placed ({ 300, 170, 40, 20 }, -1, lower, window), placed ({ 300, 170, 40, 20 }, 0, lower, window));
    EXPECT_EQ (placed ({ 300, 150, 40, 20 }, -1, lower, window), placed ({ 300, 150, 40, 20 }, 2, lower, window));
}

TEST (HelpTipPlacement, AtTheScreenEdgesTheTipFlipsOrShifts)
{
    juce::Point<int> offset;

    // Right edge: a tip placed right of the area goes to its left.
    const juce::Rectangle<int> atRight (950, 300, 650, 350);
    EXPECT_EQ (placed ({ 600, 100, 40, 20 }, 3, atRight.getPosition(), atRight, &offset), juce::Rectangle<int> (386, 60, 200, 100));

    // Left edge: a tip placed left goes to the right.
    const juce::Rectangle<int> atLeft (0, 300, 650, 350);
    EXPECT_EQ (placed ({ 10, 100, 40, 20 }, 1, atLeft.getPosition(), atLeft, &offset), juce::Rectangle<int> (64, 60, 200, 100));

    // Bottom edge: below turns into above.
    const juce::Rectangle<int> atBottom (400, 850, 650, 350);
    EXPECT_EQ (placed ({ 300, 300, 40, 20 }, 0, atBottom.getPosition(), atBottom, &offset), juce::Rectangle<int> (220, 187, 200, 100));

    // Top edge: above turns into below, lowered by the overhang it had above.
    const juce::Rectangle<int> atTop (400, 0, 650, 350);
    EXPECT_EQ (placed ({ 300, 20, 40, 20 }, 2, atTop.getPosition(), atTop, &offset), juce::Rectangle<int> (220, 147, 200, 100));

    // Left edge with the tip below: shifted onto the screen, the arrow kept on the area.
    EXPECT_EQ (placed ({ 10, 100, 40, 20 }, 0, atLeft.getPosition(), atLeft, &offset), juce::Rectangle<int> (0, 134, 200, 100));
    EXPECT_EQ (offset, juce::Point<int> (70, 0));

    // Right of the area at the bottom-right corner: to the left, shifted by both overhangs.
    const juce::Rectangle<int> corner (950, 850, 650, 350);
    EXPECT_EQ (placed ({ 560, 320, 40, 20 }, 3, corner.getPosition(), corner, &offset), juce::Rectangle<int> (182, 250, 200, 100));
    EXPECT_EQ (offset, juce::Point<int> (-164, -30));
}

TEST (HelpTipPlacement, NearEveryScreenCornerTheTipIsWhollyOnTheScreenAndBesideTheArea)
{
    // Small areas right in the corners of windows in the corners of the screen, where a tip can
    // lie wholly beside the screen before it is flipped.
    const juce::Rectangle<int> screen (0, 0, 1600, 1200);
    const struct
    {
        const char* corner;
        juce::Rectangle<int> window;
        juce::Rectangle<int> area;
    } cases[] = {
        { "top left", { 0, 0, 650, 350 }, { 0, 0, 40, 20 } },
        { "top left, inset", { 0, 0, 650, 350 }, { 6, 9, 40, 20 } },
        { "top right", { 950, 0, 650, 350 }, { 610, 0, 40, 20 } },
        { "bottom left", { 0, 850, 650, 350 }, { 0, 330, 40, 20 } },
        { "bottom right", { 950, 850, 650, 350 }, { 610, 330, 40, 20 } },
        { "bottom right, tall area", { 950, 850, 650, 350 }, { 590, 200, 60, 150 } },
    };

    for (const auto& c : cases)
        for (int code : { -1, 0, 1, 2, 3 })
        {
            juce::Point<int> offset;
            const auto bubble = placed (c.area, code, c.window.getPosition(), c.window, &offset) + c.window.getPosition();
            const auto area = c.area + c.window.getPosition();
            EXPECT_TRUE (screen.contains (bubble)) << c.corner << ", placement " << code << ": " << bubble.toString();
            EXPECT_FALSE (bubble.intersects (area)) << c.corner << ", placement " << code << ": " << bubble.toString();
        }
}

TEST_F (HelpLayerTest, TheTipWindowSitsBesideTheAreaOnTheScreenAndPointsAtIt)
{
    // The layer inside a window away from the screen's origin.
    juce::Component window;
    window.setBounds (500, 400, 650, 350);
    window.addAndMakeVisible (*layer);

    restAway();
    ASSERT_EQ (ticksUntilShown (far), 6);

    const auto areaOnScreen = layer->localAreaToGlobal (juce::Rectangle<int> (400, 200, 50, 50));
    const auto tipOnScreen = layer->tip.getScreenBounds();

    // Above the area, the margin's edge just at the area's top, centred on it.
    EXPECT_EQ (tipOnScreen.getBottom(), areaOnScreen.getY() + 1);
    EXPECT_NEAR (tipOnScreen.getCentreX(), areaOnScreen.getCentreX(), 1);

    // The bubble is white with its arrow under it, towards the area; the margin beside the
    // arrow stays clear.
    juce::Image image (juce::Image::ARGB, tipOnScreen.getWidth(), tipOnScreen.getHeight(), true);
    {
        juce::Graphics g (image);
        layer->tip.paint (g);
    }

    const int w = image.getWidth(), h = image.getHeight();
    EXPECT_EQ (image.getPixelAt (w / 2, 30).getARGB(), 0xffffffff);
    EXPECT_EQ (image.getPixelAt (w / 2, h - 6).getARGB(), 0xffffffff);
    EXPECT_EQ (image.getPixelAt (w / 4, h - 6).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);

    // Title in black where it belongs.
    bool titleInk = false;
    for (int x = 24; x < 60; ++x)
        for (int y = 22; y < 42; ++y)
            titleInk = titleInk || image.getPixelAt (x, y).getBrightness() < 0.3f;

    EXPECT_TRUE (titleInk);

    if (screenshots::folder() != juce::File())
    {
        // The bubble with its description, as a compositing window system shows it.
        juce::Image shot (juce::Image::ARGB, w + 40, h + 40, true);
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff2a2c2f));
        g.setOrigin (20, 20);
        layer->tip.paintEntireComponent (g, true);
        screenshots::writePng (shot, screenshots::folder().getChildFile ("help-tip-bubble.png"));
    }

    // Without see-through windows the tip is a plain box a little away from the area, its
    // text in the same place within the box.
    layer->tip.seeThroughWindow = false;
    tickAt (far + juce::Point<int> (1, 1));
    const auto boxOnScreen = layer->tip.getScreenBounds();
    EXPECT_EQ (boxOnScreen.getBottom(), areaOnScreen.getY() - 9);
    EXPECT_EQ (boxOnScreen.getWidth(), tipOnScreen.getWidth() - 20);
    EXPECT_EQ (layer->tip.descriptionBox.getX(), 9 + 4);

    juce::Image box (juce::Image::ARGB, boxOnScreen.getWidth(), boxOnScreen.getHeight(), true);
    {
        juce::Graphics g (box);
        layer->tip.paint (g);
    }
    EXPECT_EQ (box.getPixelAt (3, 3).getARGB(), 0xffffffff);
    EXPECT_EQ (box.getPixelAt (0, 0).getARGB(), 0xff9a9a9a);

    window.removeChildComponent (layer.get());
}

TEST (HelpLayerPointer, APointerOverAnotherOfOurWindowsInFrontDoesNotCount)
{
    juce::Component editorWindow, dialog;
    editorWindow.setBounds (300, 200, 400, 300);
    editorWindow.addToDesktop (0);
    editorWindow.setVisible (true);
    dialog.setBounds (400, 250, 100, 100);
    dialog.addToDesktop (0);
    dialog.setAlwaysOnTop (true);
    dialog.setVisible (true);

    const struct
    {
        juce::Point<int> p;
        bool over;
    } cases[] = { { { 320, 220 }, true }, { { 450, 300 }, false }, { { 650, 450 }, true }, { { 100, 100 }, false } };

    for (const auto& c : cases)
        EXPECT_EQ (DynamicHelpOverlay::isPointerOverWindow (editorWindow, c.p), c.over) << c.p.toString();

    // Once the dialog is gone the controls beneath it have help again.
    dialog.setVisible (false);
    EXPECT_TRUE (DynamicHelpOverlay::isPointerOverWindow (editorWindow, { 450, 300 }));
}
