/*
 * Finds the framework's dialogs and file choosers on the desktop and gives them this look, while
 * text in the default sans-serif name is set in the product's typeface. adoptFrameworkWindows can
 * be called repeatedly, since a window that already has the look is passed over.
 */
#include "ui/frame/LookAndFeelFrameworkWindows.h"

#include "ui/frame/FontStore.h"
#include "ui/overlays/SarnivoDialog.h"

juce::Typeface::Ptr LookAndFeelFrameworkWindows::getTypefaceForFont (const juce::Font& font)
{
    // Without a font store, or for a font asked for by another name, the framework's own lookup
    // decides.
    if (auto* store = FontStore::getInstance())
        if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
            return store->regular;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

bool LookAndFeelFrameworkWindows::isFrameworkWindow (juce::Component& window)
{
    if (dynamic_cast<SarnivoDialog*> (&window) != nullptr)
        return false;

    return dynamic_cast<juce::DialogWindow*> (&window) != nullptr || dynamic_cast<juce::FileChooserDialogBox*> (&window) != nullptr;
}

void LookAndFeelFrameworkWindows::adoptFrameworkWindows (LookAndFeelFrameworkWindows& look)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || &window->getLookAndFeel() == &look || ! isFrameworkWindow (*window))
            continue;

        // The window does not own the look, so the look has to outlive its use there.
        window->setLookAndFeel (&look);

        // A dialog took its background from the look it was opened under.
        if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (window))
            resizable->setBackgroundColour (look.findColour (juce::ResizableWindow::backgroundColourId));

        window->repaint();
    }
}
