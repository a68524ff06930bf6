#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the glow picture behind a control of the given size, at the opacity glow (nothing at 0
    or below): a band of the picture's rows from sourceY, centred horizontally, as wide as the
    control less 3 px each side and as high as it less 2 px top and bottom, unscaled at (2, 2).
    Rows or columns beyond the picture are left out. */
void drawControlGlow (juce::Graphics& g, int width, int height, float glow, int sourceY);
