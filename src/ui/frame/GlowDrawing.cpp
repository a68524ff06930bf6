/*
 * Copies a centred band of the glow picture behind a control, clipped to the rows and columns the
 * picture has.
 */
#include "ui/frame/GlowDrawing.h"

#include "resources/EmbeddedImages.h"

void drawControlGlow (juce::Graphics& g, int width, int height, float glow, int sourceY)
{
    // Written as a negated comparison so that a NaN glow also draws nothing.
    if (! (glow > 0.0f))
        return;

    const auto image = EmbeddedImages::glow();
    const int w = width < 7 ? 0 : width - 6;
    const int h = height < 5 ? 0 : height - 4;
    const juce::Rectangle<int> wanted ((image.getWidth() - w) / 2, sourceY, w, h);
    const auto area = wanted.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    // A clipped part keeps its place, as if the whole band had been drawn.
    const int x = 2 + area.getX() - wanted.getX();
    // With sourceY = -5 the clipped band starts at row 0 and is drawn at y = 7.
    const int y = 2 + area.getY() - wanted.getY();

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (juce::jmin (glow, 1.0f));
    g.drawImage (image, x, y, area.getWidth(), area.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
}
