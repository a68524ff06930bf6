#include "resources/EmbeddedImages.h"
#include "resources/images/ButtonGlyphs.h"
#include "resources/images/ImageRecipes.h"
#include "resources/images/ModelAccents.h"

#include <memory>
#include <mutex>

namespace
{
struct PixelSize
{
    int width;
    int height;
};

// Button sizes the layout fixes per scale (1.0, 1.25, 1.5) instead of scaling one design length.
constexpr PixelSize switchSize[] = { { 27, 21 }, { 33, 26 }, { 40, 31 } };
constexpr PixelSize sectionSwitchSize[] = { { 23, 15 }, { 29, 19 }, { 34, 22 } };
constexpr int pairStep[] = { 21, 26, 32 };
constexpr int bypassWidth[] = { 52, 65, 78 };

/** The size of the buttons that show a base name, at the scale imageScales[scaleIndex]. A button
    draws its pictures at their own pixel size, so each must match its button's bounds exactly. */
PixelSize buttonSize (const juce::String& baseName, int scaleIndex)
{
    const auto scale = imageScales[scaleIndex].scale;
    const auto r = [scale] (double designPixels) { return scaledPixels (designPixels, scale); };

    if (baseName == "on" || baseName == "phaselag")
        return sectionSwitchSize[scaleIndex];
    if (baseName == "highshelf" || baseName == "bell_wide") // the upper button of their pairs is R(20) tall
        return { switchSize[scaleIndex].width, r (20) };
    if (baseName == "eqsat")
        return { r (100), r (20) };
    if (baseName == "left" || baseName == "right")
        return { r (25), r (20) };
    if (baseName == "auto")
        return { r (27), r (20) };
    if (baseName == "bypass")
        return { bypassWidth[scaleIndex], pairStep[scaleIndex] };
    if (baseName == "hideBottomBarButton")
        return { r (50), r (18) };

    // Filter, tilt and band-shape pairs and the output-stage arrows.
    return switchSize[scaleIndex];
}

const char* const modelFollowingNames[] = { "on",   "hp_3",      "hp_bump",     "lp_1",      "lp_2",
                                            "lowshelf", "highshelf", "bell",    "bell_narrow", "bell_wide",
                                            "eqsat",    "right",     "left",    "up",          "down",
                                            "bypass",   "auto",      "phaselag", "tilt_lin",   "tilt_v" };

/** One symbol, outlined on first use and then shared by every picture of its size (both states of
    all five models), whichever thread asks first. */
class SharedGlyph
{
public:
    SharedGlyph (juce::String name, PixelSize size, float scaleToUse, bool downState)
        : baseName (std::move (name)), pixels (size), scale (scaleToUse), down (downState)
    {
    }

    const ButtonGlyph& get()
    {
        std::call_once (made, [this] { glyph = makeButtonGlyph (baseName, pixels.width, pixels.height, scale, down); });
        return glyph;
    }

private:
    const juce::String baseName;
    const PixelSize pixels;
    const float scale;
    const bool down;
    std::once_flag made;
    ButtonGlyph glyph;
};

/** A lamp behind the legend: the accents are curve colours made for a black display (the Japanese
    one a dark green), so the lit legend takes the accent's hue and saturation at full brightness. */
juce::Colour lampColour (juce::Colour accent)
{
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    accent.getHSB (hue, saturation, brightness);
    return juce::Colour::fromHSV (hue, saturation, juce::jmax (brightness, 0.95f), 1.0f);
}

/** A hardware push button seen from the front, light from the top-left: a dark cap in its cut-out
    with a faint bevel and the legend printed in light grey; pressed in and lit, the legend glows in
    the lamp colour with a halo that stays on the cap. */
void paintButton (juce::Image& image, const ButtonGlyph& glyph, float scale, bool lit, juce::Colour accent)
{
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    const auto corner = juce::jmin (2.5f * scale, bounds.getHeight() * 0.2f);

    // The cut-out in the panel.
    g.setColour (juce::Colour (0xF00B0C0Du));
    g.fillRoundedRectangle (bounds, corner + 0.5f);

    const auto cap = bounds.reduced (1.0f);
    juce::Path capShape;
    capShape.addRoundedRectangle (cap, corner - 0.5f);

    const auto capTop = juce::Colour (lit ? 0xFF18191Cu : 0xFF3A3D41u);
    const auto capBottom = juce::Colour (lit ? 0xFF212326u : 0xFF26282Bu);
    g.setGradientFill (juce::ColourGradient::vertical (capTop, cap.getY(), capBottom, cap.getBottom()));
    g.fillPath (capShape);

    // Bevel: the rim catches the light at the top-left and falls into shade at the bottom-right;
    // pressed in, the other way round and fainter.
    juce::Path rim;
    rim.addRoundedRectangle (cap.reduced (0.5f), juce::jmax (0.5f, corner - 1.0f));
    const auto lightEnd = cap.getTopLeft();
    const auto shadeEnd = juce::Point<float> (cap.getX() + cap.getHeight() * 0.5f, cap.getBottom());
    juce::ColourGradient bevel (juce::Colours::white.withAlpha (lit ? 0.0f : 0.17f), lightEnd,
                                juce::Colours::black.withAlpha (lit ? 0.0f : 0.30f), shadeEnd, false);
    if (lit)
    {
        bevel.clearColours();
        bevel.addColour (0.0, juce::Colours::black.withAlpha (0.55f));
        bevel.addColour (0.6, juce::Colours::transparentBlack);
        bevel.addColour (1.0, juce::Colours::white.withAlpha (0.07f));
    }
    else
    {
        bevel.addColour (0.45, juce::Colours::transparentWhite);
    }
    g.setGradientFill (bevel);
    g.strokePath (rim, juce::PathStrokeType (1.0f));

    if (! lit)
    {
        // Printed legend with a hairline shadow below it.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        glyph.fill (g, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (juce::Colour (0xFFA9ADB2u));
        glyph.fill (g);
        return;
    }

    const auto lamp = lampColour (accent);
    {
        juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (capShape);

        // The cap faintly lit from behind.
        juce::ColourGradient backlight (lamp.withAlpha (0.2f), cap.getCentre(), lamp.withAlpha (0.0f),
                                        cap.getCentre().translated (0.0f, cap.getHeight() * 0.75f), true);
        juce::FillType fill (backlight);
        fill.transform = juce::AffineTransform::scale (juce::jmax (1.0f, cap.getWidth() / cap.getHeight() * 0.8f), 1.0f,
                                                       cap.getCentreX(), cap.getCentreY());
        g.setFillType (fill);
        g.fillPath (capShape);

        // Halo: the legend, a little heavier, blurred in the lamp colour.
        juce::Image mask (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), true,
                          juce::SoftwareImageType());
        {
            juce::Graphics m (mask);
            m.setColour (juce::Colours::white);
            glyph.fill (m);
            for (const auto& part : glyph.parts)
                m.strokePath (part, juce::PathStrokeType (glyph.strokeWidth));
        }
        juce::DropShadow (lamp, juce::jmax (2, juce::roundToInt (2.5f * scale)), {})
            .drawForImage (g, mask);
    }

    // The legend itself, hot towards white at its core.
    g.setColour (lamp.interpolatedWith (juce::Colours::white, 0.35f));
    glyph.fill (g);
}

void addButton (ImageRecipeTable& table, const juce::String& baseName, int scaleIndex, int eqModel,
                const std::shared_ptr<SharedGlyph>& upGlyph, const std::shared_ptr<SharedGlyph>& downGlyph)
{
    const auto size = buttonSize (baseName, scaleIndex);
    const auto scale = imageScales[scaleIndex].scale;
    const auto accent = modelAccentColour (eqModel);

    table[EmbeddedImages::buttonImageName (baseName, false, scale, eqModel)]
        = { size.width, size.height, false,
            [upGlyph, scale, accent] (juce::Image& image) { paintButton (image, upGlyph->get(), scale, false, accent); } };
    table[EmbeddedImages::buttonImageName (baseName, true, scale, eqModel)]
        = { size.width, size.height, false,
            [downGlyph, scale, accent] (juce::Image& image) { paintButton (image, downGlyph->get(), scale, true, accent); } };
}
} // namespace

void addButtonImageRecipes (ImageRecipeTable& table)
{
    for (int scaleIndex = 0; scaleIndex < (int) std::size (imageScales); ++scaleIndex)
    {
        const auto scale = imageScales[scaleIndex].scale;

        for (const auto* name : modelFollowingNames)
        {
            const auto glyph = std::make_shared<SharedGlyph> (name, buttonSize (name, scaleIndex), scale, false);
            for (int model = 0; model < (int) std::size (modelImageSuffixes); ++model)
                addButton (table, name, scaleIndex, model, glyph, glyph);
        }

        // The fold handle follows no model and shows a different symbol in each state.
        const juce::String fold ("hideBottomBarButton");
        const auto size = buttonSize (fold, scaleIndex);
        addButton (table, fold, scaleIndex, -1, std::make_shared<SharedGlyph> (fold, size, scale, false),
                   std::make_shared<SharedGlyph> (fold, size, scale, true));
    }
}
