#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the framework's own windows that the product opens or lives in: the Standalone's
    audio settings and file choosers. The product's overlay look is the process default, and its
    colours (dark text for light product dialogs, light text for its dark menus) make these
    windows unreadable; they get the framework's own dark scheme instead, with the product's
    typeface. */
class LookAndFeelFrameworkWindows : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** Gives the look to every framework dialog or file chooser window on the desktop that has
        not had it yet. Message thread. */
    static void adoptFrameworkWindows (LookAndFeelFrameworkWindows& look);

    /** Whether a top-level window is one of the framework's own (a dialog window or a file
        chooser) rather than one of the product's. */
    static bool isFrameworkWindow (juce::Component& window);
};
