// Knob and preset-box edits of the base editor, and the mouse behaviour of the knobs.

#include "ui/frame/SarnivoEditor.h"

#include "core/SarnivoAudioProcessor.h"

namespace
{
/** The knob a slider is, when it is bound to a parameter. */
BetterSlider* boundKnob (juce::Slider* slider)
{
    // The cast gives null for a null pointer and for sliders of another class. A negative
    // parameterIndex marks a knob without a parameter, so callers need to test only for null.
    auto* knob = dynamic_cast<BetterSlider*> (slider);
    return knob != nullptr && knob->parameterIndex >= 0 ? knob : nullptr;
}
} // namespace

void SarnivoEditor::sliderValueChanged (juce::Slider* slider)
{
    if (auto* knob = boundKnob (slider))
        sarnivoProcessor.setParameterFromUi (knob->parameterIndex, (float) knob->getValue());
}

void SarnivoEditor::sliderDragStarted (juce::Slider* slider)
{
    // Set for every slider, bound or not; sliderDragEnded clears it in the same way.
    sliderDragging = true;

    if (auto* knob = boundKnob (slider))
    {
        // The host's gesture encloses the undo step, so the host records one edit as well.
        const int index = knob->parameterIndex;
        sarnivoProcessor.beginHostGesture (sarnivoProcessor.hostParameters, paramController->getHostIndexForParam (index));
        paramController->beginChangeGesture (index);
    }
}

void SarnivoEditor::sliderDragEnded (juce::Slider* slider)
{
    sliderDragging = false;

    if (auto* knob = boundKnob (slider))
    {
        // Closes in the reverse order of sliderDragStarted: the undo step first, then the host's
        // gesture around it.
        const int index = knob->parameterIndex;
        paramController->endChangeGesture (index);
        sarnivoProcessor.endHostGesture (sarnivoProcessor.hostParameters, paramController->getHostIndexForParam (index));
    }
}

void SarnivoEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &presetBox)
        return;

    // Item ids are the slot number plus one, because a ComboBox uses 0 for no selection. Id 3
    // therefore selects slot 2; refreshPresetList relies on the same mapping.
    const int id = presetBox.getSelectedId();

    if (id == 0)
        return;

    paramController->selectPreset (id - 1);
    sarnivoProcessor.notifyHostOfChangedParameters();
    sarnivoProcessor.dispatchAndUpdateHostDisplay();
}

SarnivoEditor::SliderMouseSettings SarnivoEditor::computeSliderMouseSettings (int sliderMode, int mouseSensitivity,
                                                                            int incrementMode)
{
    // Higher sensitivity means a shorter drag and a stronger velocity effect. At 100, t is 0.5,
    // giving a drag distance of 550 and a velocity sensitivity of 1.35; 0 gives 950 and 0.6, 200
    // gives 150 and 2.1.
    const float t = 1.0f - (float) mouseSensitivity / 200.0f;

    SliderMouseSettings settings;
    // Increment mode 1 overrides the slider mode: velocity dragging is off and the knobs snap by
    // default.
    settings.velocityBased = sliderMode == 0 && incrementMode != 1;
    settings.dragSensitivity = (int) (t * 800.0f) + 150;
    settings.velocitySensitivity = (double) ((1.0f - t) * 1.5f + 0.6f);
    settings.snapByDefault = incrementMode == 1;
    return settings;
}

void SarnivoEditor::applySliderMouseSettings (int sliderMode, int mouseSensitivity, int incrementMode)
{
    const auto settings = computeSliderMouseSettings (sliderMode, mouseSensitivity, incrementMode);

    for (auto* knob : registeredSliders)
    {
        applyMouseSettingsTo (*knob, settings);
        // Set here because snapByDefault belongs to the knob class, while applyMouseSettingsTo
        // accepts any juce::Slider.
        knob->snapByDefault = settings.snapByDefault;
    }
}

void SarnivoEditor::applyMouseSettingsTo (juce::Slider& slider, const SliderMouseSettings& settings)
{
    slider.setVelocityBasedMode (settings.velocityBased);
    slider.setMouseDragSensitivity (settings.dragSensitivity);
    // The false stops a modifier key from swapping between velocity and absolute dragging.
    slider.setVelocityModeParameters (settings.velocitySensitivity, 1, 0.02, false, juce::ModifierKeys::ctrlAltCommandModifiers);
}

void SarnivoEditor::makeSliderTextBoxesReadOnly()
{
    for (auto* knob : registeredSliders)
    {
        // Boxes that are already read-only are skipped; the others keep their position and size.
        if (knob->isTextBoxEditable())
        {
            knob->setTextBoxStyle (knob->getTextBoxPosition(), true, knob->getTextBoxWidth(), knob->getTextBoxHeight());
            knob->repaint();
            knob->lookAndFeelChanged();
        }
    }
}
