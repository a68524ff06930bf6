// The product editor's refresh: each tick takes what the processor published, brings controls,
// lamps, glow, the peak read-out and the display's layers in line with it, asks for what the next
// tick needs, and ends with the base editor's own tick. Nothing here writes a parameter.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "ui/overlays/DynamicHelpOverlay.h"

#include <algorithm>
#include <cmath>

using namespace ProductParams;

namespace
{
const juce::Colour errorRed (0xffff0000);
const juce::Colour turquoise (0xff40e0d0);

constexpr float lampOffLevel = 0.01f;

// Below one step of an 8-bit alpha a fading glow shows nothing; it ends there instead of
// repainting its controls for half a minute on its way to zero.
constexpr float invisibleGlow = 1.0f / 512.0f;

/** A glow level one eighth of the way to its target. */
float glided (float level, float target)
{
    const float next = level + (target - level) * 0.125f;
    return target == 0.0f && next < invisibleGlow ? 0.0f : next;
}

/** A lamp's next level: full while held, else halved until it is 0.01 or less, then off. */
float decayed (float level, bool held)
{
    if (held)
        return 1.0f;

    if (level <= 0.0f)
        return level;

    return level > lampOffLevel ? level * 0.5f : 0.0f;
}

template <typename Control>
void setGlow (Control& control, float level)
{
    if (control.glow == level)
        return;

    control.glow = level;
    control.repaint();
}
} // namespace

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::onTimerTick()
{
    templateProcessor.pollMessages();
    showExpressionError();
    copyEngineLevels();

    const bool modelChanged = showChangedParameters();
    followSaturationGlow();
    followLeds();
    followPeakReadout();

    if (parameter (showFFTAnalyzerParam).checkAndClearChanged (2))
    {
        const int item = parameter (showFFTAnalyzerParam).getIntValue();
        analyserSelector.setSelectedId (analyserSelector.getItemId (item), juce::dontSendNotification);
    }

    const bool panelOpen = isPanelOpen();
    const bool displayOn = parameter (showFreqMagnitudeParam).getBoolValue();
    const bool displayActive = displayOn || panelOpen;
    // A range chosen while the display is hidden waits for it: the engine sends no new curve
    // when the display comes back, and the new range would be lost.
    const bool rangeChanged = displayActive && parameter (displayScaleParam).checkAndClearChanged (2);
    const bool curveChanged = displayActive && (rangeChanged || templateProcessor.hasDataChanged (responseCurvesData));
    const bool analyserShown = analyserMode != 0 && displayOn;
    showDisplayState();

    readEqCurve();
    showAnalyserSpectrum (analyserShown);

    if (modelChanged || curveChanged)
        drawEqCurve();

    if (panelOpen)
        smartActionPanel.updateStatus();

    requestNextData (analyserShown, displayActive);
    lockForOpenPanel (panelOpen);
    showReferenceLayer();

    displayButton.setEnabled (! panelOpen);
    smartOpsButton.setEnabled (! panelOpen);

    if (panelOpen != lastPanelOpenState)
    {
        lastPanelOpenState = panelOpen;
        updateEditorSize();
    }

    SarnivoEditor::onTimerTick();

    // The base tick enables the A/B and preset-stepping buttons by their own rules; an open panel
    // keeps them locked.
    if (panelOpen)
        lockForOpenPanel (true);
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::showExpressionError()
{
    if (! templateProcessor.hasDataChanged (expressionErrorData))
        return;

    // No handler takes the action: the banner stays until the user closes it.
    showInfoBanner (errorRed, templateProcessor.getCachedData (expressionErrorData).toString(), "Data_GUI_ExpressionError", 0, false);
}

void SarnivoTemplateAudioProcessorEditor::copyEngineLevels()
{
    auto& data = templateProcessor;

    if (data.hasDataChanged (analyserModeData))
        analyserMode = (int) data.getCachedData (analyserModeData);

    if (data.hasDataChanged (lastBlockBypassedData))
        lastBlockBypassed = (bool) data.getCachedData (lastBlockBypassedData);

    if (data.hasDataChanged (outputPeakData))
        outputPeak = (double) data.getCachedData (outputPeakData);

    if (data.hasDataChanged (outputSaturationMeterData))
        outStageMeter = (double) data.getCachedData (outputSaturationMeterData);

    if (data.hasDataChanged (eqSaturationMeterData))
        eqSatMeter = (double) data.getCachedData (eqSaturationMeterData);
}

void SarnivoTemplateAudioProcessorEditor::followSaturationGlow()
{
    const float eqSatTarget = eqSatButton.getToggleState() ? 0.75f * (float) eqSatMeter + 0.25f : 0.0f;
    eqSatGlowLevel = glided (eqSatGlowLevel, eqSatTarget);
    setGlow (eqModelSelector, eqSatGlowLevel);

    // Item 0 is "Linear", the stage that does not saturate.
    const float outStageTarget = outStageSelector.getSelectedItemIndex() != 0 ? 0.75f * (float) outStageMeter + 0.25f : 0.0f;
    outStageGlowLevel = glided (outStageGlowLevel, outStageTarget);
    setGlow (outStageSelector, outStageGlowLevel);
    setGlow (outDriveSlider, outStageGlowLevel);
}

void SarnivoTemplateAudioProcessorEditor::followLeds()
{
    autoGainLedLevel = decayed (autoGainLedLevel, autoGainButton.getToggleState());
    clipLedLevel = decayed (clipLedLevel, (float) outputPeak > 1.0f);

    for (auto [led, level] : { std::pair<LEDComponent*, float> { &autoGainLed, autoGainLedLevel }, { &clipLed, clipLedLevel } })
    {
        if (led->level != level)
        {
            led->level = level;
            led->repaint();
        }
    }
}

juce::Point<float> SarnivoTemplateAudioProcessorEditor::getPointerScreenPosition() const
{
    // Asking where the pointer is takes a round trip to the display server on every tick; the
    // framework already knows, from its events, whether the pointer is over this window at all.
    if (! isMouseOverOrDragging (true))
        return { -100000.0f, -100000.0f };

    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
}

std::pair<juce::String, juce::Colour> SarnivoTemplateAudioProcessorEditor::peakReadout (float peak, double lowestGainDb,
                                                                                        double highestGainDb)
{
    // Written so that a peak that is not a number reads as no audio rather than "nan dB".
    if (! (peak >= 0.001f))
        return { "no audio", turquoise };

    if (peak == 1.0f)
        return { "0.0 dB", turquoise };

    // The correction the output gain would need; limited before the sign changes.
    const double correction = -juce::jlimit (lowestGainDb, highestGainDb, 20.0 * std::log10 ((double) peak));
    const auto text = juce::String (correction, 1) + " dB";

    if (peak < 1.0f)
        return { "+" + text, turquoise };

    return { text, errorRed };
}

void SarnivoTemplateAudioProcessorEditor::followPeakReadout()
{
    // The LED and the read-out both live on the surface, whose origin moves when the panel opens.
    const auto pointer = contentContainer.getLocalPoint (nullptr, getPointerScreenPosition()).roundToInt();
    const auto hoverArea = clipLed.getBounds().translated (3, 0);
    const bool showing = peakPopupButton.getParentComponent() == &contentContainer;
    const bool mustHide = bypassButton.getToggleState() || helpOverlay != nullptr || sliderDragging;
    const bool inside = ! mustHide
                        && (hoverArea.contains (pointer) || (showing && hoverArea.getUnion (peakPopupButton.getBounds()).contains (pointer)));

    if (inside)
    {
        // Shown on the fourth tick in a row with the pointer inside; the count stops at zero.
        if (peakPopupHoverCountdown > 0)
            --peakPopupHoverCountdown;
        else if (! peakPopupSuppressed && ! showing)
            contentContainer.addAndMakeVisible (peakPopupButton);
    }
    else
    {
        if (showing)
            contentContainer.removeChildComponent (&peakPopupButton);

        peakPopupHoverCountdown = 3;
        peakPopupSuppressed = false;
    }

    if (peakPopupButton.getParentComponent() != &contentContainer)
        return;

    const auto& gain = parameter (outGainParam);
    const auto [text, colour] = peakReadout ((float) outputPeak, gain.getMinimum(), gain.getMaximum());

    // The colour is compared too: the button starts with the silent text in its look's colour.
    if (peakPopupButton.getButtonText() == text && peakPopupButton.findColour (juce::TextButton::textColourOnId) == colour)
        return;

    peakPopupButton.setButtonText (text);
    peakPopupButton.setColour (juce::TextButton::textColourOnId, colour);
    peakPopupButton.repaint();
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::showAnalyserSpectrum (bool analyserShown)
{
    auto& layer = magnitudeDisplay.analyserLayer;
    auto& grid = magnitudeDisplay.background;

    if (! analyserShown)
    {
        if (grid.analyserScaleLit)
        {
            grid.analyserScaleLit = false;
            grid.repaint();
        }

        layer.setVisible (false);
        return;
    }

    if (! templateProcessor.hasDataChanged (displaySpectrumData)
        || ! readDataArray (templateProcessor, displaySpectrumData, analyserSpectrumDb, displayPointCount))
        return;

    layer.setPoints (displayFrequencies, analyserSpectrumDb, displayPointCount);

    if (! grid.analyserScaleLit)
    {
        grid.analyserScaleLit = true;
        grid.repaint();
    }

    layer.setVisible (true);
}

bool SarnivoTemplateAudioProcessorEditor::readEqCurve()
{
    if (! templateProcessor.hasDataChanged (responseCurvesData))
        return false;

    const auto value = templateProcessor.getCachedData (responseCurvesData);
    const auto* entries = value.getArray();

    if (entries == nullptr)
        return false;

    std::fill (std::begin (eqCurveDb), std::end (eqCurveDb), 0.0);
    std::fill (std::begin (eqCurveSecondDb), std::end (eqCurveSecondDb), 0.0);

    // Each entry is a pair of levels; anything else, or a missing level, counts as 0 dB.
    for (int i = 0; i < juce::jmin (entries->size(), curvePointCount); ++i)
    {
        if (const auto* pair = entries->getReference (i).getArray())
        {
            eqCurveDb[i] = pair->size() > 0 ? (double) pair->getReference (0) : 0.0;
            eqCurveSecondDb[i] = pair->size() > 1 ? (double) pair->getReference (1) : 0.0;
        }
    }

    return true;
}

juce::Colour SarnivoTemplateAudioProcessorEditor::eqModelCurveColour (int selectorIndex)
{
    static constexpr juce::uint32 colours[] = { 0xEEBF00FF, 0xEEFE8001, 0xEE0F6FFF, 0xEED90036, 0xFF006400 };
    return juce::isPositiveAndBelow (selectorIndex, (int) std::size (colours)) ? juce::Colour (colours[selectorIndex])
                                                                               : juce::Colour (0x00000000);
}

double SarnivoTemplateAudioProcessorEditor::automaticRange (double largestExcursionDb)
{
    const double m = juce::jmax (0.0, largestExcursionDb);
    return 6.0 * std::floor ((m + 1.0) / 6.0 + 1.0);
}

void SarnivoTemplateAudioProcessorEditor::drawEqCurve()
{
    const int rangeValue = parameter (displayScaleParam).getIntValue();
    double range = 6.0 * rangeValue;

    if (rangeValue == 0)
    {
        // The automatic range follows the curve without its high- and low-pass, whose slopes
        // would always ask for the widest range. A level that is not finite (a response the
        // engine could not evaluate) would make the range infinite and the curve flat.
        double largest = 0.0;

        for (const double level : eqCurveSecondDb)
            if (std::isfinite (level))
                largest = juce::jmax (largest, std::abs (level));

        range = automaticRange (largest);
    }

    auto& layer = magnitudeDisplay.curveLayer;
    magnitudeDisplay.range = range;
    layer.setRange ((float) (0.9 - range), (float) (0.9 + range), 10.0f, 45000.0f);

    // The grid is an image drawn again only for a new range.
    if (magnitudeDisplay.background.range != range)
    {
        magnitudeDisplay.background.range = range;
        magnitudeDisplay.background.repaint();
    }

    const auto colour = eqModelCurveColour (eqModelSelector.getSelectedItemIndex()).withMultipliedSaturation (1.4f);
    layer.setStroke (true, 1.8f * magnitudeDisplay.scale, colour);
    layer.setFill (false, colour);
    layer.setPoints (curveFrequencies, eqCurveDb, curvePointCount);
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::requestNextData (bool analyserShown, bool displayActive)
{
    auto& data = templateProcessor;

    for (const int id : { lastBlockBypassedData, analyserModeData, outputPeakData })
        data.markRequested (id);

    // The costly answers only while something shows them.
    if (eqSatButton.getToggleState())
        data.markRequested (eqSaturationMeterData);

    if (outStageSelector.getSelectedItemIndex() != 0)
        data.markRequested (outputSaturationMeterData);

    if (analyserShown)
        data.markRequested (displaySpectrumData);

    if (displayActive)
        data.markRequested (responseCurvesData);

    // A further error waits in the engine until the banner shown now is closed.
    if (banner == nullptr)
        data.markRequested (expressionErrorData);
}

void SarnivoTemplateAudioProcessorEditor::lockForOpenPanel (bool open)
{
    autoGainButton.setEnabled (! open);

    if (! open)
    {
        showLearnedLayer();
        return;
    }

    for (auto* control : std::initializer_list<juce::Component*> { &undoButton, &redoButton, &copyAToBButton, &copyBToAButton,
                                                                   &stateAButton, &stateBButton, &previousPresetButton,
                                                                   &nextPresetButton, &presetBox, &smartOpsButton })
        control->setEnabled (false);

    smartActionPanel.setVisible (true);
    darknessLayer.setVisible (true);
    magnitudeDisplay.learnedLayer.setVisible (false);
}

void SarnivoTemplateAudioProcessorEditor::showLearnedLayer()
{
    auto& learn = templateProcessor.learnController;
    auto& layer = magnitudeDisplay.learnedLayer;

    // The learned input belongs to the reference view: it goes when that is switched off.
    if (! showReferenceCurve || ! learn.hasReference())
    {
        layer.setVisible (false);
        return;
    }

    if (! learn.hasLearnedInput() || learn.isLearnedInputTooLow())
        return;

    double shaping[learnPointCount];

    if (templateProcessor.hasDataChanged (learnGridCurveData)
        && readDataArray (templateProcessor, learnGridCurveData, shaping, learnPointCount))
    {
        for (int i = 0; i < learnPointCount; ++i)
            shapedLearnedInputDb[i] = learnedInputDb[i] + shaping[i];

        layer.setPoints (learnFrequencies, shapedLearnedInputDb, learnPointCount);
        layer.setVisible (true);
    }

    templateProcessor.markRequested (learnGridCurveData);
}

void SarnivoTemplateAudioProcessorEditor::showReferenceLayer()
{
    auto& learn = templateProcessor.learnController;
    auto& layer = magnitudeDisplay.referenceLayer;

    if (! showReferenceCurve || ! learn.hasReference())
    {
        layer.setVisible (false);
        return;
    }

    if (! referenceCurvePending)
        return;

    referenceCurvePending = false;
    learn.getReference (referenceDb);
    layer.setPoints (learnFrequencies, referenceDb, learnPointCount);
    layer.setVisible (true);
}
