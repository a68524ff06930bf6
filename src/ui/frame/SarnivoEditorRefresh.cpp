// The periodic refresh of the base editor: the opening, shared settings, the top bar, banners.

#include "ui/frame/SarnivoEditor.h"

#include "core/GlobalParamList.h"
#include "core/ProductSettings.h"
#include "core/SarnivoAudioProcessor.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/InfoBanner.h"

namespace
{
constexpr juce::int64 updateReminderIntervalMs = 86400000;

/** Greenyellow at half saturation: a calm green that reads as information, not as a warning. */
juce::Colour latencyBannerColour()
{
    return juce::Colour (0xffadff2f).withSaturation (0.5f);
}

juce::int64 nowMs()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

void SarnivoEditor::onTimerTick()
{
    // A settings window or file chooser of the framework opened since the last tick takes a
    // readable look before the user reads it.
    LookAndFeelFrameworkWindows::adoptFrameworkWindows (*lookAndFeelFrameworkWindows);

    // The opening: the curtain fades over the first refreshes while the controls settle.
    if (startupTicks < 50)
    {
        ++startupTicks;

        if (startupTicks == 3)
            curtain.setAlpha (0.5f);
        else if (startupTicks == 4)
            removeChildComponent (&curtain);
        else if (startupTicks == 30
                 && (int) sarnivoProcessor.globalParamList.getParameter (GlobalParamList::checkForUpdateIndex).getIntValue() == 1)
            checkForUpdate();
    }

    // A window moved partly off the screen or back keeps its notice on the screen.
    if (banner != nullptr)
        banner->setBounds (bannerArea());

    // Another editor (of any instance) changed the shared settings: follow its scale.
    const int32_t settingsCounter = productSettingsChangeCounter.load();

    if (settingsCounter != paramController->settingsChangeSeen.load())
    {
        paramController->settingsChangeSeen = settingsCounter;
        juce::String text;
        float scale = 1.0f;

        if (paramController->getSetting ("ui_scale", "scale", {}, text))
            scale = parseStoredScale (text);

        setUIScale (scale);
    }

    // Edits waiting for the engine go over when the audio thread is not holding it.
    auto& manager = paramController->getParamManager();

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        if (manager.getParameter (i).hasChanged (1))
        {
            sarnivoProcessor.tryDispatchParameterChanges();
            break;
        }
    }

    // Another instance or product wrote "global.conf": at most one look at the file a second.
    sarnivoProcessor.globalParamList.checkForFileChange (nowMs());

    auto& globals = sarnivoProcessor.globalParamList;
    auto& sliderMode = globals.getParameter (GlobalParamList::sliderModeIndex);
    auto& sensitivity = globals.getParameter (GlobalParamList::mouseSensitivityIndex);

    if (sliderMode.checkAndClearChanged (2) || sensitivity.checkAndClearChanged (2) || sliderSettingsPending)
    {
        applySliderMouseSettings (sliderMode.getIntValue(), sensitivity.getIntValue(), readIncrementMode());
        sliderSettingsPending = false;
    }

    // Presets another instance or program stored, changed or deleted appear here too.
    if (paramController->followStoredPresets())
        sarnivoProcessor.dispatchAndUpdateHostDisplay();

    refreshTopBar();
    refreshUndoTooltips();
    refreshPresetList();

    {
        bool currentChanged = false;
        int current = 0;
        {
            const RecursiveMutex::ScopedLock sl (paramController->getLock());
            currentChanged = manager.currentSlotChanged;
            manager.currentSlotChanged = false;
            current = manager.currentSlot.load();
        }

        if (currentChanged)
            presetBox.setSelectedId (current + 1, juce::dontSendNotification);
    }

    updateControls();

    if (sarnivoProcessor.editorOpenAtPrepare.exchange (false) && bannerFlag && banner != nullptr)
        removeBanner();

    followLatencyChange();
    remindOfUpdate();
    tellOfRefusedSetting();
    tellOfRefusedCustomSettings();
    tellOfUnsavedStatePreset();
    tellOfNoticeLeftByLastEditor();
    tellOfUnreadableSettings();

    if (helpOverlay != nullptr)
        registerHelpAreas (helpOverlay.get());

    // A default moved (the product editor changed it): the knob takes the new default and range.
    for (auto* slider : registeredSliders)
    {
        if (slider->parameter != nullptr && slider->parameter->checkAndClearChanged (0x40000))
        {
            slider->attachParameter (slider->parameter, slider->parameterIndex);
            slider->updateText();
            slider->repaint();
        }
    }

    sarnivoProcessor.sendPendingRequests();
}

void SarnivoEditor::refreshTopBar()
{
    // Under the controller's lock: a smart operation's result, applied on the learn thread, pushes
    // its undo step meanwhile.
    undoButton.setEnabled (paramController->canUndo());
    redoButton.setEnabled (paramController->canRedo());

    auto& manager = paramController->getParamManager();
    bool bActive = false, linked = true, currentInUse = false, defaultOverridden = false;
    bool previousExists = false, nextExists = false;
    int current = 0;

    {
        const RecursiveMutex::ScopedLock sl (paramController->getLock());
        bActive = manager.bActive;
        linked = manager.linked;
        current = manager.currentSlot.load();

        const int factory = manager.factoryCount;
        const int slotCount = (int) manager.slots.size();
        const auto usable = [&] (int slot) { return slot < factory || manager.slots[(size_t) slot].used; };

        currentInUse = current >= factory && current < slotCount && manager.slots[(size_t) current].used;
        defaultOverridden = slotCount > 0 && manager.defaultStored;

        for (int slot = juce::jmin (current, slotCount) - 1; slot >= 0 && ! previousExists; --slot)
            previousExists = usable (slot);

        for (int slot = juce::jmax (current + 1, 0); slot < slotCount && ! nextExists; ++slot)
            nextExists = usable (slot);

        presetBox.userPresetSelected = current >= factory;
    }

    copyAToBButton.setEnabled (linked || ! paramController->isAbEqual());
    copyBToAButton.setEnabled (linked || ! paramController->isAbEqual());
    stateAButton.setEnabled (! linked);
    stateBButton.setEnabled (! linked);

    stateAButton.setVisible (! bActive);
    copyAToBButton.setVisible (! bActive);
    stateBButton.setVisible (bActive);
    copyBToAButton.setVisible (bActive);

    presetBox.deleteEnabled = currentInUse;
    presetBox.resetEnabled = paramController->isPresetModified();
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        presetBox.presetManagementEnabled = manager.userCount > 0;
    }
    presetBox.revertDefaultEnabled = defaultOverridden;

    previousPresetButton.setEnabled (previousExists);
    nextPresetButton.setEnabled (nextExists);
}

void SarnivoEditor::refreshUndoTooltips()
{
    if (! paramController->testAndClearHistoryChanged())
        return;

    undoButton.setTooltip (paramController->getUndoText());
    redoButton.setTooltip (paramController->getRedoText());
}

void SarnivoEditor::refreshPresetList()
{
    auto& manager = paramController->getParamManager();

    if (! manager.namesChanged)
        return;

    manager.namesChanged = false;

    const RecursiveMutex::ScopedLock sl (paramController->getLock());
    const int slotCount = (int) manager.slots.size();

    for (int slot = 0; slot < slotCount; ++slot)
    {
        const int id = slot + 1;

        if (presetBox.indexOfItemId (id) < 0)
            continue;

        presetBox.changeItemText (id, paramController->getPresetName (slot));
        presetBox.setItemEnabled (id, slot < manager.factoryCount || manager.slots[(size_t) slot].used);
    }

    presetBox.setText (paramController->getPresetName (manager.currentSlot.load()), juce::dontSendNotification);
}

void SarnivoEditor::followLatencyChange()
{
    if (! sarnivoProcessor.latencyChanged.exchange (false))
        return;

    const int latency = sarnivoProcessor.reportedLatency.load();

    if (latency == sarnivoProcessor.getAnnouncedLatency())
    {
        if (banner != nullptr)
            removeBanner();

        return;
    }

    const auto text = "The plugin latency has been changed to " + juce::String (latency) + " samples.";
    const auto wrapper = getHostWrapperType();

    // VST3 and LV2 hosts take a new latency while playing (LV2 through its latency port); the
    // others need playback restarted before their delay compensation follows.
    if (wrapper == juce::AudioProcessor::wrapperType_VST || wrapper == juce::AudioProcessor::wrapperType_VST3
        || wrapper == juce::AudioProcessor::wrapperType_LV2)
    {
        showInfoBanner (latencyBannerColour(), text, {}, 2000, false);
        sarnivoProcessor.announceLatency (latency);
        sarnivoProcessor.dispatchAndUpdateHostDisplay();
    }
    else
    {
        // A standalone application has no host whose delay compensation a restart would refresh:
        // the new latency is in force at once, and the settings' Processing page says so.
        const bool hosted = wrapper != juce::AudioProcessor::wrapperType_Standalone;
        showInfoBanner (latencyBannerColour(),
                        hosted ? text + " Please restart playback to refresh DAW latency compensation." : text, {}, 6000, true);

        if (! hosted)
            sarnivoProcessor.announceLatency (latency);
    }
}

void SarnivoEditor::remindOfUpdate()
{
    tickCounter = (tickCounter + 1) % 200;

    if (tickCounter != 100 || helpOverlay != nullptr || banner != nullptr || ! updateAvailable)
        return;

    if (sarnivoProcessor.globalParamList.getParameter (GlobalParamList::showUpdateNotificationsIndex).getIntValue() != 1)
        return;

    juce::String lastShown;
    paramController->getSetting ("last_update_check", "last_popup_time", {}, lastShown);
    const auto now = nowMs();

    if (leadingInteger (lastShown) >= now - updateReminderIntervalMs)
        return;

    changeSetting ("last_update_check", "last_popup_time", juce::String (now));
    showUpdateBanner (latestVersion);
    updateAvailable = false;
}

void SarnivoEditor::tellOfRefusedSetting()
{
    // A change refused in the same round after waiting for the lock is told first.
    if (banner != nullptr && bannerAwaitsClose)
        return;

    // The product's settings first; a failure of the shared file is told at a later refresh.
    auto fault = paramController->takeSettingFault();
    auto fileName = paramController->getSettingsFileName();
    auto filePath = paramController->getSettingsFilePath();

    if (fault == SettingsFileFault::none)
    {
        auto& globals = sarnivoProcessor.globalParamList;
        fault = globals.takeWriteFault();
        fileName = globals.fileName;
        filePath = globals.filePath;
    }

    if (fault != SettingsFileFault::none)
        showInfoBanner (juce::Colour (0xffff0000), "Setting not saved: " + whyNotSaved (fault, fileName, juce::File (filePath)) + ".", {}, 0, false);
}

void SarnivoEditor::tellOfUnreadableSettings()
{
    // Waits for another notice to close; each file is told of once per editor. A preset that
    // could not be saved says why in its own notice.
    if (banner != nullptr)
        return;

    if (! settingsNoticeShown && paramController->isSettingsFileUnreadable())
    {
        settingsNoticeShown = true;
        showInfoBanner (juce::Colour (0xffff0000),
                        "The settings file " + whyUnreadable (juce::File (paramController->getSettingsFilePath()), false)
                            + ": user presets are not shown or saved. Click here for details.",
                        "settingsFileBanner_details", 0, false);
    }
    else if (! globalSettingsNoticeShown && sarnivoProcessor.globalParamList.isFileUnreadable())
    {
        const auto& globals = sarnivoProcessor.globalParamList;
        globalSettingsNoticeShown = true;
        showInfoBanner (juce::Colour (0xffff0000),
                        "The shared settings file \"" + globals.fileName + "\" " + whyUnreadable (juce::File (globals.filePath), false)
                            + ": its settings are not used or saved. Click here for details.",
                        "globalSettingsFileBanner_details", 0, false);
    }
}

void SarnivoEditor::tellOfUnsavedStatePreset()
{
    // A restored project or a pasted text named a preset that could not be stored; waits for
    // another notice to close.
    if (banner != nullptr)
        return;

    const auto unsaved = paramController->takeUnsavedStatePreset();

    if (unsaved.name.isEmpty() || unsaved.fault == SettingsFileFault::none)
        return;

    showInfoBanner (juce::Colour (0xffff0000),
                    "Preset \"" + unsaved.name + "\" not saved: "
                        + whyNotSaved (unsaved.fault, paramController->getSettingsFileName(), juce::File (paramController->getSettingsFilePath()))
                        + ".",
                    {}, 0, false);
}

void SarnivoEditor::tellOfNoticeLeftByLastEditor()
{
    // Waits for another notice to close.
    if (banner != nullptr)
        return;

    const auto notice = sarnivoProcessor.takeNoticeForNextEditor();

    if (notice.text.isNotEmpty())
        showInfoBanner (juce::Colour (notice.colour), notice.text, notice.action, 0, false);
}

void SarnivoEditor::tellOfRefusedCustomSettings()
{
    // Raised by a preset selection, an undo or an applied state, from here or from the host.
    if (! paramController->getParamManager().customSettingsRefused.exchange (false))
        return;

    showInfoBanner (juce::Colour (0xffff0000),
                    "Custom model settings not loaded: the state would grow too large. Nothing has been changed.",
                    {}, 0, false);
}

void SarnivoEditor::showUpdateBanner (const juce::String& version)
{
    showInfoBanner (juce::Colour (0xff9acd32),
                    "Version " + version + " now available! Click here to open the product page.",
                    "updateNotificationBanner_download", 0, false);
}

int SarnivoEditor::readIncrementMode()
{
    juce::String text;
    paramController->getSetting ("sliderIncrement", "mode", {}, text);
    return (int) leadingInteger (text);
}

juce::int64 SarnivoEditor::leadingInteger (const juce::String& text)
{
    return std::strtoll (text.toRawUTF8(), nullptr, 10);
}

juce::AudioProcessor::WrapperType SarnivoEditor::getHostWrapperType() const
{
    return sarnivoProcessor.wrapperType;
}
