#pragma once

#include "ui/frame/BetterSlider.h"

/** A knob with a soft glow behind its ruler and face; the owner drives the glow and repaints. */
class GlowingBetterSlider : public BetterSlider
{
public:
    explicit GlowingBetterSlider (const juce::String& name = {}) : BetterSlider (name) {}
    ~GlowingBetterSlider() override = default;

    void paint (juce::Graphics& g) override;

    /** Opacity of the glow; nothing is drawn at 0 or below. */
    float glow = 0.0f;

    /** First row of the glow picture that is shown. */
    int glowSourceY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowingBetterSlider)
};
