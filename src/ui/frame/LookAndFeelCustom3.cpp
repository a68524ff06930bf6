/*
 * Paints buttons and labels over the field that drawDarkField lays down from the component's
 * width. A button is painted in two calls, the field and outline first and the caption over them,
 * and both calls use the TextButton on-colour whatever the toggle state. Stroke, corner and font
 * sizes follow the inherited scale.
 */
#include "ui/frame/LookAndFeelCustom3.h"

#include "ui/frame/FontStore.h"

void LookAndFeelCustom3::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    drawDarkField (g, button.getWidth());

    auto outline = button.findColour (juce::TextButton::textColourOnId);

    // Alpha 0xcc is 80% under the mouse and 0x7f about 50% at rest; a pressed button skips this
    // and keeps the colour's own alpha.
    if (! shouldDrawButtonAsDown)
        outline = outline.withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 0xcc : 0x7f));

    g.setColour (outline);
    g.drawRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f * scale, scale);
}

void LookAndFeelCustom3::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = buttonTextIndent (h);

    g.setFont (getRegularFont (14.0f * scale));
    g.setColour (button.findColour (juce::TextButton::textColourOnId));
    g.drawFittedText (button.getButtonText(), 1, yIndent, w - 2, h - 2 * yIndent, juce::Justification::centred, 2);
}

void LookAndFeelCustom3::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawDarkField (g, label.getWidth());

    // While the label is edited its text editor shows the text, so drawing it here as well would
    // show it twice.
    if (label.isBeingEdited())
        return;

    g.setFont (getRegularFont (14.0f * scale));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(),
                      0,
                      0,
                      label.getWidth(),
                      label.getHeight(),
                      label.getJustificationType(),
                      1,
                      1.0f);
}
