#include "resources/EmbeddedImages.h"
#include "ui/frame/RotaryKnobDrawing.h"

// Apart from the drawing itself, so that the drawing can be used and tested with any images.
void drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, const juce::Slider& slider, float scale)
{
    drawRotaryKnob (
        g, x, y, width, height, slider, scale, EmbeddedImages::knobCap(), EmbeddedImages::knobBodyTexture());
}
