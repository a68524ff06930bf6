#include "ui/frame/RotaryRuler.h"

namespace
{
float toRadians (float degrees)
{
    return degrees / 360.0f * juce::MathConstants<float>::twoPi;
}

/** A pie segment of the area's ellipse between two angles in degrees, from the proportion inner
    of the radius out to the rim. */
void addWedge (juce::Path& path, juce::Rectangle<float> area, float fromDegrees, float toDegrees, float inner)
{
    path.addPieSegment (area, toRadians (fromDegrees), toRadians (toDegrees), inner);
}

/** A horizontal gradient over the area, from the colour at a tenth of its alpha on the left to
    the colour itself on the right. */
juce::ColourGradient fadeAcross (juce::Rectangle<float> area, juce::Colour colour)
{
    return juce::ColourGradient (colour.withMultipliedAlpha (0.1f), area.getX(), area.getY(), colour, area.getRight(),
                                 area.getY(), false);
}
} // namespace

RotaryRuler::RotaryRuler()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

float RotaryRuler::angleOf (float value) const
{
    return startAngle + (value - rangeStart) * angleSpan / (rangeEnd - rangeStart);
}

void RotaryRuler::resized()
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const float side = juce::jmin (width, height);
    const float x = height < width ? ((width + 0.5f) - height) / 2.0f : 0.0f;
    knobArea = { x, 0.0f, side, side };
}

void RotaryRuler::paint (juce::Graphics& g)
{
    if (knobArea.isEmpty() || tickCount <= 0)
        return;

    // Tick widths in radians: small knobs get wider ticks so they still read.
    const float designSize = knobArea.getWidth() / scale;
    const float k = designSize < 60.0f ? 0.0644f : (designSize < 80.0f ? 0.0552f : 0.046f);
    const float halfTick = juce::radiansToDegrees (0.4f * k);
    const float halfEndTick = juce::radiansToDegrees (0.6f * k);

    juce::Path ticks;
    for (int i = 0; i <= tickCount; ++i)
    {
        const float angle = startAngle + (float) i * angleSpan / (float) tickCount;
        addWedge (ticks, knobArea, angle - halfTick, angle + halfTick, 0.904f);
    }

    const auto shadowShift = juce::AffineTransform::translation (scale, scale);

    if (fadeMode == 0)
    {
        g.setGradientFill (fadeAcross (knobArea, shadowColour));
        g.fillPath (ticks, shadowShift);
        g.setGradientFill (fadeAcross (knobArea, tickColour));
        g.fillPath (ticks);
    }

    // Heavier ticks at both ends and at the marker, unfaded, reaching a little further in.
    const auto endArea = knobArea.expanded (scale / 2.0f);
    juce::Path ends;
    for (const float angle : { startAngle, startAngle + angleSpan })
        addWedge (ends, endArea, angle - halfEndTick, angle + halfEndTick, 0.88f);

    if (markerValue > 0.0f && rangeEnd != rangeStart)
    {
        const float angle = angleOf (markerValue);
        addWedge (ends, endArea, angle - halfEndTick, angle + halfEndTick, 0.88f);
    }

    g.setColour (shadowColour);
    g.fillPath (ends, shadowShift);
    g.setColour (tickColour);
    g.fillPath (ends);
}
