/*
 * Checks the pixel curve a PlotLayer computes from points, and the picture it paints of that
 * curve. The fixture attaches the layer to a plot and fixes the ranges; a test then sets options,
 * hands over points and reads the result. Numeric tests read the curve through drawnY and compare
 * it with positions worked out by hand. Painting tests draw into an ARGB image and probe single
 * pixels, locating the curve by drawnY or by the known row of value 0.
 */
#include "ui/frame/PlotLayer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A 400-column layer on a plot, over 10 Hz to 10 kHz (three decades) and values -12 to +12. */
struct PlotFixture
{
    explicit PlotFixture (int width = 400, int height = 240)
    {
        plot.addLayer (&layer);
        plot.setSize (width, height);
        // The value range comes first, then the frequency range.
        layer.setRange (-12.0f, 12.0f, 10.0f, 10000.0f);
        layer.setNegateY (false);
    }

    /** The drawn y of a column (paths are drawn one pixel above the stored value). */
    float drawnY (int column) const { return layer.getPixelCurve()[(size_t) column] - 1.0f; }

    // Members are destroyed in reverse order, so the layer goes first, while the plot it was added
    // to still exists.
    Plot plot;
    PlotLayer layer;
};

// Holds only for the fixture's range of 24 units around 0 and no offset. At height 240 one unit is
// 10 pixels, so 0 lies at y 120 and -3 at y 150.
float yForValue (float value, int height) { return (float) height / 2.0f - value * (float) height / 24.0f; }
} // namespace

TEST (PlotLayer, TwoPointsGiveAStraightLineInLogFrequencyExceptWithFlatTangents)
{
    const double x[] = { 10.0, 10000.0 };
    const double y[] = { -6.0, 6.0 };

    for (int mode : { 0, 1, 2, 4, 5 })
    {
        // A new fixture for each mode, so that no curve of the mode before can satisfy the checks.
        PlotFixture f;
        f.layer.setInterpolation (mode, true);
        f.layer.setPoints (x, y, 2);
        ASSERT_TRUE (f.layer.isVisible());

        // A quarter of the way along the log axis the line is at -3, the flat-tangent S at -5.0625.
        const float expected = mode == 5 ? -6.0f + 12.0f * (3.0f * 0.0625f - 2.0f * 0.015625f) : -3.0f;
        // Column 100 of 400 is t = 0.25. The straight line gives -6 + 12 * 0.25 = -3, at y 150. In
        // mode 5 the weight 3t² - 2t³ is 0.15625, which gives -4.125, at y 161.25.
        EXPECT_NEAR (f.drawnY (100), yForValue (expected, 240), 0.01f) << "mode " << mode;
        // Halfway, at t = 0.5, the S and the line both pass through 0, so one expectation serves
        // all the modes.
        EXPECT_NEAR (f.drawnY (200), yForValue (0.0f, 240), 0.01f) << "mode " << mode;
    }
}

TEST (PlotLayer, MonotoneTangentsKeepAMonotoneSeriesMonotone)
{
    // Powers of e lie one unit apart on the log axis, so the three slopes between the points are
    // 0, 1 and 0.
    const double x[] = { std::exp (0.0), std::exp (1.0), std::exp (2.0), std::exp (3.0) };
    const double y[] = { 0.0, 0.0, 1.0, 1.0 };
    PlotFixture f;
    f.layer.setRange (-12.0f, 12.0f, (float) x[0], (float) x[3]);
    f.layer.setInterpolation (4, true);
    f.layer.setPoints (x, y, 4);

    // Every point touches a flat stretch. A tangent other than 0 there would push the curve past 0
    // or 1, so the zeros have to be exact.
    for (double t : f.layer.getTangents())
        EXPECT_EQ (t, 0.0);

    // Pixel y grows downwards: a series that never falls must never increase in y from one column
    // to the next. The small allowance covers float rounding.
    for (int c = 1; c < 400; ++c)
        EXPECT_LE (f.drawnY (c), f.drawnY (c - 1) + 1e-4f) << c;
}

TEST (PlotLayer, ValuesMapFromTheCentreWithTheOffset)
{
    const double x[] = { 10.0, 10000.0 };
    const double zero[] = { 0.0, 0.0 };
    const double top[] = { 12.0, 12.0 };
    PlotFixture f;
    f.layer.setYOffset (5.0f);
    f.layer.setPoints (x, zero, 2);
    // The curve is flat, so any column would do. Value 0 lies at y 120, and a positive offset
    // moves it down, to 125; value 12 goes from 0 to 5.
    EXPECT_FLOAT_EQ (f.drawnY (17), 120.0f + 5.0f);

    f.layer.setPoints (x, top, 2);
    EXPECT_FLOAT_EQ (f.drawnY (17), 5.0f);
}

TEST (PlotLayer, PointsOutOfReachLeaveTheCurveAsItWas)
{
    const double x[] = { 10.0, 10000.0 };
    const double y[] = { 3.0, 3.0 };
    PlotFixture f;
    f.layer.setPoints (x, y, 2);
    // A copy, so the later calls to setPoints cannot change what they are compared with.
    const auto before = f.layer.getPixelCurve();

    // At 10 pixels a unit, 100000 would lie a million pixels off the plot. NaN needs its own case
    // because it compares false with every limit; if it reached the curve, the comparison below
    // would fail too, as NaN does not equal itself.
    for (double bad : { 100000.0, -100000.0, std::nan ("") })
    {
        // One point is good and one bad: a single bad point is enough to reject the whole set.
        const double badY[] = { 3.0, bad };
        f.layer.setPoints (x, badY, 2);
        EXPECT_EQ (f.layer.getPixelCurve(), before) << bad;
    }

    const double badX[] = { 10.0, 200000.0 };
    f.layer.setPoints (badX, y, 2);
    EXPECT_EQ (f.layer.getPixelCurve(), before);
}

TEST (PlotLayer, HiddenAndEmptyUntilTheFirstPoints)
{
    PlotFixture f;
    EXPECT_FALSE (f.layer.isVisible());
    EXPECT_FALSE (f.layer.isReady());

    juce::Path path;
    // Asked for a path before there is a curve, the layer adds nothing to it.
    f.layer.buildCurvePath (path, 0, 100, true);
    EXPECT_TRUE (path.isEmpty());
}

TEST (PlotLayer, StraightStretchesAddNoColumnsToThePath)
{
    const double x[] = { 10.0, 10000.0 };
    const double y[] = { -6.0, 6.0 };
    PlotFixture f;
    f.layer.setPoints (x, y, 2);

    juce::Path stroke;
    f.layer.buildCurvePath (stroke, 0, 400, true);
    // From the first column, 0, to the last, 399.
    EXPECT_NEAR (stroke.getBounds().getWidth(), 399.0f, 0.01f);

    int segments = 0;
    for (juce::Path::Iterator it (stroke); it.next();)
        segments += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;

    // One line per column would make nearly 400 segments; a straight curve needs only a few.
    EXPECT_LT (segments, 10);

    juce::Path fill;
    f.layer.buildCurvePath (fill, 0, 400, false);
    // With false the path also reaches down to the layer's bottom edge, to enclose the area under
    // the curve.
    EXPECT_FLOAT_EQ (fill.getBounds().getBottom(), 240.0f);
}

TEST (PlotLayer, PaintsCurveFillAndAccentAtEveryScale)
{
    for (float scale : { 1.0f, 1.5f })
    {
        const int width = (int) (400 * scale), height = (int) (240 * scale);
        PlotFixture f (width, height);

        std::vector<double> x (400), y (400);
        for (size_t i = 0; i < x.size(); ++i)
        {
            // Evenly spaced on the log axis: i = 0 gives 10 Hz and i = 399 gives 10 kHz, with one
            // full sine period between them.
            x[i] = 10.0 * std::pow (1000.0, (double) i / 399.0);
            y[i] = 6.0 * std::sin ((double) i / 399.0 * juce::MathConstants<double>::twoPi);
        }

        f.layer.setInterpolation (4, true);
        f.layer.setStroke (true, 1.8f * scale, juce::Colour (0xffffffff));
        f.layer.setFill (true, juce::Colour (0x66ffffff));
        f.layer.setPoints (x.data(), y.data(), (int) x.size());
        f.layer.setMargins ((int) (50.5f * scale), (int) (70.5f * scale), 0, 0);
        f.layer.setAccent (juce::Colour (0xffff8000), width / 2, width / 4, 10, 10);

        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            f.layer.paintEntireComponent (g, false);
        }

        // On the curve: white before the accent band, orange inside it; below it the fill, above
        // it nothing; the fades leave the ends dark.
        const auto at = [&] (int column, float dy) { return image.getPixelAt (column, (int) std::round (f.drawnY (column) + dy)); };
        // At scale 1 these are columns 100 and 250. The first is at the sine's crest, where the
        // curve is level and 12 pixels up or down is clear of the stroke; the second is the middle
        // of the band from 200 to 300.
        const int plain = width / 4, accented = width * 5 / 8;
        EXPECT_GT (at (plain, 0.0f).getBrightness(), 0.8f) << scale;
        EXPECT_LT (at (plain, 0.0f).getSaturation(), 0.2f) << scale;
        EXPECT_GT (at (accented, 0.0f).getRed(), 200) << scale;
        EXPECT_LT (at (accented, 0.0f).getBlue(), 100) << scale;
        // The fill's alpha 0x66 is 0.4, so white over black comes out well above 0.2.
        EXPECT_GT (at (plain, 12.0f * scale).getBrightness(), 0.2f) << scale;
        EXPECT_LT (at (plain, -12.0f * scale).getBrightness(), 0.05f) << scale;
        EXPECT_LT (at (1, 0.0f).getBrightness(), 0.1f) << scale;
    }
}

TEST (PlotLayer, ALayerNarrowerThanItsStartGetsEqualMargins)
{
    const double x[] = { 10.0, 10000.0 };
    const double y[] = { 0.0, 0.0 };
    PlotFixture f (100);
    f.layer.setPoints (x, y, 2);
    f.layer.setMargins (10, 10, 0, 150);

    // Start and end margin are both 100 - 150 / 2 = 25: the stroke's fades lie within 25..75.
    juce::Image image (juce::Image::ARGB, 100, 240, true);
    {
        juce::Graphics g (image);
        f.layer.paintEntireComponent (g, false);
    }

    // Row 120 is where value 0 is drawn. Nothing is painted behind the stroke, so alpha alone
    // tells whether it reached a pixel.
    EXPECT_EQ (image.getPixelAt (20, 120).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (50, 120).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (80, 120).getAlpha(), 0);
}

TEST (PlotLayer, AnOutlineOrAFillWithoutFadesIsDrawnAcrossTheWholeWidth)
{
    // Margins of 0: the outline, and the area under the curve, are at full colour from the first
    // column to the last.
    for (const bool fill : { false, true })
    {
        SCOPED_TRACE (fill ? "fill" : "outline");
        PlotFixture f;
        std::vector<double> x { 10.0, 10000.0 }, y { 0.0, 0.0 };
        // Just one of the two is switched on, so an outline cannot pass for a fill or the reverse.
        f.layer.setStroke (! fill, 2.0f, juce::Colour (0xFF0099FFu));
        f.layer.setFill (fill, juce::Colour (0xFF0099FFu));
        f.layer.setPoints (x.data(), y.data(), 2);
        f.layer.setMargins (0, 0, 0, 0);

        juce::Image image (juce::Image::ARGB, 400, 240, true);
        {
            juce::Graphics g (image);
            f.layer.paintEntireComponent (g, false);
        }
        for (const int column : { 2, 200, 396 })
            EXPECT_GT (image.getPixelAt (column, (int) std::round (f.drawnY (column)) + (fill ? 20 : 0)).getAlpha(), 200) << column;
    }
}
