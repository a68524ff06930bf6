#include "ui/overlays/SarnivoDialog.h"

#include "ui/overlays/AbstractOverlay.h"

#include <cmath>
#include <limits>

namespace
{
int titleBarHeightFor (float scale)
{
    const auto height = 30.5f * scale;
    return std::isfinite (height) ? (int) juce::jlimit (0.0f, 100000.0f, height) : 0;
}
} // namespace

SarnivoDialog::SarnivoDialog (const juce::String& titleText,
                              juce::Colour backgroundColour,
                              int requiredButtons,
                              bool addToDesktop)
    : juce::DocumentWindow (titleText, backgroundColour, requiredButtons, addToDesktop)
{
    // The base put the window on the desktop before this class existed, with the framework's
    // flags and so a task-bar entry; making the native window again applies ours.
    if (isOnDesktop())
        juce::TopLevelWindow::addToDesktop();

    setResizable (false, false);
}

SarnivoDialog::~SarnivoDialog()
{
    // A menu opened from one of the dialog's controls may draw with the dialog's looks: close it
    // before those looks and the dialog go.
    juce::PopupMenu::dismissAllActiveMenus();
}

std::unique_ptr<SarnivoDialog>
SarnivoDialog::present (std::unique_ptr<AbstractOverlay> overlay, float newScale, juce::Component* centreAround,
                        int stripHeight)
{
    jassert (overlay != nullptr);

    auto dialog = std::make_unique<SarnivoDialog> (
        overlay->getOverlayTitle(), juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton, true);
    dialog->setScale (newScale);
    overlay->setScale (newScale);

    if (overlay->getCachedComponentImage() == nullptr)
        overlay->setBufferedToImage (true);

    dialog->setTitleBarTextCentred (false);
    dialog->setUsingNativeTitleBar (false);
    dialog->setContentOwned (overlay.release(), true);

    dialog->setResizable (false, false);
    dialog->setDropShadowEnabled (true);
    dialog->setOpaque (true);
    dialog->setRepaintsOnMouseActivity (false);
    dialog->setAlwaysOnTop (true);

    // Placed before it is shown: a window manager places a window as it is mapped, and a move
    // that follows can come too late for it and be lost, leaving the window where it was first
    // put (the middle of the screen).
    if (centreAround != nullptr)
        dialog->placeAround (*centreAround, stripHeight);
    else
        dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());

    dialog->setVisible (true);
    dialog->enterModalState (false, nullptr, false);
    dialog->focusNameField();
    return dialog;
}

juce::Point<int> SarnivoDialog::placeWithin (juce::Rectangle<int> around, int stripBottom, juce::Rectangle<int> display,
                                             juce::Point<int> size)
{
    // Centred over the visible part of the component, its top no higher than the strip's bottom;
    // then moved, as little as it takes, to lie whole on the display (its top-left corner on it
    // when it is larger than the display).
    const auto visible = around.getIntersection (display);
    const auto centre = (visible.isEmpty() ? around : visible).getCentre();
    auto bounds = juce::Rectangle<int> (size.x, size.y).withCentre (centre);

    if (bounds.getY() < stripBottom)
        bounds.setY (stripBottom);

    const auto x = juce::jmax (display.getX(), juce::jmin (bounds.getX(), display.getRight() - size.x));
    const auto y = juce::jmax (display.getY(), juce::jmin (bounds.getY(), display.getBottom() - size.y));
    return { x, y };
}

void SarnivoDialog::placeAround (juce::Component& component, int stripHeight)
{
    if (getParentComponent() != nullptr || component.getBounds().isEmpty())
    {
        centreAroundComponent (&component, getWidth(), getHeight());
        return;
    }

    // In the window's own desktop coordinates, as the framework places it; the display keeps the
    // framework's margin.
    const auto desktopScale = getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto toWindow = [desktopScale] (juce::Rectangle<int> r) { return (r.toFloat() / desktopScale).getSmallestIntegerContainer(); };
    const auto around = toWindow (component.localAreaToGlobal (component.getLocalBounds()));
    const auto display = toWindow (component.getParentMonitorArea()).reduced (12, 12);
    const auto stripBottom = stripHeight > 0
                                 ? juce::roundToInt ((float) component.localPointToGlobal (juce::Point<int> (0, stripHeight)).y / desktopScale)
                                 : std::numeric_limits<int>::min();

    placedAt = placeWithin (around, stripBottom, display, { getWidth(), getHeight() });
    setTopLeftPosition (placedAt);

    // As the window manager takes the new window into its frame, the framework can read where the
    // frame was made (the screen's corner) as the window's place, and then, painting the window
    // for the first time, move it there. Until the user takes the window, it goes back where it
    // was put.
    holdPlaceUntil = juce::Time::getMillisecondCounter() + 2000;
    startTimer (40);
}

void SarnivoDialog::timerCallback()
{
    if (juce::Time::getMillisecondCounter() > holdPlaceUntil)
    {
        stopTimer();
        return;
    }

    if (isOnDesktop() && getPosition() != placedAt)
        setTopLeftPosition (placedAt);
}

void SarnivoDialog::mouseDown (const juce::MouseEvent& event)
{
    stopTimer();
    juce::DocumentWindow::mouseDown (event);
}

void SarnivoDialog::setScale (float newScale)
{
    // A NaN on either side compares unequal, so it is applied like any new scale.
    if (newScale == scale)
        return;

    scale = newScale;
    lookAndFeel.setScale (newScale);

    // Setting the height lays the window out and repaints the title bar; the window is then laid
    // out once more, the content below the bar of the new height.
    setTitleBarHeight (titleBarHeightFor (newScale));
    resized();
}

void SarnivoDialog::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void SarnivoDialog::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

int SarnivoDialog::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

void SarnivoDialog::closeButtonPressed()
{
    // A listener (the editor) usually deletes the dialog during its call. One that unregisters
    // another during its call is not followed by a call to the one it removed, nor by a second
    // call to itself.
    juce::Component::SafePointer<SarnivoDialog> self (this);
    const auto registered = listeners;

    for (auto i = registered.size(); --i >= 0;)
    {
        auto* listener = registered.getUnchecked (i);

        if (!listeners.contains (listener))
            continue;

        listener->dialogClosed (this);

        if (self == nullptr)
            return;
    }
}

void SarnivoDialog::focusNameField()
{
    auto* overlay = dynamic_cast<AbstractOverlay*> (getContentComponent());
    auto* field = overlay != nullptr ? overlay->getNameField() : nullptr;

    if (field == nullptr || isParentOf (juce::Component::getCurrentlyFocusedComponent()))
        return;

    field->grabKeyboardFocus();

    if (field->hasKeyboardFocus (false))
        field->selectAll();
}

bool SarnivoDialog::keyPressed (const juce::KeyPress& key)
{
    // A key from inside the content has passed the content already on its way up.
    auto* content = getContentComponent();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (content != nullptr && focused != content && (focused == nullptr || ! content->isParentOf (focused)) && content->keyPressed (key))
        return true;

    return juce::DocumentWindow::keyPressed (key);
}

void SarnivoDialog::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow())
        focusNameField();
}

void SarnivoDialog::focusGained (FocusChangeType)
{
    focusNameField();
}
