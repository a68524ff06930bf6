// The built VST3's editor, opened by a host after a program change, shows the program's values:
// it looks exactly like the editor of a second instance that was given the same state, and
// clearly unlike the editor of a fresh one.

#include "HostedPlugin.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    testenv::pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, milliseconds + 1000);
}

/** The hosted editor as the screen shows it, opened in a window of its own, always on top. Other
    tests show their windows near the screen's top-left corner, its centre or its bottom-right
    corner meanwhile: this one sits at the top right. */
juce::Image captureEditor (juce::AudioPluginInstance& plugin, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        error = "no editor";
        return {};
    }

    juce::Image picture;
    {
        const hosting::EditorWindow window (*editor, { 920, 10 }, true);

        // The opening curtain is gone after a few refreshes.
        pumpMessagesFor (900);

        const auto file = juce::File::createTempFile (".png");

        if (screenshots::captureScreen (file, error))
        {
            const auto screen = juce::ImageFileFormat::loadFrom (file);
            picture = screen.getClippedImage (editor->getScreenBounds()).createCopy();
        }

        file.deleteFile();
    }

    editor.reset();
    return picture;
}

/** The share of the pixels below the top bar (which shows the preset's name) whose colour
    differs clearly: a knob turned or a switch lit changes a few hundred of them. */
double shareOfChangedPixels (const juce::Image& a, const juce::Image& b)
{
    constexpr int topBar = 40;
    long changed = 0, count = 0;

    for (int y = topBar; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x, ++count)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto most = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()));
            changed += most > 24 ? 1 : 0;
        }
    }

    return count > 0 ? (double) changed / (double) count : 1.0;
}
} // namespace

TEST (EditorProgramHostTest, TheEditorOpensWithTheControlsOfTheChosenProgram)
{
    juce::String error;
    const auto probe = juce::File::createTempFile (".png");
    const bool canCapture = screenshots::captureScreen (probe, error);
    probe.deleteFile();

    if (! canCapture)
        GTEST_SKIP() << "no display to capture: " << error;

    auto chosen = hosting::loadBuiltVst3 (48000.0, 512, error);
    auto restored = hosting::loadBuiltVst3 (48000.0, 512, error);
    auto fresh = hosting::loadBuiltVst3 (48000.0, 512, error);
    ASSERT_TRUE (chosen != nullptr && restored != nullptr && fresh != nullptr) << error;

    // "Adding Weight": other band gains and frequencies, filters, tilt and output stage.
    chosen->setCurrentProgram (11);
    hosting::processSilence (*chosen, 512);

    ASSERT_TRUE (hosting::restorePluginStateBlock (*restored, hosting::pluginStateBlock (*chosen)));
    hosting::processSilence (*restored, 512);

    // Other test processes share the display and may put a window over a capture for a moment:
    // a difference between the two has to persist before it counts.
    juce::Image afterProgram, sameState;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        afterProgram = captureEditor (*chosen, error);
        ASSERT_TRUE (afterProgram.isValid()) << error;
        sameState = captureEditor (*restored, error);
        ASSERT_TRUE (sameState.isValid()) << error;

        if (afterProgram.getBounds() == sameState.getBounds() && shareOfChangedPixels (afterProgram, sameState) < 0.001)
            break;
    }

    const auto defaults = captureEditor (*fresh, error);
    ASSERT_TRUE (defaults.isValid()) << error;

    ASSERT_EQ (afterProgram.getBounds(), sameState.getBounds());
    ASSERT_EQ (afterProgram.getBounds(), defaults.getBounds());

    EXPECT_LT (shareOfChangedPixels (afterProgram, sameState), 0.001) << "the program's editor differs from its state's";
    EXPECT_GT (shareOfChangedPixels (afterProgram, defaults), 0.01) << "the program changed nothing the editor shows";
}
