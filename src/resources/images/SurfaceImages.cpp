#include "resources/images/ImageMaterials.h"
#include "resources/images/ImageRecipes.h"
#include "resources/images/ModelAccents.h"
#include "ui/frame/FontStore.h"

#include <cmath>
#include <vector>

namespace
{
using namespace imagematerials;

// Design lengths at 1.0 and the editor's rounding of them at a scale.
int R (double v, float s)
{
    return scaledPixels (v, s);
}

int scaleIndex (float s)
{
    return s == 1.5f ? 2 : (s == 1.25f ? 1 : 0);
}

// The display area of the editor: the display window inside it and the area's height.
struct DisplayGeometry
{
    int left, top, width, height, areaHeight;
};

DisplayGeometry displayGeometry (float s)
{
    return {R (16, s), R (26, s), R (614, s), R (170, s), R (206, s)};
}

//==============================================================================
// Where the knobs sit on the panel, which starts right under the display area: the panel's
// rows are the editor's rows counted from the top of the control panel.
struct KnobWell
{
    juce::Point<float> centre;
    float knobDiameter;
};

std::vector<KnobWell> knobWells (float s)
{
    static constexpr int bandWidth[] = {70, 88, 105};
    static constexpr int bandHeight[] = {90, 111, 134};
    const int si = scaleIndex (s);
    const int textBox = R (18, s);

    // The rotary face is the square the knob drawing uses: the area above the value box,
    // sized by its shorter side.
    auto well = [&] (int x, int y, int w, int h)
    {
        const int areaHeight = h - textBox;
        if (w > areaHeight)
        {
            const auto left = (int) ((w + 0.5f - (float) areaHeight) * 0.5f);
            return KnobWell{{(float) (x + left) + areaHeight * 0.5f, (float) y + areaHeight * 0.5f},
                            (float) areaHeight};
        }
        return KnobWell{{(float) x + w * 0.5f, (float) y + w * 0.5f}, (float) w};
    };

    const int bw = bandWidth[si], bh = bandHeight[si];
    const int sw = R (50, s), sh = R (70, s);
    const int lowX = R (29, s), midX = R (234, s), highX = R (440, s), tiltX = R (149, s);

    return {
        well (lowX, R (38, s), bw, bh),
        well (lowX + R (112, s), R (38, s), bw, bh),
        well (midX, R (91, s), bw, bh),
        well (midX + R (112, s), R (91, s), bw, bh),
        well (highX, R (38, s), bw, bh),
        well (highX + R (112, s), R (38, s), bw, bh),
        well (R (62, s), R (242, s), sw, sh),
        well (R (331, s), R (242, s), sw, sh),
        well (tiltX, R (242, s), sw, sh),
        well (tiltX + R (94, s), R (242, s), sw, sh),
        well (R (545, s), R (244, s), sw, sh),
    };
}

void drawKnobWell (juce::Graphics& g, const KnobWell& knob, float s)
{
    // The ruler's ticks reach the face's edge; the well leaves a little room around them.
    const float radius = knob.knobDiameter * 0.5f + 2.0f * s;
    const auto circle = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (knob.centre);

    juce::Path dish;
    dish.addEllipse (circle);

    // Floor: a little darker than the panel, darkest towards the rim.
    juce::ColourGradient floor (juce::Colours::black.withAlpha (0.10f),
                                knob.centre.x,
                                knob.centre.y,
                                juce::Colours::black.withAlpha (0.30f),
                                knob.centre.x + radius,
                                knob.centre.y,
                                true);
    g.setGradientFill (floor);
    g.fillPath (dish);

    // The upper-left rim shades the floor; the lower-right wall catches the light.
    drawInnerShadow (g,
                     dish,
                     juce::Colours::black.withAlpha (0.85f),
                     juce::roundToInt (3.0f * s),
                     {juce::roundToInt (1.0f * s), juce::roundToInt (1.5f * s)});

    juce::ColourGradient rim (juce::Colours::white.withAlpha (0.0f),
                              circle.getX(),
                              circle.getY(),
                              juce::Colours::white.withAlpha (0.16f),
                              circle.getRight(),
                              circle.getBottom(),
                              false);
    rim.addColour (0.55, juce::Colours::white.withAlpha (0.0f));
    g.setGradientFill (rim);
    g.drawEllipse (circle.reduced (0.5f), 1.0f);

    juce::ColourGradient edge (juce::Colours::black.withAlpha (0.55f),
                               circle.getX(),
                               circle.getY(),
                               juce::Colours::black.withAlpha (0.0f),
                               circle.getCentreX(),
                               circle.getCentreY(),
                               false);
    g.setGradientFill (edge);
    g.drawEllipse (circle.expanded (0.5f), 1.0f);
}

// A countersunk screw holding the panel, its slot turned by the given angle.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float s, float slotAngle)
{
    const float radius = 4.5f * s;
    const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (head.expanded (1.0f).translated (0.3f * s, 0.6f * s));
    fillLitEllipse (g, head, juce::Colour (0xFF74777D), juce::Colour (0xFF1E2023));

    // The slot across the head, its lower lip catching the light.
    const auto along = juce::Point<float> (std::sin (slotAngle), -std::cos (slotAngle)) * (radius * 0.8f);
    const auto lip = juce::Point<float> (0.0f, 0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawLine ({centre - along + lip, centre + along + lip}, 1.6f * s);
    g.setColour (juce::Colour (0xFF0E0F11));
    g.drawLine ({centre - along, centre + along}, 1.3f * s);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (head.reduced (0.25f), 0.5f);
}

// Legends are printed in a muted grey with a dark shadow, like the editor's section labels.
void drawLegend (juce::Graphics& g,
                 const juce::String& text,
                 juce::Font font,
                 juce::Rectangle<int> box,
                 juce::Justification justification,
                 juce::Colour colour,
                 float s)
{
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawText (text, box.translated (0, juce::jmax (1, juce::roundToInt (s))), justification, false);
    g.setColour (colour);
    g.drawText (text, box, justification, false);
}

void drawPanel (juce::Image& image, int model, float s)
{
    const int w = image.getWidth(), h = image.getHeight();
    const int line = juce::jmax (1, R (1, s));

    BrushedGrain grain;
    grain.strokeLength = juce::roundToInt (48.0f * s);
    fillBrushedGradient (image,
                         image.getBounds(),
                         juce::Colour (0xFF1E1F21),
                         juce::Colour (0xFF2A2C2F),
                         grain,
                         0x5EED0000u + (uint32_t) scaleIndex (s));

    juce::Graphics g (image);

    // Depth: a soft lit top edge and a dark bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f),
                                             0.0f,
                                             0.0f,
                                             juce::Colours::white.withAlpha (0.0f),
                                             0.0f,
                                             (float) R (5, s),
                                             false));
    g.fillRect (0, 0, w, R (5, s));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (0, h - line, w, line);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (0, h - 2 * line, w, line);

    // Sections: the bands above, the filter and output strip (which the editor can hide) below.
    const float dark = 0.6f, light = 0.06f;
    const int strip = R (202, s);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.16f),
                                             0.0f,
                                             (float) strip,
                                             juce::Colours::black.withAlpha (0.04f),
                                             0.0f,
                                             (float) strip + R (24, s),
                                             false));
    g.fillRect (0, strip, w, h - strip);
    drawGroove (g, {0, strip, w, line}, true, dark, light);
    for (auto x : {222, 428})
        drawGroove (g, {R (x, s), R (8, s), line, R (194, s) - R (8, s)}, false, dark, light);
    for (auto x : {130, 312, 436, 527})
        drawGroove (g, {R (x, s), R (212, s), line, R (318, s) - R (212, s)}, false, dark, light);

    for (const auto& knob : knobWells (s))
        drawKnobWell (g, knob, s);

    const float inset = 9.5f * s, angles[] = {0.6f, 2.1f, 1.2f, 2.6f};
    const juce::Point<float> corners[] = {
        {inset, inset}, {(float) w - inset, inset}, {inset, (float) h - inset}, {(float) w - inset, (float) h - inset}};
    for (int i = 0; i < 4; ++i)
        drawScrew (g, corners[i], s, angles[i]);

    // The model's accent, the only thing that differs between the models: a light pipe over the
    // model selector, brightest in its middle with a soft glow round it, and the name's underline.
    const auto accent = modelAccentColour (model).withAlpha (1.0f);
    const auto lamp = scaledRect (262.0f, 6.0f, 122.0f, 0.0f, s).withHeight (juce::jmax (2, R (1.5, s))).toFloat();
    juce::Path pipe;
    pipe.addRoundedRectangle (lamp, lamp.getHeight() * 0.5f);
    juce::DropShadow (accent.withAlpha (0.55f), juce::jmax (2, R (3, s)), {}).drawForPath (g, pipe);
    juce::ColourGradient glowAlong (
        accent.withAlpha (0.55f), lamp.getX(), 0.0f, accent.withAlpha (0.55f), lamp.getRight(), 0.0f, false);
    glowAlong.addColour (0.5, accent.interpolatedWith (juce::Colours::white, 0.25f));
    g.setGradientFill (glowAlong);
    g.fillPath (pipe);

    const auto name = scaledRect (22.0f, 142.0f, 180.0f, 26.0f, s);
    const auto font = getSemiBoldFont (21.0f * s).withExtraKerningFactor (0.24f);
    drawLegend (g, "FERROWIN", font, name, juce::Justification::centredLeft, juce::Colour (0xFF74777C), s);
    const int nameWidth = (int) std::ceil (font.getStringWidthFloat ("FERROWIN") - 0.24f * font.getHeight());
    g.setColour (accent.withAlpha (0.85f));
    g.fillRect (name.getX() + R (1, s), name.getBottom() + R (2, s), nameWidth, juce::jmax (2, R (1.5, s)));

    const auto small = getSemiBoldFont (10.5f * s).withExtraKerningFactor (0.3f);
    drawLegend (g,
                "EQUALISER",
                small,
                scaledRect (23.0f, 174.0f, 180.0f, 14.0f, s),
                juce::Justification::centredLeft,
                juce::Colour (0xFF5E6166),
                s);
    drawLegend (g,
                "SARNIVO",
                small,
                scaledRect (440.0f, 150.0f, 188.0f, 14.0f, s),
                juce::Justification::centredRight,
                juce::Colour (0xFF5E6166),
                s);
}

//==============================================================================
// The display's bezel: dark glass with a hint of blue and a faint sheen near its top.
void fillBezel (juce::Graphics& g, juce::Rectangle<int> area, float s)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF14171C),
                                             0.0f,
                                             (float) area.getY(),
                                             juce::Colour (0xFF0A0C10),
                                             0.0f,
                                             (float) area.getBottom(),
                                             false));
    g.fillRect (area);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.05f),
                                             0.0f,
                                             (float) area.getY(),
                                             juce::Colours::white.withAlpha (0.0f),
                                             0.0f,
                                             (float) area.getY() + 14.0f * s,
                                             false));
    g.fillRect (area.withHeight (juce::roundToInt (14.0f * s)));
}

void drawDisplayFrame (juce::Image& image, float s)
{
    const int w = image.getWidth(), h = image.getHeight();
    juce::Graphics g (image);
    fillBezel (g, image.getBounds(), s);

    // The window the display fills, in this picture's rows: the bottom border keeps its
    // distance to the image's bottom when the middle is stretched.
    const auto d = displayGeometry (s);
    const int below = d.areaHeight - d.top - d.height;
    const juce::Rectangle<int> window (d.left, d.top, d.width, h - below - d.top);

    // A recessed window: shadow above and left, a lit lip below and right.
    g.setColour (juce::Colours::black);
    g.fillRect (window.expanded (1));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (window.getX() - 1, window.getBottom() + 1, window.getWidth() + 3, 1);
    g.fillRect (window.getRight() + 1, window.getY() - 1, 1, window.getHeight() + 2);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRect (window.getX() - 2, window.getY() - 2, window.getWidth() + 3, 1);
    g.fillRect (window.getX() - 2, window.getY() - 1, 1, window.getHeight() + 2);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (0, 0, w, 1);
}

void drawClosedDisplay (juce::Image& image, float s)
{
    // Only the rows above the separator show; the rest stay clear over the panel.
    const int visible = R (20, s);
    juce::Graphics g (image);
    fillBezel (g, image.getBounds().withHeight (visible), s);

    // The closed display: a narrow dark slot where its window would be.
    const auto d = displayGeometry (s);
    const juce::Rectangle<int> slot (d.left, R (9, s), R (560, s) - d.left, juce::jmax (2, R (3, s)));
    g.setColour (juce::Colours::black);
    g.fillRect (slot);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (slot.getX(), slot.getBottom(), slot.getWidth(), 1);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (0, 0, image.getWidth(), 1);
}

void drawSeparator (juce::Image& image, float)
{
    // The panel's front edge seen against the display's bezel: a shadow line, then the lit lip.
    const int w = image.getWidth(), h = image.getHeight();
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF050607));
    g.setColour (juce::Colour (0xFF3C3F44));
    g.fillRect (0, h - 1, w, 1);
    if (h > 2)
    {
        g.setColour (juce::Colour (0xFF0C0D0F));
        g.fillRect (0, 1, w, h - 2);
    }
}
} // namespace

void addSurfaceImageRecipes (ImageRecipeTable& table)
{
    struct Sizes
    {
        int width, panel, closed, frame, separator;
    };
    static constexpr Sizes sizes[] = {{650, 328, 23, 182, 2}, {813, 410, 29, 228, 3}, {975, 492, 34, 273, 3}};

    for (int i = 0; i < 3; ++i)
    {
        const auto scale = imageScales[i].scale;
        const juce::String suffix (imageScales[i].suffix);
        const auto& size = sizes[i];

        for (int model = 0; model < 5; ++model)
            table["panel_m" + juce::String (model) + suffix + "_png"] = {
                size.width, size.panel, true, [model, scale] (juce::Image& im) { drawPanel (im, model, scale); }};

        table["display_closed" + suffix + "_png"] = {
            size.width, size.closed, false, [scale] (juce::Image& im) { drawClosedDisplay (im, scale); }};
        table["display_frame" + suffix + "_png"] = {
            size.width, size.frame, true, [scale] (juce::Image& im) { drawDisplayFrame (im, scale); }};
        table["separator" + suffix + "_png"] = {
            size.width, size.separator, true, [scale] (juce::Image& im) { drawSeparator (im, scale); }};
    }
}
