#pragma once

#include "ui/frame/BetterTextEditor.h"
#include "ui/overlays/WindowOverlay.h"

/** The dialogs that ask for a name: a message, a labelled field that takes preset-name
    characters only, a confirm and a cancel button. The subclass says which names it accepts and
    what confirming does; the confirm button is enabled only for an accepted name, and neither the
    button nor the return key confirms any other. Cancel only asks to be closed. */
class NameEntryOverlay : public WindowOverlay,
                         public juce::ChangeListener,
                         public juce::TextEditor::Listener
{
public:
    ~NameEntryOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void setScale (float newScale) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** The confirm button: Return with the focus outside the field confirms as in it. */
    juce::Button* getDefaultButton() override { return &confirmButton; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    juce::TextEditor* getNameField() override { return &nameEditor; }

    /** The field's text without leading and trailing white space: the name a confirmation uses. */
    juce::String getEnteredName() const;

    /** Tests the entered name now, enables the confirm button accordingly and returns the result. */
    bool updateConfirmButton();

protected:
    NameEntryOverlay (const juce::String& titleText,
                      const juce::String& messageText,
                      const juce::String& fieldLabelText,
                      const juce::String& confirmText,
                      const juce::String& fieldName);

    /** Whether the (trimmed) name may be confirmed. */
    virtual bool isAcceptableName (const juce::String& name) const = 0;

    /** Runs for an accepted name only: hands it over, reports and asks to be closed. */
    virtual void confirm (const juce::String& name) = 0;

    BetterTextEditor nameEditor;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton { "Cancel" };

private:
    void confirmIfAcceptable();

    const juce::String message;
    const juce::String fieldLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameEntryOverlay)
};
