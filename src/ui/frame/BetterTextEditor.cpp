#include "ui/frame/BetterTextEditor.h"

BetterTextEditor::BetterTextEditor (const juce::String& name) : juce::TextEditor (name)
{
    // Without this the framework places no caret on the click that brings the focus.
    setSelectAllWhenFocused (false);
}

void BetterTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}
