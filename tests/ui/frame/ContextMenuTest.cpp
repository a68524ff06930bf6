/*
 * Checks an editor's context menu from the items it builds to the effects of choosing them, along
 * with the keyboard shortcuts and the two dialogs it opens. Each test gets a fresh processor and
 * an editor on it, then feeds item ids or key presses straight to the editor's handlers, so no
 * menu has to appear on screen. Results are read back from the UI scale, the system clipboard, the
 * parameters and the open dialog. State text from ClipboardState is the common yardstick: equal
 * text before and after means nothing in it changed. Changes that arrive by message need the
 * message loop pumped before they can be checked.
 */
#include "core/FreshSettingsTest.h"
#include "core/PluginFactory.h"
#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "ui/frame/ClipboardState.h"
#include "ui/frame/SarnivoEditor.h"
#include "ui/overlays/SharePresetOverlay.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The file's own names stay its own when it is compiled in a batch with others.
namespace contextMenuTest
{

namespace
{
// Inherits the editor's constructors and makes buildContextMenu public, so tests can inspect the
// menu without showing it.
class MenuEditor : public SarnivoEditor
{
public:
    using SarnivoEditor::SarnivoEditor;
    using SarnivoEditor::buildContextMenu;
};

// Plain copy of the menu item fields the tests compare, usable after the menu itself is gone.
struct Item
{
    int id;
    juce::String text;
    bool ticked;
    bool header;
    bool separator;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    // The iterator starts before the first item, so next() has to succeed before getItem() is
    // called. Separators and section headers count as items too, which is why they take up indices
    // in the result.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader, item.isSeparator });
    }

    return items;
}

/** The dialog's read-only code field (true) or its name field (false). */
juce::TextEditor& field (juce::Component& dialog, bool code)
{
    // Looks at direct children only and returns the first match, so a dialog needs just one editor
    // of each kind for the answer to be unambiguous.
    for (auto* child : dialog.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && editor->isReadOnly() == code)
            return *editor;

    // A reference cannot be null, so a missing field ends the test with an exception.
    throw std::runtime_error ("no such field");
}

class ContextMenuTest : public FreshSettingsTest
{
protected:
    // The cast is to a reference, so a processor of another type throws std::bad_cast here and no
    // test body runs.
    ContextMenuTest()
        : owned (createFerrowinProcessor()),
          processor (dynamic_cast<SarnivoAudioProcessor&> (*owned)),
          editor (processor)
    {
    }

    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    // Declaration order matters: the processor is created before the editor that refers to it, and
    // destruction in reverse order removes the editor first.
    std::unique_ptr<juce::AudioProcessor> owned;
    SarnivoAudioProcessor& processor;
    MenuEditor editor;
};
} // namespace

//==============================================================================
TEST_F (ContextMenuTest, ItemsInOrderWithTheScaleTickedOnlyOnAnExactMatch)
{
    struct Case { float scale; int ticked; };

    for (const auto& c : { Case { 1.0f, 20 }, Case { 1.25f, 21 }, Case { 1.5f, 22 } })
    {
        editor.setUIScale (c.scale);
        const auto items = itemsOf (editor.buildContextMenu ({}));
        // An assertion rather than an expectation, because the fixed indices below would run past
        // the end of a shorter list.
        ASSERT_EQ (items.size(), 10u);

        EXPECT_TRUE (items[0].header);
        EXPECT_EQ (items[0].text, "User Interface Scale");
        EXPECT_EQ (items[1].text, "100%");
        EXPECT_EQ (items[2].text, "125%");
        EXPECT_EQ (items[3].text, "150%");
        EXPECT_TRUE (items[4].separator);
        EXPECT_EQ (items[5].id, 99);
        EXPECT_EQ (items[5].text, "Instance: " + processor.getInstanceName());
        EXPECT_TRUE (items[6].separator);
        EXPECT_EQ (items[7].text, "Copy State (Ctrl+C)");
        EXPECT_EQ (items[8].text, "Paste State (Ctrl+V)");
        EXPECT_EQ (items[9].text, "Share State...");

        // Compares every scale item's tick with the expected id, so a second tick fails as well as
        // a missing one. At 1.25 only the item with id 21 may be ticked.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ (items[(size_t) i].ticked, items[(size_t) i].id == c.ticked) << c.scale << " " << items[(size_t) i].text;

        EXPECT_EQ (items[5].id, 99);
        EXPECT_EQ (items[7].id, 5);
        EXPECT_EQ (items[8].id, 6);
        EXPECT_EQ (items[9].id, 7);
    }
}

TEST_F (ContextMenuTest, MenuResultsSetTheScaleOrDoNothing)
{
    // Ends on id 20, leaving the scale at 1.0, so that any later change by an ignored id would
    // show.
    SarnivoEditor::onMenuResult (21, &editor);
    EXPECT_EQ (editor.getUIScale(), 1.25f);
    SarnivoEditor::onMenuResult (22, &editor);
    EXPECT_EQ (editor.getUIScale(), 1.5f);
    SarnivoEditor::onMenuResult (20, &editor);
    EXPECT_EQ (editor.getUIScale(), 1.0f);

    const auto state = ClipboardState::makeStateText (processor.paramController);

    // Includes the neighbours of handled ids: 19 and 23 around the scales 20 to 22, and 98 and 100
    // around 99.
    for (int id : { 0, 10, 19, 23, 98, 100, 1000 })
        editor.handleMenuResult (id);

    // Id 21 would set 1.25 if it reached the editor, so the scale of 1.0 checked below shows that
    // a null or unrelated component is ignored.
    SarnivoEditor::onMenuResult (21, nullptr);
    juce::Component notAnEditor;
    SarnivoEditor::onMenuResult (21, &notAnEditor);

    EXPECT_EQ (editor.getUIScale(), 1.0f);
    EXPECT_EQ (editor.getDialog(), nullptr);
    EXPECT_EQ (ClipboardState::makeStateText (processor.paramController), state);
}

TEST_F (ContextMenuTest, CommandKeysCopyAndPasteOtherKeysPassOn)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto copied = ClipboardState::makeStateText (processor.paramController);

    // A marker text, so that a plain 'c' wrongly treated as a copy would be seen to overwrite it.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('c', 0, 'c'), &editor));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "something else");

    // Shift and the capital letter must not stop the shortcut from matching.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('C', command | juce::ModifierKeys::shiftModifier, 'C'), &editor));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), copied);

    // A state with a single attribute is enough to paste. The value 6.5 is exact in binary, so it
    // can be compared without a tolerance.
    juce::SystemClipboard::copyTextToClipboard ("<Ferrowin lowBandGainParam=\"6.5\"/>");
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('v', command, 'v'), &editor));
    EXPECT_EQ (parameter (ProductParams::lowBandGainParam).getValue(), 6.5);

    // The paste changed a parameter, so this copy must give the new state and not the text
    // captured at the start.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('c', command, 'c'), &editor));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), ClipboardState::makeStateText (processor.paramController));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('x', command, 'x'), &editor));
}

TEST_F (ContextMenuTest, ShareOpensTheDialogWithTheStateAndAnOptionalName)
{
    editor.setUIScale (1.25f);
    editor.handleMenuResult (7);

    auto* dialog = dynamic_cast<SharePresetOverlay*> (editor.getCurrentOverlay());
    ASSERT_NE (dialog, nullptr);
    auto& codeField = field (*dialog, true);
    auto& nameField = field (*dialog, false);
    EXPECT_EQ (dialog->getOverlayTitle(), "SHARE PRESET");
    EXPECT_EQ (dialog->getWidth(), 550);
    EXPECT_EQ (dialog->getHeight(), 463);

    const auto state = ClipboardState::makeStateText (processor.paramController);
    EXPECT_EQ (codeField.getText(), state);

    // The field tells its listeners of a change by a message.
    nameField.setText ("My Mix", true);
    // Built directly from the dialog, without waiting for the code field, which catches up only
    // once messages are pumped.
    const auto named = dialog->buildShareCode();
    testenv::pumpMessagesUntil ([&] { return codeField.getText() == named; }, 2000);
    EXPECT_TRUE (named.startsWith ("<Ferrowin _preset_name=\"My Mix\" ")) << named;
    // Taking the name attribute out must give back the plain state exactly, so the name is the
    // only addition.
    EXPECT_EQ (named.replace (" _preset_name=\"My Mix\"", ""), state);
    EXPECT_EQ (codeField.getText(), named);

    // A name that is cleared again leaves the plain state.
    nameField.setText ({}, true);
    testenv::pumpMessagesUntil ([&] { return codeField.getText() == state; }, 2000);
    EXPECT_EQ (dialog->buildShareCode(), state);
    EXPECT_EQ (codeField.getText(), state);

    // The named code pastes back as a new user preset.
    nameField.setText ("My Mix", true);
    editor.pasteState (dialog->buildShareCode());
    EXPECT_TRUE (processor.paramController.presetNameExists ("My Mix", false));

    editor.closeDialog();
}

TEST_F (ContextMenuTest, InstanceItemOpensTheRenameDialogThatNamesTheInstance)
{
    editor.handleMenuResult (99);
    auto* dialog = editor.getCurrentOverlay();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getOverlayTitle(), "RENAME INSTANCE");
    EXPECT_EQ (dialog->getWidth(), 360);
    EXPECT_EQ (dialog->getHeight(), 140);

    auto& name = field (*dialog, false);
    EXPECT_EQ (name.getText(), processor.getInstanceName());

    // The field takes only what a preset name may hold.
    name.setText ({}, false);
    // Inserting at the caret goes through the field's input filter, as typing does. The angle
    // brackets are dropped while letters and spaces stay.
    name.insertTextAtCaret ("Lead <Vocal> Bus");
    EXPECT_EQ (name.getText(), "Lead Vocal Bus");

    // The dialog itself listens to its text field, so calling the listener directly does the work
    // of pressing Return.
    auto* listener = dynamic_cast<juce::TextEditor::Listener*> (dialog);
    ASSERT_NE (listener, nullptr);
    listener->textEditorReturnKeyPressed (name);

    EXPECT_EQ (processor.getInstanceName(), "Lead Vocal Bus");
    // The name is set at once, but the dialog may close on a later turn of the message loop, hence
    // the wait.
    EXPECT_TRUE (testenv::pumpMessagesUntil ([this] { return editor.getDialog() == nullptr; }, 2000));
}
} // namespace contextMenuTest
