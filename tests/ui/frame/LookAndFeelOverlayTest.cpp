/*
 * Checks the colours, sizes, fonts, alert windows and drawn pixels that LookAndFeelOverlay and its
 * variants give to JUCE components. Literal values pin chosen entries of the base colour table,
 * and the variants are then compared with that table plus a map of their differences. Size checks
 * call setScale first and ask for measures afterwards, because the results depend on the scale.
 * Drawing checks render into an off-screen image and read pixels back. No look is shared between
 * tests, so a scale set in one cannot reach another.
 */
#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelColourTable.h"
#include "ui/frame/LookAndFeelOverlayVariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using Changes = std::map<int, juce::uint32>;

/** Every one of the 98 colours equals the overlay's, except the changed ones. */
void expectOverlayColoursWith (juce::LookAndFeel& look, const Changes& changes, const char* name)
{
    // The two tables run in parallel: entry i of the overlay's colours belongs to id i. Inserting
    // or moving an entry in one of them alone would shift the comparisons after it.
    const auto& ids = lookAndFeelColourTable::ids();
    const auto& overlay = LookAndFeelOverlay::colourTable();

    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        // A change wins over the table's value. The map is searched by the table's ids, so a key
        // takes effect only if the id table lists it.
        const auto changed = changes.find (ids[i]);
        const auto expected = changed != changes.end() ? changed->second : overlay[i];
        EXPECT_EQ (look.findColour (ids[i]).getARGB(), expected) << name << " entry " << i;
    }
}

// Kept as differences from the overlay's table, so an id that is absent here must still have the
// overlay's value. The ids are enum constants, so filling the map before main relies on no other
// static object.
const Changes textEditorChanges {
    { juce::TextButton::buttonColourId, 0xffffffff },    { juce::TextButton::buttonOnColourId, 0xffffffff },
    { juce::TextEditor::backgroundColourId, 0xffe3e3e3 }, { juce::TextEditor::textColourId, 0xff111111 },
    { juce::TextEditor::highlightedTextColourId, 0xff111111 }, { juce::TextEditor::shadowColourId, 0x50000000 },
    { juce::CaretComponent::caretColourId, 0xff111111 },  { juce::Label::textColourId, 0xff111111 },
    { juce::Slider::thumbColourId, 0xffffffff },          { juce::Slider::trackColourId, 0x7fffffff },
    { juce::Slider::rotarySliderOutlineColourId, 0x66000000 }, { juce::Slider::textBoxHighlightColourId, 0x20000000 },
    { juce::AlertWindow::textColourId, 0xff000000 },      { juce::AlertWindow::outlineColourId, 0xff666666 },
};
} // namespace

// The variants are compared with colourTable() itself, which cannot reveal a wrong value in that
// table. These literals pin it from outside.
TEST (OverlayLookAndFeel, ColourTableSpotValues)
{
    LookAndFeelOverlay look;

    const std::pair<int, juce::uint32> spots[] = {
        { juce::PopupMenu::backgroundColourId, 0xff383838 },
        { juce::PopupMenu::headerTextColourId, 0x66ffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { juce::TextButton::textColourOffId, 0xff111111 },
        { juce::TextEditor::backgroundColourId, 0xfff2f2f2 },
        { juce::ScrollBar::thumbColourId, 0xaa222222 },
        { juce::Slider::trackColourId, 0x00ffffff },
        { juce::AlertWindow::textColourId, 0xff111111 },
        { juce::AlertWindow::outlineColourId, 0xffffffff },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
        { juce::CodeEditorComponent::highlightColourId, 0x20000000 },
        { juce::KeyMappingEditorComponent::textColourId, 0xff000000 },
    };

    // Ids are printed in hex, the form in which JUCE's headers define them.
    for (const auto& [id, argb] : spots)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST (OverlayLookAndFeel, VariantsChangeOnlyTheirOwnColours)
{
    LfTextEditor textEditor;
    expectOverlayColoursWith (textEditor, textEditorChanges, "text editor");

    // The check box's reduced table gives exactly the text editor's colours.
    LookAndFeelOverlayCheckbox checkbox;
    expectOverlayColoursWith (checkbox, textEditorChanges, "check box");

    // Works on a copy. Erasing the label's text colour means that the bubble must show the
    // overlay's own value there, not that the id goes unchecked.
    auto bubbleChanges = textEditorChanges;
    bubbleChanges.erase (juce::Label::textColourId);
    bubbleChanges[juce::TextEditor::textColourId] = 0xff000000;
    LfBubbleTextEditor bubble;
    expectOverlayColoursWith (bubble, bubbleChanges, "bubble");

    // With an empty map, every id in the table must give exactly the overlay's colour.
    LookAndFeelOverlaySymbol symbol;
    expectOverlayColoursWith (symbol, {}, "symbol");

    LookAndFeelOverlayButton button;
    // Written out in full and not built from the text editor's map, because shared keys can
    // differ: the editor background is 0xffffffff here but 0xffe3e3e3 there.
    expectOverlayColoursWith (button,
                              { { juce::TextButton::buttonColourId, 0xffffffff },
                                { juce::TextButton::buttonOnColourId, 0xffffffff },
                                { juce::TextButton::textColourOnId, 0xffffffff },
                                { juce::TextButton::textColourOffId, 0xffffffff },
                                { juce::TextEditor::backgroundColourId, 0xffffffff },
                                { juce::TextEditor::textColourId, 0xff000000 },
                                { juce::TextEditor::highlightColourId, 0xff000000 },
                                { juce::TextEditor::highlightedTextColourId, 0xffffffff },
                                { juce::TextEditor::focusedOutlineColourId, 0xffffffff },
                                { juce::TextEditor::shadowColourId, 0x38000000 },
                                { juce::ScrollBar::thumbColourId, 0xffffffff },
                                { juce::ComboBox::outlineColourId, 0x99808080 },
                                { juce::TextPropertyComponent::outlineColourId, 0x99808080 },
                                { juce::ListBox::outlineColourId, 0x99808080 },
                                { juce::Slider::thumbColourId, 0xffffffff },
                                { juce::Slider::trackColourId, 0x7fffffff },
                                { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
                                { juce::Slider::textBoxHighlightColourId, 0xff000000 },
                                { juce::Slider::textBoxOutlineColourId, 0x99808080 },
                                { juce::AlertWindow::textColourId, 0xff000000 },
                                { juce::AlertWindow::outlineColourId, 0xff666666 },
                                { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
                                { juce::CodeEditorComponent::highlightColourId, 0xff000000 } },
                              "button");
}

TEST (OverlayLookAndFeel, ReducedTablesLeaveOutFiveComponentKinds)
{
    const auto& reduced = lookAndFeelColourTable::reducedIds();
    const auto& full = lookAndFeelColourTable::ids();
    // Stops the test on a wrong size, since the fixed index 76 further down would otherwise read
    // past the end of a shorter table.
    ASSERT_EQ (reduced.size(), 79u);

    // Two ids stand for each of the five kinds.
    const int leftOut[] = { 0x1000440, 0x1000441, // lasso
                            juce::MidiKeyboardComponent::whiteNoteColourId,
                            juce::MidiKeyboardComponent::upDownButtonArrowColourId,
                            juce::CodeEditorComponent::backgroundColourId,
                            juce::CodeEditorComponent::lineNumberTextId,
                            juce::ColourSelector::backgroundColourId,
                            juce::ColourSelector::labelTextColourId,
                            juce::KeyMappingEditorComponent::backgroundColourId,
                            juce::KeyMappingEditorComponent::textColourId };

    for (int id : leftOut)
        EXPECT_EQ (std::find (reduced.begin(), reduced.end(), id), reduced.end()) << std::hex << id;

    // The rest, in the full table's order.
    std::size_t next = 0;

    // Walks both tables at once, and next moves on only when the awaited id turns up. For a full
    // table a, b, c, the reduced a, c ends at 2, while c, a stops at 1 because a has already gone
    // by. The bound is tested first so that reduced is not read past its end once everything has
    // matched.
    for (int id : full)
        if (next < reduced.size() && reduced[next] == id)
            ++next;

    // Reached only if each reduced id occurs in the full table and in the same order.
    EXPECT_EQ (next, reduced.size());
    EXPECT_EQ (reduced.front(), juce::TextButton::buttonColourId);
    // With 79 entries this is the third from the end, so it fixes where the last two begin.
    EXPECT_EQ (reduced[76], juce::Label::textWhenEditingColourId);
    EXPECT_EQ (reduced.back(), juce::FileChooserDialogBox::titleTextColourId);
}

TEST (OverlayLookAndFeel, IdealMenuItemSizesAtEachScale)
{
    // A standard of 0 means that no item height is prescribed and the height follows from the
    // font. With 20 prescribed, the font shrinks from 21 to 20 / 1.3, about 15.4, so that 1.3
    // times its height still fits. The separator width follows the scale alone: 50 x 1.25 = 62.5
    // must give 63, where rounding half to even would give 62.
    struct Case { float scale; int standard; float fontHeight; int height; int separatorWidth; };
    const Case cases[] = {
        { 1.0f, 0, 14.0f, 18, 50 },  // round (14 x 1.3)
        { 1.25f, 0, 17.5f, 23, 63 }, // round (22.75)
        { 1.5f, 0, 21.0f, 27, 75 },  // round (27.3)
        { 1.5f, 20, 20.0f / 1.3f, 20, 75 },
    };
    const juce::String text ("Paste State (Ctrl+V)");

    for (const auto& c : cases)
    {
        LookAndFeelOverlay look;
        look.setScale (c.scale);

        // Both are output arguments, overwritten by each of the two calls below.
        int width = 0, height = 0;
        look.getIdealPopupMenuItemSize (text, false, c.standard, width, height);
        EXPECT_EQ (height, c.height) << c.scale;
        // The item's height is added once on each side of the text: 2 x 18 = 36 pixels at scale
        // 1.0. The text width is rounded up so that its last fraction of a pixel is not cut off.
        EXPECT_EQ (width, (int) std::ceil (getRegularFont (c.fontHeight).getStringWidthFloat (text)) + 2 * c.height) << c.scale;

        // The separator's height does not grow with the scale: it is 10 without a standard height,
        // and half the standard otherwise, which for 20 is 10 again.
        look.getIdealPopupMenuItemSize ({}, true, c.standard, width, height);
        EXPECT_EQ (width, c.separatorWidth) << c.scale;
        EXPECT_EQ (height, c.standard > 0 ? c.standard / 2 : 10);
    }
}

TEST (OverlayLookAndFeel, SizesAndFontsAtEachScale)
{
    // Only the first entry names std::pair; the element type is deduced from it, so the others can
    // be plain braces. 22 x 1.25 = 27.5 must come out as 28.
    for (const auto& [scale, buttonHeight] : { std::pair { 1.0f, 22 }, { 1.25f, 28 }, { 1.5f, 33 } })
    {
        LookAndFeelOverlay look;
        look.setScale (scale);
        EXPECT_EQ (look.getAlertWindowButtonHeight(), buttonHeight);
        // Font heights stay fractional, 17.5 at scale 1.25, unlike the whole-pixel button height.
        EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 14.0f * scale);
        EXPECT_EQ (look.getAlertBoxWindowFlags(), 0);

        // Tooltips are placed by their own window's look, never by this one: always at the origin.
        const auto tip = look.getTooltipBounds ("Linear mode mouse sensivity.", { 800, 600 }, { 0, 0, 1600, 1200 });
        EXPECT_EQ (tip.getPosition(), juce::Point<int> (0, 0));
        EXPECT_GT (tip.getWidth(), 0);
    }
}

TEST (OverlayLookAndFeel, AlertWindowButtonsResultsAndShortcuts)
{
    LookAndFeelOverlay look;

    // Collects the buttons in child order, which the checks below rely on to tell first from
    // second. The pointers still belong to the alert and are valid only while it lives.
    const auto buttonsOf = [] (juce::AlertWindow& alert)
    {
        std::vector<juce::TextButton*> buttons;

        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (button);

        return buttons;
    };

    std::unique_ptr<juce::AlertWindow> one (
        look.createAlertWindow ("Title", "Message", "Ok", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    ASSERT_EQ (buttonsOf (*one).size(), 1u);
    // A window that is not opaque lets what lies behind it show where it paints nothing.
    EXPECT_FALSE (one->isOpaque());

    std::unique_ptr<juce::AlertWindow> two (
        look.createAlertWindow ("Title", "Message", "Yes", "Yikes", {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
    const auto pair = buttonsOf (*two);
    // Must stop the test on failure, because the lines below index both entries.
    ASSERT_EQ (pair.size(), 2u);
    EXPECT_EQ (pair[0]->getButtonText(), "Yes");
    EXPECT_EQ (pair[1]->getButtonText(), "Yikes");
    // Equal first letters: only the first button keeps its letter as a shortcut.
    EXPECT_TRUE (pair[0]->isRegisteredForShortcut (juce::KeyPress ('y')));
    EXPECT_FALSE (pair[1]->isRegisteredForShortcut (juce::KeyPress ('y')));
    // The second button stays reachable from the keyboard through Escape even without its letter.
    EXPECT_TRUE (pair[1]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

    std::unique_ptr<juce::AlertWindow> three (
        look.createAlertWindow ("T", "M", "Save", "Discard", "Cancel", juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    const auto all = buttonsOf (*three);
    ASSERT_EQ (all.size(), 3u);
    EXPECT_TRUE (all[1]->isRegisteredForShortcut (juce::KeyPress ('d')));
    // Escape belongs to the last button: the second of two above, the third of three here.
    EXPECT_TRUE (all[2]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST (OverlayLookAndFeel, CheckMarkSitsAboveAndRightOfTheBoxCentre)
{
    // A ticked check box at scale 1.0 on white: the black glyph is centred 1 pixel right of and
    // 2 pixels above the box's centre, so the mark's ink lies around there and not in the corners.
    LookAndFeelOverlayCheckbox look;
    // Only passed along as the component being drawn for; position, size and state come from the
    // arguments.
    juce::ToggleButton owner;

    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        look.drawTickBox (g, owner, 10.0f, 7.0f, 15.0f, 15.0f, true, true, false, false);
    }

    // Box at (10, 10, 15, 15) after its 3-pixel drop: centre (17.5, 17.5); glyph centre (18.5, 15.5).
    int darkest = 255;
    long sumX = 0, sumY = 0, count = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // One channel is enough, since black ink on white gives greys with equal red, green
            // and blue.
            const int level = image.getPixelAt (x, y).getRed();

            darkest = juce::jmin (darkest, level);

            // Pale pixels are kept out of the average, so soft edges do not pull the centre.
            if (level < 60)
            {
                sumX += x;
                sumY += y;
                ++count;
            }
        }

    // Proves that a mark was drawn and keeps the divisions below from dividing by zero.
    ASSERT_GT (count, 5);
    EXPECT_LT (darkest, 40);
    // Pixel x covers x to x + 1, so a mean of indices lies half a pixel below the geometric
    // centre: ink centred on 18.5 averages 18.0. The tolerance of 2 takes this in.
    EXPECT_NEAR ((double) sumX / (double) count, 18.5, 2.0);
    EXPECT_NEAR ((double) sumY / (double) count, 15.5, 2.0);
}

TEST (OverlayLookAndFeel, AlertBoxShowsNoFrameOfItsHiddenMessageLabel)
{
    LookAndFeelOverlay look;
    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (
        "Import Local Data", "Failed to unzip the provided file.", "Ok", {}, {}, juce::MessageBoxIconType::WarningIcon, 1,
        nullptr));
    alert->setLookAndFeel (&look);
    // Set after the look, because an AlertWindow lays itself out again when its look changes. The
    // probe positions below count on this size.
    alert->setSize (350, 140);

    // At scale 1.0 the image's pixels match the window's own coordinates.
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);

    // Left of the text area, half-way down the body: only the light box, no dark frame line.
    for (int x = 6; x < 14; ++x)
        EXPECT_GT (image.getPixelAt (x, 90).getBrightness(), 0.8f) << x;

    // No icon either: the text area's left part holds nothing dark below the title band.
    EXPECT_GT (image.getPixelAt (40, 110).getBrightness(), 0.8f);
    // Detached while both objects are alive, so the window does not keep a look that is going
    // away.
    alert->setLookAndFeel (nullptr);
}

TEST (OverlayLookAndFeel, SliderTextBoxColours)
{
    LookAndFeelOverlay look;

    struct Case { juce::Slider::SliderStyle style; juce::uint8 editorAlpha; juce::uint32 labelBackground; };
    // 0.7 of the bar's field is trunc (255.996 x 0.7) = 179, not the 178 a rounding of 0.7 x 255 gives.
    const Case cases[] = { { juce::Slider::LinearBar, 179, 0x00000000 },
                           { juce::Slider::LinearHorizontal, 255, 0xffffffff } };

    for (const auto& c : cases)
    {
        // With NoTextBox the slider makes no box of its own, so the label below is the one under
        // test.
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        std::unique_ptr<juce::Label> label (look.createSliderTextBox (slider));

        const auto field = label->findColour (juce::TextEditor::backgroundColourId);
        EXPECT_EQ (field.getAlpha(), c.editorAlpha) << (int) c.style;
        // Alpha is forced to full so that only the colour is compared: the field is white for both
        // styles.
        EXPECT_EQ (field.withAlpha ((juce::uint8) 0xff).getARGB(), 0xffffffff);
        // A bar's label has a clear background, which leaves the bar visible behind the value.
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), c.labelBackground);
        EXPECT_EQ (label->findColour (juce::Label::outlineColourId).getARGB(), 0x00000000u);
        // No scale was set on this look, so these are its default measures.
        EXPECT_EQ (label->getWidth(), 50);
        EXPECT_EQ (label->getHeight(), 20);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
        slider.setLookAndFeel (nullptr);
    }
}

TEST (OverlayLookAndFeel, DisabledTogglesAreDrawnAtHalfOpacity)
{
    // On black, the box's light face comes out at half its level when the toggle is disabled,
    // for the plain round tick box and for the check box alike.
    struct Case { const char* what; std::unique_ptr<LookAndFeelOverlay> look; juce::Point<int> face; };
    // Each point lies on the face of that look's box, which sits at a different place in each.
    Case cases[] = { { "tick box", std::make_unique<LookAndFeelOverlay>(), { 8, 11 } },
                     { "check box", std::make_unique<LookAndFeelOverlayCheckbox>(), { 7, 12 } } };

    // A reference is needed because a Case owns its look through a unique_ptr and cannot be
    // copied.
    for (auto& c : cases)
    {
        // Each call makes a new toggle and image, so nothing drawn for one state remains under the
        // other. The toggle stays unticked, which keeps a mark off the probed pixel.
        const auto faceLevel = [&] (bool enabled)
        {
            juce::ToggleButton toggle;
            toggle.setSize (120, 24);
            toggle.setEnabled (enabled);

            juce::Image image (juce::Image::ARGB, 120, 24, true);
            juce::Graphics g (image);
            // Black adds nothing to a blend, so a face of level 240 at half opacity reads 120.
            g.fillAll (juce::Colours::black);
            c.look->drawToggleButton (g, toggle, false, false);
            return (int) image.getPixelAt (c.face.x, c.face.y).getRed();
        };

        const int enabled = faceLevel (true);
        // Makes sure that the point hits the light face; on the black ground both levels would be
        // 0 and the half-level check would pass without meaning.
        EXPECT_GT (enabled, 0xd0) << c.what;
        // The margin of 3 allows for rounding: an enabled level of 240 accepts 117 to 123.
        EXPECT_NEAR (faceLevel (false), enabled / 2, 3) << c.what;
    }
}
