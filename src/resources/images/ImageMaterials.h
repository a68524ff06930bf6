#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** Small drawing helpers shared by the drawn pictures of the editor: seeded noise, brushed metal
    written straight into the pixels, engraved lines and inner shadows. Everything is
    deterministic, so a picture comes out the same in every run. */
namespace imagematerials
{
/** A 32-bit linear congruential generator: cheap enough to run per pixel. */
struct FastNoise
{
    explicit FastNoise (uint32_t seed) noexcept
        : state (seed * 2654435761u + 0x9E3779B9u)
    {
    }

    uint32_t next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    /** Uniform in [-1, 1). */
    float bipolar() noexcept { return (float) (next() >> 8) * (2.0f / 16777216.0f) - 1.0f; }

    /** Uniform in [0, 1). */
    float unit() noexcept { return (float) (next() >> 8) * (1.0f / 16777216.0f); }

    uint32_t state;
};

/** How a brushed surface varies: grey levels (0..255) of each component. */
struct BrushedGrain
{
    float rowStreak = 1.5f;  // each row a little lighter or darker than its neighbours
    float longStreak = 1.5f; // slow variation along a row (long brush strokes)
    float grain = 0.8f;      // per-pixel grain, which also dithers the gradient
    int strokeLength = 40;   // pixels between the points of the slow variation
};

/** Fills the area with a vertical gradient from top to bottom colour (opaque), brushed
    horizontally. Works on RGB and ARGB images. */
void fillBrushedGradient (juce::Image& image,
                          juce::Rectangle<int> area,
                          juce::Colour top,
                          juce::Colour bottom,
                          const BrushedGrain& grain,
                          uint32_t seed);

/** An engraved line: a dark line of the given thickness with a faint light line right below it
    (horizontal) or right of it (vertical), both on whole pixels. */
void drawGroove (juce::Graphics& g, juce::Rectangle<int> darkLine, bool horizontal, float darkAlpha, float lightAlpha);

/** A soft shadow cast inside the shape by its own rim, as if the shape were cut into the surface
    and lit from the upper left. */
void drawInnerShadow (
    juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int blurRadius, juce::Point<int> offset);

/** Fills the ellipse in the area with a gradient from its top-left corner to its bottom-right
    corner: a raised disc under the light from the upper left when the first colour is the
    lighter, a recess when it is the darker. */
void fillLitEllipse (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour topLeft, juce::Colour bottomRight);

/** The whole-pixel rectangle at design coordinates times the scale (each edge rounded). */
juce::Rectangle<int> scaledRect (float x, float y, float w, float h, float scale);
} // namespace imagematerials
