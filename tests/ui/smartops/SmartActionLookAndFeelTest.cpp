// The panel's looks: their colours, the sizes they hand the framework, and probes of what they
// draw.

#include "ui/smartops/SmartActionLookAndFeels.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Sizes the component, then paints it and its children over opaque panel grey, so translucent
// parts blend to the colours they would have on the panel. The Graphics ends on return, before a
// caller reads pixels.
juce::Image render (juce::Component& c, int width, int height)
{
    c.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF272727u));
    c.paintEntireComponent (g, true);
    return image;
}

// Counts the pixels whose red, green and blue each differ from the colour by no more than the
// tolerance. Alpha is ignored, and the area's right and bottom edges are exclusive. The channels
// widen to int before the subtraction, so a negative difference does not wrap.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                         && std::abs (c.getBlue() - colour.getBlue()) <= tolerance
                     ? 1
                     : 0;
        }
    return n;
}
} // namespace

TEST (SmartActionLookAndFeelTest, TheColourTableHoldsNinetyEightDistinctIdsAndThePanelColours)
{
    const auto& table = SmartActionLF::colourTable();
    // A repeated id collapses in the set, so the count below is of distinct ids, not of table
    // entries.
    std::set<int> ids;
    for (const auto& entry : table)
        ids.insert (entry.first);
    EXPECT_EQ (ids.size(), 98u);

    SmartActionLF look;
    const std::pair<int, juce::uint32> expected[] = {
        { juce::TextButton::buttonColourId, 0xFF424242 },       { juce::PopupMenu::backgroundColourId, 0xFF323232 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x99222222 }, { juce::Slider::textBoxBackgroundColourId, 0xFF000000 },
        { juce::DocumentWindow::textColourId, 0xFFFFFFFF },     { juce::TooltipWindow::backgroundColourId, 0xFFFFFFFF },
        { juce::Label::textColourId, 0xFFFFFFFF },              { juce::FileChooserDialogBox::titleTextColourId, 0xFF000000 },
    };
    for (const auto& [id, argb] : expected)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;

    // Every variant starts from the same table.
    SmartActionGlasButtonLF glass;
    // Runs through the whole table, so an entry the glass look replaced with another colour would
    // fail here.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (glass.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST (SmartActionLookAndFeelTest, SizesFollowTheScale)
{
    struct Case
    {
        float scale;
        int menuRow, boxWidth, boxHeight;
    };
    // The expected sizes are those at 1.0 times the scale, with halves rounded up: 21 x 1.5 = 31.5
    // gives 32, and 50 x 1.25 = 62.5 gives 63.
    for (const auto& c : { Case { 1.0f, 21, 50, 20 }, Case { 1.25f, 26, 63, 25 }, Case { 1.5f, 32, 75, 30 } })
    {
        SmartActionLF look;
        look.setScale (c.scale);

        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("Deresonate", false, 99, w, h);
        EXPECT_EQ (h, c.menuRow) << c.scale; // the menu's standard height does not count
        EXPECT_GT (w, 2 * h);

        juce::Slider slider;
        slider.setLookAndFeel (&look);
        // The look hands over a new label that the caller must delete, hence the unique_ptr.
        std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
        EXPECT_EQ (box->getWidth(), c.boxWidth);
        EXPECT_EQ (box->getHeight(), c.boxHeight);
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f); // the font alone stays at 14
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xFF000000u);
        // The slider holds a reference to a look it does not own, so it is detached before the
        // look goes out of scope.
        slider.setLookAndFeel (nullptr);
    }

    SmartActionLF look;
    int w = 0, h = 0;
    // A separator ignores the text and takes half the standard height, 22 giving 11. With a
    // standard height of 0 it falls back to 10 rather than vanishing.
    look.getIdealPopupMenuItemSize ({}, true, 22, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 11);
    look.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);
}

TEST (SmartActionLookAndFeelTest, WindowsGetOnlyACloseButtonAndTooltipsSitAtTheOrigin)
{
    SmartActionLF look;
    std::unique_ptr<juce::Button> close (look.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "close");
    EXPECT_EQ (look.createDocumentWindowButton (juce::DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ (look.createDocumentWindowButton (juce::DocumentWindow::maximiseButton), nullptr);

    // Two far-apart pointer positions must give the same origin, which shows that the position
    // plays no part in the placement.
    for (const auto& at : { juce::Point<int> (0, 0), juce::Point<int> (700, 300) })
    {
        const auto bounds = look.getTooltipBounds ("Learns the spectrum of the input", at, { 0, 0, 1600, 1200 });
        EXPECT_EQ (bounds.getPosition(), juce::Point<int> (0, 0));
        EXPECT_GT (bounds.getWidth(), 16);
    }
}

TEST (SmartActionLookAndFeelTest, ATooWideGlassTextKeepsTheLongestEndingThatFits)
{
    const auto font = getRegularFont (14.0f);
    const juce::String text ("A very long reference file name.wav");
    const auto tail = SmartActionGlasButtonLF::tailThatFits (text, font, 52);

    ASSERT_TRUE (text.endsWith (tail));
    EXPECT_FALSE (tail.isEmpty());
    EXPECT_LE (font.getStringWidthFloat (tail), 52.0f);
    // One more character must overflow, which together with the check above proves the tail is the
    // longest that fits. A tail of "name.wav" has 8 of the 35 characters, so substring (26) would
    // test " name.wav".
    EXPECT_GT (std::ceil (font.getStringWidthFloat (text.substring (text.length() - tail.length() - 1))), 52.0f);

    EXPECT_EQ (SmartActionGlasButtonLF::tailThatFits ("W", font, 1), "W"); // a single character whole
    EXPECT_EQ (SmartActionGlasButtonLF::tailThatFits ("WW", font, 1), "W"); // at least the last one
}

TEST (SmartActionLookAndFeelTest, ButtonsAndTickBoxesShowTheirBodiesAndTheCheckOnlyWhenEnabled)
{
    SmartActionLF look;

    juce::TextButton button ("LEARN");
    button.setLookAndFeel (&look);
    const auto picture = render (button, 120, 31);
    // The face starts at the base grey at the top and darkens downwards.
    EXPECT_GT (countNear (picture, { 10, 3, 100, 4 }, juce::Colour (0xFF424242u), 10), 100);
    EXPECT_EQ (countNear (picture, { 10, 3, 100, 25 }, juce::Colours::white, 20) > 0, true); // the text
    button.setLookAndFeel (nullptr);

    // Ticked toggles: the check is drawn only while the toggle is enabled.
    for (const bool enabled : { true, false })
    {
        SmartActionVerticalCheckboxLF vertical;
        juce::ToggleButton toggle ("LF");
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setEnabled (enabled);
        toggle.setLookAndFeel (&vertical);
        // 20 by 43 is the size the panel gives its target toggles at scale 1.0; the box probed
        // below is the 18-pixel square near the bottom.
        const auto image = render (toggle, 20, 43);
        const juce::Rectangle<int> box (0, 23, 18, 18);
        // The magenta body, darker while disabled.
        int magenta = 0;
        // Red must exceed green by more than 30. That holds for both the bright and the dimmed
        // body, while the grey behind and a white check have equal channels and do not count.
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                magenta += image.getPixelAt (x, y).getRed() > image.getPixelAt (x, y).getGreen() + 30 ? 1 : 0;
        EXPECT_GT (magenta, 100) << enabled;
        // Comparing with the flag tests both ways: more than five near-white pixels when enabled,
        // five at most when disabled.
        EXPECT_EQ (countNear (image, box, juce::Colours::white, 30) > 5, enabled) << enabled;
        toggle.setLookAndFeel (nullptr);
    }
}

TEST (SmartActionLookAndFeelTest, MenusAreDarkAndFieldsFollowTheScale)
{
    // Field heights are cut down to whole pixels: 21 x 1.5 = 31.5 gives 31 here, where a menu row
    // gives 32.
    for (const auto& [scale, fieldHeight] : { std::pair<float, int> { 1.0f, 21 }, { 1.25f, 26 }, { 1.5f, 31 } })
    {
        SmartActionLF look;
        look.setScale (scale);
        juce::Image image (juce::Image::ARGB, 200, 60, true);
        {
            // The inner scope ends the Graphics, so drawing is complete before the pixel is read.
            juce::Graphics g (image);
            look.drawPopupMenuBackground (g, 200, 60);
        }
        EXPECT_EQ (image.getPixelAt (100, 30).getARGB(), 0xFF323232u);

        juce::ComboBox box;
        box.setLookAndFeel (&look);
        // The image starts fully transparent, so alpha alone tells drawn pixels from untouched
        // ones.
        juce::Image field (juce::Image::ARGB, 150, 40, true);
        {
            juce::Graphics g (field);
            look.drawComboBox (g, 150, 40, false, 0, 0, 0, 0, box);
        }
        // The field keeps its own height and reaches across the whole width.
        EXPECT_GT (field.getPixelAt (75, fieldHeight / 2).getAlpha(), 200) << scale;
        EXPECT_GT (field.getPixelAt (145, fieldHeight / 2).getAlpha(), 100) << scale;
        // Even at 1.5 this is row 33 of 40, inside the image, so zero alpha means nothing was
        // drawn below the field, although the look was offered the full height.
        EXPECT_EQ (field.getPixelAt (75, fieldHeight + 2).getAlpha(), 0) << scale;
        box.setLookAndFeel (nullptr);
    }
}
