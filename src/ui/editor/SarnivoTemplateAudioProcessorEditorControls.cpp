// The editor window's own mouse handling (the gestures on the surface that no control takes) and
// the dimming of controls whose section has no effect.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace ProductParams;

namespace
{
constexpr float dimmedAlpha = 0.3f;
constexpr int dualMonoMode = 6;
constexpr int ecoQuality = 1;

/** Changes a component's transparency only when its 8-bit value differs, so an unchanged one
    repaints nothing. */
void setAlphaIfDifferent (juce::Component& component, float alpha)
{
    const auto byte = [] (float a) { return (juce::uint8) (255 - juce::roundToInt (a * 255.0f)); };

    if (byte (component.getAlpha()) != byte (alpha))
        component.setAlpha (alpha);
}
} // namespace

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // A popup click where no control lies opens the context menu with the base items alone.
    SarnivoEditor::mouseDown (event);
}

void SarnivoTemplateAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto R = [this] (float v) { return scaled (v); };

    // Below the LOW gain knob, in the surface's coordinates (the panel moves the surface).
    const juce::Rectangle<int> seedArea (R (20.0f), lowGainKnob.getBottom(), R (160.0f), R (50.0f));
    const auto at = contentContainer.getLocalPoint (this, event.getEventRelativeTo (this).getPosition());

    if (! seedArea.contains (at) || parameter (modeParam).getIntValue() != dualMonoMode)
        return;

    templateProcessor.sendControl (6, {});
    showInfoBanner (juce::Colour (0xffff69b4), "Dual mono random seed updated", {}, 3000, false);
}

void SarnivoTemplateAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto display = magnitudeDisplay.getBounds();
    const juce::Rectangle<int> strip (display.getX(), display.getY(), scaled (40.0f), display.getHeight());
    const auto at = contentContainer.getLocalPoint (this, event.getEventRelativeTo (this).getPosition());

    if (! magnitudeDisplay.isVisible() || ! strip.contains (at) || wheel.deltaY == 0.0f)
        return;

    int direction = wheel.deltaY > 0.0f ? 1 : -1;

    if (! wheel.isReversed)
        direction = -direction;

    auto& range = parameter (displayScaleParam);
    const int value = range.getIntValue();

    // Up widens the range; down narrows it but never reaches the automatic range.
    if (direction < 0 && value + 1 <= range.getMaximumInt())
        setParameterValueFromUi (displayScaleParam, value + 1);
    else if (direction > 0 && value >= 2)
        setParameterValueFromUi (displayScaleParam, value - 1);
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::updateControls()
{
    SarnivoEditor::updateControls();
    dimInactiveControls();
}

void SarnivoTemplateAudioProcessorEditor::dimInactiveControls()
{
    const bool bypassed = bypassButton.getToggleState() || lastBlockBypassed;
    const bool eco = parameter (qualityParam).getIntValue() == ecoQuality;
    const auto on = [this] (int index) { return parameter (index).getBoolValue(); };
    const bool allBandsOff = on (lowBandBypassParam) && on (midBandBypassParam) && on (highBandBypassParam);
    const bool linearStage = outStageSelector.getSelectedId() == 1;
    const bool driveIdle = eco || bypassed || (linearStage && ! eqSatButton.getToggleState());

    using Group = std::pair<std::vector<juce::Component*>, bool>;

    // In this order: a control listed twice (the LOW lag switch) ends with the later group.
    const Group groups[] = {
        { { &autoGainButton, &outGainKnob, &lowBypassButton, &midBypassButton, &highBypassButton, &hpBypassButton,
            &lpBypassButton, &tiltBypassButton, &clipLed, &autoGainLed, &magnitudeDisplay.plot },
          bypassed },
        { { &lowGainKnob, &lowFreqKnob, &lowBellButton, &lowShelfButton, &lowLagButton, &lowDragLabel },
          on (lowBandBypassParam) || bypassed },
        { { &midGainKnob, &midFreqKnob, &midBellButton, &midNarrowBellButton, &midDragLabel }, on (midBandBypassParam) || bypassed },
        { { &highGainKnob, &highFreqKnob, &highBellButton, &highShelfButton, &highDragLabel },
          on (highBandBypassParam) || bypassed },
        { { &tiltFreqKnob, &tiltGainKnob, &tiltNormalButton, &tiltVShapeButton }, on (tiltBypassParam) || bypassed },
        { { &eqModelSelector, &eqModelNextButton, &eqModelPreviousButton }, allBandsOff || bypassed },
        { { &eqSatButton }, allBandsOff || eco || bypassed },
        { { &outDriveSlider }, driveIdle },
        { { &hpFreqKnob, &hpBumpButton, &hpNormalButton }, hpBypassButton.getToggleState() || bypassed },
        { { &lpFreqKnob, &lpSteepButton, &lpSmoothButton }, lpBypassButton.getToggleState() || bypassed },
        { { &modeSelector }, bypassed },
        { { &lowLagButton, &outStageSelector, &outStageNextButton, &outStagePreviousButton }, eco || bypassed },
    };

    for (const auto& [controls, dimmed] : groups)
        for (auto* control : controls)
            setAlphaIfDifferent (*control, dimmed ? dimmedAlpha : 1.0f);

    for (auto* caption : controlLabels)
    {
        if (caption->owner == nullptr)
            continue;

        setAlphaIfDifferent (*caption, caption->owner->getAlpha());

        if (caption->isVisible() != caption->owner->isVisible())
            caption->setVisible (caption->owner->isVisible());
    }
}
