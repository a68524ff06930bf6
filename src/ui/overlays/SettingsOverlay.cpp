#include "ui/overlays/SettingsOverlay.h"

#include "core/ParamController.h"
#include "ui/frame/FontStore.h"
#include "ui/frame/SarnivoEditor.h"
#include "ui/overlays/SettingsPages.h"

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

    for (auto* button : { &checkForUpdatesButton, &downloadLatestButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    downloadLatestButton.setEnabled (false);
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
    auto updates = area.removeFromBottom ((int) (48.0f * scale));
    area.removeFromBottom ((int) (6.0f * scale));
    aboutText.setBounds (area);

    auto buttons = updates.removeFromRight ((int) (170.0f * scale));
    updates.removeFromRight ((int) (6.0f * scale));
    updateStatusText.setBounds (updates);
    checkForUpdatesButton.setBounds (buttons.removeFromTop (buttons.getHeight() / 2).reduced (0, (int) (1.0f * scale)));
    downloadLatestButton.setBounds (buttons.reduced (0, (int) (1.0f * scale)));
}

void SettingsOverlay::buttonClicked (juce::Button* button)
{
    if (button == &checkForUpdatesButton)
        sendActionMessage ("infoOverlay_checkForUpdate");
    else if (button == &downloadLatestButton)
        sendActionMessage ("updateNotificationBanner_download");
    else
        WindowOverlay::buttonClicked (button);
}

void SettingsOverlay::refreshUpdateStatus (const juce::String& error)
{
    juce::String version, time;

    if (controller != nullptr)
    {
        controller->getSetting ("last_update_check", "version", {}, version);
        controller->getSetting ("last_update_check", "time", {}, time);
    }

    const bool available = editor != nullptr && editor->isUpdateAvailable();
    const auto status = UpdateStatus::compose (error, version, time, available, clock());

    updateStatusText.setText (status.text, false);

    if (status.setsButtons)
    {
        checkForUpdatesButton.setEnabled (status.checkEnabled);
        downloadLatestButton.setEnabled (status.downloadEnabled);
    }
}
