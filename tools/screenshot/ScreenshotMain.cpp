// Opens the product editor in a window of its own, as a host would, and writes a PNG of it: the
// editor's own picture, or with --root the whole screen (dialogs and menus are windows of their
// own). Run under a virtual display; scripts/screenshot builds and starts it.

#include "core/MakerDataFolder.h"
#include "core/PluginFactory.h"
#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessor.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "analysis/FrequencyGrids.h"
#include "analysis/ReferenceFile.h"
#include "support/NoisePlayer.h"
#include "support/Screenshots.h"
#include "support/StreamedAudio.h"
#include "support/TestEnvironment.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/frame/PlotLayer.h"
#include "ui/frame/PresetComboBox.h"
#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"
#include "ui/frame/SarnivoEditor.h"
#include "ui/overlays/LocalDataDesktop.h"
#include "ui/overlays/PresetOverlays.h"
#include "ui/overlays/SettingsOverlay.h"
#include "ui/overlays/SettingsPages.h"
#include "ui/overlays/WindowOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace
{
const char* const usage =
    "ferrowin_screenshot [--scale 1.0|1.25|1.5] [--param id=value ...] [--wait-ms N] [--root]\n"
    "                    [--window-at x,y] [--action name ...] --out file.png\n";

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Options
{
    juce::String scale;
    juce::StringPairArray parameters;
    juce::StringArray parameterOrder;
    juce::StringArray actions;
    int waitMs = 1500;
    juce::Point<int> windowAt; // the editor window's top-left corner on the screen
    bool root = false;
    bool help = false;
    juce::File out;
};

/** A framed dialog with nothing in it, sized to the window geometry of its scale. */
class EmptyDialog : public WindowOverlay
{
public:
    EmptyDialog() : WindowOverlay ("Empty dialog") {}

    void setScale (float newScale) override
    {
        WindowOverlay::setScale (newScale);
        resized();
        setSize (windowWidth + borderWidth, windowHeight);
    }
};

/** A display of the editor's kind over the editor's content: an analyser spectrum as a filled
    area and an equaliser curve with an accent band, each of 400 points. */
class DemoPlot : public juce::Component
{
public:
    explicit DemoPlot (float scaleToUse) : scale (scaleToUse)
    {
        for (size_t i = 0; i < points; ++i)
        {
            const double f = 10.0 * std::pow (4400.0, (double) i / (double) (points - 1));
            const double octave = std::log2 (f / 1000.0);
            frequencies[i] = f;
            curve[i] = 5.0 / (1.0 + std::pow (100.0 / f, 2.0)) - 4.0 / (1.0 + std::pow (f / 120.0, 2.0))
                     - 3.5 * std::exp (-std::pow (std::log2 (f / 900.0) / 0.6, 2.0)) + 2.0 / (1.0 + std::pow (8000.0 / f, 4.0));
            spectrum[i] = -14.0 - 3.0 * octave + 6.0 * std::exp (-std::pow (std::log2 (f / 60.0), 2.0))
                        + 2.0 * std::sin (f / 37.0) * std::exp (-f / 3000.0) - (f > 16000.0 ? (f - 16000.0) / 1000.0 : 0.0);
        }

        plot.addLayer (&spectrumLayer);
        plot.addLayer (&curveLayer);
        addAndMakeVisible (plot);

        spectrumLayer.setRange (-48.0f, 48.0f, 10.0f, 44000.0f);
        curveLayer.setRange (-18.0f, 18.0f, 10.0f, 44000.0f);

        for (auto* layer : { &spectrumLayer, &curveLayer })
        {
            layer->setNegateY (false);
            layer->setInterpolation (4, true);
        }

        spectrumLayer.setStroke (true, 1.0f * scale, juce::Colour (0x66a0c8ff));
        spectrumLayer.setFill (true, juce::Colour (0x3370a0ff));
        curveLayer.setStroke (true, 1.8f * scale, juce::Colour (0xffe8eef4));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff080b10));
        g.setColour (juce::Colour (0x18ffffff));

        for (double f : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            const auto x = (float) (std::log (f / 10.0) / std::log (4400.0) * getWidth());
            g.drawVerticalLine ((int) x, 0.0f, (float) getHeight());
        }

        for (int dB = -12; dB <= 12; dB += 6)
            g.drawHorizontalLine ((int) (getHeight() / 2.0f - dB * getHeight() / 36.0f), 0.0f, (float) getWidth());
    }

    void resized() override
    {
        plot.setBounds (getLocalBounds());
        const int w = getWidth();

        for (auto* layer : { &spectrumLayer, &curveLayer })
        {
            layer->setMargins ((int) (50.5f * scale), (int) (70.5f * scale), 0, 0);
        }

        curveLayer.setAccent (juce::Colour (0xffffa040), w * 2 / 5, w / 3, (int) (30.5f * scale), (int) (30.5f * scale));
        spectrumLayer.setPoints (frequencies.data(), spectrum.data(), (int) points);
        curveLayer.setPoints (frequencies.data(), curve.data(), (int) points);
        spectrumLayer.update (true);
        curveLayer.update (true);
    }

private:
    static constexpr size_t points = 400;
    float scale;
    std::array<double, points> frequencies {}, curve {}, spectrum {};
    Plot plot;
    PlotLayer spectrumLayer, curveLayer;
};

/** What the actions added to the editor; deleted before the editor. */
std::vector<std::unique_ptr<juce::Component>> addedComponents;

/** The file chooser an action opened; deleted before the editor. */
std::unique_ptr<juce::FileChooser> openChooser;

/** A file chooser as the reference panel opens one: the framework's own dialog where the desktop
    offers none. */
bool openFileChooser (juce::AudioProcessorEditor&)
{
    openChooser = std::make_unique<juce::FileChooser> ("Select a reference audio file", testenv::homeFolder(), "*.wav;*.aiff;*.flac", true);
    openChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [] (const juce::FileChooser&) {});
    return true;
}

/** A right click in the middle of the editor's content, as the framework delivers it. */
bool openContextMenu (juce::AudioProcessorEditor& editor)
{
    auto* base = dynamic_cast<SarnivoEditor*> (&editor);

    if (base == nullptr)
        return false;

    const juce::Point<float> at ((float) editor.getWidth() / 3.0f, (float) editor.getHeight() / 3.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), at,
                                  juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &editor, &editor, now, at, now, 1, false);
    base->mouseDown (click);
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

/** A right click on the product editor's display, at a fraction of its width (0: the scale strip),
    as the framework delivers it; the menu opens as a window of its own. */
bool popupClickOnDisplay (juce::AudioProcessorEditor& editor, float across)
{
    auto* product = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (&editor);

    if (product == nullptr || ! product->magnitudeDisplay.isShowing())
        return false;

    // A menu closes when no window of the process has the focus.
    if (auto* peer = editor.getPeer())
        peer->grabFocus();

    auto& display = product->magnitudeDisplay;
    const juce::Point<float> at (juce::jmax (4.0f, across * (float) display.getWidth()), (float) display.getHeight() / 3.0f);
    const auto now = juce::Time::getCurrentTime();
    display.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &display, &display, now, at, now, 1, false));
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

/** A right click on the top bar's preset box: its preset menu, with the user presets on. */
bool openPresetMenu (juce::AudioProcessorEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<PresetComboBox*> (child))
        {
            box->presetManagementEnabled = true;
            const juce::Point<float> at (10.0f, 10.0f);
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), at,
                                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, box, box, now, at, now, 1, false);
            box->mouseDown (click);
            return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
        }

    return false;
}

/** A message box as the system shows one, over the editor, drawn by the default look. */
bool openAlertWindow (juce::AudioProcessorEditor& editor)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Import Local Data",
                                            "Failed to unzip the provided file.", "Ok", &editor);
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

/** Help mode on (the top bar's help button, the one showing the question mark), the window
    focused and the pointer resting on a control of the product editor, picked by pick; the
    help layer's clock then shows the control's tip during the wait. */
using ControlPick = std::function<juce::Component& (SarnivoTemplateAudioProcessorEditor&)>;

bool restOnControlWithHelp (juce::AudioProcessorEditor& editor, const ControlPick& pick)
{
    auto* product = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (&editor);

    if (product == nullptr)
        return false;

    bool clicked = false;

    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == juce::String::charToString ((juce::juce_wchar) 0xf128))
            {
                button->triggerClick();
                clicked = true;
            }

    if (! clicked)
        return false;

    if (auto* peer = editor.getPeer())
        peer->grabFocus();

    auto& control = pick (*product);
    juce::Desktop::setMousePosition (control.getScreenBounds().getCentre());
    return true;
}

/** Things done to the editor once it is open, by name (--action), before the wait: opening a
    dialog or a menu, choosing a page. Each returns false when it could not be done. */
using Action = std::function<bool (juce::AudioProcessorEditor&)>;

/** The smart panel opened, then something done to it once the window has taken the panel's size
    (what is shown before that ends up under the window). Needs a wait of over 800 ms. */
Action withPanelOpen (std::function<void (SarnivoTemplateAudioProcessorEditor&)> then)
{
    return [then] (juce::AudioProcessorEditor& editor)
    {
        auto* product = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (&editor);

        if (product == nullptr)
            return false;

        if (! product->smartActionPanel.isVisible())
            product->buttonClicked (&product->smartOpsButton);

        juce::Component::SafePointer<SarnivoTemplateAudioProcessorEditor> safe (product);
        juce::Timer::callAfterDelay (800, [safe, then]
                                     {
                                         if (safe != nullptr)
                                             then (*safe);
                                     });
        return product->smartActionPanel.isVisible();
    };
}

/** Help mode on with the pointer resting on one of the open panel's controls. */
Action restOnPanelControlWithHelp (std::function<juce::Component& (SmartActionComponent&)> pick)
{
    return withPanelOpen ([pick] (SarnivoTemplateAudioProcessorEditor& e)
                          { restOnControlWithHelp (e, [pick] (SarnivoTemplateAudioProcessorEditor& p) -> juce::Component& { return pick (p.smartActionPanel); }); });
}

/** Chooses a menu item that opens a dialog, as the editor's menus deliver it. */
Action dialogFromMenu (int menuId)
{
    return [menuId] (juce::AudioProcessorEditor& editor)
    {
        auto* base = dynamic_cast<SarnivoEditor*> (&editor);

        if (base == nullptr)
            return false;

        base->handleMenuResult (menuId);
        return base->getDialog() != nullptr;
    };
}

/** Shows a dialog made on the spot, as the editor's own handlers do. */
Action dialogShown (std::function<AbstractOverlay*()> make)
{
    return [make] (juce::AudioProcessorEditor& editor)
    {
        auto* base = dynamic_cast<SarnivoEditor*> (&editor);

        if (base == nullptr)
            return false;

        base->showOverlay (make());
        return base->getDialog() != nullptr;
    };
}

/** As dialogFromMenu, with a user preset of a long name made current first. */
Action userPresetDialogFromMenu (int menuId)
{
    return [menuId] (juce::AudioProcessorEditor& editor)
    {
        auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());

        if (processor == nullptr)
            return false;

        auto& controller = processor->paramController;
        const auto slot = controller.findFreeUserPresetSlot();

        if (slot < 0 || ! controller.saveAsUserPreset (slot, "Warm Vocal Bright Air Sparkle"))
            return false;

        return dialogFromMenu (menuId) (editor);
    };
}

/** Opens the settings dialog from the top bar's settings button (the one showing the gear glyph). */
bool clickSettingsButton (juce::AudioProcessorEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText() == juce::String::charToString ((juce::juce_wchar) 0xf013))
            {
                button->triggerClick();
                return true;
            }

    return false;
}

/** The settings dialog opened on one page, as it opens when that page was shown last. */
Action settingsPage (int page)
{
    return [page] (juce::AudioProcessorEditor& editor)
    {
        SettingsOverlay::lastSelectedPage = page;
        return clickSettingsButton (editor);
    };
}

/** "settings-sliders", "settings-local-data", ...: one action per page of the settings dialog. */
void addSettingsPageActions (std::map<juce::String, Action>& table)
{
    for (int page = 0; page < (int) settingsPageNames.size(); ++page)
        table.emplace ("settings-" + juce::String (settingsPageNames[(size_t) page]).toLowerCase().replace (" ", "-"),
                       settingsPage (page));
}

/** The settings dialog on its page "Local Data", then one of its buttons clicked once the dialog's
    window is up: what the button shows appears over the dialog. */
Action localDataButton (std::function<juce::Button& (SettingsOverlay&)> pick)
{
    return [pick] (juce::AudioProcessorEditor& editor)
    {
        if (! settingsPage (SettingsOverlay::localDataPage) (editor))
            return false;

        juce::Component::SafePointer<juce::AudioProcessorEditor> safe (&editor);
        juce::Timer::callAfterDelay (500,
                                     [safe, pick]
                                     {
                                         auto* base = dynamic_cast<SarnivoEditor*> (safe.getComponent());

                                         if (auto* dialog = base != nullptr ? dynamic_cast<SettingsOverlay*> (base->getCurrentOverlay()) : nullptr)
                                             pick (*dialog).triggerClick();
                                         else
                                             std::cerr << "ferrowin_screenshot: no settings dialog\n";
                                     });
        return true;
    };
}

/** "Import Zip" with a file that is no package chosen: the import's refusal. */
bool refusedImport (juce::AudioProcessorEditor& editor)
{
    const auto file = testenv::homeFolder().getChildFile ("Desktop").getChildFile ("notes.zip");

    if (! file.getParentDirectory().createDirectory().wasOk() || ! file.replaceWithText ("not a package"))
        return false;

    LocalDataDesktop::fileAsker = [file] (bool, std::function<void (const juce::File&)> chosen) { chosen (file); };
    return localDataButton ([] (SettingsOverlay& dialog) -> juce::Button& { return dialog.importZipButton; }) (editor);
}

/** A settings file cut short, as the processor finds it when it reads the stored presets: the
    next refresh shows the notice; with details, the box behind it as a click opens it. */
Action unreadableSettings (bool details)
{
    return [details] (juce::AudioProcessorEditor& editor)
    {
        auto* base = dynamic_cast<SarnivoEditor*> (&editor);
        auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());
        const juce::File file (getMakerDataFile ("Ferrowin.conf"));

        if (base == nullptr || processor == nullptr || ! file.replaceWithText ("<Sarnivo><presets><preset _No_=\"1000\" _Na"))
            return false;

        processor->paramController.loadStoredPresets();

        if (details)
            base->actionListenerCallback ("settingsFileBanner_details");

        return true;
    };
}

/** A well-formed settings file over the readers' limit: the notice of the next refresh, or with
    a dialog's action string the notice of the preset operation that could not change it. */
Action oversizedSettings (juce::String presetAction)
{
    return [presetAction] (juce::AudioProcessorEditor& editor)
    {
        auto* base = dynamic_cast<SarnivoEditor*> (&editor);
        auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());
        const juce::File file (getMakerDataFile ("Ferrowin.conf"));
        const auto pad = juce::String::repeatedString ("x", 1100 * 1024);

        if (base == nullptr || processor == nullptr || ! file.replaceWithText ("<Sarnivo><pad v=\"" + pad + "\"/></Sarnivo>"))
            return false;

        processor->paramController.loadStoredPresets();

        if (presetAction.isNotEmpty())
            base->actionListenerCallback (presetAction);

        return true;
    };
}

/** The maker-wide settings file with another root, as another instance's change check finds it:
    the next refresh shows the notice; with details, the box behind it. */
Action unreadableGlobalSettings (bool details)
{
    return [details] (juce::AudioProcessorEditor& editor)
    {
        auto* base = dynamic_cast<SarnivoEditor*> (&editor);
        auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());

        if (base == nullptr || processor == nullptr)
            return false;

        auto& globals = processor->globalParamList;
        const juce::File file (globals.filePath);

        if (! file.replaceWithText ("<Other><mouseSensitivity>150</mouseSensitivity></Other>")
            || ! file.setLastModificationTime (juce::Time (globals.fileTimeMs + 5000)))
            return false;

        globals.checkForFileChange (juce::Time::currentTimeMillis() + 10000);

        if (details)
            base->actionListenerCallback ("globalSettingsFileBanner_details");

        return true;
    };
}

/** The settings dialog on its page "Processing"; once it is up, block keeps the setting's write
    from the file, then "Highest quality rendering" is clicked as the user clicks it: the next
    refresh tells that the setting was not saved. With closeAfter the dialog is closed once the
    write has given up (a held lock is waited for two seconds), so the notice is seen whole. */
Action refusedSetting (std::function<bool()> block, bool closeAfter)
{
    return [block, closeAfter] (juce::AudioProcessorEditor& editor)
    {
        if (! settingsPage (SettingsOverlay::processingPage) (editor))
            return false;

        juce::Component::SafePointer<juce::AudioProcessorEditor> safe (&editor);
        juce::Timer::callAfterDelay (500,
                                     [safe, block, closeAfter]
                                     {
                                         auto* base = dynamic_cast<SarnivoEditor*> (safe.getComponent());
                                         auto* dialog = base != nullptr ? dynamic_cast<SettingsOverlay*> (base->getCurrentOverlay()) : nullptr;

                                         if (dialog == nullptr || ! block())
                                         {
                                             std::cerr << "ferrowin_screenshot: no settings dialog, or writes not blocked\n";
                                             return;
                                         }

                                         dialog->highestQualityToggle.triggerClick();

                                         if (closeAfter)
                                             juce::Timer::callAfterDelay (3000, [safe]
                                                                          {
                                                                              if (auto* b = dynamic_cast<SarnivoEditor*> (safe.getComponent()))
                                                                                  b->closeDialog();
                                                                          });
                                     });
        return true;
    };
}

/** The maker's folder without write access. Opening the settings dialog gives it back, hence
    only once the dialog is up; as root, run without the permission override (setpriv
    --bounding-set=-dac_override,-dac_read_search), or the write goes through. */
bool folderWithoutWriteAccess()
{
    return ::chmod (getMakerDataFile ({}).toRawUTF8(), 0555) == 0;
}

/** The product settings file's lock held by another opening of its lock file, as another
    program holds it; held until the process ends. */
bool settingsLockHeldElsewhere()
{
    const auto lockFile = getMakerDataFile ("Ferrowin.conf") + ".lock";
    const int other = ::open (lockFile.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return other >= 0 && ::flock (other, LOCK_EX) == 0;
}

/** A folder where the product settings file's lock file would be: the lock cannot be used. */
bool settingsLockUnusable()
{
    return juce::File (getMakerDataFile ("Ferrowin.conf") + ".lock").createDirectory().wasOk();
}

/** The page "Updates" showing a failed check, with the longest of the failure texts. */
bool failedUpdateCheck (juce::AudioProcessorEditor& editor)
{
    if (! settingsPage (SettingsOverlay::updatesPage) (editor))
        return false;

    juce::Component::SafePointer<juce::AudioProcessorEditor> safe (&editor);
    juce::Timer::callAfterDelay (500,
                                 [safe]
                                 {
                                     auto* base = dynamic_cast<SarnivoEditor*> (safe.getComponent());

                                     if (auto* dialog = base != nullptr ? dynamic_cast<SettingsOverlay*> (base->getCurrentOverlay()) : nullptr)
                                         dialog->refreshUpdateStatus ("the server knows no version of this product");
                                 });
    return true;
}

std::map<juce::String, Action> makeActionTable()
{
    std::map<juce::String, Action> table {
        { "empty-dialog", dialogShown ([] { return new EmptyDialog(); }) },
        { "latency-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // A latency change as the processor announces it; the next refresh shows the banner.
              auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());

              if (processor == nullptr || dynamic_cast<SarnivoEditor*> (&editor) == nullptr)
                  return false;

              processor->reportedLatency = processor->getLatencySamples() + 183;
              processor->latencyChanged = true;
              return true;
          } },
        { "update-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // The reminder as the refresh shows it once a newer version is known.
              auto* sarnivoEditor = dynamic_cast<SarnivoEditor*> (&editor);

              if (sarnivoEditor == nullptr)
                  return false;

              sarnivoEditor->showUpdateBanner ("1.4.0");
              return true;
          } },
        { "oversized-paste-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // A pasted state whose custom model settings a state may not carry.
              auto* sarnivoEditor = dynamic_cast<SarnivoEditor*> (&editor);

              if (sarnivoEditor == nullptr)
                  return false;

              sarnivoEditor->pasteState ("<Ferrowin CUSTOM_MODEL_British_NAME=\"" + juce::String::repeatedString ("x", 20000) + "\"/>");
              return true;
          } },
        { "replaced-preset-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // The delete question open on a user preset that another instance then deletes and
              // replaces with its own; the user confirms.
              auto* sarnivoEditor = dynamic_cast<SarnivoEditor*> (&editor);
              auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());

              if (sarnivoEditor == nullptr || processor == nullptr)
                  return false;

              auto& controller = processor->paramController;

              if (! controller.saveAsUserPreset (controller.findFreeUserPresetSlot(), "Warm Mix"))
                  return false;

              const int slot = controller.getParamManager().currentSlot.load();
              sarnivoEditor->handleMenuResult (4);

              ParamController other (createParameters(), controller.getSettingsFileName());
              other.loadStoredPresets();
              other.selectPreset (slot);

              if (! other.deleteUserPreset() || ! other.saveAsUserPreset (other.findFreeUserPresetSlot(), "Their Mix"))
                  return false;

              sarnivoEditor->actionListenerCallback ("deleteUserPresetOverlay_delete");
              sarnivoEditor->closeDialog();
              return true;
          } },
        { "refused-custom-settings-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // Custom model settings refused (a partial preset, say); the next refresh tells.
              auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());

              if (processor == nullptr || dynamic_cast<SarnivoEditor*> (&editor) == nullptr)
                  return false;

              processor->paramController.getParamManager().customSettingsRefused = true;
              return true;
          } },
        { "settings-dialog", clickSettingsButton },
        { "local-data-import-refused", refusedImport },
        { "unreadable-settings-banner", unreadableSettings (false) },
        { "unreadable-settings-details", unreadableSettings (true) },
        { "oversized-settings-banner", oversizedSettings ({}) },
        { "oversized-settings-preset-not-saved", oversizedSettings ("overwriteDefaultPresetOverlay_overwrite") },
        { "oversized-settings-default-not-reverted", oversizedSettings ("revertDefaultPresetOverlay_revert") },
        { "unreadable-global-settings-banner", unreadableGlobalSettings (false) },
        { "unreadable-global-settings-details", unreadableGlobalSettings (true) },
        { "local-data-delete", localDataButton ([] (SettingsOverlay& dialog) -> juce::Button& { return dialog.deleteLocalDataButton; }) },
        { "context-menu", openContextMenu },
        { "help-tip", [] (juce::AudioProcessorEditor& editor)
          {
              return restOnControlWithHelp (editor, [] (SarnivoTemplateAudioProcessorEditor& e) -> juce::Component& { return e.midGainKnob; });
          } },
        { "help-tip-edge", [] (juce::AudioProcessorEditor& editor)
          {
              // The low band sits at the window's left edge, which is the screen's: the tip
              // asks for the left side and is flipped to the right.
              return restOnControlWithHelp (editor, [] (SarnivoTemplateAudioProcessorEditor& e) -> juce::Component& { return e.lowFreqKnob; });
          } },
        { "panel-help-learn", restOnPanelControlWithHelp ([] (SmartActionComponent& p) -> juce::Component& { return p.learnButton; }) },
        { "panel-help-apply", restOnPanelControlWithHelp ([] (SmartActionComponent& p) -> juce::Component& { return p.applyButton; }) },
        { "expression-error-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // An equaliser expression that does not parse, as the refresh reports it.
              auto* product = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (&editor);

              if (product == nullptr)
                  return false;

              product->showInfoBanner (juce::Colour (0xffff0000), "parse error: Unexpected \")\" at 14", "Data_GUI_ExpressionError", 0, false);
              return true;
          } },
        { "preset-menu", openPresetMenu },
        { "alert-window", openAlertWindow },
        { "file-chooser", openFileChooser },
        { "share-dialog", dialogFromMenu (7) },
        { "add-dialog", dialogFromMenu (2) },
        { "overwrite-dialog", userPresetDialogFromMenu (3) },
        { "delete-dialog", userPresetDialogFromMenu (4) },
        { "overwrite-default-dialog", dialogFromMenu (8) },
        { "revert-default-dialog", dialogFromMenu (9) },
        // Filling every user slot first would take the menu's path; the notice is what shows.
        { "cannot-create-dialog", dialogShown ([] { return new CannotCreatePresetOverlay(); }) },
        { "rename-dialog", dialogFromMenu (99) },
        { "smart-panel", [] (juce::AudioProcessorEditor& editor)
          {
              // A click on the top bar's SmartOps button.
              auto* product = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (&editor);

              if (product == nullptr)
                  return false;

              product->smartOpsButton.triggerClick();
              return true;
          } },
        // The panel with a learned curve and a reference that hold no data above 22,050 Hz, as
        // learned from audio at 44.1 kHz.
        { "smart-panel-curves", withPanelOpen ([] (SarnivoTemplateAudioProcessorEditor& e)
                                               {
                                                   auto& learn = e.templateProcessor.learnController;
                                                   const auto& grid = LearnGrid::shared();
                                                   const auto file = juce::File::createTempFile (".ferrowinref");
                                                   std::vector<double> levels ((size_t) grid.size());
                                                   juce::String error;

                                                   for (const double lift : { 0.0, 12.0 })
                                                   {
                                                       for (int i = 0; i < grid.size(); ++i)
                                                           levels[(size_t) i] = grid.getFrequency (i) > 22050.0
                                                                                    ? -200.0
                                                                                    : lift - 36.0 - 6.0 * std::sin (i * 0.25);

                                                       ReferenceFile::save (file, levels.data(), grid.getFrequencies().data());
                                                       learn.loadReferenceFile (file, error);

                                                       if (lift == 0.0)
                                                           learn.setReferenceAsLearnedInput();
                                                   }

                                                   file.deleteFile();
                                                   e.smartActionPanel.setReferenceName ("Mix at 44.1 kHz");
                                                   e.smartActionPanel.refreshFromController();
                                               }) },
        // The panel learning from the noise that plays: the live spectrum and the learned curve.
        { "smart-panel-learning", withPanelOpen ([] (SarnivoTemplateAudioProcessorEditor& e)
                                                 { e.smartActionPanel.buttonClicked (&e.smartActionPanel.learnButton); }) },
        // The panel analysing an audio file opened as the file dialog opens it: ten minutes of a
        // tone over noise, FLAC at 48 kHz without a length in its header, the reference curve
        // growing as it is read.
        { "smart-panel-analysing", withPanelOpen ([] (SarnivoTemplateAudioProcessorEditor& e)
                                                  {
                                                      const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                                            .getChildFile ("Long take.flac");
                                                      juce::FlacAudioFormat flac;
                                                      juce::Random random (3);
                                                      const auto toneOverNoise = [&random] (juce::int64 i)
                                                      { return 0.2f * (float) std::sin (0.03 * (double) i) + 0.02f * (random.nextFloat() - 0.5f); };

                                                      if (streamedaudio::writeMono (flac, file, 48000.0, 600 * 48000, toneOverNoise)
                                                          && streamedaudio::blankFlacLength (file))
                                                          e.smartActionPanel.openReferenceFile (file);
                                                  }) },
        // The smart panel's operation button clicked.
        { "operation-menu", withPanelOpen ([] (SarnivoTemplateAudioProcessorEditor& e)
                                           { e.smartActionPanel.buttonClicked (&e.smartActionPanel.operationButton); }) },
        { "display-menu", [] (juce::AudioProcessorEditor& editor)
          {
              // A right click on the display's curve area: its items over the context menu's.
              return popupClickOnDisplay (editor, 0.4f);
          } },
        { "scale-menu", [] (juce::AudioProcessorEditor& editor)
          {
              // A right click on the display's dB scale strip: the range menu.
              return popupClickOnDisplay (editor, 0.0f);
          } },
        // The product-page button where no opener can be started: the banner with the address.
        { "unopened-link-banner", [] (juce::AudioProcessorEditor& editor)
          {
              auto* base = dynamic_cast<SarnivoEditor*> (&editor);

              if (base == nullptr)
                  return false;

              setLinkLauncher ([] (const juce::StringArray&) { return false; });
              base->openProductPage();
              return true;
          } },
        { "dual-mono-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // A double click below the LOW gain knob (the channel mode must be "Dual Mono*").
              auto* product = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (&editor);

              if (product == nullptr)
                  return false;

              const auto knob = product->lowGainKnob.getBounds();
              const juce::Point<float> at ((float) product->scaled (30.0f), (float) knob.getBottom() + 5.0f);
              const auto now = juce::Time::getCurrentTime();
              product->mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                                           0.0f, 0.0f, 0.0f, product, product, now, at, now, 2, false));
              return true;
          } },
        { "plot", [] (juce::AudioProcessorEditor& editor)
          {
              auto* base = dynamic_cast<SarnivoEditor*> (&editor);

              if (base == nullptr)
                  return false;

              auto* plot = new DemoPlot (base->getUIScale());
              addedComponents.emplace_back (plot);
              base->addAndMakeVisible (*plot);
              plot->setBounds (editor.getLocalBounds().withTrimmedTop (base->getTopBarHeight()));
              return true;
          } },
        { "update-check-failed", failedUpdateCheck },
        { "unwritable-setting-banner", refusedSetting (folderWithoutWriteAccess, false) },
        { "unwritable-setting-banner-closed-dialog", refusedSetting (folderWithoutWriteAccess, true) },
        { "unusable-lock-setting-banner-closed-dialog", refusedSetting (settingsLockUnusable, true) },
        { "locked-setting-banner", refusedSetting (settingsLockHeldElsewhere, false) },
        { "locked-setting-banner-closed-dialog", refusedSetting (settingsLockHeldElsewhere, true) },
    };
    addSettingsPageActions (table);
    return table;
}

const std::map<juce::String, Action>& actions()
{
    static const auto table = makeActionTable();
    return table;
}

bool fail (const juce::String& message)
{
    std::cerr << "ferrowin_screenshot: " << message << "\n";
    return false;
}

int failed (const juce::String& message)
{
    fail (message);
    return 1;
}

bool parseArguments (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        if (arg == "--root")
        {
            options.root = true;
        }
        else if (arg == "--help")
        {
            options.help = true;
            return true;
        }
        else if (! hasValue)
        {
            return fail ("missing or unknown argument: " + arg);
        }
        else if (arg == "--scale")
        {
            // The settings document holds the scale as the editor offers it.
            const auto value = args[++i].getDoubleValue();
            for (auto* text : { "1.0", "1.25", "1.5" })
                if (value == juce::String (text).getDoubleValue())
                    options.scale = text;

            if (options.scale.isEmpty())
                return fail ("the scale is 1.0, 1.25 or 1.5, not " + args[i]);
        }
        else if (arg == "--param")
        {
            const auto assignment = args[++i];
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);

            if (! assignment.containsChar ('=') || id.isEmpty())
                return fail ("--param takes id=value, not " + assignment);

            options.parameters.set (id, assignment.fromFirstOccurrenceOf ("=", false, false));
            options.parameterOrder.addIfNotAlreadyThere (id);
        }
        else if (arg == "--wait-ms")
        {
            options.waitMs = args[++i].getIntValue();
        }
        else if (arg == "--window-at")
        {
            const auto place = juce::StringArray::fromTokens (args[++i], ",", {});

            if (place.size() != 2)
                return fail ("--window-at takes x,y, not " + args[i]);

            options.windowAt = { place[0].getIntValue(), place[1].getIntValue() };
        }
        else if (arg == "--action")
        {
            options.actions.add (args[++i]);
        }
        else if (arg == "--out")
        {
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else
        {
            return fail ("unknown argument: " + arg);
        }
    }

    if (options.out == juce::File())
        return fail ("--out file.png is required");

    for (const auto& name : options.actions)
        if (actions().count (name) == 0)
            return fail ("no action named " + name);

    return true;
}

/** The parameter a host addresses by this id (or, failing that, shows under this name). */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == idOrName)
                return parameter;

    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == idOrName)
            return parameter;

    return nullptr;
}

/** Sets each parameter from its value text as a host does. */
bool setParameters (juce::AudioProcessor& processor, const Options& options)
{
    for (const auto& id : options.parameterOrder)
    {
        const auto text = options.parameters[id];
        auto* parameter = findParameter (processor, id);

        if (parameter == nullptr)
        {
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                    ids.add (withId->getParameterID());

            return fail ("no parameter " + id + "; the ids are " + ids.joinIntoString (" "));
        }

        // The product's parameters answer -1 for a text they do not read.
        const auto normalised = parameter->getValueForText (text);

        if (normalised < 0.0f || normalised > 1.0f)
            return fail ("parameter " + id + " does not read \"" + text + "\"");

        parameter->setValueNotifyingHost (normalised);
    }

    return true;
}

/** The editor alone in a top-level window at the screen's corner, as a host embeds it: no window
    manager runs on the virtual display, and a window with a title bar of its own would close every
    menu on each configure event the display sends it. */
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow (juce::Component& editorToShow) : editor (editorToShow)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (0, 0, editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~EditorWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The editor sizes itself (the smart panel widens it): the window follows.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            setSize (editor.getRight(), editor.getBottom());
    }

private:
    juce::Component& editor;
};

/** Asks for the keyboard focus until the window's peer has it and the framework has heard so (it
    counts the process as in the foreground only from the focus event on), for at most five
    seconds. */
bool waitForKeyboardFocus (juce::Component& window, NoisePlayer& noise)
{
    for (int waited = 0; waited < 5000; waited += 20)
    {
        auto* peer = window.getPeer();

        if (peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess())
            return true;

        if (peer != nullptr)
            peer->grabFocus();

        noise.runFor (20);
    }

    return false;
}

/** The whole screen: what the editor's own picture leaves out (dialogs and menus are windows of
    their own). */
bool captureRootWindow (const juce::File& file)
{
    juce::String error;
    return screenshots::captureScreen (file, error) || fail (error);
}

int run (const Options& options)
{
    if (options.help)
    {
        std::cout << usage;
        return 0;
    }

    auto processor = createFerrowinProcessor();

    // The editor reads its scale when it is made.
    if (options.scale.isNotEmpty())
    {
        auto* product = dynamic_cast<SarnivoAudioProcessor*> (processor.get());

        if (product == nullptr)
            return failed ("the processor keeps no settings");

        auto& controller = product->paramController;
        controller.setSetting ("ui_scale", "scale", options.scale);
        juce::String stored;

        if (! controller.getSetting ("ui_scale", "scale", {}, stored) || stored != options.scale)
            return failed ("the settings document did not keep the scale");
    }

    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    if (! setParameters (*processor, options))
        return 1;

    // About two seconds of audio, so that the analysers have something to show.
    NoisePlayer noise (*processor, sampleRate, blockSize);
    noise.playBlocks ((int) (2.0 * sampleRate / blockSize));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());

    if (editor == nullptr)
        return failed ("the processor made no editor");

    int result = 0;
    {
        EditorWindow window (*editor);
        window.setTopLeftPosition (options.windowAt);
        noise.runFor (100);

        // The framework closes a menu at once when its window has no keyboard focus, and the
        // virtual display hands the focus over only once the window is mapped.
        if (! options.actions.isEmpty() && ! waitForKeyboardFocus (window, noise))
            std::cerr << "ferrowin_screenshot: the window never took the keyboard focus\n";

        for (const auto& name : options.actions)
            if (! actions().at (name) (*editor))
                result = failed ("action " + name + " failed");

        noise.runFor (options.waitMs);

        if (result == 0)
        {
            const bool written = options.root ? captureRootWindow (options.out)
                                              : screenshots::writePng (editor->createComponentSnapshot (editor->getLocalBounds()), options.out)
                                                    || fail ("cannot write " + options.out.getFullPathName());
            result = written ? 0 : 1;
        }

    }

    openChooser.reset();
    addedComponents.clear();

    editor.reset();
    processor->releaseResources();

    if (result == 0)
        std::cout << options.out.getFullPathName() << "\n";

    return result;
}
} // namespace

int main (int argc, char** argv)
{
    return testenv::runToolWithoutApplication<Options> (argc, argv, usage, parseArguments, run);
}
