// The top-bar buttons of the base editor: undo, presets, A/B, hover help, settings, product page.

#include "ui/frame/SarnivoEditor.h"

#include "core/GlobalParamList.h"
#include "core/MakerDataFolder.h"
#include "core/NumberText.h"
#include "core/ProductIdentity.h"
#include "core/SarnivoAudioProcessor.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/frame/MakerAddresses.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/SettingsOverlay.h"


namespace
{
// Fixed when this file is compiled, so the text changes only when this file is compiled again.
const char* const buildDate = __DATE__ ", " __TIME__;

const char* const credits = "Ferrowin is designed and programmed by the Sarnivo team. Thanks to our beta testers "
                            "for their ears, their patience and their many reports.";

const char* const notice = "Ferrowin is free software under the GNU General Public License, version 3 or later.";

#if JUCE_INTEL && JUCE_64BIT
// Exactly one of these branches is compiled. The processor family is tested together with the
// 64-bit flag before it is tested alone, since the plain family test would also match a 64-bit
// build. The leading space lets the text follow the format word directly.
const char* const architecture = " 64bit (x86-64)";
#elif JUCE_INTEL
const char* const architecture = " 32bit (x86)";
#elif JUCE_ARM && JUCE_64BIT
const char* const architecture = " 64bit (ARM64)";
#elif JUCE_ARM
const char* const architecture = " 32bit (ARM)";
#elif JUCE_64BIT
const char* const architecture = " 64bit";
#else
const char* const architecture = " 32bit";
#endif
} // namespace

// Finds the pressed button by its address, so at most one branch runs and a button not named here
// does nothing. Preset steps, undo and redo report whether anything changed; the A/B branches tell
// the host in every case.
void SarnivoEditor::buttonClicked (juce::Button* button)
{
    // After operations that change many values, the host hears of each and re-reads the rest.
    const auto tellHost = [this] (bool changed) {
        // An undo with nothing to take back, or a preset step with nowhere to go, returns false
        // and the host hears nothing.
        if (changed)
        {
            sarnivoProcessor.notifyHostOfChangedParameters();
            sarnivoProcessor.dispatchAndUpdateHostDisplay();
        }
    };

    if (button == &undoButton)
        tellHost (paramController->undo());
    else if (button == &redoButton)
        tellHost (paramController->redo());
    else if (button == &previousPresetButton)
        tellHost (paramController->selectPreviousPreset());
    else if (button == &nextPresetButton)
        tellHost (paramController->selectNextPreset());
    else if (button == &stateAButton)
    {
        // The button shows the state in use and pressing it leaves that state: refreshTopBar shows
        // stateAButton only while B is not active, so a click on it selects B. stateBButton works
        // the other way round.
        paramController->selectB();
        sarnivoProcessor.notifyHostOfChangedParameters();
    }
    else if (button == &stateBButton)
    {
        paramController->selectA();
        sarnivoProcessor.notifyHostOfChangedParameters();
    }
    else if (button == &copyAToBButton)
    {
        paramController->copyAToB();
        sarnivoProcessor.notifyHostOfChangedParameters();
    }
    else if (button == &copyBToAButton)
    {
        paramController->copyBToA();
        sarnivoProcessor.notifyHostOfChangedParameters();
    }
    else if (button == &helpButton)
        setHelpMode (helpButton.getToggleState());
    else if (button == &settingsButton)
        openSettingsDialog();
    else if (button == &productPageButton)
        openProductPage();
}

void SarnivoEditor::openProductPage()
{
    openLink (makerAddresses::productPage (*paramController));
}

// Ends quietly in two cases: the link opened, or it is of a kind that may not be opened. Only an
// allowed address that failed to open reaches the banner.
void SarnivoEditor::openLink (const juce::String& address)
{
    // An address that is not a web page or a mail link is never offered either.
    if (openExternalLink (address) || ! isOpenableLink (address))
        return;

    // Kept in a member because the banner is given only the name of its action, not the address as
    // a separate value.
    unopenedLink = address;
    showInfoBanner (juce::Colour (0xffffa500), "No web browser opened. Click to copy the address: " + address,
                    "unopenedLink_copy", 0, false);
}

//==============================================================================
void SarnivoEditor::removeHelpOverlay()
{
    // Without an overlay the tooltip window is left as it is, so calling this twice does no harm.
    if (helpOverlay == nullptr)
        return;

    // Taken out of the editor before it is destroyed, and only then do the ordinary tooltips come
    // back.
    removeChildComponent (helpOverlay.get());
    helpOverlay.reset();
    tooltipWindow.setEnabled (true);
}

// Switches the hover help on or off. Switching it on while it is already shown replaces the
// overlay with a new one, so at most one exists.
void SarnivoEditor::setHelpMode (bool on)
{
    if (! on)
    {
        removeHelpOverlay();
        return;
    }

    // The layer reads the help texts itself; a broken user file is reported there, and the
    // built-in texts are used all the same.
    auto overlay = std::make_unique<DynamicHelpOverlay>();

    // The new overlay gets its areas and scale while the old one, if there is one, is still in
    // place.
    registerHelpAreas (overlay.get());
    overlay->setScale (uiScale);
    removeHelpOverlay();

    // The member takes ownership; addAndMakeVisible below only links the component and does not
    // own it.
    helpOverlay = std::move (overlay);
    helpOverlay->addChangeListener (this);
    helpOverlay->addActionListener (this);
    helpOverlay->setScale (uiScale);
    helpOverlay->setBounds (0, 0, getWidth(), getHeight());
    addAndMakeVisible (helpOverlay.get());
    helpOverlay->toFront (false);

    // Must follow removeHelpOverlay, which enables the tooltips again when it removes an older
    // overlay. The hideTip call clears a tip that is already on the screen.
    tooltipWindow.setEnabled (false);
    tooltipWindow.hideTip();
}

//==============================================================================
juce::String SarnivoEditor::getFormatWord (juce::AudioProcessor::WrapperType wrapper)
{
    // Each word starts with a space so that it joins the architecture text, as in " VST3" and "
    // 64bit (ARM64)". An unlisted wrapper gives an empty string, and the line then names the
    // architecture alone.
    switch (wrapper)
    {
        case juce::AudioProcessor::wrapperType_VST: return " VST2";
        case juce::AudioProcessor::wrapperType_VST3: return " VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return " AU";
        case juce::AudioProcessor::wrapperType_AAX: return " AAX";
        case juce::AudioProcessor::wrapperType_LV2: return " LV2";
        case juce::AudioProcessor::wrapperType_Standalone: return " Standalone";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return " AUv3";
        case juce::AudioProcessor::wrapperType_Unity: return " Unity";
        default: return {};
    }
}

juce::String SarnivoEditor::buildAboutText (const juce::String& version, juce::AudioProcessor::WrapperType wrapper)
{
    juce::String text;
    text << "Version: " << version << "\n";
    text << "Build date: " << buildDate << "\n";
    text << "Format: " << getFormatWord (wrapper) << architecture << "\n\n";
    text << credits << "\n\n";
    text << notice;
    return text;
}

juce::String SarnivoEditor::buildProcessingText (int latencySamples, double sampleRate)
{
    // The guard avoids a division by zero before a sample rate is known and gives 0 ms for no
    // latency. For example, 512 samples at 48000 Hz are 512 * (1000 / 48000), about 10.667 ms.
    const double milliseconds = latencySamples >= 1 && sampleRate > 0.0 ? latencySamples * (1000.0 / sampleRate) : 0.0;

    // At most six significant digits, no decimal point for whole rates.
    return "Plugin Latency: " + juce::String (latencySamples) + " samples (" + NumberText::formatFixed (milliseconds, 3)
         + " ms)" + "\n\n" + "I/O Sample-Rate: " + NumberText::formatGeneral (sampleRate, 6) + " Hz";
}

// Gathers the current values first, then fills the overlay's controls from them, and shows it
// last, so it never appears half filled.
void SarnivoEditor::openSettingsDialog()
{
    const int incrementMode = readIncrementMode();
    // While a latency change is waiting, the new value is shown instead of the one last announced
    // to the host. The flag is only read here; followLatencyChange clears it and acts on it at a
    // later refresh.
    const int latency = sarnivoProcessor.latencyChanged.load() ? sarnivoProcessor.reportedLatency.load()
                                                               : sarnivoProcessor.getAnnouncedLatency();
    const auto wrapper = getHostWrapperType();

    auto settings = std::make_unique<SettingsOverlay> ("SETTINGS", (int) wrapper, paramController, this);

    auto& globals = sarnivoProcessor.globalParamList;
    const int sliderMode = globals.getParameter (GlobalParamList::sliderModeIndex).getIntValue();
    const int sensitivity = globals.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue();
    const bool checkForUpdates = globals.getParameter (GlobalParamList::checkForUpdateIndex).getIntValue() != 0;
    const double sampleRate = sarnivoProcessor.preparedSampleRate.load();

    // Filling in the controls must not look like a user's click, which would send the same values
    // back through their listeners.
    const auto quiet = juce::dontSendNotification;

    // Any other stored mode leaves both buttons as the overlay created them.
    if (sliderMode == 0 || sliderMode == 1)
    {
        settings->velocityModeButton.setToggleState (sliderMode == 0, quiet);
        settings->linearModeButton.setToggleState (sliderMode == 1, quiet);
    }

    // Exact comparison works because 1.0, 1.25 and 1.5 have exact float values. At any other scale
    // all three buttons are off.
    settings->scale100Button.setToggleState (uiScale == 1.0f, quiet);
    settings->scale125Button.setToggleState (uiScale == 1.25f, quiet);
    settings->scale150Button.setToggleState (uiScale == 1.5f, quiet);
    // The picture and the invert toggle are always opposites: mode 0 selects the picture, any
    // other mode the toggle. An empty setting text reads as 0.
    settings->mouseButtonsPicture.setToggleState (incrementMode == 0, quiet);
    settings->invertMouseButtonsToggle.setToggleState (incrementMode != 0, quiet);
    settings->dragSensitivitySlider.setValue (sensitivity, quiet);
    settings->automaticLookupsToggle.setToggleState (checkForUpdates, quiet);
    settings->highestQualityToggle.setToggleState (sarnivoProcessor.alwaysHighestQuality.load(), quiet);

    juce::String legacyPluginId ("0");
    paramController->getSetting ("on_load", "AAX_useLegacyPluginID", {}, legacyPluginId);
    // Only the exact text "1" switches this on.
    settings->legacyPluginIdToggle.setToggleState (legacyPluginId == "1", quiet);
    settings->latencySamples = latency;
    settings->sampleRate = sampleRate;

    settings->aboutText.setText (buildAboutText (sarnivoProcessor.processorVersion, wrapper), false);
    settings->processingInfoText.setText (buildProcessingText (latency, sampleRate), false);

    // The flag first: the status text reads it.
    refreshUpdateState();
    settings->refreshUpdateStatus ({});

    // Ownership leaves the unique_ptr here, so the overlay must not be used through settings
    // afterwards.
    showOverlay (settings.release());
}
