/*
 * Fills pixel areas with a streaked vertical gradient and draws grooves, inner shadows and lit
 * ellipses through a Graphics context. The brushed fill writes opaque pixels directly, so it
 * replaces what was there and has to run before anything is drawn on top. The other drawing
 * helpers blend over existing content, and no state is kept between calls.
 */
#include "resources/images/ImageMaterials.h"

#include <vector>

namespace imagematerials
{
namespace
{
// Rounds by adding a half before truncating, so 41.6 gives 42. The clamp matters because the noise
// can push a dark or bright channel outside 0..255, which would wrap in the cast.
uint8_t toByte (float v) noexcept
{
    return (uint8_t) juce::jlimit (0, 255, (int) (v + 0.5f));
}
} // namespace

void fillBrushedGradient (juce::Image& image,
                          juce::Rectangle<int> area,
                          juce::Colour top,
                          juce::Colour bottom,
                          const BrushedGrain& grain,
                          uint32_t seed)
{
    // The gradient spans the clipped area, so a partly outside area still runs from the full top
    // colour to the full bottom colour.
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return;

    FastNoise noise (seed);
    const int width = area.getWidth();
    const int stroke = juce::jmax (2, grain.strokeLength);
    // With width 650 and stroke 48 this gives 16 points; the last pixel reaches position 649 + 47
    // = 696, segment 14, which reads points 14 and 15.
    const int knots = (width + stroke) / stroke + 2; // the phase shifts the points by up to one stroke
    std::vector<float> knot ((size_t) knots);
    std::vector<float> row ((size_t) width);

    juce::Image::BitmapData data (
        image, area.getX(), area.getY(), width, area.getHeight(), juce::Image::BitmapData::writeOnly);
    const bool argb = image.getFormat() == juce::Image::ARGB;
    // At least 1, so a single-row area gets the top colour instead of dividing by zero.
    const float span = (float) juce::jmax (1, area.getHeight() - 1);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const float t = (float) y / span;
        const float r = top.getFloatRed() * 255.0f + (bottom.getFloatRed() - top.getFloatRed()) * 255.0f * t;
        const float gr = top.getFloatGreen() * 255.0f + (bottom.getFloatGreen() - top.getFloatGreen()) * 255.0f * t;
        const float b = top.getFloatBlue() * 255.0f + (bottom.getFloatBlue() - top.getFloatBlue()) * 255.0f * t;

        // A streak per row: a level of its own plus slow changes along the stroke, so the
        // texture reads as horizontal brushing rather than as grain.
        const float rowLevel = (noise.bipolar() + noise.bipolar()) * 0.5f * grain.rowStreak;
        // A new shift for each row keeps the points from lining up into vertical bands.
        const int phase = (int) (noise.unit() * (float) stroke);
        for (auto& k : knot)
            k = noise.bipolar() * grain.longStreak;

        for (int x = 0; x < width; ++x)
        {
            const int pos = x + phase;
            const int i = pos / stroke;
            const float f = (float) (pos - i * stroke) / (float) stroke;
            // Smoothstep flattens the slope at each point, hiding the joins: f = 0.25 gives about
            // 0.16.
            const float smooth = f * f * (3.0f - 2.0f * f);
            row[(size_t) x] = rowLevel + knot[(size_t) i] + (knot[(size_t) i + 1] - knot[(size_t) i]) * smooth;
        }

        auto* line = data.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            // One delta serves all three channels, so the noise changes lightness without adding
            // coloured specks.
            const float delta = row[(size_t) x] + noise.bipolar() * grain.grain;
            auto* p = line + x * data.pixelStride;
            if (argb)
                reinterpret_cast<juce::PixelARGB*> (p)->setARGB (
                    255, toByte (r + delta), toByte (gr + delta), toByte (b + delta));
            else
                reinterpret_cast<juce::PixelRGB*> (p)->setARGB (
                    255, toByte (r + delta), toByte (gr + delta), toByte (b + delta));
        }
    }
}

void drawGroove (juce::Graphics& g, juce::Rectangle<int> darkLine, bool horizontal, float darkAlpha, float lightAlpha)
{
    g.setColour (juce::Colours::black.withAlpha (darkAlpha));
    g.fillRect (darkLine);

    // The light line stays one pixel thick however thick the dark one is.
    const auto light = horizontal ? darkLine.withY (darkLine.getBottom()).withHeight (1)
                                  : darkLine.withX (darkLine.getRight()).withWidth (1);
    g.setColour (juce::Colours::white.withAlpha (lightAlpha));
    g.fillRect (light);
}

void drawInnerShadow (
    juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int blurRadius, juce::Point<int> offset)
{
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (shape);

    // Everything outside the shape casts the shadow; the clip keeps only what falls inside.
    const auto margin = (float) (blurRadius + std::abs (offset.x) + std::abs (offset.y) + 2);
    juce::Path outside;
    // Even-odd filling turns the shape into a hole in the rectangle.
    outside.setUsingNonZeroWinding (false);
    outside.addRectangle (shape.getBounds().expanded (margin));
    outside.addPath (shape);

    juce::DropShadow (colour, juce::jmax (1, blurRadius), offset).drawForPath (g, outside);
}

juce::Rectangle<int> scaledRect (float x, float y, float w, float h, float scale)
{
    const auto left = juce::roundToInt (x * scale);
    const auto topEdge = juce::roundToInt (y * scale);
    // Size comes from the rounded edges, so neighbours sharing an edge meet without gaps: y 174, h
    // 14 at 1.25 gives 235 - 218 = 17, not 18.
    return {left, topEdge, juce::roundToInt ((x + w) * scale) - left, juce::roundToInt ((y + h) * scale) - topEdge};
}

void fillLitEllipse (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour topLeft, juce::Colour bottomRight)
{
    g.setGradientFill (juce::ColourGradient (
        topLeft, area.getX(), area.getY(), bottomRight, area.getRight(), area.getBottom(), false));
    g.fillEllipse (area);
}
} // namespace imagematerials
