#include "ui/frame/FontStore.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (FontStore, EveryRequestSharesTheTwoEmbeddedTypefaces)
{
    // Threads racing for the first request all get the one store.
    std::vector<FontStore*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = FontStore::getInstance(); });
    for (auto& t : threads)
        t.join();

    auto* store = FontStore::getInstance();
    ASSERT_NE (store, nullptr);
    for (auto* s : seen)
        EXPECT_EQ (s, store);

    ASSERT_NE (store->regular, nullptr);
    ASSERT_NE (store->semiBold, nullptr);
    EXPECT_EQ (store->regular->getName(), "Open Sans");
    EXPECT_EQ (store->semiBold->getName(), "Open Sans");
    EXPECT_NE (store->regular->getStyle(), store->semiBold->getStyle());

    // Two editors opened one after the other draw on the same typefaces.
    EXPECT_EQ (getRegularFont (14.0f).getTypefacePtr(), store->regular);
    EXPECT_EQ (getSemiBoldFont (14.0f).getTypefacePtr(), store->semiBold);
    EXPECT_EQ (getRegularFont (20.0f).getTypefacePtr(), getRegularFont (9.0f).getTypefacePtr());
}

TEST (FontStore, HeightsAreClampedToTheFrameworksRange)
{
    const struct
    {
        float requested, expected;
    } cases[] = { { 0.0f, 0.1f }, { -3.0f, 0.1f }, { 14.0f, 14.0f }, { 20000.0f, 10000.0f } };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (getRegularFont (c.requested).getHeight(), c.expected) << c.requested;
        EXPECT_FLOAT_EQ (getSemiBoldFont (c.requested).getHeight(), c.expected) << c.requested;
    }
}

TEST (FontStore, TextIsMeasuredWithTheEmbeddedFaces)
{
    // A font from the store measures text: the typeface really parsed its outlines.
    EXPECT_GT (getRegularFont (14.0f).getStringWidthFloat ("BYPASS"), 20.0f);
    EXPECT_GT (getSemiBoldFont (14.0f).getStringWidthFloat ("BYPASS"), getRegularFont (14.0f).getStringWidthFloat ("BYPASS"));

    // The icon font holds the glyphs of the top bar (a gear, a floppy disk).
    auto icons = getIconTypeface();
    ASSERT_NE (icons, nullptr);
    EXPECT_EQ (icons, getIconTypeface());
    for (const juce::juce_wchar glyph : { (juce::juce_wchar) 0xF085, (juce::juce_wchar) 0xF0C7 })
    {
        juce::Font font (icons);
        font.setHeight (20.0f);
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font, juce::String::charToString (glyph), 0.0f, 0.0f);
        EXPECT_FALSE (arrangement.getBoundingBox (0, -1, true).isEmpty()) << std::hex << (int) glyph;
    }
}

namespace
{
/** Brightness (0 .. 1) of a pixel of white text drawn on black. */
float brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getBrightness();
}

/** Draws the glyphs of an arrangement on black, in white; all of them, or only the letter "i". */
juce::Image drawOnBlack (juce::GlyphArrangement& glyphs, bool onlyI)
{
    juce::Image image (juce::Image::RGB, 400, 60, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    for (int k = 0; k < glyphs.getNumGlyphs(); ++k)
        if (! onlyI || glyphs.getGlyph (k).getCharacter() == 'i')
            glyphs.getGlyph (k).draw (g);

    return image;
}
} // namespace

TEST (FontStore, TheDotOfEveryIStandsApartFromItsStemAtSmallSizes)
{
    // The model and output-stage boxes (regular 14), the section labels and knob captions
    // (semibold 12.5 and 13), each at a few sub-pixel positions as centred texts land.
    const struct
    {
        bool semibold;
        float height;
    } fonts[] = { { false, 14.0f }, { true, 12.5f }, { true, 13.0f }, { false, 17.5f }, { true, 15.625f } };
    const juce::String text ("American British Soviet Linear Silky Tilt");

    for (const auto& f : fonts)
    {
        for (const float dx : { 0.0f, 0.25f, 0.5f, 0.75f })
        {
            for (const float dy : { 0.0f, 0.3f, 0.6f })
            {
                const auto font = f.semibold ? getSemiBoldFont (f.height) : getRegularFont (f.height);
                const float baseline = 40.0f + dy;
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (font, text, 3.0f + dx, baseline);

                const auto whole = drawOnBlack (glyphs, false);
                const auto onlyI = drawOnBlack (glyphs, true);
                int letters = 0;

                for (int k = 0; k < glyphs.getNumGlyphs(); ++k)
                {
                    const auto& glyph = glyphs.getGlyph (k);

                    if (glyph.getCharacter() != 'i')
                        continue;

                    ++letters;
                    SCOPED_TRACE (juce::String (f.semibold ? "semibold " : "regular ") + juce::String (f.height) + " at +"
                                  + juce::String (dx) + ",+" + juce::String (dy) + ", letter " + juce::String (k));

                    // The lone "i"'s brightest pixel, and its columns: those at least half as bright.
                    const int left = (int) glyph.getLeft() - 1, right = (int) glyph.getRight() + 1;
                    float peak = 0.0f;

                    for (int x = left; x <= right; ++x)
                        for (int y = 0; y < onlyI.getHeight(); ++y)
                            peak = juce::jmax (peak, brightness (onlyI, x, y));

                    juce::Array<int> columns;

                    for (int x = left; x <= right; ++x)
                        for (int y = 0; y < onlyI.getHeight(); ++y)
                            if (brightness (onlyI, x, y) >= 0.5f * peak)
                            {
                                columns.addIfNotAlreadyThere (x);
                                break;
                            }

                    ASSERT_GT (peak, 0.4f);

                    // The whole text in those columns, row by row.
                    const auto rowLevel = [&] (int y)
                    {
                        float level = 0.0f;
                        for (auto x : columns)
                            level = juce::jmax (level, brightness (whole, x, y));
                        return level;
                    };

                    // Up from the baseline: the stem, then a row of background, then the dot.
                    int y = (int) baseline - 1;
                    while (y > 0 && rowLevel (y) >= 0.5f * peak)
                        --y;

                    const int gapRow = y;
                    EXPECT_LT (rowLevel (gapRow), 0.25f * peak) << "row " << gapRow;

                    bool dotAbove = false;
                    for (int up = gapRow - 1; up > gapRow - 6 && up >= 0; --up)
                        dotAbove = dotAbove || rowLevel (up) >= 0.5f * peak;

                    EXPECT_TRUE (dotAbove) << "row " << gapRow;
                }

                EXPECT_EQ (letters, 7);
            }
        }
    }
}
