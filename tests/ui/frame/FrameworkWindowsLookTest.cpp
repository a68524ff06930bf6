// The framework's own windows (the Standalone's audio settings, file choosers) read well: the
// editor gives them the framework's scheme instead of the product's overlay colours, while the
// product's own dialog windows keep their look.

#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/WindowOverlay.h"

#include <gtest/gtest.h>

namespace
{
class FrameworkWindowsLookAndFeel : public editortest::SarnivoEditorTest
{
public:
    // Difference in perceived brightness, from 0 for equal colours to 1 for black against white.
    // The absolute value accepts light text on dark as well as dark on light.
    static float contrast (juce::Colour a, juce::Colour b) { return std::abs (a.getPerceivedBrightness() - b.getPerceivedBrightness()); }

    static juce::Component* desktopWindowNamed (const juce::String& name)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent (i)->getName() == name)
                return desktop.getComponent (i);

        return nullptr;
    }
};
} // namespace

TEST_F (FrameworkWindowsLookAndFeel, SettingsAndChooserWindowsTakeAReadableSchemeTheProductsDialogsKeepTheirs)
{
    editortest::ProductEditor editor (processor);
    // Without the thread, the windows are handled only by the ticks this test makes itself.
    editor.stopTimerThread();

    // As the Standalone opens its audio settings: a dialog of device lists and labels.
    struct DeviceSettings : juce::Component
    {
        // The size is needed because the dialog window fits itself to its content.
        DeviceSettings()
        {
            addAndMakeVisible (deviceList);
            setSize (400, 200);
        }

        juce::ComboBox deviceList;
    };
    auto* content = new DeviceSettings();
    juce::DialogWindow::LaunchOptions options;
    // Hands the component to the dialog; the raw pointer is still valid for reading the background
    // colour below.
    options.content.setOwned (content);
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.useNativeTitleBar = true;
    auto* settings = options.launchAsync();
    ASSERT_NE (settings, nullptr);

    // The dialog box only refers to the browser, so the browser is declared first and outlives it.
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, {}, nullptr, nullptr);
    juce::FileChooserDialogBox chooser ("Open", {}, browser, false, juce::Colours::lightgrey);
    chooser.addToDesktop();

    // Runs once both windows exist, because the checks below read the look each has after a tick.
    editor.onTimerTick();

    for (juce::Component* window : { (juce::Component*) settings, (juce::Component*) &chooser })
    {
        auto& look = window->getLookAndFeel();
        EXPECT_NE (&look, &editor.lookAndFeelOverlay) << window->getName();

        // Text is compared with the background the window really paints, not with the one its look
        // would suggest.
        const auto background = dynamic_cast<juce::ResizableWindow&> (*window).getBackgroundColour();
        EXPECT_GT (contrast (look.findColour (juce::Label::textColourId), background), 0.5f) << window->getName();
        EXPECT_GT (contrast (look.findColour (juce::ComboBox::textColourId), look.findColour (juce::ComboBox::backgroundColourId)), 0.5f)
            << window->getName();
        // File names against the path box background need only 0.3, a looser limit than the 0.5
        // above.
        EXPECT_GT (contrast (look.findColour (juce::DirectoryContentsDisplayComponent::textColourId),
                             look.findColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId)),
                   0.3f)
            << window->getName();
    }

    // The product's own dialog window keeps the product's look.
    auto* overlay = new WindowOverlay ("Empty dialog");
    overlay->setSize (300, 120);
    editor.showOverlay (overlay);
    editor.onTimerTick();
    ASSERT_NE (editor.getDialog(), nullptr);
    // Checked twice: the dialog is not classed as a framework window, and the look it uses is not
    // that object.
    EXPECT_FALSE (LookAndFeelFrameworkWindows::isFrameworkWindow (*editor.getDialog()));
    EXPECT_NE (&editor.getDialog()->getLookAndFeel(), &editor.lookAndFeelFrameworkWindows.get());

    editor.closeDialog();
    // The settings window and its content go while the editor still exists. The chooser, declared
    // after the editor, is also destroyed before it.
    delete settings;
}
