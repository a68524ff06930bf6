/*
 * Draws label text with an engraved look by painting it twice, one pixel apart; the look-and-feel
 * method only supplies a scaled font and a colour to the shared function.
 */
#include "ui/frame/LookAndFeelBigLabel.h"

#include "ui/frame/FontStore.h"

void drawEngravedLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, juce::Colour textColour)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
    {
        // Only the current colour changes: nothing more is drawn while the label is edited.
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));

        return;
    }

    const auto border = label.getBorderSize();
    const int width = label.getWidth();
    const int height = label.getHeight();
    const auto text = label.getText();
    const auto justification = label.getJustificationType();

    g.setFont (font);
    g.setColour (juce::Colours::white);
    // The white copy must come first, so that the coloured text covers it and only its lower edge
    // shows. A minimum horizontal scale of 1 keeps long text from being squeezed.
    g.drawFittedText (text, border.getLeft(), border.getTop() + 1, width, height, justification, 1, 1.0f);
    g.setColour (textColour);
    g.drawFittedText (text, border.getLeft(), border.getTop(), width, height, justification, 1, 1.0f);
}

void LookAndFeelBigLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawEngravedLabel (g, label, getSemiBoldFont (24.0f * scale), juce::Colour (0xff111111));
}
