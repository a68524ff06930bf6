#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BetterSlider;
class ParamController;

/** A band's name on the surface ("LOW", "MID", "HIGH") that works as a handle: a left-button drag
    moves the band's frequency horizontally and its gain vertically as one gesture, as far per
    pixel as the band's knobs move. Popup clicks go to the editor, which opens its context menu. */
class DragLabel : public juce::Label
{
public:
    DragLabel (int xIndex, int yIndex, ParamController* controller, BetterSlider* xReference, BetterSlider* yReference);
    ~DragLabel() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    const int xIndex;
    const int yIndex;

    /** Called when a drag begins, before the controller's gesture: the owner opens the host's
        gestures of both parameters. */
    std::function<void()> onGestureStarted;

    /** Called after a drag's gestures have ended: the owner tells the host the new values, which
        the controller alone does not, and closes the host's gestures. */
    std::function<void()> onGestureEnded;

    bool isDragging() const noexcept { return dragging; }

private:
    /** A drag of the handle: the left button, without the keys that make a click a popup click. */
    static bool isHandleDrag (const juce::MouseEvent& event);

    /** The nearest editor above this label, which takes the clicks that are not drags. */
    juce::Component* findEditor() const;

    ParamController* paramController;
    BetterSlider* xReferenceKnob;
    BetterSlider* yReferenceKnob;
    float startX = 0.0f;
    float startY = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragLabel)
};
