/*
 * Runs the frame around the plug-in's controls: the top bar, the interface scale, the refresh rate
 * setting, the context menu, one dialog at a time, and copying and pasting the state. The
 * constructor reads the stored settings and builds the bar before it starts the timer thread; the
 * destructor stops that thread before it takes the rest down. A new scale enters through
 * setUIScale(), which passes it to looks, sliders, overlays and dialog, and resizes the window.
 * Menu choices and keyboard shortcuts meet in the same copy and paste methods. Open editors share
 * a locked registry, through which the default look passes from one to another.
 */
#include "ui/frame/SarnivoEditor.h"

#include "core/ProcessRegistries.h"
#include "core/ProductSettings.h"
#include "core/SarnivoAudioProcessor.h"
#include "core/SafeXml.h"
#include "ui/frame/ClipboardReader.h"
#include "ui/frame/ClipboardState.h"
#include "ui/overlays/AbstractOverlay.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/EditInstanceNameOverlay.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/PresetOverlays.h"
#include "ui/overlays/SharePresetOverlay.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The callers pass code points from Unicode's private use area, which an ordinary text font has no
// picture for; the constructor therefore pairs them with lookAndFeelToolbarSymbol.
juce::String glyph (juce::juce_wchar codePoint)
{
    return juce::String::charToString (codePoint);
}

/** The smallest rectangle around the widgets' bounds; a widget with empty bounds adds nothing. */
juce::Rectangle<int> enclosingBounds (std::initializer_list<const juce::Component*> widgets)
{
    // Stays empty, and is returned that way, when no widget has a size.
    juce::Rectangle<int> area;
    bool any = false;

    for (auto* widget : widgets)
    {
        const auto bounds = widget->getBounds();

        if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
            continue;

        // The first rectangle is taken as it is and later ones are joined to it. Undo at (3, 3,
        // 24, 22) and redo at (28, 3, 24, 22) give (3, 3, 49, 22).
        area = any ? area.getUnion (bounds) : bounds;
        any = true;
    }

    return area;
}
} // namespace

//==============================================================================
SarnivoEditor::SarnivoEditor (SarnivoAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      sarnivoProcessor (processor),
      paramController (&processor.paramController)
{
    readVersionSettings();

    sliderSettingsPending = true;
    setOpaque (true);
    contentSize = {};

    asyncUrl.addListener (this);
    topBarHeight = scaled (28.0f);

    readStoredScale();

    // The default look is shared by the whole process, so the editor opened last sets it.
    // handOverDefaultLookAndFeel() passes it on when this editor goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeelOverlay);
    tooltipWindow.setLookAndFeel (&lookAndFeelToolbar);
    tooltipWindow.setOpaque (false);

    addTopBarButton (undoButton, lookAndFeelToolbarSymbol, glyph (0xf060));
    addTopBarButton (redoButton, lookAndFeelToolbarSymbol, glyph (0xf061));
    addTopBarButton (helpButton, lookAndFeelToolbarSymbol, glyph (0xf128));
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa500));
    addTopBarButton (settingsButton, lookAndFeelToolbarSymbol, glyph (0xf013));
    addTopBarButton (productPageButton, lookAndFeelToolbarSymbol, glyph (0xf13e));
    addTopBarButton (stateAButton, lookAndFeelToolbarAB, {});
    stateAButton.setTooltip ("State A");
    addTopBarButton (stateBButton, lookAndFeelToolbarBA, {});
    stateBButton.setTooltip ("State B");
    addTopBarButton (copyAToBButton, lookAndFeelToolbar, "A > B");
    copyAToBButton.setTooltip ("Copy A to B");
    addTopBarButton (copyBToAButton, lookAndFeelToolbar, "A < B");
    copyBToAButton.setTooltip ("Copy B to A");
    // The copies are one-shot actions: the top-bar look draws a toggled-on button pressed, so a copy
    // button that toggled would stay looking pressed after every other click.
    copyAToBButton.setClickingTogglesState (false);
    copyBToAButton.setClickingTogglesState (false);

    fillPresetBox();

    addTopBarButton (previousPresetButton, lookAndFeelToolbarSymbol, glyph (0xf0d8));
    addTopBarButton (nextPresetButton, lookAndFeelToolbarSymbol, glyph (0xf0d7));

    // An always-on-top child stays in front of ordinary siblings, so controls added after the
    // curtain do not cover it.
    curtain.setAlwaysOnTop (true);
    addAndMakeVisible (curtain);

    topBarLeftInset = topBarRightInset = 0;
    sliderDragging = false;
    // Covers keys that reach the editor itself; parentHierarchyChanged() adds the same listener to
    // the window around it.
    addKeyListener (this);

    // The first refresh brings every control up to date.
    {
        const RecursiveMutex::ScopedLock sl (paramController->getLock());
        auto& manager = paramController->getParamManager();

        for (int i = 0; i < manager.getParameterCount(); ++i)
            manager.getParameter (i).setChanged (2);
    }

    startupTicks = tickCounter = 0;
    ticksInProgress = 0;

    {
        const RecursiveMutex::ScopedLock sl (liveEditorRegistryLock);
        // From here on another editor that closes can pick this one as the next owner of the
        // default look.
        liveEditorRegistry.insert (this);
    }
    juce::Component::unfocusAllComponents();

    // The thread is started last, when the controls, the registry entry and the refresh rate are
    // all in place.
    readRefreshRate();
    restartTimerThread();
}

SarnivoEditor::~SarnivoEditor()
{
    // A lookup still waiting on the network is given up at once; it reports nothing any more.
    asyncUrl.cancel();
    // The order matters: the thread goes first, then refreshes still counted are waited for, and
    // only then are listeners, dialog and overlays taken down.
    stopTimerThread();

    // A refresh runs on the message thread; one still counted while the message thread itself
    // deletes the editor is one it is nested in, and waiting for it would never end.
    while (ticksInProgress.load() > 0 && ! juce::MessageManager::existsAndIsCurrentThread())
        juce::Thread::sleep (10);

    // Changes still waiting for another program's lock are made now, waiting for it as any
    // change away from the editor does; one refused even then is told by the next editor.
    closing = true;
    settingsChanges.flush();

    {
        const RecursiveMutex::ScopedLock sl (liveEditorRegistryLock);
        // Once out of the registry, this editor can no longer be chosen as successor by another
        // one that is closing.
        liveEditorRegistry.erase (this);
    }
    juce::PopupMenu::dismissAllActiveMenus();

    // The window can outlive the editor and must not keep a listener that is gone. The pointer
    // reads as null if the window was deleted first.
    if (windowWithKeys != nullptr)
        windowWithKeys->removeKeyListener (this);

    closeDialog();
    removeHelpOverlay();
    removeBanner();

    removeKeyListener (this);
    handOverDefaultLookAndFeel();
}

// Acts only while this editor's look is the default. With A opened before B, closing A changes
// nothing, while closing B makes A's look the default. With no editor left, null brings back
// JUCE's own look.
void SarnivoEditor::handOverDefaultLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeelOverlay)
        return;

    // Another open editor's look stays the default: alerts and dialogs it shows keep their look.
    SarnivoEditor* successor = nullptr;
    {
        const RecursiveMutex::ScopedLock sl (liveEditorRegistryLock);

        for (auto* editor : liveEditorRegistry)
            if (editor != this)
                successor = editor;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (successor != nullptr ? &successor->lookAndFeelOverlay : nullptr);
}

//==============================================================================
void SarnivoEditor::readVersionSettings()
{
    // With 2.1 running, a stored current version of 2.0 resets both settings, and latestVersion is
    // 2.1. If the stored current version is 2.1 already and the last check saw 2.3, latestVersion
    // becomes 2.3. The flag updateAvailable stays false here in either case.
    const auto& runningVersion = sarnivoProcessor.processorVersion;
    latestVersion = runningVersion;
    updateAvailable = false;

    juce::String lastChecked, current;
    paramController->getSetting ("last_update_check", "version", {}, lastChecked);
    paramController->getSetting ("current_version", "version", {}, current);

    // On a first start, and whenever the running version changes, the version of the last update
    // check starts again from the running one.
    if (current != runningVersion)
    {
        changeSetting ("current_version", "version", runningVersion);
        changeSetting ("last_update_check", "version", runningVersion);
        lastChecked = runningVersion;
    }

    if (lastChecked != latestVersion)
        latestVersion = lastChecked;
}

// Comparing floats exactly is sound here because 1.25 and 1.5 have exact binary forms. Anything
// else, such as 1.3 or 2, becomes 1. Other methods test uiScale with == and depend on this.
float SarnivoEditor::snapScale (float requested) noexcept
{
    return requested == 1.25f || requested == 1.5f ? requested : 1.0f;
}

// Accepts a decimal comma, so "1,25" gives 1.25. Text that is no number reads as 0 and snaps to 1.
float SarnivoEditor::parseStoredScale (const juce::String& text)
{
    return snapScale ((float) text.replaceCharacter (',', '.').getDoubleValue());
}

void SarnivoEditor::readStoredScale()
{
    juce::String text;

    // A missing or empty setting leaves uiScale at its initial value and stores the default for
    // next time.
    if (paramController->getSetting ("ui_scale", "scale", {}, text) && text.isNotEmpty())
        uiScale = parseStoredScale (text);
    else
        changeSetting ("ui_scale", "scale", "1.0");
}

int SarnivoEditor::parseRefreshRate (const juce::String& text)
{
    // The leading integer as strtol reads it (white space, a sign, digits), compared unsigned:
    // so every negative number counts as a very large one.
    const auto leading = leadingInteger (text);
    // -1 turns into 0xffffffff and is clamped to the highest rate. The cap stops large numbers
    // from losing their upper bits: 4294967297 would otherwise wrap to 1 and give the lowest rate
    // instead of the highest.
    const auto n = (uint32_t) (leading < 0 ? -1 : juce::jmin (leading, (long long) 0xffffffff));

    return (int) juce::jlimit ((uint32_t) minFramesPerSecond, (uint32_t) maxFramesPerSecond, n);
}

void SarnivoEditor::readRefreshRate()
{
    juce::String text;

    // Stored text is used whatever it holds, since parseRefreshRate() clamps it; only a failed
    // read stores and uses 25.
    if (paramController->getSetting ("refreshRate", "fps", {}, text))
    {
        framesPerSecond = parseRefreshRate (text);
    }
    else
    {
        changeSetting ("refreshRate", "fps", "25");
        framesPerSecond = 25;
    }
}

uint32_t SarnivoEditor::getRefreshPeriodMs() const noexcept
{
    // Rounded down to whole milliseconds: 25 frames give 40 ms, 30 give 33 ms. The rate must not
    // be 0.
    return (uint32_t) (1000 / framesPerSecond);
}

// Turns toggling on for each button, so a one-shot button has to turn it off after this call. The
// button keeps only a pointer to the look, which must stay alive as long as the button uses it.
void SarnivoEditor::addTopBarButton (juce::ToggleButton& button, juce::LookAndFeel& look, const juce::String& text)
{
    button.setLookAndFeel (&look);
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.addListener (this);
    addAndMakeVisible (button);
}

void SarnivoEditor::fillPresetBox()
{
    // -1 leaves the width to resized(), which allows up to 214 design pixels.
    presetBox.fixedWidth = -1;
    presetBox.setLookAndFeel (&lookAndFeelToolbar);
    presetBox.setEditableText (false);
    presetBox.setJustificationType (juce::Justification::centredLeft);

    int userSlots = 0;
    {
        // This lock is released before the controller's lock is taken below, so the two are not
        // held together here.
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        userSlots = paramController->getParamManager().userCount;
    }

    const RecursiveMutex::ScopedLock sl (paramController->getLock());
    const auto& manager = paramController->getParamManager();
    const auto slotCount = (int) manager.slots.size();

    // The smaller count keeps the index inside the slots. Item ids are slot + 1 because a combo
    // box reserves id 0 for no selection: slot 0 has id 1.
    for (int i = 0; i < juce::jmin (manager.factoryCount, slotCount); ++i)
        presetBox.addItem (paramController->getPresetName (i), i + 1);

    if (userSlots > 0)
    {
        presetBox.addSeparator();

        for (int i = manager.factoryCount; i < slotCount; ++i)
            presetBox.addItem (paramController->getPresetName (i), i + 1);

        // Unused user slots are listed but cannot be chosen.
        for (int i = manager.factoryCount; i < slotCount; ++i)
            presetBox.setItemEnabled (i + 1, manager.slots[(size_t) i].used);
    }

    presetBox.addListener (this);
    // The listener is already attached, so a notification here would look like the user choosing a
    // preset.
    presetBox.setSelectedId (manager.currentSlot.load() + 1, juce::dontSendNotification);
    addAndMakeVisible (presetBox);
}

//==============================================================================
int SarnivoEditor::scaled (float designSize) const noexcept
{
    // Rounds to the nearest pixel, halves upwards: 22 at 125% is 27.5 and becomes 28.
    return (int) std::floor (designSize * uiScale + 0.5f);
}

// Lays the bar out from both ends inwards: product page, settings and help from the right, undo
// and redo from the left, the rest between them. Positions are read from neighbours already
// placed, so the order of the calls matters.
void SarnivoEditor::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto m = scaled (3.0f), h = scaled (22.0f), w = scaled (24.0f), hs = scaled (11.0f);
    const auto wab = scaled (36.0f), g = scaled (1.0f), G = scaled (14.0f);

    curtain.setBounds (0, 0, W, H);
    productPageButton.setBounds (W - g - topBarRightInset - m - w, m, w, h);
    settingsButton.setBounds (productPageButton.getX() - (w + g), m, w, h);
    helpButton.setBounds (settingsButton.getX() - (w + g), m, w, h);
    undoButton.setBounds (topBarLeftInset + m, m, w, h);
    redoButton.setBounds (undoButton.getRight() + g, m, w, h);

    // What is left for the preset box after the arrow column, two wide buttons and five gaps. At
    // 100%, with no insets and an 800 pixel editor, help ends at 746 and redo at 52: 746 - 52 + 1
    // - 24 - 72 - 70 = 529, so the box gets its full 214. At 400 pixels the room is 129 and the
    // box shrinks to that. A fixed width is not scaled, only limited by the room.
    const auto room = helpButton.getRight() - redoButton.getRight() + g - w - 2 * wab - 5 * G;
    const auto presetWidth = presetBox.fixedWidth == -1 ? juce::jmin (room, scaled (214.0f))
                                                        : juce::jmin (presetBox.fixedWidth, room);

    // The scale goes in before the bounds, so a layout set off by setBounds() already finds it.
    presetBox.setScale (uiScale);
    presetBox.setBounds (redoButton.getRight() + G, m, presetWidth, h);
    previousPresetButton.setBounds (presetBox.getRight() + g, m, w, hs);
    nextPresetButton.setBounds (previousPresetButton.getX(), previousPresetButton.getBottom(), w, hs);
    stateAButton.setBounds (previousPresetButton.getRight() + G, m, wab, h);
    // The two state buttons share one rectangle, as do the two copy buttons below; one of a pair
    // lies over the other.
    stateBButton.setBounds (stateAButton.getBounds());
    copyAToBButton.setBounds (stateAButton.getRight() + g, m, wab, h);
    copyBToAButton.setBounds (copyAToBButton.getBounds());

    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds (0, 0, W, H);
        // setBounds() redraws nothing when the size is unchanged, yet the buttons under the
        // overlay may have moved.
        helpOverlay->repaint();
    }

    if (banner != nullptr)
        banner->setBounds (bannerArea());
}

void SarnivoEditor::paint (juce::Graphics& g)
{
    // The constructor declares the editor opaque, which obliges paint() to cover every pixel.
    g.fillAll (juce::Colour (0xff000000));
}

void SarnivoEditor::mouseDown (const juce::MouseEvent& event)
{
    // Linux counts only the right button as a popup-menu click; a click with Ctrl held counts too.
    if (isEnabled() && (event.mods.isPopupMenu() || event.mods.isCtrlDown()))
    {
        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (! c->isEnabled())
                return;

        // Starts empty, so a click on the background offers just the entries buildContextMenu()
        // adds.
        juce::PopupMenu menu;
        showContextMenu (menu, event);
    }
}

int SarnivoEditor::getControlParameterIndex (juce::Component& component)
{
    // Only the component itself is tested, not its parents, so a plain child inside a bound
    // control gives -1.
    if (auto* bound = dynamic_cast<ParamManagerComponent*> (&component))
        return bound->parameterIndex;

    return -1;
}

// The host's scale factor is ignored; the interface scale comes from the stored setting and
// setUIScale().
void SarnivoEditor::setScaleFactor (float)
{
}

//==============================================================================
void SarnivoEditor::setUIScale (float newScale)
{
    uiScale = snapScale (newScale);
    // This is 28 times the scale. It must be set before updateEditorSize(), which adds it to the
    // content's height.
    topBarHeight = uiScale == 1.25f ? 35 : uiScale == 1.5f ? 42 : 28;

    applyUIScale();
    updateEditorSize();

    // Two decimals hold each of the three scales exactly, and parseStoredScale() reads them back.
    changeSetting ("ui_scale", "scale", juce::String (uiScale, 2));

    if (helpOverlay != nullptr)
        helpOverlay->setScale (uiScale);

    if (banner != nullptr)
        banner->setScale (uiScale);

    if (dialog != nullptr)
    {
        dialog->setScale (uiScale);

        if (currentOverlay != nullptr)
            currentOverlay->setScale (uiScale);

        // The editor, its top bar and the dialog have all changed size.
        dialog->placeAround (*this, topBarHeight);
    }

    repaint();
}

void SarnivoEditor::applyUIScale()
{
    for (auto* look : std::initializer_list<ScalableLookAndFeel*> { &lookAndFeelToolbar, &lookAndFeelToolbarAB,
                                                                   &lookAndFeelToolbarBA, &lookAndFeelToolbarSymbol,
                                                                   &lookAndFeelOverlay, &lookAndFeelContextMenu })
        look->setScale (uiScale);

    for (auto* slider : registeredSliders)
    {
        // Sliders already at this scale are passed over, which saves laying them out again.
        if (slider->scale == uiScale)
            continue;

        slider->scale = uiScale;

        if (slider->ruler.scale != uiScale)
        {
            // RotaryRuler::scale is a plain field, so writing it sets nothing off and resized() is
            // called by hand.
            slider->ruler.scale = uiScale;
            slider->ruler.resized();
        }

        slider->resized();
    }
}

void SarnivoEditor::reapplyUIScale()
{
    // Brings sliders registered since the last call to the current scale and sizes the window
    // again from contentSize.
    setUIScale (uiScale);
}

void SarnivoEditor::updateEditorSize()
{
    // Only the content is scaled here, as topBarHeight is already in final pixels. Content of 600
    // x 400 at 125% gives 750 x 535, of which 35 is the bar.
    setSize ((int) std::floor ((float) contentSize.width * uiScale + 0.5f),
             (int) std::floor ((float) contentSize.height * uiScale + 0.5f) + topBarHeight);
}

//==============================================================================
void SarnivoEditor::registerHelpAreas (DynamicHelpOverlay* overlay)
{
    if (overlay == nullptr)
        return;

    // Areas are rectangles copied from the buttons' present bounds, so this has to run after
    // resized(), and again once the bar has moved. Clearing first keeps old areas from piling up.
    overlay->clearHelpAreas();

    const auto below = HelpTipPlacement::below;
    overlay->addHelpArea (enclosingBounds ({ &undoButton, &redoButton }), "undoRedo", below, -1);
    overlay->addHelpArea (enclosingBounds ({ &presetBox, &previousPresetButton, &nextPresetButton }), "presetManagement", below, -1);
    // State A and its copy button stand for their B partners too, which have the same bounds.
    overlay->addHelpArea (enclosingBounds ({ &stateAButton, &copyAToBButton }), "abStates", below, -1);
    overlay->addHelpArea (enclosingBounds ({ &settingsButton }), "settings", below, -1);
    overlay->addHelpArea (enclosingBounds ({ &productPageButton }), "productPage", below, -1);
    overlay->addHelpArea (enclosingBounds ({ &helpButton }), "help", below, -1);
}

//==============================================================================
void SarnivoEditor::showOverlay (AbstractOverlay* overlay)
{
    // Ownership is taken at once, so the overlay is freed on every way out. A null overlay just
    // closes the open dialog.
    std::unique_ptr<AbstractOverlay> owned (overlay);
    closeDialog();

    if (owned == nullptr)
        return;

    // The plain pointer is fetched before the move below, which leaves owned empty. It is valid
    // only as long as the dialog that then owns the overlay.
    currentOverlay = owned.get();
    // The dialog leaves the top bar free: a notice its settings raise is read there at once.
    dialog = SarnivoDialog::present (std::move (owned), uiScale, this, topBarHeight);

    currentOverlay->addChangeListener (this);
    currentOverlay->addActionListener (this);
    dialog->addListener (this);
}

juce::String SarnivoEditor::getCurrentPresetName() const
{
    // Slot and name are read under one lock, so the name belongs to the slot that was current.
    const RecursiveMutex::ScopedLock sl (paramController->getLock());
    return paramController->getPresetName (paramController->getParamManager().currentSlot.load());
}

void SarnivoEditor::closeDialog()
{
    // Cleared before the dialog goes, as the overlay it points to goes with it.
    currentOverlay = nullptr;
    dialog.reset();
}

void SarnivoEditor::dialogClosed (SarnivoDialog* closedDialog)
{
    // A message from an earlier dialog must not close the one that has replaced it.
    if (closedDialog == dialog.get())
        closeDialog();
}

//==============================================================================
void SarnivoEditor::updateControls() {}

void SarnivoEditor::parentHierarchyChanged()
{
    // A click on a part of the editor that takes no focus of its own hands the focus on to its
    // parents, up to the Standalone's window, which takes it: a key pressed then goes to the
    // window and never passed the editor, and a Ctrl+V after such a click did nothing.
    juce::AudioProcessorEditor::parentHierarchyChanged();

    auto* window = getTopLevelComponent();

    // Without a parent the editor is its own top level. Recording it as the window would make a
    // later change of window remove the listener the constructor added.
    if (window == this)
        window = nullptr;

    if (window == windowWithKeys.getComponent())
        return;

    // The old window is let go first; otherwise keys pressed there would still reach this editor.
    if (windowWithKeys != nullptr)
        windowWithKeys->removeKeyListener (this);

    windowWithKeys = window;

    if (window != nullptr)
        window->addKeyListener (this);
}

bool SarnivoEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // False lets the key travel on. Returning true for a handled key ends its journey, so the
    // window's listener does not copy or paste a second time.
    if (! key.getModifiers().isCommandDown())
        return false;

    // Letters may come as either case; other modifiers held with the command key do not matter.
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (letter == 'C')
    {
        copyStateToClipboard();
        return true;
    }

    if (letter == 'V')
    {
        pasteStateFromClipboard();
        return true;
    }

    return false;
}

juce::PopupMenu SarnivoEditor::buildContextMenu (const juce::PopupMenu& base)
{
    // Works on a copy, so the caller's menu stays as it was and its entries come first. The ids
    // added here must match handleMenuResult(), and entries in the base must not reuse them for
    // something else.
    juce::PopupMenu menu (base);
    menu.setLookAndFeel (&lookAndFeelContextMenu);

    menu.addSectionHeader ("User Interface Scale");
    menu.addItem (20, "100%", true, uiScale == 1.0f);
    menu.addItem (21, "125%", true, uiScale == 1.25f);
    menu.addItem (22, "150%", true, uiScale == 1.5f);
    menu.addSeparator();
    menu.addItem (99, "Instance: " + sarnivoProcessor.getInstanceName(), true, false);
    menu.addSeparator();
    menu.addItem (5, ClipboardState::copyMenuText());
    menu.addItem (6, ClipboardState::pasteMenuText());
    menu.addItem (7, "Share State...");
    return menu;
}

void SarnivoEditor::showContextMenu (juce::PopupMenu& menu, const juce::MouseEvent& event)
{
    const auto position = event.getScreenPosition();
    // The one-pixel target area makes the menu open at the pointer. The call returns at once, and
    // the choice arrives later in onMenuResult().
    buildContextMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ position.x, position.y, 1, 1 }),
                                           juce::ModalCallbackFunction::forComponent (onMenuResult, static_cast<juce::Component*> (this)));
}

void SarnivoEditor::onMenuResult (int menuId, juce::Component* component)
{
    // JUCE passes null if the editor was deleted while the menu was open; the cast then fails and
    // nothing happens.
    if (auto* editor = dynamic_cast<SarnivoEditor*> (component))
        editor->handleMenuResult (menuId);
}

void SarnivoEditor::handleMenuResult (int menuId)
{
    // Ids 1 to 4, 8 and 9 are not added by buildContextMenu(), so they come from a base menu. A
    // menu dismissed without a choice gives 0 and falls through to the default.
    switch (menuId)
    {
        case 1:
            paramController->revertPreset();
            sarnivoProcessor.notifyHostOfChangedParameters();
            sarnivoProcessor.dispatchAndUpdateHostDisplay();
            break;

        case 2:
        {
            int freeSlot = -1;
            {
                const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
                // The slot only decides which dialog opens; its number is not handed on. The lock
                // is released before the dialog is built.
                freeSlot = paramController->findFreeUserPresetSlot();
            }

            if (freeSlot >= 0)
                showOverlay (new AddUserPresetOverlay ("CREATE USER PRESET", *paramController));
            else
                showOverlay (new CannotCreatePresetOverlay());

            break;
        }

        case 3:
        {
            // Done before the dialog opens, since its answer comes later, when another preset may
            // be current.
            rememberPresetAskedAbout();
            showOverlay (new OverwriteUserPresetOverlay (*paramController, getCurrentPresetName()));
            break;
        }

        case 4:
        {
            rememberPresetAskedAbout();
            showOverlay (new DeleteUserPresetOverlay (getCurrentPresetName()));
            break;
        }

        case 8:
            showOverlay (new OverwriteDefaultPresetOverlay());
            break;

        case 9:
            showOverlay (new RevertDefaultPresetOverlay());
            break;

        case 5:
            copyStateToClipboard();
            break;

        case 6:
            pasteStateFromClipboard();
            break;

        case 7:
        {
            auto* share = new SharePresetOverlay();
            // The text is made now, so the dialog shares the state as it was when the menu entry
            // was chosen. showOverlay() then takes ownership of the overlay.
            share->setStateText (ClipboardState::makeStateText (*paramController));
            showOverlay (share);
            break;
        }

        case 20:
            setUIScale (1.0f);
            break;

        case 21:
            setUIScale (1.25f);
            break;

        case 22:
            setUIScale (1.5f);
            break;

        case 99:
            showOverlay (new EditInstanceNameOverlay (sarnivoProcessor));
            break;

        default:
            break;
    }
}

//==============================================================================
void SarnivoEditor::copyStateToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (ClipboardState::makeStateText (*paramController));
}

void SarnivoEditor::pasteStateFromClipboard()
{
    // Only the clipboard, never an older selection; a text it cannot give whole counts as none.
    pasteState (ClipboardReader::readText (SafeXml::maxSmallDocumentBytes).text);
}

void SarnivoEditor::pasteState (const juce::String& text)
{
    const auto result = ClipboardState::applyPastedState (*paramController, text);

    if (result.tooLarge)
        showInfoBanner (juce::Colour (0xffff0000), "State not pasted: its custom model settings would make the state too large. Nothing has been changed.", {}, 0, false);

    // Text that was not applied ends here without telling the host; only a state refused for its
    // size shows a banner.
    if (! result.applied)
        return;

    // As after any operation that changes many parameters at once.
    sarnivoProcessor.notifyHostOfChangedParameters();
    sarnivoProcessor.dispatchAndUpdateHostDisplay();
}
