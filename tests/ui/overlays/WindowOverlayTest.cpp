/*
 * These tests check how an overlay turns its scale into geometry, when it lays out and repaints,
 * and which pixels it paints. They drive TestDialog, whose setScale runs the overlay's own code
 * and then sizes the component. Repaints are observed through a counting image cache, and painting
 * through an image the dialog draws into directly. A NaN scale is covered as well.
 */
#include "TestDialog.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** Counts what the overlay asks its buffered image to forget. */
class CountingImageCache : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        // JUCE carries on with a repaint only when the cache returns true, so the counter watches
        // without changing the outcome.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++partialRepaints;
        return true;
    }
    void releaseResources() override {}

    int wholeRepaints = 0;
    int partialRepaints = 0;
};

// Calls paint directly on a cleared, transparent image of the dialog's size, so child components
// are not drawn. The scale must be set first to give the dialog a size.
juce::Image paintedAt (TestDialog& dialog)
{
    juce::Image image (juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
    juce::Graphics g (image);
    dialog.paint (g);
    return image;
}

void expectColourNear (juce::Colour actual, juce::Colour expected, const std::string& where)
{
    // Allows two steps per channel for rounding in the blending. Alpha gets no such allowance: the
    // window has to be fully opaque.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
    EXPECT_TRUE (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
                 near (actual.getBlue(), expected.getBlue()) && actual.getAlpha() == 0xff)
        << where << ": got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}
} // namespace

TEST (WindowOverlay, GeometryIsTruncatedFromTheScale)
{
    const struct
    {
        float scale;
        int windowWidth, windowHeight, borderWidth, margin;
        juce::Rectangle<int> contentArea;
    } cases[] = {
        {1.0f, 420, 200, 2, 14, {14, 0, 392, 172}},
        {1.25f, 525, 250, 3, 18, {18, 0, 489, 214}},
        {1.5f, 630, 300, 3, 21, {21, 0, 588, 258}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);

        // Each scale reached from 1.0, as when the user changes the interface scale.
        TestDialog dialog;
        dialog.setScale (1.0f);
        dialog.setScale (c.scale);

        EXPECT_EQ (dialog.getWindowWidth(), c.windowWidth);
        EXPECT_EQ (dialog.getWindowHeight(), c.windowHeight);
        EXPECT_EQ (dialog.getBorderWidth(), c.borderWidth);
        EXPECT_EQ (dialog.getMargin(), c.margin);
        EXPECT_EQ (dialog.getWindowBounds(),
                   juce::Rectangle<int> (0, 0, c.windowWidth + c.borderWidth, c.windowHeight));
        EXPECT_EQ (dialog.getContentArea(), c.contentArea);
        EXPECT_EQ (dialog.getBounds(), dialog.getWindowBounds());
    }
}

TEST (WindowOverlay, ScaleChangesLayOutAndRepaintWhileEveryCallKeepsTheTwoLooksAtTheScale)
{
    TestDialog dialog;
    CountingImageCache* cache = new CountingImageCache();
    // The component takes ownership of the cache, so the test must not delete it and may use the
    // pointer only while the dialog holds it.
    dialog.setCachedComponentImage (cache);
    // JUCE drops repaints of an invisible component, so the dialog has to be visible. Showing it
    // causes a repaint itself, which is why the counter is cleared next.
    dialog.setVisible (true);
    cache->wholeRepaints = 0;

    dialog.setScale (1.25f);
    EXPECT_GE (dialog.layouts, 1);
    EXPECT_GE (cache->wholeRepaints, 1);
    // The looks follow the layout: the dialog's layout still sees the previous scale.
    ASSERT_FALSE (dialog.buttonLookScalesDuringLayouts.empty());
    EXPECT_FLOAT_EQ (dialog.buttonLookScalesDuringLayouts.front(), 1.0f);
    EXPECT_FLOAT_EQ (dialog.buttonLook().getScale(), 1.25f);
    EXPECT_FLOAT_EQ (dialog.symbolLook().getScale(), 1.25f);

    // The other two looks are the dialogs' own business.
    EXPECT_FLOAT_EQ (dialog.overlayLook().getScale(), 1.0f);
    EXPECT_FLOAT_EQ (dialog.bigLabelLook().getScale(), 1.0f);

    // The same scale again: no layout, no repaint, but the two looks are set all the same.
    dialog.layouts = 0;
    cache->wholeRepaints = 0;
    cache->partialRepaints = 0;
    // Plants a wrong scale in both looks, so that finding 1.25 afterwards proves the call wrote
    // them even though the dialog's scale did not change.
    dialog.buttonLook().setScale (3.0f);
    dialog.symbolLook().setScale (3.0f);

    dialog.setScale (1.25f);
    EXPECT_EQ (dialog.layouts, 0);
    EXPECT_EQ (cache->wholeRepaints + cache->partialRepaints, 0);
    EXPECT_FLOAT_EQ (dialog.buttonLook().getScale(), 1.25f);
    EXPECT_FLOAT_EQ (dialog.symbolLook().getScale(), 1.25f);
}

TEST (WindowOverlay, NotANumberCountsAsANewScaleAndLeavesAnEmptyGeometry)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    TestDialog dialog;
    dialog.setScale (1.5f);

    // NaN is unequal even to itself, so the second call is again a change of scale. By then the
    // component is already 0 by 0 and its setSize changes nothing, so the layout has to come from
    // the overlay's own setScale.
    for (int call = 0; call < 2; ++call)
    {
        dialog.layouts = 0;
        dialog.setScale (nan);
        EXPECT_GE (dialog.layouts, 1) << call;
        EXPECT_EQ (dialog.getWindowWidth(), 0);
        EXPECT_EQ (dialog.getContentArea(), juce::Rectangle<int>());
    }

    dialog.setScale (1.0f);
    EXPECT_EQ (dialog.getWindowWidth(), 420);
}

TEST (WindowOverlay, PaintsALightWindowWithAShadowFallingFromTheTitleBar)
{
    const juce::Colour background (0xffeeeeee);
    const juce::Colour highlight (0xeeffffff);
    // The top byte is the opacity of black over the background: 0x55 is 85 / 255, a third, so a
    // channel of 238 falls to about 159.
    const auto shaded = [&] (juce::uint32 shadow) { return background.overlaidWith (juce::Colour (shadow)); };

    const struct
    {
        float scale;
        int x, y;
        juce::Colour expected;
    } cases[] = {
        // At 1.0: four lines from the left edge, the highlight over the first.
        {1.0f, 0, 0, shaded (0x99000000).overlaidWith (highlight)},
        {1.0f, 0, 1, shaded (0x55000000)},
        {1.0f, 0, 2, shaded (0x22000000)},
        {1.0f, 0, 3, shaded (0x11000000)},
        {1.0f, 0, 4, background},
        {1.0f, 211, 1, shaded (0x55000000)},
        {1.0f, 211, 3, shaded (0x11000000)},
        {1.0f, 211, 4, background},
        {1.0f, 211, 100, background},
        {1.0f, 421, 199, background},
        // At 1.5: five lighter lines starting one pixel in; the highlight spans the full width.
        {1.5f, 0, 0, background.overlaidWith (highlight)},
        {1.5f, 0, 2, background},
        {1.5f, 1, 0, shaded (0x99000000).overlaidWith (highlight)},
        {1.5f, 1, 1, shaded (0x50000000)},
        {1.5f, 1, 2, shaded (0x20000000)},
        {1.5f, 300, 3, shaded (0x10000000)},
        {1.5f, 300, 4, shaded (0x09000000)},
        {1.5f, 300, 5, background},
        {1.5f, 300, 150, background},
        {1.5f, 632, 299, background},
    };

    for (const auto& c : cases)
    {
        TestDialog dialog;
        dialog.setScale (c.scale);
        const auto image = paintedAt (dialog);

        expectColourNear (image.getPixelAt (c.x, c.y),
                          c.expected,
                          "scale " + std::to_string (c.scale) + " at (" + std::to_string (c.x) + ", " +
                              std::to_string (c.y) + ")");
    }
}

TEST (WindowOverlay, PaintingTakesTheWindowToTheWholeOverlay)
{
    TestDialog dialog;
    dialog.setScale (1.25f);
    // Sizes the component away from the 528 by 250 its scale gave it, so the bounds checked after
    // painting can only come from the actual size.
    dialog.setSize (300, 120);

    paintedAt (dialog);
    EXPECT_EQ (dialog.getWindowBounds(), juce::Rectangle<int> (0, 0, 300, 120));
}
