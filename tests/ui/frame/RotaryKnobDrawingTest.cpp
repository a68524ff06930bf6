#include "support/Screenshots.h"
#include "ui/frame/RotaryKnobDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

// The file's own names stay its own when it is compiled in a batch with others.
namespace rotaryKnobDrawingTest
{

namespace
{
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// Stand-ins for the table's knob images: a grey noise disc for the cap and opaque streaky grey
// noise for the body texture.
juce::Image noiseCap()
{
    auto image = blankImage (RotaryKnob::capImageSize, RotaryKnob::capImageSize);
    juce::Random random (32);
    const float centre = 0.5f * (float) RotaryKnob::capImageSize;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({centre, centre}) < centre)
                image.setPixelAt (x, y, juce::Colour::greyLevel (0.35f + 0.3f * random.nextFloat()));

    return image;
}

juce::Image noiseBody()
{
    juce::Image image (juce::Image::RGB, 800, 800, false, juce::SoftwareImageType());
    juce::Random random (33);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const float row = 0.4f + 0.2f * random.nextFloat();

        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour::greyLevel (row + 0.2f * random.nextFloat()));
    }

    return image;
}

struct Knob
{
    Knob (double start, double end, double value)
    {
        slider.setRange (start, end);
        slider.setValue (value, juce::dontSendNotification);
    }

    juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
};

juce::Image
drawKnob (int imageWidth, int imageHeight, int x, int y, int width, int height, float scale, const juce::Slider& slider)
{
    static const auto cap = noiseCap();
    static const auto body = noiseBody();
    auto image = blankImage (imageWidth, imageHeight);
    juce::Graphics g (image);
    drawRotaryKnob (g, x, y, width, height, slider, scale, cap, body);
    return image;
}

float degrees (float radians)
{
    return juce::radiansToDegrees (radians);
}
} // namespace

TEST (RotaryKnobDrawing, SizeClassesFromTheDesignWidth)
{
    const struct
    {
        int width;
        float scale;
        int sizeClass, notches, gripPoints;
    } cases[] = {
        {40, 1.0f, 0, 43, 13},
        {66, 1.0f, 0, 43, 13},
        {67, 1.0f, 1, 63, 17},
        {76, 1.0f, 1, 63, 17},
        {77, 1.0f, 2, 71, 21},
        {87, 1.0f, 2, 71, 21},
        {88, 1.0f, 3, 83, 17},
        {200, 1.0f, 3, 83, 17},
        {80, 1.25f, 0, 43, 13},
        {84, 1.25f, 1, 63, 17},
        {99, 1.5f, 0, 43, 13},
        {132, 1.5f, 3, 83, 17},
    };

    for (const auto& c : cases)
    {
        const int sizeClass = RotaryKnob::sizeClass (c.width, c.scale);
        EXPECT_EQ (sizeClass, c.sizeClass) << c.width << " at " << c.scale;
        EXPECT_EQ (RotaryKnob::notchCount (sizeClass), c.notches) << c.width << " at " << c.scale;
        EXPECT_EQ (RotaryKnob::gripPointCount (sizeClass), c.gripPoints) << c.width << " at " << c.scale;
    }

    EXPECT_FLOAT_EQ (RotaryKnob::pointerHalfWidth (0), 0.042f);
    EXPECT_FLOAT_EQ (RotaryKnob::pointerHalfWidth (1), 0.028f);
    EXPECT_FLOAT_EQ (RotaryKnob::pointerHalfWidth (3), 0.028f);
}

// The knob turns over 264 degrees, linearly in the slider's range whatever its skew.
TEST (RotaryKnobDrawing, ValueToAngle)
{
    EXPECT_FLOAT_EQ (degrees (RotaryKnob::pointerAngle (0.0)), -132.0f);
    EXPECT_FLOAT_EQ (degrees (RotaryKnob::pointerAngle (1.0)), 132.0f);
    EXPECT_NEAR (degrees (RotaryKnob::pointerAngle (0.5)), 0.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (degrees (RotaryKnob::pointerAngle (1.25)), 198.0f); // not clamped

    Knob gain (-18.0, 18.0, 9.0);
    EXPECT_DOUBLE_EQ (RotaryKnob::valueProportion (gain.slider), 0.75);

    Knob frequency (20.0, 20000.0, 1000.0);
    frequency.slider.setSkewFactorFromMidPoint (1000.0);
    EXPECT_DOUBLE_EQ (RotaryKnob::valueProportion (frequency.slider), 980.0 / 19980.0);
}

TEST (RotaryKnobDrawing, SquareAndBodyGeometry)
{
    const struct
    {
        int x, y, width, height;
        float scale;
        int squareX, squareY, size;
        float ring, diameter, left, top;
    } cases[] = {
        {0, 0, 66, 66, 1.0f, 0, 0, 66, 5.0f, 54.0f, 6.0f, 6.0f},
        // Higher than wide: at x, sized by the width.
        {10,
         20,
         60,
         100,
         1.0f,
         10,
         20,
         60,
         60.0f / 13.2f,
         58.0f - 120.0f / 13.2f,
         11.0f + 60.0f / 13.2f,
         21.0f + 60.0f / 13.2f},
        // Wider than high: centred at trunc((200 + 0.5 - 66) / 2) = 67 from 0, whatever x is.
        {30, 5, 200, 66, 1.25f, 67, 5, 66, 5.0f, 53.5f, 73.25f, 11.25f},
        {0, 0, 67, 66, 1.0f, 0, 0, 66, 5.0f, 54.0f, 6.0f, 6.0f},
        // Too small for a body.
        {0, 0, 2, 2, 1.5f, 0, 0, 2, 2.0f / 13.2f, 0.0f, 1.5f + 2.0f / 13.2f, 1.5f + 2.0f / 13.2f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y) + " " + juce::String (c.width) + "x" +
                      juce::String (c.height) + " at " + juce::String (c.scale));
        const auto geometry = RotaryKnob::computeGeometry (c.x, c.y, c.width, c.height, c.scale);
        EXPECT_EQ (geometry.square.x, c.squareX);
        EXPECT_EQ (geometry.square.y, c.squareY);
        EXPECT_EQ (geometry.square.size, c.size);
        EXPECT_NEAR (geometry.ring, c.ring, 1.0e-4f);
        EXPECT_NEAR (geometry.diameter, c.diameter, 1.0e-4f);
        EXPECT_NEAR (geometry.left, c.left, 1.0e-4f);
        EXPECT_NEAR (geometry.top, c.top, 1.0e-4f);
        EXPECT_NEAR (geometry.radius, 0.5f * c.diameter, 1.0e-4f);
        EXPECT_NEAR (geometry.centreX, c.left + 0.5f * c.diameter, 1.0e-4f);
        EXPECT_NEAR (geometry.centreY, c.top + 0.5f * c.diameter, 1.0e-4f);
    }
}

// The pointer is the only white on the knob: between the grip and the rim, the white pixels sit in
// the value's direction.
TEST (RotaryKnobDrawing, PointerShowsTheValue)
{
    const struct
    {
        double value;
        float degrees;
    } cases[] = {{-18.0, -132.0f}, {18.0, 132.0f}, {0.0, 0.0f}, {-9.0, -66.0f}, {13.5, 99.0f}};

    for (const float scale : {1.0f, 1.5f})
    {
        for (const int width : {60, 96})
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (width) + " at " + juce::String (scale) + ", value " +
                              juce::String (c.value));
                Knob knob (-18.0, 18.0, c.value);
                const int size = juce::roundToInt ((float) width * scale);
                const auto image = drawKnob (size, size, 0, 0, size, size, scale, knob.slider);
                const auto geometry = RotaryKnob::computeGeometry (0, 0, size, size, scale);

                juce::Point<double> direction;
                int whitePixels = 0;

                for (int y = 0; y < size; ++y)
                {
                    for (int x = 0; x < size; ++x)
                    {
                        const juce::Point<float> offset ((float) x + 0.5f - geometry.centreX,
                                                         (float) y + 0.5f - geometry.centreY);
                        const float distance = offset.getDistanceFromOrigin();

                        if (distance < 0.7f * geometry.radius || distance > 0.9f * geometry.radius)
                            continue;

                        const auto pixel = image.getPixelAt (x, y);

                        if (std::min ({pixel.getRed(), pixel.getGreen(), pixel.getBlue()}) > 200)
                        {
                            direction += (offset / distance).toDouble();
                            ++whitePixels;
                        }
                    }
                }

                ASSERT_GT (whitePixels, 3);
                // Clockwise from twelve o'clock.
                const auto angle = juce::radiansToDegrees (std::atan2 (direction.x, -direction.y));
                EXPECT_NEAR (angle, c.degrees, 2.0);
            }
        }
    }
}

// A wide area gets the knob in its horizontal middle; pixels outside the knob stay untouched.
TEST (RotaryKnobDrawing, WideAreaCentresTheKnob)
{
    Knob knob (0.0, 1.0, 0.3);
    const auto image = drawKnob (200, 66, 30, 0, 200, 66, 1.0f, knob.slider);
    const auto geometry = RotaryKnob::computeGeometry (30, 0, 200, 66, 1.0f);
    ASSERT_EQ (geometry.square.x, 67);

    EXPECT_EQ (image.getPixelAt (juce::roundToInt (geometry.centreX), juce::roundToInt (geometry.centreY)).getAlpha(),
               255);

    for (int y = 0; y < 66; ++y)
    {
        for (const int x : {0, 30, 66, 133, 150, 199})
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
    }
}

// The cap image fills the centre, clipped to its disc; the body texture lies faintly over the body.
TEST (RotaryKnobDrawing, CapAndBodyTextureLandInTheirDiscs)
{
    auto cap = blankImage (RotaryKnob::capImageSize, RotaryKnob::capImageSize);
    cap.clear (cap.getBounds(), juce::Colour (0xffff0000));
    juce::Image body (juce::Image::RGB, 800, 800, false, juce::SoftwareImageType());
    body.clear (body.getBounds(), juce::Colour (0xff0000ff));

    Knob knob (0.0, 1.0, 0.0);
    const int size = 88;
    auto image = blankImage (size, size);
    {
        juce::Graphics g (image);
        drawRotaryKnob (g, 0, 0, size, size, knob.slider, 1.0f, cap, body);
    }

    const auto geometry = RotaryKnob::computeGeometry (0, 0, size, size, 1.0f);
    const float capRadius = geometry.radius - 0.23944552f * geometry.diameter; // class 3
    const auto at = [&] (float distance)
    {
        // Towards five o'clock, away from the pointer at its start.
        const auto point = juce::Point<float> (geometry.centreX, geometry.centreY)
                               .getPointOnCircumference (distance, juce::degreesToRadians (150.0f));
        return image.getPixelAt ((int) point.x, (int) point.y);
    };

    // Under the cap texture: the cap at full opacity, the body texture at 14 % over it.
    for (const float distance : {0.0f, capRadius - 2.0f})
    {
        const auto pixel = at (distance);
        EXPECT_NEAR (pixel.getRed(), 0.86 * 255.0, 3.0) << distance;
        EXPECT_NEAR (pixel.getBlue(), 0.14 * 255.0, 3.0) << distance;
    }

    // Outside the cap's disc no red; the rim shows the body texture's tint.
    for (const float distance : {capRadius + 2.0f, 0.8f * geometry.radius})
    {
        const auto pixel = at (distance);
        EXPECT_LT (pixel.getRed(), 60) << distance;
        EXPECT_GT (pixel.getBlue(), pixel.getRed() + 20) << distance;
    }

    // Outside the body no blue.
    EXPECT_EQ (at (geometry.radius + 3.0f).getBlue(), 0);
}

// Without its images the knob is still drawn, from its paths alone.
TEST (RotaryKnobDrawing, MissingImagesAreLeftOut)
{
    Knob knob (0.0, 1.0, 0.5);

    for (const int size : {88, 4, 1})
    {
        auto image = blankImage (size, size);
        {
            juce::Graphics g (image);
            drawRotaryKnob (g, 0, 0, size, size, knob.slider, 1.0f, juce::Image(), juce::Image());
        }

        if (size == 88)
        {
            EXPECT_EQ (image.getPixelAt (44, 44).getAlpha(), 255);
        }
    }
}

// A sheet of knobs in the four size classes at several values, at 1.0 and 1.5, on a dark panel,
// with the image table's own cap and body texture; written when FERROWIN_SCREENSHOT_DIR names a
// folder, to be looked at.
TEST (RotaryKnobDrawing, ContactSheet)
{
    const int widths[] = {60, 72, 82, 96};
    const double values[] = {0.0, 0.2, 0.5, 0.8, 1.0};
    const float scales[] = {1.0f, 1.5f};
    const int cell = 150;

    auto sheet =
        blankImage (cell * (int) std::size (values), cell * (int) std::size (widths) * (int) std::size (scales));
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2b2b2d));
    int row = 0;

    for (const float scale : scales)
    {
        for (const int width : widths)
        {
            for (size_t column = 0; column < std::size (values); ++column)
            {
                Knob knob (0.0, 1.0, values[column]);
                const int size = juce::roundToInt ((float) width * scale);
                const int left = (int) column * cell + (cell - size) / 2;
                const int top = row * cell + (cell - size) / 2;
                auto knobImage = blankImage (size, size);
                {
                    juce::Graphics knobGraphics (knobImage);
                    drawRotaryKnob (knobGraphics, 0, 0, size, size, knob.slider, scale);
                }
                g.drawImageAt (knobImage, left, top);

                EXPECT_EQ (knobImage.getPixelAt (size / 2, size / 2).getAlpha(), 255);
            }

            ++row;
        }
    }

    if (const auto folder = screenshots::folder(); folder != juce::File())
    {
        ASSERT_TRUE (screenshots::writePng (sheet, folder.getChildFile ("knobs.png")));
    }
}
} // namespace rotaryKnobDrawingTest
