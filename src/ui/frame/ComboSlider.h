#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box that also steps through its items: one item per 51 px of vertical drag (down
    toward the end of the list) and one per wheel notch (up toward the top). Alt-click selects the
    default item. The list opens on release rather than on press, so a drag never opens it.

    Every selection it makes itself is notified asynchronously: listeners hear of it on the next
    turn of the message loop. */
class ComboSlider : public juce::ComboBox
{
public:
    explicit ComboSlider (const juce::String& name = {});
    ~ComboSlider() override = default;

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Vertical drag in component pixels that steps one item. */
    static constexpr int dragStepPixels = 51;

    /** The item alt-click selects. */
    int defaultItemIndex = 0;

protected:
    juce::Point<int> dragReference;
    bool dragged = false;
    bool listOpenedByClick = false;
    bool altClicked = false;

private:
    /** Selects the item one further (+1) or one back (-1), when there is one. */
    void step (int direction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboSlider)
};
