#pragma once

#include "ui/frame/ComboSlider.h"

/** A selector with a soft glow over its box and under its text; the owner drives the glow and
    repaints. */
class GlowingComboBox : public ComboSlider
{
public:
    explicit GlowingComboBox (const juce::String& name = {}) : ComboSlider (name) {}
    ~GlowingComboBox() override = default;

    void paint (juce::Graphics& g) override;

    /** Opacity of the glow; nothing is drawn at 0 or below. */
    float glow = 0.0f;

    /** First row of the glow picture that is shown. */
    int glowSourceY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowingComboBox)
};
