/*
 * Checks the window put around an overlay: its native style flags, its title bar and border at
 * several scales, where it is placed over the editor, and how a close reaches its listeners. Tests
 * that need a real window present a TestDialog and own the returned window, while a raw pointer
 * reads the overlay inside it, so resetting the owner ends the use of both. Tests of scale or
 * listener order build the window off the desktop. Button clicks and overlay messages travel
 * through the message queue, so those tests run the message loop before they compare.
 */
#include "DialogTestSupport.h"
#include "TestDialog.h"

#include "support/TestEnvironment.h"
#include "ui/overlays/SarnivoDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The file's own names stay its own when it is compiled in a batch with others.
namespace sarnivoDialogTest
{

namespace
{
using Peer = juce::ComponentPeer;

/** Presents a fresh test dialog; the overlay pointer stays valid while the window lives. */
std::unique_ptr<SarnivoDialog>
presentTestDialog (float scale, TestDialog*& overlay, juce::Component* centreAround = nullptr)
{
    auto content = std::make_unique<TestDialog>();
    // The pointer is taken before the move, which leaves content null. From then on the dialog
    // owns the overlay, and the pointer dangles once the returned window is destroyed.
    overlay = content.get();
    return SarnivoDialog::present (std::move (content), scale, centreAround);
}

using dialogtest::deliverPostedMessages;

/** Everything an overlay broadcasts. */
struct MessageRecorder : juce::ChangeListener, juce::ActionListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    void actionListenerCallback (const juce::String& message) override { actions.add (message); }

    // Counts deliveries, not sends: change messages sent before the loop runs are merged into one
    // callback. A zero after delivery still means that none was sent.
    int changes = 0;
    juce::StringArray actions;
};

// Writes its own name into a log shared by several listeners, so a single vector shows who was
// called and in what order.
struct RecordingListener : SarnivoDialog::Listener
{
    RecordingListener (std::string listenerName, std::vector<std::string>& callLog)
        : name (std::move (listenerName))
        , calls (callLog)
    {
    }

    void dialogClosed (SarnivoDialog*) override
    {
        // Logged before onClosed runs, because onClosed may delete the dialog or take listeners
        // off it. The call is then on record whatever the callback does.
        calls.push_back (name);
        if (onClosed)
            onClosed();
    }

    std::string name;
    // A reference, so the log has to outlive the listener; the tests declare the vector first.
    std::vector<std::string>& calls;
    // May stay empty. When set, it runs inside the dialog's own round of notifications, which is
    // what makes deleting or removing from it worth testing.
    std::function<void()> onClosed;
};
} // namespace

TEST (SarnivoDialog, NeverAsksForATaskBarEntry)
{
    using DW = juce::DocumentWindow;

    const struct
    {
        bool nativeTitleBar, dropShadow, resizable;
        int buttons;
        // The complete flag word, not single bits: a task-bar flag fails the row, and so does any
        // other flag that was not asked for.
        int expectedFlags;
    } cases[] = {
        // As every dialog is presented.
        {false, true, false, DW::closeButton, Peer::windowHasDropShadow | Peer::windowHasCloseButton},
        {true,
         true,
         true,
         DW::allButtons,
         Peer::windowHasDropShadow | Peer::windowHasTitleBar | Peer::windowIsResizable | Peer::windowHasMinimiseButton |
             Peer::windowHasMaximiseButton | Peer::windowHasCloseButton},
        // Resizable only through a native title bar.
        {false, false, true, DW::minimiseButton, Peer::windowHasMinimiseButton},
        {true, false, false, 0, Peer::windowHasTitleBar},
    };

    for (const auto& c : cases)
    {
        // With false as the last argument the window stays off the desktop, so the setters below
        // change its answer without a native window being made anew each time.
        SarnivoDialog dialog ("Flags", juce::Colour (0xffeeeeee), c.buttons, false);
        dialog.setUsingNativeTitleBar (c.nativeTitleBar);
        dialog.setDropShadowEnabled (c.dropShadow);
        // The second argument declines a resizer in the bottom-right corner; the row is about the
        // window style alone.
        dialog.setResizable (c.resizable, false);

        EXPECT_EQ (dialog.getDesktopWindowStyleFlags(), c.expectedFlags)
            << c.nativeTitleBar << c.dropShadow << c.resizable << " buttons " << c.buttons;
    }

    // The native window made while the window is constructed has no task-bar entry either.
    SarnivoDialog onDesktop ("Flags", juce::Colour (0xffeeeeee), DW::closeButton, true);
    // A virtual call made in a base class constructor does not reach a derived override, so a
    // window created that early may have other flags than the finished object reports. The native
    // window itself is therefore asked.
    auto* peer = onDesktop.getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (peer->getStyleFlags() & Peer::windowAppearsOnTaskbar, 0);

    TestDialog* overlay = nullptr;
    auto presented = presentTestDialog (1.0f, overlay);
    ASSERT_NE (presented->getPeer(), nullptr);
    // The same flags as in the first row of the table, now read from the native window instead of
    // computed by the dialog.
    EXPECT_EQ (presented->getPeer()->getStyleFlags(), Peer::windowHasDropShadow | Peer::windowHasCloseButton);
}

TEST (SarnivoDialog, PresentsTheOverlayBelowATitleBarOfTheScale)
{
    const struct
    {
        float scale;
        // Thirty pixels times the scale, as a whole number: 30 * 1.25 = 37.5 is expected as 38,
        // and 30 * 1.5 is exactly 45.
        int titleBarHeight;
    } cases[] = {{1.0f, 30}, {1.25f, 38}, {1.5f, 45}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);

        TestDialog* overlay = nullptr;
        auto dialog = presentTestDialog (c.scale, overlay);

        EXPECT_EQ (dialog->getName(), "Test dialog");
        EXPECT_EQ (dialog->getContentComponent(), overlay);
        EXPECT_FLOAT_EQ (dialog->getScale(), c.scale);
        EXPECT_FLOAT_EQ (overlay->getScale(), c.scale);
        EXPECT_EQ (dialog->getTitleBarHeight(), c.titleBarHeight);

        // The content sits in a one-pixel border below the title bar.
        EXPECT_EQ (dialog->getWidth(), overlay->getWidth() + 2);
        // Two border pixels and the title bar come on top of the content: at scale 1.25 the window
        // is 38 + 2 = 40 pixels higher than its overlay.
        EXPECT_EQ (dialog->getHeight(), overlay->getHeight() + c.titleBarHeight + 2);
        EXPECT_EQ (overlay->getBoundsInParent().getPosition(), juce::Point<int> (1, c.titleBarHeight + 1));

        EXPECT_EQ (dialog->findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xffeeeeee));
        EXPECT_NE (dialog->getCloseButton(), nullptr);
        EXPECT_EQ (dialog->getMinimiseButton(), nullptr);
        EXPECT_EQ (dialog->getMaximiseButton(), nullptr);
        EXPECT_FALSE (dialog->isResizable());
        EXPECT_FALSE (dialog->isUsingNativeTitleBar());
        EXPECT_TRUE (dialog->isDropShadowEnabled());
        EXPECT_TRUE (dialog->isOpaque());
        EXPECT_TRUE (dialog->isAlwaysOnTop());
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_TRUE (dialog->isOnDesktop());
        // The argument false asks whether the dialog is modal at all, not whether it is the
        // foremost modal component.
        EXPECT_TRUE (dialog->isCurrentlyModal (false));
        EXPECT_NE (overlay->getCachedComponentImage(), nullptr);

        // A new interface scale while the window is open: the window, then its content.
        const auto other = c.scale == 1.5f ? 1.0f : 1.5f;
        // Each row moves to a scale other than its own, since a repeated scale is not applied
        // again. The title bar has to follow this call.
        dialog->setScale (other);
        // Window and overlay are told separately. The sums below hold only if the window has ended
        // up fitted around the overlay's new size.
        overlay->setScale (other);
        EXPECT_EQ (dialog->getTitleBarHeight(), other == 1.5f ? 45 : 30);
        EXPECT_EQ (dialog->getWidth(), overlay->getWidth() + 2);
        EXPECT_EQ (dialog->getHeight(), overlay->getHeight() + dialog->getTitleBarHeight() + 2);
    }
}

TEST (SarnivoDialog, IsCentredAroundTheEditorWithItsTopBelowTheEditorsStrip)
{
    juce::Component editor;
    editor.addToDesktop (0);
    editor.setVisible (true);
    // The usable area ends 12 pixels inside the monitor on each side, so the last row expects the
    // dialog's bottom edge there and not at the screen's edge.
    const auto display = editor.getParentMonitorArea().reduced (12, 12);

    // The test dialog at 100% is 232 pixels high.
    const struct
    {
        const char* what;
        juce::Rectangle<int> editorBounds;
        // Height of the band at the editor's top that the dialog should leave uncovered, as long
        // as the display has room below it.
        int strip;
        // The centred top is the editor's middle less half of 232: 80 + 300 - 116 = 264, well
        // below a strip ending at 108. In the third row 80 + 150 - 116 = 114 would cover a strip
        // ending at 122, so 122 wins. In the last row the strip ends 100 pixels above the
        // display's bottom, too little for 232, so the display wins over the strip.
        int expectedTop;
    } cases[] = {
        { "no strip", { 100, 80, 900, 600 }, 0, 80 + 300 - 116 },
        { "clear of the strip when centred", { 100, 80, 900, 600 }, 28, 80 + 300 - 116 },
        { "moved below the strip", { 100, 80, 600, 300 }, 42, 80 + 42 },
        { "no room below the strip on the display", { 100, display.getBottom() - 300, 600, 300 }, 200,
          display.getBottom() - 232 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.setBounds (c.editorBounds);

        auto dialog = SarnivoDialog::present (std::make_unique<TestDialog>(), 1.0f, &editor, c.strip);
        const auto bounds = dialog->getScreenBounds();

        // The expected tops are worked out from this height, so with another one the comparisons
        // below would say nothing and the test stops here.
        ASSERT_EQ (bounds.getHeight(), 232);
        EXPECT_EQ (bounds.getY(), c.expectedTop);
        // One pixel of tolerance, as halving an odd width loses half a pixel.
        EXPECT_NEAR (bounds.getCentreX(), editor.getScreenBounds().getCentreX(), 1);
    }
}

TEST (SarnivoDialog, AMoveThatIsNotTheUsersGoesBackWhereTheDialogWasPlaced)
{
    // As a window manager frames the window, the framework can take the frame's first place (the
    // screen's corner) as the window's and move it there. A press on the window (to drag it by its
    // title bar) makes any place after it the user's.
    juce::Component editor;
    editor.addToDesktop (0);
    editor.setBounds (100, 80, 900, 600);
    editor.setVisible (true);

    for (const bool userPressed : { false, true })
    {
        SCOPED_TRACE (userPressed ? "after a press on the window" : "no press");
        auto dialog = SarnivoDialog::present (std::make_unique<TestDialog>(), 1.0f, &editor, 28);
        const auto placed = dialog->getPosition();
        // The move below goes to (0, 0), so a dialog already placed there could not show whether
        // it came back.
        ASSERT_NE (placed, juce::Point<int> (0, 0));

        if (userPressed)
        {
            const auto now = juce::Time::getCurrentTime();
            auto& source = *juce::Desktop::getInstance().getMouseSource (0);
            const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
            // One left press at (10, 10) in the window, not yet dragged. It is handed straight to
            // mouseDown, so no pointer has to move on the real display.
            const juce::MouseEvent press (source, { 10.0f, 10.0f }, leftButton, juce::MouseInputSource::defaultPressure, 0.0f,
                                          0.0f, 0.0f, 0.0f, dialog.get(), dialog.get(), now, { 10.0f, 10.0f }, now, 1, false);
            dialog->mouseDown (press);
        }

        // The same call stands for the framework's move and for the user's drag. What tells them
        // apart is whether a press came before it.
        dialog->setTopLeftPosition (0, 0);
        const auto expected = userPressed ? juce::Point<int> (0, 0) : placed;

        // Back within a few of the window's clock ticks; a busy machine only takes longer.
        if (! userPressed)
            testenv::pumpMessagesUntil ([&] { return dialog->getPosition() == expected; }, 1500);

        // The condition is never true, so this simply runs the loop for 200 ms. In the pressed
        // case that gives a wrong return time to show; in the other it shows that the dialog stays
        // where it went back to.
        testenv::pumpMessagesUntil ([] { return false; }, 200);

        EXPECT_EQ (dialog->getPosition(), expected);
    }
}

TEST (SarnivoDialog, StaysWholeOnTheDisplayOverThePartOfTheEditorOnIt)
{
    // A display of 1000 x 800; a dialog of 300 x 200; the editor's strip 40 high.
    const juce::Rectangle<int> display (0, 0, 1000, 800);
    const juce::Point<int> size (300, 200);

    const struct
    {
        const char* what;
        juce::Rectangle<int> editor;
        // Worked out from the part of the editor on the display. For the editor from x = 700 to
        // 1300 that part ends at 1000, its middle is 850, and 850 - 150 = 700. For the one
        // starting at 950 the middle is 975, and 975 - 150 = 825 is pulled back to 1000 - 300 =
        // 700. At the corner, 125 - 100 = 25 lies above the strip's end, so y becomes 40.
        juce::Point<int> expected;
    } cases[] = {
        { "on the display", { 100, 100, 600, 400 }, { 250, 200 } },
        { "at the corner, centred below the strip", { 0, 0, 600, 250 }, { 150, 40 } },
        { "half off the right edge: over the half on it", { 700, 100, 600, 400 }, { 700, 200 } },
        { "half off the left edge", { -300, 100, 600, 400 }, { 0, 200 } },
        { "mostly off the right edge: whole on the display", { 950, 100, 600, 400 }, { 700, 200 } },
        { "no room below the strip: whole on the display", { 100, 700, 600, 400 }, { 250, 600 } },
        { "larger than the display: its top-left corner on it", { -50, -50, 1200, 1000 }, { 350, 300 } },
    };

    // The second argument is the y at which the strip ends, in the display's coordinates, not the
    // strip's height.
    for (const auto& c : cases)
        EXPECT_EQ (SarnivoDialog::placeWithin (c.editor, c.editor.getY() + 40, display, size), c.expected) << c.what;

    // No place fits: lining up the far edges would give (-200, -100). The top-left corner wins,
    // which keeps the start of the title bar in view.
    EXPECT_EQ (SarnivoDialog::placeWithin ({ 0, 0, 100, 100 }, 0, display, { 1200, 900 }), juce::Point<int> (0, 0))
        << "a dialog larger than the display";
}

TEST (SarnivoDialog, OnlyAChangedScaleIsApplied)
{
    SarnivoDialog dialog ("Scale", juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton, false);
    // NaN stands for no scale given yet. It equals no number, so the first setScale cannot be
    // mistaken for a repeat.
    EXPECT_TRUE (std::isnan (dialog.getScale()));

    dialog.setScale (1.25f);
    EXPECT_EQ (dialog.getTitleBarHeight(), 38);

    // Marks the title bar so that a repeated scale shows whether it was applied again.
    dialog.setTitleBarHeight (10);
    // The mark of 10 survives, so an equal scale returns before it touches the title bar.
    dialog.setScale (1.25f);
    EXPECT_EQ (dialog.getTitleBarHeight(), 10);

    dialog.setScale (1.5f);
    EXPECT_EQ (dialog.getTitleBarHeight(), 45);

    // A NaN is never equal, not even to itself.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    dialog.setScale (nan);
    dialog.setTitleBarHeight (10);
    dialog.setScale (nan);
    // The second NaN was applied too, as the mark of 10 is gone; a title bar computed from NaN
    // gets the height 0.
    EXPECT_EQ (dialog.getTitleBarHeight(), 0);
    EXPECT_TRUE (std::isnan (dialog.getScale()));

    // The first scale is applied even when it equals the one a fresh window would have.
    SarnivoDialog fresh ("Scale", juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton, false);
    // Without the mark, a skipped first call could pass unnoticed if the fresh window already had
    // a title bar of 30.
    fresh.setTitleBarHeight (10);
    fresh.setScale (1.0f);
    EXPECT_EQ (fresh.getTitleBarHeight(), 30);
}

TEST (SarnivoDialog, CloseTellsTheListenersLastRegisteredFirstUntilTheDialogIsGone)
{
    enum class Then
    {
        nothing,
        deleteDialog,
        removeEarlier,
        removeItself,
    };

    const struct
    {
        const char* what;
        Then laterDoes;
        bool registerEarlierTwice;
        // Registering the earlier listener again adds no second call and does not move it to the
        // front, so the last row expects the same as the first.
        std::vector<std::string> expectedCalls;
    } cases[] = {
        {"both keep the dialog", Then::nothing, false, {"later", "earlier"}},
        {"the later deletes it", Then::deleteDialog, false, {"later"}},
        {"the later removes the earlier", Then::removeEarlier, false, {"later"}},
        {"the later removes itself", Then::removeItself, false, {"later", "earlier"}},
        {"the earlier registered twice", Then::nothing, true, {"later", "earlier"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        auto dialog = std::make_unique<SarnivoDialog> (
            "Close", juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton, false);
        std::vector<std::string> calls;
        RecordingListener earlier ("earlier", calls);
        RecordingListener later ("later", calls);

        dialog->addListener (&earlier);
        dialog->addListener (&later);
        if (c.registerEarlierTwice)
            dialog->addListener (&earlier);

        switch (c.laterDoes)
        {
            case Then::nothing:
                break;
            case Then::deleteDialog:
                // Destroys the dialog in the middle of its own notifications. The round has to end
                // there without reading the listener list again, so the earlier listener is not
                // called.
                later.onClosed = [&dialog] { dialog.reset(); };
                break;
            case Then::removeEarlier:
                // Takes away a listener whose turn is still to come, so it must not be called from
                // a list copied before the round.
                later.onClosed = [&dialog, &earlier] { dialog->removeListener (&earlier); };
                break;
            case Then::removeItself:
                // The entry being called disappears from the list, and the next one must not be
                // skipped because of it.
                later.onClosed = [&dialog, &later] { dialog->removeListener (&later); };
                break;
        }

        // The dialog may be gone when this returns, so the check after it reads the log alone.
        dialog->closeButtonPressed();
        EXPECT_EQ (calls, c.expectedCalls);
    }
}

TEST (SarnivoDialog, TheCloseButtonReachesTheEditorWhichDeletesTheDialogAndItsOverlay)
{
    TestDialog* overlay = nullptr;
    auto dialog = presentTestDialog (1.0f, overlay);

    bool overlayDeleted = false;
    // The overlay pointer dangles once the dialog is deleted, so its end is noted by the overlay
    // itself, in a local that outlives it.
    overlay->onDestruction = [&overlayDeleted] { overlayDeleted = true; };

    std::vector<std::string> calls;
    RecordingListener editor ("editor", calls);
    editor.onClosed = [&dialog] { dialog.reset(); };
    dialog->addListener (&editor);

    ASSERT_NE (dialog->getCloseButton(), nullptr);
    juce::Component::SafePointer<juce::Button> clicked (dialog->getCloseButton());
    clicked->triggerClick();

    // The click comes through the message queue; a display server shared with other windows'
    // tests can hold it up for seconds. A title bar made anew meanwhile (the window's look taken
    // again as the display server tells of a change) drops the click with its old button: the
    // new one is clicked as a user would.
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&dialog, &clicked] {
        // Asked first, since the listener's reset leaves the pointer null and the rest of the
        // condition reads through it.
        if (dialog == nullptr)
            return true;

        if (clicked == nullptr && dialog->getCloseButton() != nullptr)
        {
            clicked = dialog->getCloseButton();
            clicked->triggerClick();
        }

        return false;
    }, 20000));

    // One entry exactly: a click repeated on a new button must not report the close twice.
    EXPECT_EQ (calls, std::vector<std::string>{"editor"});
    EXPECT_TRUE (overlayDeleted);
}

TEST (SarnivoDialog, APressOnThePresentedDialogNeitherClosesItNorSendsAMessage)
{
    TestDialog* overlay = nullptr;
    auto dialog = presentTestDialog (1.0f, overlay);
    auto* peer = dialog->getPeer();
    ASSERT_NE (peer, nullptr);

    MessageRecorder recorder;
    overlay->addChangeListener (&recorder);
    overlay->addActionListener (&recorder);
    std::vector<std::string> calls;
    RecordingListener editor ("editor", calls);
    dialog->addListener (&editor);

    const auto size = dialog->getBounds().getWidth();
    // Points in the overlay's own coordinates. Its height at scale 1 is 232 - 30 - 2 = 200, so y =
    // 199 is its last row.
    for (const auto point :
         {juce::Point<int> (0, 0), juce::Point<int> (211, 2), juce::Point<int> (211, 100), juce::Point<int> (421, 199)})
    {
        // The native window takes positions in the window's coordinates: the overlay's (0, 0)
        // becomes (1, 31), past the border and the title bar.
        const auto inWindow = dialog->getLocalPoint (overlay, point).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                inWindow,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                now);
        // No button in the modifiers means the release; with the press above it makes a whole
        // click at the same point.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                inWindow,
                                juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                now + 1);
    }

    // Change and action messages are posted, so the zero counts prove something only after the
    // queue has been delivered.
    deliverPostedMessages();
    EXPECT_EQ (recorder.changes, 0);
    EXPECT_TRUE (recorder.actions.isEmpty());
    EXPECT_TRUE (calls.empty());
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getContentComponent(), overlay);
    EXPECT_EQ (dialog->getBounds().getWidth(), size);

    // The recorder is declared after the dialog and so destroyed before it. It is taken off here
    // so the overlay does not keep a dangling listener.
    overlay->removeChangeListener (&recorder);
    overlay->removeActionListener (&recorder);
}

TEST (SarnivoDialog, ClosingDismissesAMenuOpenedFromTheDialogBeforeTheDialogGoes)
{
    // Declared before the dialog so that it is destroyed after it: the overlay takes it as a child
    // but does not own it.
    juce::ComboBox choice;
    choice.addItemList ({"100 %", "125 %", "150 %"}, 1);
    choice.setSelectedId (1);

    TestDialog* overlay = nullptr;
    auto dialog = presentTestDialog (1.0f, overlay);
    choice.setBounds (20, 40, 160, 24);
    overlay->addAndMakeVisible (choice);

    auto& desktop = juce::Desktop::getInstance();
    // The menu opens as a desktop window of its own, with no handle given to the caller. It is
    // found as the visible window that was not in this list.
    juce::Array<juce::Component*> windowsBefore;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        windowsBefore.add (desktop.getComponent (i));

    choice.showPopup();

    juce::Component::SafePointer<juce::Component> menu;
    ASSERT_TRUE (testenv::pumpMessagesUntil (
        [&]
        {
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = desktop.getComponent (i); !windowsBefore.contains (window) && window->isVisible())
                    menu = window;
            return menu != nullptr;
        }));

    // Starts as true, so the check also fails if the overlay's destruction is never reported.
    bool menuShownWhileTheOverlayWent = true;
    // A menu already deleted and one merely hidden both count as dismissed; the SafePointer turns
    // null in the first case.
    overlay->onDestruction = [&] { menuShownWhileTheOverlayWent = menu != nullptr && menu->isVisible(); };

    dialog.reset();
    EXPECT_FALSE (menuShownWhileTheOverlayWent);

    // Runs what the dismissed menu may have left in the queue while the combo box still exists,
    // and not in a later test.
    deliverPostedMessages();
}
} // namespace sarnivoDialogTest
