#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text field of the dialogs: gaining focus selects nothing, so a click places the caret
    where it lands, and it tells its listeners what losing focus would (ending the undo
    transaction and the pending input), so a field that is clicked into starts afresh. */
class BetterTextEditor : public juce::TextEditor
{
public:
    explicit BetterTextEditor (const juce::String& name = {});
    ~BetterTextEditor() override = default;

    void focusGained (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterTextEditor)
};
