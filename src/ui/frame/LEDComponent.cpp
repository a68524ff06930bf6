/*
 * Paints a lamp in two layers from one vertical strip of square tiles, the unlit tile first and a
 * lit one blended over it.
 */
#include "ui/frame/LEDComponent.h"

#include "resources/EmbeddedImages.h"

LEDComponent::LEDComponent (const juce::String& name) : ScalableButton (name) {}

void LEDComponent::paintButton (juce::Graphics& g, bool, bool)
{
    if (! isVisible())
        return;

    // Only 1.0, 1.25 and 1.5 have a strip; any other scale draws nothing.
    const auto strip = EmbeddedImages::ledStrip (scale);

    if (! strip.isValid())
        return;

    const int tile = strip.getWidth();
    g.drawImage (strip, 0, 0, tile, tile, 0, 0, tile, tile);

    if (level > 0.01f && colourRow < (uint32_t) (stripRows - 1))
    {
        g.setOpacity (juce::jmin (level, 1.0f));
        // Row 0 is the unlit lamp, so colourRow 0 reads tile row 1 and 4 reads the last, row 5.
        g.drawImage (strip, 0, 0, tile, tile, 0, (1 + (int) colourRow) * tile, tile, tile);
    }
}
