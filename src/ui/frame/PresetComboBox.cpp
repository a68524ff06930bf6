#include "ui/frame/PresetComboBox.h"

#include "ui/frame/ClipboardState.h"
#include "ui/frame/SarnivoEditor.h"

PresetComboBox::PresetComboBox() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
}

PresetComboBox::~PresetComboBox() = default;

void PresetComboBox::mouseDown (const juce::MouseEvent& event)
{
    // Linux counts only the right button as a popup-menu click; a click with Ctrl held counts too,
    // and must not open the preset list as well.
    const bool popupClick = event.mods.isPopupMenu() || event.mods.isCtrlDown();

    if (! popupClick)
        juce::ComboBox::mouseDown (event);

    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return;

    if (! popupClick)
        return;

    buildPresetMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this),
        juce::ModalCallbackFunction::forComponent (SarnivoEditor::onMenuResult, getParentComponent()));
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    menuLookAndFeel.setScale (requestedScale);
}

void PresetComboBox::setScale (float newScale)
{
    if (newScale == requestedScale)
        return;

    requestedScale = newScale;
    resized();
}

juce::PopupMenu PresetComboBox::buildPresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (1, "Reset to Original State", resetEnabled, false);

    if (! presetManagementEnabled)
        return menu;

    menu.addSeparator();
    menu.addItem (2, "Save As New Global User Preset...", true, false);
    // Only a user preset may be overwritten or renamed: the dialog saves over the selected slot.
    menu.addItem (3, "Overwrite/Rename Selected User Preset...", userPresetSelected, false);
    menu.addItem (4, "Delete Selected User Preset", deleteEnabled, false);
    menu.addSeparator();
    menu.addItem (8, "Save As Default State", true, false);
    menu.addItem (9, "Revert Default State To Factory Setting", revertDefaultEnabled, false);
    menu.addSeparator();
    menu.addItem (5, ClipboardState::copyMenuText(), true, false);
    menu.addItem (6, ClipboardState::pasteMenuText(), true, false);
    menu.addItem (7, "Share State...", true, false);
    return menu;
}
