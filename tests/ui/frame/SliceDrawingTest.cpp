#include "ui/frame/SliceDrawing.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace sliceDrawingTest
{

namespace
{
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// An image cut into a grid of solid tiles, one colour per tile: tile (column, row) of the cuts
// { 0, columnEnds... } x { 0, rowEnds... } gets colours[row * columns + column].
juce::Image tiledImage (std::vector<int> columnEnds, std::vector<int> rowEnds, const std::vector<juce::Colour>& colours)
{
    auto image = blankImage (columnEnds.back(), rowEnds.back());
    juce::Graphics g (image);
    int top = 0;

    for (size_t row = 0; row < rowEnds.size(); ++row)
    {
        int left = 0;

        for (size_t column = 0; column < columnEnds.size(); ++column)
        {
            g.setColour (colours[row * columnEnds.size() + column]);
            g.fillRect (left, top, columnEnds[column] - left, rowEnds[row] - top);
            left = columnEnds[column];
        }

        top = rowEnds[row];
    }

    return image;
}

const std::vector<juce::Colour> nineColours{juce::Colour (0xffff0000),
                                            juce::Colour (0xff00ff00),
                                            juce::Colour (0xff0000ff),
                                            juce::Colour (0xffffff00),
                                            juce::Colour (0xffff00ff),
                                            juce::Colour (0xff00ffff),
                                            juce::Colour (0xff800000),
                                            juce::Colour (0xff008000),
                                            juce::Colour (0xff000080)};

// Stretched tiles are resampled smoothly, which may leave their outermost pixels a few steps off.
::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected)
{
    const int differences[] = {actual.getAlpha() - expected.getAlpha(),
                               actual.getRed() - expected.getRed(),
                               actual.getGreen() - expected.getGreen(),
                               actual.getBlue() - expected.getBlue()};

    for (const int difference : differences)
        if (std::abs (difference) > 3)
            return ::testing::AssertionFailure()
                   << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

bool hasColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;

    return false;
}
} // namespace

// Every tile lands exactly in its destination: the corners at their pixel size, the edges and the
// centre stretched to fill the rest. The four corner pixels of each destination tile show the
// tile's own colour, so no tile is larger, smaller or shifted.
TEST (SliceDrawing, NineSliceKeepsTheCornersAndStretchesTheRest)
{
    // Insets left 8, top 6, right 12, bottom 9 of a 30 x 30 image.
    const auto image = tiledImage ({8, 18, 30}, {6, 21, 30}, nineColours);
    auto target = blankImage (100, 60);
    {
        juce::Graphics g (target);
        drawNineSlice (g, image, 100, 60, 8, 6, 12, 9);
    }

    const int columns[] = {0, 8, 88, 100};
    const int rows[] = {0, 6, 51, 60};

    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const auto expected = nineColours[(size_t) (row * 3 + column)];
            const bool corner = row != 1 && column != 1;

            for (int x : {columns[column], columns[column + 1] - 1})
            {
                for (int y : {rows[row], rows[row + 1] - 1})
                {
                    const auto pixel = target.getPixelAt (x, y);
                    EXPECT_TRUE (corner ? pixel == expected : closeTo (pixel, expected))
                        << "tile " << column << "," << row << " at " << x << "," << y << ": "
                        << pixel.toDisplayString (true);
                }
            }
        }
    }
}

// Without insets only the centre tile has area: the whole image is stretched over the target,
// once (a half-transparent image drawn twice would come out more opaque).
TEST (SliceDrawing, NineSliceWithoutInsetsStretchesTheWholeImageOnce)
{
    const std::vector<juce::Colour> quarters{
        juce::Colour (0x80ff0000), juce::Colour (0x8000ff00), juce::Colour (0x800000ff), juce::Colour (0x80ffff00)};
    const auto image = tiledImage ({10, 20}, {10, 20}, quarters);
    auto target = blankImage (80, 40);
    {
        juce::Graphics g (target);
        drawNineSlice (g, image, 80, 40, 0, 0, 0, 0);
    }

    const struct
    {
        int x, y;
        size_t quarter;
    } probes[] = {{0, 0, 0}, {20, 10, 0}, {79, 0, 1}, {60, 10, 1}, {0, 39, 2}, {20, 30, 2}, {79, 39, 3}, {60, 30, 3}};

    for (const auto& probe : probes)
    {
        EXPECT_TRUE (closeTo (target.getPixelAt (probe.x, probe.y), quarters[probe.quarter]))
            << probe.x << "," << probe.y;
    }
}

// Three slices of an image whose middle holds one distinct column at its centre (31 / 2 = 15).
TEST (SliceDrawing, ThreeSliceEndsMiddleAndCentreColumn)
{
    const auto ends = juce::Colour (0xffff0000);
    const auto otherEnd = juce::Colour (0xff0000ff);
    const auto middle = juce::Colour (0xff00ff00);
    const auto centreColumn = juce::Colour (0xffffff00);
    const auto transparent = juce::Colour();
    const auto image = tiledImage ({10, 15, 16, 21, 31}, {8}, {ends, middle, centreColumn, middle, otherEnd});

    const struct
    {
        int width;
        bool oneColumnMiddle;
        std::vector<std::pair<int, juce::Colour>> probes; // x along row 4
        bool middleAnywhere;
    } cases[] = {
        {100, false, {{0, ends}, {9, ends}, {12, middle}, {87, middle}, {90, otherEnd}, {99, otherEnd}}, true},
        {100, true, {{9, ends}, {10, centreColumn}, {50, centreColumn}, {89, centreColumn}, {90, otherEnd}}, false},
        // Narrower than both ends: the right end overlaps the left one and there is no middle.
        {15, false, {{0, ends}, {4, ends}, {5, otherEnd}, {14, otherEnd}, {15, transparent}}, false},
        {15, true, {{4, ends}, {5, otherEnd}, {14, otherEnd}}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.oneColumnMiddle ? " one column" : " stretched"));
        auto target = blankImage (120, 20);
        {
            juce::Graphics g (target);
            // The height is not used: the tiles are as high as the image.
            drawThreeSlice (g, image, c.width, 3, 10, 10, c.oneColumnMiddle);
        }

        for (const auto& [x, colour] : c.probes)
        {
            EXPECT_EQ (target.getPixelAt (x, 4), colour) << "x " << x;
            EXPECT_EQ (target.getPixelAt (x, 7), colour) << "x " << x;
            EXPECT_EQ (target.getPixelAt (x, 8), transparent) << "x " << x;
        }

        EXPECT_EQ (hasColour (target, middle), c.middleAnywhere);

        if (c.width < 20)
        {
            EXPECT_FALSE (hasColour (target, centreColumn));
        }
    }
}

TEST (SliceDrawing, InvalidImageDrawsNothing)
{
    auto target = blankImage (40, 40);
    {
        juce::Graphics g (target);
        drawNineSlice (g, juce::Image(), 40, 40, 5, 5, 5, 5);
        drawThreeSlice (g, juce::Image(), 40, 40, 5, 5, true);
    }

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (target.getPixelAt (x, y).getAlpha(), 0);
}
} // namespace sliceDrawingTest
