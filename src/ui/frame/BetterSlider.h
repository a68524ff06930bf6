#pragma once

#include "ui/frame/ParamManagerComponent.h"
#include "ui/frame/RotaryRuler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The editor's knob: a slider bound to one parameter, working in normalised units over the
    parameter's visible range. It shows and reads the parameter's own texts, snaps to the
    parameter's snap points while a modifier (or, with snapByDefault, no modifier) is held, steps
    by the mouse wheel in its own way and draws its tick ruler behind the face.

    It never writes the parameter: every edit, whether dragged, wheeled, typed or reset, reaches
    the slider's listeners as drag started, value changed, drag ended, so the listener can wrap
    it in one host gesture and one undo step. */
class BetterSlider : public juce::Slider,
                     public ParamManagerComponent
{
public:
    explicit BetterSlider (const juce::String& name = {});
    ~BetterSlider() override = default;

    /** Binds the knob to p, which sits at index in the processor's list. Call once, after
        setting the style and adding the listener. */
    void attachParameter (Parameter* p, int index) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** The nearest of 0, 1 and the parameter's snap points to value (the first of equal
        distances wins, 0 before the snap points and the snap points before 1). */
    float nearestSnapCandidate (double value) const;

    /** Where one wheel event takes the knob from its current value, clamped to the range. */
    double wheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const;

    RotaryRuler ruler;

    /** Interface scale; the editor copies its own into this and into the ruler. */
    float scale = 1.0f;

    /** Wheel step in normalised units for a continuous parameter. */
    double wheelStep = 0.05;

    /** When true, dragging snaps unless the control key or the right button is held; when
        false, only while one of them is held. The editor sets it from the user's settings. */
    bool snapByDefault = false;

protected:
    bool buttonDown = false;
    uint32_t lastModifiers = 0;

private:
    bool hasSnapPoints() const;
    bool isInverted() const;
    double freeWheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const;
    double snappingWheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterSlider)
};
