// Controls to parameters and back: the product editor's switch, arrow and selector edits (with the
// flat reset and the peak correction), and the refresh that shows changed parameters on their
// controls without notifications.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"

#include <cmath>
#include <vector>

using namespace ProductParams;

// Edits of selectors, switches and the peak correction pass through here, with the value in the
// parameter's own units: an index for a selector, 0 or 1 for a switch, decibels for the output
// gain. The preset choice and the flat reset go through the controller instead and tell the host
// themselves.
void SarnivoTemplateAudioProcessorEditor::setParameterValueFromUi (int index, double value)
{
    templateProcessor.setParameterFromUi (index, parameter (index).convertToNormalised (value));
}

// Needs item ids that run from 1 to the item count without gaps, because it does arithmetic on ids
// rather than on item positions. It writes the parameter and leaves the selector alone; the
// refresh moves the selector afterwards.
void SarnivoTemplateAudioProcessorEditor::stepSelector (juce::ComboBox& selector, int index, int direction)
{
    const int id = selector.getSelectedId();
    const int count = selector.getNumItems();
    // Ids count from 1 and values from 0, so the current id is already the next value. With 5
    // items and id 3 (value 2), next gives 3 and previous gives 1; id 5 wraps to 0 and id 1 wraps
    // to 4. With nothing selected (id 0), next gives the first value and previous the last.
    const int value = direction > 0 ? (id < count ? id : 0) : (id > 1 ? id - 2 : count - 1);
    setParameterValueFromUi (index, value);
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    SarnivoEditor::buttonClicked (button);

    // This must come before the switch table, which also holds the bypass button: there an
    // Alt-click would write the bypass parameter as well as reset.
    if (button == &bypassButton && isOptionKeyDown())
    {
        resetToFlat();

        // The click toggled the switch; the plug-in's bypass stays as it was.
        bypassButton.setToggleState (! bypassButton.getToggleState(), juce::dontSendNotification);
        return;
    }

    // A click on either button of a pair flips the parameter (so a click on the lit one switches
    // too); the refresh then lights the right one. A lone button given twice flips its own.
    struct Pair
    {
        juce::Button* first;
        juce::Button* second;
        int index;
    };

    // Only the parameter's present value decides what is written, so the order within a pair has
    // no effect here. In showChangedParameters it does matter, which is why some pairs stand the
    // other way round there.
    const Pair pairs[] = { { &lowBellButton, &lowShelfButton, lowBandShapeParam },
                           { &midBellButton, &midNarrowBellButton, midBandShapeParam },
                           { &highBellButton, &highShelfButton, highBandShapeParam },
                           { &lpSteepButton, &lpSmoothButton, lpModeParam },
                           { &lpBypassButton, &lpBypassButton, lpBypassParam },
                           { &hpBumpButton, &hpNormalButton, hpModeParam },
                           { &hpBypassButton, &hpBypassButton, hpBypassParam },
                           { &tiltNormalButton, &tiltVShapeButton, tiltTypeParam },
                           { &displayButton, &displayButton, showFreqMagnitudeParam },
                           { &hideBottomBarButton, &hideBottomBarButton, hideBottomBarParam } };

    // Switches whose parameter takes the button's own state after the click.
    const std::pair<juce::Button*, int> switches[] = { { &bypassButton, bypassParam },         { &eqSatButton, eqSatParam },
                                                       { &autoGainButton, autoGainParam },     { &lowBypassButton, lowBandBypassParam },
                                                       { &lowLagButton, lowBandLagParam },     { &midBypassButton, midBandBypassParam },
                                                       { &highBypassButton, highBandBypassParam }, { &tiltBypassButton, tiltBypassParam } };

    for (const auto& [toggle, index] : switches)
    {
        if (button == toggle)
        {
            setParameterValueFromUi (index, button->getToggleState() ? 1.0 : 0.0);
            return;
        }
    }

    for (const auto& pair : pairs)
    {
        if (button == pair.first || button == pair.second)
        {
            // With the low band's shape at 1 the bell button is lit; a click on either button
            // writes 0, and the next refresh lights the shelf button instead.
            setParameterValueFromUi (pair.index, parameter (pair.index).getBoolValue() ? 0.0 : 1.0);
            return;
        }
    }

    if (button == &eqModelNextButton || button == &eqModelPreviousButton)
    {
        stepSelector (eqModelSelector, eqModelParam, button == &eqModelNextButton ? 1 : -1);
        // A model change by arrow is followed by the same host notification as one picked from the
        // list in comboBoxChanged; the output stage's arrows send none.
        templateProcessor.notifyHostOfChangedParameters();
    }
    else if (button == &outStageNextButton || button == &outStagePreviousButton)
    {
        stepSelector (outStageSelector, outSatModelParam, button == &outStageNextButton ? 1 : -1);
    }
    else if (button == &clipLed)
    {
        templateProcessor.sendControl (5, {});
    }
    else if (button == &peakPopupButton)
    {
        correctOutputGain();
    }
    else if (button == &smartOpsButton)
    {
        // Does nothing when the panel is already open, so a repeated click is harmless.
        openSmartPanel();
    }
    else if (button == &darknessLayer && isPanelOpen())
    {
        smartActionPanel.cancelOperation();
    }
}

bool SarnivoTemplateAudioProcessorEditor::isOptionKeyDown() const
{
    return juce::ModifierKeys::getCurrentModifiers().isAltDown();
}

// The group is gathered once, before anything changes, and the same list drives all three loops,
// so each gesture that begins also ends. The order is begin all, set all, notify, end all.
void SarnivoTemplateAudioProcessorEditor::resetToFlat()
{
    auto& manager = paramController->getParamManager();
    std::vector<int> group;

    for (int i = 0; i < manager.getParameterCount(); ++i)
        if ((manager.getParameter (i).getFlags() & Parameter::resetGroup) != 0)
            group.push_back (i);

    // One host gesture over the group; each value is an undo step of its own. The controller
    // tells neither engine nor host, so the host hears the new values before the gestures end.
    for (const int index : group)
        templateProcessor.beginHostGesture (templateProcessor.hostParameters, paramController->getHostIndexForParam (index));

    for (const int index : group)
    {
        auto& p = manager.getParameter (index);
        // The default is kept in the parameter's own units while the controller takes a normalised
        // value, hence the conversion.
        paramController->setNormalisedValue (index, p.convertToNormalised (p.getDefaultValue()));
    }

    templateProcessor.notifyHostOfChangedParameters();

    for (const int index : group)
        templateProcessor.endHostGesture (templateProcessor.hostParameters, paramController->getHostIndexForParam (index));
}

void SarnivoTemplateAudioProcessorEditor::correctOutputGain()
{
    // The read-out stays hidden until the pointer has left the LED.
    contentContainer.removeChildComponent (&peakPopupButton);
    // Set before the early return below, so a click hides the read-out even when there is no peak
    // worth correcting.
    peakPopupHoverCountdown = 3;
    peakPopupSuppressed = true;

    // Peaks up to 0.001 (-60 dB) count as silence, which also keeps zero out of the logarithm.
    // Written as a negated comparison, the test turns away a NaN peak too.
    if (! (outputPeak > 0.001))
        return;

    // The peak was measured with the present gain in effect, so the correction is added to that
    // gain. At a gain of 3 dB and a peak of 2.0 (about +6.02 dB) the result is 3 - 6.02 - 0.05 =
    // -3.07 dB. The parameter's range limits it, so a very high or low peak may not land on the
    // target.
    auto& gain = parameter (outGainParam);
    const double corrected = juce::jmax (gain.getMinimum(),
                                         juce::jmin (gain.getMaximum(), gain.getValue() - 20.0 * std::log10 (outputPeak) - 0.05));
    setParameterValueFromUi (outGainParam, corrected);
    // The same control message as a click on the clip LED, sent once the new gain is set.
    templateProcessor.sendControl (5, {});
}

void SarnivoTemplateAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox == &presetBox)
    {
        // Id 0 means that no preset is selected, which happens when the box is cleared; preset ids
        // are the preset index plus 1.
        if (const int id = presetBox.getSelectedId(); id != 0)
        {
            paramController->selectPreset (id - 1);
            templateProcessor.notifyHostOfChangedParameters();
            templateProcessor.dispatchAndUpdateHostDisplay();
        }

        return;
    }

    const std::pair<juce::ComboBox*, int> selectors[] = { { &eqModelSelector, eqModelParam },
                                                          { &outStageSelector, outSatModelParam },
                                                          { &modeSelector, modeParam },
                                                          { &qualitySelector, qualityParam },
                                                          { &analyserSelector, showFFTAnalyzerParam } };

    for (const auto& [selector, index] : selectors)
    {
        // A selector without a selection has id 0, which would turn into the value -1 below, so it
        // writes nothing.
        if (comboBox != selector || selector->getSelectedId() == 0)
            continue;

        setParameterValueFromUi (index, selector->getSelectedId() - 1);

        if (selector == &eqModelSelector)
            templateProcessor.notifyHostOfChangedParameters();

        return;
    }
}

//==============================================================================
bool SarnivoTemplateAudioProcessorEditor::showChangedParameters()
{
    // Asking also clears the mark, so each parameter may be asked only once in a refresh; a second
    // question would find no change and leave its control stale. The two view switches are
    // therefore left to showDisplayState, which asks for them itself.
    const auto changed = [this] (int index) { return parameter (index).checkAndClearChanged (2); };

    const auto showKnob = [this, &changed] (BetterSlider& knob, int index) {
        if (changed (index))
            knob.setValue (knob.snapValue (parameter (index).getNormalisedValue(), juce::Slider::notDragging),
                           juce::dontSendNotification);
    };

    // The first button of a pair is lit by the parameter's "on" value, the second by "off".
    const auto showPair = [this, &changed] (juce::Button& onButton, juce::Button& offButton, int index) {
        if (changed (index))
        {
            const bool on = parameter (index).getBoolValue();
            onButton.setToggleState (on, juce::dontSendNotification);
            offButton.setToggleState (! on, juce::dontSendNotification);
        }
    };

    const auto showSwitch = [this, &changed] (juce::Button& button, int index) {
        if (changed (index))
            button.setToggleState (parameter (index).getBoolValue(), juce::dontSendNotification);
    };

    const auto showSelector = [this, &changed] (juce::ComboBox& selector, int index) {
        if (changed (index))
            selector.setSelectedId (parameter (index).getIntValue() + 1, juce::dontSendNotification);
    };

    showKnob (hpFreqKnob, hpFreqParam);
    showKnob (lpFreqKnob, lpFreqParam);
    showPair (lpSteepButton, lpSmoothButton, lpModeParam);
    showPair (hpBumpButton, hpNormalButton, hpModeParam);

    const std::pair<BetterSlider*, int> bandOutputAndTiltKnobs[] = {
        { &lowGainKnob, lowBandGainParam },   { &lowFreqKnob, lowBandFreqParam },   { &midGainKnob, midBandGainParam },
        { &midFreqKnob, midBandFreqParam },   { &highGainKnob, highBandGainParam }, { &highFreqKnob, highBandFreqParam },
        { &outDriveSlider, outSatDriveParam }, { &outGainKnob, outGainParam },      { &tiltFreqKnob, tiltFreqParam },
        { &tiltGainKnob, tiltValueParam }
    };

    for (const auto& [knob, index] : bandOutputAndTiltKnobs)
        showKnob (*knob, index);

    showSwitch (tiltBypassButton, tiltBypassParam);
    showPair (tiltVShapeButton, tiltNormalButton, tiltTypeParam);

    // The answer is kept because it is needed twice, here and as the return value, and the mark is
    // gone after the first question. The selector is not shown through showSelector, since
    // refreshEqModelNames also selects the current model.
    const bool modelChanged = changed (eqModelParam);

    if (modelChanged)
        refreshEqModelNames();

    showSelector (outStageSelector, outSatModelParam);
    showSelector (modeSelector, modeParam);
    showSelector (qualitySelector, qualityParam);
    showSwitch (eqSatButton, eqSatParam);
    showPair (lowBellButton, lowShelfButton, lowBandShapeParam);
    showPair (midNarrowBellButton, midBellButton, midBandShapeParam);
    showPair (highBellButton, highShelfButton, highBandShapeParam);

    const std::pair<juce::Button*, int> switches[] = { { &bypassButton, bypassParam },         { &autoGainButton, autoGainParam },
                                                       { &lowBypassButton, lowBandBypassParam }, { &lowLagButton, lowBandLagParam },
                                                       { &midBypassButton, midBandBypassParam }, { &highBypassButton, highBandBypassParam },
                                                       { &hpBypassButton, hpBypassParam },     { &lpBypassButton, lpBypassParam } };

    for (const auto& [button, index] : switches)
        showSwitch (*button, index);

    return modelChanged;
}

void SarnivoTemplateAudioProcessorEditor::refreshEqModelNames()
{
    {
        const RecursiveMutex::ScopedLock sl (paramController->getLock());
        auto& model = parameter (eqModelParam);

        // The selector must already hold an item for each value from 0 to the maximum, with the
        // value plus 1 as its id, because this changes texts and adds no items.
        for (int v = 0; v <= model.getMaximumInt(); ++v)
            eqModelSelector.changeItemText (v + 1, eqModelItemText (v));
    }

    // Changing an item's text does not alter what the closed box displays. Selecting the id again
    // puts the new text there, even when the model itself is the same.
    eqModelSelector.setSelectedId (parameter (eqModelParam).getIntValue() + 1, juce::dontSendNotification);
    loadButtonImages();
    repaint();
}

void SarnivoTemplateAudioProcessorEditor::showDisplayState()
{
    // Both marks are read into variables before they are combined: inside a single || the second
    // call would be skipped whenever the first is true, and its mark would stay set for a later
    // tick.
    const bool barWritten = parameter (hideBottomBarParam).checkAndClearChanged (2);
    const bool displayWritten = parameter (showFreqMagnitudeParam).checkAndClearChanged (2);
    const bool written = barWritten || displayWritten;
    viewChangePending = viewChangePending || written;

    // The two buttons show a write at once; the window's shape waits (below).
    if (barWritten)
        hideBottomBarButton.setToggleState (parameter (hideBottomBarParam).getBoolValue(), juce::dontSendNotification);

    if (displayWritten)
        displayButton.setToggleState (parameter (showFreqMagnitudeParam).getBoolValue() || isPanelOpen(), juce::dontSendNotification);

    // Resizing makes the host resize its own window around ours. While a host (or its automation)
    // keeps writing the two switches, the window waits and then follows once, on the first tick
    // that finds no new write: one resize for a burst of changes, and none on the heels of the
    // host's last call. With the panel open the size does not depend on them.
    if (! isPanelOpen() && (written || ! viewChangePending))
        return;

    // A write seen while the panel is open stays pending past this tick, so the window still
    // follows it if the panel closes before the next one.
    if (! written)
        viewChangePending = false;

    // An open panel forces the display to be shown whatever the parameter says, and the button
    // lights to match; the parameter itself is not written.
    const bool shown = parameter (showFreqMagnitudeParam).getBoolValue() || isPanelOpen();
    displayButton.setToggleState (shown, juce::dontSendNotification);

    for (auto* component : std::initializer_list<juce::Component*> { &magnitudeDisplay, &analyserLabel, &analyserSelector })
        component->setVisible (shown);

    // While the panel is open this point is reached on each call, so the background is repainted
    // only when the panel's state really changed.
    if (background.panelOpen != isPanelOpen())
    {
        background.panelOpen = isPanelOpen();
        background.repaint();
    }

    updateEditorSize();
}
