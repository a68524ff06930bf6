/*
 * Checks the colour tables of two looks against a list of expected values written out by hand. One
 * shared list of colour ids gives the order, and each look has a table of ARGB values that is read
 * with the same index, so position is what ties an id to its colour. The first test settles the
 * order and uniqueness of the ids. The second reads each colour in two ways, from the raw table
 * and from a constructed look, so that both the stored values and their assignment to ids are
 * covered.
 */
#include "ui/frame/LookAndFeelContextMenu.h"
#include "ui/frame/LookAndFeelOverlay.h"

#include <gtest/gtest.h>

#include <set>

// Both full tables written out entry by entry, in the order the looks apply them, so that a slip
// in one value or a shift of the order shows up here.
namespace
{
// One row of the expected tables: a colour id with the value each look must give it. Values are
// written as 0xAARRGGBB, so 0x20000000 is black at alpha 32 of 255, about an eighth opaque. The
// comparison covers all 32 bits, including the colour bits of a fully transparent value:
// 0x00ffffff and 0x00000000 both draw nothing, yet they count as different here.
struct Entry
{
    // Used just in failure messages, so that a mismatch names its entry as well as its index.
    const char* name;
    int colourId;
    juce::uint32 contextMenu;
    juce::uint32 overlay;
};

// In JUCE the lasso ids sit inside a class template, so reaching them by name needs a type
// argument. Plain numbers need none, but they do not follow the library by themselves: if its ids
// changed, these two would have to be changed by hand.
constexpr int lassoFill = 0x1000440;
constexpr int lassoOutline = 0x1000441;

// The position of a row matters as much as its content, because row i is compared with id i and
// with value i of both tables. Index 5, for example, is the TextEditor background, expected as
// 0xffe0e0e0 in the context menu look and 0xfff2f2f2 in the overlay look. Rows are not strictly
// grouped by class: the Label colour for text being edited stands far below the other Label rows,
// and moving it up would shift each row in between. A new id needs its row at the matching place,
// with a value for both looks.
const Entry entries[] = {
    { "TextButton button", juce::TextButton::buttonColourId, 0xffffffff, 0xff111111 },
    { "TextButton buttonOn", juce::TextButton::buttonOnColourId, 0xffffffff, 0xff111111 },
    { "TextButton textOn", juce::TextButton::textColourOnId, 0xffffffff, 0xff111111 },
    { "TextButton textOff", juce::TextButton::textColourOffId, 0xffffffff, 0xff111111 },
    { "ToggleButton text", juce::ToggleButton::textColourId, 0xffffffff, 0xff000000 },
    { "TextEditor background", juce::TextEditor::backgroundColourId, 0xffe0e0e0, 0xfff2f2f2 },
    { "TextEditor text", juce::TextEditor::textColourId, 0xff000000, 0xff222222 },
    { "TextEditor highlight", juce::TextEditor::highlightColourId, 0xffaaaaaa, 0x20000000 },
    { "TextEditor highlightedText", juce::TextEditor::highlightedTextColourId, 0xff000000, 0xff000000 },
    { "TextEditor outline", juce::TextEditor::outlineColourId, 0x00000000, 0x00000000 },
    { "TextEditor focusedOutline", juce::TextEditor::focusedOutlineColourId, 0x00000000, 0x00000000 },
    { "TextEditor shadow", juce::TextEditor::shadowColourId, 0x38000000, 0x30000000 },
    { "CaretComponent caret", juce::CaretComponent::caretColourId, 0xff000000, 0xff000000 },
    { "Label background", juce::Label::backgroundColourId, 0x00000000, 0x00000000 },
    { "Label text", juce::Label::textColourId, 0xffffffff, 0xff000000 },
    { "Label outline", juce::Label::outlineColourId, 0x00000000, 0x00000000 },
    { "ScrollBar background", juce::ScrollBar::backgroundColourId, 0x00000000, 0x00000000 },
    { "ScrollBar thumb", juce::ScrollBar::thumbColourId, 0xffffffff, 0xaa222222 },
    { "TreeView lines", juce::TreeView::linesColourId, 0x4c000000, 0x4c000000 },
    { "TreeView background", juce::TreeView::backgroundColourId, 0x00000000, 0x00000000 },
    { "TreeView dragAndDropIndicator", juce::TreeView::dragAndDropIndicatorColourId, 0x80ff0000, 0x80ff0000 },
    { "PopupMenu background", juce::PopupMenu::backgroundColourId, 0xffffffff, 0xff383838 },
    { "PopupMenu text", juce::PopupMenu::textColourId, 0xff000000, 0xffffffff },
    { "PopupMenu headerText", juce::PopupMenu::headerTextColourId, 0xff000000, 0x66ffffff },
    { "PopupMenu highlightedText", juce::PopupMenu::highlightedTextColourId, 0xff000000, 0xffffffff },
    { "PopupMenu highlightedBackground", juce::PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0, 0x99222222 },
    { "ComboBox button", juce::ComboBox::buttonColourId, 0xffbbbbff, 0xffbbbbff },
    { "ComboBox outline", juce::ComboBox::outlineColourId, 0xb2808080, 0x00000000 },
    { "ComboBox text", juce::ComboBox::textColourId, 0xffffffff, 0xffffffff },
    { "ComboBox background", juce::ComboBox::backgroundColourId, 0xff000000, 0xff000000 },
    { "ComboBox arrow", juce::ComboBox::arrowColourId, 0x99000000, 0x99000000 },
    { "TextPropertyComponent background", juce::TextPropertyComponent::backgroundColourId, 0xffffffff, 0xffffffff },
    { "TextPropertyComponent text", juce::TextPropertyComponent::textColourId, 0xff000000, 0xff000000 },
    { "TextPropertyComponent outline", juce::TextPropertyComponent::outlineColourId, 0xb2808080, 0x00000000 },
    { "ListBox background", juce::ListBox::backgroundColourId, 0xffffffff, 0xffffffff },
    { "ListBox outline", juce::ListBox::outlineColourId, 0xb2808080, 0x00000000 },
    { "ListBox text", juce::ListBox::textColourId, 0xff000000, 0xff000000 },
    { "Slider background", juce::Slider::backgroundColourId, 0x00000000, 0x00000000 },
    { "Slider thumb", juce::Slider::thumbColourId, 0xffffffff, 0x00000000 },
    { "Slider track", juce::Slider::trackColourId, 0x7fffffff, 0x00ffffff },
    { "Slider rotaryFill", juce::Slider::rotarySliderFillColourId, 0x7f0000ff, 0x7f0000ff },
    { "Slider rotaryOutline", juce::Slider::rotarySliderOutlineColourId, 0x66000000, 0x00000000 },
    { "Slider textBoxText", juce::Slider::textBoxTextColourId, 0xff000000, 0xff000000 },
    { "Slider textBoxBackground", juce::Slider::textBoxBackgroundColourId, 0xffffffff, 0xffffffff },
    { "Slider textBoxHighlight", juce::Slider::textBoxHighlightColourId, 0xffaaaaaa, 0x00000000 },
    { "Slider textBoxOutline", juce::Slider::textBoxOutlineColourId, 0xb2808080, 0x00000000 },
    { "ResizableWindow background", juce::ResizableWindow::backgroundColourId, 0xff777777, 0xff777777 },
    { "AlertWindow background", juce::AlertWindow::backgroundColourId, 0xffededed, 0xffededed },
    { "AlertWindow text", juce::AlertWindow::textColourId, 0xff000000, 0xff111111 },
    { "AlertWindow outline", juce::AlertWindow::outlineColourId, 0xff666666, 0xffffffff },
    { "ProgressBar background", juce::ProgressBar::backgroundColourId, 0xffeeeeee, 0xffeeeeee },
    { "ProgressBar foreground", juce::ProgressBar::foregroundColourId, 0xffaaaaee, 0xffaaaaee },
    { "TooltipWindow background", juce::TooltipWindow::backgroundColourId, 0xffffffff, 0xffffffff },
    { "TooltipWindow text", juce::TooltipWindow::textColourId, 0xff000000, 0xff000000 },
    { "TooltipWindow outline", juce::TooltipWindow::outlineColourId, 0x4c000000, 0x4c000000 },
    { "TabbedComponent background", juce::TabbedComponent::backgroundColourId, 0x00000000, 0x00000000 },
    { "TabbedComponent outline", juce::TabbedComponent::outlineColourId, 0xff777777, 0xff777777 },
    { "TabbedButtonBar tabOutline", juce::TabbedButtonBar::tabOutlineColourId, 0x80000000, 0x80000000 },
    { "TabbedButtonBar frontOutline", juce::TabbedButtonBar::frontOutlineColourId, 0x90000000, 0x90000000 },
    { "Toolbar background", juce::Toolbar::backgroundColourId, 0xfff6f8f9, 0xfff6f8f9 },
    { "Toolbar separator", juce::Toolbar::separatorColourId, 0x4c000000, 0x4c000000 },
    { "Toolbar mouseOver", juce::Toolbar::buttonMouseOverBackgroundColourId, 0x4c0000ff, 0x4c0000ff },
    { "Toolbar mouseDown", juce::Toolbar::buttonMouseDownBackgroundColourId, 0x800000ff, 0x800000ff },
    { "Toolbar labelText", juce::Toolbar::labelTextColourId, 0xff000000, 0xff000000 },
    { "Toolbar editingModeOutline", juce::Toolbar::editingModeOutlineColourId, 0xffff0000, 0xffff0000 },
    { "DrawableButton text", juce::DrawableButton::textColourId, 0xff000000, 0xff000000 },
    { "DrawableButton textOn", juce::DrawableButton::textColourOnId, 0xff000000, 0xff000000 },
    { "DrawableButton background", juce::DrawableButton::backgroundColourId, 0x00000000, 0x00000000 },
    { "DrawableButton backgroundOn", juce::DrawableButton::backgroundOnColourId, 0xaabbbbff, 0xaabbbbff },
    { "HyperlinkButton text", juce::HyperlinkButton::textColourId, 0xcc1111ee, 0xcc1111ee },
    { "GroupComponent outline", juce::GroupComponent::outlineColourId, 0x66000000, 0x66000000 },
    { "GroupComponent text", juce::GroupComponent::textColourId, 0xff000000, 0xff000000 },
    { "BubbleComponent background", juce::BubbleComponent::backgroundColourId, 0xeeeeeebb, 0xeeeeeebb },
    { "BubbleComponent outline", juce::BubbleComponent::outlineColourId, 0x77000000, 0x77000000 },
    { "DirectoryContents highlight", juce::DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa, 0x20000000 },
    { "DirectoryContents text", juce::DirectoryContentsDisplayComponent::textColourId, 0xff000000, 0xff000000 },
    { "Label textWhenEditing", juce::Label::textWhenEditingColourId, 0xff000000, 0xff000000 },
    { "Lasso fill", lassoFill, 0x66dddddd, 0x66dddddd },
    { "Lasso outline", lassoOutline, 0x99111111, 0x99111111 },
    { "MidiKeyboard whiteNote", juce::MidiKeyboardComponent::whiteNoteColourId, 0xffffffff, 0xffffffff },
    { "MidiKeyboard blackNote", juce::MidiKeyboardComponent::blackNoteColourId, 0xff000000, 0xff000000 },
    { "MidiKeyboard keySeparatorLine", juce::MidiKeyboardComponent::keySeparatorLineColourId, 0x66000000, 0x66000000 },
    { "MidiKeyboard mouseOverKeyOverlay", juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x80ffff00, 0x80ffff00 },
    { "MidiKeyboard keyDownOverlay", juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xffb6b600, 0xffb6b600 },
    { "MidiKeyboard textLabel", juce::MidiKeyboardComponent::textLabelColourId, 0xff000000, 0xff000000 },
    { "MidiKeyboard upDownButtonBackground", juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, 0xffd3d3d3, 0xffd3d3d3 },
    { "MidiKeyboard upDownButtonArrow", juce::MidiKeyboardComponent::upDownButtonArrowColourId, 0xff000000, 0xff000000 },
    { "CodeEditor background", juce::CodeEditorComponent::backgroundColourId, 0xffffffff, 0xffffffff },
    { "CodeEditor highlight", juce::CodeEditorComponent::highlightColourId, 0xffaaaaaa, 0x20000000 },
    { "CodeEditor defaultText", juce::CodeEditorComponent::defaultTextColourId, 0xff000000, 0xff000000 },
    { "CodeEditor lineNumberBackground", juce::CodeEditorComponent::lineNumberBackgroundId, 0x44999999, 0x44999999 },
    { "CodeEditor lineNumberText", juce::CodeEditorComponent::lineNumberTextId, 0x44000000, 0x44000000 },
    { "ColourSelector background", juce::ColourSelector::backgroundColourId, 0xffe5e5e5, 0xffe5e5e5 },
    { "ColourSelector labelText", juce::ColourSelector::labelTextColourId, 0xffffffff, 0xffffffff },
    { "KeyMappingEditor background", juce::KeyMappingEditorComponent::backgroundColourId, 0x00000000, 0x00000000 },
    { "KeyMappingEditor text", juce::KeyMappingEditorComponent::textColourId, 0xff000000, 0xff000000 },
    { "FileSearchPathList background", juce::FileSearchPathListComponent::backgroundColourId, 0xffffffff, 0xffffffff },
    { "FileChooserDialogBox titleText", juce::FileChooserDialogBox::titleTextColourId, 0xff000000, 0xff000000 },
};
} // namespace

// Guards the order on which the value tables depend. Swapping two ids without swapping their
// values would give two controls each other's colours, and this test names both positions.
TEST (LookAndFeelColourTables, IdsInTheirOrderAndDistinct)
{
    const auto& ids = lookAndFeelColourTable::ids();
    // The sizes must agree before the loop starts, since it runs to the number of ids and uses the
    // same index on the expected rows. ASSERT ends the test here on a mismatch, so the loop cannot
    // read past the end of the array.
    ASSERT_EQ (std::size (entries), ids.size());

    // EXPECT lets the loop go on after a mismatch. One wrong row then points to a single bad id,
    // while a long run of them starting at some index points to a shift in the order.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], entries[i].colourId) << i << " " << entries[i].name;

    // Two kinds sharing an id would make one setColour overwrite the other.
    const std::set<int> distinct (ids.begin(), ids.end());
    // A set keeps one copy of equal values, so a single repeated id would make it one smaller than
    // the list.
    EXPECT_EQ (distinct.size(), ids.size());
}

// Compares both looks row by row with the expected values. Most rows are equal in the two looks,
// so the ones that differ, such as the TextEditor highlight (opaque 0xffaaaaaa against the faint
// 0x20000000), are those that would reveal one look using the other's table.
TEST (LookAndFeelColourTables, EveryValueOfTheContextMenuAndOverlayLooks)
{
    // Both looks are used just as their constructors leave them, with no colour set by the test.
    // The colours are asked of the look itself and not through a component, so no component's own
    // colour setting can stand in front of them.
    LookAndFeelContextMenu contextMenu;
    LookAndFeelOverlay overlay;

    for (std::size_t i = 0; i < std::size (entries); ++i)
    {
        const auto& entry = entries[i];
        // This reads the colour by its id, as a control would, while the next check reads the
        // table by index. If the lookup fails and the table check passes, the value is right but
        // did not reach its id; if both fail alike, the table entry itself differs from the
        // expected one.
        EXPECT_EQ (contextMenu.findColour (entry.colourId).getARGB(), entry.contextMenu) << i << " " << entry.name;
        EXPECT_EQ (LookAndFeelContextMenu::colourTable()[i], entry.contextMenu) << i << " " << entry.name;
        // The overlay look gets the same pair of checks against its own column.
        EXPECT_EQ (overlay.findColour (entry.colourId).getARGB(), entry.overlay) << i << " " << entry.name;
        EXPECT_EQ (LookAndFeelOverlay::colourTable()[i], entry.overlay) << i << " " << entry.name;
    }
}
