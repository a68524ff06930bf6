#include "resources/EmbeddedImages.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// Contact sheets of the drawn surfaces, for looking at them: written only when
// FERROWIN_SCREENSHOT_DIR names a folder, e.g.
//   FERROWIN_SCREENSHOT_DIR=/tmp ferrowin_ui_tests --gtest_filter='SurfaceContactSheet.*'
namespace
{
// ASSERT_TRUE returns only from this helper. A failed write marks the test as failed, but the
// pictures after it are still written.
void save (const juce::Image& image, const juce::File& file)
{
    ASSERT_TRUE (screenshots::writePng (image, file)) << file.getFullPathName();
}

// The background as the editor paints it with the display shown: the frame stretched over the
// display area (its top and bottom bands kept), the separator, the panel.
juce::Image background (int model, float s)
{
    // At 1.0, 1.25 and 1.5 the display area comes to 206, 258 and 309 rows and each kept band to
    // 40, 50 and 60. Only the rows between the bands are stretched, which keeps the frame's edges
    // undistorted.
    const auto frame = EmbeddedImages::displayFrame (s);
    const auto panel = EmbeddedImages::panel (model, s);
    const int w = panel.getWidth();
    const int area = (int) std::floor (206 * s + 0.5);
    const int border = (int) std::floor (40 * s + 0.5);
    juce::Image out (juce::Image::RGB, w, area + panel.getHeight(), true);
    juce::Graphics g (out);

    g.drawImageAt (panel, 0, area);
    const int ih = frame.getHeight();
    g.drawImage (frame, 0, 0, w, border, 0, 0, w, border);
    g.drawImage (frame, 0, border, w, area - 2 * border, 0, border, w, ih - 2 * border);
    g.drawImage (frame, 0, area - border, w, border, 0, ih - border, w, border);
    // Drawn last, so that it covers the join between frame and panel. At 1.5 it starts at row 306,
    // three above the panel's top at 309; at the other scales it starts exactly at the panel's
    // top.
    g.drawImageAt (EmbeddedImages::separator (s), 0, s == 1.5f ? 306 : area);
    return out;
}

// The same with the display hidden: the closed display over the panel's top, then the separator.
juce::Image closedBackground (int model, float s)
{
    // The order matters: the closed display and the separator cover parts of a panel that is
    // already drawn. The panel's top lies at 20, 25 or 30 rows depending on the scale.
    const auto panel = EmbeddedImages::panel (model, s);
    const int top = (int) std::floor (20 * s + 0.5);
    juce::Image out (juce::Image::RGB, panel.getWidth(), top + panel.getHeight(), true);
    juce::Graphics g (out);
    g.drawImageAt (panel, 0, top);
    g.drawImageAt (EmbeddedImages::closedDisplay (s), 0, 0);
    g.drawImageAt (EmbeddedImages::separator (s), 0, top);
    return out;
}

// A stand-in knob, close to the editor's, so that wells, cap and body texture can be judged in
// place: shadow, graded body, cap texture and the turning body texture, with a ruler of ticks.
void drawStandInKnob (juce::Graphics& g, juce::Rectangle<float> area, float s, float value)
{
    // The body is what remains inside the tick ring and a margin of s on each side. For a knob of
    // 70 at 1.0 the ring is 5.3 and the body 70 - 2 - 10.6 = 57.4 wide.
    const float D = area.getWidth();
    const float ring = D / 13.2f;
    const float d = D - 2 * s - 2 * ring;
    const float bx = area.getX() + s + ring, by = area.getY() + s + ring;
    const float cx = bx + d / 2, cy = by + d / 2;
    // A value from 0 to 1 turns the pointer from -132 to +132 degrees, with 0.5 pointing straight
    // up. The starting value 0.2 gives 52.8 - 132 = -79.2 degrees.
    const float angle = juce::MathConstants<float>::twoPi * (value * 264.0f - 132.0f) / 360.0f;

    juce::Path ticks;
    // Both ends are included, so there are 43 ticks with 42 gaps of about 6.3 degrees. The last
    // argument keeps only the outer tenth or so of each thin wedge.
    for (int i = 0; i <= 42; ++i)
    {
        const float a = juce::degreesToRadians (-132.0f + i * 264.0f / 42.0f);
        ticks.addPieSegment (area, a - 0.022f, a + 0.022f, 0.904f);
    }
    g.setColour (juce::Colour (0xAAFFFFFF));
    g.fillPath (ticks);

    // The shadow is larger than the body by 2 * s and shifted by s, so it shows mostly at the
    // lower right. The second body ellipse is inset by 1.2 * s and leaves a rim of the first one
    // visible.
    g.setColour (juce::Colour (0x25000000));
    g.fillEllipse (bx + s, by + s, d + 2 * s, d + 2 * s);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xffa0a0a0), bx, by, juce::Colour (0xff080808), bx + 0.6f * d, by + 0.6f * d, false));
    g.fillEllipse (bx, by, d, d);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff7e7e7e), bx, by, juce::Colour (0xff262626), bx + d, by + d, false));
    g.fillEllipse (bx + 1.2f * s, by + 1.2f * s, d - 2.4f * s, d - 2.4f * s);

    juce::Path pointer;
    pointer.addPieSegment (bx + 1.5f * s, by + 1.5f * s, d - 3 * s, d - 3 * s, angle - 0.028f, angle + 0.028f, 0.4f);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer);

    // The cap is centred and about half as wide as the body: for a body of 57.4, e is 14.4 and the
    // cap 28.5.
    const float e = 0.2514f * d, gsize = d - 2 * e;
    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addEllipse (bx + e, by + e, gsize, gsize);
        g.reduceClipRegion (clip);
        // Takes the middle of the cap picture, counted on a width of 200: for a cap of 28.5 that
        // is 28 pixels starting at 85. They are drawn 6 * s wider than the cap, and the round clip
        // trims the excess.
        const int src = (int) gsize;
        const int from = (int) ((200 - gsize) * 0.5f);
        // An image is drawn with the alpha of the current colour, so an opaque colour is set here.
        // The body texture below is faded to 0.14 by the same mechanism.
        g.setColour (juce::Colour (0xff808080));
        g.drawImage (EmbeddedImages::knobCap(),
                     (int) (bx + e - 3 * s),
                     (int) (by + e - 3 * s),
                     (int) (6 * s + gsize),
                     (int) (6 * s + gsize),
                     from,
                     from,
                     src,
                     src);
    }
    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addEllipse (bx, by, d, d);
        g.reduceClipRegion (clip);
        g.setOpacity (0.14f);
        // The square is 5 * s larger than the body on every side and turns about the body's
        // centre, so it covers the whole circle at any angle.
        const int side = (int) (10 * s + d);
        const auto texture = EmbeddedImages::knobBodyTexture().getClippedImage ({side, side});
        g.drawImageTransformed (texture,
                                juce::AffineTransform::translation (bx - 5 * s, by - 5 * s).rotated (angle, cx, cy));
    }
}

void drawStandInKnobs (juce::Graphics& g, int left, int top, float s)
{
    auto R = [s] (double v) { return (int) std::floor (v * s + 0.5); };
    const int si = s == 1.5f ? 2 : (s == 1.25f ? 1 : 0);
    // The heights cannot be computed with R: it would turn 90 into 113 at 1.25 and 135 at 1.5,
    // where the table has 111 and 134.
    static constexpr int bandWidth[] = {70, 88, 105}, bandHeight[] = {90, 111, 134};
    const int bw = bandWidth[si];
    const int sw = R (50);
    const struct
    {
        int x, y, d;
    } knobs[] = {
        {R (29), R (38), bw},
        {R (29) + R (112), R (38), bw},
        {R (234), R (91), bw},
        {R (234) + R (112), R (91), bw},
        {R (440), R (38), bw},
        {R (440) + R (112), R (38), bw},
        {R (62), R (242), sw},
        {R (331), R (242), sw},
        {R (149), R (242), sw},
        {R (149) + R (94), R (242), sw},
        {R (545), R (244), sw},
    };
    // Gives neighbouring knobs different positions: 0.2, 0.43, 0.66, 0.89, then 1.12 wraps to
    // 0.12.
    float value = 0.2f;
    for (const auto& k : knobs)
    {
        drawStandInKnob (g, juce::Rectangle<int> (left + k.x, top + k.y, k.d, k.d).toFloat(), s, value);
        value = std::fmod (value + 0.23f, 1.0f);
    }

    // The two lamps: automatic gain lit blue, clip half lit red.
    const auto strip = EmbeddedImages::ledStrip (s);
    const int tile = strip.getWidth();
    for (int lamp = 0; lamp < 2; ++lamp)
    {
        // The first lamp is given by its bottom edge, so the tile's height is subtracted; the
        // second is given by its top.
        const int x = left + R (599), y = top + (lamp == 0 ? R (248) - tile : R (293));
        // The unlit tile is drawn at full strength first, and the lit tile, number 1 or 2 in the
        // strip, is laid over it. Its opacity therefore acts as the lamp's brightness. The reset
        // also undoes the 0.5 left by an earlier lamp.
        g.setOpacity (1.0f);
        g.drawImage (strip, x, y, tile, tile, 0, 0, tile, tile);
        g.setOpacity (lamp == 0 ? 1.0f : 0.5f);
        g.drawImage (strip, x, y, tile, tile, 0, (lamp + 1) * tile, tile, tile);
    }
    g.setOpacity (1.0f);

    // Value boxes on the dark field, as the knobs show them.
    const auto field = EmbeddedImages::darkField (s);
    // Width of the field's two ends, which are copied unstretched; only the part between them is
    // widened or narrowed to the box.
    const int end = s == 1.5f ? 15 : (s == 1.25f ? 13 : 10);
    for (const auto& k : knobs)
    {
        // Large knobs are recognised by their width, which differs from the small ones at every
        // scale. The box is centred under the knob and ends at the bottom of its band: for the
        // first knob at 1.0, x = 29 + (70 - 54) / 2 = 37 and y = 38 + 90 - 18 = 110.
        const int bwidth = R (k.d == bw ? 54 : 50), height = R (18);
        const int x = left + k.x + (k.d - bwidth) / 2, y = top + k.y + (k.d == bw ? bandHeight[si] : R (70)) - height;
        // Restores the clip after each box. Without it the clips would intersect and the boxes
        // after the first would vanish.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (x, y, bwidth, height);
        const int fw = field.getWidth(), fh = field.getHeight();
        g.drawImage (field, x, y, end, fh, 0, 0, end, fh);
        g.drawImage (field, x + end, y, bwidth - 2 * end, fh, end, 0, fw - 2 * end, fh);
        g.drawImage (field, x + bwidth - end, y, end, fh, fw - end, 0, end, fh);
    }
}

// Outlines of the controls that sit on the panel (editor layout at 1.0, panel rows), to check
// that wells, grooves and legends stay clear of them.
void drawControlOutlines (juce::Graphics& g, int top)
{
    // Each row holds x, y, width and height. Only the rows are shifted, by top, so the background
    // must start at column 0 and be drawn at 1.0.
    const int rects[][4] = {
        {106, 51, 27, 21},  {106, 73, 27, 21},  {311, 104, 27, 20}, {311, 125, 27, 21}, {517, 51, 27, 20},
        {517, 72, 27, 21},  {121, 112, 23, 15}, {313, 165, 23, 15}, {519, 112, 23, 15}, {96, 112, 23, 15},
        {27, 246, 27, 21},  {27, 267, 27, 21},  {29, 294, 23, 15},  {389, 246, 27, 21}, {389, 267, 27, 21},
        {391, 294, 23, 15}, {207, 246, 27, 21}, {207, 267, 27, 21}, {209, 295, 23, 15}, {282, 16, 83, 21},
        {258, 16, 25, 20},  {363, 16, 25, 20},  {274, 41, 100, 20}, {452, 230, 56, 21}, {478, 253, 27, 21},
        {452, 253, 27, 21}, {452, 295, 56, 21}, {544, 296, 52, 18}, {598, 248, 27, 20}, {599, 293, 26, 26},
        {599, 222, 26, 26}, {598, 182, 50, 18},
    };
    const int labels[][4] = {
        {99, 15, 63, 24},   {305, 68, 63, 24},  {510, 15, 63, 24},  {42, 204, 80, 20},  {188, 204, 80, 20},
        {351, 204, 80, 20}, {449, 205, 80, 20}, {564, 206, 80, 20}, {19, 17, 90, 20},   {131, 17, 90, 20},
        {224, 70, 90, 20},  {336, 70, 90, 20},  {430, 17, 90, 20},  {542, 17, 90, 20},  {52, 221, 70, 20},
        {321, 221, 70, 20}, {139, 221, 70, 20}, {233, 221, 70, 20}, {535, 223, 70, 20}, {442, 274, 76, 20},
    };
    g.setColour (juce::Colour (0xCC00E0FF));
    for (const auto& r : rects)
        g.drawRect (r[0], top + r[1], r[2], r[3]);
    g.setColour (juce::Colour (0xAAFFE000));
    for (const auto& r : labels)
        g.drawRect (r[0], top + r[1], r[2], r[3]);
}

double millisecondsToDraw (const juce::StringArray& names)
{
    // The returned pictures are dropped, as only the time counts. A name asked for earlier in the
    // process costs next to nothing, because its pixels are shared.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (const auto& name : names)
        EmbeddedImages::get (name);
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

TEST (SurfaceContactSheet, WritesTheSheetsWhenAsked)
{
    const auto folder = screenshots::folder();
    if (folder == juce::File())
        GTEST_SKIP() << "FERROWIN_SCREENSHOT_DIR not set";

    // What a first editor opening at 1.25 asks for, drawn once each (this process has not
    // drawn them yet when this test runs on its own).
    const juce::StringArray firstOpen{"panel_m1_125_png",
                                      "display_frame_125_png",
                                      "separator_125_png",
                                      "display_closed_125_png",
                                      "led_strip_125_png",
                                      "glow_png",
                                      "dark_field_125_png",
                                      "knob_cap_png",
                                      "knob_body_png",
                                      "smartops_display_125_png"};
    double total = 0.0;
    for (const auto& name : firstOpen)
    {
        const auto ms = millisecondsToDraw ({name});
        total += ms;
        std::cout << name << ": " << ms << " ms\n";
    }
    std::cout << "first open at 1.25: " << total << " ms\n";
    std::cout << "another model's panel at 1.25: " << millisecondsToDraw ({"panel_m2_125_png"}) << " ms\n";
    std::cout << "the same at 1.5 (textures already drawn): "
              << millisecondsToDraw ({"panel_m3_150_png",
                                      "display_frame_150_png",
                                      "separator_150_png",
                                      "display_closed_150_png",
                                      "led_strip_150_png",
                                      "dark_field_150_png",
                                      "smartops_display_150_png"})
              << " ms\n";

    const int margin = 16;
    // The width is made up of 368 at each of the three scales plus four margins, 1380 + 64 = 1444.
    // The height is three rows of cells plus a band of 300 for the smart operations displays.
    juce::Image sheet (juce::Image::RGB, 368 + 460 + 552 + 4 * margin, 3 * (534 + margin) + margin + 300, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF606468));

    for (int model = 0; model < 5; ++model)
    {
        // Two columns of cells, each 650 x 534: model 4 goes to column 0 of row 2, at 16, 1116,
        // which leaves the cell to its right free for the small pictures.
        const int x = margin + (model % 2) * (650 + margin), y = margin + (model / 2) * (534 + margin);
        g.drawImageAt (background (model, 1.0f), x, y);
        if (model == 0)
            drawStandInKnobs (g, x, y + 206, 1.0f);
    }

    // The small pictures, in the sixth cell and the row below.
    int x = margin + 650 + margin, y = margin + 2 * (534 + margin);
    for (float s : {1.0f, 1.25f, 1.5f})
    {
        g.drawImageAt (EmbeddedImages::ledStrip (s), x, y);
        g.drawImageAt (EmbeddedImages::darkField (s), x + 50, y + (int) (s * 40 - 40));
        x += 50 + 90;
    }
    g.drawImageAt (EmbeddedImages::glow(), x, y);
    g.setColour (juce::Colours::black);
    g.fillRect (x, y + 110, 154, 102);
    // The same glow as above, now on black, so that its transparent edges can be judged on both
    // grounds.
    g.drawImageAt (EmbeddedImages::glow(), x, y + 110);
    g.drawImageAt (EmbeddedImages::knobCap(), margin + 650 + margin, y + 250);
    g.drawImage (EmbeddedImages::knobBodyTexture(), margin + 650 + margin + 210, y + 250, 200, 200, 0, 0, 800, 800);
    g.drawImageAt (EmbeddedImages::closedDisplay (1.0f), margin + 650 + margin, y + 470);
    g.drawImageAt (EmbeddedImages::separator (1.0f), margin + 650 + margin, y + 500);

    y = margin + 3 * (534 + margin);
    x = margin;
    g.setColour (juce::Colour (0xFF272727)); // the smart operations panel's own grey
    g.fillRect (0, y - margin / 2, sheet.getWidth(), 300);
    for (float s : {1.0f, 1.25f, 1.5f})
    {
        g.drawImageAt (EmbeddedImages::smartOpsDisplay (s), x, y);
        x += EmbeddedImages::smartOpsDisplay (s).getWidth() + margin;
    }
    save (sheet, folder.getChildFile ("surfaces_contact.png"));

    {
        // The outlines are laid over the finished knobs, so an overlap shows. Row 206 is the
        // panel's top at 1.0 in the picture background() returns.
        auto placed = background (4, 1.0f);
        juce::Graphics gp (placed);
        drawStandInKnobs (gp, 0, 206, 1.0f);
        drawControlOutlines (gp, 206);
        save (placed, folder.getChildFile ("surfaces_placement_100.png"));
    }

    for (float s : {1.0f, 1.25f, 1.5f})
    {
        auto full = background (2, s);
        juce::Graphics gf (full);
        // Rounded in the same way as the area in background(), so the knobs sit on the panel at
        // every scale.
        drawStandInKnobs (gf, 0, (int) std::floor (206 * s + 0.5), s);
        save (full, folder.getChildFile ("surfaces_background_" + juce::String (juce::roundToInt (s * 100)) + ".png"));
        save (closedBackground (2, s).getClippedImage ({0, 0, juce::roundToInt (650 * s), juce::roundToInt (80 * s)}),
              folder.getChildFile ("surfaces_closed_" + juce::String (juce::roundToInt (s * 100)) + ".png"));
    }

    // A close look at the small pictures, four times enlarged.
    juce::Image zoom (juce::Image::RGB, 1200, 1000, true);
    juce::Graphics gz (zoom);
    gz.fillAll (juce::Colour (0xFF26282B));
    // Low quality means nearest pixel, so enlarged pixels keep hard edges and are not smoothed.
    gz.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    gz.drawImageTransformed (EmbeddedImages::ledStrip (1.5f), juce::AffineTransform::scale (4.0f).translated (10, 10));
    gz.drawImageTransformed (EmbeddedImages::darkField (1.0f),
                             juce::AffineTransform::scale (4.0f).translated (200, 10));
    gz.drawImageTransformed (EmbeddedImages::darkField (1.5f),
                             juce::AffineTransform::scale (4.0f).translated (200, 120));
    gz.drawImageTransformed (EmbeddedImages::knobCap().getClippedImage ({70, 70, 60, 60}),
                             juce::AffineTransform::scale (4.0f).translated (560, 10));
    gz.drawImageTransformed (EmbeddedImages::knobBodyTexture().getClippedImage ({0, 0, 100, 100}),
                             juce::AffineTransform::scale (4.0f).translated (200, 300));
    // Row 309 is the panel's top at 1.5, so the crop begins at the panel's corner and the knobs
    // can be placed from 0, 0. Only the first two fit into its 330 columns; the rest is cut off.
    auto knobs = background (2, 1.5f).getClippedImage ({0, 309, 330, 190});
    {
        juce::Image copy (juce::Image::RGB, 330, 190, true);
        juce::Graphics gc (copy);
        gc.drawImageAt (knobs, 0, 0);
        drawStandInKnobs (gc, 0, 0, 1.5f);
        gz.drawImageTransformed (copy, juce::AffineTransform::scale (2.0f).translated (560, 300));
    }
    // Glowing controls at full glow: the model selector (top rows of the glow) and the drive box
    // (rows from 88), each on its dark field, on the panel.
    {
        juce::Image glowing (juce::Image::RGB, 200, 40, true);
        juce::Graphics gg (glowing);
        gg.drawImageAt (EmbeddedImages::panel (0, 1.0f), -250, -20);
        const auto field = EmbeddedImages::darkField (1.0f);
        // sourceY is the row of the glow picture at which a box starts reading.
        const struct
        {
            int x, width, sourceY;
        } boxes[] = {{10, 83, 0}, {120, 56, 88}};
        for (const auto& b : boxes)
        {
            gg.drawImage (field, b.x, 10, 10, 21, 0, 0, 10, 21);
            gg.drawImage (field, b.x + 10, 10, b.width - 20, 21, 10, 0, 35, 21);
            gg.drawImage (field, b.x + b.width - 10, 10, 10, 21, 45, 0, 10, 21);
            // The glow is inset from the box and read from the middle of its 154 columns: a box of
            // 83 takes 77 columns from 38 on. Its height stops at the picture's 102 rows, so the
            // box starting at 88 gets 14 rows and not 17.
            const int w = b.width - 6, h = 21 - 4;
            gg.drawImage (EmbeddedImages::glow(),
                          b.x + 2,
                          12,
                          w,
                          juce::jmin (h, 102 - b.sourceY),
                          (154 - w) / 2,
                          b.sourceY,
                          w,
                          juce::jmin (h, 102 - b.sourceY));
        }
        gz.drawImageTransformed (glowing, juce::AffineTransform::scale (3.0f).translated (10, 780));
    }
    save (zoom, folder.getChildFile ("surfaces_zoom.png"));
}
