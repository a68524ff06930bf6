#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** Large semibold engraved labels of the dialogs: a white copy one pixel below the
    near-black text; the framework's V4 colours, no table of its own. */
class LookAndFeelBigLabel : public ScalableLookAndFeel
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

/** An engraved label: its background, then a white copy of the text one pixel below the text in
    the given colour, one line, inside the label's border. While the label is edited only the
    background is drawn (the editor shows the text). */
void drawEngravedLabel (juce::Graphics&, juce::Label&, const juce::Font&, juce::Colour textColour);
