#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's V4 look plus the interface scale (1.0, 1.25 or 1.5) that every look of the
    editor draws at. Storing the scale lays nothing out: the owner lays its components out again. */
class ScalableLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ScalableLookAndFeel() = default;

    void setScale (float newScale) noexcept { scale = newScale; }
    float getScale() const noexcept { return scale; }

protected:
    float scale = 1.0f;
};

/** A size of the looks at a scale: value x scale in single precision, truncated toward zero (so a
    design size n is written n.5 to come out as n at scale 1.0). */
inline int truncatedToScale (float value, float scale) noexcept
{
    return (int) (value * scale);
}

/** A tooltip's text laid out as both its bounds and its drawing use it: one font and colour,
    wrapped by words into lines of balanced length no wider than maxWidth. */
inline juce::TextLayout balancedTooltipLayout (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                               juce::Justification justification, float maxWidth)
{
    juce::AttributedString attributed;
    attributed.setJustification (justification);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, maxWidth);
    return layout;
}
