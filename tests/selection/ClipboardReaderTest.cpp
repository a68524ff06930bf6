// Pasting from the X clipboard on a real display: only the CLIPBOARD selection counts, never the
// primary selection, and a clipboard that cannot give a whole small text gives none. Another
// program on the display is played by a small X client of the test's own, on its own connection
// and thread. These tests run alone (see tests/CMakeLists.txt).

#include "core/ProductParameters.h"
#include "ui/frame/ClipboardReader.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <poll.h>
#include <thread>

using namespace editortest;

namespace
{
/** Another program that owns one selection and answers requests for it in its own way. */
class SelectionOwner
{
public:
    enum class Answer
    {
        text,      ///< the text as UTF-8, in one piece
        inPieces,  ///< announces an incremental (large) transfer
        never      ///< takes the request and never answers
    };

    SelectionOwner (const char* selectionName, const juce::String& textToServe, Answer answerToGive)
        : display (XOpenDisplay (nullptr)), text (textToServe.toStdString()), answer (answerToGive)
    {
        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        selection = XInternAtom (display, selectionName, False);
        XSetSelectionOwner (display, selection, window, CurrentTime);
        XSync (display, False);
        owns = XGetSelectionOwner (display, selection) == window;
        thread = std::thread ([this] { serve(); });
    }

    ~SelectionOwner()
    {
        stop = true;

        if (thread.joinable())
            thread.join();

        // Closing the connection leaves the selection without an owner.
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool owns = false;

private:
    void serve()
    {
        const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
        const auto incr = XInternAtom (display, "INCR", False);

        while (! stop)
        {
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            poll (&fd, 1, 10);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type != SelectionRequest || answer == Answer::never)
                    continue;

                const auto& request = event.xselectionrequest;
                XSelectionEvent reply {};
                reply.type = SelectionNotify;
                reply.display = display;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                reply.property = None;

                if (request.target == utf8 && request.property != None)
                {
                    if (answer == Answer::text)
                    {
                        XChangeProperty (display, request.requestor, request.property, utf8, 8, PropModeReplace,
                                         reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());
                    }
                    else
                    {
                        const long lowerBound = (long) text.size();
                        XChangeProperty (display, request.requestor, request.property, incr, 32, PropModeReplace,
                                         reinterpret_cast<const unsigned char*> (&lowerBound), 1);
                    }

                    reply.property = request.property;
                }

                XSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
                XFlush (display);
            }
        }
    }

    Display* const display;
    ::Window window = 0;
    Atom selection = None;
    const std::string text;
    const Answer answer;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** Leaves a selection without an owner, as when the program that copied has quit. */
void clearSelection (const char* selectionName)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XSetSelectionOwner (display, XInternAtom (display, selectionName, False), None, CurrentTime);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

class ClipboardReaderTest : public SarnivoEditorTest
{
public:
    ClipboardReaderTest()
    {
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();
    }

    ~ClipboardReaderTest() override { editor.reset(); }

    juce::String midGainText()
    {
        return processor.paramController.getParamManager().getParameter (ProductParams::midBandGainParam).getText();
    }

    static juce::String stateWithMidGain (const juce::String& gain)
    {
        return "<Ferrowin midBandGainParam=\"" + gain + "\"/>";
    }

    std::unique_ptr<BaseEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (ClipboardReaderTest, APasteReadsTheClipboardAloneAndOnlyAWholeSmallText)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "needs a display";

    const auto clipboardAtom = XInternAtom (display, "CLIPBOARD", False);
    const auto clipboardOwner = [display, clipboardAtom] { return XGetSelectionOwner (display, clipboardAtom); };

    // A state far over the limit: a valid element padded with blanks inside its tag.
    const auto large = "<Ferrowin" + juce::String::repeatedString (" ", 80 * 1024) + " midBandGainParam=\"6.0\"/>";

    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<SelectionOwner>()> clipboard;
        ClipboardReader::Outcome outcome;
        const char* midGain; // after the paste
    };

    const Case cases[] = {
        { "the clipboard's owner has quit",
          [] { clearSelection ("CLIPBOARD"); return nullptr; },
          ClipboardReader::Outcome::noOwner, "2.0" },
        { "a large text, sent in pieces",
          [] { return std::make_unique<SelectionOwner> ("CLIPBOARD", stateWithMidGain ("6.0"), SelectionOwner::Answer::inPieces); },
          ClipboardReader::Outcome::tooLarge, "2.0" },
        { "a text over the limit in one piece",
          [large] { return std::make_unique<SelectionOwner> ("CLIPBOARD", large, SelectionOwner::Answer::text); },
          ClipboardReader::Outcome::tooLarge, "2.0" },
        { "an owner that never answers",
          [] { return std::make_unique<SelectionOwner> ("CLIPBOARD", stateWithMidGain ("6.0"), SelectionOwner::Answer::never); },
          ClipboardReader::Outcome::unreadable, "2.0" },
        { "another program's state",
          [] { return std::make_unique<SelectionOwner> ("CLIPBOARD", stateWithMidGain ("6.0"), SelectionOwner::Answer::text); },
          ClipboardReader::Outcome::text, "6.0" },
        { "a state this editor copied",
          [this]
          {
              editor->pasteState (stateWithMidGain ("-4.5"));
              editor->copyStateToClipboard();
              editor->pasteState (stateWithMidGain ("2.0"));

              // The copy reaches the display with the framework's next request, as the key events
              // between a copy and a paste bring one.
              juce::Desktop::getMousePosition();
              return nullptr;
          },
          ClipboardReader::Outcome::text, "-4.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Other tests may share the display and take the clipboard meanwhile: a case they
        // disturbed is tried again.
        for (int attempt = 0;; ++attempt)
        {
            ASSERT_LT (attempt, 5) << "the clipboard was taken by another client on every attempt";

            // An earlier copy: its state stays in the primary selection, held by another program.
            const SelectionOwner primary ("PRIMARY", stateWithMidGain ("18.0"), SelectionOwner::Answer::text);
            ASSERT_TRUE (primary.owns);

            editor->pasteState (stateWithMidGain ("2.0"));
            ASSERT_EQ (midGainText(), "2.0");

            const auto owner = c.clipboard();
            const auto ownerBefore = clipboardOwner();

            const auto outcome = ClipboardReader::readText (64 * 1024).outcome;
            editor->pasteStateFromClipboard();

            if (clipboardOwner() != ownerBefore)
                continue;

            EXPECT_EQ (outcome, c.outcome);
            EXPECT_EQ (midGainText(), c.midGain);
            break;
        }
    }

    XCloseDisplay (display);
}
