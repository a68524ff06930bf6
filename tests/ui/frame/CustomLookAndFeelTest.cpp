/*
 * Paints the custom look-and-feel classes into small in-memory images and checks the result by
 * reading pixels, fonts, sizes and colours back. The tests call a look's draw methods directly
 * through a helper that starts from a transparent image, so alpha shows what the look itself has
 * drawn. Components get a size and a state but are never put in a window, and a disabled state
 * comes from hanging them under a disabled parent. The colour tests compare looks with literal
 * values, with the framework's own table or with each other. The last test lays sample controls
 * out on one sheet per scale, checks that they fit, and saves the sheet if a screenshot folder is
 * set.
 */
#include "resources/EmbeddedImages.h"
#include "support/Screenshots.h"
#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelColourTable.h"
#include "ui/frame/LookAndFeelCustom.h"
#include "ui/frame/LookAndFeelCustom3.h"
#include "ui/frame/LookAndFeelNakedButton.h"
#include "ui/frame/LookAndFeelToolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

// The file's own names stay its own when it is compiled in a batch with others.
namespace customLookAndFeelTest
{

namespace
{
// Some tests walk this array by index beside arrays of expected results, such as the menu item
// heights and the text box sizes, so the order and count must stay in step with those arrays.
const float allScales[] = {1.0f, 1.25f, 1.5f};

// Runs the callback on a fresh image and hands the image back. Nothing carries over between calls,
// so a test can compare two states of a component by changing it and drawing again.
juce::Image drawn (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // The true argument clears the image to transparent, which the alpha checks depend on. The
    // software type keeps the pixels in plain memory, where getPixelAt can read them on each
    // platform alike.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    draw (g);
    return image;
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // The channel getters return unsigned bytes, but subtracting them gives int, so a channel
    // darker than expected yields a negative number rather than wrapping round.
    const int differences[] = {actual.getAlpha() - expected.getAlpha(),
                               actual.getRed() - expected.getRed(),
                               actual.getGreen() - expected.getGreen(),
                               actual.getBlue() - expected.getBlue()};

    // Each channel is judged alone and the limit is inclusive: with the default tolerance a
    // difference of 2 passes and 3 fails. Alpha counts like the colours, so the right colour at
    // the wrong opacity fails too.
    for (const int difference : differences)
        if (std::abs (difference) > tolerance)
            return ::testing::AssertionFailure()
                   << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

// Returns the highest alpha in the area, from 0 to 255, and 0 for an empty area. A result of 0
// therefore means nothing was drawn there, and 255 means at least one pixel is fully opaque.
int mostOpaqueIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());

    return most;
}

/** The ink of one row: the number of pixels in [left, right) with alpha above half. */
int inkWidth (const juce::Image& image, int y, int left, int right)
{
    // The comparison is strict: alpha 128 does not count as ink, 129 does. Faint antialiased edges
    // and weak shadows are left out this way.
    int count = 0;

    for (int x = left; x < right; ++x)
        count += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    return count;
}

/** The first and last rows in [left, right) that hold ink. */
juce::Range<int> inkRows (const juce::Image& image, int left, int right)
{
    // Both stay at -1 when no row holds ink, so callers must check that the start is not negative
    // before they use the rows.
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        if (inkWidth (image, y, left, right) > 0)
        {
            if (first < 0)
                first = y;
            // Overwritten by each later row with ink, so blank rows between two inked ones do not
            // end the range.
            last = y;
        }

    // The end is the last inked row itself, not one past it as is usual for a Range. Ink in rows 7
    // to 12 gives {7, 12}, and both numbers can be passed straight to inkWidth.
    return {first, last};
}
} // namespace

// The surface's 22 rows; every other row is the framework's V2 value.
TEST (LookAndFeelCustom, ColourTableIsTheFrameworkV2TableWithTheSurfaceRows)
{
    // Maps a colour id to its expected ARGB value. Ids not listed here are expected to keep the
    // framework's colour, so a deliberate change to another row needs an entry here.
    const std::map<int, juce::uint32> surfaceRows{
        {juce::TextButton::buttonColourId, 0xFFFFFFFF},
        {juce::TextButton::buttonOnColourId, 0xFFFFFFFF},
        {juce::TextButton::textColourOnId, 0xFFFFFFFF},
        {juce::TextButton::textColourOffId, 0xFFFFFFFF},
        {juce::ToggleButton::textColourId, 0xFFFFFFFF},
        {juce::TextEditor::backgroundColourId, 0xFFE0E0E0},
        {juce::TextEditor::highlightColourId, 0xFFAAAAAA},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000},
        {juce::Label::textColourId, 0xFFFFFFFF},
        {juce::PopupMenu::backgroundColourId, 0xFF151515},
        {juce::PopupMenu::textColourId, 0xFFFFFFFF},
        {juce::PopupMenu::headerTextColourId, 0x66FFFFFF},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xFF323232},
        {juce::ComboBox::textColourId, 0xFFFFFFFF},
        {juce::ComboBox::backgroundColourId, 0xFF000000},
        {juce::Slider::thumbColourId, 0xFFFFFFFF},
        {juce::Slider::textBoxHighlightColourId, 0xFFAAAAAA},
        {juce::TooltipWindow::backgroundColourId, 0xFFFFFFFF},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, 0xFFAAAAAA},
        {juce::Label::textWhenEditingColourId, 0xFF000000},
        {juce::CodeEditorComponent::highlightColourId, 0xFFAAAAAA},
        {juce::ColourSelector::labelTextColourId, 0xFFFFFFFF},
    };
    // A map silently drops a second entry with the same key, so the count shows that no id was
    // listed twice.
    ASSERT_EQ (surfaceRows.size(), 22u);

    const juce::LookAndFeel_V2 framework;
    LookAndFeelCustom custom;
    LookAndFeelNakedButton naked;
    LookAndFeelSmallSlider small;
    LookAndFeelCustom3 custom3;

    // The casts give the braced list one element type; without them the loop could not deduce it
    // from four different pointer types.
    for (ScalableLookAndFeel* look : {(ScalableLookAndFeel*) &custom, (ScalableLookAndFeel*) &naked,
                                      (ScalableLookAndFeel*) &small, (ScalableLookAndFeel*) &custom3})
    {
        EXPECT_EQ (look->getScale(), 1.0f);

        // Walks the table's full list of ids rather than the expected rows, so an id that was
        // changed by accident is compared with the framework and fails.
        for (const int id : lookAndFeelColourTable::ids())
        {
            // Adds the id in hex to the message of a failure in this pass of the loop, since the
            // colour values alone would not tell which row is wrong.
            SCOPED_TRACE (juce::String::toHexString (id).toStdString());
            const auto row = surfaceRows.find (id);

            if (row != surfaceRows.end())
            {
                EXPECT_EQ (look->findColour (id), juce::Colour (row->second));
            }
            else
            {
                // Asking a look for a colour it does not have trips a framework assertion and
                // gives black, which could be mistaken for a real value. The id must therefore be
                // known before the two colours are compared.
                ASSERT_TRUE (framework.isColourSpecified (id));
                EXPECT_EQ (look->findColour (id), framework.findColour (id));
            }
        }

        // The unchanged rows the family's drawing reads, as the framework has them.
        EXPECT_EQ (look->findColour (juce::TextEditor::outlineColourId), juce::Colour (0x00000000));
        // These are literals rather than lookups in the framework's look, so they also fail if the
        // framework's own defaults change, which the loop above would not notice.
        EXPECT_EQ (look->findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xFFFFFFFF));
        EXPECT_EQ (look->findColour (juce::Slider::backgroundColourId), juce::Colour (0x00000000));
        EXPECT_EQ (look->findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xFF000000));
        EXPECT_EQ (look->findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0xFFFFFFFF));
        EXPECT_EQ (look->findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xB2808080));
    }
}

// The top bar's four looks share one table; spot values from each of its groups.
TEST (ToolbarFamilyLookAndFeel, AllFourLooksApplyTheTopBarTable)
{
    // This look doubles as the reference for the other three when the whole table is compared
    // below.
    LookAndFeelToolbar toolbar;
    LookAndFeelToolbarSymbol symbol;
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;

    // The literals pin the table to real values. Comparing the looks with each other would not be
    // enough, as all four could agree on a wrong colour.
    const std::pair<int, juce::uint32> spots[] = {
        {juce::TextButton::buttonColourId, 0xff666666},
        {juce::TextEditor::focusedOutlineColourId, 0xff666666},
        {juce::PopupMenu::backgroundColourId, 0xff323232},
        {juce::PopupMenu::headerTextColourId, 0x66ffffff},
        {juce::ComboBox::buttonColourId, 0xffbbbbff},
        {juce::Slider::thumbColourId, 0xff666666},
        {juce::Slider::textBoxHighlightColourId, 0xff000000},
        {juce::TooltipWindow::backgroundColourId, 0xffffffff},
        {juce::TooltipWindow::outlineColourId, 0x4c000000},
        {juce::Toolbar::separatorColourId, 0x20000000},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff000000},
        {juce::Label::textWhenEditingColourId, 0xff000000},
        {juce::CodeEditorComponent::lineNumberBackgroundId, 0x44999999},
        {juce::ColourSelector::labelTextColourId, 0xffffffff},
    };

    for (LookAndFeelToolbar* look : {&toolbar, (LookAndFeelToolbar*) &symbol, (LookAndFeelToolbar*) &ab,
                                     (LookAndFeelToolbar*) &ba})
    {
        for (const auto& [id, argb] : spots)
            EXPECT_EQ (look->findColour (id), juce::Colour (argb)) << juce::String::toHexString (id);

        // Covers the ids outside the spot list by comparing each with the first look. For the
        // first look itself this holds trivially; it matters for the other three.
        for (const int id : lookAndFeelColourTable::ids())
            EXPECT_EQ (look->findColour (id), toolbar.findColour (id)) << juce::String::toHexString (id);
    }
}

// A separator is 50 wide and half the standard height (10 without one); an item is 1.5 times the
// 14 x scale font high, half to even, and its text plus twice that wide.
TEST (LookAndFeelCustom, IdealPopupMenuItemSizes)
{
    // One height per scale: 14 x 1.5 = 21; 17.5 x 1.5 = 26.25, which gives 26; and 21 x 1.5 =
    // 31.5, which goes to the even 32.
    const int heights[] = {21, 26, 32};

    for (int i = 0; i < 3; ++i)
    {
        LookAndFeelCustom custom;
        LookAndFeelNakedButton naked;

        for (LookAndFeelCustom* look : {&custom, (LookAndFeelCustom*) &naked})
        {
            look->setScale (allScales[i]);
            SCOPED_TRACE (allScales[i]);

            // Starting from -1 makes the checks fail if the look leaves either output untouched.
            int width = -1, height = -1;
            look->getIdealPopupMenuItemSize ({}, true, 0, width, height);
            EXPECT_EQ (width, 50);
            EXPECT_EQ (height, 10);

            // Half of 30 is 15. The separator above passed 0, meaning no standard height, and fell
            // back to 10; neither number is scaled.
            look->getIdealPopupMenuItemSize ({}, true, 30, width, height);
            EXPECT_EQ (height, 15);

            // Both passes expect the same size, which shows that a standard height changes
            // separators but not text items.
            for (const int standardHeight : {0, 30})
            {
                look->getIdealPopupMenuItemSize ("Show Smart Ops Reference Curve", false, standardHeight, width, height);
                EXPECT_EQ (height, heights[i]);
                // The width is measured with the same font at the same scaled height, then rounded
                // up so that the text is not cut. At scale 1.0 the item is that width plus 2 x 21
                // = 42.
                const float textWidth = getRegularFont (14.0f * allScales[i]).getStringWidthFloat ("Show Smart Ops Reference Curve");
                EXPECT_EQ (width, (int) std::ceil (textWidth) + 2 * heights[i]);
            }

            EXPECT_EQ (look->getPopupMenuFont().getHeight(), 14.0f * allScales[i]);
        }
    }
}

// Red at full saturation becomes a pale red (saturation x 0.3) whose perceived brightness is above
// one half, so the 1.4 px outline is black at alpha 0x66.
TEST (LookAndFeelCustom, ButtonBackgroundIsDesaturatedAndOutlinedInTheContrastingColour)
{
    // The draw method is called directly, so the button needs neither a parent nor a window. Its
    // size matches the image, which makes the pixel positions below predictable.
    LookAndFeelCustom look;
    juce::TextButton button;
    button.setSize (60, 30);

    const auto plain = drawn (60, 30, [&] (juce::Graphics& g) {
        look.drawButtonBackground (g, button, juce::Colours::red, false, false);
    });

    // Red has brightness 1, so cutting its saturation to 0.3 keeps red at 255 and lifts green and
    // blue to about 178. The perceived brightness is then roughly 0.78, well on the side that
    // calls for a black outline.
    const auto pale = juce::Colours::red.withMultipliedSaturation (0.3f);
    EXPECT_TRUE (near (plain.getPixelAt (30, 15), pale));
    EXPECT_GT (pale.getPerceivedBrightness(), 0.5f);

    // Row 1 holds only the outer part of the stroke (y 1.3 .. 2): black at 0.7 x 0x66.
    const auto outline = plain.getPixelAt (30, 1);
    EXPECT_EQ (outline.getRed(), 0);
    EXPECT_EQ (outline.getGreen(), 0);
    // 0x66 is 102, and 0.7 of it is about 71. The margin of 8 leaves room for how the renderer
    // rounds partial coverage.
    EXPECT_NEAR (outline.getAlpha(), 0.7 * 0x66, 8);
    EXPECT_EQ (plain.getPixelAt (30, 0).getAlpha(), 0);

    // Under the mouse and pressed: brighter, with a wider, stronger outline.
    const auto pressed = drawn (60, 30, [&] (juce::Graphics& g) {
        look.drawButtonBackground (g, button, juce::Colours::red, true, true);
    });
    // The expected colour starts from the desaturated red, so the brightening has to come on top
    // of the saturation step and not replace it.
    EXPECT_TRUE (near (pressed.getPixelAt (30, 15), pale.brighter (0.4f)));
    EXPECT_GT (pressed.getPixelAt (30, 1).getAlpha(), outline.getAlpha());

    // A dark fill gets a white outline.
    const auto dark = drawn (60, 30, [&] (juce::Graphics& g) {
        look.drawButtonBackground (g, button, juce::Colour (0xff202020), false, false);
    });
    // getPixelAt gives the colour with its alpha divided out, so a faint white line still reads
    // red 255. Row 1 lies outside the fill, so the dark grey does not mix in.
    EXPECT_EQ (dark.getPixelAt (30, 1).getRed(), 255);
}

// The caret at the right edge points up while off and down while on; a disabled toggle greys its
// text to half opacity.
TEST (LookAndFeelCustom, TogglesShowACaretAtTheirRightEdge)
{
    for (const float scale : allScales)
    {
        SCOPED_TRACE (scale);
        LookAndFeelCustom look;
        look.setScale (scale);

        juce::ToggleButton toggle ("Gain");
        toggle.setSize ((int) (120 * scale), (int) (20 * scale));
        // The caret's square box, cut down to whole pixels: 20, 25 and 30 at the three scales.
        // With toggles 120, 150 and 180 wide, it starts at x = 100, 125 and 150.
        const int box = (int) (20.5f * scale);
        const int boxLeft = toggle.getWidth() - box;

        // Captures the toggle by reference and reads its state when called, so each state must be
        // set before the call that is meant to show it.
        const auto draw = [&] {
            return drawn (toggle.getWidth(), toggle.getHeight(), [&] (juce::Graphics& g) {
                look.drawToggleButton (g, toggle, false, false);
            });
        };

        toggle.setToggleState (false, juce::dontSendNotification);
        const auto off = draw();
        toggle.setToggleState (true, juce::dontSendNotification);
        const auto on = draw();

        // Only columns inside the caret's box are searched. The label text further left also
        // counts as ink and would otherwise blur the caret's top and bottom rows.
        const auto offRows = inkRows (off, boxLeft, toggle.getWidth());
        const auto onRows = inkRows (on, boxLeft, toggle.getWidth());
        // Stops the test if no caret was found; the width checks below would otherwise look at row
        // -1.
        ASSERT_GE (offRows.getStart(), 0);
        ASSERT_GE (onRows.getStart(), 0);

        // Up: narrow at the top, wide at the bottom; down the reverse.
        EXPECT_LT (inkWidth (off, offRows.getStart(), boxLeft, toggle.getWidth()),
                   inkWidth (off, offRows.getEnd(), boxLeft, toggle.getWidth()));
        EXPECT_GT (inkWidth (on, onRows.getStart(), boxLeft, toggle.getWidth()),
                   inkWidth (on, onRows.getEnd(), boxLeft, toggle.getWidth()));

        // The caret is grey and centred in its box.
        const int middle = (offRows.getStart() + offRows.getEnd()) / 2;
        // The alpha is forced to full so that only the hue and brightness are compared, however
        // opaque the caret is at this pixel. The tolerance of 3 absorbs rounding from dividing the
        // alpha out.
        EXPECT_TRUE (near (off.getPixelAt (boxLeft + box / 2, middle).withAlpha ((juce::uint8) 255),
                           juce::Colour (0xff888888), 3));

        // The text is left of the box, full strength when enabled and half when disabled.
        const juce::Rectangle<int> textArea (0, 0, boxLeft, toggle.getHeight());
        EXPECT_EQ (mostOpaqueIn (on, textArea), 255);

        // A component counts as disabled while a parent is disabled, so the toggle's own flag
        // stays untouched. The parent does not take ownership of the child.
        juce::Component parent;
        parent.addChildComponent (toggle);
        parent.setEnabled (false);
        // Half-strength text alone would give about 127. Over a shadow of alpha 51 (half of 0x66)
        // the two combine to 1 - 0.5 x 0.8 = 0.6, or 153, which lies inside the range below.
        const int disabled = mostOpaqueIn (draw(), textArea);
        EXPECT_GE (disabled, 120);
        EXPECT_LE (disabled, 160); // half the grey over half the 0x66 shadow
        parent.removeChildComponent (&toggle);
    }
}

TEST (LookAndFeelCustom, IconGlyphIsCentredAndNeverBelowATenthOfAPixel)
{
    // The image and its context are made by hand rather than with the helper, because the context
    // must outlive the draw call for its font to be read.
    juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    drawIconGlyph (g, 0xf0d7, 0.0f, {0.0f, 0.0f, 40.0f, 40.0f});
    EXPECT_EQ (g.getCurrentFont().getHeight(), 0.1f);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), getIconTypeface());

    drawIconGlyph (g, 0xf0d7, 20000.0f, {0.0f, 0.0f, 40.0f, 40.0f});
    EXPECT_EQ (g.getCurrentFont().getHeight(), 10000.0f);

    // A glyph at a normal height lies about the area's centre, in the caller's colour.
    image.clear (image.getBounds());
    // The image was cleared first so that the huge glyph drawn above leaves no ink to measure. The
    // context still writes to the same pixels, and white is still its colour.
    drawIconGlyph (g, 0xf0d7, 20.0f, {0.0f, 0.0f, 40.0f, 40.0f});
    const auto rows = inkRows (image, 0, 40);
    ASSERT_GE (rows.getStart(), 0);
    EXPECT_NEAR ((rows.getStart() + rows.getEnd()) / 2.0, 20.0, 2.5);
    // The limits start at opposite extremes so that the first inked pixel sets both. Without any
    // ink they would average 19.5 and pass as centred, which is why the rows are asserted
    // beforehand.
    int left = 40, right = -1;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    EXPECT_NEAR ((left + right) / 2.0, 20.0, 2.5);
    // A transparent pixel reads red 0, so 255 shows both that there is ink at this spot and that
    // it kept the white set on the context.
    EXPECT_EQ (image.getPixelAt ((left + right) / 2, rows.getStart()).getRed(), 255);
}

// The 1.25 and 1.5 images have ends of their own; any other scale uses the 1.0 image with ends of
// int(10.5 x scale): 11 px at 1.1.
TEST (LookAndFeelCustom, DarkFieldKeepsItsEndsAndStretchesItsMiddle)
{
    // One row per scale. At 1.1 the picture is the same 55 x 21 as at 1.0, but its ends are 11
    // wide instead of 10, so the two widths have to be checked apart from the picture size.
    struct Case
    {
        float scale;
        int imageWidth;
        int imageHeight;
        int end;
    } const cases[] = {{1.0f, 55, 21, 10}, {1.1f, 55, 21, 11}, {1.25f, 68, 26, 13}, {1.5f, 82, 31, 15}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        EXPECT_EQ (LookAndFeelCustom::darkFieldEndWidth (c.scale), c.end);

        const auto field = EmbeddedImages::darkField (c.scale);
        // The column checks below index into this picture, so a wrong size stops the test here
        // instead of causing a run of confusing pixel failures.
        ASSERT_EQ (field.getBounds(), juce::Rectangle<int> (c.imageWidth, c.imageHeight));

        LookAndFeelCustom look;
        look.setScale (c.scale);
        juce::ComboBox box;
        // Wider and taller than the largest picture, 82 x 31, so the middle must be stretched and
        // there are rows left under the field to check.
        box.setSize (200, 40);
        const auto image = drawn (200, 40, [&] (juce::Graphics& g) {
            look.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, box);
        });

        // The ends are the image's own columns; below the image's height nothing is drawn.
        for (const int y : {0, 1, c.imageHeight / 2, c.imageHeight - 1})
            for (int k = 0; k < c.end; ++k)
            {
                // Column k of the left end must match column k of the picture. For the right end
                // both sides count back from the edge: at 1.0 and k = 0, column 190 of the box is
                // compared with column 45 of the picture.
                EXPECT_TRUE (near (image.getPixelAt (k, y), field.getPixelAt (k, y), 1)) << k << "," << y;
                EXPECT_TRUE (near (image.getPixelAt (200 - c.end + k, y), field.getPixelAt (c.imageWidth - c.end + k, y), 1))
                    << k << "," << y;
            }

        EXPECT_EQ (mostOpaqueIn (image, {0, c.imageHeight, 200, 40 - c.imageHeight}), 0);
        // The stretched middle is only required to be there; its exact colours depend on how the
        // picture is resampled.
        EXPECT_GT (image.getPixelAt (100, c.imageHeight / 2).getAlpha(), 0);
    }
}

// Editable labels sit on the dark field; other labels draw their text over a dark copy one pixel
// lower, both at half strength when disabled.
TEST (LookAndFeelCustom, LabelsOnTheDarkFieldAndEngraved)
{
    // One label is reused throughout, so each step that changes it must undo the change before the
    // next check. It is as tall as the dark field at scale 1.0, 21 pixels.
    LookAndFeelCustom look;
    juce::Label label ({}, "1.00 kHz");
    label.setSize (90, 21);
    label.setJustificationType (juce::Justification::centred);

    // Takes the framework's base type so that the same label can be drawn by each of the three
    // looks below.
    const auto draw = [&] (juce::LookAndFeel& lf) {
        return drawn (90, 21, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    };

    const auto plain = draw (look);
    EXPECT_EQ (plain.getPixelAt (1, 10).getAlpha(), 0); // no background
    EXPECT_EQ (mostOpaqueIn (plain, plain.getBounds()), 255);

    label.setEditable (true);
    const auto editable = draw (look);
    const auto field = EmbeddedImages::darkField (1.0f);
    // Column 2 belongs to the field's left end, which is copied without stretching, and the
    // centred text does not reach it. It can therefore be compared directly with the picture.
    EXPECT_TRUE (near (editable.getPixelAt (2, 10), field.getPixelAt (2, 10), 1));
    // Back to a plain label: the opaque parts of the field would hide the text's reduced strength
    // in the disabled checks.
    label.setEditable (false);

    juce::Component parent;
    parent.addChildComponent (label);
    parent.setEnabled (false);
    // Text at half strength gives 127 on its own, and the dark copy under it can only add to that.
    // Anything near 255 would mean the disabled state was ignored.
    const int disabled = mostOpaqueIn (draw (look), plain.getBounds());
    EXPECT_GE (disabled, 127);
    EXPECT_LE (disabled, 170);

    // The naked look keeps the label's own font and enabled state the same way.
    LookAndFeelNakedButton naked;
    const int nakedDisabled = mostOpaqueIn (draw (naked), plain.getBounds());
    EXPECT_GE (nakedDisabled, 127);
    EXPECT_LE (nakedDisabled, 170);
    // Leaving the disabled parent makes the label enabled again for the last check.
    parent.removeChildComponent (&label);

    // Custom3 draws the field behind every label.
    LookAndFeelCustom3 custom3;
    // The label is no longer editable here, so the field cannot come from the editable case and
    // must be drawn by this look for plain labels too.
    EXPECT_TRUE (near (draw (custom3).getPixelAt (2, 10), field.getPixelAt (2, 10), 1));
}

// Naked buttons show their text alone: lit while on, dim while off.
TEST (LookAndFeelCustom, NakedButtonsDrawOnlyTheirText)
{
    LookAndFeelNakedButton look;
    juce::TextButton button ("PEAK");
    button.setSize (60, 20);
    // Set on the button itself, which takes priority over the look's table, so the lit text is
    // fully opaque white whatever the table says.
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));

    const auto draw = [&] {
        return drawn (60, 20, [&] (juce::Graphics& g) {
            // The background gets a strong colour and both mouse flags, the case in which a normal
            // look would draw the most. The off state is the one that reveals a fill, because its
            // text is too faint to hide one.
            look.drawButtonBackground (g, button, juce::Colours::red, true, true);
            look.drawButtonText (g, button, true, true);
        });
    };

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (mostOpaqueIn (draw(), {0, 0, 60, 20}), 0xff);
    button.setToggleState (false, juce::dontSendNotification);
    // 0x4c is 76, about 0.3 of full alpha.
    EXPECT_NEAR (mostOpaqueIn (draw(), {0, 0, 60, 20}), 0x4c, 1);

    // An empty combo box has no text of its own here, so a fully transparent image shows that this
    // look draws neither field nor arrow.
    juce::ComboBox box;
    box.setSize (60, 20);
    EXPECT_EQ (mostOpaqueIn (drawn (60, 20, [&] (juce::Graphics& g) {
                                 look.drawComboBox (g, 60, 20, false, 0, 0, 0, 0, box);
                             }),
                             {0, 0, 60, 20}),
               0);
}

// The outline of a Custom3 button grows stronger under the mouse and is full strength when down.
TEST (LookAndFeelCustom, Custom3ButtonOutlineFollowsTheMouse)
{
    LookAndFeelCustom3 look;
    juce::TextButton button ("Peak");
    button.setSize (80, 21);

    // Samples the middle of the top row, where only the outline is of interest, and returns its
    // brightness from 0 to 1. Pressing is drawn with the highlight flag on as well, since the
    // mouse is then over the button.
    const auto topEdge = [&] (bool highlighted, bool down) {
        return drawn (80, 21, [&] (juce::Graphics& g) {
                   look.drawButtonBackground (g, button, {}, highlighted, down);
               })
            .getPixelAt (40, 0)
            .getBrightness();
    };

    const float normal = topEdge (false, false);
    const float highlighted = topEdge (true, false);
    const float down = topEdge (true, true);
    // Both comparisons are strict, so two states that look the same fail as well as two in the
    // wrong order.
    EXPECT_LT (normal, highlighted);
    EXPECT_LT (highlighted, down);
}

// Separators: 5 px in from each side, a dark line then a light one at (height / 2 - 1).
TEST (LookAndFeelCustom, MenuSeparatorsAndBackground)
{
    LookAndFeelCustom custom;
    LookAndFeelNakedButton naked;

    // The two looks share the separator's position and differ only in the strength of its two
    // lines. The pointers refer to the locals above, which must outlive the array.
    struct Case
    {
        LookAndFeelCustom* look;
        juce::uint32 dark;
        juce::uint32 light;
    } const cases[] = {{&custom, 0x22000000, 0x10ffffff}, {&naked, 0x33000000, 0x66ffffff}};

    for (const auto& c : cases)
    {
        const auto image = drawn (100, 10, [&] (juce::Graphics& g) {
            // The flags are, in order: separator, active, highlighted, ticked and has a submenu.
            // With a height of 10 the dark line falls on row 10 / 2 - 1 = 4 and the light one on
            // row 5.
            c.look->drawPopupMenuItem (g, {0, 0, 100, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });
        EXPECT_EQ (image.getPixelAt (5, 4), juce::Colour (c.dark));
        EXPECT_EQ (image.getPixelAt (94, 4), juce::Colour (c.dark));
        EXPECT_EQ (image.getPixelAt (50, 5), juce::Colour (c.light));
        // The four checks from here on test the pixels just outside the lines: columns 4 and 95,
        // and rows 3 and 6. They catch a line that is one pixel too long or too thick.
        EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (95, 4).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 6).getAlpha(), 0);
    }

    // The menu: 0xff151515 in a 0x33000000 frame, lit faintly along its top and left edges.
    const auto background = drawn (80, 60, [&] (juce::Graphics& g) { custom.drawPopupMenuBackground (g, 80, 60); });
    // The frame is translucent and so darkens the fill beneath it: 0x15 is 21, and black at 0x33
    // (0.2) leaves about 17. The lit edges then add white on top of this colour, in that order.
    const auto framed = juce::Colour (0xff151515).overlaidWith (juce::Colour (0x33000000));
    EXPECT_EQ (background.getPixelAt (40, 30), juce::Colour (0xff151515));
    EXPECT_TRUE (near (background.getPixelAt (79, 30), framed, 1));
    EXPECT_TRUE (near (background.getPixelAt (40, 0), framed.overlaidWith (juce::Colour (0x19ffffff)), 1));
    EXPECT_TRUE (near (background.getPixelAt (0, 30), framed.overlaidWith (juce::Colour (0x19ffffff)), 1));
}

// Highlighted items are filled and drawn in the highlighted text colour; an inactive item's text is
// at 0.3; the shortcut of the naked look is the scaled 11 px font.
TEST (LookAndFeelCustom, MenuItemsHighlightAndGreyOut)
{
    // The three items below differ only in their flags and shortcut, so the change in the picture
    // can be put down to the state.
    LookAndFeelCustom look;
    const juce::Rectangle<int> area (0, 0, 200, 22);

    const auto highlighted = drawn (200, 22, [&] (juce::Graphics& g) {
        look.drawPopupMenuItem (g, area, false, true, true, true, true, "Output", "Ctrl+O", nullptr, nullptr);
    });
    // A point to the right of the text and near the top, where only the fill shows.
    EXPECT_EQ (highlighted.getPixelAt (150, 1), juce::Colour (0xff323232));
    // The fill stops short of the item's corner, leaving the menu's own background visible there.
    EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha(), 0);

    const auto inactive = drawn (200, 22, [&] (juce::Graphics& g) {
        look.drawPopupMenuItem (g, area, false, false, false, false, false, "Output", {}, nullptr, nullptr);
    });
    // 0.3 of 255 is about 76. The lower limit is looser because thin letters may not cover any
    // pixel completely.
    const int inactiveAlpha = mostOpaqueIn (inactive, area);
    EXPECT_GE (inactiveAlpha, 60);
    EXPECT_LE (inactiveAlpha, 80);

    const auto active = drawn (200, 22, [&] (juce::Graphics& g) {
        look.drawPopupMenuItem (g, area, false, true, false, false, false, "Output", {}, nullptr, nullptr);
    });
    // The same call with only the active flag changed must reach full strength, so the low value
    // above comes from that flag and not from thin letters.
    EXPECT_EQ (mostOpaqueIn (active, area), 255);
}

// Checks the label a slider shows its value in and the slider bodies, both made by calling the
// look directly. The slider is needed for its style and colours; its own painting is not used.
TEST (LookAndFeelCustom, SliderTextBoxAndBars)
{
    // 50 x 20 scaled and rounded to the nearest pixel, halves upward: 62.5 becomes 63 at 1.25, and
    // 1.5 gives 75 x 30.
    const juce::Point<int> sizes[] = {{50, 20}, {63, 25}, {75, 30}};

    for (int i = 0; i < 3; ++i)
    {
        LookAndFeelCustom look;
        look.setScale (allScales[i]);
        juce::Slider slider;
        slider.setLookAndFeel (&look);

        // The call returns a new label that the caller owns. A slider would normally take it over;
        // here the smart pointer deletes it.
        std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
        EXPECT_EQ (box->getWidth(), sizes[i].x);
        EXPECT_EQ (box->getHeight(), sizes[i].y);
        EXPECT_EQ (box->getFont().getHeight(), 14.0f * allScales[i]);
        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colour (0xb2808080));
        // The label shows white text, but the editor that opens for typing uses black, the value
        // the colour table test expects for the slider's text box.
        EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colour (0xff000000));
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getAlpha(), 255);

        slider.setSliderStyle (juce::Slider::LinearBar);
        // A second box is needed because the colours depend on the slider's style at the moment
        // the box is made; the first box does not follow the change.
        std::unique_ptr<juce::Label> barBox (look.createSliderTextBox (slider));
        EXPECT_EQ (barBox->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
        // For a bar the value lies over the bar itself, so the label has no background and the
        // editor opened on it is only 0.7 opaque, about 178.
        EXPECT_EQ (barBox->findColour (juce::TextEditor::backgroundColourId).getAlpha(), juce::roundToInt (0.7f * 255));

        // A bar draws its background colour alone; other linear styles get a track and thumb.
        slider.setSize (120, 20);
        const auto bar = drawn (120, 20, [&] (juce::Graphics& g) {
            look.drawLinearSlider (g, 0, 0, 120, 20, 60.0f, 0.0f, 120.0f, juce::Slider::LinearBar, slider);
        });
        // The slider's background colour is fully transparent in this look's table, so a bar that
        // draws only that colour leaves the image empty.
        EXPECT_EQ (mostOpaqueIn (bar, bar.getBounds()), 0);
        const auto linear = drawn (120, 20, [&] (juce::Graphics& g) {
            // The style is passed as an argument and differs from the one set on the slider, which
            // is still a bar; the track and thumb follow the argument.
            look.drawLinearSlider (g, 0, 0, 120, 20, 60.0f, 0.0f, 120.0f, juce::Slider::LinearHorizontal, slider);
        });
        EXPECT_GT (mostOpaqueIn (linear, linear.getBounds()), 0);
        // The slider only refers to the look and does not own it, so the link is dropped before
        // the look is destroyed.
        slider.setLookAndFeel (nullptr);
    }
}

// The top bar's menus: separators inset trunc(15.5 x scale), the top line one crisp pixel row.
TEST (ToolbarFamilyLookAndFeel, MenuBackgroundTopLineIsOneRow)
{
    LookAndFeelToolbar look;
    const auto image = drawn (80, 40, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 80, 40); });
    const auto framed = juce::Colour (0xff323232).overlaidWith (juce::Colour (0x33000000));
    // 0x32 is 50; the frame darkens it to 40, and white at 0.2 lifts that to about 83.
    EXPECT_TRUE (near (image.getPixelAt (40, 0), framed.overlaidWith (juce::Colour (0x33ffffff)), 1));
    // The left edge has the frame alone, unlike the main look's menu, which is lit there too.
    EXPECT_TRUE (near (image.getPixelAt (0, 20), framed, 1));
    // An exact match one row down shows that neither the frame nor the light line spreads into a
    // second row.
    EXPECT_EQ (image.getPixelAt (40, 1), juce::Colour (0xff323232));
}

namespace
{
/** Lays the family's controls out in rows on a dark panel, each drawn by its look. */
class Sheet
{
public:
    Sheet (int width, int height) : image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType()), g (image)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2a2c2f), 0.0f, juce::Colour (0xff1e1f21),
                                                           (float) height));
        g.fillAll();
    }

    // Draws one control at the current position, with its top left corner at (0, 0) for the
    // callback, then moves right by the width plus the gap. A control 110 wide placed at 10 puts
    // the next one at 130. Rows do not wrap on their own; the caller has to start each new one.
    void place (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        // Restores the origin and clip on leaving. Without it the offsets of successive controls
        // would add up and each clip would cut into the last.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (left, top);
        // Comes after the origin is moved, because the clip is given in the new coordinates. It
        // keeps a look that draws outside its control from marking the neighbours.
        g.reduceClipRegion (0, 0, width, height);
        draw (g);
        left += width + gap;
        rowHeight = juce::jmax (rowHeight, height);
    }

    // Moves down by the tallest control of the row, not the last one, so rows of mixed heights do
    // not overlap. After the final row, top lies one gap below its lower edge.
    void nextRow()
    {
        top += rowHeight + gap;
        left = gap;
        rowHeight = 0;
    }

    // Must stay declared before the graphics context: members are built in this order, and the
    // context draws into the finished image.
    juce::Image image;
    juce::Graphics g;
    int gap = 10;
    int left = 10;
    int top = 10;
    int rowHeight = 0;
};
} // namespace

// Toggles with carets, a dark-field combo box and editable label, Custom3 and naked buttons, the
// top-bar buttons up, pressed and disabled, and the A/B switch in both states, at 1.0 and 1.5;
// written when FERROWIN_SCREENSHOT_DIR names a folder, to be looked at.
TEST (LookAndFeelCustom, Gallery)
{
    for (const float s : {1.0f, 1.5f})
    {
        // Rounds to the nearest pixel with halves going up: 21 at 1.5 is 31.5 and becomes 32. The
        // sheet is 560 x 250 at 1.0 and 840 x 375 at 1.5.
        const auto px = [s] (float design) { return (int) std::floor (design * s + 0.5f); };
        Sheet sheet (px (560), px (250));

        LookAndFeelCustom custom;
        LookAndFeelNakedButton naked;
        LookAndFeelCustom3 custom3;
        LookAndFeelToolbar toolbar;
        LookAndFeelToolbarSymbol symbol;
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;

        for (ScalableLookAndFeel* look : {(ScalableLookAndFeel*) &custom, (ScalableLookAndFeel*) &naked,
                                          (ScalableLookAndFeel*) &custom3, (ScalableLookAndFeel*) &toolbar,
                                          (ScalableLookAndFeel*) &symbol, (ScalableLookAndFeel*) &ab,
                                          (ScalableLookAndFeel*) &ba})
            look->setScale (s);

        // Shared by the samples that are to look disabled. Each one is attached only while it is
        // drawn.
        juce::Component disabledParent;
        disabledParent.setEnabled (false);

        // Toggles: off, on, disabled.
        for (const int state : {0, 1, 2})
        {
            juce::ToggleButton toggle (state == 0 ? "LOW Lag" : state == 1 ? "Analyzer" : "Disabled");
            toggle.setSize (px (110), px (20));
            toggle.setToggleState (state == 1, juce::dontSendNotification);
            if (state == 2)
                disabledParent.addChildComponent (toggle);
            sheet.place (toggle.getWidth(), toggle.getHeight(), [&] (juce::Graphics& c) {
                custom.drawToggleButton (c, toggle, false, false);
            });
            // Runs for all three states; removing a component that is not a child does nothing, so
            // no check is needed.
            disabledParent.removeChildComponent (&toggle);
        }
        sheet.nextRow();

        // A dark-field combo box, an editable label and a plain label.
        juce::ComboBox box;
        // The box is painted as a whole component below, which uses the look set on it and also
        // paints its inner text label. Calling the look's draw method alone would leave the text
        // out.
        box.setLookAndFeel (&custom);
        box.setJustificationType (juce::Justification::centred);
        box.addItemList ({"American", "British", "German"}, 1);
        box.setSelectedId (2, juce::dontSendNotification);
        // The field is drawn at its picture's own height, so taking the height from the picture
        // leaves no empty strip below it.
        box.setSize (px (110), EmbeddedImages::darkField (s).getHeight());
        sheet.place (box.getWidth(), box.getHeight(), [&] (juce::Graphics& c) { box.paintEntireComponent (c, false); });
        box.setLookAndFeel (nullptr);

        juce::Label editable ({}, "1.25 kHz");
        editable.setLookAndFeel (&custom);
        editable.setEditable (true);
        editable.setJustificationType (juce::Justification::centred);
        editable.setSize (px (80), EmbeddedImages::darkField (s).getHeight());
        sheet.place (editable.getWidth(), editable.getHeight(), [&] (juce::Graphics& c) {
            editable.paintEntireComponent (c, false);
        });
        editable.setLookAndFeel (nullptr);

        juce::Label caption ({}, "OUTPUT");
        caption.setJustificationType (juce::Justification::centred);
        caption.setSize (px (80), px (24));
        sheet.place (caption.getWidth(), caption.getHeight(), [&] (juce::Graphics& c) { custom.drawLabel (c, caption); });
        sheet.nextRow();

        // Custom3 buttons: up, under the mouse, pressed; a Custom3 label.
        for (const int state : {0, 1, 2})
        {
            juce::TextButton button ("Peak");
            button.setSize (px (70), EmbeddedImages::darkField (s).getHeight());
            sheet.place (button.getWidth(), button.getHeight(), [&] (juce::Graphics& c) {
                // State 0 gives neither flag, 1 gives highlight alone and 2 gives both, the same
                // combinations a real button passes through.
                custom3.drawButtonBackground (c, button, {}, state >= 1, state == 2);
                custom3.drawButtonText (c, button, state >= 1, state == 2);
            });
        }
        juce::Label fieldLabel ({}, "-3.2 dB");
        fieldLabel.setJustificationType (juce::Justification::centred);
        fieldLabel.setSize (px (70), EmbeddedImages::darkField (s).getHeight());
        sheet.place (fieldLabel.getWidth(), fieldLabel.getHeight(), [&] (juce::Graphics& c) {
            custom3.drawLabel (c, fieldLabel);
        });

        // Naked buttons, on and off, and a naked caption.
        for (const bool on : {true, false})
        {
            juce::TextButton button (on ? "IN" : "OUT");
            button.setSize (px (44), px (20));
            button.setToggleState (on, juce::dontSendNotification);
            sheet.place (button.getWidth(), button.getHeight(), [&] (juce::Graphics& c) {
                naked.drawButtonBackground (c, button, {}, false, false);
                naked.drawButtonText (c, button, false, false);
            });
        }
        juce::Label nakedCaption ({}, "FREQ");
        // This look keeps the label's own font, so the font has to be scaled here by hand.
        nakedCaption.setFont (getSemiBoldFont (12.0f * s));
        nakedCaption.setJustificationType (juce::Justification::centred);
        nakedCaption.setSize (px (50), px (20));
        sheet.place (nakedCaption.getWidth(), nakedCaption.getHeight(), [&] (juce::Graphics& c) {
            naked.drawLabel (c, nakedCaption);
        });
        sheet.nextRow();

        // The top bar: a text button up, pressed and disabled; glyph buttons up, pressed and
        // disabled; the A/B switch in both states.
        const int barHeight = px (24);
        for (const int state : {0, 1, 2})
        {
            juce::ToggleButton button ("A > B");
            button.setSize (px (44), barHeight);
            if (state == 2)
                disabledParent.addChildComponent (button);
            // The pressed state is passed as an argument, while the disabled one is read from the
            // button through its parent.
            sheet.place (button.getWidth(), barHeight, [&] (juce::Graphics& c) {
                toolbar.drawToggleButton (c, button, false, state == 1);
            });
            disabledParent.removeChildComponent (&button);
        }
        for (const int state : {0, 1, 2})
        {
            // The button's whole text is a single glyph, given by its code point.
            juce::ToggleButton button (juce::String::charToString (state == 0 ? 0xf060 : state == 1 ? 0xf013 : 0xf061));
            button.setSize (px (26), barHeight);
            if (state == 2)
                disabledParent.addChildComponent (button);
            sheet.place (button.getWidth(), barHeight, [&] (juce::Graphics& c) {
                symbol.drawToggleButton (c, button, false, state == 1);
            });
            disabledParent.removeChildComponent (&button);
        }
        // Both passes draw an identical, untouched button, so which state of the switch appears
        // depends on the look alone.
        for (LookAndFeelToolbar* look : {(LookAndFeelToolbar*) &ab, (LookAndFeelToolbar*) &ba})
        {
            juce::ToggleButton button;
            button.setSize (px (40), barHeight);
            sheet.place (button.getWidth(), barHeight, [&] (juce::Graphics& c) { look->drawToggleButton (c, button, false, false); });
        }
        sheet.nextRow();

        // A popup menu of the main look with a ticked item, a highlighted one, a separator and a
        // disabled one.
        const int menuWidth = px (200);
        const int itemHeight = px (21);
        sheet.place (menuWidth, 4 * itemHeight + 10, [&] (juce::Graphics& c) {
            custom.drawPopupMenuBackground (c, menuWidth, 4 * itemHeight + 10);
            int y = 0;
            // y runs down the menu by each item's height: 0, 21, 42 for the separator and 52 for
            // the last item at scale 1.0.
            custom.drawPopupMenuItem (c, {0, y, menuWidth, itemHeight}, false, true, false, true, false, "Analyzer: Output", {}, nullptr, nullptr);
            y += itemHeight;
            custom.drawPopupMenuItem (c, {0, y, menuWidth, itemHeight}, false, true, true, false, true, "Display Range", {}, nullptr, nullptr);
            y += itemHeight;
            custom.drawPopupMenuItem (c, {0, y, menuWidth, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
            y += 10;
            custom.drawPopupMenuItem (c, {0, y, menuWidth, itemHeight}, false, false, false, false, false, "Show Smart Ops Reference Curve", {}, nullptr, nullptr);
        });

        sheet.nextRow();
        // The row change just before has already added a gap, so taking it off gives the bottom of
        // the last row: 233 of 250 pixels at scale 1.0. A taller control or a new row fails here
        // instead of being cut off unnoticed.
        EXPECT_LE (sheet.top - sheet.gap, sheet.image.getHeight()) << s;

        // An empty File means that no folder was given, and the test then ends with the size check
        // alone.
        if (const auto folder = screenshots::folder(); folder != juce::File())
        {
            const auto name = "custom-looks" + EmbeddedImages::scaleSuffix (s) + ".png";
            ASSERT_TRUE (screenshots::writePng (sheet.image, folder.getChildFile (name)));
        }
    }
}
} // namespace customLookAndFeelTest
