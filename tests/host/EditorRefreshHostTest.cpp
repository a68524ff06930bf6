// The built VST3's editor while a host plays noise through it: the display shows the analyser's
// spectrum under the EQ curve, and a knob turned with the mouse moves the curve by the next
// refreshes. Each picture is taken again until it shows what is expected, within a few seconds.
// The two pictures are kept for a look when FERROWIN_SCREENSHOT_DIR is set.

#include "FakeMouse.h"
#include "HostedPlugin.h"
#include "support/NoisePlayer.h"
#include "support/ProcessorSignals.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// At the default 25 refreshes a second.
constexpr int refreshPeriodMs = 40;

/** The editor as the screen shows it. */
juce::Image captureEditor (juce::AudioProcessorEditor& editor, juce::String& error)
{
    const auto file = juce::File::createTempFile (".png");
    juce::Image picture;

    if (screenshots::captureScreen (file, error))
        picture = juce::ImageFileFormat::loadFrom (file).getClippedImage (editor.getScreenBounds()).createCopy();

    file.deleteFile();
    return picture;
}

/** Pixels of the "American" model's curve colour inside the display. */
bool isCurvePixel (juce::Colour c)
{
    return c.getRed() > 140 && c.getBlue() > 200 && c.getGreen() < 90;
}

/** The highest row of the display (between the top bar and the control panel) that the curve
    reaches, and how many pixels of the display are the curve's: -1 and 0 without a curve. */
std::pair<int, int> curveTopAndSize (const juce::Image& picture, int top, int bottom)
{
    int highest = -1, count = 0;

    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (isCurvePixel (picture.getPixelAt (x, y)))
            {
                highest = highest < 0 ? y : highest;
                ++count;
            }

    return { highest, count };
}

/** Bright grey of the analyser's fill and outline, in the display's lower half. */
int analyserPixels (const juce::Image& picture, int top, int bottom)
{
    int count = 0;

    for (int y = (top + bottom) / 2; y < bottom; ++y)
        for (int x = 60; x < picture.getWidth() - 60; ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            const int spread = juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
            count += spread < 12 && c.getBrightness() > 0.12f ? 1 : 0;
        }

    return count;
}

} // namespace

TEST (EditorRefreshHostTest, AnalyserShowsNoiseAndTheCurveFollowsAKnobTurnedWithTheMouse)
{
    if (! fakemouse::available())
        GTEST_SKIP() << "no display with the X test extension";

    juce::String error;
    auto plugin = hosting::loadBuiltVst3 (sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto* display = processorSignals::findParameter (*plugin, "Show Freq Magnitude");
    auto* analyser = processorSignals::findParameter (*plugin, "Show FFT Analyzer");
    auto* midGain = processorSignals::findParameter (*plugin, "MID Gain");
    ASSERT_TRUE (display != nullptr && analyser != nullptr && midGain != nullptr);

    display->setValueNotifyingHost (display->getValueForText ("On"));
    analyser->setValueNotifyingHost (analyser->getValueForText ("Out"));
    const float gainBefore = midGain->getValue();

    NoisePlayer noise (*plugin, sampleRate, blockSize, 7);
    noise.playBlocks (200);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // The display lies between the 28-pixel top bar and the control panel.
    const auto displayRows = [] (const juce::Image& picture) { return std::pair { 30, picture.getHeight() - 340 }; };
    const auto showsCurveAndSpectrum = [&] (const juce::Image& picture)
    {
        const auto [top, bottom] = displayRows (picture);
        return curveTopAndSize (picture, top, bottom).second > 300 && analyserPixels (picture, top, bottom) > 2000;
    };

    // The refresh clock and the host's audio are real time: on a loaded machine a tick can come
    // late, so each picture is taken again until it shows what is expected or the time is up.
    // That the curve follows within two ticks is the tick-driven unit tests' business.
    constexpr double patienceMs = 5000.0;
    const auto captureUntil = [&] (juce::AudioProcessorEditor& ed, const std::function<bool (const juce::Image&)>& done)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + patienceMs;
        juce::Image picture;

        do
        {
            noise.runFor (2 * refreshPeriodMs + 10);
            picture = captureEditor (ed, error);
        } while (picture.isValid() && ! done (picture) && juce::Time::getMillisecondCounterHiRes() < deadline);

        return picture;
    };

    juce::Image before, after;
    {
        // Other tests put their windows near the screen's corners and centre: this one keeps on
        // top, at the left middle.
        const hosting::EditorWindow window (*editor, { 10, 420 }, true);
        noise.runFor (1200);
        before = captureUntil (*editor, showsCurveAndSpectrum);
        ASSERT_TRUE (before.isValid()) << error;

        // The MID gain knob at scale 1.0 with the display shown, turned up by a drag.
        const auto origin = editor->getScreenPosition();
        const int x = origin.x + 380, y = origin.y + 362;
        ASSERT_TRUE (fakemouse::drag (x, y, x, y - 240, 24, [&noise] { noise.runFor (15); }));

        const auto [top, bottom] = displayRows (before);
        const int topBefore = curveTopAndSize (before, top, bottom).first;
        after = captureUntil (*editor, [&, top = top, bottom = bottom] (const juce::Image& picture)
                              { return curveTopAndSize (picture, top, bottom).first < topBefore - 10; });
        ASSERT_TRUE (after.isValid()) << error;
    }

    editor.reset();

    if (const auto folder = screenshots::folder(); folder != juce::File() && folder.createDirectory())
    {
        screenshots::writePng (before, folder.getChildFile ("refresh-before-knob.png"));
        screenshots::writePng (after, folder.getChildFile ("refresh-after-knob.png"));
    }

    ASSERT_GT (midGain->getValue(), gainBefore) << "the drag did not reach the knob";

    const auto [top, bottom] = displayRows (before);
    const auto [topBefore, sizeBefore] = curveTopAndSize (before, top, bottom);
    const auto [topAfter, sizeAfter] = curveTopAndSize (after, top, bottom);

    EXPECT_GT (sizeBefore, 300) << "no EQ curve in the display";
    EXPECT_GT (sizeAfter, 300) << "no EQ curve in the display";
    EXPECT_LT (topAfter, topBefore - 10) << "the curve did not rise with the MID gain";
    EXPECT_GT (analyserPixels (before, top, bottom), 2000) << "no analyser spectrum under the curve";
    EXPECT_GT (analyserPixels (before, top, bottom), 2000) << "no analyser spectrum under the curve";
}
