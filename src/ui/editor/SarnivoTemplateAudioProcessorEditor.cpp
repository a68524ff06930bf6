// The product editor's construction, its pictures and its scale.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "resources/EmbeddedImages.h"
#include "ui/frame/FontStore.h"

#include <cmath>

using namespace ProductParams;

namespace
{
// Font heights land on the nearest whole pixel: 12.5 at scale 1.5 is 18.75 and gives 19, and an
// exact half such as 12.5 at scale 1 goes up to 13.
int roundedFontHeight (float designHeight, float scale)
{
    return (int) std::floor (designHeight * scale + 0.5f);
}
} // namespace

// Builds the surface in a fixed order: plain values first, then the children from back to front,
// then the scale, and last the state of a panel that was left open. The drag labels just store the
// addresses of their knobs, so it does not matter which of them is constructed first. The names
// given to the knobs become their captions in addCaptions. Without a panelOpen pointer the
// processor's own flag is used.
SarnivoTemplateAudioProcessorEditor::SarnivoTemplateAudioProcessorEditor (SarnivoTemplateAudioProcessor& processor,
                                                                          bool* panelOpen)
    : SarnivoEditor (processor),
      templateProcessor (processor),
      background (paramController),
      lowDragLabel (lowBandFreqParam, lowBandGainParam, paramController, &lowFreqKnob, &lowGainKnob),
      midDragLabel (midBandFreqParam, midBandGainParam, paramController, &midFreqKnob, &midGainKnob),
      highDragLabel (highBandFreqParam, highBandGainParam, paramController, &highFreqKnob, &highGainKnob),
      hpFreqKnob ("FREQ"),
      lpFreqKnob ("FREQ"),
      lowGainKnob ("GAIN"),
      lowFreqKnob ("FREQ"),
      midGainKnob ("GAIN"),
      midFreqKnob ("FREQ"),
      highGainKnob ("GAIN"),
      highFreqKnob ("FREQ"),
      outDriveSlider ("CALIBRATE"),
      outGainKnob ("GAIN"),
      tiltFreqKnob ("CENTER"),
      tiltGainKnob ("AMOUNT"),
      smartActionPanel (&processor.learnController, &processor.paramController),
      panelOpenFlag (panelOpen != nullptr ? panelOpen : &processor.smartPanelOpen)
{
    outDriveSlider.glow = 0.0f;
    eqModelSelector.glow = 0.0f;
    outStageSelector.glow = 0.0f;
    // applyUIScale compares these three with uiScale and passes over those that already match, so
    // each needs a defined value before the first comparison.
    clipLed.scale = autoGainLed.scale = darknessLayer.scale = 1.0f;

    lastBlockBypassed = false;
    analyserMode = 0;
    outputPeak = outStageMeter = eqSatMeter = 0.0;
    // The zeros must go in before exchangeInitialData, or they would wipe out what it writes.
    // displayFrequencies and learnFrequencies keep them if no array of the expected length
    // arrives.
    std::fill (std::begin (curveFrequencies), std::end (curveFrequencies), 0.0);
    std::fill (std::begin (learnFrequencies), std::end (learnFrequencies), 0.0);
    std::fill (std::begin (learnedInputDb), std::end (learnedInputDb), 0.0);
    std::fill (std::begin (referenceDb), std::end (referenceDb), 0.0);
    std::fill (std::begin (eqCurveDb), std::end (eqCurveDb), 0.0);
    std::fill (std::begin (displayFrequencies), std::end (displayFrequencies), 0.0);

    exchangeInitialData();

    setOpaque (true);

    // The first child of the container, so the controls added after it are drawn on top.
    background.setOpaque (true);
    contentContainer.addAndMakeVisible (background);

    clipLed.colourRow = 1;
    autoGainLed.colourRow = 0;
    contentContainer.addAndMakeVisible (clipLed);
    contentContainer.addAndMakeVisible (autoGainLed);
    lastPanelOpenState = false;

    // Removing the editor first leaves it registered once, even if it was a listener already.
    magnitudeDisplay.removeListener (this);
    magnitudeDisplay.addListener (this);
    contentContainer.addAndMakeVisible (magnitudeDisplay);

    const std::pair<DragLabel*, const char*> dragLabels[] = { { &lowDragLabel, "LOW" }, { &midDragLabel, "MID" }, { &highDragLabel, "HIGH" } };

    for (const auto& [label, text] : dragLabels)
    {
        label->setLookAndFeel (&nakedButtonLookAndFeel);
        // These names take the mouse because they are drag handles. The section labels further
        // down refuse it, so a click on one of those reaches whatever lies beneath.
        label->setInterceptsMouseClicks (true, true);
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::left);
        // The host sees one gesture over both parameters; the controller alone does not tell it
        // the values, so the end of the drag does, before the gestures close.
        label->onGestureStarted = [this, label = label]
        {
            // The label holds the controller's indices; the host's gesture calls need them
            // translated, here and at the end of the drag.
            for (const int index : { label->xIndex, label->yIndex })
                templateProcessor.beginHostGesture (templateProcessor.hostParameters, paramController->getHostIndexForParam (index));
        };
        // The init capture copies the pointer out of the loop's binding, which refers to a local
        // array that is gone by the time the callback runs.
        label->onGestureEnded = [this, label = label]
        {
            templateProcessor.notifyHostOfChangedParameters();

            for (const int index : { label->xIndex, label->yIndex })
                templateProcessor.endHostGesture (templateProcessor.hostParameters, paramController->getHostIndexForParam (index));
        };
        contentContainer.addAndMakeVisible (label);
    }

    const std::pair<juce::Label*, const char*> sectionLabels[] = { { &hpFilterLabel, "HP FILTER" }, { &tiltFilterLabel, "TILT FILTER" },
                                                                   { &lpFilterLabel, "LP FILTER" }, { &outStageLabel, "OUT STAGE" },
                                                                   { &outputLabel, "OUTPUT" } };

    for (const auto& [label, text] : sectionLabels)
    {
        label->setLookAndFeel (&nakedButtonLookAndFeel);
        label->setColour (juce::Label::textColourId, juce::Colour (0xff666666));
        label->setInterceptsMouseClicks (false, false);
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::left);
        contentContainer.addAndMakeVisible (label);
    }

    setUpKnobs();
    setUpSelectors();

    peakPopupButton.setLookAndFeel (&custom3LookAndFeel);
    peakPopupButton.setWantsKeyboardFocus (false);
    peakPopupButton.setButtonText ("no audio");
    peakPopupButton.addListener (this);
    peakPopupButton.setBufferedToImage (true);

    setUpImageButtons();

    displayButton.setLookAndFeel (&nakedButtonLookAndFeel);
    displayButton.setWantsKeyboardFocus (false);
    displayButton.setClickingTogglesState (true);
    displayButton.addListener (this);
    displayButton.setButtonText ("DISPLAY");
    contentContainer.addAndMakeVisible (displayButton);

    analyserLabel.setLookAndFeel (&nakedButtonLookAndFeel);
    analyserLabel.setText ("FFT", juce::dontSendNotification);
    analyserLabel.setJustificationType (juce::Justification::centred);
    contentContainer.addAndMakeVisible (analyserLabel);

    {
        auto& analyser = parameter (showFFTAnalyzerParam);
        analyserSelector.setLookAndFeel (&nakedButtonLookAndFeel);

        // A combo box reserves id 0 for "nothing selected", so value 0 gets id 1, value 1 gets id
        // 2 and so on. Code that reads a selection back has to subtract the one.
        for (int v = analyser.getMinimumInt(); v <= analyser.getMaximumInt(); ++v)
            analyserSelector.addItem (analyser.valueToText (v).toUpperCase(), v + 1);

        analyserSelector.setWantsKeyboardFocus (false);
        analyserSelector.setMouseClickGrabsKeyboardFocus (false);
        analyserSelector.setJustificationType (juce::Justification::centred);
        // Id 2 is value 1. It is set without a notification, so choosing this starting entry is
        // not taken for a user's edit.
        analyserSelector.setSelectedId (2, juce::dontSendNotification);
        analyserSelector.addListener (this);
        analyserSelector.setBufferedToImage (true);
        contentContainer.addAndMakeVisible (analyserSelector);
    }

    clipLed.addListener (this);

    smartOpsButton.setLookAndFeel (&lookAndFeelToolbar);
    smartOpsButton.setButtonText ("SmartOps");
    smartOpsButton.addListener (this);
    smartOpsButton.setRepaintsOnMouseActivity (true);
    // Unlike displayButton, this one does not flip its state when clicked; a click just reaches
    // the listener.
    smartOpsButton.setClickingTogglesState (false);
    addAndMakeVisible (smartOpsButton);

    // Has to come after the named controls have joined contentContainer, since it captions the
    // children it finds there.
    addCaptions();

    // The container itself lets clicks through while its children still receive theirs. It is
    // added after the mode and quality selectors, the bypass button and smartOpsButton, so it lies
    // above them and would otherwise swallow their clicks wherever it covers them.
    contentContainer.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (contentContainer);

    // The adding order sets the depth: the shade covers the container and everything added before
    // it, and the panel added next stays bright above the shade. Both start hidden.
    darknessLayer.addListener (this);
    addAndMakeVisible (darknessLayer);
    darknessLayer.setVisible (false);

    // The panel's sliders join the same list as the knobs from setUpKnobs, but they are not
    // attached to a parameter here.
    for (auto* knob : { &smartActionPanel.lowestFreqSlider, &smartActionPanel.highestFreqSlider, &smartActionPanel.amountSlider })
        registeredSliders.add (knob);

    smartActionPanel.removeListener (this);
    smartActionPanel.addListener (this);
    addAndMakeVisible (smartActionPanel);
    smartActionPanel.setVisible (false);

    clipLedLevel = autoGainLedLevel = eqSatGlowLevel = outStageGlowLevel = 0.0f;
    peakPopupHoverCountdown = 3;
    peakPopupSuppressed = false;
    templateProcessor.sendControl (2, {});

    contentSize = { 650, 328 };
    setUIScale (uiScale);

    // An open panel is resumed with the values from before it first opened, not the preview
    // that shows now.
    if (isPanelOpen())
    {
        beginPanelPreview();
        templateProcessor.learnController.requestEqCurveUpdate();
        smartActionPanel.storeSettings();
    }

    // The first tick shows the view switches as they are; only later writes wait for a quiet one.
    parameter (hideBottomBarParam).checkAndClearChanged (2);
    // Clears the change marks of both view switches, so that their present values do not count as
    // fresh writes.
    parameter (showFreqMagnitudeParam).checkAndClearChanged (2);
    viewChangePending = true;

    // Called directly, so the first update does not wait for the timer. The controls and the scale
    // are in place by now.
    onTimerTick();

    // Last, so that a construction that fails midway leaves the count as it was.
    ++templateProcessor.openEditors;
}

SarnivoTemplateAudioProcessorEditor::~SarnivoTemplateAudioProcessorEditor()
{
    // Pairs with the constructor's last statement. A constructor that throws never gets a
    // destructor call, so counting at the very end there keeps the two in balance.
    --templateProcessor.openEditors;

    // No preview outlives the editor that shows it, or recording would stay off for edits no one
    // sees: the values go back to those from before it. The panel stays open; the next editor
    // resumes it and its preview from there.
    if (templateProcessor.smartPanelPreview.isOpen())
    {
        templateProcessor.learnController.supersedeRequests();
        templateProcessor.smartPanelPreview.cancel();
        // A change made through the controller does not reach the host by itself, so the restored
        // values are announced here, as they are at the end of a label drag.
        templateProcessor.notifyHostOfChangedParameters();
    }

    // Captions go from the last to the first, before the controls they caption.
    controlLabels.clear (true);
}

// Hands out the live parameter, not a copy: although the method is const, callers can change the
// parameter through it.
Parameter& SarnivoTemplateAudioProcessorEditor::parameter (int index) const
{
    return paramController->getParamManager().getParameter (index);
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::exchangeInitialData()
{
    // The EQ curve's frequencies: 10 Hz to 40 kHz, evenly spaced in logarithm.
    juce::Array<juce::var> frequencies;
    frequencies.ensureStorageAllocated (curvePointCount);

    for (int i = 0; i < curvePointCount; ++i)
    {
        // Computes 10 * 4000^(i / (n - 1)) for n points: the first is 10, the last 40000, and
        // halfway lies about 632, the geometric mean. It needs at least two points, or the
        // division would be by zero.
        curveFrequencies[i] = 10.0 * std::exp (std::log (4000.0) * (double) i / (double) (curvePointCount - 1));
        frequencies.add (curveFrequencies[i]);
    }

    // The numbers of sendControl and requestData are separate: control 4 carries the curve's
    // frequencies out, while data 4 brings displayFrequencies in.
    templateProcessor.sendControl (4, juce::var (frequencies));

    // readDataArray looks at the cached data alone, so each request has to precede its read. A
    // failed read is not reported; the array then stays at zero.
    templateProcessor.requestData (4);
    readDataArray (templateProcessor, 4, displayFrequencies, displayPointCount);
    templateProcessor.requestData (6);
    readDataArray (templateProcessor, 6, learnFrequencies, learnPointCount);
}

// Copies all or nothing: if the cached value is not an array, or its length differs from capacity,
// the destination stays untouched and the result is false.
bool SarnivoTemplateAudioProcessorEditor::readDataArray (DataInterface& data, int id, double* destination, int capacity)
{
    // This local keeps the value, and with it the array that the pointer below refers to, alive
    // until the copying is done.
    const auto value = data.getCachedData (id);
    const auto* array = value.getArray();

    if (array == nullptr || array->size() != capacity)
        return false;

    for (int i = 0; i < capacity; ++i)
        destination[i] = (double) array->getReference (i);

    return true;
}

// Wires the knobs from one table, so a new knob needs one row here. The loop gives each its look,
// style, listener and parameter, then its ruler if it has one, and puts it into the container and
// into registeredSliders.
void SarnivoTemplateAudioProcessorEditor::setUpKnobs()
{
    struct KnobSetUp
    {
        BetterSlider* knob;
        int index;
        juce::LookAndFeel* look;
        juce::Slider::SliderStyle style;
        int tickCount; // 0: no ruler
        // Whether the ruler marks the parameter's reset value.
        bool marker;
    };

    const auto rotary = juce::Slider::RotaryVerticalDrag;
    const KnobSetUp knobs[] = {
        { &hpFreqKnob, hpFreqParam, &smallSliderLookAndFeel, rotary, 42, false },
        { &lpFreqKnob, lpFreqParam, &smallSliderLookAndFeel, rotary, 42, false },
        { &lowGainKnob, lowBandGainParam, &customLookAndFeel, rotary, 42, true },
        { &lowFreqKnob, lowBandFreqParam, &customLookAndFeel, rotary, 42, false },
        { &midGainKnob, midBandGainParam, &customLookAndFeel, rotary, 42, true },
        { &midFreqKnob, midBandFreqParam, &customLookAndFeel, rotary, 42, false },
        { &highGainKnob, highBandGainParam, &customLookAndFeel, rotary, 42, true },
        { &highFreqKnob, highBandFreqParam, &customLookAndFeel, rotary, 42, false },
        { &outDriveSlider, outSatDriveParam, &smallSliderLookAndFeel, juce::Slider::LinearBarVertical, 0, false },
        { &outGainKnob, outGainParam, &smallSliderLookAndFeel, rotary, 42, true },
        { &tiltFreqKnob, tiltFreqParam, &smallSliderLookAndFeel, rotary, 36, true },
        { &tiltGainKnob, tiltValueParam, &smallSliderLookAndFeel, rotary, 36, true },
    };

    outDriveSlider.glowSourceY = 88;

    for (const auto& k : knobs)
    {
        auto& p = parameter (k.index);
        k.knob->setLookAndFeel (k.look);
        k.knob->setSliderStyle (k.style);
        k.knob->addListener (this);
        k.knob->attachParameter (&p, k.index);

        // A count of 0 leaves the ruler unconfigured and out of the component tree;
        // outDriveSlider, the one bar among the rotary knobs, uses this.
        if (k.tickCount > 0)
        {
            k.knob->ruler.fadeMode = 0;
            k.knob->ruler.tickCount = k.tickCount;

            // The mark is a normalised position, not a value in the parameter's unit: on a linear
            // range from -12 to 12 a reset value of 0 would become 0.5.
            if (k.marker)
                k.knob->ruler.markerValue = p.convertToNormalised (p.getResetValue());

            // The ruler is a child of its knob and not of the container, so it moves with the knob
            // and addCaptions does not come across it.
            k.knob->addAndMakeVisible (k.knob->ruler);
        }

        k.knob->setVisible (true);
        contentContainer.addAndMakeVisible (k.knob);
        registeredSliders.add (k.knob);
    }
}

// Returns the text shown for a model: the custom name if one is stored, otherwise the model's own
// text, with a star if a custom expression exists. A model "A" named "Warm" that has an expression
// is listed as "Warm*".
juce::String SarnivoTemplateAudioProcessorEditor::eqModelItemText (int value) const
{
    const auto& manager = paramController->getParamManager();
    const auto modelText = parameter (eqModelParam).valueToText (value);
    // The keys are built from the parameter's own text for the value, so changing that text would
    // cut the link to settings stored under the old one.
    const auto& customName = manager.getCustomSetting ("CUSTOM_MODEL_" + modelText + "_NAME");
    const auto& expression = manager.getCustomSetting ("CUSTOM_MODEL_" + modelText + "_EXPRESSION");

    return (customName.isNotEmpty() ? customName : modelText) + (expression.isNotEmpty() ? "*" : "");
}

void SarnivoTemplateAudioProcessorEditor::setUpSelectors()
{
    {
        // Held while eqModelItemText reads the custom settings, and released at the end of this
        // block, before the other selectors are filled.
        const RecursiveMutex::ScopedLock sl (paramController->getLock());
        auto& model = parameter (eqModelParam);

        for (int v = model.getMinimumInt(); v <= model.getMaximumInt(); ++v)
            eqModelSelector.addItem (eqModelItemText (v), v + 1);
    }

    // "Funky" sits with the gentle stages; the ids stay value + 1 wherever an item is listed.
    auto& stage = parameter (outSatModelParam);

    // The -1 stands for a separator. Unlike the other selectors, this one does not follow the
    // parameter's range: a new stage value has no entry until it is added to this list.
    for (const int v : { 0, 1, 2, 3, 6, -1, 4, 5, 7 })
    {
        if (v < 0)
            outStageSelector.addSeparator();
        else
            outStageSelector.addItem (stage.valueToText (v), v + 1);
    }

    auto& mode = parameter (modeParam);

    for (int v = mode.getMinimumInt(); v <= mode.getMaximumInt(); ++v)
    {
        // The separators go in front of values 2 and 6, which splits the list into 0 to 1, 2 to 5,
        // and 6 onwards.
        if (v == 2 || v == 6)
            modeSelector.addSeparator();

        modeSelector.addItem (mode.valueToText (v), v + 1);
    }

    auto& quality = parameter (qualityParam);

    for (int v = quality.getMinimumInt(); v <= quality.getMaximumInt(); ++v)
        qualitySelector.addItem (quality.valueToText (v), v + 1);

    // Each row holds the selector, its look, the id selected at first and the parent. The quality
    // selector starts with id 2, which is value 1; the two toolbar selectors are children of the
    // editor, not of the container.
    const std::tuple<juce::ComboBox*, juce::LookAndFeel*, int, juce::Component*> selectors[] = {
        { &eqModelSelector, &customLookAndFeel, 1, &contentContainer },
        { &outStageSelector, &customLookAndFeel, 1, &contentContainer },
        { &modeSelector, &lookAndFeelToolbar, 1, this },
        { &qualitySelector, &lookAndFeelToolbar, 2, this },
    };

    for (const auto& [selector, look, startId, parent] : selectors)
    {
        selector->setLookAndFeel (look);
        selector->setWantsKeyboardFocus (false);
        selector->setMouseClickGrabsKeyboardFocus (false);
        selector->setJustificationType (juce::Justification::centred);
        // The items have to exist by now, because an id is looked up among them and an unknown one
        // leaves the box blank.
        selector->setSelectedId (startId, juce::dontSendNotification);
        selector->addListener (this);
        selector->setBufferedToImage (true);
        parent->addAndMakeVisible (selector);
    }
}

// Sets up how the buttons behave and where they belong. Their pictures, and with them their sizes,
// come later from loadButtonImages.
void SarnivoTemplateAudioProcessorEditor::setUpImageButtons()
{
    // The order they are set up in, which is their order among the surface's children.
    juce::ImageButton* const buttons[] = { &hpBumpButton,    &hpNormalButton,      &lpSteepButton,         &lpSmoothButton,
                                           &lowBellButton,   &highBellButton,      &hpBypassButton,        &lpBypassButton,
                                           &lowShelfButton,  &highShelfButton,     &midBellButton,         &midNarrowBellButton,
                                           &eqSatButton,     &eqModelNextButton,   &eqModelPreviousButton, &outStagePreviousButton,
                                           &outStageNextButton, &bypassButton,     &autoGainButton,        &lowBypassButton,
                                           &lowLagButton,    &midBypassButton,     &highBypassButton,      &tiltBypassButton,
                                           &tiltNormalButton, &tiltVShapeButton,   &hideBottomBarButton };

    for (auto* button : buttons)
    {
        const bool arrow = button == &eqModelNextButton || button == &eqModelPreviousButton
                           || button == &outStagePreviousButton || button == &outStageNextButton;

        button->setWantsKeyboardFocus (false);
        // The four arrows act as plain push buttons, while the other buttons stay on or off after
        // a click.
        button->setClickingTogglesState (! arrow);
        button->addListener (this);

        if (button != &hideBottomBarButton)
            button->setBufferedToImage (true);

        // The bypass button belongs to the editor itself, beside the toolbar selectors, so it is
        // not among the children that addCaptions walks through.
        if (button == &bypassButton)
            addAndMakeVisible (button);
        else
            contentContainer.addAndMakeVisible (button);
    }
}

void SarnivoTemplateAudioProcessorEditor::addCaptions()
{
    // Every named child gets a caption; only the knobs carry names. The count is read afresh
    // because each caption joins the same list of children.
    for (int i = 0; i < contentContainer.getNumChildComponents(); ++i)
    {
        auto* child = contentContainer.getChildComponent (i);

        // Captions must stay nameless themselves. They are appended to the very list this loop
        // walks, so a named one would be captioned in turn and the loop would never end.
        if (child->getName().isEmpty())
            continue;

        auto* caption = new ControlLabel();
        caption->owner = child;
        caption->setText (child->getName(), juce::dontSendNotification);
        caption->scale = 1.0f;
        caption->setBufferedToImage (true);
        // A click on the caption goes through to what lies beneath it.
        caption->setInterceptsMouseClicks (false, false);
        caption->setJustificationType (juce::Justification::centred);
        caption->setLookAndFeel (&nakedButtonLookAndFeel);
        caption->setFont (getSemiBoldFont ((float) roundedFontHeight (13.0f, uiScale)));
        caption->setColour (juce::Label::textColourId, juce::Colours::white.withMultipliedBrightness (0.95f));
        caption->setVisible (true);
        contentContainer.addAndMakeVisible (caption);
        // This list owns the captions and deletes them in the destructor; the container merely
        // shows them. The caption's owner field is something else, the control it belongs to.
        controlLabels.add (caption);
    }
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::loadImageByScale (const juce::String& baseName,
                                                           juce::ImageButton& button,
                                                           int eqModel,
                                                           float scale)
{
    // The picture is picked by state, scale and model together, so a change of scale or model
    // calls for loading again.
    const auto up = EmbeddedImages::get (EmbeddedImages::buttonImageName (baseName, false, scale, eqModel));
    const auto down = EmbeddedImages::get (EmbeddedImages::buttonImageName (baseName, true, scale, eqModel));

    // With either picture missing, the button keeps the pair it has, so an old picture is never
    // mixed with a new one.
    if (! up.isValid() || ! down.isValid())
        return;

    const auto none = juce::Colour (0x00000000);
    // The button takes the picture's size and does not stretch it. The up picture also serves for
    // hovering, and the down picture shows while the button is pressed or switched on. A threshold
    // of 0 makes the whole rectangle clickable, transparent parts included.
    button.setImages (true, false, false, up, 1.0f, none, up, 1.0f, none, down, 1.0f, none, 0.0f);
}

void SarnivoTemplateAudioProcessorEditor::loadButtonImages()
{
    const int model = parameter (eqModelParam).getIntValue();

    // Several buttons share a base name: "on" serves the six filter and band bypass buttons,
    // "bell" both outer bands. A button added in setUpImageButtons needs an entry here as well, or
    // it stays without a picture.
    const std::pair<juce::ImageButton*, const char*> buttons[] = {
        { &hpBypassButton, "on" },          { &lpBypassButton, "on" },           { &hpNormalButton, "hp_3" },
        { &hpBumpButton, "hp_bump" },       { &lpSmoothButton, "lp_1" },         { &lpSteepButton, "lp_2" },
        { &lowShelfButton, "lowshelf" },    { &highShelfButton, "highshelf" },   { &lowBellButton, "bell" },
        { &highBellButton, "bell" },        { &midNarrowBellButton, "bell_narrow" }, { &midBellButton, "bell_wide" },
        { &eqSatButton, "eqsat" },          { &eqModelNextButton, "right" },     { &eqModelPreviousButton, "left" },
        { &outStagePreviousButton, "up" },  { &outStageNextButton, "down" },     { &bypassButton, "bypass" },
        { &autoGainButton, "auto" },        { &lowBypassButton, "on" },          { &lowLagButton, "phaselag" },
        { &midBypassButton, "on" },         { &highBypassButton, "on" },         { &tiltBypassButton, "on" },
        { &tiltNormalButton, "tilt_lin" },  { &tiltVShapeButton, "tilt_v" },
    };

    for (const auto& [button, name] : buttons)
        loadImageByScale (name, *button, model, uiScale);

    // The fixed -1 takes the place of the model, so this picture does not change with the selected
    // one.
    loadImageByScale ("hideBottomBarButton", hideBottomBarButton, -1, uiScale);
    analyserLabel.setColour (juce::Label::textColourId, juce::Colour (0xff999999));
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::applyUIScale()
{
    // After the base class has done its part, each component receives uiScale in its own way:
    // through setScale, through a font of rounded height, or through a plain scale field. Setting
    // such a field redraws nothing, so a repaint, resized or update call has to follow it.
    SarnivoEditor::applyUIScale();

    background.setScale (uiScale);

    magnitudeDisplay.scale = uiScale;
    magnitudeDisplay.repaint();
    // Called by hand because a new scale does not by itself change the display's bounds, and
    // resized would otherwise not run.
    magnitudeDisplay.resized();
    magnitudeDisplay.background.scale = magnitudeDisplay.scale;
    magnitudeDisplay.background.repaint();

    for (auto* layer : { &magnitudeDisplay.curveLayer, &magnitudeDisplay.analyserLayer, &magnitudeDisplay.referenceLayer,
                         &magnitudeDisplay.learnedLayer })
        layer->update (true);

    // Naming the base pointer type lets looks of different classes share one list.
    for (auto* look : std::initializer_list<ScalableLookAndFeel*> { &customLookAndFeel, &smallSliderLookAndFeel,
                                                                   &custom3LookAndFeel, &nakedButtonLookAndFeel })
        look->setScale (uiScale);

    // The pictures are not stretched, so each scale loads its own set, and the buttons take their
    // new sizes from it.
    loadButtonImages();

    for (auto* label : { &lowDragLabel, &midDragLabel, &highDragLabel })
        label->setFont (getSemiBoldFont ((float) roundedFontHeight (20.0f, uiScale)));

    for (auto* label : { &hpFilterLabel, &tiltFilterLabel, &lpFilterLabel, &outStageLabel, &outputLabel })
        label->setFont (getSemiBoldFont ((float) roundedFontHeight (12.5f, uiScale)));

    analyserLabel.setFont (getSemiBoldFont ((float) roundedFontHeight (14.0f, uiScale)));

    smartActionPanel.setScale (uiScale);

    // Its bands are 100 design pixels wide, so they follow the scale like the surface below.
    if (darknessLayer.scale != uiScale)
    {
        darknessLayer.scale = uiScale;
        darknessLayer.repaint();
    }

    for (auto* led : { &autoGainLed, &clipLed })
    {
        // An LED already at this scale is left alone; one that is not gets resized called
        // directly, since assigning the field does not trigger it.
        if (led->scale != uiScale)
        {
            led->scale = uiScale;
            led->resized();
        }
    }
}

void SarnivoTemplateAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The constructor declared the editor opaque, so nothing behind it is drawn and this fill has
    // to cover the whole area. The children then paint over the black.
    g.fillAll (juce::Colour (0xff000000));
}

void SarnivoTemplateAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    // The base class handles the messages; this override adds nothing of its own.
    SarnivoEditor::actionListenerCallback (message);
}
