#pragma once

#include "ui/frame/ScalableButton.h"

/** Shades the surface while the smart-operations panel is open: dark bands fading in from the
    edges, the bottom one twice as tall. A click on it reaches the editor as a button click. */
class DarknessLayer : public ScalableButton
{
public:
    DarknessLayer() = default;
    ~DarknessLayer() override = default;

    void resized() override {}
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarknessLayer)
};
