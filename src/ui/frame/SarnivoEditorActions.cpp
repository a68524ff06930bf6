// What the dialogs, the hover help and the banners report to the base editor, and the answers
// of the version lookup.

#include "ui/frame/SarnivoEditor.h"

#include "core/GlobalParamList.h"
#include "core/ProductIdentity.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"
#include "core/SarnivoAudioProcessor.h"
#include "ui/frame/MakerAddresses.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/PresetOverlays.h"
#include "ui/overlays/SettingsOverlay.h"

#include <regex>

void SarnivoEditor::actionListenerCallback (const juce::String& message)
{
    if (handleSettingsAction (message))
        return;

    if (handlePresetDialogAction (message))
        return;

    if (message == "infoOverlay_checkForUpdate")
        checkForUpdate();
    else if (message == "updateNotificationBanner_download")
        openProductPage();
    else if (message == "unopenedLink_copy")
    {
        juce::SystemClipboard::copyTextToClipboard (unopenedLink);
        showInfoBanner (juce::Colour (0xffffa500), "Address copied: " + unopenedLink, {}, 4000, false);
    }
    else if (message == "settingsFileBanner_details")
        showUnreadableSettingsDetails();
}

juce::String SarnivoEditor::describeUnreadableSettings() const
{
    const auto copy = paramController->getUnreadableSettingsCopy();
    auto text = "The settings file \"" + paramController->getSettingsFilePath()
                + "\" could not be read, so the user presets it holds are not listed. It is kept as it is: "
                  "presets and settings are not saved into it until it can be read again.";

    if (copy != juce::File())
        text << " A copy of it is in \"" << copy.getFullPathName() << "\".";

    return text;
}

void SarnivoEditor::showUnreadableSettingsDetails()
{
    removeBanner();
    settingsNoticeShown = true;

    // As for the user's help file: the file's name and "Error", the message, "Ok".
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                      .withTitle (paramController->getSettingsFileName() + " Error")
                                      .withMessage (describeUnreadableSettings())
                                      .withButton ("Ok")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

bool SarnivoEditor::handleSettingsAction (const juce::String& message)
{
    if (! message.startsWith ("changeSettings_"))
        return false;

    // The values are read from the open settings dialog; without one the message is stale.
    auto* settings = dynamic_cast<SettingsOverlay*> (currentOverlay);

    if (settings == nullptr)
        return true;

    if (message == "changeSettings_scale")
    {
        setUIScale (settings->scale125Button.getToggleState()   ? 1.25f
                    : settings->scale150Button.getToggleState() ? 1.5f
                                                                : 1.0f);
    }
    else if (message == "changeSettings_framerate")
    {
        // Compared unsigned, as the stored rate is: a negative value counts as a large one.
        const auto rate = (uint32_t) (int) settings->framerateSlider.getValue();
        framesPerSecond = (int) juce::jlimit ((uint32_t) minFramesPerSecond, (uint32_t) maxFramesPerSecond, rate);
        restartTimerThread();
    }
    else if (message == "changeSettings_sliderMode")
    {
        setGlobalSetting (GlobalParamList::sliderModeIndex, settings->linearModeButton.getToggleState() ? 1.0 : 0.0);
        writeGlobalSettingsFile();
    }
    else if (message == "changeSettings_sliderIncrementMode")
    {
        paramController->setSetting ("sliderIncrement", "mode", settings->mouseButtonsPicture.getToggleState() ? "0" : "1");
        sliderSettingsPending = true;
    }
    else if (message == "changeSettings_mouseSensitivity")
    {
        setGlobalSetting (GlobalParamList::mouseSensitivityIndex, (double) (int) settings->dragSensitivitySlider.getValue());
        writeGlobalSettingsFile();
    }
    else if (message == "changeSettings_checkForUpdate")
    {
        const double on = settings->automaticLookupsToggle.getToggleState() ? 1.0 : 0.0;
        setGlobalSetting (GlobalParamList::checkForUpdateIndex, on);
        setGlobalSetting (GlobalParamList::showUpdateNotificationsIndex, on);
        writeGlobalSettingsFile();
    }
    else if (message == "changeSettings_useHighestQualityRendering")
    {
        const bool on = settings->highestQualityToggle.getToggleState();
        sarnivoProcessor.alwaysHighestQuality = on;
        paramController->setSetting ("rendering", "always_highest_quality", on ? "yes" : "no");
    }

    return true;
}

bool SarnivoEditor::handlePresetDialogAction (const juce::String& message)
{
    if (message == "addUserPresetOverlay_add")
    {
        auto* add = dynamic_cast<AddUserPresetOverlay*> (currentOverlay);

        if (add == nullptr)
            return true;

        int slot = -1;
        {
            const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
            slot = paramController->findFreeUserPresetSlot();
        }

        if (slot < 0)
            return true;

        if (paramController->saveAsUserPreset (slot, add->presetName))
            sarnivoProcessor.dispatchAndUpdateHostDisplay();
        else
            reportPresetNotSaved();

        return true;
    }

    if (message == "overwriteUserPresetOverlay_add")
    {
        auto* overwrite = dynamic_cast<OverwriteUserPresetOverlay*> (currentOverlay);

        if (overwrite == nullptr)
            return true;

        int current = 0;
        bool userSlot = false;
        juce::String currentName;
        {
            const RecursiveMutex::ScopedLock sl (paramController->getLock());
            current = paramController->getParamManager().currentSlot.load();
            userSlot = current >= paramController->getParamManager().factoryCount;
            currentName = paramController->getPresetName (current);
        }

        // A factory preset selected meanwhile (by the host, say) is never renamed or saved over.
        if (! userSlot)
            return true;

        const bool renamed = currentName != overwrite->presetName;

        if (renamed)
            paramController->renamePreset (current, overwrite->presetName);

        if (! paramController->saveUserPreset())
            reportPresetNotSaved();

        if (renamed)
            sarnivoProcessor.dispatchAndUpdateHostDisplay();

        return true;
    }

    if (message == "deleteUserPresetOverlay_delete")
    {
        auto* remove = dynamic_cast<DeleteUserPresetOverlay*> (currentOverlay);

        if (remove == nullptr)
            return true;

        // The user agreed to delete the preset the question named; one selected since (by the
        // host, another editor or a paste) is not deleted in its place.
        {
            const RecursiveMutex::ScopedLock sl (paramController->getLock());

            if (getCurrentPresetName() != remove->presetName || ! paramController->deleteUserPreset())
                return true;
        }

        sarnivoProcessor.notifyHostOfChangedParameters();
        sarnivoProcessor.dispatchAndUpdateHostDisplay();
        return true;
    }

    if (message == "revertDefaultPresetOverlay_revert")
    {
        paramController->revertFactoryPreset();
        sarnivoProcessor.notifyHostOfChangedParameters();
        return true;
    }

    if (message == "overwriteDefaultPresetOverlay_overwrite")
    {
        if (! paramController->overwriteFactoryPreset())
            reportPresetNotSaved();

        return true;
    }

    return false;
}

void SarnivoEditor::reportPresetNotSaved()
{
    const auto file = "\"" + paramController->getSettingsFileName() + "\"";
    const bool unreadable = paramController->isSettingsFileUnreadable();
    const auto reason = paramController->getParamManager().entryTooLarge
                            ? file + " would grow past the " + juce::String (SafeXml::maxDocumentBytes / (1024 * 1024)) + " MiB it may hold"
                        : unreadable ? file + " could not be read"
                                     : file + " could not be written";

    // This notice stands for the one of the unreadable file, with the same details behind it.
    settingsNoticeShown = settingsNoticeShown || unreadable;
    showInfoBanner (juce::Colour (0xffff0000),
                    "Preset not saved: " + reason + ". Nothing has been changed." + (unreadable ? " Click here for details." : ""),
                    unreadable ? "settingsFileBanner_details" : juce::String(), 0, false);
}

void SarnivoEditor::setGlobalSetting (int index, double plainValue)
{
    auto& setting = sarnivoProcessor.globalParamList.getParameter (index);
    setting.setNormalisedValue (true, 0xffff, setting.convertToNormalised (plainValue));
}

void SarnivoEditor::writeGlobalSettingsFile()
{
    auto& globals = sarnivoProcessor.globalParamList;

    // What this editor wrote is not read back as another instance's change.
    if (globals.writeSettingsFile (globals.fileName))
        globals.fileTimeMs = GlobalParamList::getModificationTimeMs (globals.filePath);
}

//==============================================================================
void SarnivoEditor::removeBanner()
{
    if (banner == nullptr)
        return;

    removeChildComponent (banner.get());
    banner->setLookAndFeel (nullptr);
    banner.reset();
}

void SarnivoEditor::showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& action,
                                    int timeoutMs, bool closeOnPrepare)
{
    auto newBanner = std::make_unique<InfoBanner> (colour, text, action, timeoutMs);
    newBanner->setBounds (0, 0, getWidth(), topBarHeight);

    removeBanner();

    banner = std::move (newBanner);
    banner->addChangeListener (this);
    banner->addActionListener (this);
    bannerFlag = closeOnPrepare;

    banner->setScale (uiScale);
    banner->resized();
    addAndMakeVisible (banner.get());
    banner->toFront (false);
}

void SarnivoEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (banner != nullptr && source == banner.get())
        removeBanner();
    else if (helpOverlay != nullptr && source == helpOverlay.get())
        removeHelpOverlay();

    // Any overlay asking to close also closes the open dialog window.
    closeDialog();
}

//==============================================================================
void SarnivoEditor::checkForUpdate()
{
    if (asyncUrl.isThreadRunning())
        return;

    asyncUrl.start (makerAddresses::versionQuery (*paramController, productDisplayName), AsyncUrl::textMode);
}

void SarnivoEditor::refreshUpdateState()
{
    juce::String stored;
    paramController->getSetting ("last_update_check", "version", {}, stored);

    const auto& running = sarnivoProcessor.processorVersion;
    latestVersion = running;
    updateAvailable = false;

    if (stored.isEmpty())
        return;

    juce::StringArray latestParts, runningParts;
    latestParts.addTokens (stored, ".", {});
    runningParts.addTokens (running, ".", {});

    for (int i = 0; i < latestParts.size(); ++i)
    {
        const auto a = leadingInteger (latestParts[i]);
        const auto b = i < runningParts.size() ? leadingInteger (runningParts[i]) : 0;

        if (a != b)
        {
            updateAvailable = a > b;
            latestVersion = stored;
            return;
        }
    }
}

bool SarnivoEditor::isPlainVersionText (const juce::String& text)
{
    if (text.length() > 32)
        return false;

    static const std::regex versionPattern ("^[0-9]+(\\.[0-9]+){0,3}$");
    return std::regex_match (text.toStdString(), versionPattern);
}

juce::String SarnivoEditor::describeFailure (AsyncUrl::Failure failure, const juce::String& status)
{
    switch (failure)
    {
        case AsyncUrl::Failure::timedOut:        return "no reply within " + juce::String (AsyncUrl::deadlineMs / 1000) + " seconds";
        case AsyncUrl::Failure::cutShort:        return "the reply was cut short";
        case AsyncUrl::Failure::tooLong:         return "the reply is not a version number";
        case AsyncUrl::Failure::refusedRedirect: return "the server redirected to an unsafe address";
        case AsyncUrl::Failure::none:
        case AsyncUrl::Failure::status:          break;
    }

    return "http error status: " + status;
}

void SarnivoEditor::urlLoaded (AsyncUrl*, const juce::String& reply)
{
    auto* settings = dynamic_cast<SettingsOverlay*> (currentOverlay);
    // A line end after the number is common server output; it is not part of the version.
    const auto text = reply.trim();

    // The server does not know the product: no newer version is known.
    if (text.isEmpty() || text.startsWith ("Unknown"))
    {
        updateAvailable = false;

        if (settings != nullptr)
            settings->refreshUpdateStatus ("the server knows no version of this product");

        return;
    }

    // The reply comes from the network: only a plain version number is kept. Anything else (an
    // error page of a proxy, say) tells nothing, so the stored state stays as it is.
    if (! isPlainVersionText (text))
    {
        if (settings != nullptr)
            settings->refreshUpdateStatus (describeFailure (AsyncUrl::Failure::tooLong, {}));

        return;
    }

    paramController->setSetting ("last_update_check", "version", text);
    paramController->setSetting ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis()));
    refreshUpdateState();

    if (settings != nullptr)
        settings->refreshUpdateStatus ({});
}

void SarnivoEditor::urlFailed (AsyncUrl* source, const juce::String& status)
{
    if (auto* settings = dynamic_cast<SettingsOverlay*> (currentOverlay))
        settings->refreshUpdateStatus (describeFailure (source != nullptr ? source->getFailure() : AsyncUrl::Failure::status, status));
}

void SarnivoEditor::imageLoaded (AsyncUrl*, const juce::Image&) {}
