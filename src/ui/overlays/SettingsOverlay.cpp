#include "ui/overlays/SettingsOverlay.h"

#include "ui/frame/FontStore.h"
#include "ui/frame/SarnivoEditor.h"

SettingsOverlay::SettingsOverlay (const juce::String& titleText, int hostWrapperType, ParamController* paramController,
                                  SarnivoEditor* owner)
    : WindowOverlay (titleText), wrapperType (hostWrapperType), controller (paramController), editor (owner)
{
    dragSensitivitySlider.setRange (1.0, 200.0, 1.0);
    framerateSlider.setRange (5.0, 100.0, 1.0);

    for (auto* box : { &updateStatusText, &processingInfoText, &aboutText })
    {
        box->setMultiLine (true);
        box->setReadOnly (true);
        box->setCaretVisible (false);
        addAndMakeVisible (*box);
    }

    addChildComponent (downloadLatestButton);
    setScale (1.0f);
}

SettingsOverlay::~SettingsOverlay() = default;

void SettingsOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);

    for (auto* box : { &updateStatusText, &processingInfoText, &aboutText })
    {
        box->setFont (getRegularFont (14.0f * scale));
        box->applyFontToAllText (getRegularFont (14.0f * scale));
    }

    setSize ((int) (520.0f * scale), (int) (300.0f * scale));
    resized();
}

void SettingsOverlay::resized()
{
    WindowOverlay::resized();

    auto area = getLocalBounds().reduced ((int) (16.0f * scale));
    processingInfoText.setBounds (area.removeFromTop ((int) (56.0f * scale)));
    area.removeFromTop ((int) (6.0f * scale));
    updateStatusText.setBounds (area.removeFromBottom ((int) (28.0f * scale)));
    area.removeFromBottom ((int) (6.0f * scale));
    aboutText.setBounds (area);
    downloadLatestButton.setBounds (updateStatusText.getBounds().removeFromRight ((int) (100.0f * scale)));
}

void SettingsOverlay::refreshUpdateStatus (const juce::String& error)
{
    const bool available = editor != nullptr && editor->isUpdateAvailable();

    if (error.isNotEmpty())
        updateStatusText.setText ("Can't check update, " + error, false);
    else if (available)
        updateStatusText.setText ("Version " + editor->getLatestVersion() + " is available.", false);
    else
        updateStatusText.setText ("You are running the latest version.", false);

    downloadLatestButton.setVisible (available);
}
