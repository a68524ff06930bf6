#include "ui/frame/FontStore.h"

#include "platform/RecursiveMutex.h"

#include <FerrowinBinaryData.h>

#include <optional>
#include <vector>

namespace
{
RecursiveMutex& storeLock()
{
    static RecursiveMutex lock;
    return lock;
}

// Set only while the store is being made, so a request from inside that creation (same thread,
// recursive lock) cannot make a second store; such a request receives null.
bool creating = false;

/** One of our embedded faces, drawn with its outlines fitted to the pixel grid. The framework
    rasterises embedded TrueType outlines as they are, at fractional positions, so at the small
    sizes of a 100 % editor the dot of an "i" blurs into its stem and the letter reads as "l".
    Here the baseline, the lower-case height and the capital height fall on pixel rows, and every
    detached mark (the dots of "i" and "j", umlauts, rings) sits at least one clear pixel row
    above the body below it. Glyphs keep their fractional horizontal places: rounding each to a
    whole pixel left uneven gaps inside words. Measures and outlines are the face's own, so
    layout is unchanged. */
class PixelFittedTypeface final : public juce::Typeface
{
public:
    explicit PixelFittedTypeface (juce::Typeface::Ptr outlines)
        : juce::Typeface (outlines->getName(), outlines->getStyle()), face (std::move (outlines))
    {
        juce::Path x;

        if (face->getOutlineForGlyph ('x', x) && ! x.isEmpty())
            lowerCaseTop = x.getBounds().getY();
    }

    float getAscent() const override { return face->getAscent(); }
    float getDescent() const override { return face->getDescent(); }
    float getHeightToPointsFactor() const override { return face->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override { return face->getStringWidth (text); }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        face->getGlyphPositions (text, glyphs, xOffsets);
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override { return face->getOutlineForGlyph (glyphNumber, path); }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        juce::Path path;

        if (! face->getOutlineForGlyph (glyphNumber, path) || path.isEmpty())
            return face->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

        applyVerticalHintingTransform (fontHeight, path);

        // Marks are placed in pixel rows, which only an upright, unsheared transform keeps.
        if (transform.mat01 == 0.0f && transform.mat10 == 0.0f && transform.mat11 > 0.0f)
            liftMarks (path, fontHeight, transform.mat11);

        return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                    path,
                                    transform);
    }

private:
    /** Moves the contours that lie wholly above the lower-case height, in a glyph whose other
        contours reach below it, so that they end on a pixel row with a clear row between them
        and the body, and are at least one pixel tall. `pixels` is the height of one unit. */
    void liftMarks (juce::Path& path, float fontHeight, float pixels)
    {
        juce::Path line;
        line.startNewSubPath (0.0f, lowerCaseTop);
        line.lineTo (1.0f, lowerCaseTop);
        applyVerticalHintingTransform (fontHeight, line);
        const float markLimit = line.getBounds().getY() * pixels - 0.01f;

        using Element = juce::Path::Iterator;
        std::vector<juce::Path> contours;

        for (Element i (path); i.next();)
        {
            if (i.elementType == Element::startNewSubPath || contours.empty())
                contours.emplace_back();

            auto& contour = contours.back();

            switch (i.elementType)
            {
                case Element::startNewSubPath: contour.startNewSubPath (i.x1, i.y1); break;
                case Element::lineTo:          contour.lineTo (i.x1, i.y1); break;
                case Element::quadraticTo:     contour.quadraticTo (i.x1, i.y1, i.x2, i.y2); break;
                case Element::cubicTo:         contour.cubicTo (i.x1, i.y1, i.x2, i.y2, i.x3, i.y3); break;
                case Element::closePath:       contour.closeSubPath(); break;
                default:                       break;
            }
        }

        // Rows in pixels below the baseline's row (negative above it).
        const auto rowsOf = [pixels] (const juce::Path& p)
        {
            const auto bounds = p.getBounds();
            return juce::Range<float> (bounds.getY() * pixels, bounds.getBottom() * pixels);
        };

        std::optional<juce::Range<float>> marks;
        std::optional<float> bodyTop;

        for (const auto& contour : contours)
        {
            const auto rows = rowsOf (contour);

            if (rows.getEnd() < markLimit)
                marks = marks ? marks->getUnionWith (rows) : rows;
            else
                bodyTop = bodyTop ? juce::jmin (*bodyTop, rows.getStart()) : rows.getStart();
        }

        if (! marks || ! bodyTop || marks->getLength() <= 0.0f)
            return;

        // A body reaching less than a sixth of a pixel into a row leaves that row clear enough.
        const float bottom = juce::jmin (std::round (marks->getEnd()), std::floor (*bodyTop + 0.15f) - 1.0f);
        const float height = juce::jmax (1.0f, std::round (marks->getLength()));
        const float stretch = height / marks->getLength();
        const auto place = juce::AffineTransform (1.0f, 0.0f, 0.0f,
                                                  0.0f, stretch, (bottom - height - marks->getStart() * stretch) / pixels);

        juce::Path fitted;
        fitted.setUsingNonZeroWinding (path.isUsingNonZeroWinding());

        for (auto& contour : contours)
        {
            if (rowsOf (contour).getEnd() < markLimit)
                contour.applyTransform (place);

            fitted.addPath (contour);
        }

        path.swapWithPath (fitted);
    }

    juce::Typeface::Ptr face;
    float lowerCaseTop = 0.0f;
};

juce::Font fontOn (const juce::Typeface::Ptr& face, float height)
{
    juce::Font font (face);
    font.setHeight (juce::jlimit (0.1f, 10000.0f, height));
    return font;
}
} // namespace

std::atomic<FontStore*> FontStore::instance { nullptr };

FontStore::FontStore (juce::Typeface::Ptr semiBoldFace, juce::Typeface::Ptr regularFace)
    : regular (std::move (regularFace)), semiBold (std::move (semiBoldFace))
{
}

FontStore* FontStore::getInstance()
{
    if (auto* store = instance.load (std::memory_order_acquire))
        return store;

    RecursiveMutex::ScopedLock hold (storeLock());
    auto* store = instance.load (std::memory_order_acquire);
    if (store == nullptr && ! creating)
    {
        creating = true;
        juce::Typeface::Ptr semiBoldFace = new PixelFittedTypeface (
            juce::Typeface::createSystemTypefaceFor (FerrowinBinaryData::OpenSansSemibold_ttf,
                                                     (size_t) FerrowinBinaryData::OpenSansSemibold_ttfSize));
        juce::Typeface::Ptr regularFace = new PixelFittedTypeface (
            juce::Typeface::createSystemTypefaceFor (FerrowinBinaryData::OpenSansRegular_ttf,
                                                     (size_t) FerrowinBinaryData::OpenSansRegular_ttfSize));
        // Never deleted: fonts handed out keep pointing at these typefaces until the process ends.
        store = new FontStore (std::move (semiBoldFace), std::move (regularFace));
        instance.store (store, std::memory_order_release);
        creating = false;
    }
    return store;
}

juce::Font getRegularFont (float height)
{
    return fontOn (FontStore::getInstance()->regular, height);
}

juce::Font getSemiBoldFont (float height)
{
    return fontOn (FontStore::getInstance()->semiBold, height);
}

juce::Typeface::Ptr getIconTypeface()
{
    static const juce::Typeface::Ptr icons =
        juce::Typeface::createSystemTypefaceFor (FerrowinBinaryData::fontawesomewebfont_ttf,
                                                 (size_t) FerrowinBinaryData::fontawesomewebfont_ttfSize);
    return icons;
}

void drawIconGlyph (juce::Graphics& g, juce::juce_wchar glyph, float height, juce::Rectangle<float> area)
{
    g.setFont (fontOn (getIconTypeface(), height));
    g.drawText (juce::String::charToString (glyph), area, juce::Justification::centred, false);
}
