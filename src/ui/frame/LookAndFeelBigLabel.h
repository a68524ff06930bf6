#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** Large semibold engraved labels of the dialogs: a white copy one pixel below the
    near-black text; the framework's V4 colours, no table of its own. */
class LookAndFeelBigLabel : public ScalableLookAndFeel
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
