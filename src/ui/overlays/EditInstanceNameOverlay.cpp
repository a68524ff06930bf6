#include "ui/overlays/EditInstanceNameOverlay.h"

#include "core/PresetNameRule.h"
#include "core/SarnivoAudioProcessor.h"
#include "ui/frame/FontStore.h"

#include <cmath>

EditInstanceNameOverlay::EditInstanceNameOverlay (SarnivoAudioProcessor& processorToRename)
    : WindowOverlay ("RENAME INSTANCE"),
      processor (processorToRename)
{
    for (auto* button : { &renameButton, &cancelButton })
    {
        button->setLookAndFeel (&lookAndFeelOverlay);
        // The overlay look gives dark buttons dark text; the labels must read on them.
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    nameEditor.setInputRestrictions (PresetNameRule::maxLength, PresetNameRule::allowedCharacters);
    nameEditor.setLookAndFeel (&lookAndFeelOverlay);
    nameEditor.setText (processor.getInstanceName(), false);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    setSize (t (360.5f), t (140.5f));
}

EditInstanceNameOverlay::~EditInstanceNameOverlay()
{
    nameEditor.setLookAndFeel (nullptr);
    renameButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

int EditInstanceNameOverlay::t (float designSize) const
{
    const auto value = designSize * scale;
    return std::isfinite (value) ? (int) value : 0;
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
    nameEditor.setBounds (t (15.5f), t (30.5f), w - t (30.5f), t (24.5f));
    nameEditor.applyFontToAllText (getRegularFont (13.0f * scale));
    nameEditor.setFont (getRegularFont (13.0f * scale));
    renameButton.setBounds (t (15.5f), h - t (41.5f), (w - t (45.5f)) / 2, t (26.5f));
    cancelButton.setBounds (renameButton.getRight() + t (15.5f), h - t (41.5f), (w - t (45.5f)) / 2, t (26.5f));
}

void EditInstanceNameOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    lookAndFeelOverlay.setScale (newScale);
    setSize (t (360.5f), t (140.5f));
}
