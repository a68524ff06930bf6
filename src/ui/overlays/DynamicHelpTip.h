#pragma once

#include "ui/frame/LookAndFeelOverlayVariants.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The hover help's tip: a window of its own beside the control, a white speech bubble with a
    soft shadow, an arrow at the control, the title and the word-wrapped description. It never
    takes the mouse or the keyboard. The help layer fills and places it. */
class DynamicHelpTip : public juce::Component
{
public:
    DynamicHelpTip();
    ~DynamicHelpTip() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Where a bubble of a size goes beside an area, and the shift that kept it on screen. */
    struct Placement
    {
        juce::Rectangle<int> bubble; // owner coordinates
        juce::Point<int> arrowOffset;
    };

    /** Places a bubble of tipWidth x tipHeight beside area (owner coordinates) on the side the
        placement code asks for. The owner's origin and its top-level window are given on the
        screen; when the bubble would leave the union of the displays' user areas it is flipped
        to the other side or shifted back. Automatic placement looks at where the area lies in
        its top-level window, both taken in the window's own coordinates. */
    static Placement place (juce::Rectangle<int> area,
                            int placementCode,
                            int tipWidth,
                            int tipHeight,
                            int gap,
                            juce::Point<int> ownerScreenOrigin,
                            juce::Rectangle<int> topLevelScreenBounds,
                            const juce::Array<juce::Rectangle<int>>& displayAreas);

    /** Lays out the description box and returns the bubble in owner coordinates; stores the
        shift that kept it on screen. */
    juce::Rectangle<int> placeTip();

    /** The bubble's rectangle grown by the window's margin and taken to the screen: the tip
        window's bounds. */
    juce::Rectangle<int> windowBoundsFor (juce::Rectangle<int> bubble) const;

    /** The user areas of all displays with a size. */
    static juce::Array<juce::Rectangle<int>> getDisplayAreas();

    /** Fills in the texts of an area's entry and sizes the description box for the width
        limit. */
    void setContent (juce::Rectangle<int> areaBounds, int placementCode, const juce::String& titleText, const juce::String& description);

    void setScale (float newScale);

    int R (float v) const noexcept { return (int) std::floor (v * scale + 0.5f); }
    int T (float v) const noexcept { return (int) (v * scale); }

    juce::Point<int> arrowOffset;
    LfBubbleTextEditor bubbleLookAndFeel;
    juce::TextEditor descriptionBox;
    juce::String title;
    int placement = -1;
    juce::Rectangle<int> area;
    int maxTipWidth = 300;
    juce::Component* owner = nullptr;
    float scale = 1.0f;

    /** Whether the window system shows see-through windows. Without it (X11 without a
        compositing manager) the margin that holds the shadow and the arrow would show black, so
        the whole window is drawn as the bubble instead. */
    bool seeThroughWindow = juce::Desktop::canUseSemiTransparentWindows();

    /** Shown for an entry titled "*BLIND*": the tip is up but draws nothing. */
    bool blind = false;

private:
    void paintTitle (juce::Graphics& g);

    /** The window's margin around the bubble: room for the shadow and the arrow, or, drawn as
        a plain box, a little padding that leaves a gap to the control. */
    int margin() const noexcept { return seeThroughWindow ? T (14.5f) : R (4.0f); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpTip)
};
