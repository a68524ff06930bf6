#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the image over (0, 0, width, height) as nine tiles: the corners keep their pixel size,
    the edges stretch in one direction and the centre in both. The insets are in image pixels.
    Nothing is drawn for an invalid image or for a tile without area. */
void drawNineSlice (
    juce::Graphics& g, const juce::Image& image, int width, int height, int left, int top, int right, int bottom);

/** Draws the image over (0, 0, width, image height) as three tiles: the two ends keep their
    width and the middle stretches horizontally. With oneColumnMiddle the middle is the image's
    centre column repeated, for images whose middle is not uniform. The height is not used: the
    tiles are always as high as the image. A target narrower than both ends gets no middle. */
void drawThreeSlice (juce::Graphics& g,
                     const juce::Image& image,
                     int width,
                     int height,
                     int leftWidth,
                     int rightWidth,
                     bool oneColumnMiddle);
