#pragma once

#include "ui/editor/Background.h"
#include "ui/editor/ControlLabel.h"
#include "ui/editor/DarknessLayer.h"
#include "ui/editor/DragLabel.h"
#include "ui/frame/BetterSlider.h"
#include "ui/frame/ComboSlider.h"
#include "ui/frame/FrequencyMagnitudeDisplay.h"
#include "ui/frame/GlowingBetterSlider.h"
#include "ui/frame/GlowingComboBox.h"
#include "ui/frame/LEDComponent.h"
#include "ui/frame/LookAndFeelCustom.h"
#include "ui/frame/LookAndFeelCustom3.h"
#include "ui/frame/LookAndFeelNakedButton.h"
#include "ui/frame/SarnivoEditor.h"
#include "ui/smartops/SmartActionComponent.h"

class DataInterface;
class SarnivoTemplateAudioProcessor;

/** The product's ids in the editor's context menu, beside the base editor's 1 to 99: the analyser
    source (1001 + its value), the display range (2001 + its value) and the reference curve. The
    result handler accepts each whole thousand. */
namespace DisplayMenuId
{
constexpr int analyserOff = 1001;
constexpr int analyserInput = 1002;
constexpr int analyserOutput = 1003;
constexpr int rangeAuto = 2001;
constexpr int referenceCurve = 3001;
} // namespace DisplayMenuId

/** The equaliser's editor window: the base editor's top bar over the control surface, where every
    knob, selector and switch is bound to one of the 36 parameters, the magnitude display with its
    analyser, the band drag handles, and the smart-operations panel that opens to the left.

    Controls never write parameters: knobs report through the base editor, selectors and switches
    through the handlers here, and every edit reaches the processor as an index and a normalised
    value. The refresh shows changed parameters without notifications, so nothing echoes back.
    The controls are public: the editor's own parts (layout, images, refresh, menus, help) and its
    tests address them by name. */
class SarnivoTemplateAudioProcessorEditor : public SarnivoEditor,
                                            private SmartActionComponent::Listener,
                                            private FrequencyMagnitudeDisplay::Listener
{
public:
    /** panelOpen is the processor's own flag (its smartPanelOpen when null); it outlives the
        editor, so a re-opened editor resumes an open smart-operations panel. */
    explicit SarnivoTemplateAudioProcessorEditor (SarnivoTemplateAudioProcessor& processor, bool* panelOpen = nullptr);
    ~SarnivoTemplateAudioProcessorEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void onTimerTick() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void actionListenerCallback (const juce::String& message) override;
    void applyUIScale() override;
    void updateControls() override;
    void handleMenuResult (int menuId) override;
    void registerHelpAreas (DynamicHelpOverlay* overlay) override;

    //==============================================================================
    /** The window size the state asks for without the panel: top bar, display area when shown,
        control panel unless the bottom bar is hidden. */
    juce::Rectangle<int> getPreferredEditorSize() const;

    /** Resizes the window to what the state asks for, or lays it out again when it already has
        that size. The base editor's setUIScale calls it between applying and storing the scale. */
    void updateEditorSize() override;

    /** Loads the pictures of all image buttons for the current scale and EQ model. */
    void loadButtonImages();

    /** Gives a button the up and down pictures of a base name at a scale and EQ model (-1 for
        pictures that do not follow the model); a button whose pictures are missing keeps its own. */
    static void loadImageByScale (const juce::String& baseName, juce::ImageButton& button, int eqModel, float scale);

    /** Copies the data interface's array for an id into destination, which holds capacity
        doubles. False, with destination untouched, when the id holds no array or an array of any
        other length: a short array would leave stale values behind, a long one overrun. */
    static bool readDataArray (DataInterface& data, int id, double* destination, int capacity);

    /** The display-range menu's result: 1 + the range value to set; 0 (dismissed) does nothing. */
    static void onDisplayScaleMenuResult (int result, juce::Component* component);

    /** The display's own items of the editor's context menu (analyser source, range, reference
        curve), ticked as things stand; the base editor appends its items when it shows it. */
    juce::PopupMenu buildDisplayMenu() const;

    /** The range menu of the display's scale strip: "Scale: Auto" to "Scale: +- 36 dB" with ids
        value + 1, the current one ticked, in the context menu's look. */
    juce::PopupMenu buildDisplayScaleMenu();

    /** The panel applied or cancelled its operation: the surface unlocks and the window narrows.
        Only for this editor's panel while it is open; a preview the panel left unsettled goes
        back to the values from before the panel. */
    void smartActionFinished (SmartActionComponent* panel) override;

    /** Opens the smart-operations panel (the SmartOps button): the surface locks, undo recording
        stops and the window widens. Nothing when it is open already. */
    void openSmartPanel();

    /** Flat reset (Alt-click on the bypass switch): gains, tilt, output stage and the filters'
        switches back to their defaults, each an undo step, the host told at the end. */
    void resetToFlat();

    /** The peak read-out's click: the output gain moves the measured peak to -0.05 dBFS. */
    void correctOutputGain();

    /** True while the framework reports the Alt (Option) key held; the flat reset asks it. */
    virtual bool isOptionKeyDown() const;

    /** The EQ model selector's text for a model value: its custom name when one is set, else the
        value's own text, followed by "*" when the model has a custom expression. */
    juce::String eqModelItemText (int value) const;

    /** The curve colour of an EQ model by its selector index: clear for an index of no model. */
    static juce::Colour eqModelCurveColour (int selectorIndex);

    /** The display's automatic range for the largest excursion of a curve: the smallest multiple
        of 6 dB above it plus 1 dB, at least 6 dB. */
    static double automaticRange (double largestExcursionDb);

    /** The peak read-out's text and colour for a linear output peak: the output-gain correction
        that brings the peak to full scale, within the output gain's range. */
    static std::pair<juce::String, juce::Colour> peakReadout (float peak, double lowestGainDb, double highestGainDb);

    /** Where the pointer is on the screen; the peak read-out shows while it hovers the clip LED. */
    virtual juce::Point<float> getPointerScreenPosition() const;

    //==============================================================================
    SarnivoTemplateAudioProcessor& templateProcessor;

    LookAndFeelCustom customLookAndFeel;
    LookAndFeelSmallSlider smallSliderLookAndFeel;
    LookAndFeelCustom3 custom3LookAndFeel;
    LookAndFeelNakedButton nakedButtonLookAndFeel;

    static constexpr int curvePointCount = 512;
    static constexpr int learnPointCount = 63;
    static constexpr int displayPointCount = 400;

    double curveFrequencies[curvePointCount];
    double learnFrequencies[learnPointCount];
    double learnedInputDb[learnPointCount];
    double referenceDb[learnPointCount];
    bool lastBlockBypassed;
    int32_t analyserMode;
    double outputPeak, outStageMeter, eqSatMeter;
    double eqCurveDb[curvePointCount];
    double displayFrequencies[displayPointCount];

    // What the refresh hands to the display's layers, which keep the arrays rather than copying:
    // the second level of each curve pair (the response without high- and low-pass, which the
    // automatic range follows), the analyser spectrum and the learned input as the EQ shapes it.
    double eqCurveSecondDb[curvePointCount] {};
    double analyserSpectrumDb[displayPointCount] {};
    double shapedLearnedInputDb[learnPointCount] {};

    Background background;
    FrequencyMagnitudeDisplay magnitudeDisplay;
    DragLabel lowDragLabel, midDragLabel, highDragLabel;
    juce::Label hpFilterLabel, tiltFilterLabel, lpFilterLabel, outStageLabel, outputLabel;
    juce::OwnedArray<ControlLabel> controlLabels;
    BetterSlider hpFreqKnob, lpFreqKnob, lowGainKnob, lowFreqKnob, midGainKnob, midFreqKnob, highGainKnob, highFreqKnob;
    GlowingBetterSlider outDriveSlider;
    BetterSlider outGainKnob, tiltFreqKnob, tiltGainKnob;
    GlowingComboBox eqModelSelector, outStageSelector;
    juce::ComboBox modeSelector, qualitySelector;
    juce::TextButton peakPopupButton;
    juce::TextButton smartOpsButton;
    juce::ImageButton hpBumpButton, hpNormalButton, lpSmoothButton, lpSteepButton, hpBypassButton, lpBypassButton,
        lowBellButton, lowShelfButton, highBellButton, highShelfButton, midBellButton, midNarrowBellButton, eqSatButton,
        eqModelNextButton, eqModelPreviousButton, outStagePreviousButton, outStageNextButton, bypassButton,
        autoGainButton, lowBypassButton, lowLagButton, midBypassButton, highBypassButton, tiltBypassButton,
        tiltNormalButton, tiltVShapeButton;
    juce::ToggleButton displayButton;
    juce::Label analyserLabel;
    ComboSlider analyserSelector;
    juce::ImageButton hideBottomBarButton;
    LEDComponent clipLed, autoGainLed;
    float clipLedLevel, autoGainLedLevel, eqSatGlowLevel, outStageGlowLevel;
    int32_t peakPopupHoverCountdown;
    bool peakPopupSuppressed, lastPanelOpenState;
    /** A view switch ("Show Freq Magnitude", "Hide Bottom Bar") was written and the window has
        not followed yet: it follows on the first tick without a new write. */
    bool viewChangePending = false;
    SmartActionComponent smartActionPanel;

    /** The display menu's "Show Smart Ops Reference Curve" and the pending copy of the reference:
        the panel's own switch and flag, so the menu and the panel never disagree. */
    bool& showReferenceCurve = smartActionPanel.showReferenceOnMainDisplay;
    bool& referenceCurvePending = smartActionPanel.referenceCurveChanged;
    bool* panelOpenFlag;
    juce::Component contentContainer;
    DarknessLayer darknessLayer;

private:
    void displayMenuRequested (FrequencyMagnitudeDisplay* display, const juce::MouseEvent& event) override;
    void scaleColumnClicked (FrequencyMagnitudeDisplay* display) override;
    void scaleColumnMenuRequested (FrequencyMagnitudeDisplay* display, const juce::MouseEvent& event) override;

    bool isPanelOpen() const noexcept { return panelOpenFlag != nullptr && *panelOpenFlag; }
    Parameter& parameter (int index) const;

    /** An edit of a selector or switch: the value in the parameter's own units. */
    void setParameterValueFromUi (int index, double value);

    // Construction steps.
    void setUpKnobs();
    void setUpSelectors();
    void setUpImageButtons();
    void addCaptions();
    void exchangeInitialData();

    /** Brings every control whose parameter changed since the last refresh in line with it,
        without notifications. True when the EQ model changed. */
    bool showChangedParameters();
    void refreshEqModelNames();

    /** Shows or hides the display and sizes the window for the display, bottom-bar and panel
        state. */
    void showDisplayState();

    // Steps of the refresh (SarnivoTemplateAudioProcessorEditorRefresh.cpp).
    void showExpressionError();
    void copyEngineLevels();
    void followSaturationGlow();
    void followLeds();
    void followPeakReadout();
    void showAnalyserSpectrum (bool analyserShown);
    bool readEqCurve();
    void drawEqCurve();
    void lockForOpenPanel (bool open);
    void showLearnedLayer();
    void showReferenceLayer();
    void requestNextData (bool analyserShown, bool displayActive);

    /** The next or previous value of a selector's parameter, wrapping at the ends. */
    void stepSelector (juce::ComboBox& selector, int index, int direction);

    /** Takes the pre-panel values into the panel's snapshot: the processor's preview session
        keeps them from the moment the panel opened fresh, so a resumed panel keeps the values
        from before its first preview. */
    void beginPanelPreview();

    /** Dims the controls of sections that have no effect (per refresh). */
    void dimInactiveControls();

    void layOutSurface (int topBar, int panelTop);
    void layOutTopBar();
    void layOutKnobTextBoxesAndCaptions();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateAudioProcessorEditor)
};
