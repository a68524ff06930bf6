/*
 * Checks AbstractOverlay's scale handling and its two shadowed-text drawing methods. The scale
 * tests read a layout counter and the summed scales of the look-and-feel members through
 * CountingOverlay. The drawing tests paint into a cleared ARGB image, close the Graphics context,
 * and then measure pixels: inkBounds finds where the ink lies, and strongestInkInRow samples its
 * edge rows to tell the text from its light copy.
 */
#include "ui/overlays/AbstractOverlay.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The file's own names stay its own when it is compiled in a batch with others.
namespace abstractOverlayTest
{

namespace
{
// Makes layout passes countable and exposes the scales of the look-and-feel members to the tests.
class CountingOverlay : public AbstractOverlay
{
public:
    void resized() override { ++layouts; }

    float lookScales() const
    {
        // Four scales of 1.0 add up to 4.0, so one comparison covers all the looks.
        return lookAndFeelOverlay.getScale() + lookAndFeelOverlayButton.getScale() + lookAndFeelBigLabel.getScale() +
               lookAndFeelOverlaySymbol.getScale();
    }

    int layouts = 0;
};

/** Where the image holds more than a trace of ink. */
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // Stays empty when no pixel has an alpha above 0x20, so callers assert on that before using
    // the edges. Right and bottom are exclusive: a single inked pixel at (5, 7) gives a right of 6
    // and a bottom of 8.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x20)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion (juce::Rectangle<int> (x, y, 1, 1));
    return bounds;
}

bool near (juce::Colour a, juce::Colour b)
{
    // Blending rounds, so each channel may be off by up to 3: 0x7f matches 0x82 but not 0x83.
    const auto close = [] (int x, int y) { return std::abs (x - y) <= 3; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) &&
           close (a.getBlue(), b.getBlue());
}

// Alpha is compared too, so the colour passed in must be the blended one expected in the image,
// not just the same hue.
int countPixelsNear (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += near (image.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}

/** Row of the ink's top or bottom edge: mostly the one copy, so its colour shows which copy it is. */
juce::Colour strongestInkInRow (const juce::Image& image, int y)
{
    // Starts fully transparent, which is also the result for a row without ink. Among equal alphas
    // the leftmost pixel wins.
    juce::Colour strongest (0x00000000);
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
            strongest = image.getPixelAt (x, y);
    return strongest;
}
} // namespace

TEST (AbstractOverlay, StartsUnnamedBufferedAndAtScaleOne)
{
    CountingOverlay overlay;
    EXPECT_TRUE (overlay.getName().isEmpty());
    EXPECT_TRUE (overlay.getOverlayTitle().isEmpty());
    // A component has a cached image only once one has been set, so non-null shows that
    // construction turned buffering on.
    EXPECT_NE (overlay.getCachedComponentImage(), nullptr);
    EXPECT_FLOAT_EQ (overlay.getScale(), 1.0f);
    EXPECT_FLOAT_EQ (overlay.lookScales(), 4.0f);
}

TEST (AbstractOverlay, OnlyAChangedScaleLaysOut)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The first step sets the scale the overlay already has, so nothing is laid out. NaN is
    // unequal even to itself, so both NaN steps count as changes, and so does the return to 1.25.
    const struct
    {
        float scale;
        // Running total since construction, not the layouts of this step alone.
        int layoutsAfter;
    } steps[] = {{1.0f, 0}, {1.5f, 1}, {1.5f, 1}, {1.25f, 2}, {nan, 3}, {nan, 4}, {1.25f, 5}};

    // One overlay for all steps, because each step is judged against the scale the step before it
    // left.
    CountingOverlay overlay;
    for (const auto& step : steps)
    {
        overlay.setScale (step.scale);
        EXPECT_EQ (overlay.layouts, step.layoutsAfter) << step.scale;
    }

    // The looks are the subclasses' business.
    EXPECT_FLOAT_EQ (overlay.lookScales(), 4.0f);
}

TEST (AbstractOverlay, ShadowedTextIsEngravedALightCopyOnePixelLower)
{
    // White at alpha 127. Under the 0x55000000 text the two blend to an alpha of about 170; under
    // an opaque text colour nothing of it remains visible.
    const juce::Colour lightCopy (0x7fffffff);
    const struct
    {
        // When false, the colour passed in must be ignored: red goes in, translucent black is
        // expected.
        bool useColour;
        juce::Colour colour, expectedText;
    } cases[] = {
        {false, juce::Colours::red, juce::Colour (0x55000000)},
        {true, juce::Colour (0xff2060c0), juce::Colour (0xff2060c0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.useColour);

        CountingOverlay overlay;
        juce::Image image (juce::Image::ARGB, 240, 80, true);
        {
            // The context ends with this block, so its drawing is complete before the pixels are
            // read.
            juce::Graphics g (image);
            overlay.drawShadowedText (
                g, "IIII", 10, 10, 220, 60, true, juce::Justification::centred, c.useColour, c.colour, 48.0f);
        }

        const auto ink = inkBounds (image);
        ASSERT_FALSE (ink.isEmpty());

        // Inside the strokes the text lies over its light copy.
        EXPECT_GT (countPixelsNear (image, lightCopy.overlaidWith (c.expectedText)), 100);

        // The top edge is the text alone, the bottom edge the light copy alone.
        EXPECT_LT (strongestInkInRow (image, ink.getY()).getBrightness(), 0.9f);
        EXPECT_TRUE (near (strongestInkInRow (image, ink.getBottom() - 1), lightCopy))
            << strongestInkInRow (image, ink.getBottom() - 1).toDisplayString (true);
    }
}

TEST (AbstractOverlay, ShadowedTextThatDoesNotFitIsShortenedInsideItsBox)
{
    CountingOverlay overlay;
    juce::Image image (juce::Image::ARGB, 300, 60, true);
    {
        juce::Graphics g (image);
        overlay.drawShadowedText (g,
                                  "A title far too long for the little box it has been given",
                                  20,
                                  10,
                                  120,
                                  30,
                                  false,
                                  juce::Justification::centredLeft,
                                  false,
                                  {},
                                  16.0f);
    }

    const auto ink = inkBounds (image);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getX(), 20);
    // The box reaches from 20 to 20 + 120 = 140, and getRight() is exclusive, so column 139 is the
    // last that may hold ink.
    EXPECT_LE (ink.getRight(), 140);
}

TEST (AbstractOverlay, SmallShadowedTextWrapsAtTheLineWidthInAFontOfTheScale)
{
    const juce::String message ("Presets are kept in the user folder and shared by every instance.");
    const juce::Colour colour (0xff303030);

    // Kept beyond the loop, so that the two heights can be compared at the end.
    juce::Rectangle<int> inkAt[2];
    const float scales[] = {1.0f, 1.5f};

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (scales[i]);

        CountingOverlay overlay;
        overlay.setScale (scales[i]);
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        {
            juce::Graphics g (image);
            // The line width grows with the scale, 150 and then 225, so the same words should fit
            // on each line.
            overlay.drawSmallShadowedText (g, message, 20, 40, (int) (150 * scales[i]), colour);
        }

        inkAt[i] = inkBounds (image);
        // Also keeps the height ratio below from dividing by zero.
        ASSERT_FALSE (inkAt[i].isEmpty());
        EXPECT_GE (inkAt[i].getX(), 19);
        // One pixel of slack on either side for soft glyph edges: the right limit is 171 at scale
        // 1 and 246 at 1.5.
        EXPECT_LE (inkAt[i].getRight(), 20 + (int) (150 * scales[i]) + 1);

        // More than one line below the first baseline; the light copy under the text, which
        // shows dark on top of it.
        EXPECT_GT (inkAt[i].getBottom(), 40 + (int) (2 * 14 * scales[i]));
        EXPECT_GT (strongestInkInRow (image, inkAt[i].getBottom() - 1).getBrightness(), 0.85f);
        EXPECT_LT (strongestInkInRow (image, inkAt[i].getY()).getBrightness(), 0.5f);
        // No picture is written when screenshots::folder() returns an empty File.
        if (auto dir = screenshots::folder(); dir != juce::File())
            screenshots::writePng (image,
                                   dir.getChildFile ("small-shadowed-text-" + juce::String (scales[i]) + ".png"));
    }

    // Same wrapping, larger letters: the whole block grows with the scale.
    EXPECT_NEAR ((float) inkAt[1].getHeight() / (float) inkAt[0].getHeight(), 1.5f, 0.15f);
}
} // namespace abstractOverlayTest
