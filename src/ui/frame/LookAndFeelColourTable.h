#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <cstdint>

/** The system's full colour tables: the same 98 framework colour ids, always in this order; each
    look-and-feel gives its 98 ARGB values in the same order and applies them with setColour, one
    after the other. */
namespace lookAndFeelColourTable
{
inline constexpr std::size_t size = 98;

using Values = std::array<std::uint32_t, size>;

inline const std::array<int, size>& ids()
{
    // The lasso's colour ids belong to a class template: its values, spelt out.
    constexpr int lassoFillColourId = 0x1000440;
    constexpr int lassoOutlineColourId = 0x1000441;

    static const std::array<int, size> table{
        // juce::TextButton
        juce::TextButton::buttonColourId,
        juce::TextButton::buttonOnColourId,
        juce::TextButton::textColourOnId,
        juce::TextButton::textColourOffId,
        // juce::ToggleButton
        juce::ToggleButton::textColourId,
        // juce::TextEditor
        juce::TextEditor::backgroundColourId,
        juce::TextEditor::textColourId,
        juce::TextEditor::highlightColourId,
        juce::TextEditor::highlightedTextColourId,
        juce::TextEditor::outlineColourId,
        juce::TextEditor::focusedOutlineColourId,
        juce::TextEditor::shadowColourId,
        // juce::CaretComponent
        juce::CaretComponent::caretColourId,
        // juce::Label
        juce::Label::backgroundColourId,
        juce::Label::textColourId,
        juce::Label::outlineColourId,
        // juce::ScrollBar
        juce::ScrollBar::backgroundColourId,
        juce::ScrollBar::thumbColourId,
        // juce::TreeView
        juce::TreeView::linesColourId,
        juce::TreeView::backgroundColourId,
        juce::TreeView::dragAndDropIndicatorColourId,
        // juce::PopupMenu
        juce::PopupMenu::backgroundColourId,
        juce::PopupMenu::textColourId,
        juce::PopupMenu::headerTextColourId,
        juce::PopupMenu::highlightedTextColourId,
        juce::PopupMenu::highlightedBackgroundColourId,
        // juce::ComboBox
        juce::ComboBox::buttonColourId,
        juce::ComboBox::outlineColourId,
        juce::ComboBox::textColourId,
        juce::ComboBox::backgroundColourId,
        juce::ComboBox::arrowColourId,
        // juce::TextPropertyComponent
        juce::TextPropertyComponent::backgroundColourId,
        juce::TextPropertyComponent::textColourId,
        juce::TextPropertyComponent::outlineColourId,
        // juce::ListBox
        juce::ListBox::backgroundColourId,
        juce::ListBox::outlineColourId,
        juce::ListBox::textColourId,
        // juce::Slider
        juce::Slider::backgroundColourId,
        juce::Slider::thumbColourId,
        juce::Slider::trackColourId,
        juce::Slider::rotarySliderFillColourId,
        juce::Slider::rotarySliderOutlineColourId,
        juce::Slider::textBoxTextColourId,
        juce::Slider::textBoxBackgroundColourId,
        juce::Slider::textBoxHighlightColourId,
        juce::Slider::textBoxOutlineColourId,
        // juce::ResizableWindow
        juce::ResizableWindow::backgroundColourId,
        // juce::AlertWindow
        juce::AlertWindow::backgroundColourId,
        juce::AlertWindow::textColourId,
        juce::AlertWindow::outlineColourId,
        // juce::ProgressBar
        juce::ProgressBar::backgroundColourId,
        juce::ProgressBar::foregroundColourId,
        // juce::TooltipWindow
        juce::TooltipWindow::backgroundColourId,
        juce::TooltipWindow::textColourId,
        juce::TooltipWindow::outlineColourId,
        // juce::TabbedComponent
        juce::TabbedComponent::backgroundColourId,
        juce::TabbedComponent::outlineColourId,
        // juce::TabbedButtonBar
        juce::TabbedButtonBar::tabOutlineColourId,
        juce::TabbedButtonBar::frontOutlineColourId,
        // juce::Toolbar
        juce::Toolbar::backgroundColourId,
        juce::Toolbar::separatorColourId,
        juce::Toolbar::buttonMouseOverBackgroundColourId,
        juce::Toolbar::buttonMouseDownBackgroundColourId,
        juce::Toolbar::labelTextColourId,
        juce::Toolbar::editingModeOutlineColourId,
        // juce::DrawableButton
        juce::DrawableButton::textColourId,
        juce::DrawableButton::textColourOnId,
        juce::DrawableButton::backgroundColourId,
        juce::DrawableButton::backgroundOnColourId,
        // juce::HyperlinkButton
        juce::HyperlinkButton::textColourId,
        // juce::GroupComponent
        juce::GroupComponent::outlineColourId,
        juce::GroupComponent::textColourId,
        // juce::BubbleComponent
        juce::BubbleComponent::backgroundColourId,
        juce::BubbleComponent::outlineColourId,
        // juce::DirectoryContentsDisplayComponent
        juce::DirectoryContentsDisplayComponent::highlightColourId,
        juce::DirectoryContentsDisplayComponent::textColourId,
        // juce::Label (again)
        juce::Label::textWhenEditingColourId,
        // juce::LassoComponent
        lassoFillColourId,
        lassoOutlineColourId,
        // juce::MidiKeyboardComponent
        juce::MidiKeyboardComponent::whiteNoteColourId,
        juce::MidiKeyboardComponent::blackNoteColourId,
        juce::MidiKeyboardComponent::keySeparatorLineColourId,
        juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
        juce::MidiKeyboardComponent::keyDownOverlayColourId,
        juce::MidiKeyboardComponent::textLabelColourId,
        juce::MidiKeyboardComponent::upDownButtonBackgroundColourId,
        juce::MidiKeyboardComponent::upDownButtonArrowColourId,
        // juce::CodeEditorComponent
        juce::CodeEditorComponent::backgroundColourId,
        juce::CodeEditorComponent::highlightColourId,
        juce::CodeEditorComponent::defaultTextColourId,
        juce::CodeEditorComponent::lineNumberBackgroundId,
        juce::CodeEditorComponent::lineNumberTextId,
        // juce::ColourSelector
        juce::ColourSelector::backgroundColourId,
        juce::ColourSelector::labelTextColourId,
        // juce::KeyMappingEditorComponent
        juce::KeyMappingEditorComponent::backgroundColourId,
        juce::KeyMappingEditorComponent::textColourId,
        // juce::FileSearchPathListComponent
        juce::FileSearchPathListComponent::backgroundColourId,
        // juce::FileChooserDialogBox
        juce::FileChooserDialogBox::titleTextColourId,
    };
    return table;
}

/** The reduced tables: the ids above without those of the lasso, the MIDI keyboard, the code
    editor, the colour selector and the key-mapping editor, in the same order. */
inline constexpr std::size_t reducedSize = 79;

using ReducedValues = std::array<std::uint32_t, reducedSize>;

inline bool isInReducedTable (std::size_t fullIndex) noexcept
{
    // Lasso, MIDI keyboard, code editor, colour selector and key-mapping editor: 19 ids from 77.
    return fullIndex < 77 || fullIndex >= 96;
}

inline const std::array<int, reducedSize>& reducedIds()
{
    static const auto table = []
    {
        std::array<int, reducedSize> reduced{};
        std::size_t next = 0;

        for (std::size_t i = 0; i < size; ++i)
            if (isInReducedTable (i))
                reduced[next++] = ids()[i];

        return reduced;
    }();
    return table;
}

/** One colour that a table changes from the one it is derived from. */
struct Change
{
    int colourId;
    std::uint32_t argb;
};

/** A table with some of its colours changed; ids it does not hold are ignored. */
inline Values withChanges (Values values, std::initializer_list<Change> changes)
{
    for (const auto& change : changes)
        for (std::size_t i = 0; i < size; ++i)
            if (ids()[i] == change.colourId)
                values[i] = change.argb;

    return values;
}

/** The reduced table of a full one: the values of the ids the reduced tables hold. */
inline ReducedValues reduced (const Values& values)
{
    ReducedValues result{};
    std::size_t next = 0;

    for (std::size_t i = 0; i < size; ++i)
        if (isInReducedTable (i))
            result[next++] = values[i];

    return result;
}

/** Sets the 98 colours on the look-and-feel, in the table's order. */
inline void apply (juce::LookAndFeel& lookAndFeel, const Values& values)
{
    const auto& colourIds = ids();

    for (std::size_t i = 0; i < size; ++i)
        lookAndFeel.setColour (colourIds[i], juce::Colour (values[i]));
}

/** Sets the 79 colours of a reduced table on the look-and-feel, in the table's order. */
inline void apply (juce::LookAndFeel& lookAndFeel, const ReducedValues& values)
{
    const auto& colourIds = reducedIds();

    for (std::size_t i = 0; i < reducedSize; ++i)
        lookAndFeel.setColour (colourIds[i], juce::Colour (values[i]));
}
} // namespace lookAndFeelColourTable
