#pragma once

#include "ui/frame/ScalableComponent.h"

#include <vector>

/** The grid behind the magnitude display: frequency lines and labels from 20 Hz to 40 kHz, the
    equaliser's dB lines and labels for the current range on the left, the analyser's dB labels on
    the right, and a fade to black at the right edge. Opaque and buffered: it is drawn again only
    when the owner repaints it after changing the range, the analyser flag or the scale. */
class FrequencyMagnitudeDisplayBackground : public ScalableComponent
{
public:
    FrequencyMagnitudeDisplayBackground();
    ~FrequencyMagnitudeDisplayBackground() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** One pair of dB lines, drawn at +decibels and -decibels. */
    struct DecibelLine
    {
        int decibels;
        float opacity;
    };

    /** The dB lines and the dB values labelled (each above and below 0 dB) for a range. */
    struct DecibelGrid
    {
        std::vector<DecibelLine> lines;
        std::vector<int> labels;
    };

    static DecibelGrid decibelGrid (double range);

    /** The text in the regular typeface, shortened with an ellipsis when it does not fit. */
    static void drawText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                          juce::Justification justification, juce::Colour colour, float fontHeight);

    /** The equaliser's curve area spans -range .. +range dB. */
    double range = 18.0;

    /** Draws the analyser's dB labels brighter while the analyser shows. */
    bool analyserScaleLit = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyMagnitudeDisplayBackground)
};
