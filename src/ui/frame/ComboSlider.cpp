/*
 * Turns presses, drags and wheel notches on a combo box into selection changes. A press records a
 * starting point, a drag moves the selection through step(), and the release opens the list only
 * if neither a drag step nor an alt-click came first. Flags carry that decision from press to
 * release.
 */
#include "ui/frame/ComboSlider.h"

ComboSlider::ComboSlider (const juce::String& name) : juce::ComboBox (name)
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
    setBufferedToImage (false);
}

void ComboSlider::step (int direction)
{
    // With nothing selected the index is -1, so a forward step picks item 0 and a backward one
    // does nothing.
    const int index = getSelectedItemIndex();

    if (direction > 0 && index + 1 < getNumItems())
        setSelectedItemIndex (index + 1, juce::sendNotificationAsync);
    else if (direction < 0 && index >= 1)
        setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

void ComboSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        setSelectedItemIndex (defaultItemIndex, juce::sendNotificationAsync);
        altClicked = true;
    }

    listOpenedByClick = false;
    dragged = false;
    dragReference = e.getEventRelativeTo (this).getPosition();
}

void ComboSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto position = e.getEventRelativeTo (this).getPosition();
    const int dy = position.y - dragReference.y;
    const int before = getSelectedItemIndex();

    if (dy >= dragStepPixels)
        step (1);
    else if (dy <= -dragStepPixels)
        step (-1);

    // The reference moves only when the selection did: from y = 100, a drag to 151 steps once and
    // the next step needs 202. One event steps at most one item, however far it jumped.
    if (getSelectedItemIndex() != before)
    {
        dragReference = position;
        dragged = true;
    }
}

void ComboSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! dragged && ! listOpenedByClick && ! altClicked)
    {
        // The framework's press opens the list; its release lets the box look released again.
        juce::ComboBox::mouseDown (e);
        juce::ComboBox::mouseUp (e);
        listOpenedByClick = true;
    }
    else
    {
        listOpenedByClick = false;
    }

    altClicked = false;
}

void ComboSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != this && ! isParentOf (focused))
        listOpenedByClick = false;
}

void ComboSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The label's wheel reaches the box twice, as its mouse listener and passed up from the
    // label; only the passed-up one acts, so each notch steps once.
    if (! isEnabled() || wheel.deltaY == 0.0f || e.eventComponent == e.originalComponent || wheel.isSmooth)
        return;

    int direction = wheel.deltaY > 0.0f ? -1 : 1;

    // A reversed wheel flips the sign, so a positive deltaY then steps +1, toward the end of the
    // list.
    if (wheel.isReversed)
        direction = -direction;

    step (direction);
}
