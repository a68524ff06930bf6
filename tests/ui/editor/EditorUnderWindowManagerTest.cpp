// The editor in a window of its own on a display that a window manager runs: what the user sees
// after another window leaves, where the keys go when a name dialog opens, and where dialogs and
// notices open. The cases skip where no window manager runs; tests/ui/window-manager.sh runs them
// under one. The dialog window's own mapping is followed on a display without one.

#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/DialogTestSupport.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/TestDialog.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using namespace editortest;

/** A display connection of the test's own, another client than the editor's: it looks at the
    screen, lays windows over the editor and asks where the keyboard focus is. */
class Screen
{
public:
    Screen() : display (XOpenDisplay (nullptr)) {}

    ~Screen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Whether a window manager announces itself on the root window. */
    bool windowManagerRuns() const
    {
        if (display == nullptr)
            return false;

        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto status = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &count, &after, &data);
        const bool found = status == Success && type == XA_WINDOW && count == 1;

        if (data != nullptr)
            XFree (data);

        return found;
    }

    /** The colour on the screen at a point, as the user sees it. */
    juce::Colour pixelAt (juce::Point<int> point) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), point.x, point.y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        const auto pixel = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
    }

    /** A plain window of one colour over the area, as a menu or another program's window lies
        there; shown when this returns. */
    Window cover (juce::Rectangle<int> area, juce::Colour colour)
    {
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = colour.getARGB() & 0xffffff;
        const auto window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                           (unsigned) area.getWidth(), (unsigned) area.getHeight(), 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised (display, window);
        XSync (display, False);
        return window;
    }

    void remove (Window window)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    /** The window that has the keyboard focus. */
    Window focusWindow() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        return focus;
    }

    Display* const display;
};

bool sameColour (juce::Colour a, juce::Colour b)
{
    const auto near = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= 2; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue());
}

/** The product editor, its clock running, in a window with the window manager's frame. */
class EditorUnderWindowManager : public SarnivoEditorTest
{
public:
    void SetUp() override
    {
        if (! screen.windowManagerRuns())
            GTEST_SKIP() << "no window manager runs on this display (tests/ui/window-manager.sh starts one)";

        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&editor, true);
        window.setTopLeftPosition (60, 60);
        window.setVisible (true);
        window.toFront (true);

        // The opening curtain is gone after a few refreshes, and the first picture is on screen.
        ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return editor.ticks > 8 && editor.isShowing(); }));
        pump (300);
    }

    void TearDown() override { window.setVisible (false); }

    /** Points inside the editor, on the screen, spread over its area. */
    std::vector<juce::Point<int>> probePoints() const
    {
        const auto area = editor.getScreenBounds();
        std::vector<juce::Point<int>> points;

        for (auto fx : { 0.1f, 0.5f, 0.9f })
            for (auto fy : { 0.05f, 0.5f, 0.9f })
                points.push_back (area.getRelativePoint (fx, fy));

        return points;
    }

    Screen screen;
    ProductEditor editor { processor };
    juce::DocumentWindow window { "Ferrowin", juce::Colours::black, juce::DocumentWindow::closeButton, true };
};

//==============================================================================
TEST_F (EditorUnderWindowManager, AWindowThatClosesOverTheEditorLeavesTheEditorsPictureAtOnce)
{
    const auto points = probePoints();
    std::vector<juce::Colour> before;

    for (auto point : points)
        before.push_back (screen.pixelAt (point));

    const auto cover = juce::Colour (0xffff00ff);

    for (const auto& colour : before)
        ASSERT_FALSE (sameColour (colour, cover)) << "the editor itself shows the cover's colour at a probe";

    for (int round = 0; round < 3; ++round)
    {
        const auto window = screen.cover (editor.getScreenBounds().expanded (20), cover);
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return sameColour (screen.pixelAt (points[4]), cover); }));

        screen.remove (window);

        // A call that waits for the display server's answer, as drawing and pointer queries make
        // all the time, takes the uncovering's events off the connection before the loop looks.
        juce::Desktop::getInstance().getMousePosition();

        // Events left unread on the connection would keep the picture away for good; a slow build
        // on a busy machine only takes longer to paint it.
        testenv::pumpMessagesUntil ([&] {
            for (size_t i = 0; i < points.size(); ++i)
                if (! sameColour (screen.pixelAt (points[i]), before[i]))
                    return false;

            return true;
        }, 3000);

        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_TRUE (sameColour (screen.pixelAt (points[i]), before[i]))
                << "round " << round << ", probe at " << points[i].toString() << ": "
                << screen.pixelAt (points[i]).toDisplayString (false) << " instead of " << before[i].toDisplayString (false);
    }
}

//==============================================================================
/** Where a component lies on the screen as the display server has it (a scale of 1 between the
    framework's pixels and the screen's). */
juce::Rectangle<int> serverArea (Screen& screen, juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return {};

    const auto native = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto inPeer = peer->getComponent().getLocalArea (&component, component.getLocalBounds());
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (screen.display, native, DefaultRootWindow (screen.display), inPeer.getX(), inPeer.getY(), &x, &y, &child);
    return { x, y, inPeer.getWidth(), inPeer.getHeight() };
}

enum class WindowPlace
{
    centred,
    topLeftCorner,
    partlyOffTheRight,
    partlyOffTheLeft
};

struct DialogPlaceCase
{
    const char* name;
    float scale;
    WindowPlace place;
};

class DialogPlacesUnderWindowManager : public EditorUnderWindowManager,
                                       public ::testing::WithParamInterface<DialogPlaceCase>
{
public:
    juce::Rectangle<int> screenArea() const
    {
        return { 0, 0, DisplayWidth (screen.display, DefaultScreen (screen.display)),
                 DisplayHeight (screen.display, DefaultScreen (screen.display)) };
    }

    /** The editor at the case's scale, its window where the case puts it, settled there. */
    void placeWindow()
    {
        editor.setUIScale (GetParam().scale);
        const auto screen = screenArea();
        const auto size = window.getBounds().getWidth();

        switch (GetParam().place)
        {
            case WindowPlace::centred: window.setTopLeftPosition ((screen.getWidth() - size) / 2, (screen.getHeight() - window.getHeight()) / 2); break;
            case WindowPlace::topLeftCorner: window.setTopLeftPosition (0, 0); break;
            case WindowPlace::partlyOffTheRight: window.setTopLeftPosition (screen.getRight() - size / 2, 100); break;
            case WindowPlace::partlyOffTheLeft: window.setTopLeftPosition (-size / 2, 100); break;
        }

        pump (100);
        waitUntilSettled (editor);
    }

    /** Opens a dialog as the user does, and waits until the window manager has shown it. */
    SarnivoDialog* open (bool settings)
    {
        if (settings)
            editor.settingsButton.triggerClick();
        else
            SarnivoEditor::onMenuResult (2, &editor); // "Create user preset..."

        if (! testenv::pumpMessagesUntil ([this] { return editor.getDialog() != nullptr && editor.getDialog()->isShowing(); }))
            return nullptr;

        // The window manager takes a new window into a frame that it makes at the screen's corner
        // and then moves where the window asked to be: on a busy machine that can take longer than
        // a fixed wait. Where it stays is where the user sees it.
        waitUntilSettled (*editor.getDialog());
        return editor.getDialog();
    }

    /** Waits until the display server has had the window in one place for a while (at most 5 s). */
    void waitUntilSettled (juce::Component& window)
    {
        auto last = serverArea (screen, window);
        auto steadySince = juce::Time::getMillisecondCounter();

        testenv::pumpMessagesUntil ([&] {
            const auto now = serverArea (screen, window);

            if (now != last)
            {
                last = now;
                steadySince = juce::Time::getMillisecondCounter();
            }

            return juce::Time::getMillisecondCounter() - steadySince >= 300;
        }, 5000);
    }

    /** Where the dialog lies against the screen and the editor, as the user sees them. */
    void expectPlacedWell (SarnivoDialog& dialog, const std::string& what)
    {
        const auto shown = serverArea (screen, dialog);
        const auto ours = serverArea (screen, editor);
        const auto visible = ours.getIntersection (screenArea());

        EXPECT_TRUE (screenArea().contains (shown)) << what << ": the dialog at " << shown.toString() << " is not whole on the screen";
        EXPECT_GE (shown.getY(), ours.getY() + editor.topBarHeight)
            << what << ": the dialog at " << shown.toString() << " covers the top bar of the editor at " << ours.toString();
        EXPECT_TRUE (shown.getCentreX() >= visible.getX() && shown.getCentreX() <= visible.getRight() && shown.intersects (ours))
            << what << ": the dialog at " << shown.toString() << " is not over the editor at " << ours.toString();
    }
};

TEST_P (DialogPlacesUnderWindowManager, EveryDialogOpensOverTheEditorBelowItsTopBarWholeOnTheScreen)
{
    placeWindow();

    for (const bool settings : { true, false })
    {
        for (int opening = 1; opening <= 4; ++opening)
        {
            const auto what = std::string (settings ? "settings" : "create preset") + ", opening " + std::to_string (opening);
            auto* dialog = open (settings);
            ASSERT_NE (dialog, nullptr) << what;

            expectPlacedWell (*dialog, what);

            dialog->closeButtonPressed();
            ASSERT_EQ (editor.getDialog(), nullptr);
            pump (50);
        }
    }
}

TEST_P (DialogPlacesUnderWindowManager, ANoticeRaisedFromADialogIsOnTheScreenWhole)
{
    placeWindow();
    auto* dialog = open (true);
    ASSERT_NE (dialog, nullptr);

    // As a setting the settings dialog changed is refused.
    editor.showInfoBanner (juce::Colour (0xffff0000),
                           "Setting not saved: \"Ferrowin.settings\" stayed locked by another program for 2 seconds.", {}, 0,
                           false);
    pump (100);
    ASSERT_NE (editor.banner, nullptr);
    const auto shown = serverArea (screen, *editor.banner);

    EXPECT_TRUE (screenArea().contains (shown)) << "the notice at " << shown.toString() << " is cut off by the screen's edge";
    EXPECT_EQ (shown.getY(), serverArea (screen, editor).getY());
    EXPECT_FALSE (serverArea (screen, *dialog).intersects (shown)) << "the dialog covers the notice";

    // Moved back whole on the screen, the window shows the notice over its whole top bar.
    window.setTopLeftPosition (100, 100);
    pump (400);
    EXPECT_EQ (serverArea (screen, *editor.banner), serverArea (screen, editor).withHeight (editor.topBarHeight));
}

INSTANTIATE_TEST_SUITE_P (Places, DialogPlacesUnderWindowManager,
                          ::testing::Values (DialogPlaceCase { "Centred100", 1.0f, WindowPlace::centred },
                                             DialogPlaceCase { "Corner100", 1.0f, WindowPlace::topLeftCorner },
                                             DialogPlaceCase { "OffRight100", 1.0f, WindowPlace::partlyOffTheRight },
                                             DialogPlaceCase { "Centred125", 1.25f, WindowPlace::centred },
                                             DialogPlaceCase { "Corner125", 1.25f, WindowPlace::topLeftCorner },
                                             DialogPlaceCase { "OffLeft125", 1.25f, WindowPlace::partlyOffTheLeft },
                                             DialogPlaceCase { "Centred150", 1.5f, WindowPlace::centred },
                                             DialogPlaceCase { "Corner150", 1.5f, WindowPlace::topLeftCorner },
                                             DialogPlaceCase { "OffRight150", 1.5f, WindowPlace::partlyOffTheRight },
                                             DialogPlaceCase { "OffLeft150", 1.5f, WindowPlace::partlyOffTheLeft }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DialogWindow, IsMappedWhereItStaysAWindowManagerOrNot)
{
    // A window manager places a window as it is mapped: a move that follows may come too late for
    // it and be lost, leaving the dialog where it was first shown (the middle of the screen, away
    // from the editor). The display server's own account of the dialog's window: where it was
    // when it was mapped, and every move after. Without a window manager (the display's root
    // window is its parent) that account is exact.
    if (Screen().windowManagerRuns())
        GTEST_SKIP() << "a window manager takes the dialog's window into a frame of its own";

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);

    juce::Component editor;
    editor.addToDesktop (0);
    editor.setBounds (100, 80, 600, 300);
    editor.setVisible (true);

    auto dialog = SarnivoDialog::present (std::make_unique<TestDialog>(), 1.0f, &editor, 42);
    testenv::pumpMessagesUntil ([] { return false; }, 200);
    XSync (display, False);

    const auto own = (Window) (juce::pointer_sized_uint) dialog->getPeer()->getNativeHandle();
    juce::Point<int> at, atMap;
    bool mapped = false;
    juce::Array<juce::Point<int>> movesAfterMap;

    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == CreateNotify && event.xcreatewindow.window == own)
            at = { event.xcreatewindow.x, event.xcreatewindow.y };

        if (event.type == ConfigureNotify && event.xconfigure.window == own && juce::Point<int> (event.xconfigure.x, event.xconfigure.y) != at)
        {
            at = { event.xconfigure.x, event.xconfigure.y };

            if (mapped)
                movesAfterMap.add (at);
        }

        if (event.type == MapNotify && event.xmap.window == own && ! mapped)
        {
            mapped = true;
            atMap = at;
        }
    }

    XCloseDisplay (display);

    EXPECT_TRUE (mapped);
    EXPECT_EQ (atMap, dialog->getScreenPosition()) << "mapped at " << atMap.toString();
    EXPECT_TRUE (movesAfterMap.isEmpty()) << "moved to " << movesAfterMap[0].toString() << " after it was mapped";
    EXPECT_GE (dialog->getScreenY(), 80 + 42) << "below the editor's strip";
}

//==============================================================================
/** Whether the keys typed now reach the field: it has the framework's focus, inside a window that
    has the display's. */
bool fieldHasTheKeys (Screen& screen, SarnivoDialog& dialog, juce::TextEditor& field)
{
    auto* peer = dialog.getPeer();

    if (peer == nullptr || ! field.hasKeyboardFocus (false))
        return false;

    const auto focus = screen.focusWindow();
    const auto own = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    // The framework hands the display's focus to a key window inside its own.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (focus == own)
        return true;

    if (focus != 0 && focus != PointerRoot && XQueryTree (screen.display, focus, &root, &parent, &children, &count) != 0)
    {
        if (children != nullptr)
            XFree (children);

        return parent == own;
    }

    return false;
}

struct NameDialogCase
{
    const char* name;
    bool fromPresetMenu; // else from the editor's context menu
    int menuItem;
};

class NameDialogsUnderWindowManager : public EditorUnderWindowManager,
                                      public ::testing::WithParamInterface<NameDialogCase>
{
public:
    // How long a menu or a dialog may take to come up: a sanitized build on a busy machine makes
    // the first of a kind (its fonts, its pictures) take seconds.
    static constexpr int openingMs = FERROWIN_ANY_SANITIZER ? 30000 : 5000;

    /** Opens the menu as a click does and picks the item: the menu closes, hands the focus back
        to the window it came from, and the editor then opens the dialog. */
    void chooseFromMenu()
    {
        editor.presetBox.grabKeyboardFocus();

        if (GetParam().fromPresetMenu)
            editor.presetBox.mouseDown (controlevents::at (editor.presetBox, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
        else
            editor.buildContextMenu ({}).showMenuAsync (
                juce::PopupMenu::Options(),
                juce::ModalCallbackFunction::forComponent (SarnivoEditor::onMenuResult, static_cast<juce::Component*> (&editor)));

        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (menu, nullptr);
        ASSERT_TRUE (testenv::pumpMessagesUntil ([menu] { return menu->isShowing(); }, openingMs));
        pump (20);
        menu->exitModalState (GetParam().menuItem);
    }
};

TEST_P (NameDialogsUnderWindowManager, EveryOpeningHoldsTheKeyboardFocus)
{
    // A user preset is current, so that the overwrite/rename item is offered.
    auto& controller = processor.paramController;
    const auto slot = controller.findFreeUserPresetSlot();
    ASSERT_GE (slot, 0);
    ASSERT_TRUE (controller.saveAsUserPreset (slot, "Focus test"));
    pump (50);

    for (int opening = 1; opening <= 20; ++opening)
    {
        chooseFromMenu();
        ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return editor.getDialog() != nullptr; }, openingMs))
            << GetParam().name << ", opening " << opening << " of 20: no dialog came";

        auto* dialog = editor.getDialog();
        auto& field = dialogtest::findNameField (*dialog->getContentComponent());

        EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return fieldHasTheKeys (screen, *dialog, field); }, 3000))
            << GetParam().name << ", opening " << opening << " of 20: the field never had the keyboard focus";

        // What happens around the opening (the menu's window going, its window coming to the
        // front) has settled by now: the focus is still there.
        pump (250);
        EXPECT_TRUE (fieldHasTheKeys (screen, *dialog, field))
            << GetParam().name << ", opening " << opening << " of 20: the field lost the keyboard focus";

        // Closed as the user closes it.
        dialog->closeButtonPressed();
        ASSERT_EQ (editor.getDialog(), nullptr);
        pump (50);
    }
}

INSTANTIATE_TEST_SUITE_P (Dialogs, NameDialogsUnderWindowManager,
                          ::testing::Values (NameDialogCase { "CreatePreset", true, 2 },
                                             NameDialogCase { "OverwriteOrRename", true, 3 },
                                             NameDialogCase { "InstanceName", false, 99 },
                                             NameDialogCase { "ShareState", true, 7 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
