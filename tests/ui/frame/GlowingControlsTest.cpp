/*
 * Paints glowing controls into off-screen images and checks single pixels against the glow picture
 * itself. The picture's size and falloff are tested first, because the later tests use its numbers
 * (154 by 102, centre near 77, 51) to work out where each pixel should land. The slider is
 * compared with the source pixel by pixel, while the combo box is compared with a plain one
 * painted the same way. Glow strength and source row are set directly on the control before each
 * paint.
 */
#include "resources/EmbeddedImages.h"
#include "ui/frame/GlowingBetterSlider.h"
#include "ui/frame/GlowingComboBox.h"

#include <gtest/gtest.h>

namespace
{
template <typename Control>
juce::Image paintOwnLayer (Control& control)
{
    // The image starts fully transparent, so alpha found later comes from the control's own paint.
    // Calling paint directly leaves out child components.
    juce::Image image (juce::Image::ARGB, control.getWidth(), control.getHeight(), true);
    juce::Graphics g (image);
    control.paint (g);
    return image;
}

// Returns 0 when the area misses the image, since the loops then never run.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}
} // namespace

TEST (GlowingControls, GlowImageIsASoftWhiteEllipse)
{
    const auto glow = EmbeddedImages::glow();
    ASSERT_EQ (glow.getWidth(), 154);
    ASSERT_EQ (glow.getHeight(), 102);
    EXPECT_GT (glow.getPixelAt (77, 51).getAlpha(), 200);
    EXPECT_EQ (glow.getPixelAt (77, 51).getRed(), 255);
    EXPECT_EQ (glow.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_LT (glow.getPixelAt (77, 100).getAlpha(), glow.getPixelAt (77, 88).getAlpha());
}

// A knob 40 px high showing the glow from row 88 gets the picture's 14 bottom rows at (2, 2).
TEST (GlowingControls, SliderDrawsTheBandFromItsSourceRowClippedToThePicture)
{
    const auto glow = EmbeddedImages::glow();
    GlowingBetterSlider slider;
    slider.setBounds (0, 0, 60, 40);
    slider.glowSourceY = 88;
    slider.glow = 1.0f;

    const auto image = paintOwnLayer (slider);
    // A 60 px knob leaves a 54 px band after 3 px on either side, so the centred source starts at
    // column 50.
    const int sourceX = (154 - 54) / 2;

    for (int row = 0; row < 14; ++row)
        for (const int column : { 0, 10, 27, 40, 53 })
        {
            const auto expected = glow.getPixelAt (sourceX + column, 88 + row);
            const auto drawn = image.getPixelAt (2 + column, 2 + row);
            EXPECT_NEAR (drawn.getAlpha(), expected.getAlpha(), 2) << "row " << row << " column " << column;
        }

    // This row must be visibly lit, or the comparison above could pass on two blank areas.
    EXPECT_GT (maxAlpha (image, { 2, 2, 54, 1 }), 60);
    EXPECT_EQ (maxAlpha (image, { 0, 16, 60, 24 }), 0);
    EXPECT_EQ (maxAlpha (image, { 0, 0, 2, 40 }), 0);
    EXPECT_EQ (maxAlpha (image, { 58, 0, 2, 40 }), 0);

    // Half the glow, half the light; none, nothing at all.
    slider.glow = 0.5f;
    const int full = image.getPixelAt (29, 2).getAlpha();
    EXPECT_NEAR (paintOwnLayer (slider).getPixelAt (29, 2).getAlpha(), full / 2, 3);

    // Zero and negative strengths must both leave the layer empty.
    for (const float none : { 0.0f, -1.0f })
    {
        slider.glow = none;
        EXPECT_EQ (maxAlpha (paintOwnLayer (slider), slider.getLocalBounds()), 0) << none;
    }

    // Too small for any band, or a band wholly beyond the picture: nothing, and no fault.
    slider.glow = 1.0f;
    slider.setBounds (0, 0, 6, 4);
    EXPECT_EQ (maxAlpha (paintOwnLayer (slider), slider.getLocalBounds()), 0);
    slider.setBounds (0, 0, 60, 40);
    slider.glowSourceY = 120;
    EXPECT_EQ (maxAlpha (paintOwnLayer (slider), slider.getLocalBounds()), 0);

    // Wider than the picture: the picture lies centred, its edges where they fall.
    slider.glowSourceY = 30;
    slider.setBounds (0, 0, 200, 40);
    const auto wide = paintOwnLayer (slider);
    // Here left is 22 and source row 30 lies at y = 2, so the picture's centre (77, 51) lands at
    // (99, 23).
    const int left = 2 + (200 - 6 - 154) / 2;
    EXPECT_NEAR (wide.getPixelAt (left + 77, 2 + 21).getAlpha(), glow.getPixelAt (77, 51).getAlpha(), 2);
}

TEST (GlowingControls, ComboBoxGlowsOverItsBoxOnlyWhenLit)
{
    ComboSlider plainBox;
    GlowingComboBox box;
    // The casts give the list one common pointer type, so both boxes get the same items, selection
    // and size.
    for (auto* b : { (juce::ComboBox*) &plainBox, (juce::ComboBox*) &box })
    {
        b->addItemList ({ "American", "British" }, 1);
        b->setSelectedItemIndex (0, juce::dontSendNotification);
        b->setBounds (0, 0, 83, 21);
    }

    auto drawn = [] (juce::ComboBox& b)
    {
        juce::Image image (juce::Image::RGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        b.paint (g);
        return image;
    };

    // At glow 0 it paints as a plain selector.
    const auto unlit = drawn (box);
    const auto reference = drawn (plainBox);
    for (const auto p : { juce::Point<int> { 41, 10 }, { 10, 5 }, { 70, 15 } })
        EXPECT_EQ (unlit.getPixelAt (p.x, p.y).getARGB(), reference.getPixelAt (p.x, p.y).getARGB());

    // Source rows from 40 on take in the bright middle of the picture, around row 51.
    box.glowSourceY = 40;
    box.glow = 1.0f;
    const auto lit = drawn (box);
    EXPECT_GT (lit.getPixelAt (41, 10).getBrightness(), unlit.getPixelAt (41, 10).getBrightness() + 0.3f);
}
