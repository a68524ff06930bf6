/*
 * Checks the toolbar and overlay looks by calling their drawing methods on in-memory images and
 * probing single pixels, and by comparing the colours, fonts and sizes they return. Images start
 * out transparent, so an alpha of 0 means that nothing was drawn there. Sizes are mostly checked
 * at several scales, with the expected numbers written out. Components are declared after the look
 * they borrow, so they are destroyed before it.
 */
#include "support/Screenshots.h"
#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelBigLabel.h"
#include "ui/frame/LookAndFeelColourTable.h"
#include "ui/frame/LookAndFeelOverlay.h"
#include "ui/frame/LookAndFeelToolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

// The file's own names stay its own when it is compiled in a batch with others.
namespace toolbarLookAndFeelTest
{

namespace
{
const float allScales[] = {1.0f, 1.25f, 1.5f};

// The software image type keeps the pixels in main memory whatever the platform's default is, and
// the image is cleared to transparent.
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The image handle shares its pixels with the graphics context, so what the function draws is in
// the image that is returned.
juce::Image drawn (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = blankImage (width, height);
    juce::Graphics g (image);
    draw (g);
    return image;
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Each channel is compared on its own, alpha too, so the right colour at the wrong opacity
    // fails. The tolerance takes up rounding in gradients and blending.
    const int differences[] = {actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                               actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue()};

    for (const int difference : differences)
        if (std::abs (difference) > tolerance)
            return ::testing::AssertionFailure()
                   << actual.toDisplayString (true) << " instead of " << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

// Three separate channels give an opaque colour; a single number would be read as ARGB and leave
// it transparent.
juce::Colour grey (int level)
{
    return juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level);
}

// The brightest red channel in the columns [left, right) of the image.
int brightestIn (const juce::Image& image, int left, int right)
{
    // Looks at red alone, which stands for brightness as long as the picture is grey. Untouched
    // pixels count as 0, and so does an empty range of columns.
    int brightest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = left; x < right; ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());

    return brightest;
}

// Calls the given look directly, whichever look the button itself has been given. The mouse is
// never over the button here.
juce::Image drawToggle (LookAndFeelToolbar& lookAndFeel, juce::ToggleButton& button, bool down = false)
{
    return drawn (button.getWidth(), button.getHeight(),
                  [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, button, false, down); });
}
} // namespace

TEST (ToolbarLookAndFeel, AppliesTheColourTableOfTheThreeLooks)
{
    const auto& ids = lookAndFeelColourTable::ids();
    // The set drops repeated ids, so two equal sizes prove that no id is listed twice. A repeated
    // id would let a later row overwrite an earlier one.
    EXPECT_EQ (ids.size(), 98u);
    EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), 98u) << "a colour id is listed twice";

    LookAndFeelToolbar toolbar;
    EXPECT_EQ (toolbar.getScale(), 1.0f);
    EXPECT_EQ (toolbar.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff666666));
    EXPECT_EQ (toolbar.findColour (juce::TextEditor::shadowColourId), juce::Colour (0x38000000));
    EXPECT_EQ (toolbar.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff323232));
    EXPECT_EQ (toolbar.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x99222222));
    EXPECT_EQ (toolbar.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x99808080));
    EXPECT_EQ (toolbar.findColour (juce::Toolbar::separatorColourId), juce::Colour (0x20000000));
    EXPECT_EQ (toolbar.findColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId), juce::Colour (0xff000000));
    EXPECT_EQ (toolbar.findColour (0x1000441), juce::Colour (0x99111111)); // lasso outline
    EXPECT_EQ (toolbar.findColour (juce::FileChooserDialogBox::titleTextColourId), juce::Colour (0xff000000));

    LookAndFeelToolbarSymbol symbol;
    EXPECT_EQ (symbol.findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xffffffff));

    // The same id can differ between looks: a text button is 0xff666666 on the toolbar and
    // 0xff111111 here, so neither table can stand in for the other.
    LookAndFeelOverlay overlay;
    EXPECT_EQ (overlay.getScale(), 1.0f);
    EXPECT_EQ (overlay.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff111111));
    EXPECT_EQ (overlay.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff383838));
    EXPECT_EQ (overlay.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xaa222222));
    EXPECT_EQ (overlay.findColour (juce::Slider::trackColourId), juce::Colour (0x00ffffff));
    EXPECT_EQ (overlay.findColour (juce::AlertWindow::outlineColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (overlay.findColour (juce::CodeEditorComponent::highlightColourId), juce::Colour (0x20000000));

    // The big label keeps the framework's colours.
    LookAndFeelBigLabel bigLabel;
    // A fresh framework look is the reference, so the check holds whatever the framework's own
    // value is.
    juce::LookAndFeel_V4 framework;
    EXPECT_EQ (bigLabel.findColour (juce::Label::textColourId), framework.findColour (juce::Label::textColourId));
}

// Every row of the top bar's table, written out in its order, against all four looks.
TEST (ToolbarLookAndFeel, EveryRowOfTheTopBarTable)
{
    using namespace juce;
    // Pairs of colour id and ARGB value. The order counts, because row i is compared with entry i
    // of the table's id list.
    const std::pair<int, juce::uint32> rows[] = {
        {TextButton::buttonColourId, 0xff666666}, {TextButton::buttonOnColourId, 0xffffffff},
        {TextButton::textColourOnId, 0xffffffff}, {TextButton::textColourOffId, 0xffffffff},
        {ToggleButton::textColourId, 0xffffffff},
        {TextEditor::backgroundColourId, 0xffffffff}, {TextEditor::textColourId, 0xff000000},
        {TextEditor::highlightColourId, 0xff000000}, {TextEditor::highlightedTextColourId, 0xffffffff},
        {TextEditor::outlineColourId, 0x00000000}, {TextEditor::focusedOutlineColourId, 0xff666666},
        {TextEditor::shadowColourId, 0x38000000},
        {CaretComponent::caretColourId, 0xff000000},
        {Label::backgroundColourId, 0x00000000}, {Label::textColourId, 0xffffffff}, {Label::outlineColourId, 0x00000000},
        {ScrollBar::backgroundColourId, 0x00000000}, {ScrollBar::thumbColourId, 0xffffffff},
        {TreeView::linesColourId, 0x4c000000}, {TreeView::backgroundColourId, 0x00000000},
        {TreeView::dragAndDropIndicatorColourId, 0x80ff0000},
        {PopupMenu::backgroundColourId, 0xff323232}, {PopupMenu::textColourId, 0xffffffff},
        {PopupMenu::headerTextColourId, 0x66ffffff}, {PopupMenu::highlightedTextColourId, 0xffffffff},
        {PopupMenu::highlightedBackgroundColourId, 0x99222222},
        {ComboBox::buttonColourId, 0xffbbbbff}, {ComboBox::outlineColourId, 0x99808080},
        {ComboBox::textColourId, 0xffffffff}, {ComboBox::backgroundColourId, 0xff000000},
        {ComboBox::arrowColourId, 0x99000000},
        {TextPropertyComponent::backgroundColourId, 0xffffffff}, {TextPropertyComponent::textColourId, 0xff000000},
        {TextPropertyComponent::outlineColourId, 0x99808080},
        {ListBox::backgroundColourId, 0xffffffff}, {ListBox::outlineColourId, 0x99808080},
        {ListBox::textColourId, 0xff000000},
        {Slider::backgroundColourId, 0x00000000}, {Slider::thumbColourId, 0xff666666},
        {Slider::trackColourId, 0x7fffffff}, {Slider::rotarySliderFillColourId, 0x7f0000ff},
        {Slider::rotarySliderOutlineColourId, 0x66000000}, {Slider::textBoxTextColourId, 0xff000000},
        {Slider::textBoxBackgroundColourId, 0xffffffff}, {Slider::textBoxHighlightColourId, 0xff000000},
        {Slider::textBoxOutlineColourId, 0x99808080},
        {ResizableWindow::backgroundColourId, 0xff777777},
        {AlertWindow::backgroundColourId, 0xffededed}, {AlertWindow::textColourId, 0xff000000},
        {AlertWindow::outlineColourId, 0xff666666},
        {ProgressBar::backgroundColourId, 0xffeeeeee}, {ProgressBar::foregroundColourId, 0xffaaaaee},
        {TooltipWindow::backgroundColourId, 0xffffffff}, {TooltipWindow::textColourId, 0xff000000},
        {TooltipWindow::outlineColourId, 0x4c000000},
        {TabbedComponent::backgroundColourId, 0x00000000}, {TabbedComponent::outlineColourId, 0xff777777},
        {TabbedButtonBar::tabOutlineColourId, 0x80000000}, {TabbedButtonBar::frontOutlineColourId, 0x90000000},
        {Toolbar::backgroundColourId, 0xfff6f8f9}, {Toolbar::separatorColourId, 0x20000000},
        {Toolbar::buttonMouseOverBackgroundColourId, 0x4c0000ff}, {Toolbar::buttonMouseDownBackgroundColourId, 0x800000ff},
        {Toolbar::labelTextColourId, 0xff000000}, {Toolbar::editingModeOutlineColourId, 0xffff0000},
        {DrawableButton::textColourId, 0xff000000}, {DrawableButton::textColourOnId, 0xff000000},
        {DrawableButton::backgroundColourId, 0x00000000}, {DrawableButton::backgroundOnColourId, 0xaabbbbff},
        {HyperlinkButton::textColourId, 0xcc1111ee},
        {GroupComponent::outlineColourId, 0x66000000}, {GroupComponent::textColourId, 0xff000000},
        {BubbleComponent::backgroundColourId, 0xeeeeeebb}, {BubbleComponent::outlineColourId, 0x77000000},
        {DirectoryContentsDisplayComponent::highlightColourId, 0xff000000},
        {DirectoryContentsDisplayComponent::textColourId, 0xff000000},
        {Label::textWhenEditingColourId, 0xff000000},
        {0x1000440, 0x66dddddd}, {0x1000441, 0x99111111}, // lasso fill and outline
        {MidiKeyboardComponent::whiteNoteColourId, 0xffffffff}, {MidiKeyboardComponent::blackNoteColourId, 0xff000000},
        {MidiKeyboardComponent::keySeparatorLineColourId, 0x66000000},
        {MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x80ffff00},
        {MidiKeyboardComponent::keyDownOverlayColourId, 0xffb6b600},
        {MidiKeyboardComponent::textLabelColourId, 0xff000000},
        {MidiKeyboardComponent::upDownButtonBackgroundColourId, 0xffd3d3d3},
        {MidiKeyboardComponent::upDownButtonArrowColourId, 0xff000000},
        {CodeEditorComponent::backgroundColourId, 0xffffffff}, {CodeEditorComponent::highlightColourId, 0xff000000},
        {CodeEditorComponent::defaultTextColourId, 0xff000000}, {CodeEditorComponent::lineNumberBackgroundId, 0x44999999},
        {CodeEditorComponent::lineNumberTextId, 0x44000000},
        {ColourSelector::backgroundColourId, 0xffe5e5e5}, {ColourSelector::labelTextColourId, 0xffffffff},
        {KeyMappingEditorComponent::backgroundColourId, 0x00000000}, {KeyMappingEditorComponent::textColourId, 0xff000000},
        {FileSearchPathListComponent::backgroundColourId, 0xffffffff},
        {FileChooserDialogBox::titleTextColourId, 0xff000000},
    };

    const auto& ids = lookAndFeelColourTable::ids();
    // Has to stop the test when the sizes differ, since the loop below uses the id list's length
    // to index these rows.
    ASSERT_EQ (std::size (rows), ids.size());

    LookAndFeelToolbar toolbar;
    LookAndFeelToolbarSymbol symbol;
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;

    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto [id, argb] = rows[i];
        SCOPED_TRACE ("row " + std::to_string (i) + ", id 0x" + juce::String::toHexString (id).toStdString());
        EXPECT_EQ (ids[i], id) << "the table's order";

        // The casts give the list's entries one pointer type. All four looks must return the same
        // colour, so a variant that changes a shared colour fails here.
        for (LookAndFeelToolbar* look : {&toolbar, (LookAndFeelToolbar*) &symbol, (LookAndFeelToolbar*) &ab,
                                         (LookAndFeelToolbar*) &ba})
            EXPECT_EQ (look->findColour (id).getARGB(), argb);
    }
}

// The symbol buttons' glyph heights go by the whole text: the six small arrows and the heart at
// 10 x scale, the menu glyph at 13, any other text (the same glyph twice among them) at 12.4.
TEST (ToolbarLookAndFeel, SymbolGlyphHeightsGoByTheWholeText)
{
    // At scale 1.5 the three heights are 10 × 1.5 = 15, 13 × 1.5 = 19.5 and 12.4 × 1.5 = 18.6
    // pixels, far enough apart to be told from the rows a glyph covers.
    LookAndFeelToolbarSymbol symbol;
    symbol.setScale (1.5f);

    // Rows holding the light glyph (the button's greys stay far below).
    const auto glyphRows = [&] (const juce::String& text) {
        // Measures a drawn text by its first and last row holding a pixel with red above 0x90,
        // both included. With no such pixel the result is 0.
        juce::ToggleButton button (text);
        button.setLookAndFeel (&symbol);
        button.setSize (120, 40);
        const auto image = drawToggle (symbol, button);
        int first = -1, last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 0x90)
                {
                    // The first row is set once, the last one moves down with each row that
                    // matches.
                    if (first < 0)
                        first = y;
                    last = y;
                    // Leaves the loop over the columns alone: one light pixel is enough for a row,
                    // and the next row is looked at.
                    break;
                }
        button.setLookAndFeel (nullptr);
        return first < 0 ? 0 : last - first + 1;
    };

    for (const juce::juce_wchar small : {0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8, 0xf004})
    {
        const auto glyph = juce::String::charToString (small);
        const int alone = glyphRows (glyph);
        // Doubling the glyph keeps its shape but changes the text, so it no longer matches the
        // single small glyph and gets the general height. Height is then the only thing that
        // differs.
        const int twice = glyphRows (glyph + glyph);
        SCOPED_TRACE (juce::String::toHexString ((int) small).toStdString());
        // Also guards the division below against a glyph that drew nothing.
        ASSERT_GT (alone, 4);
        // 15 px against 18.6 px (the small caret rounds to a few rows).
        EXPECT_GT ((double) twice / alone, 1.12);
        // The ideal ratio is 18.6 / 15 = 1.24. The bounds lie on both sides of it because whole
        // rows are counted.
        EXPECT_LT ((double) twice / alone, 1.45);
    }

    const auto menu = juce::String::charToString (0xf27e);
    const auto cog = juce::String::charToString (0xf013);
    // 19.5 px against 18.6 px: the menu glyph alone is the taller.
    EXPECT_GE (glyphRows (menu), glyphRows (menu + menu));
    // The cog has no height of its own, so one and two of them are equally tall. The menu glyph's
    // lead of under one pixel can vanish in whole rows, which is why equality is allowed above.
    EXPECT_NEAR ((double) glyphRows (cog + cog) / glyphRows (cog), 1.0, 0.08);
}

// The scroll arrows of a long menu: the menu colour fading away from the arrow's side of the
// strip, a half-white triangle pointing up or down; one pixel left clear all round.
TEST (ToolbarLookAndFeel, MenuScrollArrowsFadeAndPoint)
{
    // Both strips are 100 x 20 and mirror each other: the up arrow's is opaque at the top, the
    // down arrow's at the bottom. Column 5 is far from the triangle in the middle, so it shows the
    // fade alone.
    LookAndFeelToolbar lookAndFeel;
    const auto arrow = [&] (bool up) {
        return drawn (100, 20, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuUpDownArrow (g, 100, 20, up); });
    };

    const auto up = arrow (true);
    const auto down = arrow (false);

    // Opaque menu colour up to half the height, fading towards the far edge.
    EXPECT_EQ (up.getPixelAt (5, 4).getARGB(), 0xff323232u);
    EXPECT_LT (up.getPixelAt (5, 18).getAlpha(), 0x30);
    EXPECT_EQ (down.getPixelAt (5, 15).getARGB(), 0xff323232u);
    EXPECT_LT (down.getPixelAt (5, 1).getAlpha(), 0x30);
    // Columns 0 and 99 belong to the one-pixel margin, at rows where the strip is otherwise
    // opaque.
    EXPECT_EQ (up.getPixelAt (0, 5).getAlpha(), 0);
    EXPECT_EQ (down.getPixelAt (99, 15).getAlpha(), 0);

    // The up triangle: base on row 12, apex on row 6; the down one the other way round.
    // Half white over the menu colour (which is fading there already).
    const auto blended = juce::Colour (0xff323232).overlaidWith (juce::Colour (0x7fffffff));
    // Making the pixel opaque takes the fade out of the comparison and leaves the colour. Half
    // white over 0x32 comes to about 0x98: 0x32 is 50, and 50 + 205 × 127 / 255 is 152.
    EXPECT_TRUE (near (up.getPixelAt (50, 10).withAlpha ((juce::uint8) 255), blended, 3));
    EXPECT_TRUE (near (up.getPixelAt (50, 4), juce::Colour (0xff323232), 1));
    // This point is level with the triangle's narrow top but five pixels to the side, so a full
    // block in place of a triangle would fail.
    EXPECT_TRUE (near (up.getPixelAt (45, 7), juce::Colour (0xff323232), 1));
    EXPECT_TRUE (near (down.getPixelAt (50, 8).withAlpha ((juce::uint8) 255), blended, 8));
    EXPECT_TRUE (near (down.getPixelAt (45, 11).withAlpha ((juce::uint8) 255), juce::Colour (0xff323232), 3));
}

// Text fields: a white field with 2 px corners; without focus a faint shadow bevel at the edges
// and nothing inside; a disabled field gets no outline at all.
TEST (ToolbarLookAndFeel, TextEditorFieldAndOutline)
{
    LookAndFeelToolbar lookAndFeel;
    lookAndFeel.setScale (1.5f); // the corner is not scaled
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    editor.setSize (60, 20);

    const auto field = drawn (60, 20, [&] (juce::Graphics& g) { lookAndFeel.fillTextEditorBackground (g, 60, 20, editor); });
    EXPECT_EQ (field.getPixelAt (30, 10).getARGB(), 0xffffffffu);
    // A straight edge is filled completely even on the outermost row; only the corners are partly
    // covered.
    EXPECT_EQ (field.getPixelAt (30, 0).getARGB(), 0xffffffffu);
    // The corner pixel about half covered, its neighbour mostly: a 2 px corner, not a 3 px one.
    EXPECT_GT (field.getPixelAt (0, 0).getAlpha(), 0x50);
    EXPECT_LT (field.getPixelAt (0, 0).getAlpha(), 0xc0);
    EXPECT_GT (field.getPixelAt (1, 0).getAlpha(), 0xc0);

    const auto outline = drawn (60, 20, [&] (juce::Graphics& g) { lookAndFeel.drawTextEditorOutline (g, 60, 20, editor); });
    EXPECT_GT (outline.getPixelAt (30, 0).getAlpha(), 0x20);
    // The bevel can't be more opaque than its colour, 0x38000000. The lower bound of 0x20 shows
    // that it was drawn at all.
    EXPECT_LE (outline.getPixelAt (30, 0).getAlpha(), 0x38);
    EXPECT_GT (outline.getPixelAt (0, 10).getAlpha(), 0x20);
    EXPECT_EQ (outline.getPixelAt (30, 10).getAlpha(), 0);

    // The same two edge pixels that held the bevel must now be empty.
    editor.setEnabled (false);
    const auto disabled = drawn (60, 20, [&] (juce::Graphics& g) { lookAndFeel.drawTextEditorOutline (g, 60, 20, editor); });
    EXPECT_EQ (disabled.getPixelAt (30, 0).getAlpha(), 0);
    EXPECT_EQ (disabled.getPixelAt (0, 10).getAlpha(), 0);

    editor.setLookAndFeel (nullptr);
}

TEST (ToolbarLookAndFeel, FontsAreTheRegularTypeface)
{
    LookAndFeelToolbar toolbar;
    LookAndFeelOverlay overlay;
    // Typefaces are compared by pointer, so the looks have to hand out this very object and not
    // merely a similar one.
    const auto regular = getRegularFont (14.0f).getTypefacePtr();

    EXPECT_EQ (toolbar.getTypefaceForFont (juce::Font (12.0f)), regular);
    // The name, height and style that were asked for make no difference to the typeface.
    EXPECT_EQ (toolbar.getTypefaceForFont (juce::Font ("Serif", 20.0f, juce::Font::bold)), regular);
    EXPECT_EQ (overlay.getTypefaceForFont (juce::Font (12.0f)), regular);

    EXPECT_EQ (toolbar.getDefaultFont().getHeight(), 14.0f);
    toolbar.setScale (1.5f);
    // The default font ignores the scale, while the menu, label and combo box fonts follow it: 14
    // × 1.5 = 21.
    EXPECT_EQ (toolbar.getDefaultFont().getHeight(), 14.0f);
    EXPECT_EQ (toolbar.getPopupMenuFont().getHeight(), 21.0f);
    EXPECT_EQ (toolbar.getPopupMenuFont().getTypefacePtr(), regular);
    juce::Label label;
    EXPECT_EQ (toolbar.getLabelFont (label).getHeight(), 21.0f);
    juce::ComboBox box;
    EXPECT_EQ (toolbar.getComboBoxFont (box).getHeight(), 21.0f);
}

// The three layers of the button renderer, probed where only one of them shows: the inner one at
// its top, the middle one in the row above it, the outer one in the right-hand strip.
TEST (ToolbarLookAndFeel, ButtonRendererLayersPressedAndDisabled)
{
    LookAndFeelToolbar lookAndFeel;
    const juce::Colour base (0xff666666);
    // Only the two states vary; size and base colour stay the same, so a given pixel can be
    // compared between the pictures.
    const auto draw = [&] (bool down, bool enabled) {
        return drawn (60, 24, [&] (juce::Graphics& g) { lookAndFeel.drawToolbarButton (g, down, enabled, base, 60, 24); });
    };

    // Column 30 is the middle of the button, away from its rounded ends. Going down it, row 0 is
    // clear, row 1 shows the middle layer and row 2 the inner one.
    const auto up = draw (false, true);
    EXPECT_TRUE (near (up.getPixelAt (30, 2), grey (0x41), 2));   // inner top: 0x66 × 0.64
    EXPECT_TRUE (near (up.getPixelAt (30, 20), grey (0x26), 3));  // inner, near its bottom 0x66 × 0.36
    EXPECT_TRUE (near (up.getPixelAt (30, 1), grey (0x66), 2));   // middle top: the base colour
    EXPECT_TRUE (near (up.getPixelAt (58, 12), grey (0x2c), 3));  // outer, halfway from 0x35 to 0x23
    EXPECT_EQ (up.getPixelAt (30, 0).getAlpha(), 0);              // nothing above the button
    EXPECT_EQ (up.getPixelAt (0, 12).getAlpha(), 0);

    const auto down = draw (true, true);
    EXPECT_TRUE (near (down.getPixelAt (30, 2), grey (0x2d), 2));  // 0x41 × 0.7
    EXPECT_TRUE (near (down.getPixelAt (30, 1), grey (0x47), 2));  // the middle starts where the released ends
    // Halfway down there is no fixed value to expect, so pressed is just required to be darker
    // than released, in the inner and in the outer layer.
    EXPECT_LT (down.getPixelAt (30, 12).getRed(), up.getPixelAt (30, 12).getRed());
    EXPECT_LT (down.getPixelAt (58, 12).getRed(), up.getPixelAt (58, 12).getRed());

    const auto disabled = draw (false, false);
    EXPECT_TRUE (near (disabled.getPixelAt (30, 2), grey (0x20), 2)); // half bright
    EXPECT_TRUE (near (disabled.getPixelAt (30, 1), grey (0x33), 2));
    // This method dims the colours but stays opaque: 0x66 becomes 0x33 at full alpha. The
    // transparency of a disabled toggle is added by the toggle drawing, as the next test shows.
    EXPECT_EQ (disabled.getPixelAt (30, 12).getAlpha(), 255);
}

TEST (ToolbarLookAndFeel, DisabledTogglesAreHalfTransparentAndOnlyThePlainOneLooksPressedWhenOn)
{
    LookAndFeelToolbar toolbar;
    LookAndFeelToolbarSymbol symbol;
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;
    // Held as pointers to the shared base, so the same steps run on each look through its virtual
    // methods.
    LookAndFeelToolbar* family[] = {&toolbar, &symbol, &ab, &ba};

    for (auto* lookAndFeel : family)
    {
        juce::ToggleButton button (juce::String::charToString (0xf013));
        button.setLookAndFeel (lookAndFeel);
        button.setSize (60, 24);

        // The probe at column 30, row 2 is the inner layer's top, with the same greys as in the
        // renderer test: 0x41 released, 0x2d pressed.
        const auto enabledImage = drawToggle (*lookAndFeel, button);
        EXPECT_EQ (enabledImage.getPixelAt (30, 2).getAlpha(), 255);
        EXPECT_TRUE (near (enabledImage.getPixelAt (30, 2), grey (0x41), 2));

        // Pressed while the mouse is down, for all four.
        const auto pressed = drawToggle (*lookAndFeel, button, true);
        EXPECT_TRUE (near (pressed.getPixelAt (30, 2), grey (0x2d), 2));

        // The toggle state presses only the plain look's button.
        button.setToggleState (true, juce::dontSendNotification);
        const auto on = drawToggle (*lookAndFeel, button);
        // The other three looks keep the released grey although the button is on. A button that
        // should look held down when on therefore needs the plain look.
        EXPECT_TRUE (near (on.getPixelAt (30, 2), grey (lookAndFeel == &toolbar ? 0x2d : 0x41), 2));
        // Switched off again before the disabled picture is taken, or the plain look would draw
        // its pressed colours there.
        button.setToggleState (false, juce::dontSendNotification);

        // Disabled: half-bright gradients drawn at opacity 0.5.
        button.setEnabled (false);
        const auto disabled = drawToggle (*lookAndFeel, button);
        // Both effects together: 0x41 at half brightness is 0x20, and opacity 0.5 is an alpha of
        // 0x80.
        EXPECT_TRUE (near (disabled.getPixelAt (30, 2), juce::Colour (0x80202020), 2));
    }
}

TEST (ToolbarLookAndFeel, DisabledButtonTextIsHalfAlpha)
{
    LookAndFeelToolbar lookAndFeel;
    juce::TextButton button ("WWWWWWWW");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (120, 24);

    // The most opaque pixel: full white text, or half-alpha white, over its 0x55 shadow where
    // they overlap (at most 0.5 + 0.5 × 0x55 / 255 = 170).
    const auto mostOpaque = [&] {
        // Only the text is drawn, without the button behind it, so the alpha that is found is the
        // text's and its shadow's.
        const auto image = drawn (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
        int alpha = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha;
    };

    EXPECT_EQ (mostOpaque(), 255);
    button.setEnabled (false);
    const int disabledAlpha = mostOpaque();
    // Half-alpha white on its own gives 127 and over the shadow 170, hence this range with one
    // step to spare. Text that ignored the disabled state would reach 255.
    EXPECT_GE (disabledAlpha, 127);
    EXPECT_LE (disabledAlpha, 171);

    // An empty text draws nothing.
    button.setButtonText ({});
    const auto empty = drawn (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
    EXPECT_EQ (brightestIn (empty, 0, 120), 0);
}

TEST (ToolbarLookAndFeel, TheLitLetterOfTheABSwitch)
{
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;

    for (const float scale : {1.0f, 1.5f})
    {
        ab.setScale (scale);
        ba.setScale (scale);
        juce::ToggleButton button;
        // The button keeps this look throughout; the other one is called directly below and draws
        // the same button.
        button.setLookAndFeel (&ab);
        const int width = (int) (40 * scale);
        button.setSize (width, (int) (22 * scale));

        // "A" centred about (w - 2) / 2 + 1 - t, "B" about (w - 2) / 2 + 1 + t, t = trunc(5.5 × s).
        const int t = (int) (5.5f * scale);
        const int middle = (width - 2) / 2 + 1;
        // At scale 1 the middle is (40 - 2) / 2 + 1 = 20 and t is 5, so "A" is looked for in
        // columns 11 to 18 and "B" in 21 to 28. At 1.5 the middle is 30 and t is 8, which gives 16
        // to 27 and 32 to 43. The two ranges never overlap.
        const int halfLetter = (int) (4 * scale);

        // Both states have to give the same result: which letter is lit depends on the look and
        // not on the toggle state.
        for (const bool toggled : {false, true})
        {
            button.setToggleState (toggled, juce::dontSendNotification);
            const auto abImage = drawToggle (ab, button);
            const auto baImage = drawToggle (ba, button);

            const int abA = brightestIn (abImage, middle - t - halfLetter, middle - t + halfLetter);
            const int abB = brightestIn (abImage, middle + t - halfLetter, middle + t + halfLetter);
            const int baA = brightestIn (baImage, middle - t - halfLetter, middle - t + halfLetter);
            const int baB = brightestIn (baImage, middle + t - halfLetter, middle + t + halfLetter);

            // The lit letter is drawn white; its brightest pixel depends on where the pixel-fitted
            // glyph's diagonals fall, so the bound leaves room below full white.
            EXPECT_GT (abA, 220) << scale;
            EXPECT_LT (abB, 200) << scale;
            // The bounds on the single letters could be met by a small difference, so the lit
            // letter must also lead by more than 40.
            EXPECT_GT (abA, abB + 40) << scale;
            EXPECT_GT (baB, 220) << scale;
            EXPECT_LT (baA, 200) << scale;
            EXPECT_GT (baB, baA + 40) << scale;
        }
    }
}

TEST (ToolbarLookAndFeel, TooltipsArePlacedBesideTheMouseEvenAtTheScreenEdge)
{
    LookAndFeelToolbar lookAndFeel;
    // One entry per scale in the order 1.0, 1.25, 1.5. The extra width is 16 and the extra height
    // 8, times the scale.
    const int offsets[] = {10, 13, 15};
    const int extraWidths[] = {16, 20, 24};
    const int extraHeights[] = {8, 10, 12};

    for (size_t i = 0; i < std::size (allScales); ++i)
    {
        lookAndFeel.setScale (allScales[i]);
        const juce::Rectangle<int> screen (0, 0, 1920, 1080);

        const auto bounds = lookAndFeel.getTooltipBounds ("Copy A to B", {100, 200}, screen);
        EXPECT_EQ (bounds.getPosition(), juce::Point<int> (100 + offsets[i], 200 + offsets[i]));

        // Lays the same text out again with the same font, which gives the expected size without
        // fixed font measurements. A width limit of 1000 keeps it from wrapping.
        juce::AttributedString text;
        text.append ("Copy A to B", getRegularFont (13.0f * allScales[i]));
        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (text, 1000.0f);
        EXPECT_EQ (bounds.getWidth(), (int) layout.getWidth() + extraWidths[i]);
        EXPECT_EQ (bounds.getHeight(), (int) layout.getHeight() + extraHeights[i]);

        // At scale 1 the tip starts at 1915 + 10 = 1925, beyond the 1920 pixel wide screen. It
        // isn't pushed back or moved to the other side of the mouse.
        const auto atEdge = lookAndFeel.getTooltipBounds ("Copy A to B", {1915, 1075}, screen);
        EXPECT_EQ (atEdge.getPosition(), juce::Point<int> (1915 + offsets[i], 1075 + offsets[i]));
    }

    // A long tip wraps within trunc(360.5 × s).
    lookAndFeel.setScale (1.0f);
    const auto wrapped = lookAndFeel.getTooltipBounds (juce::String::repeatedString ("word ", 100), {}, {});
    // 360 pixels of text plus the extra width of 16. The height must pass three lines of 13
    // pixels, which shows that the text was broken into lines and not cut off.
    EXPECT_LE (wrapped.getWidth(), 360 + 16);
    EXPECT_GT (wrapped.getHeight(), 3 * 13);

    // Drawn on its white background without outline.
    const auto image = drawn (60, 20, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "", 60, 20); });
    // Opposite corners are opaque white, so the background fills the whole area with square
    // corners.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xffffffff));
    EXPECT_EQ (image.getPixelAt (59, 19), juce::Colour (0xffffffff));
}

// trunc(15.5 × s): 15, 19, 23.
TEST (ToolbarLookAndFeel, SeparatorsAreInsetByTheScale)
{
    LookAndFeelToolbar lookAndFeel;
    const int insets[] = {15, 19, 23};

    for (size_t i = 0; i < std::size (allScales); ++i)
    {
        lookAndFeel.setScale (allScales[i]);
        const auto image = drawn (200, 10, [&] (juce::Graphics& g) {
            // The first flag makes this item a separator; text, shortcut, icon and colour are left
            // empty.
            lookAndFeel.drawPopupMenuItem (g, {0, 0, 200, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });
        const int inset = insets[i];

        // The dark row at 10 ÷ 2 - 1 = 4, the light one below it, nothing else.
        EXPECT_EQ (image.getPixelAt (inset, 4), juce::Colour (0x33000000)) << allScales[i];
        // The inset is the same on both sides: at scale 1 the line covers columns 15 to 184 of
        // 200. The next two checks find columns 14 and 185 clear.
        EXPECT_EQ (image.getPixelAt (199 - inset, 4), juce::Colour (0x33000000)) << allScales[i];
        EXPECT_EQ (image.getPixelAt (inset - 1, 4).getAlpha(), 0) << allScales[i];
        EXPECT_EQ (image.getPixelAt (200 - inset, 4).getAlpha(), 0) << allScales[i];
        EXPECT_EQ (image.getPixelAt (100, 5), juce::Colour (0x22ffffff)) << allScales[i];
        EXPECT_EQ (image.getPixelAt (100, 3).getAlpha(), 0) << allScales[i];
        EXPECT_EQ (image.getPixelAt (100, 6).getAlpha(), 0) << allScales[i];
    }
}

TEST (ToolbarLookAndFeel, InactiveHighlightedItemsKeepTheFullHighlight)
{
    LookAndFeelToolbar lookAndFeel;
    const auto item = [&] (bool active) {
        return drawn (200, 22, [&] (juce::Graphics& g) {
            // The flags say: no separator, active or not, highlighted, ticked, with a submenu.
            // Only the active one changes between the two pictures.
            lookAndFeel.drawPopupMenuItem (g, {0, 0, 200, 22}, false, active, true, true, true, "Item", {}, nullptr, nullptr);
        });
    };

    const auto inactive = item (false);
    // Column 150 is right of the text and left of the arrow, so it shows the bare highlight, at
    // its full alpha even though the item is inactive.
    EXPECT_TRUE (near (inactive.getPixelAt (150, 11), juce::Colour (0x99222222), 1));
    EXPECT_EQ (inactive.getPixelAt (0, 0).getAlpha(), 0); // the area is reduced by 1

    // Tick (left column) and submenu arrow (right edge) are drawn, fainter when inactive.
    const auto active = item (true);
    // The highlight's red is just 0x22, so anything bright in these columns is the tick or the
    // arrow.
    EXPECT_GT (brightestIn (active, 0, 27), 200);
    EXPECT_GT (brightestIn (active, 190, 199), 200);
    EXPECT_LT (brightestIn (inactive, 0, 27), 140);
    EXPECT_LT (brightestIn (inactive, 190, 199), 140);
}

TEST (ToolbarLookAndFeel, IdealPopupMenuItemSizes)
{
    LookAndFeelToolbar lookAndFeel;
    int width = 0;
    int height = 0;

    // A text item is one and a half font heights tall, 14 × 1.5 = 21, and isn't stretched to the
    // standard height of 30 passed in. Its width is the text's, rounded up, plus 42.
    lookAndFeel.getIdealPopupMenuItemSize ("Factory Default", false, 30, width, height);
    EXPECT_EQ (height, 21);
    EXPECT_EQ (width, (int) std::ceil (getRegularFont (14.0f).getStringWidthFloat ("Factory Default")) + 42);

    // A separator is half the standard height, 30 / 2 = 15, and 10 when no standard height is
    // given.
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 30, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 15);
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, width, height);
    EXPECT_EQ (height, 10);

    lookAndFeel.setScale (1.25f);
    // The font is 14 × 1.25 = 17.5 high, and one and a half times that is 26.25, rounded to 26.
    lookAndFeel.getIdealPopupMenuItemSize ("x", false, 0, width, height);
    EXPECT_EQ (height, 26);
    lookAndFeel.setScale (1.5f);
    lookAndFeel.getIdealPopupMenuItemSize ("x", false, 0, width, height);
    EXPECT_EQ (height, 32); // round(31.5), half to even
}

TEST (ToolbarLookAndFeel, ComboBoxTextAndMenuColour)
{
    LookAndFeelToolbar lookAndFeel;
    lookAndFeel.setScale (1.5f);
    juce::ComboBox box;
    box.setSize (200, 30);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    // The text keeps 12 pixels clear at the left and the right and 1 at the top and the bottom, so
    // 200 x 30 leaves 176 x 28.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (12, 1, 200 - 24, 28));
    EXPECT_EQ (label.getFont().getHeight(), 21.0f);

    // The box's popup colour becomes the look's own.
    box.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff123456));
    // The picture is thrown away: the call is made for its effect on the look. Drawing a box
    // changes the menu colour for whatever else uses the same look, so the box drawn last decides
    // it.
    drawn (200, 30, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 200, 30, false, 0, 0, 0, 0, box); });
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff123456));
}

TEST (ToolbarLookAndFeel, ChangeToggleWidthToFitText)
{
    LookAndFeelToolbar lookAndFeel;
    juce::ToggleButton button ("Bypass");
    // Starts far too narrow, so the width has to grow. Position and height must come through
    // unchanged.
    button.setBounds (5, 6, 10, 30);
    lookAndFeel.changeToggleButtonWidthToFitText (button);
    // The width is measured with a plain 13-pixel font, rounded up, and 8 + 24 = 32 is added to
    // it.
    const juce::Font font (13.0f);
    EXPECT_EQ (button.getBounds(),
               juce::Rectangle<int> (5, 6, (int) std::ceil (font.getStringWidthFloat ("Bypass")) + 8 + 24, 30));
}

// The black pass lies under the coloured one (same rectangle): it shows only at the anti-aliased
// edges; a disabled label draws both at half alpha; while edited only the background is drawn.
TEST (ToolbarLookAndFeel, LabelsDrawTheirShadowUnderTheText)
{
    LookAndFeelToolbar lookAndFeel;
    juce::Label label ({}, "Factory Default");
    label.setLookAndFeel (&lookAndFeel);
    label.setSize (160, 24);

    const auto draw = [&] { return drawn (160, 24, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); }); };
    // Counts pixels that are dark and at least so opaque, which is how a shadow showing beside the
    // text would look. Faint anti-aliased edges stay below the limit.
    const auto countOpaqueDark = [] (const juce::Image& image, int minimumAlpha) {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= minimumAlpha && image.getPixelAt (x, y).getRed() < 0x40)
                    ++count;
        return count;
    };

    const auto enabled = draw();
    EXPECT_EQ (brightestIn (enabled, 0, 160), 255);
    EXPECT_EQ (countOpaqueDark (enabled, 0x30), 0); // an offset black pass would show dark pixels of alpha 0x55

    label.setEnabled (false);
    const auto disabled = draw();
    int mostOpaque = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 160; ++x)
            mostOpaque = juce::jmax (mostOpaque, (int) disabled.getPixelAt (x, y).getAlpha());
    // Half-alpha white over the black pass at 0x2a gives 0.5 + 0.5 × 42 / 255, or about 148 of
    // 255. White without the pass beneath it gives 127.
    EXPECT_GE (mostOpaque, 127);
    EXPECT_LE (mostOpaque, 150); // half-alpha white over the 0x2a black pass

    label.setEnabled (true);
    // A background colour is set so that there is something to see once the text is left out.
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff203040));
    // The editor takes the keyboard focus, which only a component on the screen can.
    label.addToDesktop (0);
    label.setVisible (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    const auto edited = draw();
    EXPECT_EQ (edited.getPixelAt (80, 12), juce::Colour (0xff203040));
    // The brightest red in the picture is the background's own 0x20, so no white text was drawn.
    EXPECT_EQ (brightestIn (edited, 0, 160), 0x20);
    // Closes the editor and drops its changes before the label and the look are destroyed.
    label.hideEditor (true);
}

TEST (ToolbarLookAndFeel, BigLabelIsEngraved)
{
    LookAndFeelBigLabel lookAndFeel;
    juce::Label label ({}, "SARNIVO");
    label.setSize (200, 40);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setBorderSize ({});
    // A colour that can't come from the engraving, so a red pixel would show that the label's own
    // text colour had been used.
    label.setColour (juce::Label::textColourId, juce::Colours::red); // not used

    const auto image = drawn (200, 40, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
    int dark = 0;
    int white = 0;
    int red = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Pixels on the edge of a letter are partly transparent and mix colours, so only
            // almost opaque ones are sorted into the three counts.
            if (pixel.getAlpha() < 250)
                continue;
            if (pixel.getRed() < 0x20 && pixel.getGreen() < 0x20)
                ++dark;
            if (pixel.getRed() > 0xf0 && pixel.getGreen() > 0xf0)
                ++white;
            if (pixel.getRed() > 0x80 && pixel.getGreen() < 0x40)
                ++red;
        }

    EXPECT_GT (dark, 100);
    EXPECT_GT (white, 10); // the white copy below shows under the lower edges
    EXPECT_EQ (red, 0);
}

TEST (OverlayLookAndFeel, WindowTitleBarGradientAndBand)
{
    LookAndFeelOverlay lookAndFeel;
    // The window is never put on the desktop; it only supplies the title and the state that the
    // drawing method asks for.
    juce::DocumentWindow window ("Settings", juce::Colours::grey, juce::DocumentWindow::allButtons, false);
    const int heights[] = {30, 38, 45};

    for (size_t i = 0; i < std::size (allScales); ++i)
    {
        const float scale = allScales[i];
        const int h = heights[i];
        lookAndFeel.setScale (scale);
        // The picture is twice as high as the bar because the light band goes on below it; the
        // check on the last row relies on that.
        const auto image = drawn (300, 2 * h, [&] (juce::Graphics& g) {
            lookAndFeel.drawDocumentWindowTitleBar (window, g, 300, h, 0, 300, nullptr, true);
        });

        // Column 290 is far to the right of the title and shows the background alone. The gradient
        // is still white one row above trunc(6.5 × s), which is row 5 at scale 1.
        EXPECT_TRUE (near (image.getPixelAt (290, 0), juce::Colour (0xffffffff), 1)) << scale;
        EXPECT_TRUE (near (image.getPixelAt (290, (int) (6.5f * scale) - 1), juce::Colour (0xffffffff), 1)) << scale;
        // Darker toward trunc(32.5 × s), then the light band from 33 × s + 0.5.
        EXPECT_LT (image.getPixelAt (290, (int) (31 * scale)).getRed(), 0xdc) << scale;
        EXPECT_GT (image.getPixelAt (290, (int) (31 * scale)).getRed(), 0xd0) << scale;
        // The extra 2 rows keep the probe clear of the band's soft upper edge: row 35 at scale 1
        // and row 51 at 1.5.
        EXPECT_EQ (image.getPixelAt (290, (int) (33 * scale) + 2), juce::Colour (0xffeeeeee)) << scale;
        EXPECT_EQ (image.getPixelAt (290, 2 * h - 1), juce::Colour (0xffeeeeee)) << scale;
        // The band leaves the right-most pixel column to the gradient (width w - 2 from x 0.5).
        EXPECT_NE (image.getPixelAt (299, (int) (33 * scale) + 2), juce::Colour (0xffeeeeee)) << scale;

        // The title, near black, starts trunc(10.5 × s) from the left.
        const int textX = (int) (10.5f * scale);
        EXPECT_EQ (brightestIn (image.getClippedImage ({0, 0, textX, h}), 0, textX), 255);
        int darkest = 255;
        for (int y = 0; y < h; ++y)
            for (int x = textX; x < textX + 60; ++x)
                darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getRed());
        EXPECT_LT (darkest, 0x40) << scale;
    }
}

TEST (OverlayLookAndFeel, OnlyACloseCrossPlacedInTheTitleBar)
{
    LookAndFeelOverlay lookAndFeel;
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton), nullptr);

    // The look hands over a new button that the caller owns, so it is put into a smart pointer at
    // once. The two kinds asked for above yield no button.
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "close");
    ASSERT_NE (dynamic_cast<juce::ShapeButton*> (close.get()), nullptr);

    juce::DocumentWindow window ("Settings", juce::Colours::grey, juce::DocumentWindow::allButtons, false);
    const int heights[] = {30, 38, 45};
    // size = h - h ÷ 8; x = 4 + 400 - size - size ÷ 4 - trunc(3.5 × s); y = 4 + trunc(h ÷ 2.6) - 1.
    const juce::Rectangle<int> expected[] = {{404 - 27 - 6 - 3, 4 + 11 - 1, 27, 11},
                                             {404 - 34 - 8 - 4, 4 + 14 - 1, 34, 14},
                                             {404 - 40 - 10 - 5, 4 + 17 - 1, 40, 17}};

    for (size_t i = 0; i < std::size (allScales); ++i)
    {
        lookAndFeel.setScale (allScales[i]);
        // The bar is placed at (4, 4) and not at the origin, so a position that left out the bar's
        // offset would fail. The missing two buttons are passed as null and have to be tolerated.
        lookAndFeel.positionDocumentWindowButtons (window, 4, 4, 400, heights[i], nullptr, nullptr, close.get(), false);
        EXPECT_EQ (close->getBounds(), expected[i]) << allScales[i];

        // The cross: near black in the middle of the button, clear in its corners.
        const auto cross = close->createComponentSnapshot (close->getLocalBounds());
        const auto centre = cross.getBounds().getCentre();
        EXPECT_LT (cross.getPixelAt (centre.x, centre.y).getRed(), 0x40);
        EXPECT_GT (cross.getPixelAt (centre.x, centre.y).getAlpha(), 0x80);
        EXPECT_EQ (cross.getPixelAt (0, 0).getAlpha(), 0);
    }

    // A window drawn with this look gets the close button alone.
    window.setLookAndFeel (&lookAndFeel);
    // The window was created asking for all three buttons, yet taking on this look leaves it with
    // just the one the look creates.
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
    // Detached while both still exist, so the window doesn't refer to the look any longer.
    window.setLookAndFeel (nullptr);
}

// The top bar's buttons, a combo box, a tooltip and a dialog's title bar at 1.0 and 1.5 on a dark
// panel; written when FERROWIN_SCREENSHOT_DIR names a folder, to be looked at.
TEST (ToolbarLookAndFeel, ContactSheet)
{
    const float scales[] = {1.0f, 1.5f};
    auto sheet = blankImage (960, 300);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2b2b2d));
    int top = 10;

    for (const float scale : scales)
    {
        // New looks are made for each scale, so nothing set for one row of the sheet carries over
        // to the next.
        LookAndFeelToolbar toolbar;
        LookAndFeelToolbarSymbol symbol;
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;
        LookAndFeelOverlay overlay;
        for (LookAndFeelToolbar* lookAndFeel : {&toolbar, (LookAndFeelToolbar*) &symbol, (LookAndFeelToolbar*) &ab,
                                                 (LookAndFeelToolbar*) &ba})
            lookAndFeel->setScale (scale);
        overlay.setScale (scale);

        const int h = (int) (24 * scale);
        int left = 10;
        // Draws one item at the current place and moves on by its width and a gap of 6. The origin
        // is shifted relative to the one in force, so the saved state has to be restored before
        // the next item; the clip keeps an item from painting over its neighbours.
        const auto place = [&] (int width, const std::function<void (juce::Graphics&)>& draw) {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (left, top);
            g.reduceClipRegion (0, 0, width, h);
            draw (g);
            left += width + 6;
        };

        // Plain text buttons: up, down, disabled, and the copy button.
        for (const int state : {0, 1, 2})
        {
            juce::TextButton button ("Copy A to B");
            button.setLookAndFeel (&toolbar);
            button.setSize ((int) (84 * scale), h);
            // State 0 is up, 1 is pressed and 2 is disabled. Pressed is handed to the drawing
            // methods below, while disabled is set on the button, where they read it.
            button.setEnabled (state != 2);
            place (button.getWidth(), [&] (juce::Graphics& c) {
                toolbar.drawButtonBackground (c, button, {}, false, state == 1);
                toolbar.drawButtonText (c, button, false, state == 1);
            });
        }

        juce::TextButton copy ("A > B");
        copy.setLookAndFeel (&toolbar);
        copy.setSize ((int) (44 * scale), h);
        place (copy.getWidth(), [&] (juce::Graphics& c) {
            toolbar.drawButtonBackground (c, copy, {}, false, false);
            toolbar.drawButtonText (c, copy, false, false);
        });

        // Glyph buttons, the last one pressed and one disabled.
        const int glyphs[] = {0xf060, 0xf061, 0xf128, 0xf013, 0xf13e, 0xf0d8, 0xf0d7};
        for (size_t i = 0; i < std::size (glyphs); ++i)
        {
            juce::ToggleButton button (juce::String::charToString ((juce::juce_wchar) glyphs[i]));
            button.setLookAndFeel (&symbol);
            button.setSize ((int) (26 * scale), h);
            // The fourth glyph is the disabled one; the last is drawn as pressed.
            button.setEnabled (i != 3);
            place (button.getWidth(), [&] (juce::Graphics& c) {
                symbol.drawToggleButton (c, button, false, i == std::size (glyphs) - 1);
            });
        }

        // The A/B switch in both states.
        for (LookAndFeelToolbar* lookAndFeel : {(LookAndFeelToolbar*) &ab, (LookAndFeelToolbar*) &ba})
        {
            // The button has no text and stays off: the look alone decides which letter is lit.
            juce::ToggleButton button;
            button.setLookAndFeel (lookAndFeel);
            button.setSize ((int) (40 * scale), h);
            place (button.getWidth(), [&] (juce::Graphics& c) { lookAndFeel->drawToggleButton (c, button, false, false); });
        }

        top += h + 10;
        left = 10;

        // A combo box with its text.
        juce::ComboBox box;
        box.setLookAndFeel (&toolbar);
        box.addItem ("Factory Default", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setSize ((int) (220 * scale), h);
        // Painting the entire component takes in the box's child label, which holds the text;
        // drawing the box by itself would leave it empty.
        place (box.getWidth(), [&] (juce::Graphics& c) { box.paintEntireComponent (c, false); });
        box.setLookAndFeel (nullptr);

        // A tooltip.
        const juce::String tip = "Copy the current state A to state B";
        // An empty screen area and mouse position will do, as only the size is used and the tip is
        // drawn at the sheet's own position.
        const auto tipBounds = toolbar.getTooltipBounds (tip, {}, {});
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (left, top);
            g.reduceClipRegion (0, 0, tipBounds.getWidth(), tipBounds.getHeight());
            toolbar.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
        }

        // The tooltip may be taller than the combo box beside it, so the next row starts below the
        // taller of the two.
        top += juce::jmax (h, tipBounds.getHeight()) + 10;

        // A dialog's title bar with its close cross.
        juce::DocumentWindow window ("Settings", juce::Colours::grey, juce::DocumentWindow::closeButton, false);
        const int barWidth = (int) (400 * scale);
        const int barHeight = juce::roundToInt (30 * scale);
        std::unique_ptr<juce::Button> close (overlay.createDocumentWindowButton (juce::DocumentWindow::closeButton));
        overlay.positionDocumentWindowButtons (window, 0, 0, barWidth, barHeight, nullptr, nullptr, close.get(), false);
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (10, top);
            g.reduceClipRegion (0, 0, barWidth, barHeight);
            overlay.drawDocumentWindowTitleBar (window, g, barWidth, barHeight, 0, barWidth, nullptr, true);
            // Added to the origin already set for the bar, which suits the button's position
            // because it was worked out with the bar at (0, 0). The bar is drawn first so that the
            // cross lies on top of it.
            g.setOrigin (close->getPosition());
            close->paintEntireComponent (g, false);
        }

        top += barHeight + 14;
    }

    // With tooltips no taller than the buttons, the first scale ends at 10 + 34 + 34 + 44 = 122
    // and the second at 122 + 46 + 46 + 59 = 273, inside the sheet's 300. A new row needs a higher
    // sheet.
    EXPECT_LE (top, sheet.getHeight());

    // An empty file means that no folder was named; the test then writes nothing, but has still
    // run the drawing code and checked that it fits.
    if (const auto folder = screenshots::folder(); folder != juce::File())
    {
        ASSERT_TRUE (screenshots::writePng (sheet, folder.getChildFile ("toolbar-looks.png")));
    }
}
} // namespace toolbarLookAndFeelTest
