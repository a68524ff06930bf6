/*
 * Checks two small controls without putting them on the screen. The lamp is painted into an image
 * and compared, at two points, with the tile of the image strip that its level and colour row
 * should select. The text field gets its focus and mouse events by direct calls, and the message
 * loop then runs until its listener hears that focus was lost.
 */
#include "ControlEvents.h"

#include "resources/EmbeddedImages.h"
#include "support/TestEnvironment.h"
#include "ui/frame/BetterTextEditor.h"
#include "ui/frame/LEDComponent.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintLed (LEDComponent& led)
{
    juce::Image image (juce::Image::ARGB, led.getWidth(), led.getHeight(), true);
    juce::Graphics g (image);
    led.paintEntireComponent (g, false);
    return image;
}

// Allows each channel, alpha included, to be off by 2. The casts keep the subtraction signed.
bool sameColour (juce::Colour a, juce::Colour b)
{
    auto near = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= 2; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue())
           && near (a.getAlpha(), b.getAlpha());
}
} // namespace

// Probes at the lamp's centre and off-centre compared with the tiles of the 32 px strip.
TEST (LEDComponent, ShowsTheTileOfItsLevelAndColourRow)
{
    // The tile size is fixed by this scale, and the tile offsets below rely on the width of 32.
    const auto strip = EmbeddedImages::ledStrip (1.25f);
    ASSERT_EQ (strip.getWidth(), 32);
    const juce::Point<int> probes[] = { { 16, 16 }, { 12, 20 } };

    LEDComponent led;
    led.scale = 1.25f;
    led.setBounds (0, 0, 32, 32);
    led.setVisible (true);

    struct Case
    {
        float level;
        uint32_t colourRow;
        int tileRow;
    };

    // A lit lamp shows tile colour row + 1, so row 2 gives tile 3, whose centre is at y = 3 × 32 +
    // 16 = 112. A level of 0 or 0.005 gives tile 0 whatever the row.
    for (const auto& c : { Case { 0.005f, 2, 0 }, Case { 1.0f, 2, 3 }, Case { 1.0f, 0, 1 }, Case { 0.0f, 4, 0 } })
    {
        led.level = c.level;
        led.colourRow = c.colourRow;
        const auto image = paintLed (led);

        for (const auto p : probes)
        {
            const auto expected = strip.getPixelAt (p.x, c.tileRow * 32 + p.y);
            EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), expected))
                << "level " << c.level << " row " << c.colourRow << ": " << image.getPixelAt (p.x, p.y).toString()
                << " instead of " << expected.toString();
        }
    }

    // The lit rows differ from the unlit one at the centre, so the probes tell them apart.
    EXPECT_FALSE (sameColour (strip.getPixelAt (16, 16), strip.getPixelAt (16, 3 * 32 + 16)));

    // No strip exists for another scale: nothing is drawn.
    led.scale = 1.1f;
    // Full level, so an empty image can only come from the scale.
    led.level = 1.0f;
    const auto image = paintLed (led);
    for (const auto p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0);
}

namespace
{
struct FocusListener : juce::TextEditor::Listener
{
    void textEditorFocusLost (juce::TextEditor&) override { ++focusLost; }
    int focusLost = 0;
};
} // namespace

TEST (BetterTextEditor, AClickPlacesTheCaretWithoutSelectingAndReportsFocusLost)
{
    BetterTextEditor field;
    FocusListener listener;
    field.addListener (&listener);
    field.setBounds (0, 0, 300, 30);
    field.setText ("Preset name", juce::dontSendNotification);

    field.focusGained (juce::Component::focusChangedByMouseClick);
    // Two pixels from the left edge, before the first letter, hence caret position 0.
    const auto click = controlevents::at (field, { 2.0f, 15.0f });
    field.mouseDown (click);
    field.mouseUp (click);

    EXPECT_TRUE (field.getHighlightedRegion().isEmpty());
    EXPECT_EQ (field.getCaretPosition(), 0);
    EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return listener.focusLost > 0; }, 1000));
}
