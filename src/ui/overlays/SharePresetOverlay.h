#pragma once

#include "ui/frame/BetterTextEditor.h"
#include "ui/frame/LookAndFeelOverlayVariants.h"
#include "ui/overlays/WindowOverlay.h"

/** The share dialog: the state as one line of code to copy or mail, with an optional preset name
    that a paste of the code turns into a user preset. It sends no action string and no change
    message: copying or mailing leaves it open. */
class SharePresetOverlay : public WindowOverlay,
                           public juce::TextEditor::Listener
{
public:
    SharePresetOverlay();
    ~SharePresetOverlay() override;

    /** The code from the stored state text and the name field: the name, when given, becomes the
        element's first attribute `_preset_name`; an earlier name attribute is replaced. */
    juce::String buildShareCode() const;

    /** Stores the state text, shows its code and empties the name field. */
    void setStateText (const juce::String& stateText);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void setScale (float newScale) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    juce::TextEditor* getNameField() override { return &nameEditor; }

    /** The text the mail program opens with, as a mailto address. */
    juce::URL makeMailUrl() const;

protected:
    LfTextEditor textEditorLookAndFeel;
    juce::TextButton copyButton { "Copy to Clipboard" };
    juce::TextButton emailButton { "Share via e-mail" };
    juce::TextEditor codeEditor;
    BetterTextEditor nameEditor;
    juce::String shareCodeText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePresetOverlay)
};
