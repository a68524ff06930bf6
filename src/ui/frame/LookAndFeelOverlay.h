#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** The light look of dialogs, their window title bars and alert boxes; the process-wide default
    look while an editor is open. So far: its colour table, its typeface, and the window title bar
    with its single close cross; everything else is still the framework's V4. */
class LookAndFeelOverlay : public ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();

    /** The regular text typeface, for every font asked about (fonts made on a typeface of their
        own, such as the icon font, are never asked). */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

    /** Only the close button (a thin near-black cross); null for minimise and maximise. */
    juce::Button* createDocumentWindowButton (int buttonType) override;

    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
};

/** Overlay look for the dialogs' large buttons. */
class LookAndFeelOverlayButton : public LookAndFeelOverlay
{
};

/** Overlay look for buttons labelled with one glyph of the icon font. */
/** Overlay buttons whose text is one glyph of the icon font (the banner's close cross). */
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
};
