#include "ui/frame/GlowingComboBox.h"

#include "ui/frame/GlowDrawing.h"

void GlowingComboBox::paint (juce::Graphics& g)
{
    juce::ComboBox::paint (g);

    // The text is a child label, drawn over the glow.
    drawControlGlow (g, getWidth(), getHeight(), glow, glowSourceY);
}
