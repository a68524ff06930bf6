#include "resources/images/ImageMaterials.h"
#include "resources/images/ImageRecipes.h"

#include <cmath>
#include <vector>

namespace
{
using namespace imagematerials;

uint8_t clampByte (float v) noexcept
{
    return (uint8_t) juce::jlimit (0, 255, (int) (v + 0.5f));
}

//==============================================================================
// Lamps: row 0 the unlit lamp, then one row per lit colour. A lit tile is a whole lamp, so the
// lamp fades from unlit to lit when it is drawn over row 0 at any opacity.
const juce::Colour lampColours[] = {
    juce::Colour (0xFF2F8CFF), // blue
    juce::Colour (0xFFFF2B1F), // red
    juce::Colour (0xFF2FE05A), // green
    juce::Colour (0xFFFFA814), // amber
    juce::Colour (0xFFE6EEFF), // white
};

void drawLampTile (juce::Graphics& g, juce::Rectangle<float> tile, const juce::Colour* lit)
{
    const auto c = tile.getCentre();
    const float t = tile.getWidth();
    const float bezel = 0.40f * t, lens = 0.29f * t;
    auto disc = [c] (float radius) { return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c); };

    if (lit != nullptr)
    {
        // The light spills round the lamp but stays inside the tile.
        const float reach = t * 0.5f - 0.5f;
        juce::ColourGradient halo (lit->withAlpha (0.55f), c.x, c.y, lit->withAlpha (0.0f), c.x + reach, c.y, true);
        halo.addColour (lens / reach, lit->withAlpha (0.45f));
        halo.addColour ((bezel + 0.5f) / reach, lit->withAlpha (0.22f));
        g.setGradientFill (halo);
        g.fillEllipse (disc (reach));
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillEllipse (disc (bezel + 0.8f).translated (0.0f, 0.4f));
    }

    // Metal bezel lit from the upper left, and the recess it holds the lens in.
    const auto ring = disc (bezel);
    fillLitEllipse (g, ring, juce::Colour (0xFF64676D), juce::Colour (0xFF111214));
    const auto seat = disc (lens + 0.09f * t);
    fillLitEllipse (g, seat, juce::Colour (0xFF08090A), juce::Colour (0xFF34363A));

    const auto glass = disc (lens);
    const auto hot = c.translated (-0.15f * lens, -0.2f * lens);
    if (lit != nullptr)
    {
        juce::ColourGradient face (lit->interpolatedWith (juce::Colours::white, 0.45f),
                                   hot.x,
                                   hot.y,
                                   lit->darker (0.7f),
                                   hot.x + lens * 1.15f,
                                   hot.y,
                                   true);
        face.addColour (0.55, *lit);
        g.setGradientFill (face);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (
            juce::Colour (0xFF2C3036), hot.x, hot.y, juce::Colour (0xFF0A0B0D), hot.x + lens * 1.15f, hot.y, true));
    }
    g.fillEllipse (glass);

    // A small reflection of the light in the glass.
    const auto spot =
        juce::Rectangle<float> (0.75f * lens, 0.45f * lens).withCentre (c.translated (-0.38f * lens, -0.52f * lens));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (lit != nullptr ? 0.55f : 0.30f),
                                             spot.getCentreX(),
                                             spot.getCentreY(),
                                             juce::Colours::white.withAlpha (0.0f),
                                             spot.getRight(),
                                             spot.getCentreY(),
                                             true));
    g.fillEllipse (spot);
}

void drawLedStrip (juce::Image& image)
{
    const int tile = image.getWidth();
    juce::Graphics g (image);
    for (int row = 0; row < 6; ++row)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, row * tile, tile, tile);
        drawLampTile (
            g, juce::Rectangle<int> (0, row * tile, tile, tile).toFloat(), row == 0 ? nullptr : &lampColours[row - 1]);
    }
}

//==============================================================================
// The glow behind glowing controls: a soft white ellipse, faded out before the image's edges.
// Controls show a band of it: the selectors its top rows, the drive box rows from 88 on.
void drawGlow (juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    const float rx = (float) w * 0.5f, ry = (float) h * 0.5f;
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        const float dy = ((float) y + 0.5f - ry) / ry;
        auto* line = data.getLinePointer (y);
        for (int x = 0; x < w; ++x)
        {
            const float dx = ((float) x + 0.5f - rx) / rx;
            const float d2 = dx * dx + dy * dy;
            float alpha = 0.0f;
            if (d2 < 1.0f)
            {
                // Broad enough that the bands near the top and bottom, which the glowing
                // selectors and the drive box show, still carry light.
                alpha = 0.9f * std::pow (1.0f - d2, 1.2f);
            }
            const auto a = clampByte (alpha * 255.0f);
            reinterpret_cast<juce::PixelARGB*> (line + x * data.pixelStride)
                ->setARGB (a, a, a, a); // premultiplied white
        }
    }
}

//==============================================================================
// The dark field behind value boxes and selectors: a near-black rounded field, a little lighter
// in its upper half, with a faint rim. Its middle columns are all alike, so it stretches.
void drawDarkField (juce::Image& image, float s)
{
    const auto bounds = image.getBounds().toFloat();
    const float corner = 3.5f * s;
    juce::Graphics g (image);

    juce::ColourGradient face (
        juce::Colour (0xFF2B2B2C), 0.0f, 0.0f, juce::Colour (0xFF121212), 0.0f, bounds.getBottom(), false);
    face.addColour (0.47, juce::Colour (0xFF1C1C1D));
    face.addColour (0.53, juce::Colour (0xFF131313));
    g.setGradientFill (face);
    g.fillRoundedRectangle (bounds.reduced (0.5f), corner);

    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0x4DA0A0A0), 0.0f, 0.0f, juce::Colour (0x4D505050), 0.0f, bounds.getBottom(), false));
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);
}

//==============================================================================
// Knob cap: spun metal, fine concentric grooves with the light caught in two opposite wedges.
void drawKnobCap (juce::Image& image)
{
    const int size = image.getWidth();
    const float centre = (float) size * 0.5f, radius = (float) size * 0.5f;

    // One brightness per half-pixel of radius: the grooves of the spinning.
    FastNoise noise (0xCA9u);
    std::vector<float> grooves ((size_t) size * 2 + 4);
    float smooth = 0.0f;
    for (auto& v : grooves)
    {
        smooth = smooth * 0.35f + noise.bipolar() * 0.65f;
        v = smooth;
    }

    // The light comes from the upper left: the wedges lie along that diagonal.
    const float lx = -0.7071f, ly = -0.7071f;
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < size; ++y)
    {
        auto* line = data.getLinePointer (y);
        const float dy = (float) y + 0.5f - centre;
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float) x + 0.5f - centre;
            const float r = std::sqrt (dx * dx + dy * dy);
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + x * data.pixelStride);
            if (r >= radius)
            {
                pixel->setARGB (0, 0, 0, 0);
                continue;
            }

            const float inv = r > 0.5f ? 1.0f / r : 0.0f;
            const float along = (dx * lx + dy * ly) * inv; // cosine to the light direction
            const float across = along * along;            // both wedges
            const float wedge = across * across * across;
            const float towardsLight = along > 0.0f ? 1.0f : 0.55f;
            const float groove = grooves[(size_t) (r * 2.0f)];

            float v = 104.0f + 78.0f * wedge * towardsLight - 18.0f * (1.0f - across) + 9.0f * groove;
            v -= 26.0f * juce::jlimit (0.0f, 1.0f, (r - radius * 0.9f) / (radius * 0.1f)); // bevelled edge

            const float alpha = juce::jlimit (0.0f, 1.0f, radius - r);
            const auto a = clampByte (alpha * 255.0f);
            const auto grey = clampByte (v * alpha);
            pixel->setARGB (a, grey, grey, clampByte ((v + 3.0f) * alpha));
        }
    }
}

// Knob body texture: fine grey brushing. The knob turns it with its value at low opacity.
void drawKnobBody (juce::Image& image)
{
    BrushedGrain grain;
    grain.rowStreak = 16.0f;
    grain.longStreak = 12.0f;
    grain.grain = 9.0f;
    grain.strokeLength = 22;
    fillBrushedGradient (
        image, image.getBounds(), juce::Colour (0xFF808080), juce::Colour (0xFF808080), grain, 0xB0D4u);
}

//==============================================================================
// The smart operations panel's backdrop: a near-black screen with rounded corners, a black
// edge and a dark grey lip inside it, on a soft shadow.
void drawSmartOpsDisplay (juce::Image& image, float s)
{
    const auto screen = scaledRect (6.0f, 8.0f, 355.0f, 160.0f, s).toFloat();
    const float corner = 6.0f * s;
    juce::Graphics g (image);

    juce::Path outline;
    outline.addRoundedRectangle (screen, corner);
    juce::DropShadow (juce::Colours::black.withAlpha (0.85f), juce::roundToInt (5.0f * s), {0, juce::roundToInt (s)})
        .drawForPath (g, outline);

    g.setColour (juce::Colours::black);
    g.fillPath (outline);

    const auto lip = screen.reduced (1.0f);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xFF3E3F42), 0.0f, lip.getY(), juce::Colour (0xFF121213), 0.0f, lip.getBottom(), false));
    g.fillRoundedRectangle (lip, corner - 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f),
                                             lip.getX(),
                                             0.0f,
                                             juce::Colours::black.withAlpha (0.0f),
                                             lip.getX() + lip.getWidth() * 0.3f,
                                             0.0f,
                                             false));
    g.fillRoundedRectangle (lip, corner - 1.0f);

    const auto face = screen.reduced (2.0f);
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xFF08090B), 0.0f, face.getY(), juce::Colour (0xFF141619), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, corner - 2.0f);
}
} // namespace

void addWidgetImageRecipes (ImageRecipeTable& table)
{
    static constexpr int ledTile[] = {26, 32, 39};
    struct FieldSize
    {
        int width, height;
    };
    static constexpr FieldSize fieldSize[] = {{55, 21}, {68, 26}, {82, 31}};
    static constexpr FieldSize backdropSize[] = {{368, 178}, {460, 223}, {552, 267}};

    for (int i = 0; i < 3; ++i)
    {
        const auto scale = imageScales[i].scale;
        const juce::String suffix (imageScales[i].suffix);

        table["led_strip" + suffix + "_png"] = {
            ledTile[i], ledTile[i] * 6, false, [] (juce::Image& im) { drawLedStrip (im); }};
        table["dark_field" + suffix + "_png"] = {
            fieldSize[i].width, fieldSize[i].height, false, [scale] (juce::Image& im) { drawDarkField (im, scale); }};
        table["smartops_display" + suffix + "_png"] = {backdropSize[i].width,
                                                       backdropSize[i].height,
                                                       false,
                                                       [scale] (juce::Image& im) { drawSmartOpsDisplay (im, scale); }};
    }

    table["glow_png"] = {154, 102, false, [] (juce::Image& im) { drawGlow (im); }};
    table["knob_cap_png"] = {200, 200, false, [] (juce::Image& im) { drawKnobCap (im); }};
    table["knob_body_png"] = {800, 800, true, [] (juce::Image& im) { drawKnobBody (im); }};
}
