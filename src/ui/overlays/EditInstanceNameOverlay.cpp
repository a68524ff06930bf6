#include "ui/overlays/EditInstanceNameOverlay.h"

#include "core/PresetNameRule.h"
#include "core/SarnivoAudioProcessor.h"
#include "ui/frame/FontStore.h"

EditInstanceNameOverlay::EditInstanceNameOverlay (SarnivoAudioProcessor& processorToRename)
    : WindowOverlay ("RENAME INSTANCE"),
      processor (processorToRename)
{
    for (auto* button : { &renameButton, &cancelButton })
        addTextButton (*button);

    nameEditor.setInputRestrictions (PresetNameRule::maxLength, PresetNameRule::allowedCharacters);
    nameEditor.setLookAndFeel (&lookAndFeelOverlay);
    nameEditor.setText (processor.getInstanceName(), false);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    setSize (truncatedSize (360.5f), truncatedSize (140.5f));
}

EditInstanceNameOverlay::~EditInstanceNameOverlay()
{
    nameEditor.setLookAndFeel (nullptr);
    renameButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void EditInstanceNameOverlay::rename()
{
    const auto name = nameEditor.getText().trim();
    processor.setInstanceName (name, name.isEmpty());
    sendChangeMessage();
}

void EditInstanceNameOverlay::buttonClicked (juce::Button* button)
{
    if (button == &renameButton)
        rename();
    else if (button == &cancelButton)
        sendChangeMessage();
}

void EditInstanceNameOverlay::resized()
{
    WindowOverlay::resized();

    const auto w = getWidth();
    const auto h = getHeight();
    nameEditor.setBounds (truncatedSize (15.5f), truncatedSize (30.5f), w - truncatedSize (30.5f), truncatedSize (24.5f));
    nameEditor.applyFontToAllText (getRegularFont (13.0f * scale));
    nameEditor.setFont (getRegularFont (13.0f * scale));
    renameButton.setBounds (truncatedSize (15.5f), h - truncatedSize (41.5f), (w - truncatedSize (45.5f)) / 2, truncatedSize (26.5f));
    cancelButton.setBounds (renameButton.getRight() + truncatedSize (15.5f), h - truncatedSize (41.5f), (w - truncatedSize (45.5f)) / 2, truncatedSize (26.5f));
}

void EditInstanceNameOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    lookAndFeelOverlay.setScale (newScale);
    setSize (truncatedSize (360.5f), truncatedSize (140.5f));
}
