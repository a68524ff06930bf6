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

    auto& manager = paramController->getParamManager();
    startX = manager.getParameter (xIndex).getNormalisedValue();
    startY = manager.getParameter (yIndex).getNormalisedValue();
    paramController->beginChangeGesture (xIndex);
    paramController->beginChangeGesture (yIndex);
}

void DragLabel::mouseDrag (const juce::MouseEvent& event)
{
    if (! isHandleDrag (event))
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
    if (! isHandleDrag (event))
    {
        if (auto* editor = findEditor())
            editor->mouseUp (event.getEventRelativeTo (editor));

        return;
    }

    paramController->endChangeGesture (xIndex);
    paramController->endChangeGesture (yIndex);

    if (onGestureEnded)
        onGestureEnded();
}
