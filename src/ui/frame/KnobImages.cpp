#include "ui/frame/RotaryKnobDrawing.h"

#if __has_include("resources/EmbeddedImages.h")
    #include "resources/EmbeddedImages.h"
#else
// The named image table is not in this tree yet: its two knob images, as it declares them.
namespace EmbeddedImages
{
juce::Image knobCap();
juce::Image knobBodyTexture();
} // namespace EmbeddedImages
#endif

// Apart from the drawing itself, so that the drawing can be used and tested with any images.
void drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, const juce::Slider& slider, float scale)
{
    drawRotaryKnob (
        g, x, y, width, height, slider, scale, EmbeddedImages::knobCap(), EmbeddedImages::knobBodyTexture());
}
