#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the rotary knob for the slider's current value inside (x, y, width, height) at the
    given interface scale: shadows, a graded metal body, a knurled rim and a pointer turning with
    the value, a star-shaped grip, a textured cap and a turning body texture. The rotary angles a
    look-and-feel is handed are not used: the knob always turns over 264 degrees.

    The cap (200 x 200) and body texture (800 x 800) come from the named image table. */
void drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, const juce::Slider& slider, float scale);

/** The same with the cap and body texture images given; an invalid image is left out. */
void drawRotaryKnob (juce::Graphics& g,
                     int x,
                     int y,
                     int width,
                     int height,
                     const juce::Slider& slider,
                     float scale,
                     const juce::Image& capImage,
                     const juce::Image& bodyTexture);

/** The knob's geometry, apart from the drawing so it can be checked on its own. */
namespace RotaryKnob
{
/** Pixel size of the cap image; the cap's centre is cut from it. */
constexpr int capImageSize = 200;

/** Size class 0 to 3 from the design width (width / scale): below 67, 77, 88 and above. The
    classes differ in notches, grip points, pointer width and cap proportions. */
int sizeClass (int width, float scale);

/** Notches of the knurled rim: 43, 63, 71, 83. */
int notchCount (int sizeClass);

/** Points of the star-shaped grip: 13, 17, 21, 17. */
int gripPointCount (int sizeClass);

/** Half the pointer's angular width in radians. */
float pointerHalfWidth (int sizeClass);

/** Where the value lies in the slider's range, linear (the skew is not applied) and unclamped;
    0 for an empty range. */
double valueProportion (const juce::Slider& slider);

/** Clockwise from twelve o'clock in radians: -132 degrees at 0, +132 degrees at 1. */
float pointerAngle (double proportion);

/** The knob's square inside the given area. An area wider than high is centred horizontally
    from 0 (x is not added) and sized by its height; otherwise it starts at x, sized by its
    width. The top is always y. */
struct Square
{
    int x = 0;
    int y = 0;
    int size = 0;
};

Square placeSquare (int x, int y, int width, int height);

struct Geometry
{
    int sizeClass = 0;
    Square square;
    float ring = 0.0f;     // width of the rim around the body
    float diameter = 0.0f; // of the body
    float left = 0.0f;     // the body's top-left corner
    float top = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f; // of the body
};

Geometry computeGeometry (int x, int y, int width, int height, float scale);
} // namespace RotaryKnob
