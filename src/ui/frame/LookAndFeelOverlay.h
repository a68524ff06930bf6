#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** The light look of dialogs, their window title bars and alert boxes; the process-wide default
    look while an editor is open. */
class LookAndFeelOverlay : public ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();
};

/** Overlay look for the dialogs' large buttons. */
class LookAndFeelOverlayButton : public LookAndFeelOverlay
{
};

/** Overlay look for buttons labelled with one glyph of the icon font. */
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
};
