/*
 * Draws controls as bare text: button and combo box bodies are left empty, so whatever lies behind
 * them shows through. State is carried by the strength of the text instead, through the toggle
 * state for buttons and enabledAlpha for labels. Menu items go through the shared drawMenuItem
 * with a style filled in here.
 */
#include "ui/frame/LookAndFeelNakedButton.h"

#include "ui/frame/FontStore.h"

// Empty on purpose of the override: without it the inherited body would be painted behind the
// caption.
void LookAndFeelNakedButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void LookAndFeelNakedButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = buttonTextIndent (h);

    // The design size: these captions keep their size at every scale.
    g.setFont (getRegularFont (14.0f));
    // A button that is on has full alpha, 0xff; one that is off has 0x4c, which is 76 of 255 or
    // about 30%. Hover and press change nothing here.
    g.setColour (button.findColour (juce::TextButton::textColourOnId)
                     .withAlpha ((juce::uint8) (button.getToggleState() ? 0xff : 0x4c)));
    g.drawFittedText (button.getButtonText(), 1, yIndent, w - 2, h - 2 * yIndent, juce::Justification::centred, 2);
}

void LookAndFeelNakedButton::drawPopupMenuItem (juce::Graphics& g,
                                                const juce::Rectangle<int>& area,
                                                bool isSeparator,
                                                bool isActive,
                                                bool isHighlighted,
                                                bool isTicked,
                                                bool hasSubMenu,
                                                const juce::String& text,
                                                const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon,
                                                const juce::Colour* textColour)
{
    // Fields not set here keep the defaults of MenuItemStyle.
    MenuItemStyle style;
    style.separatorDark = juce::Colour (0x33000000);
    style.separatorLight = juce::Colour (0x66ffffff);
    style.iconInset = truncatedToScale (4.5f, scale);
    style.fontLimitedToItemHeight = false;
    style.scaledShortcutFont = true;

    drawMenuItem (g,
                  area,
                  isSeparator,
                  isActive,
                  isHighlighted,
                  isTicked,
                  hasSubMenu,
                  text,
                  shortcutKeyText,
                  icon,
                  textColour,
                  style);
}

void LookAndFeelNakedButton::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

juce::Font LookAndFeelNakedButton::getComboBoxFont (juce::ComboBox&)
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelNakedButton::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the whole box, as there is no arrow or frame to leave room for.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getRegularFont (14.0f * scale));
}

void LookAndFeelNakedButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // One factor dims both the shadow and the text, so their balance stays the same when the label
    // is disabled.
    const float alpha = enabledAlpha (label);
    const auto border = label.getBorderSize();
    const int w = label.getWidth() - border.getLeftAndRight();
    const int h = label.getHeight() - border.getTopAndBottom();
    const auto text = label.getText();
    const auto justification = label.getJustificationType();

    g.setFont (label.getFont());
    // The shadow has half the label's alpha: a factor of 1.0 gives 127.5, rounded to 128, and 0.5
    // gives 63.75, rounded to 64. It is drawn first, one pixel right of and below the text, so
    // that the text covers it.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (255.0f * alpha * 0.5f)));
    g.drawFittedText (text, border.getLeft() + 1, 2, w, h, justification, 1, 1.0f);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.drawFittedText (text, border.getLeft(), 1, w, h, justification, 1, 1.0f);
}
