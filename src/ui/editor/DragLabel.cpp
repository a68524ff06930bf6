#include "ui/editor/DragLabel.h"

#include "core/ParamController.h"
#include "ui/frame/BetterSlider.h"
#include "ui/frame/SarnivoEditor.h"

DragLabel::DragLabel (int xParameterIndex,
                      int yParameterIndex,
                      ParamController* controller,
                      BetterSlider* xReference,
                      BetterSlider* yReference)
    : juce::Label ({}, {}),
      xIndex (xParameterIndex),
      yIndex (yParameterIndex),
      paramController (controller),
      xReferenceKnob (xReference),
      yReferenceKnob (yReference)
{
}

DragLabel::~DragLabel()
{
    // Closed in the middle of a drag: a gesture left open would keep the two parameters out of
    // the undo history and the host waiting for the gesture's end.
    if (dragging)
    {
        dragging = false;
        paramController->endChangeGesture (xIndex, yIndex);

        if (onGestureEnded)
            onGestureEnded();
    }
}

bool DragLabel::isHandleDrag (const juce::MouseEvent& event)
{
    // Linux reports only the right button as a popup click; a click with Ctrl held is one too.
    return event.mods.isLeftButtonDown() && ! event.mods.isPopupMenu() && ! event.mods.isCtrlDown();
}

juce::Component* DragLabel::findEditor() const
{
    return findParentComponentOfClass<SarnivoEditor>();
}

void DragLabel::mouseDown (const juce::MouseEvent& event)
{
    if (! isHandleDrag (event))
    {
        if (auto* editor = findEditor())
            editor->mouseDown (event.getEventRelativeTo (editor));

        return;
    }

    if (dragging)
        return;

    auto& manager = paramController->getParamManager();
    startX = manager.getParameter (xIndex).getNormalisedValue();
    startY = manager.getParameter (yIndex).getNormalisedValue();
    dragging = true;

    if (onGestureStarted)
        onGestureStarted();

    // Both values in one undo step: one undo takes the whole drag back.
    paramController->beginChangeGesture (xIndex, yIndex);
}

void DragLabel::mouseDrag (const juce::MouseEvent& event)
{
    // A key pressed during a drag does not turn it into something else.
    if (! dragging)
    {
        if (auto* editor = findEditor())
            editor->mouseDrag (event.getEventRelativeTo (editor));

        return;
    }

    const auto dx = juce::roundToInt (event.position.x - event.mouseDownPosition.x);
    const auto dy = juce::roundToInt (event.position.y - event.mouseDownPosition.y);

    // Every value is computed from the press, so a drag beyond a limit and back starts moving
    // again only once it is back inside the range.
    const auto x = juce::jlimit (0.0f, 1.0f, startX + (float) dx / (float) xReferenceKnob->getMouseDragSensitivity());
    const auto y = juce::jlimit (0.0f, 1.0f, startY - (float) dy / (float) yReferenceKnob->getMouseDragSensitivity());

    paramController->setNormalisedValue (xIndex, x);
    paramController->setNormalisedValue (yIndex, y);
}

void DragLabel::mouseUp (const juce::MouseEvent& event)
{
    if (! dragging)
    {
        if (auto* editor = findEditor())
            editor->mouseUp (event.getEventRelativeTo (editor));

        return;
    }

    dragging = false;
    paramController->endChangeGesture (xIndex, yIndex);

    if (onGestureEnded)
        onGestureEnded();
}
