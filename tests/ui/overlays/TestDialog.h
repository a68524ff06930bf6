/*
 * A minimal concrete overlay for tests. Setting a scale runs the base class first and then sizes
 * the component, which may trigger a layout that is counted together with the button look's scale
 * at that moment. Accessors open the inherited geometry and looks to the tests.
 */
#pragma once

#include "ui/overlays/WindowOverlay.h"

#include <cmath>
#include <functional>
#include <vector>

/** The smallest dialog: sizes itself to the window geometry, as every dialog does in its scale
    operation, and lets the tests read the geometry, count layouts and watch its destruction. */
class TestDialog : public WindowOverlay
{
public:
    explicit TestDialog (const juce::String& titleText = "Test dialog")
        : WindowOverlay (titleText)
    {
    }

    ~TestDialog() override
    {
        if (onDestruction)
            onDestruction();
    }

    void setScale (float newScale) override
    {
        WindowOverlay::setScale (newScale);
        /* Relies on the base call having updated scale. The two lengths are truncated separately:
           at 1.5 they give 630 + 3 = 633, whereas truncating their sum, 634.5, would give 634. */
        setSize (truncated (420.5f) + truncated (2.5f), truncated (200.5f));
    }

    void resized() override
    {
        WindowOverlay::resized();
        ++layouts;
        buttonLookScalesDuringLayouts.push_back (lookAndFeelOverlayButton.getScale());
    }

    int getWindowWidth() const { return windowWidth; }
    int getWindowHeight() const { return windowHeight; }
    int getBorderWidth() const { return borderWidth; }
    int getMargin() const { return margin; }
    juce::Rectangle<int> getWindowBounds() const { return windowBounds; }
    juce::Rectangle<int> getContentArea() const { return contentArea; }

    ScalableLookAndFeel& overlayLook() { return lookAndFeelOverlay; }
    ScalableLookAndFeel& buttonLook() { return lookAndFeelOverlayButton; }
    ScalableLookAndFeel& bigLabelLook() { return lookAndFeelBigLabel; }
    ScalableLookAndFeel& symbolLook() { return lookAndFeelOverlaySymbol; }

    int layouts = 0;
    std::vector<float> buttonLookScalesDuringLayouts;
    std::function<void()> onDestruction;

private:
    int truncated (float length) const
    {
        const auto value = length * scale;
        /* Converting NaN or infinity to int is undefined in C++, so such lengths become 0. */
        return std::isfinite (value) ? (int) value : 0;
    }
};
