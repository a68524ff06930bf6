/*
 * Stretches a bitmap over a larger or smaller area while its borders keep their pixel size. Both
 * public functions cut the target and the image into matching tiles from the same insets, then
 * hand each pair to drawTile. Sizes that come out zero or negative are not handled where they are
 * computed: drawTile drops those tiles, so callers may pass targets smaller than the borders.
 */
#include "ui/frame/SliceDrawing.h"

namespace
{
// One tile, stretched from a source rectangle of the image into a destination rectangle at the
// current opacity. Tiles without area are skipped: a stretch from or to nothing is undefined.
void drawTile (juce::Graphics& g,
               const juce::Image& image,
               juce::Rectangle<int> destination,
               juce::Rectangle<int> source)
{
    if (destination.getWidth() <= 0 || destination.getHeight() <= 0 || source.getWidth() <= 0 ||
        source.getHeight() <= 0)
        return;

    g.drawImage (image,
                 destination.getX(),
                 destination.getY(),
                 destination.getWidth(),
                 destination.getHeight(),
                 source.getX(),
                 source.getY(),
                 source.getWidth(),
                 source.getHeight());
}
} // namespace

void drawNineSlice (
    juce::Graphics& g, const juce::Image& image, int width, int height, int left, int top, int right, int bottom)
{
    if (! image.isValid())
        return;

    using R = juce::Rectangle<int>;
    const int iw = image.getWidth();
    const int ih = image.getHeight();
    // With height 30 and top and bottom 20, this gives 0 instead of -10, so the middle row is
    // skipped. The bottom row then starts at y 10 and is drawn over the lower half of the top row.
    const int middleHeight = std::max (height - top - bottom, 0);
    const int sourceMiddleHeight = ih - top - bottom;
    // May be negative for a narrow target; drawTile then skips the centre column. An image 30 wide
    // with left and right 10, drawn at width 100, stretches its 10 middle pixels over 80.
    const int middleWidth = width - left - right;
    const int sourceMiddleWidth = iw - left - right;

    drawTile (g, image, R (0, 0, left, top), R (0, 0, left, top));
    drawTile (g, image, R (left, 0, middleWidth, top), R (left, 0, sourceMiddleWidth, top));
    drawTile (g, image, R (width - right, 0, right, top), R (iw - right, 0, right, top));

    drawTile (g, image, R (0, top, left, middleHeight), R (0, top, left, sourceMiddleHeight));
    drawTile (g, image, R (left, top, middleWidth, middleHeight), R (left, top, sourceMiddleWidth, sourceMiddleHeight));
    drawTile (g, image, R (width - right, top, right, middleHeight), R (iw - right, top, right, sourceMiddleHeight));

    drawTile (g, image, R (0, height - bottom, left, bottom), R (0, ih - bottom, left, bottom));
    drawTile (
        g, image, R (left, height - bottom, middleWidth, bottom), R (left, ih - bottom, sourceMiddleWidth, bottom));
    drawTile (g, image, R (width - right, height - bottom, right, bottom), R (iw - right, ih - bottom, right, bottom));
}

void drawThreeSlice (juce::Graphics& g,
                     const juce::Image& image,
                     int width,
                     int /*height*/,
                     int leftWidth,
                     int rightWidth,
                     bool oneColumnMiddle)
{
    if (! image.isValid())
        return;

    using R = juce::Rectangle<int>;
    const int iw = image.getWidth();
    const int ih = image.getHeight();
    // The single column sits at iw / 2, rounded down: column 10 for an image 21 wide. The other
    // source is empty when the two ends use up the whole image, and the middle then stays undrawn.
    const auto middleSource =
        oneColumnMiddle ? R (iw / 2, 0, 1, ih) : R (leftWidth, 0, iw - leftWidth - rightWidth, ih);

    drawTile (g, image, R (0, 0, leftWidth, ih), R (0, 0, leftWidth, ih));
    drawTile (g, image, R (leftWidth, 0, width - leftWidth - rightWidth, ih), middleSource);
    drawTile (g, image, R (width - rightWidth, 0, rightWidth, ih), R (iw - rightWidth, 0, rightWidth, ih));
}
