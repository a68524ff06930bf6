#include "ui/frame/GlowingBetterSlider.h"

#include "ui/frame/GlowDrawing.h"

void GlowingBetterSlider::paint (juce::Graphics& g)
{
    // The ruler (a child) and the face (painted over the children) come after, over the glow.
    drawControlGlow (g, getWidth(), getHeight(), glow, glowSourceY);
}
