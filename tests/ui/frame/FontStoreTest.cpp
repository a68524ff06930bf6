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
