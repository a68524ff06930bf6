#pragma once

#include "ui/overlays/NameEntryOverlay.h"

class SarnivoAudioProcessor;

/** Renames this plug-in instance. The field starts with the instance's name; a name is accepted
    when it is not blank and no instance, this one included, has exactly that name, so the button
    stays disabled until the name is changed. Confirming gives the instance the trimmed name
    itself, then sends "editInstanceNamerOverlay_rename". */
class EditInstanceNameOverlay : public NameEntryOverlay
{
public:
    explicit EditInstanceNameOverlay (SarnivoAudioProcessor& processorToRename);

protected:
    bool isAcceptableName (const juce::String& name) const override;
    void confirm (const juce::String& name) override;

    /** The field and the confirm button by their own names. */
    BetterTextEditor& instanceNameEditor { nameEditor };
    juce::TextButton& renameButton { confirmButton };

    SarnivoAudioProcessor* const processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditInstanceNameOverlay)
};
