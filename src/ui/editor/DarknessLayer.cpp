/*
 * Paints four overlapping gradients over whatever is already drawn, so the corners, where two
 * bands meet, come out darker than the edges.
 */
#include "ui/editor/DarknessLayer.h"

void DarknessLayer::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();
    // Rounds to whole pixels: scale 1.25 gives 125, which makes the bottom band 250 tall.
    const int b = (int) (100.0f * scale + 0.5f);
    const auto edge = juce::Colour (0xff000000).withMultipliedAlpha (0.6f);
    const auto clear = juce::Colour (0x00000000);

    g.setGradientFill (juce::ColourGradient (edge, 0.0f, 0.0f, clear, 0.0f, (float) b, false));
    g.fillRect (0, 0, w, b);

    g.setGradientFill (juce::ColourGradient (clear, 0.0f, (float) (h - 2 * b), edge, 0.0f, (float) h, false));
    g.fillRect (0, h - 2 * b, w, 2 * b);

    g.setGradientFill (juce::ColourGradient (edge, 0.0f, 0.0f, clear, (float) b, 0.0f, false));
    g.fillRect (0, 0, b, h);

    g.setGradientFill (juce::ColourGradient (clear, (float) (w - b), 0.0f, edge, (float) w, 0.0f, false));
    g.fillRect (w - b, 0, b, h);
}
