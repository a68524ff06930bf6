#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <unordered_map>

/** How one named picture is made: its size, whether it has an alpha channel, and the code that
    draws it into a cleared image of that size. */
struct ImageRecipe
{
    int width = 0;
    int height = 0;
    bool opaque = false;
    std::function<void (juce::Image&)> render;
};

using ImageRecipeTable = std::unordered_map<juce::String, ImageRecipe>;

/** Every named picture's recipe (fixed once made). */
const ImageRecipeTable& imageRecipes();

/** A fresh picture from its recipe, outside the table's cache (for measuring the drawing). */
juce::Image renderRecipe (const ImageRecipe& recipe);

// Each family of pictures adds its names to the table.
void addButtonImageRecipes (ImageRecipeTable& table);   // the image buttons per scale and model
void addSurfaceImageRecipes (ImageRecipeTable& table);  // panels, display frame, closed display, separator
void addWidgetImageRecipes (ImageRecipeTable& table);   // lamps, glow, fields, knob textures, panel backdrop

/** The three interface scales the pictures exist for, with their name suffixes. */
struct ImageScale
{
    float scale;
    const char* suffix;
};

inline constexpr ImageScale imageScales[] = { { 1.0f, "_100" }, { 1.25f, "_125" }, { 1.5f, "_150" } };

/** floor(x * scale + 0.5): design pixels at an interface scale. */
inline int scaledPixels (double designPixels, float scale)
{
    return (int) std::floor (designPixels * (double) scale + 0.5);
}
