// What the dialogs, the hover help and the banners report to the base editor, and the answers
// of the version lookup.

#include "ui/frame/SarnivoEditor.h"

#include "core/GlobalParamList.h"
#include "core/MakerDataFolder.h"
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

// Offers the message to the settings handler first, then to the preset dialogs' handler, and
// compares it here when neither claims it. A handler claims its own messages even when it did
// nothing with them, so one whose dialog is gone ends there. An unknown string is ignored.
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
    else if (message == "globalSettingsFileBanner_details")
        showUnreadableGlobalSettingsDetails();
}

juce::String SarnivoEditor::maxSettingsFileText()
{
    // Whole MiB by integer division: a limit of 1.5 MiB would read "1 MiB". The detailed text of
    // whyUnreadable therefore gives the exact byte count beside it.
    return juce::String (SafeXml::maxDocumentBytes / (1024 * 1024)) + " MiB";
}

// The reason is worked out from the file's size at the time of the call, not from a stored fault.
// A size up to and including the limit, or 0 for a file that no longer exists, gives the general
// wording.
juce::String SarnivoEditor::whyUnreadable (const juce::File& file, bool inDetail)
{
    const auto size = file.getSize();

    if (size <= (juce::int64) SafeXml::maxDocumentBytes)
        return "could not be read";

    if (! inDetail)
        return "is too large to be read (" + juce::String (size) + " bytes)";

    return "is too large to be read: it holds " + juce::String (size) + " bytes, more than the " + maxSettingsFileText() + " ("
           + juce::String ((juce::int64) SafeXml::maxDocumentBytes) + " bytes) a settings file may hold";
}

namespace
{
// The pieces are spliced into running sentences: consequence is a clause that follows "so", and
// notSaved brings its own verb ("settings are") because "not saved into it" comes straight after
// it.
juce::String describeUnreadableFile (const juce::File& file, const juce::String& why, const juce::String& consequence,
                                     const juce::String& notSaved, const juce::File& copy)
{
    auto text = "The settings file \"" + file.getFullPathName() + "\" " + why + ", so " + consequence
                + ". It is kept as it is: " + notSaved + " not saved into it until it can be read again.";

    // A default-constructed File stands for "no copy was made", and the sentence about the copy is
    // then left out.
    if (copy != juce::File())
        text << " A copy of it is in \"" << copy.getFullPathName() << "\".";

    return text;
}

// Returns at once while the box is still open. The null callback means that nothing here learns
// when it is closed.
void showFileErrorBox (juce::Component* editor, const juce::String& fileName, const juce::String& message)
{
    // As for the user's help file: the file's name and "Error", the message, "Ok".
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                      .withTitle (fileName + " Error")
                                      .withMessage (message)
                                      .withButton ("Ok")
                                      .withAssociatedComponent (editor),
                                  nullptr);
}
} // namespace

juce::String SarnivoEditor::describeUnreadableSettings() const
{
    const juce::File file (paramController->getSettingsFilePath());
    return describeUnreadableFile (file, whyUnreadable (file, true), "the user presets it holds are not listed",
                                   "presets and settings are", paramController->getUnreadableSettingsCopy());
}

juce::String SarnivoEditor::describeUnreadableGlobalSettings() const
{
    const auto& globals = sarnivoProcessor.globalParamList;
    const juce::File file (globals.filePath);
    return describeUnreadableFile (file, whyUnreadable (file, true),
                                   "the settings it holds for all " + juce::String (makerName) + " plug-ins are not used",
                                   "settings are", globals.getUnreadableCopy());
}

// The banner goes before the box opens, so the short notice and its details do not stand side by
// side. Setting the flag counts the notice as given for this editor.
void SarnivoEditor::showUnreadableSettingsDetails()
{
    removeBanner();
    settingsNoticeShown = true;
    showFileErrorBox (this, paramController->getSettingsFileName(), describeUnreadableSettings());
}

void SarnivoEditor::showUnreadableGlobalSettingsDetails()
{
    removeBanner();
    globalSettingsNoticeShown = true;
    showFileErrorBox (this, sarnivoProcessor.globalParamList.fileName, describeUnreadableGlobalSettings());
}

// The message says just which control changed; the new value is read from the open dialog.
// Everything with the prefix is claimed, including a stale or unknown message, so that it is not
// tried against the later handlers.
bool SarnivoEditor::handleSettingsAction (const juce::String& message)
{
    if (! message.startsWith ("changeSettings_"))
        return false;

    // The values are read from the open settings dialog; without one the message is stale.
    auto* settings = dynamic_cast<SettingsOverlay*> (currentOverlay);

    // Also taken when another kind of dialog is open, or none: the cast gives null in both cases.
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
        // For example -1 turns into 4294967295 and is limited to 100, 3 is raised to 5, and 60
        // stays. The fraction was cut off before, so 59.9 counts as 59.
        framesPerSecond = (int) juce::jlimit ((uint32_t) minFramesPerSecond, (uint32_t) maxFramesPerSecond, rate);
        // Must follow the assignment above, because the clock is started again at framesPerSecond.
        restartTimerThread();
    }
    else if (message == "changeSettings_sliderMode")
    {
        // The value goes into the list in memory first. The write below is handed the index and no
        // value, so it has to find the new one there.
        setGlobalSetting (GlobalParamList::sliderModeIndex, settings->linearModeButton.getToggleState() ? 1.0 : 0.0);
        writeGlobalSettings ({ GlobalParamList::sliderModeIndex });
    }
    else if (message == "changeSettings_sliderIncrementMode")
    {
        changeSetting ("sliderIncrement", "mode", settings->mouseButtonsPicture.getToggleState() ? "0" : "1");
        // Marks the work as pending; no slider is touched at this point.
        sliderSettingsPending = true;
    }
    else if (message == "changeSettings_mouseSensitivity")
    {
        // The cast drops the fraction of the slider's value, so 549.8 is kept as 549.
        setGlobalSetting (GlobalParamList::mouseSensitivityIndex, (double) (int) settings->dragSensitivitySlider.getValue());
        writeGlobalSettings ({ GlobalParamList::mouseSensitivityIndex });
    }
    else if (message == "changeSettings_checkForUpdate")
    {
        const double on = settings->automaticLookupsToggle.getToggleState() ? 1.0 : 0.0;
        // One toggle drives two settings. Both are set before a single write names them, so they
        // wait for the lock and are stored as one change.
        setGlobalSetting (GlobalParamList::checkForUpdateIndex, on);
        setGlobalSetting (GlobalParamList::showUpdateNotificationsIndex, on);
        writeGlobalSettings ({ GlobalParamList::checkForUpdateIndex, GlobalParamList::showUpdateNotificationsIndex });
    }
    else if (message == "changeSettings_useHighestQualityRendering")
    {
        const bool on = settings->highestQualityToggle.getToggleState();
        // The processor gets the choice at once, whereas the stored "yes" or "no" may have to wait
        // in the queue for the file's lock.
        sarnivoProcessor.alwaysHighestQuality = on;
        changeSetting ("rendering", "always_highest_quality", on ? "yes" : "no");
    }

    return true;
}

// The queued changes return true to be asked again and false when settled, whether made or
// refused. On the last try lockedOut gives false, so a lock that never came is reported like other
// failures. Names are copied out of the dialog into the change, since the dialog may be gone when
// it runs. The function itself returns true for each message it knows, even if its dialog has
// closed.
bool SarnivoEditor::handlePresetDialogAction (const juce::String& message)
{
    // Each change is made through the queue: while another program holds the settings file's
    // lock it waits there, the window drawing on, and is made when the lock comes. A change
    // refused for the lock alone left everything as it was and is asked again.
    const auto lockedOut = [this] (bool lastTry)
    { return ! lastTry && paramController->getParamManager().storeFault == SettingsFileFault::locked; };

    if (message == "addUserPresetOverlay_add")
    {
        auto* add = dynamic_cast<AddUserPresetOverlay*> (currentOverlay);

        if (add == nullptr)
            return true;

        settingsChanges.submit ([this, lockedOut, name = add->presetName] (bool lastTry)
        {
            // Searched inside the change, so each new try looks again instead of reusing an old
            // slot number. The lock covers the search alone and is released before the save.
            int slot = -1;
            {
                const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
                slot = paramController->findFreeUserPresetSlot();
            }

            // Every slot filled since the dialog opened (by another instance or program): the save
            // looks again under the file's lock, and says so when none is free then either.
            if (slot < 0)
                slot = paramController->getParamManager().factoryCount;

            // lockedOut reads storeFault, the outcome left by the latest attempt to store. It must
            // be asked right after the failed save, before another attempt can replace that
            // outcome.
            if (paramController->saveAsUserPreset (slot, name))
                sarnivoProcessor.dispatchAndUpdateHostDisplay();
            else if (lockedOut (lastTry))
                return true;
            else
                reportPresetFileFailure ("Preset not saved");

            return false;
        });

        return true;
    }

    if (message == "overwriteUserPresetOverlay_add")
    {
        auto* overwrite = dynamic_cast<OverwriteUserPresetOverlay*> (currentOverlay);

        if (overwrite == nullptr)
            return true;

        settingsChanges.submit ([this, lockedOut, name = overwrite->presetName] (bool lastTry)
        {
            // Both results live outside the locked block so that the host is told of a new name
            // after the controller's lock has been released.
            bool saved = false;
            bool renamed = false;
            {
                // Held from the checks through the save, so the slot that was checked is the slot
                // that is written. presetReplacedSinceAsked takes the same lock again, which a
                // recursive mutex allows.
                const RecursiveMutex::ScopedLock sl (paramController->getLock());
                const int current = paramController->getParamManager().currentSlot.load();

                // A factory preset selected meanwhile (by the host, say) is never renamed or saved
                // over, nor another instance's preset that took the place of the one the dialog named.
                if (current < paramController->getParamManager().factoryCount || presetReplacedSinceAsked ("Preset not saved"))
                    return false;

                // A new name stays only when the preset is saved under it.
                const auto oldName = paramController->getPresetName (current);
                saved = paramController->overwriteUserPreset (current, name);
                // Saving "Pad" as "Pad 2" sets this and updates the host's display; saving it
                // again as "Pad" does not. A failed save leaves it false.
                renamed = saved && paramController->getPresetName (current) != oldName;
            }

            if (! saved && lockedOut (lastTry))
                return true;

            if (! saved)
                reportPresetFileFailure ("Preset not saved");

            if (renamed)
                sarnivoProcessor.dispatchAndUpdateHostDisplay();

            return false;
        });

        return true;
    }

    if (message == "deleteUserPresetOverlay_delete")
    {
        auto* remove = dynamic_cast<DeleteUserPresetOverlay*> (currentOverlay);

        if (remove == nullptr)
            return true;

        settingsChanges.submit ([this, lockedOut, name = remove->presetName] (bool lastTry)
        {
            // The user agreed to delete the preset the question named; one selected since (by the
            // host, another editor or a paste) is not deleted in its place.
            {
                // deleteUserPreset takes no slot or name, so the checks and the deletion have to
                // share one hold of the lock. Otherwise another preset could become current in
                // between.
                const RecursiveMutex::ScopedLock sl (paramController->getLock());
                const auto& manager = paramController->getParamManager();

                // The replacement check comes first because it tells the user why nothing
                // happened. A differing name or a factory slot then ends the change without a
                // banner.
                if (presetReplacedSinceAsked ("Preset not deleted") || getCurrentPresetName() != name
                    || manager.currentSlot < manager.factoryCount)
                    return false;

                if (! paramController->deleteUserPreset())
                {
                    if (lockedOut (lastTry))
                        return true;

                    reportPresetFileFailure ("Preset not deleted");
                    return false;
                }
            }

            // Reached after a deletion that went through, with the controller's lock already
            // released; the refused and postponed cases have returned above.
            sarnivoProcessor.notifyHostOfChangedParameters();
            sarnivoProcessor.dispatchAndUpdateHostDisplay();
            return false;
        });

        return true;
    }

    if (message == "revertDefaultPresetOverlay_revert")
    {
        // This message carries no choice that must be read from a dialog, so no overlay is looked
        // up and nothing but the editor and the lock test is captured.
        settingsChanges.submit ([this, lockedOut] (bool lastTry)
        {
            if (paramController->revertFactoryPreset())
                sarnivoProcessor.notifyHostOfChangedParameters();
            else if (lockedOut (lastTry))
                return true;
            else
                reportPresetFileFailure ("Default preset not reverted");

            return false;
        });

        return true;
    }

    if (message == "overwriteDefaultPresetOverlay_overwrite")
    {
        settingsChanges.submit ([this, lockedOut] (bool lastTry)
        {
            // Success ends the change without a call to the host, unlike the revert above. The
            // lock test and the banner are for failures.
            if (paramController->overwriteFactoryPreset())
                return false;

            if (lockedOut (lastTry))
                return true;

            reportPresetFileFailure ("Preset not saved");
            return false;
        });

        return true;
    }

    return false;
}

// The texts are copied into the change because it may run long after this call has returned. The
// last try uses the plain setSetting and returns false whatever came of it, so the entry leaves
// the queue.
void SarnivoEditor::changeSetting (const juce::String& section, const juce::String& key, const juce::String& value)
{
    // A refusal for the lock alone is asked again; any other is told at the next refresh.
    settingsChanges.submit ([this, section, key, value] (bool lastTry)
    {
        if (lastTry)
        {
            paramController->setSetting (section, key, value);
            return false;
        }

        // The result goes straight to the queue, where true means that the change is to be asked
        // again.
        return paramController->setSettingUnlessLocked (section, key, value);
    });
}

// Gives a fragment without a full stop, to be set between "Preset not saved: " and ". Nothing has
// been changed." The file itself is looked at for the unreadable case alone. The switch has no
// default, so a compiler can warn of a fault added later; until it gets its own text, it falls
// through to the general wording at the end.
juce::String SarnivoEditor::whyNotSaved (SettingsFileFault fault, const juce::String& fileName, const juce::File& file)
{
    const auto quoted = "\"" + fileName + "\"";

    switch (fault)
    {
        case SettingsFileFault::tooLarge: return quoted + " would grow past the " + maxSettingsFileText() + " it may hold";
        case SettingsFileFault::unreadable: return quoted + " " + whyUnreadable (file, false);
        case SettingsFileFault::locked:
            return quoted + " stayed locked by another program for " + juce::String (settingsFileLockTimeoutMs / 1000) + " seconds";
        case SettingsFileFault::lockUnusable:
            return quoted + " could not be locked (\"" + fileName + ".lock\" beside it cannot be used)";
        case SettingsFileFault::noFreeSlot: return "every user preset slot in " + quoted + " is taken";
        case SettingsFileFault::changedElsewhere: return "another instance changed or deleted it meanwhile; the preset list is up to date now";
        case SettingsFileFault::none:
        case SettingsFileFault::notWritten: break;
    }

    return quoted + " could not be written";
}

// Takes its reason from storeFault, so it has to be called before another attempt to store changes
// that. The timeout of 0 keeps the banner until it is closed.
void SarnivoEditor::reportPresetFileFailure (const juce::String& whatFailed)
{
    const auto fault = paramController->getParamManager().storeFault;
    const bool unreadable = fault == SettingsFileFault::unreadable;
    const auto reason = whyNotSaved (fault, paramController->getSettingsFileName(), juce::File (paramController->getSettingsFilePath()));

    // This notice stands for the one of the unreadable file, with the same details behind it.
    settingsNoticeShown = settingsNoticeShown || unreadable;
    // With an unreadable file a click sends "settingsFileBanner_details", which
    // actionListenerCallback turns into the details box. For the other faults the action is empty
    // and the text offers no click.
    showInfoBanner (juce::Colour (0xffff0000),
                    whatFailed + ": " + reason + ". Nothing has been changed." + (unreadable ? " Click here for details." : ""),
                    unreadable ? "settingsFileBanner_details" : juce::String(), 0, false);
}

// Slot and name are read under one hold of the lock, so they belong to the same preset.
// presetReplacedSinceAsked compares against this pair, which must therefore be taken before the
// dialog's answer can arrive.
void SarnivoEditor::rememberPresetAskedAbout()
{
    const RecursiveMutex::ScopedLock sl (paramController->getLock());
    presetSlotAsked = paramController->getParamManager().currentSlot.load();
    presetNameAsked = getCurrentPresetName();
}

bool SarnivoEditor::presetReplacedSinceAsked (const juce::String& whatFailed)
{
    const RecursiveMutex::ScopedLock sl (paramController->getLock());

    // Say slot 12 held "Pad" when the dialog opened. If slot 12 is still current but now holds
    // "Bass", the preset was replaced and the user is told. If slot 14 is current, this returns
    // false: that is another selection, not a replacement, and judging it is left to the caller.
    if (paramController->getParamManager().currentSlot.load() != presetSlotAsked || getCurrentPresetName() == presetNameAsked)
        return false;

    const auto reason = whyNotSaved (SettingsFileFault::changedElsewhere, paramController->getSettingsFileName(), juce::File (paramController->getSettingsFilePath()));
    showInfoBanner (juce::Colour (0xffff0000), whatFailed + ": " + reason + ". Nothing has been changed.", {}, 0, false);
    return true;
}

// Callers pass the plain value, such as 1.0 for on; the setting converts it by its own scale
// before taking it. This changes the list in memory, and writeGlobalSettings has to follow for the
// file to get it.
void SarnivoEditor::setGlobalSetting (int index, double plainValue)
{
    auto& setting = sarnivoProcessor.globalParamList.getParameter (index);
    setting.setNormalisedValue (true, 0xffff, setting.convertToNormalised (plainValue));
}

// The change carries a copy of the indexes but not the values, so a write that had to wait stores
// what the list holds when it runs. The last try and the return values work as in changeSetting.
void SarnivoEditor::writeGlobalSettings (const std::vector<int>& indices)
{
    // A file that cannot be read is not written, and the refresh tells of it; so it does of a
    // write that failed.
    settingsChanges.submit ([this, indices] (bool lastTry)
    {
        auto& globals = sarnivoProcessor.globalParamList;

        if (lastTry)
        {
            globals.writeSettings (indices);
            return false;
        }

        return globals.writeSettingsUnlessLocked (indices);
    });
}

//==============================================================================
void SarnivoEditor::removeBanner()
{
    // Callers need not ask whether a banner is up. One that exists is taken out of the editor and
    // loses its look before it is deleted.
    if (banner == nullptr)
        return;

    removeChildComponent (banner.get());
    banner->setLookAndFeel (nullptr);
    banner.reset();
}

juce::Rectangle<int> SarnivoEditor::bannerArea() const
{
    const juce::Rectangle<int> bar (0, 0, getWidth(), topBarHeight);

    // An editor that is not on the screen has no display area to compare with, so the whole bar is
    // used.
    if (! isShowing())
        return bar;

    // The display's area in the editor's coordinates; a bar too narrow on it to hold a notice
    // (the window almost off the screen) keeps its whole width.
    const auto onScreen = getLocalArea (nullptr, getParentMonitorArea()).getIntersection (bar);
    // With a bar 900 wide, 400 visible pixels reach the third of 300 and the banner takes the
    // visible part; with 250 it keeps all 900. A bar cut off in height also keeps its full area.
    return onScreen.getHeight() == bar.getHeight() && onScreen.getWidth() >= bar.getWidth() / 3 ? onScreen : bar;
}

void SarnivoEditor::showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& action,
                                    int timeoutMs, bool closeOnPrepare)
{
    // A change made as the editor closes that failed: nobody would see the notice here.
    if (closing)
    {
        // Notices meant to stay until closed are handed on to the next editor. A timed one, such
        // as the 4 second "Address copied", is dropped.
        if (timeoutMs == 0)
            sarnivoProcessor.leaveNoticeForNextEditor ({ colour.getARGB(), text, action });

        return;
    }

    auto newBanner = std::make_unique<InfoBanner> (colour, text, action, timeoutMs);
    newBanner->setBounds (bannerArea());

    // Done after the new banner has been built, so text or action may refer to strings the old
    // banner owns.
    removeBanner();

    banner = std::move (newBanner);
    // The two listeners have separate jobs: a change message asks for the banner to be closed,
    // while an action message reports a click and carries the action text.
    banner->addChangeListener (this);
    banner->addActionListener (this);
    bannerFlag = closeOnPrepare;
    // Noted now, because the queue may have finished its waiting changes by the time this banner
    // is closed.
    bannerAwaitsClose = settingsChanges.isMakingWaitedChanges();

    banner->setScale (uiScale);
    // setBounds above ran before the banner knew its scale, so its contents are laid out once
    // more.
    banner->resized();
    addAndMakeVisible (banner.get());
    // False leaves the keyboard focus where it is, so a notice does not interrupt typing.
    banner->toFront (false);
}

void SarnivoEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // removeBanner deletes the object source points to, so source must not be used after this
    // branch.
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
    // A second request during a running lookup is dropped, not queued; the running one still ends
    // in urlLoaded or urlFailed.
    if (asyncUrl.isThreadRunning())
        return;

    asyncUrl.start (makerAddresses::versionQuery (*paramController, productDisplayName), AsyncUrl::textMode);
}

void SarnivoEditor::refreshUpdateState()
{
    juce::String stored;
    paramController->getSetting ("last_update_check", "version", {}, stored);

    const auto& running = sarnivoProcessor.processorVersion;
    // These defaults stand when nothing is stored or no part differs: the running version is the
    // latest and there is no update.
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
    // Checked first, so the pattern never runs on a long reply. "2.1.10" passes both tests,
    // whereas "v2.0", "1.", "1.2.3.4.5" and an empty text fail the pattern.
    if (text.length() > 32)
        return false;

    static const std::regex versionPattern ("^[0-9]+(\\.[0-9]+){0,3}$");
    return std::regex_match (text.toStdString(), versionPattern);
}

// status appears in the last line alone; the other failures explain themselves, which is why
// urlLoaded can pass an empty one.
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
    // Looked up when the reply arrives, since the dialog may have been opened or closed during the
    // lookup. Without it the reply is still evaluated, just not shown.
    auto* settings = dynamic_cast<SettingsOverlay*> (currentOverlay);
    // A line end after the number is common server output; it is not part of the version.
    const auto text = reply.trim();

    // The server does not know the product: no newer version is known.
    if (text.isEmpty() || text.startsWith ("Unknown"))
    {
        // Clears the flag in memory and leaves the stored version as it was.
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

    // Has to come before refreshUpdateState, which reads the version back from the settings
    // instead of being handed it.
    paramController->setSetting ("last_update_check", "version", text);
    paramController->setSetting ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis()));
    refreshUpdateState();

    if (settings != nullptr)
        settings->refreshUpdateStatus ({});
}

void SarnivoEditor::urlFailed (AsyncUrl* source, const juce::String& status)
{
    // Without an open settings dialog a failed lookup passes silently. A null source is described
    // by its status text, as an HTTP error.
    if (auto* settings = dynamic_cast<SettingsOverlay*> (currentOverlay))
        settings->refreshUpdateStatus (describeFailure (source != nullptr ? source->getFailure() : AsyncUrl::Failure::status, status));
}

// checkForUpdate starts its lookup in text mode, so this editor has no use for a picture.
void SarnivoEditor::imageLoaded (AsyncUrl*, const juce::Image&) {}
