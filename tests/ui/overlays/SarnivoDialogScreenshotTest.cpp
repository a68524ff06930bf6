#include "TestDialog.h"

#include "support/Screenshots.h"
#include "support/TestEnvironment.h"
#include "ui/overlays/SarnivoDialog.h"

#include <gtest/gtest.h>

namespace
{
// Lets the X server map and the window paint itself; only for pictures, never for a check.
using testenv::pumpMessagesFor;

/** The whole screen as the X server shows it, cropped around the area; an invalid image when
    the screen cannot be captured. */
juce::Image captureScreenAround (juce::Rectangle<int> area, const juce::File& scratch)
{
    if (juce::String error; ! screenshots::captureScreen (scratch, error))
        return {};

    const auto screen = juce::ImageFileFormat::loadFrom (scratch);
    scratch.deleteFile();
    if (!screen.isValid())
        return {};

    return screen.getClippedImage (area.getIntersection (screen.getBounds()));
}
} // namespace

// An empty dialog window as the editor presents it, once drawn into an image by the framework and
// once as the X server shows it on screen.
TEST (SarnivoDialogScreenshots, EmptyDialogAtEachScale)
{
    const auto folder = screenshots::folder();
    if (folder == juce::File())
        GTEST_SKIP() << "FERROWIN_SCREENSHOT_DIR is not set";
    ASSERT_TRUE (folder.createDirectory());

    // The editor installs its overlay look as the default one, which draws the title bar.
    LookAndFeelOverlay defaultLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);

    for (const auto scale : {1.0f, 1.5f})
    {
        SCOPED_TRACE (scale);
        defaultLook.setScale (scale);

        auto dialog = SarnivoDialog::present (std::make_unique<TestDialog> ("Save preset"), scale, nullptr);
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&dialog] { return dialog->isShowing(); }));
        pumpMessagesFor (400);

        const auto name = "sarnivo-dialog-" + juce::String (juce::roundToInt (scale * 100.0f));

        EXPECT_TRUE (screenshots::writePng (dialog->createComponentSnapshot (dialog->getLocalBounds()),
                                            folder.getChildFile (name + ".png")));

        const auto onScreen = captureScreenAround (dialog->getScreenBounds().expanded (24),
                                                   folder.getChildFile (name + "-screen-full.png"));
        ASSERT_TRUE (onScreen.isValid()) << "no screen capture (ImageMagick's import)";
        EXPECT_TRUE (screenshots::writePng (onScreen, folder.getChildFile (name + "-screen.png")));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
