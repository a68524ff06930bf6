#pragma once

#include "core/FrequencyParameter.h"
#include "core/Parameter.h"
#include "core/PresetSlot.h"
#include "ui/frame/BetterSlider.h"
#include "ui/frame/Plot.h"
#include "ui/frame/PlotLayer.h"
#include "ui/smartops/SmartActionLookAndFeels.h"
#include "ui/smartops/SmartActionWidgets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class LearnController;
class ParamController;
class PreviewSession;

/** The "SMART OPERATIONS" panel of the product editor: learning, the reference, the operation
    with its range, amount, "Match Loudness" and targets, and Apply or Cancel. Its settings live in
    the learn controller's panelState, so a new editor of the same instance finds them again. */
class SmartActionComponent : public juce::Component,
                             public juce::Slider::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::KeyListener,
                             public LearnButton::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The panel's operation was applied or cancelled; undo recording is on again. */
        virtual void smartActionFinished (SmartActionComponent* panel) = 0;
    };

    SmartActionComponent (LearnController* learnControllerToUse, ParamController* paramControllerToUse);
    ~SmartActionComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void learnButtonRightClicked (LearnButton*) override {}

    /** A listener already present is not added again. */
    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

    /** Writes the panel's settings for the learn controller and requests the chosen operation. */
    void storeSettings();

    /** Brings the status display in line with the learn controller. */
    void updateStatus();

    /** Shows the learned input and puts the range knobs at the range the controller suggests. */
    void refreshFromController();

    /** Gives the scale to the panel's looks and picks the backdrop; the caller sets new bounds
        after it, which lays the panel out. An equal scale changes nothing. */
    void setScale (float newScale);
    float getScale() const noexcept { return uiScale; }

    /** The panel's Cancel: the values of the snapshot come back (through the preview session
        when there is one), undo recording is switched on again, and every listener hears that
        the operation finished. */
    void cancelOperation();

    /** Shows a menu of the panel under the target, drawn in the panel's look at its present
        scale. The menu holds its own copy of the look, so a menu still open when the panel goes
        never draws with a look that is gone. The result arrives only while the panel exists, and
        the panel lays itself out again after it (the choice may move its rows). */
    void showPanelMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult,
                        int minimumWidth = 0);

    /** The standard item height of the panel's menus at its scale. */
    int getMenuItemHeight() const noexcept { return (int) (uiScale * 24.5f); }

    /** The learn-instances and operation menus as the buttons show them. */
    juce::PopupMenu buildLearnInstancesMenu();
    juce::PopupMenu buildOperationMenu();

    /** What a choice in those menus does (0: dismissed, nothing changes). */
    void handleLearnInstancesResult (int result);
    void handleOperationResult (int result);

    /** The reference menu and the reference-file menu as the buttons show them. Building the
        reference menu takes the other instances' names and the history as it shows them; a
        choice stands for what was shown, whatever changed while the menu was open. */
    juce::PopupMenu buildReferenceMenu();
    juce::PopupMenu buildReferenceFileMenu();

    /** The one result handler of the panel's menus: does nothing when the component is gone or
        is no panel; otherwise handles the number and lays the panel out again (also for 0). */
    static void onReferenceMenuResult (int result, juce::Component* component);

    /** What a number of any of the panel's menus does. */
    void handleMenuResult (int result);

    /** Makes the file the reference source: a reference file is read, an audio file is read
        from its newer cache file or analysed. False after an alert. */
    bool openReferenceFile (const juce::File& file);

    /** Shows the controller's reference under the name, stores the name and the settings. */
    void setReferenceName (const juce::String& name);

    /** Puts the file first in the shared history, then drops duplicates, entries past the 16th
        and entries that are no longer existing files; an empty file only cleans. */
    void addToReferenceHistory (const juce::File& file);

    /** The first sixteen distinct entries of the history as stored, split at "|", blank ones
        left out; newest, when given, comes first. Reading stops at the sixteenth. */
    juce::StringArray readReferenceHistory (const juce::String& newest = {});

    /** The name a save dialog offers for a text: without path separators, wildcards, quotes,
        angle brackets or full stops. */
    static juce::String makeSuggestedFileName (const juce::String& text);

    /** The reference-file extension, ".ferrowinref". */
    juce::String getReferenceFileExtension();

    /** The analysis cache of an audio file: beside it, under its name without extension. */
    juce::File getCacheFileFor (const juce::File& audioFile);

    /** Whether an analysis cache may be written for the audio file: writable where it goes, and
        the audio file and the folder the cache goes into on local disks. */
    bool mayWriteCacheFor (const juce::File& audioFile, const juce::File& cacheFile);

    /** A file dialog as the panel asks for one. */
    struct FileRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
        bool saving = false;
    };
    using FileChosen = std::function<void (const juce::File&)>;

    /** Shows the dialog and later calls back with the chosen file, or with none when cancelled.
        The default opens a juce::FileChooser asynchronously; tests answer themselves. */
    std::function<void (const FileRequest&, FileChosen)> chooseFile;

    /** Shows a warning; the default does not wait for the user. */
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;

    /** Asks whether to go on (true) or not; the default asks in a window that does not wait. */
    std::function<void (const juce::String& message, std::function<void (bool)> answered)> askToReplace;

    /** A warning under the product's name. */
    void alert (const juce::String& message) { showAlert ("Ferrowin", message); }

    /** The file-system type of the volume of a path; the default reads the mount table. */
    std::function<juce::String (const juce::String& path)> fileSystemTypeOf;

    /** The panel's LEARN click. */
    void toggleLearning();

    /** The panel's Apply: the preview becomes one undo step; undo recording on; listeners told. */
    void applyOperation();

    /** The plain values the knobs stand at. */
    double getLowestFrequency() const;
    double getHighestFrequency() const;
    double getAmount() const;

    // Controls. The order of the members fixes the order of teardown.
    juce::OwnedArray<juce::ToggleButton> targetButtons;
    juce::StringArray sectionNames;
    juce::ToggleButton matchLoudnessButton;
    LearnButton learnButton, learnInstancesButton;
    juce::TextButton applyButton, cancelButton, referenceButton, saveReferenceButton, operationButton;

    BetterSlider lowestFreqSlider, highestFreqSlider, amountSlider;

    juce::Label inputLabel, referenceLabel, operationLabel, fromLabel, toLabel, rangeLabel, bandsLabel, statusLabel,
        statusDetailLabel;

    SmartActionMarker inputMarker, referenceMarker, operationMarker, bandsMarker;
    juce::ImageComponent plotBackground;
    Spinner busySpinner;

    int selectedOperation = -1;
    juce::StringArray operationNames, otherInstanceNames, referenceHistory;

    /** How many stored entries the last reading of the history took, duplicates and blanks
        included. */
    int historyEntriesRead = 0;

    PlotLayer inputSpectrumLayer, learnedInputLayer, referenceLayer, processedInputLayer;
    Plot plot;
    SmartActionDisplayMarker lowestFreqMarker, highestFreqMarker;

    std::vector<double> displayFrequencies, displaySpectrum;
    std::vector<double> learnFrequencies, learnedInputCurve, referenceCurve, processedInputCurve;

    SmartActionLF panelLookAndFeel;
    SmartActionSymbolLF symbolLookAndFeel;
    SmartActionVerticalCheckboxLF verticalCheckboxLookAndFeel;
    SmartActionGlasButtonLF glasButtonLookAndFeel;
    SmartActionNakedLF nakedLookAndFeel;
    SmartActionNakedBigLF nakedBigLookAndFeel;
    SmartActionBigRotarySliderLF bigRotarySliderLookAndFeel;
    SmartActionSmallRotarySliderLF smallRotarySliderLookAndFeel;

    // The knobs' own parameters: never in the processor's list, never seen by the host.
    FrequencyParameter lowestFreqParam;
    FrequencyParameter highestFreqParam;
    Parameter amountParam;

    ParamController* paramController;
    juce::Array<Listener*> listeners;
    float uiScale = 1.0f;
    LearnController* learnController;
    juce::AudioFormatManager formatManager;

    /** The live values from before the panel opened; a resumed panel gets the same ones. */
    PresetSlot snapshot;

    juce::StringArray selectedInstanceNames;
    bool allInstancesSelected = false;

    /** The other instances as the learn-instances menu listed them when it was built: its
        entries stand for these names, whatever came or went while it was open. */
    juce::StringArray learnMenuInstanceNames;

    /** The reference curve is also drawn on the editor's main display. One switch for the panel
        and the editor's display menu: either side inverts it. */
    bool showReferenceOnMainDisplay = false;

    /** The main display's copy of the reference is out of date; set when the reference changes,
        cleared by the editor's refresh when it copies the curve. */
    bool referenceCurveChanged = false;

    /** The processor's preview session behind the snapshot, when the editor gives one: Cancel
        ends it, which restores the values and undo recording as they were before the panel. A
        preview still open when the panel goes is the editor's to settle. */
    PreviewSession* preview = nullptr;

    /** The dialog the default chooseFile has open. */
    std::unique_ptr<juce::FileChooser> fileChooser;

    /** The folder of the last file chosen in any panel of the process (message thread only). */
    static juce::String lastChooserFolder;


private:
    void restoreKnob (BetterSlider& knob, Parameter& parameter, const juce::String& key, double fallback,
                      double minimum, double maximum);
    void notifyFinished();
    /** The values from before the panel opened come back, without an undo step while recording
        is off; results still on their way are dropped first. */
    void restoreSnapshot();
    void addOperationEntry (juce::PopupMenu& menu, int k);
    static void releaseLooks (juce::Component& component);
    bool hasLearnGrid() const;

    void showLoadDialog();
    void showSaveDialog (bool learnedCurve);
    void writeReferenceFile (bool learnedCurve, const juce::File& file);
    void toggleCachePreference();
    void openHistoryEntry (int k);
    void dropFileAnalysis();
    void takeFinishedAnalysis();
    void updateRangeMarkers();
    void updateHighlightBands();
    void showReferenceCurve();
    /** Shows a learn-grid curve on a layer, the bands without data at the top running on to the
        edge (see showCurve). */
    void showLearnCurve (PlotLayer& layer, std::vector<double>& levels);
    /** Shows a curve on a layer, the bands at the top at or below noData, and the band below
        them, running on at the level of the band below that. */
    void showCurve (PlotLayer& layer, const std::vector<double>& frequencies, std::vector<double>& levels, double noData);
    bool readCachePreference();

    /** A design value at the panel's scale, truncated. */
    int scaled (float designPixels) const noexcept;

    /** The y of the target-band row: lower for each block of controls the operation shows. */
    int targetRowY();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartActionComponent)
};
