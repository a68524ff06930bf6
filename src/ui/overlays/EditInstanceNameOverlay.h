#pragma once

#include "ui/overlays/WindowOverlay.h"

class SarnivoAudioProcessor;

/** The rename dialog of an instance: a name field filled with the instance's name; "Rename
    Instance" (or the return key) gives the instance the name and closes, "Cancel" closes. */
class EditInstanceNameOverlay : public WindowOverlay,
                                public juce::TextEditor::Listener
{
public:
    explicit EditInstanceNameOverlay (SarnivoAudioProcessor& processorToRename);
    ~EditInstanceNameOverlay() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void setScale (float newScale) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override { rename(); }

protected:
    /** Names the instance from the field (an empty field gives it an automatic name again), then
        asks to be closed. */
    void rename();

    SarnivoAudioProcessor& processor;
    juce::TextButton renameButton { "Rename Instance" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextEditor nameEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditInstanceNameOverlay)
};
