#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tick ruler behind a knob's face: evenly spaced ticks over the knob's travel, fading in
    from the left, with heavier ticks at both ends and, optionally, a marker tick at a value.

    Angles are in degrees, clockwise from twelve o'clock. Owners write the fields directly and
    repaint the ruler when one changed. */
class RotaryRuler : public juce::Component
{
public:
    RotaryRuler();
    ~RotaryRuler() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    float startAngle = -132.0f;
    float endAngle = 132.0f;
    float angleSpan = 264.0f;

    /** Normalised position of the marker tick; drawn only when above 0. */
    float markerValue = -1.0f;

    /** The normalised values at startAngle and at the end of the span. */
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;

    /** Intervals between ticks; one more tick than this is drawn. */
    int tickCount = 48;

    float scale = 1.0f;
    juce::Colour tickColour { 0xDDFFFFFFu };
    juce::Colour shadowColour { 0x55000000u };

    /** 0: the ticks fade in from the left edge (the only mode). */
    int fadeMode = 0;

    /** The square the ticks are drawn in, set by resized(). */
    juce::Rectangle<float> knobArea;

    /** Angle of a normalised value on this ruler, in degrees. */
    float angleOf (float value) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryRuler)
};
