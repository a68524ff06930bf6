/*
 * Tests the context menu look through the calls JUCE makes on it: colour lookup, item sizes,
 * tooltip placement and item drawing. Sizes are checked as plain numbers, with text measured in
 * the regular font so that expected widths follow the font in use. Drawing is checked by painting
 * into an image and reading pixels at the edges where a shape should begin or end.
 */
#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelContextMenu.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Spot
{
    int colourId;
    juce::uint32 argb;
};

// Rounds up, so a fractional text width still gets a whole pixel to hold its end.
int textWidth (float fontHeight, const juce::String& text)
{
    return (int) std::ceil (getRegularFont (fontHeight).getStringWidthFloat (text));
}
} // namespace

TEST (ContextMenuLookAndFeel, ColourTableSpotValues)
{
    LookAndFeelContextMenu look;

    const Spot spots[] = {
        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::headerTextColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0 },
        { juce::TextButton::textColourOffId, 0xffffffff },
        { juce::TextEditor::shadowColourId, 0x38000000 },
        { juce::Label::textColourId, 0xffffffff },
        { juce::ComboBox::outlineColourId, 0xb2808080 },
        { juce::Slider::textBoxOutlineColourId, 0xb2808080 },
        { juce::AlertWindow::outlineColourId, 0xff666666 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa },
        { juce::CodeEditorComponent::highlightColourId, 0xffaaaaaa },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xffb6b600 },
        { juce::FileChooserDialogBox::titleTextColourId, 0xff000000 },
    };

    // Ids are printed in hexadecimal, the form in which JUCE writes them.
    for (const auto& spot : spots)
        EXPECT_EQ (look.findColour (spot.colourId).getARGB(), spot.argb) << std::hex << spot.colourId;
}

TEST (ContextMenuLookAndFeel, IdealItemSizesFollowTheScaleNotTheStandardHeight)
{
    struct Case { float scale; int standard; float fontHeight; int height; };
    // The font is 14 times the scale, and the height is 1.5 times the font, rounded. In the last
    // case 21 exceeds 20 / 1.3 = 15.38, so the font is cut to 15.38 and the height becomes round
    // (23.08) = 23.
    const Case cases[] = {
        { 1.0f, 0, 14.0f, 21 },       // round (14 x 1.5)
        { 1.25f, 0, 17.5f, 26 },      // round (26.25)
        { 1.5f, 0, 21.0f, 32 },       // round (31.5)
        { 1.0f, 30, 14.0f, 21 },      // a standard height does not set the item height
        { 1.5f, 20, 20.0f / 1.3f, 23 } // but limits the font to standard / 1.3
    };
    const juce::String text ("Save As New Global User Preset...");

    for (const auto& c : cases)
    {
        // A new look for each case keeps one scale from carrying over to the next.
        LookAndFeelContextMenu look;
        look.setScale (c.scale);

        int width = 0, height = 0;
        look.getIdealPopupMenuItemSize (text, false, c.standard, width, height);
        EXPECT_EQ (height, c.height) << c.scale << " " << c.standard;
        // The margin beside the text grows with the item: a height of 21 adds 42 pixels.
        EXPECT_EQ (width, textWidth (c.fontHeight, text) + 2 * c.height) << c.scale << " " << c.standard;

        look.getIdealPopupMenuItemSize ({}, true, c.standard, width, height);
        EXPECT_EQ (width, 50);
        // Separators take half the standard height, 30 giving 15, or 10 when none is given.
        EXPECT_EQ (height, c.standard > 0 ? c.standard / 2 : 10);
    }
}

TEST (ContextMenuLookAndFeel, TooltipsAreAlwaysAtTheOrigin)
{
    LookAndFeelContextMenu look;

    // The last position lies outside the 1600 by 1200 area and must still give the origin.
    for (const auto position : { juce::Point<int> (0, 0), juce::Point<int> (700, 400), juce::Point<int> (-50, 3000) })
    {
        const auto bounds = look.getTooltipBounds ("Copy A to B", position, { 0, 0, 1600, 1200 });
        EXPECT_EQ (bounds.getPosition(), juce::Point<int> (0, 0));
        // Half the text width is a loose lower bound, which leaves room for the text to be laid
        // out on more than one line.
        EXPECT_GT (bounds.getWidth(), 6 + textWidth (14.0f, "Copy A to B") / 2);
        EXPECT_GE (bounds.getHeight(), 6 + 14);
    }
}

TEST (ContextMenuLookAndFeel, ItemsAndSeparatorsAsDrawn)
{
    LookAndFeelContextMenu look;
    const juce::Rectangle<int> area (0, 0, 200, 21);

    const auto draw = [&] (bool separator, bool active, bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        // The white ground makes untouched pixels read exactly 0xffffffff.
        g.fillAll (juce::Colours::white);
        look.drawPopupMenuItem (g, area, separator, active, highlighted, false, false, "Item", {}, nullptr, nullptr);
        return image;
    };

    // An inactive item still gets the full highlight: only its text is faded.
    const auto inactive = draw (false, false, true);
    EXPECT_EQ (inactive.getPixelAt (1, 1).getARGB(), 0xffe0e0e0);
    EXPECT_EQ (inactive.getPixelAt (198, 19).getARGB(), 0xffe0e0e0);
    EXPECT_EQ (inactive.getPixelAt (0, 0).getARGB(), 0xffffffff) << "the highlight leaves a 1-pixel margin";

    // Separator: a faint dark row at half height less one, 4 pixels in from either side.
    const auto separator = draw (true, true, false);
    // For a height of 21 this is row 9, so rows 8 and 11 must stay white.
    const int row = area.getHeight() / 2 - 1;
    EXPECT_LT (separator.getPixelAt (100, row).getRed(), 0xf0);
    EXPECT_EQ (separator.getPixelAt (100, row - 1).getARGB(), 0xffffffff);
    EXPECT_EQ (separator.getPixelAt (100, row + 2).getARGB(), 0xffffffff);
    EXPECT_EQ (separator.getPixelAt (3, row).getARGB(), 0xffffffff);
    EXPECT_LT (separator.getPixelAt (4, row).getRed(), 0xf0);
}
