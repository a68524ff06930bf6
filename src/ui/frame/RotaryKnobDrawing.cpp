#include "ui/frame/RotaryKnobDrawing.h"

#include <array>
#include <cmath>

namespace RotaryKnob
{
int sizeClass (int width, float scale)
{
    const float designWidth = (float) width / scale;

    if (designWidth < 67.0f)
        return 0;

    if (designWidth < 77.0f)
        return 1;

    if (designWidth < 88.0f)
        return 2;

    return 3;
}

int notchCount (int sizeClass)
{
    static constexpr std::array<int, 4> notches{43, 63, 71, 83};
    return notches[(size_t) juce::jlimit (0, 3, sizeClass)];
}

int gripPointCount (int sizeClass)
{
    static constexpr std::array<int, 4> points{13, 17, 21, 17};
    return points[(size_t) juce::jlimit (0, 3, sizeClass)];
}

float pointerHalfWidth (int sizeClass)
{
    return sizeClass == 0 ? 0.042f : 0.028f;
}

double valueProportion (const juce::Slider& slider)
{
    const double start = slider.getMinimum();
    const double length = slider.getMaximum() - start;
    return length != 0.0 ? (slider.getValue() - start) / length : 0.0;
}

float pointerAngle (double proportion)
{
    return (float) (2.0 * juce::MathConstants<double>::pi * (proportion * 264.0 - 132.0) / 360.0);
}

Square placeSquare (int x, int y, int width, int height)
{
    if (width > height)
        return {(int) (((double) width + 0.5 - (double) height) * 0.5), y, height};

    return {x, y, width};
}

Geometry computeGeometry (int x, int y, int width, int height, float scale)
{
    Geometry geometry;
    geometry.sizeClass = sizeClass (width, scale);
    geometry.square = placeSquare (x, y, width, height);

    const auto size = (float) geometry.square.size;
    geometry.ring = size / 13.2f;
    geometry.diameter = std::max (std::max (size - 2.0f * scale, 0.0f) - 2.0f * geometry.ring, 0.0f);
    geometry.left = (float) geometry.square.x + scale + geometry.ring;
    geometry.top = (float) geometry.square.y + scale + geometry.ring;
    geometry.radius = geometry.diameter * 0.5f;
    geometry.centreX = geometry.left + geometry.radius;
    geometry.centreY = geometry.top + geometry.radius;
    return geometry;
}
} // namespace RotaryKnob

namespace
{
using juce::Colour;

// A square of the given side at (x, y): every disc of the knob is one.
juce::Rectangle<float> square (float x, float y, float side)
{
    return {x, y, side, side};
}

juce::Path star (int points, float innerRadius, float outerRadius)
{
    juce::Path path;
    path.addStar ({}, points, innerRadius, outerRadius);
    return path;
}

void setGradient (juce::Graphics& g, Colour from, float x1, float y1, Colour to, float x2, float y2)
{
    g.setGradientFill (juce::ColourGradient (from, x1, y1, to, x2, y2, false));
}
} // namespace

void drawRotaryKnob (juce::Graphics& g,
                     int x,
                     int y,
                     int width,
                     int height,
                     const juce::Slider& slider,
                     float scale,
                     const juce::Image& capImage,
                     const juce::Image& bodyTexture)
{
    const float s = scale;
    const auto geometry = RotaryKnob::computeGeometry (x, y, width, height, s);
    const int sizeClass = geometry.sizeClass;
    const float d = geometry.diameter;
    const float bx = geometry.left;
    const float by = geometry.top;
    const float cx = geometry.centreX;
    const float cy = geometry.centreY;
    const float r = geometry.radius;

    // Drop shadows: a faint halo, then three darker discs offset towards the lower right.
    g.setColour (Colour (0x10000000));
    g.fillEllipse (square (bx - s, by - s, d + 2.0f * s));
    g.setColour (Colour (0x25000000));
    g.fillEllipse (square (bx + 3.0f * s, by + 3.0f * s, std::max (d - 2.0f * s, 0.0f)));
    g.fillEllipse (square (bx + s, by + s, d + 2.0f * s));
    g.fillEllipse (square (bx + s, by + s, d));

    // Everything below has no area, and its gradients would have no length.
    if (d <= 0.0f)
        return;

    // The body: three graded discs lit from the upper left.
    setGradient (g, Colour (0xffa0a0a0), bx, by, Colour (0xff080808), bx + 0.6f * d, by + 0.6f * d);
    g.fillEllipse (square (bx, by, d));
    setGradient (g, Colour (0xffcacaca), bx, by, Colour (0xff1e1e1e), cx, cy);
    g.fillEllipse (square (bx + 0.5f * s, by + 0.5f * s, std::max (d - s, 0.0f)));
    {
        juce::ColourGradient gradient (Colour (0xff7e7e7e), bx, by, Colour (0xff262626), bx + d, by + d, false);
        gradient.addColour (0.5, Colour (0xff262626));
        gradient.addColour (0.8, Colour (0xff060606));
        g.setGradientFill (gradient);
        g.fillEllipse (square (bx + 1.2f * s, by + 1.2f * s, std::max (d - 2.4f * s, 0.0f)));
    }

    juce::Graphics::ScopedSaveState knobState (g);
    const float angle = RotaryKnob::pointerAngle (RotaryKnob::valueProportion (slider));

    // The knurled rim: notches that turn with the value.
    const auto rim = square (bx + 1.5f * s, by + 1.5f * s, std::max (d - 3.0f * s, 0.0f));
    {
        const int notches = RotaryKnob::notchCount (sizeClass);
        const float step = juce::MathConstants<float>::twoPi / (float) notches;
        juce::Path path;

        for (int k = 0; k < notches; ++k)
            path.addPieSegment (rim, angle + ((float) k + 0.24f) * step, angle + ((float) k + 0.6f) * step, 0.4f);

        g.setGradientFill (juce::ColourGradient (
            Colour (0x84101010), rim.getTopLeft(), Colour (0x84000000), rim.getBottomRight(), false));
        g.fillPath (path);
    }

    // The pointer; the grip covers its inner part.
    {
        const float halfWidth = RotaryKnob::pointerHalfWidth (sizeClass);
        juce::Path path;
        path.addPieSegment (rim, angle - halfWidth, angle + halfWidth, 0.4f);
        g.setColour (Colour (0xffffffff));
        g.fillPath (path);
    }

    // The star-shaped grip, turned with the value, and its shadow.
    const int points = RotaryKnob::gripPointCount (sizeClass);
    const float inner = 0.605f * r;
    const float outer = 0.64f * r;
    const auto grip = star (points, inner, outer);
    const auto gripTransform = juce::AffineTransform::rotation (angle).translated (cx, cy);

    g.setColour (Colour (0x25000000));
    g.fillPath (grip, gripTransform.translated (s, s));
    g.fillPath (grip, gripTransform.translated (3.0f * s, 3.0f * s));

    // The cap: stacked stars, each a little smaller, lit differently. The end points scaled by
    // 0.8, 0.5 and 0.9 are scaled as absolute coordinates: that is the look the cap was tuned to.
    const float c = d * 0.36f * 1.05f * 0.5f;
    const float cd = std::max (d - 2.0f * c, 0.0f);
    const float qx = bx + c;
    const float qy = by + c;

    setGradient (g, Colour (0xff999999), qx, qy, Colour (0xff101010), 0.8f * (qx + cd), 0.8f * (qy + cd));
    g.fillPath (grip, gripTransform);

    setGradient (g, Colour (0xffffffff), qx, qy, Colour (0x00ffffff), 0.5f * (qx + cd), 0.5f * (qy + cd));
    g.fillPath (grip, gripTransform);

    setGradient (g, Colour (0xffdddddd), qx, qy, Colour (0xff222222), 0.9f * (qx + 0.5f * cd), 0.9f * (qy + 0.5f * cd));
    g.fillPath (star (points, 0.99f * inner, 0.94f * outer), gripTransform);

    setGradient (g, Colour (0xff303030), qx + 0.45f * cd, qy + 0.45f * cd, Colour (0xff292929), qx + cd, qy + cd);
    g.fillPath (star (points, 1.02f * 0.92f * inner, 0.92f * outer), gripTransform);

    setGradient (g, Colour (0x99141414), qx + 0.6f * cd, qy + 0.65f * cd, Colour (0x99ffffff), qx + cd, qy + cd);
    g.fillPath (star (points, 1.01f * 0.935f * 0.92f * inner, 0.935f * 0.92f * outer), gripTransform);

    // The centre disc under the cap texture.
    {
        static constexpr std::array<float, 4> proportions{0.25439408f, 0.23913044f, 0.22774328f, 0.22774328f};
        const float k2 = proportions[(size_t) sizeClass] * d;
        setGradient (g, Colour (0xff000000), qx, qy, Colour (0xffb3b3b3), qx + cd, qy + cd);
        g.fillEllipse (square (bx + k2, by + k2, std::max (d - 2.0f * k2, 0.0f)));
    }

    // The cap texture: the image's centre, a little larger than the clip so its edge stays hidden.
    // The colour is set for its opacity, which the image is drawn with (here and below).
    g.setColour (Colour (0xff808080));
    {
        static constexpr std::array<float, 4> proportions{0.26746574f, 0.25141779f, 0.23944552f, 0.23944552f};
        const float e = proportions[(size_t) sizeClass] * d;
        const float side = std::max (d - 2.0f * e, 0.0f);
        const int sourceOffset = (int) (((float) RotaryKnob::capImageSize - side) * 0.5f);
        const int sourceSide = (int) side;
        const int destinationSide = (int) std::max (6.0f * s + side, 0.0f);

        juce::Graphics::ScopedSaveState capState (g);
        juce::Path clip;
        clip.addEllipse (square (bx + e, by + e, side));
        g.reduceClipRegion (clip);

        if (capImage.isValid() && sourceSide > 0 && destinationSide > 0)
            g.drawImage (capImage,
                         (int) (bx + e - 3.0f * s),
                         (int) (by + e - 3.0f * s),
                         destinationSide,
                         destinationSide,
                         sourceOffset,
                         sourceOffset,
                         sourceSide,
                         sourceSide);
    }

    // The body texture turns with the value, faintly over the whole body. Its square starts at
    // the origin of the drawing space, as the knobs are drawn in their own component.
    {
        juce::Graphics::ScopedSaveState textureState (g);
        juce::Path clip;
        clip.addEllipse (square (bx, by, d));
        g.reduceClipRegion (clip);
        g.setOpacity (0.14f);

        const int side = (int) (10.0f * s + d);

        if (bodyTexture.isValid() && side > 0)
            g.drawImageTransformed (bodyTexture.getClippedImage ({0, 0, side, side}),
                                    juce::AffineTransform::rotation (angle, cx, cy));
    }
}
