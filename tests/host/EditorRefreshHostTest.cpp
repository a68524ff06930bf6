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

#include <cmath>
#include <functional>

namespace
{
constexpr double sampleRate = 44100.0;
using hosting::blockSize;

// At the default 25 refreshes a second.
constexpr int refreshPeriodMs = 40;

// Where the display draws at the interface scale of a fresh install (1.0) with the display
// shown: the display below the top bar, its plot inside it past the dB scale (31 pixels in from
// the left, 6 from the top, 6 from the right and 17 from the bottom), spanning 10 Hz to 44 kHz
// on a logarithmic scale.
const juce::Rectangle<int> displayArea { 16, 54, 614, 170 };
const juce::Rectangle<int> plotArea =
    displayArea.withTrimmedLeft (31).withTrimmedTop (6).withTrimmedRight (6).withTrimmedBottom (17);

int columnOf (double hz)
{
    return plotArea.getX() + (int) ((double) plotArea.getWidth() * std::log (hz / 10.0) / std::log (4400.0));
}

// The MID band of a fresh instance: the knob the test turns lifts the curve there.
constexpr double midFrequency = 2500.0;

/** Pixels of the "American" model's curve colour. */
bool isCurvePixel (juce::Colour c)
{
    return c.getRed() > 140 && c.getBlue() > 200 && c.getGreen() < 90;
}

/** The highest row of the plot where the curve crosses the column at the MID frequency: -1
    without a curve there. */
int curveRowAtMid (const juce::Image& picture)
{
    const int x = columnOf (midFrequency);

    for (int y = plotArea.getY(); y < plotArea.getBottom(); ++y)
        if (isCurvePixel (picture.getPixelAt (x, y)))
            return y;

    return -1;
}

/** Whether the analyser's grey fill lies near the plot's bottom at a low, a middle and a high
    frequency (between the grid's lines): noise reaches all three, and an empty display is
    black there. */
bool showsSpectrum (const juce::Image& picture)
{
    for (const double hz : { 75.0, 750.0, 7500.0 })
    {
        const auto c = picture.getPixelAt (columnOf (hz), plotArea.getBottom() - 4);
        const int spread =
            juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());

        if (spread >= 12 || c.getBrightness() < 0.1f)
            return false;
    }

    return true;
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

    // Flat at the start: the curve crosses the middle row of the plot, 0 dB.
    const int flatRow = plotArea.getCentreY();
    const auto showsFlatCurveAndSpectrum = [&] (const juce::Image& picture)
    { return std::abs (curveRowAtMid (picture) - flatRow) <= 1 && showsSpectrum (picture); };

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
            picture = screenshots::captureScreenArea (ed.getScreenBounds(), error);
        } while (picture.isValid() && ! done (picture) && juce::Time::getMillisecondCounterHiRes() < deadline);

        return picture;
    };

    juce::Image before, after;
    {
        // Other tests put their windows near the screen's corners and centre: this one keeps on
        // top, at the left middle.
        const hosting::EditorWindow window (*editor, { 10, 420 }, true);
        noise.runFor (1200);
        before = captureUntil (*editor, showsFlatCurveAndSpectrum);
        ASSERT_TRUE (before.isValid()) << error;

        // The MID gain knob at scale 1.0 with the display shown, turned up by a drag.
        const auto origin = editor->getScreenPosition();
        const int x = origin.x + 380, y = origin.y + 362;
        ASSERT_TRUE (fakemouse::drag (x, y, x, y - 240, 24, [&noise] { noise.runFor (15); }));

        const int rowBefore = curveRowAtMid (before);
        after = captureUntil (*editor, [&] (const juce::Image& picture)
                              { return juce::isPositiveAndBelow (curveRowAtMid (picture), rowBefore - 10); });
        ASSERT_TRUE (after.isValid()) << error;
    }

    editor.reset();

    if (const auto folder = screenshots::folder(); folder != juce::File() && folder.createDirectory())
    {
        screenshots::writePng (before, folder.getChildFile ("refresh-before-knob.png"));
        screenshots::writePng (after, folder.getChildFile ("refresh-after-knob.png"));
    }

    ASSERT_GT (midGain->getValue(), gainBefore) << "the drag did not reach the knob";

    EXPECT_NEAR (curveRowAtMid (before), flatRow, 1) << "no flat EQ curve in the display (-1: none)";
    EXPECT_TRUE (showsSpectrum (before)) << "no analyser spectrum under the curve";
    EXPECT_GE (curveRowAtMid (after), plotArea.getY()) << "no EQ curve at the MID frequency";
    EXPECT_LT (curveRowAtMid (after), curveRowAtMid (before) - 10) << "the curve did not rise with the MID gain";
}
