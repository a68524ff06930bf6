/*
 * Declares a look that strips buttons and combo boxes down to their text and gives labels a
 * shadow. The two background methods are overridden with empty bodies, so the text methods are
 * what remains visible. Popup menu items are still drawn in full.
 */
#pragma once

#include "ui/frame/LookAndFeelCustom.h"

/** Buttons and combo boxes without a body (their text alone, lit while on), and labels in their
    own font over a soft shadow: the surface's captions, drag labels and the display's toggles. */
class LookAndFeelNakedButton : public LookAndFeelCustom
{
public:
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    /* Brightness depends on the toggle state; the highlighted and down flags are ignored. */
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /* Passes its arguments on to drawMenuItem together with a style specific to this look. */
    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    /* Scaled with the look, unlike the button captions, which stay at 14. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /* Takes the font from the label itself, so whoever sets up the label decides its size. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
