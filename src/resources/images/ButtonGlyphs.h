#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The symbol printed on an image button, as outlines ready to fill: strokes are already turned
    into shapes, so the unlit print, the lit core and the halo's mask are all fills of the same
    paths. Parts are kept apart because overlapping outlines of opposite winding would cancel. */
struct ButtonGlyph
{
    std::vector<juce::Path> parts;
    float strokeWidth = 1.0f; // the line weight the symbol is drawn with, a measure for its halo

    void fill (juce::Graphics& g) const;
    void fill (juce::Graphics& g, const juce::AffineTransform& transform) const;
    bool isEmpty() const { return parts.empty(); }
};

/** The symbol of an image button's base name ("bell", "eqsat", "hideBottomBarButton", ...) for a
    tile of the given pixel size at an interface scale, centred in the tile with its straight lines
    on the pixel grid. The two pictures of "hideBottomBarButton" show different symbols, hence the
    state. No parts for a base name without a symbol. */
ButtonGlyph makeButtonGlyph (const juce::String& baseName, int width, int height, float scale, bool down);
