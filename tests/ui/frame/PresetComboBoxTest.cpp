/*
 * Tests the preset box from its flags to the dialogs its menu opens. The flags decide which items
 * buildPresetMenu offers, a timer tick of the editor sets them from the controller's preset state,
 * and onMenuResult turns an item's id into an overlay. Mouse tests need a real window and pump the
 * message loop, because menus open and close asynchronously. Further tests follow JUCE's default
 * look and feel, which all editors in the process share, as they open and close in different
 * orders.
 */
#include "core/ProductParameters.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/frame/PresetComboBox.h"
#include "ui/overlays/PresetOverlays.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace presetComboBoxTest
{
using namespace editortest;

namespace
{
// What a test compares of a menu item. The equality lets whole vectors be compared, and the stream
// operator makes a mismatch readable.
struct MenuItem
{
    int id;
    bool enabled;

    bool operator== (const MenuItem& other) const { return id == other.id && enabled == other.enabled; }
};

/** The menu's items without separators; no item may be ticked. */
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    // The iterator stays on the top level and does not enter submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_FALSE (item.isTicked) << item.text;

        if (! item.isSeparator)
            items.push_back ({ item.itemID, item.isEnabled });
    }

    return items;
}

// Prints item 3 as "3+" when enabled and "3-" when not. It stands in the same namespace as
// MenuItem, where GoogleTest's printer finds it by argument-dependent lookup.
std::ostream& operator<< (std::ostream& out, const MenuItem& item)
{
    return out << item.id << (item.enabled ? "+" : "-");
}

// Counts layouts, so that a test can tell a scale change that was carried out from one that was
// skipped.
class CountingPresetBox : public PresetComboBox
{
public:
    void resized() override
    {
        ++layouts;
        PresetComboBox::resized();
    }

    int layouts = 0;
};

// A single press at (5, 5) that has not been dragged. Tests hand it straight to mouseDown, so
// neither the real pointer nor the desktop's event dispatch takes part.
juce::MouseEvent pressOn (juce::Component& component, juce::ModifierKeys mods)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, at, now, 1, false);
}

/** A box in a window of its own, as a user sees it. */
class PresetBoxWindow
{
public:
    PresetBoxWindow()
    {
        parent.setBounds (100, 100, 300, 40);
        parent.addAndMakeVisible (box);
        box.setBounds (10, 10, 200, 22);
        box.addItem ("Factory", 1);
        // JUCE counts a component as showing only if its topmost parent is on the desktop and
        // visible.
        parent.addToDesktop (0);
        parent.setVisible (true);
    }

    ~PresetBoxWindow()
    {
        // The preset list opens at the next message: let it, then close everything.
        pump (20);
        juce::PopupMenu::dismissAllActiveMenus();
        box.hidePopup();
        // Dismissed menus close through messages, so these have to run while the box still exists.
        pump (20);
    }

    // Declared before the box, so it is destroyed after it and the box can still detach from its
    // parent.
    juce::Component parent;
    CountingPresetBox box;
};
} // namespace

//==============================================================================
TEST (PresetComboBox, MenuItemsAndTheirStates)
{
    struct Case
    {
        // The five booleans are in the order in which the loop below copies them to the box.
        const char* what;
        bool reset, user, remove, management, revert;
        std::vector<MenuItem> items;
    };

    // Without preset management only item 1 is there, whatever the other flags say. With it, item
    // 1 follows the reset flag, 3 the user preset, 4 the delete flag and 9 the revert flag, while
    // 2, 5, 6, 7 and 8 stay enabled. The ids are listed in menu order, which is not numeric: 8 and
    // 9 come before 5.
    const Case cases[] = {
        { "no preset management: the reset alone", false, true, true, false, true, { { 1, false } } },
        { "no preset management, state changed", true, false, false, false, false, { { 1, true } } },
        { "factory preset, nothing changed", false, false, false, true, false,
          { { 1, false }, { 2, true }, { 3, false }, { 4, false }, { 8, true }, { 9, false }, { 5, true }, { 6, true }, { 7, true } } },
        { "stored user preset, changed, own default", true, true, true, true, true,
          { { 1, true }, { 2, true }, { 3, true }, { 4, true }, { 8, true }, { 9, true }, { 5, true }, { 6, true }, { 7, true } } },
        { "user preset not stored", false, true, false, true, false,
          { { 1, false }, { 2, true }, { 3, true }, { 4, false }, { 8, true }, { 9, false }, { 5, true }, { 6, true }, { 7, true } } },
    };

    for (const auto& c : cases)
    {
        PresetComboBox box;
        box.resetEnabled = c.reset;
        box.userPresetSelected = c.user;
        box.deleteEnabled = c.remove;
        box.presetManagementEnabled = c.management;
        box.revertDefaultEnabled = c.revert;

        EXPECT_EQ (itemsOf (box.buildPresetMenu()), c.items) << c.what;
    }

    PresetComboBox box;
    box.presetManagementEnabled = true;
    juce::StringArray texts;

    const auto menu = box.buildPresetMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? "-" : it.getItem().text);

    // Side by side with the ids above, the texts show which is which: 8 saves the default state, 9
    // reverts it, and 5, 6 and 7 copy, paste and share.
    EXPECT_EQ (texts.joinIntoString ("|"),
               "Reset to Original State|-|Save As New Global User Preset...|Overwrite/Rename Selected User Preset..."
               "|Delete Selected User Preset|-|Save As Default State|Revert Default State To Factory Setting|-"
               "|Copy State (Ctrl+C)|Paste State (Ctrl+V)|Share State...");
}

TEST (PresetComboBox, StartsWithEverythingOffAtScaleOne)
{
    PresetComboBox box;
    EXPECT_FALSE (box.resetEnabled || box.userPresetSelected || box.deleteEnabled || box.presetManagementEnabled
                  || box.revertDefaultEnabled);
    EXPECT_EQ (box.requestedScale, 1.0f);
    // JUCE does not clip such a component to its bounds, so its painting has to keep within them
    // by itself.
    EXPECT_TRUE (box.isPaintingUnclipped());
}

TEST (PresetComboBox, SameScaleLaysNothingOutAndTheMenuFollowsTheScale)
{
    CountingPresetBox box;
    // A new box is already at scale 1, so this must return without a layout.
    box.setScale (1.0f);
    EXPECT_EQ (box.layouts, 0);

    box.setScale (1.5f);
    EXPECT_EQ (box.layouts, 1);
    EXPECT_EQ (box.menuLookAndFeel.getScale(), 1.5f);

    box.setScale (1.5f);
    EXPECT_EQ (box.layouts, 1);

    box.setScale (1.25f);
    EXPECT_EQ (box.layouts, 2);
    // The menu's font height is 14 at scale 1, so 17.5 here.
    EXPECT_FLOAT_EQ (box.menuLookAndFeel.getPopupMenuFont().getHeight(), 14.0f * 1.25f);
}

TEST (PresetComboBox, PopupClicksOpenTheMenuPlainClicksTheList)
{
    PresetBoxWindow window;
    auto& box = window.box;
    auto* modal = juce::ModalComponentManager::getInstance();

    box.mouseDown (pressOn (box, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    // An open popup menu is a modal component, whereas isPopupActive speaks only of the box's own
    // list. Together they tell the two apart.
    EXPECT_EQ (modal->getNumModalComponents(), 1);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Lets the dismissed menu go, or it could still be counted as modal after the next press.
    pump (20);

    // Ctrl with the left button is a popup click too, and opens no list beside the menu.
    box.mouseDown (pressOn (box, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (modal->getNumModalComponents(), 1);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump (20);

    box.mouseDown (pressOn (box, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // The box counts its list as active at once, although the list itself opens only with the next
    // message; the window's destructor deals with that.
    EXPECT_TRUE (box.isPopupActive());
}

TEST (PresetComboBox, DisabledBoxOrAncestorShowsNoMenu)
{
    PresetBoxWindow window;
    auto& box = window.box;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    box.setEnabled (false);
    box.mouseDown (pressOn (box, right));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The box's own flag is on again, so only the disabled parent can hold the menu back now.
    box.setEnabled (true);
    window.parent.setEnabled (false);
    box.mouseDown (pressOn (box, right));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Returns true only if a menu was open, so this confirms the two counts above.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

//==============================================================================
namespace
{
class PresetMenuInEditor : public SarnivoEditorTest
{
public:
    PresetMenuInEditor()
    {
        editor = std::make_unique<BaseEditor> (processor);
        // From here on the flags are refreshed when a test calls onTimerTick, not at some moment
        // between two checks.
        editor->stopTimerThread();
    }

    ParamController& controller() { return processor.paramController; }
    PresetComboBox& box() { return editor->presetBox; }

    // Destroyed before the processor it refers to, since that belongs to the base class.
    std::unique_ptr<BaseEditor> editor;
};
} // namespace

TEST_F (PresetMenuInEditor, RefreshSetsTheFlagsFromThePresetState)
{
    controller().selectPreset (2);
    editor->onTimerTick();
    EXPECT_TRUE (box().presetManagementEnabled);
    EXPECT_FALSE (box().userPresetSelected);
    EXPECT_FALSE (box().deleteEnabled);
    EXPECT_FALSE (box().resetEnabled);

    // With a factory preset selected the overwrite item is off: it would save over a factory slot.
    controller().setNormalisedValue (ProductParams::lowBandGainParam, 0.9f);
    // The flags are a snapshot: a change in the controller reaches the box only with a tick.
    editor->onTimerTick();
    EXPECT_TRUE (box().resetEnabled);
    // Separators are left out of the list, so index 2 is the third real item, id 3.
    EXPECT_EQ (itemsOf (box().buildPresetMenu())[2], (MenuItem { 3, false }));

    // Slots are numbered with the factory presets first, so factorySlotCount is the first user
    // slot. Saving also selects the new preset: the flags below turn on without a call to
    // selectPreset.
    ASSERT_TRUE (controller().saveAsUserPreset (ProductParams::factorySlotCount, "Mine"));
    editor->onTimerTick();
    EXPECT_TRUE (box().userPresetSelected);
    EXPECT_TRUE (box().deleteEnabled);
    EXPECT_EQ (itemsOf (box().buildPresetMenu())[2], (MenuItem { 3, true }));
    EXPECT_EQ (itemsOf (box().buildPresetMenu())[3], (MenuItem { 4, true }));
}

TEST_F (PresetMenuInEditor, PresetItemsOpenTheirDialogs)
{
    struct Case { int id; const char* title; };
    const Case cases[] = { { 2, "CREATE USER PRESET" }, { 3, "OVERWRITE USER PRESET" }, { 4, "DELETE USER PRESET" },
                           { 8, "OVERWRITE DEFAULT PRESET" }, { 9, "REVERT DEFAULT PRESET" } };

    // The overwrite and delete dialogs need a selected user preset to name.
    ASSERT_TRUE (controller().saveAsUserPreset (ProductParams::factorySlotCount + 1, "Second"));

    for (const auto& c : cases)
    {
        SarnivoEditor::onMenuResult (c.id, editor.get());
        // Fatal, because the next line dereferences the overlay. No dialog is closed between the
        // cases, so each result has to replace the one before.
        ASSERT_NE (editor->getCurrentOverlay(), nullptr) << c.id;
        EXPECT_EQ (editor->getCurrentOverlay()->getOverlayTitle(), c.title);
    }

    SarnivoEditor::onMenuResult (3, editor.get());
    auto* overwrite = dynamic_cast<OverwriteUserPresetOverlay*> (editor->getCurrentOverlay());
    ASSERT_NE (overwrite, nullptr);
    // The dialog starts from the name of the selected preset.
    EXPECT_EQ (overwrite->presetName, "Second");

    SarnivoEditor::onMenuResult (4, editor.get());
    auto* remove = dynamic_cast<DeleteUserPresetOverlay*> (editor->getCurrentOverlay());
    ASSERT_NE (remove, nullptr);
    EXPECT_EQ (remove->presetName, "Second");
    editor->closeDialog();
}

TEST_F (PresetMenuInEditor, CreatingWithEverySlotTakenSaysSo)
{
    // Fills all the user slots, so that no free one is left for the create item.
    for (int i = 0; i < ProductParams::userSlotCount; ++i)
        ASSERT_TRUE (controller().saveAsUserPreset (ProductParams::factorySlotCount + i, "P" + juce::String (i)));

    SarnivoEditor::onMenuResult (2, editor.get());
    // Item 2 opens this notice in place of the create dialog, so the type of the overlay is what
    // has to be checked.
    EXPECT_NE (dynamic_cast<CannotCreatePresetOverlay*> (editor->getCurrentOverlay()), nullptr);
    editor->closeDialog();
}

TEST_F (PresetMenuInEditor, OverwriteConfirmedOnAFactoryPresetChangesNothing)
{
    controller().selectPreset (3);
    const auto name = controller().getPresetName (3);

    // Built by hand, because the menu disables its overwrite item for a factory preset. This
    // checks that the confirmation itself refuses too.
    auto* overwrite = new OverwriteUserPresetOverlay (controller(), name);
    // Differs from the stored name, so an overwrite that went through would show.
    overwrite->presetName = "Hijacked";
    editor->showOverlay (overwrite);
    editor->actionListenerCallback ("overwriteUserPresetOverlay_add");

    EXPECT_EQ (controller().getPresetName (3), name);
    editor->closeDialog();
}

//==============================================================================
using EditorDefaultLook = SarnivoEditorTest;

TEST_F (EditorDefaultLook, OverlayLookIsTheDefaultWhileAnyEditorIsOpen)
{
    auto secondOwned = createFerrowinProcessor();
    auto& second = dynamic_cast<SarnivoTemplateAudioProcessor&> (*secondOwned);
    // A function and not a stored pointer, since the default changes with each editor that opens
    // or closes.
    const auto defaultLook = [] { return &juce::LookAndFeel::getDefaultLookAndFeel(); };

    auto first = std::make_unique<BaseEditor> (processor);
    EXPECT_EQ (defaultLook(), &first->lookAndFeelOverlay);

    // Alert boxes come from the default look, and are drawn by it.
    std::unique_ptr<juce::AlertWindow> alert (defaultLook()->createAlertWindow (
        "Title", "Message", "Ok", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr));
    EXPECT_EQ (&alert->getLookAndFeel(), &first->lookAndFeelOverlay);
    // The alert is drawn by the first editor's look, so it has to go before that editor does.
    alert.reset();

    auto next = std::make_unique<BaseEditor> (second);
    // The editor opened last takes over the default, although the first is still open.
    EXPECT_EQ (defaultLook(), &next->lookAndFeelOverlay);

    // The newest editor closes first: the one still open keeps the overlay look as the default.
    next.reset();
    EXPECT_EQ (defaultLook(), &first->lookAndFeelOverlay);

    next = std::make_unique<BaseEditor> (second);
    // The other order: the older editor closes and must not take the default away from the newer
    // one.
    first.reset();
    EXPECT_EQ (defaultLook(), &next->lookAndFeelOverlay);

    next.reset();
    // With no editor left the default must not be an overlay look any more, since the one it
    // pointed to died with its editor.
    EXPECT_EQ (dynamic_cast<LookAndFeelOverlay*> (defaultLook()), nullptr);
}

TEST_F (EditorDefaultLook, TooltipsAreNotPlacedByTheDefaultLook)
{
    BaseEditor editor (processor);
    auto& tipLook = editor.tooltipWindow.getLookAndFeel();
    EXPECT_NE (&tipLook, &juce::LookAndFeel::getDefaultLookAndFeel());

    // Placed by the mouse, wherever it is.
    for (const auto mouse : { juce::Point<int> (400, 300), juce::Point<int> (1200, 900) })
    {
        const auto tip = tipLook.getTooltipBounds ("Copy A to B", mouse, { 0, 0, 1600, 1200 });
        EXPECT_GT (tip.getWidth(), 0);
        EXPECT_LT (mouse.getDistanceFrom (tip.getPosition()), 40) << mouse.toString() << " " << tip.toString();
    }
}

TEST_F (PresetMenuInEditor, RevertOfTheDefaultIsOfferedOnlyForAStoredDefault)
{
    // A fresh installation has no default of the user's own: nothing to revert.
    editor->onTimerTick();
    EXPECT_FALSE (box().revertDefaultEnabled);

    // Selecting preset 0 alone stores nothing, so the flag must stay off.
    controller().selectPreset (0);
    editor->onTimerTick();
    EXPECT_FALSE (box().revertDefaultEnabled);

    ASSERT_TRUE (controller().overwriteFactoryPreset());
    editor->onTimerTick();
    EXPECT_TRUE (box().revertDefaultEnabled);

    {
        // Another instance reads the stored default from the file when it starts.
        auto laterOwned = createFerrowinProcessor();
        // Declared after its processor, so the editor is destroyed first at the end of the block.
        BaseEditor later (dynamic_cast<SarnivoTemplateAudioProcessor&> (*laterOwned));
        later.stopTimerThread();
        later.onTimerTick();
        EXPECT_TRUE (later.presetBox.revertDefaultEnabled);
    }

    // Takes the stored default away again, which turns the item off at the next tick.
    ASSERT_TRUE (controller().revertFactoryPreset());
    editor->onTimerTick();
    EXPECT_FALSE (box().revertDefaultEnabled);
}
} // namespace presetComboBoxTest
