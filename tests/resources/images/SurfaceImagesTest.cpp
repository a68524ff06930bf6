/*
 * Checks the pictures that EmbeddedImages hands out, first by resource name and then through the
 * accessors that take a scale or a model. The name test feeds a table of sizes, and panel names
 * built in a loop, to expectImage, which checks size, validity and alpha. The other tests fetch a
 * picture and sample chosen pixels for colour, brightness and clear corners. They share no state,
 * so they can run in any order, but many coordinates are tied to the sizes in the table.
 */
#include "resources/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Tells expectImage which pixel scan to run. An image without an alpha channel passes as opaque,
// while transparent asks for the channel and for at least one pixel with alpha 0.
enum class Alpha
{
    opaque,      // every pixel covered
    transparent, // has an alpha channel with clear pixels (corners, margins)
};

struct Expected
{
    const char* name;
    int width;
    int height;
    Alpha alpha;
};

// Sizes as the editor's layout needs them, per scale 100 / 125 / 150.
const Expected expectedImages[] = {
    {"display_closed_100_png", 650, 23, Alpha::transparent},
    {"display_closed_125_png", 813, 29, Alpha::transparent},
    {"display_closed_150_png", 975, 34, Alpha::transparent},
    {"display_frame_100_png", 650, 182, Alpha::opaque},
    {"display_frame_125_png", 813, 228, Alpha::opaque},
    {"display_frame_150_png", 975, 273, Alpha::opaque},
    {"separator_100_png", 650, 2, Alpha::opaque},
    {"separator_125_png", 813, 3, Alpha::opaque},
    {"separator_150_png", 975, 3, Alpha::opaque},
    {"led_strip_100_png", 26, 156, Alpha::transparent},
    {"led_strip_125_png", 32, 192, Alpha::transparent},
    {"led_strip_150_png", 39, 234, Alpha::transparent},
    {"glow_png", 154, 102, Alpha::transparent},
    {"dark_field_100_png", 55, 21, Alpha::transparent},
    {"dark_field_125_png", 68, 26, Alpha::transparent},
    {"dark_field_150_png", 82, 31, Alpha::transparent},
    {"knob_cap_png", 200, 200, Alpha::transparent},
    {"knob_body_png", 800, 800, Alpha::opaque},
    {"smartops_display_100_png", 368, 178, Alpha::transparent},
    {"smartops_display_125_png", 460, 223, Alpha::transparent},
    {"smartops_display_150_png", 552, 267, Alpha::transparent},
};

// Without an alpha channel there is nothing to scan. Otherwise the first pixel below alpha 255
// ends the search, so even a single soft edge pixel makes the result false.
bool everyPixelOpaque (const juce::Image& image)
{
    if (!image.hasAlphaChannel())
        return true;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() != 255)
                return false;
    return true;
}

// Only alpha 0 counts. An image that is merely translucent throughout, with alpha 1 or more, gives
// false.
bool someTransparentPixel (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y).getAlpha() == 0)
                return true;
    return false;
}

// Checks one picture by name. The size is compared twice, once as sizeOf reports it and once on
// the image from get, so the two must agree. A failed ASSERT leaves only this function, and the
// caller's loop goes on with the next name.
void expectImage (const juce::String& name, int width, int height, Alpha alpha)
{
    SCOPED_TRACE (name);
    ASSERT_TRUE (EmbeddedImages::contains (name));
    EXPECT_EQ (EmbeddedImages::sizeOf (name), juce::Rectangle<int> (width, height));

    const auto image = EmbeddedImages::get (name);
    // The pixel scans below need an image with data, so an invalid one ends the check here.
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), width);
    EXPECT_EQ (image.getHeight(), height);

    if (alpha == Alpha::opaque)
        EXPECT_TRUE (everyPixelOpaque (image));
    else
        EXPECT_TRUE (image.hasAlphaChannel() && someTransparentPixel (image));
}
} // namespace

TEST (SurfaceImages, EveryNameAndScaleHasItsSize)
{
    for (const auto& e : expectedImages)
        expectImage (e.name, e.width, e.height, e.alpha);

    // Suffixes and sizes share the index scale, so their order must match. Scale 1 with model 3
    // gives "panel_m3_125_png", expected at 813 by 410.
    const char* suffixes[] = {"_100", "_125", "_150"};
    const int panelSizes[][2] = {{650, 328}, {813, 410}, {975, 492}};
    for (int scale = 0; scale < 3; ++scale)
        for (int model = 0; model < 5; ++model)
            expectImage ("panel_m" + juce::String (model) + suffixes[scale] + "_png",
                         panelSizes[scale][0],
                         panelSizes[scale][1],
                         Alpha::opaque);
}

TEST (SurfaceImages, DirectAccessorsFollowScaleAndModel)
{
    // One row per requested scale. A ledTile of 0 means that no lamp strip is expected, and
    // panelWidth also serves for the separator and the closed display, which are as wide as the
    // panel.
    const struct
    {
        float scale;
        int panelWidth, panelHeight, frameHeight, ledTile, fieldWidth, backdropWidth;
    } cases[] = {
        {1.0f, 650, 328, 182, 26, 55, 368},
        {1.25f, 813, 410, 228, 32, 68, 460},
        {1.5f, 975, 492, 273, 39, 82, 552},
        {1.1f, 650, 328, 182, 0, 55, 368}, // other scales take the 1.0 set, the lamp strip none
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // An invalid image has empty bounds, so a missing panel fails this comparison too.
        for (int model = 0; model < 5; ++model)
            EXPECT_EQ (EmbeddedImages::panel (model, c.scale).getBounds(),
                       juce::Rectangle<int> (c.panelWidth, c.panelHeight));
        EXPECT_EQ (EmbeddedImages::displayFrame (c.scale).getHeight(), c.frameHeight);
        EXPECT_EQ (EmbeddedImages::separator (c.scale).getWidth(), c.panelWidth);
        EXPECT_EQ (EmbeddedImages::closedDisplay (c.scale).getWidth(), c.panelWidth);
        EXPECT_EQ (EmbeddedImages::darkField (c.scale).getWidth(), c.fieldWidth);
        EXPECT_EQ (EmbeddedImages::smartOpsDisplay (c.scale).getWidth(), c.backdropWidth);

        const auto strip = EmbeddedImages::ledStrip (c.scale);
        EXPECT_EQ (strip.isValid(), c.ledTile != 0);
        if (c.ledTile != 0)
        {
            // The strip is six square tiles stacked vertically: at 1.25 a tile of 32 makes it 32
            // by 192.
            EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (c.ledTile, c.ledTile * 6));
        }
    }

    // Valid models are 0 to 4. The values just outside must give an invalid image, not a
    // neighbouring model's panel.
    for (int model : {-1, 5, 6})
        EXPECT_FALSE (EmbeddedImages::panel (model, 1.0f).isValid()) << model;

    // Lookup by name has no fallback to another scale: an unknown model, an unknown scale or a
    // missing scale suffix finds nothing.
    EXPECT_FALSE (EmbeddedImages::get ("panel_m5_100_png").isValid());
    EXPECT_FALSE (EmbeddedImages::get ("led_strip_110_png").isValid());
    EXPECT_TRUE (EmbeddedImages::sizeOf ("separator_png").isEmpty());
}

TEST (SurfaceImages, LampRowsShowTheirColours)
{
    // Only the scales that have a strip are used, since the tile size is taken from the strip's
    // width.
    for (float scale : {1.0f, 1.25f, 1.5f})
    {
        SCOPED_TRACE (scale);
        const auto strip = EmbeddedImages::ledStrip (scale);
        const int tile = strip.getWidth();
        // Samples the middle of a square tile. With a tile of 32, row 2 is read at x = 16, y = 80.
        auto centre = [&] (int row) { return strip.getPixelAt (tile / 2, row * tile + tile / 2); };

        const auto unlit = centre (0);
        EXPECT_LT (unlit.getBrightness(), 0.25f);
        EXPECT_EQ (unlit.getAlpha(), 255);

        const auto blue = centre (1);
        // The channels are promoted to int before the addition, so the margin cannot wrap round at
        // 255.
        EXPECT_GT (blue.getBlue(), blue.getRed() + 60);
        EXPECT_GT (blue.getBlue(), blue.getGreen() + 20);

        const auto red = centre (2);
        EXPECT_GT (red.getRed(), red.getGreen() + 60);
        EXPECT_GT (red.getRed(), red.getBlue() + 60);

        // Row 0 is left out because the unlit lamp is dark. Rows 3 to 5 are tested for brightness
        // and clear corners, not for hue.
        for (int row = 1; row < 6; ++row)
        {
            EXPECT_GT (centre (row).getBrightness(), 0.6f) << row;
            // The light stays inside its tile: the tile's corners are clear.
            EXPECT_EQ (strip.getPixelAt (0, row * tile).getAlpha(), 0) << row;
            // The opposite corner, on the tile's last line: for row 5 with a tile of 26 that is y
            // = 155, the last line of the strip.
            EXPECT_EQ (strip.getPixelAt (tile - 1, row * tile + tile - 1).getAlpha(), 0) << row;
        }
    }
}

TEST (SurfaceImages, GlowIsBrightInTheMiddleAndClearAtTheCorners)
{
    const auto glow = EmbeddedImages::glow();
    // The fixed coordinates here rest on the glow's size of 154 by 102, whose middle is (77, 51)
    // and whose last pixel is (153, 101).
    const auto middle = glow.getPixelAt (77, 51);
    EXPECT_GT (middle.getAlpha(), 200);
    EXPECT_GT (middle.getBrightness(), 0.95f);

    for (auto corner : {juce::Point<int> (0, 0), {153, 0}, {0, 101}, {153, 101}})
        EXPECT_EQ (glow.getPixelAt (corner.x, corner.y).getAlpha(), 0);

    // Softly fading: half way to the side it is fainter than in the middle but still there.
    const auto halfway = glow.getPixelAt (115, 51).getAlpha();
    // x = 115 lies 38 pixels right of the middle, about half of the 77 to the edge.
    EXPECT_LT (halfway, middle.getAlpha());
    EXPECT_GT (halfway, 20);
}

TEST (SurfaceImages, DarkFieldIsANearBlackRoundedField)
{
    for (float scale : {1.0f, 1.25f, 1.5f})
    {
        SCOPED_TRACE (scale);
        const auto field = EmbeddedImages::darkField (scale);
        const int w = field.getWidth(), h = field.getHeight();

        EXPECT_EQ (field.getPixelAt (0, 0).getAlpha(), 0); // rounded corners
        EXPECT_EQ (field.getPixelAt (w - 1, h - 1).getAlpha(), 0);

        // Samples a quarter and three quarters of the way down, y = 5 and y = 15 for a height of
        // 21. The field must be lighter above than below.
        const auto upper = field.getPixelAt (w / 2, h / 4);
        const auto lower = field.getPixelAt (w / 2, h * 3 / 4);
        EXPECT_EQ (lower.getAlpha(), 255);
        EXPECT_LT (lower.getBrightness(), 0.1f);
        EXPECT_LT (upper.getBrightness(), 0.2f);
        EXPECT_GT (upper.getBrightness(), lower.getBrightness());

        // The middle stretches: its columns are alike.
        for (int y = 0; y < h; ++y)
            EXPECT_EQ (field.getPixelAt (w / 2 - 8, y), field.getPixelAt (w / 2 + 8, y)) << y;
    }
}

TEST (SurfaceImages, PicturesAreTheSameEveryTimeAndModelsDifferOnlyInAccents)
{
    // Same recipe, same pixels: the noise is seeded.
    const auto a = EmbeddedImages::panel (0, 1.0f);
    // Both panels have the same size at one scale, so a pixel can be compared with its counterpart
    // at the same coordinates.
    const auto b = EmbeddedImages::panel (3, 1.0f);

    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++differing;

    // At least one pixel must differ, or the two models would look the same.
    EXPECT_GT (differing, 0);
    // For 650 by 328 the limit is 213200 / 50 = 4264 pixels, or 2 percent of the panel.
    EXPECT_LT (differing, a.getWidth() * a.getHeight() / 50); // a few accent pixels, not the panel
}

TEST (SurfaceImages, KnobTexturesAreGreyMetal)
{
    // The body texture: neutral grey around the middle of the range, with visible grain.
    const auto body = EmbeddedImages::knobBodyTexture();
    double sum = 0.0, sumSquares = 0.0;
    int count = 0;
    // Samples a grid of 115 rows by 160 columns, 18400 pixels, instead of all 640000.
    for (int y = 0; y < 800; y += 7)
        for (int x = 0; x < 800; x += 5)
        {
            const auto c = body.getPixelAt (x, y);
            // Equal channels mean grey, which lets the red channel alone stand for the pixel in
            // the sums. The first tinted pixel ends the whole test.
            ASSERT_EQ (c.getRed(), c.getGreen());
            ASSERT_EQ (c.getGreen(), c.getBlue());
            sum += c.getRed();
            sumSquares += c.getRed() * c.getRed();
            ++count;
        }
    const auto mean = sum / count;
    // Standard deviation as the root of the mean square less the squared mean. Values of 120 and
    // 136 give sqrt(16448 - 16384) = 8, within the bounds below. A flat grey would give 0 and
    // fail.
    const auto deviation = std::sqrt (sumSquares / count - mean * mean);
    EXPECT_NEAR (mean, 128.0, 12.0);
    EXPECT_GT (deviation, 4.0);
    EXPECT_LT (deviation, 40.0);

    // The cap: an opaque metal disc filling its square, clear outside the disc.
    const auto cap = EmbeddedImages::knobCap();
    // All four points lie within the radius of 100 around (100, 100): the farthest are 90 away,
    // and (130, 160) is about 67.
    for (auto p : {juce::Point<int> (100, 100), {100, 10}, {10, 100}, {130, 160}})
    {
        const auto c = cap.getPixelAt (p.x, p.y);
        EXPECT_EQ (c.getAlpha(), 255) << p.toString();
        EXPECT_GT (c.getBrightness(), 0.2f) << p.toString();
    }
    // (2, 2) is about 139 from the centre, well outside the disc.
    EXPECT_EQ (cap.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (cap.getPixelAt (197, 197).getAlpha(), 0);
}
