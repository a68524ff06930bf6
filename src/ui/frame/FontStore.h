#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** The process-wide owner of the editor's two text typefaces (Open Sans Regular and SemiBold),
    made from the embedded TrueType data on first use and kept until the process ends, so every
    editor of every instance shares them and the font data is parsed once. */
class FontStore
{
public:
    /** The shared store, created on first use by exactly one thread. */
    static FontStore* getInstance();

    const juce::Typeface::Ptr regular;
    const juce::Typeface::Ptr semiBold;

private:
    FontStore (juce::Typeface::Ptr semiBoldFace, juce::Typeface::Ptr regularFace);

    // Published once, after both typefaces exist; readers take no lock.
    static std::atomic<FontStore*> instance;

    JUCE_DECLARE_NON_COPYABLE (FontStore)
};

/** A font on the regular or semibold typeface at the given height (clamped to 0.1 .. 10000). */
juce::Font getRegularFont (float height);
juce::Font getSemiBoldFont (float height);

/** The icon typeface (the icon glyphs of the top bar, the panels and the buttons), made from its
    embedded data on first use and kept for the life of the process. */
juce::Typeface::Ptr getIconTypeface();

/** Draws one glyph of the icon font, given by its code point, centred in the area at the height
    (clamped to 0.1 .. 10000), in the graphics context's current colour and never shortened. */
void drawIconGlyph (juce::Graphics& g, juce::juce_wchar glyph, float height, juce::Rectangle<float> area);
