#pragma once

#include "ui/frame/LookAndFeelOverlayVariants.h"
#include "ui/overlays/MenuMarker.h"
#include "ui/overlays/MouseToggleButton.h"
#include "ui/overlays/WindowOverlay.h"

#include <array>

struct LocalDataFolders;
struct LocalDataOutcome;
class ParamController;
class SarnivoEditor;

/** The settings dialog: a menu of pages on the left, the chosen page on the right. Every change
    takes effect at once: the dialog reports it to the editor by an action string and the editor
    reads the new value from the control; only the frame rate and the legacy plug-in ID flag are
    stored by the dialog itself. The editor fills the controls after building the dialog. */
class SettingsOverlay : public WindowOverlay,
                        public juce::Slider::Listener
{
    // First, so that they outlive every control that draws with them.
    LfTextEditor textEditorLookAndFeel;
    LookAndFeelOverlayCheckbox checkboxLookAndFeel;
    LookAndFeelOverlaySymbol symbolLookAndFeel;

public:
    enum Page
    {
        slidersPage,
        graphicsPage,
        processingPage,
        aaxConfigPage,
        localDataPage,
        updatesPage,
        helpPage,
        aboutPage,
        numPages
    };

    /** hostWrapperType: the processor's `juce::AudioProcessor::WrapperType`; the page "AAX Config"
        is offered only under the AAX wrapper. */
    SettingsOverlay (const juce::String& titleText, int hostWrapperType, ParamController* paramController,
                     SarnivoEditor* owner);
    ~SettingsOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    /** Lays out again for a changed scale; in every case passes the scale to the looks and sizes
        the window (460.5 x 360.5 design pixels). */
    void setScale (float newScale) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;

    /** Shows page n (0..7; anything else is ignored) and remembers it for the next opening. */
    void selectPage (int page);
    int getSelectedPage() const noexcept { return selectedPage; }

    /** Rewrites the update status from the stored "last_update_check" keys and the editor's
        update flag ("Can't check update, " + the error, when there is one), and enables the two
        update buttons to match; the menu's update badge follows the flag. */
    void refreshUpdateStatus (const juce::String& error);

    /** Shows the update badge beside "Updates" while the editor knows of a newer version. */
    void refreshUpdateMarker();

    /** The clock the status's age text reads: milliseconds since 1970. */
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    juce::String getUpdateStatusText() const { return updateStatusText.getText(); }

    /** The page shown last, shared by every settings dialog of the process; never saved. */
    static int lastSelectedPage;

    // Page "Sliders"
    juce::Label continuousDragLabel;
    juce::ToggleButton linearModeButton { "Linear" };
    juce::ToggleButton velocityModeButton { "Velocity" };
    juce::Label dragSensitivityLabel;
    juce::Slider dragSensitivitySlider;
    juce::Label mouseConfigurationLabel;
    /** On: the left button drags continuously, the right one steps; always the opposite of
        "Invert Left/Right Buttons". */
    MouseToggleButton mouseButtonsPicture;
    juce::ToggleButton invertMouseButtonsToggle { "Invert Left/Right Buttons" };

    // Page "Graphics"
    juce::Label interfaceScaleLabel;
    juce::ToggleButton scale100Button { "100%" };
    juce::ToggleButton scale125Button { "125%" };
    juce::ToggleButton scale150Button { "150%" };
    juce::Label framerateLabel;
    juce::Slider framerateSlider;

    // Page "Help"
    juce::Label documentationLabel;
    juce::TextButton userManualButton { "User manual" };
    juce::TextButton videoTutorialButton { "Official video tutorial" };
    juce::TextButton reportBugButton { "Report a bug" };
    juce::TextButton supportButton { "Support" };

    // Page "Updates"
    juce::Label productUpdatesLabel;
    juce::TextEditor updateStatusText;
    juce::TextButton checkForUpdatesButton { "Check for updates" };
    juce::TextButton downloadLatestButton { "Download latest version" };
    juce::Label automaticLookupsLabel;
    juce::ToggleButton automaticLookupsToggle { "Check for updates (once per day)" };

    // Page "Local Data" (laid out here; what its buttons do is the local-data manager's)
    juce::Label localDataLabel;
    juce::TextEditor localDataText;
    juce::Label importLabel;
    juce::TextEditor importText;
    juce::Label exportLabel;
    juce::TextEditor exportText;
    juce::TextButton importZipButton { "Import Zip" };
    juce::TextButton exportZipButton { "Export Zip" };
    juce::TextButton deleteLocalDataButton;
    juce::TextButton viewLocalDataButton;

    // Page "AAX Config"
    juce::Label aaxConfigLabel;
    juce::TextEditor aaxIntroText;
    juce::TextEditor aaxPluginIdText;
    juce::ToggleButton legacyPluginIdToggle { "Force legacy plugin ID compatibility" };

    // Page "Processing"
    juce::Label processingLabel;
    juce::TextEditor processingInfoText;
    juce::ToggleButton highestQualityToggle { "Highest quality rendering" };

    // Page "About"
    juce::Label productNameLabel;
    juce::ShapeButton logoButton { {}, juce::Colours::black, juce::Colours::black, juce::Colours::black };
    juce::TextEditor aboutText;
    juce::TextButton websiteButton;
    juce::TextButton twitterButton;
    juce::TextButton facebookButton;

    int latencySamples = 0;
    double sampleRate = 44100.0;
    const int wrapperType;

    /** The page containers, numbered as `Page`; only the selected one is in the page area. */
    std::array<juce::Component, numPages> pages;
    /** The menu entries, in page order. */
    std::array<juce::ToggleButton, numPages> pageButtons;
    juce::Component pageArea;
    MenuMarker updateMarker;

    /** True when the dialog offers the page "AAX Config". */
    bool showsAaxPage() const noexcept;

    /** Makes sure the maker folder can be written, asking the user where it cannot; the last step
        of building the dialog. Alerts and the administrator prompt answer later: it never blocks. */
    void checkMakerFolderAccess();

protected:
    /** The settings document's owner, for the pages that write settings themselves. */
    ParamController* controller;

private:
    void configurePages();
    void configureLabel (juce::Label& label, const juce::String& text, int page);
    void configureTextBox (juce::TextEditor& box, const juce::String& text, bool showScrollBars, int page);
    void configureToggle (juce::ToggleButton& toggle, juce::LookAndFeel& look, int page);
    void configureTextButton (juce::TextButton& button, int page);
    void configureIconButton (juce::TextButton& button, juce::juce_wchar glyph, const juce::String& tooltip, int page);
    void configureSlider (juce::Slider& slider, double minimum, double maximum, double doubleClickValue, const juce::String& suffix, int page);
    void readStoredFrameRate();

    void layOutFrame();
    void layOutPages();
    void applyTextBoxFont (juce::TextEditor& box);

    void setLegacyPluginId (bool on);

    // The page "Local Data": every question and message box answers later, on the message thread.
    void importLocalDataPackage();
    void exportLocalDataPackage();
    void confirmLocalDataDeletion();
    void viewLocalData();
    using PackageOperation = LocalDataOutcome (*) (const LocalDataFolders&, const juce::File&);
    /** Asks for the package file, then runs the operation on it and shows its outcome. */
    void askForPackage (bool saving, PackageOperation operation);
    void showLocalDataOutcome (const LocalDataOutcome& outcome);
    std::unique_ptr<juce::FileChooser> packageChooser;
    void openLink (const juce::String& address);

    int scaled (float designLength) const { return truncatedSize (designLength); }

    SarnivoEditor* editor;
    int selectedPage = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
