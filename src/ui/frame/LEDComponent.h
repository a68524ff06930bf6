#pragma once

#include "ui/frame/ScalableButton.h"

#include <cstdint>

/** A lamp from the LED strip of its scale: the unlit lamp, with the lamp lit in one of the
    strip's colours over it at the opacity of the level. Owners write level and colourRow and
    repaint it. */
class LEDComponent : public ScalableButton
{
public:
    explicit LEDComponent (const juce::String& name = {});
    ~LEDComponent() override = default;

    void resized() override {}
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Brightness, 0..1; at 0.01 or below the lamp shows unlit. */
    float level = 0.0f;

    /** Which lit colour of the strip is shown. */
    uint32_t colourRow = 0;

    /** Tile rows of a strip: the unlit lamp, then one per colour. */
    static constexpr int stripRows = 6;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LEDComponent)
};
