/*
 * Checks the frequency display at three levels: the decibel steps as plain numbers, the grid as
 * painted pixels, and the whole display with its layers, layout and clicks. PaintedGrid paints a
 * background into an image and works out the same geometry independently, so tests can ask for the
 * brightness where a line or label should be. For clicks, setUp sizes a display, release sends it
 * a mouse-up directly, and RecordingListener writes the callbacks into a log shared by several
 * listeners. That shared log is what makes the order between listeners visible.
 */
#include "ControlEvents.h"

#include "ui/frame/FrequencyMagnitudeDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The file's own names stay its own when it is compiled in a batch with others.
namespace frequencyMagnitudeDisplayTest
{

namespace
{
using Grid = FrequencyMagnitudeDisplayBackground;

// Strips the opacities, so that a whole grid can be compared with a plain list in one expectation.
std::vector<int> lineDecibels (const Grid::DecibelGrid& grid)
{
    std::vector<int> result;
    for (const auto& line : grid.lines)
        result.push_back (line.decibels);
    return result;
}
} // namespace

// Lines stop short of the range while labels include it: at 18 dB the lines are 6 and 12, but the
// labels also name 18. At 4.5 the label 4 appears without a line of its own.
TEST (FrequencyMagnitudeDisplayBackground, DecibelLinesAndLabelsFollowTheRange)
{
    struct Case
    {
        double range;
        std::vector<int> lines;
        std::vector<int> labels;
    };

    const Case cases[] = {
        { 18.0, { 6, 12 }, { 6, 12, 18 } },
        { 24.0, { 4, 8, 12, 16, 20 }, { 8, 16, 24 } },
        { 6.0, { 2, 4 }, { 2, 4, 6 } },
        { 12.0, { 2, 4, 6, 8, 10 }, { 4, 8, 12 } },
        { 36.0, { 6, 12, 18, 24, 30 }, { 12, 24, 36 } },
        // Below 6 dB the steps would be zero: every even line and label instead of a crash.
        { 3.0, { 2 }, { 2 } },
        { 4.5, { 2 }, { 2, 4 } },
        { 2.0, {}, { 2 } },
        // No range draws neither.
        { 0.0, {}, {} },
        { -18.0, {}, {} },
        { std::nan (""), {}, {} },
        { HUGE_VAL, {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto grid = Grid::decibelGrid (c.range);
        EXPECT_EQ (lineDecibels (grid), c.lines) << "range " << c.range;
        EXPECT_EQ (grid.labels, c.labels) << "range " << c.range;

        // Opacity grows in proportion to the distance from 0 dB, reaching 0.13 at the full range.
        // An empty grid skips this loop, so the zero range is never divided by.
        for (const auto& line : grid.lines)
            EXPECT_NEAR (line.opacity, 0.13 * line.decibels / c.range, 1.0e-6) << "range " << c.range;
    }

    const auto grid18 = Grid::decibelGrid (18.0);
    ASSERT_EQ (grid18.lines.size(), 2u);
    // Worked by hand for the 18 dB range: 0.13 * 6 / 18 = 0.0433, and 0.13 * 12 / 18 = 0.0867.
    EXPECT_NEAR (grid18.lines[0].opacity, 0.0433, 0.0001);
    EXPECT_NEAR (grid18.lines[1].opacity, 0.0867, 0.0001);
}

namespace
{
/** The grid painted at a size and scale, with where its lines fall. */
struct PaintedGrid
{
    // Scale, range and the analyser flag are set before painting, since the picture is taken once
    // and not refreshed afterwards.
    PaintedGrid (int width, int height, float scale, double range, bool lit = false)
    {
        background.scale = scale;
        background.range = range;
        background.analyserScaleLit = lit;
        background.setBounds (0, 0, width, height);
        // Starts out cleared to black, so grey found later was put there by paint.
        image = juce::Image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        background.paint (g);

        // The plot's edges inside the picture. At 614 x 170 and scale 1 it starts at 31, 7 and
        // measures 577 x 145, which puts 0 dB at row 79.5.
        xm = 31.0f * scale;
        ym = 7.0f * scale;
        w = (float) width - 37.0f * scale;
        h = (float) height - 25.0f * scale;
        yMid = ym + h / 2.0f;
        // The height covers the range both above and below zero, hence the factor two: 145 / 36 is
        // about 4.03 pixels per dB at 18 dB.
        pxPerDb = h / (2.0f * (float) range);
    }

    /** The brightest grey in the column around the row a line is drawn at (an off-pixel line
        spreads over two rows). */
    int peak (int x, float y) const
    {
        // Looks at three rows, so a y of 79.5 reads rows 78 to 80. One channel is enough for a
        // grey.
        int best = 0;
        for (int row = (int) std::floor (y) - 1; row <= (int) std::floor (y) + 1; ++row)
            best = juce::jmax (best, (int) image.getPixelAt (x, row).getRed());
        return best;
    }

    /** A column between the 20 Hz and 30 Hz lines, clear of every frequency line. */
    int clearColumn() const { return (int) (xm + w * (std::log10 (24.5f) - 1.0f) / 3.6425633f); }

    /** The brightest grey inside a box. */
    int brightestIn (juce::Rectangle<int> box) const
    {
        int best = 0;
        // Clipped first, so a box may reach over the picture's edge; one lying wholly outside
        // gives 0.
        box = box.getIntersection (image.getBounds());
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    }

    Grid background;
    juce::Image image;
    float xm, ym, w, h, yMid, pxPerDb;
};
} // namespace

TEST (FrequencyMagnitudeDisplayBackground, BlackFieldWithBrighterZeroLineAndRightFade)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        const PaintedGrid grid ((int) (614 * scale), (int) (170 * scale), scale, 18.0);
        // At scale 1 this is column 92, between the 20 Hz line at 77 and the 30 Hz line at 105, so
        // the vertical lines add nothing to the readings.
        const int x = grid.clearColumn();
        // Drops the fraction of the distance from the middle: 6 dB at scale 1 is 24.17 pixels and
        // becomes 24. The 3 and 9 dB rows used below lie halfway between lines.
        const auto line = [&] (int db) { return (float) (int) ((float) db * grid.pxPerDb); };

        // Between the lines the field is black.
        EXPECT_EQ (grid.image.getPixelAt (x, (int) (grid.yMid - line (3))).getARGB(), 0xFF000000u) << scale;
        EXPECT_EQ (grid.image.getPixelAt (x, (int) (grid.yMid + line (9))).getARGB(), 0xFF000000u) << scale;

        // The 0 dB line outshines the dB lines, which brighten away from it (about 0x33, 0x16, 0x0B).
        const int zero = grid.peak (x, grid.yMid);
        const int plus6 = grid.peak (x, grid.yMid - line (6));
        const int plus12 = grid.peak (x, grid.yMid - line (12));
        // Below the middle the three rows searched are moved down by one.
        const int minus12 = grid.peak (x, grid.yMid + line (12) + 1.0f);
        // Off whole pixels (at 1.5) a line spreads over two rows.
        EXPECT_GT (zero, 35) << scale;
        EXPECT_GT (zero, plus12 + 15) << scale;
        EXPECT_GT (plus12, plus6 + 4) << scale;
        EXPECT_GT (plus6, 4) << scale;
        // The same distance below zero must be as bright as above it, give or take two levels.
        EXPECT_NEAR (minus12, plus12, 2) << scale;

        // The top border fades to black toward the right edge.
        const int middle = (int) (grid.xm + grid.w / 2.0f);
        // Two pixels inside the plot's right edge, where less than a third of the brightness at
        // the middle may be left.
        const int nearRight = (int) (grid.xm + grid.w) - 2;
        const int border = grid.peak (middle, grid.ym + 0.5f);
        EXPECT_GT (border, 15) << scale;
        EXPECT_LT (grid.peak (nearRight, grid.ym + 0.5f), border / 3) << scale;
        // The last column of the picture lies outside the plot, so even the 0 dB line must not
        // reach it.
        EXPECT_EQ (grid.image.getPixelAt (grid.image.getWidth() - 1, (int) grid.yMid).getARGB(), 0xFF000000u) << scale;
    }
}

// At every scale each frequency line falls on one whole device column: 20 Hz, the decades and
// 20 kHz at 0x22, the other 25 lines at 0x11, nothing between them (a line off whole pixels
// would be two half-bright columns); the labels sit under their lines.
TEST (FrequencyMagnitudeDisplayBackground, FrequencyLinesAndLabels)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        const int width = (int) (614 * scale);
        const PaintedGrid grid (width, (int) (170 * scale), scale, 18.0);
        // A row 3 dB above the middle, clear of the horizontal lines, so that only frequency lines
        // light it.
        const int row = (int) (grid.yMid - (float) (int) (3.0f * grid.pxPerDb));
        // Repeats the mapping from frequency to column, with the distance cut to whole pixels. For
        // 20 Hz at scale 1: 0.30103 / 3.6425633 * 577 = 47.7, cut to 47, and 31 + 47 - 0.5 = 77.5
        // gives column 77.
        const auto column = [&] (float f)
        { return (int) std::floor (grid.xm + (float) (int) (grid.w * (std::log10 (f) - 1.0f) / 3.6425633f) - 0.5f); };

        std::set<int> lineColumns;

        for (const float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
        {
            for (int k = 1; k <= 9; ++k)
            {
                const float f = decade * (float) k;
                // Leaves 8 lines in the first decade (20 to 90), 9 in each of the next two and 4
                // in the last (10k to 40k), 30 together.
                if (f < 20.0f || f > 40000.0f)
                    continue;

                const int x = column (f);
                // Kept for the two checks after the loop: the number of distinct columns, and
                // darkness everywhere else.
                lineColumns.insert (x);
                const bool major = k == 1 || f == 20.0f || f == 20000.0f;
                // The fade darkens the last lines.
                if (x < width - (int) (60.5f * scale))
                {
                    EXPECT_NEAR ((int) grid.image.getPixelAt (x, row).getRed(), major ? 0x22 : 0x11, 2) << f << " Hz at " << scale;
                }
                else
                {
                    EXPECT_GT ((int) grid.image.getPixelAt (x, row).getRed(), 0) << f << " Hz at " << scale;
                }
            }
        }

        // A set merges equal columns, so 30 entries also show that no two lines share one.
        EXPECT_EQ (lineColumns.size(), 30u) << scale;

        // No line left of 20 Hz, none after 40 kHz, and none between two lines.
        for (int x = (int) grid.xm + 1; x < width; ++x)
        {
            if (lineColumns.count (x) == 0)
            {
                EXPECT_EQ (grid.image.getPixelAt (x, row).getRed(), 0) << "column " << x << " at " << scale;
            }
        }

        // The 0 dB line is one full-bright row too, with black rows above and below it.
        const int clear = grid.clearColumn();
        // Rounded down from the middle: 79.5 at scale 1 is row 79.
        const int zeroRow = (int) std::floor (grid.yMid);
        EXPECT_NEAR ((int) grid.image.getPixelAt (clear, zeroRow).getRed(), 0x33, 2) << scale;
        // The neighbouring rows must be fully black; a line lying across two rows would light one
        // of them.
        EXPECT_EQ (grid.image.getPixelAt (clear, zeroRow - 1).getRed(), 0) << scale;
        EXPECT_EQ (grid.image.getPixelAt (clear, zeroRow + 1).getRed(), 0) << scale;

        // "1k" and "100" below their lines, in the label grey; no label for 30 Hz.
        const int labelTop = (int) (grid.ym + grid.h);
        // Each box is 25 pixels wide, 12 to either side of the line's column, so a label drawn
        // away from its line is missed and the check fails.
        for (const float f : { 100.0f, 1000.0f, 20000.0f })
            EXPECT_NEAR (grid.brightestIn ({ column (f) - 12, labelTop, 25, 18 }), 0xD0, 12) << f << " Hz at " << scale;
        // A narrower box, begun three rows lower, where any lit pixel would mean an unwanted
        // label.
        EXPECT_EQ (grid.brightestIn ({ column (30.0f) - 3, labelTop + 3, 7, 14 }), 0) << "30 Hz at " << scale;
    }
}

TEST (FrequencyMagnitudeDisplayBackground, AnalyserLabelsBrightenWhileTheAnalyserShows)
{
    // Two pictures that differ only in the flag, so a difference between them can come from
    // nothing else.
    const PaintedGrid dim (614, 170, 1.0f, 18.0, false);
    const PaintedGrid lit (614, 170, 1.0f, 18.0, true);

    // The "-32" label's box.
    const int y = (int) (32.0f * dim.h / 96.0f + dim.ym + 1.5f + dim.h / 2.0f);
    const juce::Rectangle<int> box ((int) (dim.xm + dim.w) - 30, y - 11, 34, 20);
    EXPECT_NEAR (dim.brightestIn (box), 0x66, 12);
    EXPECT_NEAR (lit.brightestIn (box), 0xAA, 12);
    // The two nominal greys are 68 apart. Even with both at the edge of their tolerance 44 remain,
    // so this fails only if the flag has little effect.
    EXPECT_GT (lit.brightestIn (box), dim.brightestIn (box) + 40);

    // The curve's "18" label sits at the top left in the light label grey.
    const int n = (int) (18.0f * dim.pxPerDb);
    // The box starts at column -4 and row -3 here, and brightestIn cuts it to the picture.
    EXPECT_NEAR (dim.brightestIn ({ 31 - 35, (int) dim.yMid - n - 10, 27, 20 }), 0xD0, 12);
}

//==============================================================================
namespace
{
/** Writes each call down as listener name and callback. */
struct RecordingListener : FrequencyMagnitudeDisplay::Listener
{
    // Keeps a reference to the log, so the log must outlive the listener. Tests declare it first.
    RecordingListener (std::string listenerName, std::vector<std::string>& sharedLog)
        : name (std::move (listenerName)), log (sharedLog)
    {
    }

    void displayMenuRequested (FrequencyMagnitudeDisplay*, const juce::MouseEvent&) override { note ("menu"); }
    void scaleColumnClicked (FrequencyMagnitudeDisplay*) override { note ("column"); }
    void scaleColumnMenuRequested (FrequencyMagnitudeDisplay*, const juce::MouseEvent&) override { note ("columnMenu"); }

    // The entry is written before onCall runs, so a callback that removes the listener or deletes
    // the display still leaves its own call on record.
    void note (const std::string& what)
    {
        log.push_back (name + ":" + what);
        if (onCall)
            onCall();
    }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onCall;
};

const juce::ModifierKeys plain { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
// The left button with ctrl held; the tests expect it to open menus just as the right button does.
const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

// Calls the handler directly with no mouse-down before it, so no window or real mouse is needed
// and the release alone must decide the outcome.
void release (FrequencyMagnitudeDisplay& display, float x, float y, juce::ModifierKeys mods)
{
    display.mouseUp (controlevents::at (display, { x, y }, mods));
}

// Empties the log as it hands it over, so each expectation sees only the calls since the previous
// one.
std::vector<std::string> logged (std::vector<std::string>& log)
{
    auto taken = log;
    log.clear();
    return taken;
}

void setUp (FrequencyMagnitudeDisplay& display, float scale)
{
    // Display and background each hold a scale of their own, and both are set before the layout
    // that uses them.
    display.scale = scale;
    display.background.scale = scale;
    display.setBounds (0, 0, (int) (614 * scale), (int) (170 * scale));
    // Called explicitly because setBounds lays out only when the size changes, and a new scale
    // needs a layout too.
    display.resized();
}
} // namespace

TEST (FrequencyMagnitudeDisplay, BuildsItsLayersInDrawingOrder)
{
    FrequencyMagnitudeDisplay display;

    ASSERT_EQ (display.getNumChildComponents(), 2);
    // Child 0 is painted first, so the grid lies beneath the plot and its layers.
    EXPECT_EQ (display.getChildComponent (0), &display.background);
    EXPECT_EQ (display.getChildComponent (1), &display.plot);

    // From back to front: the curve comes last, so that it is drawn over the other three.
    const PlotLayer* order[] = { &display.analyserLayer, &display.referenceLayer, &display.learnedLayer, &display.curveLayer };
    ASSERT_EQ (display.plot.getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (display.plot.getChildComponent (i), order[i]) << i;

    for (const auto* layer : order)
    {
        // The curve has a range of its own, 18 dB each way, while the others share 48. Their
        // frequency range is the same, so they line up horizontally.
        const float decibels = layer == &display.curveLayer ? 18.0f : 48.0f;
        EXPECT_EQ (layer->yMin, -decibels);
        EXPECT_EQ (layer->yMax, decibels);
        EXPECT_EQ (layer->xMin, 10.0f);
        EXPECT_EQ (layer->xMax, 44000.0f);
        EXPECT_TRUE (layer->flipY);
        EXPECT_FALSE (layer->negateY);
        EXPECT_TRUE (layer->isStrokeEnabled());
    }

    EXPECT_TRUE (display.analyserLayer.isFillEnabled());
    EXPECT_EQ (display.analyserLayer.getFillColour().getARGB(), 0x22FFFFFFu);
    EXPECT_FALSE (display.referenceLayer.isFillEnabled());
    EXPECT_TRUE (display.referenceLayer.isDashed());
    EXPECT_FALSE (display.learnedLayer.isFillEnabled());
    EXPECT_FALSE (display.learnedLayer.isDashed());
    EXPECT_FALSE (display.curveLayer.isFillEnabled());
    for (const auto* layer : { &display.analyserLayer, &display.referenceLayer, &display.learnedLayer })
        EXPECT_EQ (layer->getTangentMode(), 4);

    // Clicks stop at the display; the grid is an opaque picture under the layers.
    EXPECT_TRUE (display.isOpaque());
    EXPECT_TRUE (display.background.isOpaque());
    // A cached image means the grid can be drawn again from its picture when the layers above it
    // change.
    EXPECT_NE (display.background.getCachedComponentImage(), nullptr);
    // Both flags start as the opposite of what is expected, so a call that left them untouched
    // would fail.
    bool childrenClick = true, selfClicks = false;
    display.getInterceptsMouseClicks (selfClicks, childrenClick);
    EXPECT_TRUE (selfClicks);
    EXPECT_FALSE (childrenClick);
    for (juce::Component* c : { (juce::Component*) &display.plot, (juce::Component*) &display.background })
    {
        c->getInterceptsMouseClicks (selfClicks, childrenClick);
        // Neither child nor anything inside it takes the mouse, which leaves the display as the
        // one place where clicks are handled.
        EXPECT_FALSE (selfClicks);
        EXPECT_FALSE (childrenClick);
    }
}

TEST (FrequencyMagnitudeDisplay, LaysOutThePlotAndOutlinesAtTheScale)
{
    FrequencyMagnitudeDisplay display;
    // A colour and thickness set before the layout. Below, the colour must come back unchanged
    // while the thickness of 2 has become 2.25, so the layout replaces only the width of the
    // curve's stroke.
    display.curveLayer.setStroke (true, 2.0f, juce::Colour (0xFF12AB34));
    display.scale = 1.25f;
    display.setBounds (0, 0, 768, 213);
    display.resized();

    // At scale 1.25 the left margin of 31 is 38.75 pixels, and the plot starts at the whole pixel
    // 39.
    EXPECT_EQ (display.plot.getBounds(), juce::Rectangle<int> (39, 8, 768 - 46, 213 - 29));
    EXPECT_EQ (display.background.getBounds(), display.getLocalBounds());
    // Layers are placed in the plot's own coordinates, so they start at 0, 0 and fill it.
    EXPECT_EQ (display.curveLayer.getBounds(), display.plot.getLocalBounds());

    struct Expected
    {
        const PlotLayer* layer;
        juce::uint32 colour;
    };
    for (const auto& e : { Expected { &display.curveLayer, 0xFF12AB34 }, Expected { &display.analyserLayer, 0x18FFFFFF },
                           Expected { &display.referenceLayer, 0x66999999 }, Expected { &display.learnedLayer, 0x66CC0066 } })
    {
        EXPECT_TRUE (e.layer->isStrokeEnabled());
        EXPECT_FLOAT_EQ (e.layer->getStrokeThickness(), 2.25f);
        EXPECT_EQ (e.layer->getStrokeColour().getARGB(), e.colour);
        EXPECT_EQ (e.layer->getFadeInWidth(), 63);
        EXPECT_EQ (e.layer->getFadeOutWidth(), 88);
    }

    // A curve already shown follows a new size of the display.
    static const double x[] = { 10.0, 1000.0, 44000.0 };
    static const double y[] = { 0.0, 6.0, 0.0 };
    display.curveLayer.setPoints (x, y, 3);
    display.setBounds (0, 0, 900, 213);
    display.resized();
    // The points are not set again, so a curve with one entry for each column of the new width
    // must have been computed afresh from those already held.
    EXPECT_EQ (display.curveLayer.getPixelCurve().size(), (size_t) display.plot.getWidth());
}

TEST (FrequencyMagnitudeDisplay, ScaleColumnIsFortyDesignPixelsWide)
{
    struct Case
    {
        float scale;
        float x;
        bool inColumn;
    };

    // The cases sit on either side of 40 * scale, which is 40, 50 and 60 pixels. The edge itself
    // is already outside: at 1.25, x = 49 is in the column and x = 50 is not.
    const Case cases[] = {
        { 1.0f, 0.0f, true },   { 1.0f, 39.0f, true },  { 1.0f, 40.0f, false },
        { 1.25f, 49.0f, true }, { 1.25f, 50.0f, false },
        { 1.5f, 59.0f, true },  { 1.5f, 60.0f, false }, { 1.5f, 400.0f, false },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> log;
        FrequencyMagnitudeDisplay display;
        RecordingListener listener ("a", log);
        display.addListener (&listener);
        setUp (display, c.scale);

        const auto where = "scale " + std::to_string (c.scale) + " x " + std::to_string (c.x);
        // A plain release outside the column calls nobody, while a menu release always reports
        // something, and only the kind of menu depends on the position.
        const auto column = c.inColumn ? std::vector<std::string> { "a:column" } : std::vector<std::string> {};
        const auto columnMenu = std::vector<std::string> { c.inColumn ? "a:columnMenu" : "a:menu" };

        release (display, c.x, 20.0f, plain);
        EXPECT_EQ (logged (log), column) << where;
        release (display, c.x, 20.0f, rightButton);
        EXPECT_EQ (logged (log), columnMenu) << where;
        release (display, c.x, 20.0f, ctrlClick);
        EXPECT_EQ (logged (log), columnMenu) << where;
    }

    // Outside the display's height a release in the column strip is no column click.
    std::vector<std::string> log;
    FrequencyMagnitudeDisplay display;
    RecordingListener listener ("a", log);
    display.addListener (&listener);
    setUp (display, 1.0f);
    // Row 170 is the first one below a display 170 high, whose last row is 169. The x of 10 would
    // otherwise count as the column.
    release (display, 10.0f, 170.0f, plain);
    EXPECT_TRUE (logged (log).empty());
}

TEST (FrequencyMagnitudeDisplay, ListenersHearFromTheLastAddedToTheFirst)
{
    std::vector<std::string> log;
    FrequencyMagnitudeDisplay display;
    RecordingListener a ("a", log), b ("b", log), c ("c", log);
    display.addListener (&a);
    display.addListener (&b);
    display.addListener (&c);
    // Adding a again must neither call it twice nor move it to the front; the expected order still
    // ends with it.
    display.addListener (&a); // once only
    setUp (display, 1.0f);

    release (display, 300.0f, 80.0f, rightButton);
    EXPECT_EQ (logged (log), (std::vector<std::string> { "c:menu", "b:menu", "a:menu" }));
    release (display, 10.0f, 80.0f, plain);
    EXPECT_EQ (logged (log), (std::vector<std::string> { "c:column", "b:column", "a:column" }));
    release (display, 300.0f, 80.0f, plain);
    EXPECT_TRUE (logged (log).empty());

    // Taking out the middle listener leaves the other two in their order.
    display.removeListener (&b);
    release (display, 10.0f, 80.0f, rightButton);
    EXPECT_EQ (logged (log), (std::vector<std::string> { "c:columnMenu", "a:columnMenu" }));
}

TEST (FrequencyMagnitudeDisplay, ListenersMayRemoveThemselvesOrDeleteTheDisplay)
{
    {
        // b removes itself: everyone still hears this click once, b none after.
        std::vector<std::string> log;
        FrequencyMagnitudeDisplay display;
        RecordingListener a ("a", log), b ("b", log), c ("c", log);
        for (auto* l : { &a, &b, &c })
            display.addListener (l);
        // Runs while the display is still going through its listeners: c has been called, b is
        // being called and a is yet to come.
        b.onCall = [&] { display.removeListener (&b); };
        setUp (display, 1.0f);

        release (display, 10.0f, 80.0f, plain);
        EXPECT_EQ (logged (log), (std::vector<std::string> { "c:column", "b:column", "a:column" }));
        release (display, 10.0f, 80.0f, plain);
        EXPECT_EQ (logged (log), (std::vector<std::string> { "c:column", "a:column" }));
    }
    {
        // c removes a listener not yet called: it is skipped, none is called twice.
        std::vector<std::string> log;
        FrequencyMagnitudeDisplay display;
        RecordingListener a ("a", log), b ("b", log), c ("c", log);
        for (auto* l : { &a, &b, &c })
            display.addListener (l);
        // As the last one added, c is called first, so a is removed before its turn. The loop must
        // therefore not work from a list copied at the start without checking it again.
        c.onCall = [&] { display.removeListener (&a); };
        setUp (display, 1.0f);

        release (display, 300.0f, 80.0f, rightButton);
        EXPECT_EQ (logged (log), (std::vector<std::string> { "c:menu", "b:menu" }));
    }
    {
        // b deletes the display: a, added before it, is never called.
        std::vector<std::string> log;
        // Held by a pointer so that a callback can destroy it during the click.
        auto display = std::make_unique<FrequencyMagnitudeDisplay>();
        RecordingListener a ("a", log), b ("b", log), c ("c", log);
        for (auto* l : { &a, &b, &c })
            display->addListener (l);
        // When this returns, the display whose mouseUp is running no longer exists, so that
        // function must not touch its members or call further listeners.
        b.onCall = [&] { display.reset(); };
        setUp (*display, 1.0f);

        // The unique_ptr is emptied in the middle of the call, so the click goes through a plain
        // pointer, which must not be used once mouseUp has returned.
        auto* raw = display.get();
        raw->mouseUp (controlevents::at (*raw, { 300.0f, 80.0f }, rightButton));
        // Confirms that the deletion took place, without which the missing call to a would show
        // nothing about it.
        EXPECT_EQ (display, nullptr);
        EXPECT_EQ (logged (log), (std::vector<std::string> { "c:menu", "b:menu" }));
    }
}
} // namespace frequencyMagnitudeDisplayTest
