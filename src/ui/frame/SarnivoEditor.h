#pragma once

#include "core/SettingsFileChange.h"
#include "ui/frame/BetterSlider.h"
#include "ui/frame/LookAndFeelContextMenu.h"
#include "ui/frame/LookAndFeelFrameworkWindows.h"
#include "ui/frame/LookAndFeelOverlay.h"
#include "ui/frame/LookAndFeelToolbar.h"
#include "ui/frame/PresetComboBox.h"
#include "ui/frame/SettingsChangeQueue.h"
#include "ui/frame/WindowEventWake.h"
#include "ui/overlays/AsyncUrl.h"
#include "ui/overlays/SarnivoDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Millisecond counter at the end of the last refresh that any editor's clock waited for; 0 at
    process start. */
extern std::atomic<uint32_t> lastTimerTickMs;

class AbstractOverlay;
class DynamicHelpOverlay;
class InfoBanner;
class ParamController;
class SarnivoAudioProcessor;

/** The maker's base editor: the root component of the editor window. It owns the top bar (undo,
    redo, presets, A/B, help, settings, product page), its looks, the opening curtain, the
    tooltips, the refresh clock and the version lookup; the product editor derives from it and
    fills the area below the top bar. */
class SarnivoEditor : public juce::AudioProcessorEditor,
                      public juce::Slider::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener,
                      public juce::KeyListener,
                      public juce::ActionListener,
                      public AsyncUrl::Listener,
                      public SarnivoDialog::Listener
{
public:
    explicit SarnivoEditor (SarnivoAudioProcessor& processor);
    ~SarnivoEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& component) override;

    /** The host's content scale is not applied on top of the interface scale: the editor is
        drawn at the scale the user chose, at its own size. */
    void setScaleFactor (float newScale) override;

    //==============================================================================
    /** The periodic refresh, called by the refresh clock on the message thread. */
    virtual void onTimerTick();

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    /** The editor's own key presses reach it as a key listener; the component's overload stays. */
    using juce::AudioProcessorEditor::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** The window the editor lies in changed: its keys are heard there (see windowWithKeys). */
    void parentHierarchyChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;

    /** Fills the editor's context menu for a popup-menu click and shows it. */
    virtual void showContextMenu (juce::PopupMenu& menu, const juce::MouseEvent& event);

    /** Sets the interface scale (1.0, 1.25 or 1.5; anything else is 1.0) and sizes the editor. */
    virtual void setUIScale (float newScale);

    /** Hands the current scale to the looks and the registered sliders. */
    virtual void applyUIScale();

    /** setUIScale with the current scale. */
    virtual void reapplyUIScale();

    /** Sizes the window for the current scale: the content size at that scale below the top bar.
        A derived editor with its own size rules replaces it, so a scale change resizes once. */
    virtual void updateEditorSize();

    virtual void copyStateToClipboard();
    virtual void pasteStateFromClipboard();
    virtual void pasteState (const juce::String& text);

    /** Per-refresh hook of the derived editor. */
    virtual void updateControls();

    virtual void applySliderMouseSettings (int sliderMode, int mouseSensitivity, int incrementMode);
    virtual void makeSliderTextBoxesReadOnly();
    virtual void handleMenuResult (int menuId);

    /** The menus' asynchronous result: handed to the editor's handleMenuResult when component is
        a live editor; nothing otherwise (an editor closed while its menu was open, a dismissed
        menu gives 0 and does nothing there). */
    static void onMenuResult (int menuId, juce::Component* component);

    /** Registers the hover-help areas of the top bar, after dropping every area registered before;
        the product editor adds its own after these. */
    virtual void registerHelpAreas (DynamicHelpOverlay* overlay);

    void urlLoaded (AsyncUrl* source, const juce::String& text) override;
    void urlFailed (AsyncUrl* source, const juce::String& status) override;
    void dialogClosed (SarnivoDialog* closedDialog) override;
    void imageLoaded (AsyncUrl* source, const juce::Image& image) override;

    //==============================================================================
    /** Shows a banner over the top bar, replacing the one shown before; timeoutMs 0 keeps it until
        it is closed, closeOnPrepare lets the next preparation of the host remove it. */
    void showInfoBanner (juce::Colour colour, const juce::String& text, const juce::String& action, int timeoutMs,
                         bool closeOnPrepare);

    /** The reminder of a newer version: a click on its text opens the product page. */
    void showUpdateBanner (const juce::String& version);
    /** What the box behind the notice of an unreadable settings file says: the file, what is
        not done while it cannot be read, and where its copy is. */
    juce::String describeUnreadableSettings() const;
    /** The same for the maker-wide settings file. */
    juce::String describeUnreadableGlobalSettings() const;

    /** Asks the maker's server for the latest version, unless a lookup is running. */
    void checkForUpdate();

    /** The update state from the stored latest version, compared with the running one. */
    void refreshUpdateState();

    /** Opens the product's web page in the default browser. */
    void openProductPage();

    /** Opens a web page or mail link with the desktop's opener; when none could be started, a
        banner says so, and a click on it copies the address to the clipboard. */
    void openLink (const juce::String& address);

    /** Stores a setting of the product's settings file the user changed. Made at once, or, while
        another program holds the file's lock, when the lock comes (the window keeps drawing
        meanwhile); one still locked out after the usual wait is told of as refused. */
    void changeSetting (const juce::String& section, const juce::String& key, const juce::String& value);
    /** The changes of the settings files still waiting for a lock. */
    size_t getNumSettingsChangesWaiting() const { return settingsChanges.getNumWaiting(); }

    /** The address the banner of a link that did not open copies. */
    const juce::String& getUnopenedLink() const noexcept { return unopenedLink; }

    /** The mouse behaviour a knob gets from the user's slider settings. */
    struct SliderMouseSettings
    {
        bool velocityBased = true;
        int dragSensitivity = 550;
        double velocitySensitivity = 1.35;
        bool snapByDefault = false;
    };

    static SliderMouseSettings computeSliderMouseSettings (int sliderMode, int mouseSensitivity, int incrementMode);

    /** Gives a slider the drag mode and pace of the settings (snapping is the knobs' own). */
    static void applyMouseSettingsTo (juce::Slider& slider, const SliderMouseSettings& settings);

    /** The settings dialog's processing text for a latency in samples and a sample rate. */
    static juce::String buildProcessingText (int latencySamples, double sampleRate);

    /** The settings dialog's about text for the running version and wrapper. */
    static juce::String buildAboutText (const juce::String& version, juce::AudioProcessor::WrapperType wrapper);

    /** " VST3", " AU", " VST2", " AAX", or nothing for the other wrappers. */
    static juce::String getFormatWord (juce::AudioProcessor::WrapperType wrapper);

    /** A server reply that may be stored as the latest version: dotted numbers, 1 to 4 parts, at
        most 32 characters. */
    static bool isPlainVersionText (const juce::String& text);

    /** What the settings dialog says after a failed lookup, after "Can't check update, ". */
    static juce::String describeFailure (AsyncUrl::Failure failure, const juce::String& status);

    /** The decimal integer at the start of a text; 0 when there is none. */
    static juce::int64 leadingInteger (const juce::String& text);

    //==============================================================================
    /** Shows a dialog in a window of its own, centred on the editor, replacing any dialog still
        open; the window owns the overlay. */
    void showOverlay (AbstractOverlay* overlay);

    /** Deletes the open dialog window, and with it its overlay. */
    void closeDialog();

    /** The current preset slot's name, read under the controller's lock. */
    juce::String getCurrentPresetName() const;

    //==============================================================================
    /** The stored interface scale text, as the editor reads it when it opens and whenever the
        settings change: a decimal comma is read as a point, and only the offered scales 1.25
        and 1.5 are kept; anything else (no number included) gives 1.0. */
    static float parseStoredScale (const juce::String& text);

    /** The interface scale for a requested value: 1.25 or 1.5 exactly, otherwise 1.0. */
    static float snapScale (float requested) noexcept;

    /** The stored refresh rate: its leading integer, 5 to 100 refreshes per second; a negative
        number reads as a large one and so gives 100. */
    static int parseRefreshRate (const juce::String& text);

    /** The rates the clock runs at. */
    static constexpr int minFramesPerSecond = 5, maxFramesPerSecond = 100;

    /** The pixel size of a design size at the current scale. */
    int scaled (float designSize) const noexcept;

    float getUIScale() const noexcept { return uiScale; }
    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    /** True while a version lookup has not yet ended. */
    bool isLookupRunning() const { return asyncUrl.isThreadRunning(); }
    const juce::String& getLatestVersion() const noexcept { return latestVersion; }
    int getTopBarHeight() const noexcept { return topBarHeight; }
    int getFramesPerSecond() const noexcept { return framesPerSecond; }
    uint32_t getRefreshPeriodMs() const noexcept;
    SarnivoDialog* getDialog() const noexcept { return dialog.get(); }
    AbstractOverlay* getCurrentOverlay() const noexcept { return currentOverlay; }

    //==============================================================================
    /** The refresh clock: once per period it posts one refresh message to the message thread and
        waits (at most 500 ms) until it has been handled, so refreshes never overlap or pile up. */
    class TimerThread : public juce::Thread
    {
    public:
        TimerThread() : juce::Thread (juce::String()) {}

        void run() override;

        SarnivoEditor* editor = nullptr;
        uint32_t periodMs = 40;
    };

    /** One refresh: handled on the message thread, it refreshes its editor only while the editor is
        still in the live-editor registry, and signals the clock in every case. */
    class TimerThreadMessage : public juce::MessageManager::MessageBase
    {
    public:
        explicit TimerThreadMessage (SarnivoEditor* editorToRefresh) : editor (editorToRefresh) {}

        void messageCallback() override;

        SarnivoEditor* editor;
        juce::WaitableEvent handled;
    };

protected:
    /** The wrapper the processor runs in (the latency banner and the about text depend on it). */
    virtual juce::AudioProcessor::WrapperType getHostWrapperType() const;

    /** The context menu's items after those of base, in the context menu's look. */
    juce::PopupMenu buildContextMenu (const juce::PopupMenu& base);

    /** Stops the clock and starts it again at framesPerSecond. */
    void restartTimerThread();

    /** Asks the clock to end and waits until it has: it looks at its exit flag at least every
        10 ms, so it is never killed. */
    void stopTimerThread();

    /** The editor's tooltips; while it is disabled (hover help is on) it shows none. */
    class EditorTooltipWindow : public juce::TooltipWindow
    {
    public:
        using juce::TooltipWindow::TooltipWindow;

        juce::String getTipFor (juce::Component& component) override
        {
            return isEnabled() ? juce::TooltipWindow::getTipFor (component) : juce::String();
        }
    };

    /** The black cover of the editor while it opens. */
    class Curtain : public juce::Component
    {
    public:
        Curtain() { setPaintingIsUnclipped (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
        void resized() override {}
    };

    SarnivoAudioProcessor& sarnivoProcessor;

    LookAndFeelToolbar lookAndFeelToolbar;
    LookAndFeelToolbarAB lookAndFeelToolbarAB;
    LookAndFeelToolbarBA lookAndFeelToolbarBA;
    LookAndFeelToolbarSymbol lookAndFeelToolbarSymbol;
    LookAndFeelOverlay lookAndFeelOverlay;
    LookAndFeelContextMenu lookAndFeelContextMenu;
    /** The framework's own windows (audio settings, file choosers), shared by all editors. */
    juce::SharedResourcePointer<LookAndFeelFrameworkWindows> lookAndFeelFrameworkWindows;
    juce::String latestVersion;
    bool updateAvailable = false;
    int topBarLeftInset = 0;
    int topBarRightInset = 0;
    TimerThread timerThread;
    AsyncUrl asyncUrl;
    /** Size of the area below the top bar at scale 1.0. */
    struct ContentSize
    {
        int width = 400;
        int height = 300;
    };
    ContentSize contentSize;
    int topBarHeight = 28;
    float uiScale = 1.0f;
    juce::Array<BetterSlider*> registeredSliders;
    bool sliderSettingsPending = true;
    bool sliderDragging = false;
    EditorTooltipWindow tooltipWindow { nullptr, 700 };
    Curtain curtain;
    juce::ToggleButton undoButton;
    juce::ToggleButton redoButton;
    juce::ToggleButton copyAToBButton;
    juce::ToggleButton copyBToAButton;
    juce::ToggleButton helpButton;
    juce::ToggleButton settingsButton;
    juce::ToggleButton stateAButton;
    juce::ToggleButton stateBButton;
    juce::ToggleButton previousPresetButton;
    juce::ToggleButton nextPresetButton;
    juce::ToggleButton productPageButton;
    PresetComboBox presetBox;
    std::unique_ptr<DynamicHelpOverlay> helpOverlay;
    std::unique_ptr<SarnivoDialog> dialog;
    AbstractOverlay* currentOverlay = nullptr;
    std::unique_ptr<InfoBanner> banner;
    // The top-level component around the editor (the Standalone's window): a key pressed while
    // the focus lies in it outside the editor, or nowhere, reaches the editor's copy and paste
    // keys too, as the menu's items are reached from anywhere.
    juce::Component::SafePointer<juce::Component> windowWithKeys;
    bool bannerFlag = false;
    /** The notice of an unreadable settings file was shown (once per editor). */
    bool settingsNoticeShown = false;
    /** The same for the maker-wide settings file. */
    bool globalSettingsNoticeShown = false;
    /** The editor is being closed: a notice raised now is left for the next editor. */
    bool closing = false;
    /** The banner tells of a change refused after waiting for a lock: a setting refused in the
        same round is told once it is closed, not over it. */
    bool bannerAwaitsClose = false;
    ParamController* paramController;
    int startupTicks = 0;
    int tickCounter = 0;
    int framesPerSecond = 25;
    std::atomic<int> ticksInProgress { 0 };
    juce::String unopenedLink;

private:
    void refreshTopBar();
    void refreshUndoTooltips();
    void refreshPresetList();
    void followLatencyChange();
    void remindOfUpdate();
    void tellOfUnreadableSettings();
    /** A setting of either settings file that could not be written, in a banner, once. */
    void tellOfRefusedSetting();
    /** Custom model settings refused because the state would outgrow what it carries, in a banner. */
    void tellOfRefusedCustomSettings();
    void tellOfUnsavedStatePreset();
    /** A notice an editor closed before it could show it, in a banner, one at a time. */
    void tellOfNoticeLeftByLastEditor();

    int presetSlotAsked = -1;
    juce::String presetNameAsked;
    void showUnreadableSettingsDetails();
    void showUnreadableGlobalSettingsDetails();
    /** Why a settings file was not read: it does not parse, or it is too large (with its size). */
    static juce::String whyUnreadable (const juce::File& file, bool inDetail);
    static juce::String maxSettingsFileText();
    /** Why a change of a settings file was not saved, for the notices: "\"Ferrowin.conf\" could
        not be written" and its kin. */
    static juce::String whyNotSaved (SettingsFileFault fault, const juce::String& fileName, const juce::File& file);
    void removeBanner();
    /** Where the banner lies: the top bar, or the part of it on the screen when the window is
        partly off it, so that a notice is read whole. */
    juce::Rectangle<int> bannerArea() const;
    /** A failed preset save, delete or revert ("Preset not saved" ...), in a banner: why, and
        that the file and presets are as they were. */
    void reportPresetFileFailure (const juce::String& whatFailed);
    /** The preset a dialog asks about: the current slot and its name, as the dialog opens. */
    void rememberPresetAskedAbout();
    /** True, telling the user in a banner, when the slot a dialog asked about is still current
        but holds another preset now: another instance or program deleted it and stored its own
        there, and the list followed the file. */
    bool presetReplacedSinceAsked (const juce::String& whatFailed);
    /** While this editor's overlay look is the process default, makes another open editor's the
        default, or the framework's own when none is left. */
    void handOverDefaultLookAndFeel();
    void removeHelpOverlay();
    void setHelpMode (bool on);
    void openSettingsDialog();
    /** Stores the maker-wide settings of these indexes, changed here. */
    void writeGlobalSettings (const std::vector<int>& indices);
    void setGlobalSetting (int index, double plainValue);
    bool handleSettingsAction (const juce::String& message);
    bool handlePresetDialogAction (const juce::String& message);
    int readIncrementMode();

    void addTopBarButton (juce::ToggleButton& button, juce::LookAndFeel& look, const juce::String& text);
    void fillPresetBox();
    void readVersionSettings();
    void readStoredScale();
    void readRefreshRate();

    // Uncovered parts of the window are repainted at once, not when the pointer next moves.
    juce::SharedResourcePointer<WindowEventWake> windowEventWake;

    /** Last, so gone first: a change waiting for a lock never runs in an editor half taken down. */
    SettingsChangeQueue settingsChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoEditor)
};
