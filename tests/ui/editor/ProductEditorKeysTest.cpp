// The copy and paste keys of the editor in a window of its own, as the Standalone shows it: they
// act wherever the keyboard focus was left by the user's last click, not only when it lies on a
// control that takes it.

#include "core/ProductParameters.h"
#include "ui/frame/BetterSlider.h"
#include "ui/frame/ClipboardReader.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/frame/FrequencyMagnitudeDisplay.h"
#include "ui/overlays/InfoBanner.h"

#include <gtest/gtest.h>

#include <functional>

// Batched with a file that reads the display through Xlib, whose event macro has this name.
#ifdef KeyPress
 #undef KeyPress
#endif

// The file's own names stay its own when it is compiled in a batch with others.
namespace productEditorKeysTest
{
using namespace editortest;

namespace
{
/** The first component of the type inside the component, depth first. */
template <typename Type>
Type* findInside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* deeper = findInside<Type> (*child))
            return deeper;
    }

    return nullptr;
}

class EditorKeysInAWindow : public SarnivoEditorTest
{
public:
    void SetUp() override
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&editor, true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        window.toFront (true);
        ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return editor.ticks > 8 && editor.isShowing(); }));
        pump (100);
    }

    void TearDown() override { window.setVisible (false); }

    /** A click as the mouse makes it, through the window's native side. */
    void click (juce::Component& target, juce::Point<int> at)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = peer->getComponent().getLocalPoint (&target, at).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys(), 0.0f, 0.0f, time + 50);
        pump (50);
    }

    /** Ctrl+V as the keyboard gives it to the window, with a state on the clipboard that sets
        the low band's gain: whether it was pasted. */
    bool pastedByKeys (double lowGain)
    {
        const auto state = "<Ferrowin lowBandGainParam=\"" + juce::String (lowGain, 1) + "\"/>";
        juce::SystemClipboard::copyTextToClipboard (state);

        // The display has taken the clipboard's new owner before the key asks it.
        if (! testenv::pumpMessagesUntil ([&state] { return ClipboardReader::readText (1000).text == state; }, 2000))
            return false;
        window.getPeer()->handleKeyPress (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, (juce::juce_wchar) 0x16));
        auto& gain = processor.paramController.getParamManager().getParameter (ProductParams::lowBandGainParam);
        return testenv::pumpMessagesUntil ([&gain, lowGain] { return gain.getValue() == lowGain; }, 1000);
    }

    ProductEditor editor { processor };
    juce::DocumentWindow window { "Ferrowin", juce::Colours::black, juce::DocumentWindow::closeButton, true };
};
} // namespace

TEST_F (EditorKeysInAWindow, CtrlVPastesWhereverTheLastClickLeftTheFocus)
{
    editor.stopTimerThread();

    // A notice over the top bar (a latency note, ...) goes first.
    if (editor.banner != nullptr)
    {
        editor.banner->getCloseButton().triggerClick();
        ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return editor.banner == nullptr; }));
    }

    // A point of the top bar where the editor itself lies, no control.
    juce::Point<int> background;

    for (int x = editor.copyBToAButton.getRight(); x < editor.getWidth() && background.isOrigin(); ++x)
        if (editor.getComponentAt (x, 3) == &editor)
            background = { x, 3 };

    auto* knob = findInside<BetterSlider> (editor);
    auto* display = findInside<FrequencyMagnitudeDisplay> (editor);
    ASSERT_FALSE (background.isOrigin());
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (display, nullptr);

    const struct
    {
        const char* what;
        std::function<void()> before;
    } cases[] = {
        { "the window just shown", [] {} },
        { "a click on the top bar's background", [&] { click (editor, background); } },
        { "a click on a knob", [&] { click (*knob, knob->getLocalBounds().getCentre()); } },
        { "a click on the display", [&] { click (*display, { display->getWidth() * 3 / 4, display->getHeight() - 4 }); } },
        { "the settings dialog closed",
          [&] {
              editor.settingsButton.triggerClick();
              ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return editor.getDialog() != nullptr; }));
              editor.getDialog()->closeButtonPressed();
              pump (50);
          } },
    };

    double gain = 1.0;

    for (const auto& c : cases)
    {
        c.before();
        EXPECT_TRUE (pastedByKeys (gain)) << "after " << c.what << ", the focus on "
                                          << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                                  ? juce::Component::getCurrentlyFocusedComponent()->getName()
                                                  : juce::String ("nothing"))
                                          << "; the clipboard reads \"" << ClipboardReader::readText (1000).text << "\"";
        gain += 1.0;
    }
}
} // namespace productEditorKeysTest
