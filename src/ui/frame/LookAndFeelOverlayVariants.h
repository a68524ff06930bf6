#pragma once

#include "ui/frame/LookAndFeelOverlay.h"

/** Text editors and their labels in the dialogs: a light grey field without a visible frame,
    labels in the regular face at 15 x the scale. */
class LfTextEditor : public LookAndFeelOverlay
{
public:
    LfTextEditor();

    /** The 98 colours applied after the overlay's. */
    static const lookAndFeelColourTable::Values& colourTable();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

/** The text components of the hover help: a white field, labels always black with a frame. */
class LfBubbleTextEditor : public LookAndFeelOverlay
{
public:
    LfBubbleTextEditor();

    /** The 79 colours applied after the overlay's. */
    static const lookAndFeelColourTable::ReducedValues& colourTable();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

/** Check boxes: the overlay's box with a check-mark glyph and its faint shadow. */
class LookAndFeelOverlayCheckbox : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayCheckbox();

    /** The 79 colours applied after the overlay's. */
    static const lookAndFeelColourTable::ReducedValues& colourTable();

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** Overlay buttons whose text is one glyph of the icon font (the banner's and the dialogs' close
    crosses, the settings' icon buttons). */
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
};

/** The overlays' text-only buttons, toggles and labels: engraved semibold text, no box. */
class LookAndFeelOverlayButton : public ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();

    /** The 98 colours the constructor applies. */
    static const lookAndFeelColourTable::Values& colourTable();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    virtual juce::Font getDefaultFont();
};
