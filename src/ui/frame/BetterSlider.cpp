#include "ui/frame/BetterSlider.h"

#include "core/Parameter.h"

#include <cmath>

namespace
{
// Control or the right button turn snapping on (or, with snapByDefault, off) while dragging.
constexpr uint32_t snapModifiers = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier;

// A trackpad's smooth delta is about a notch per 1/25.6.
constexpr double smoothWheelFactor = 25.6;

// Shift steps the wheel ten times finer.
constexpr double fineWheelFactor = 0.1;
} // namespace

BetterSlider::BetterSlider (const juce::String& name) : juce::Slider (name)
{
    setBufferedToImage (true);
    setOpaque (false);
    setRepaintsOnMouseActivity (false);
    // A bar drags from where it was, as a knob turns: the framework would set it to the pointer.
    setSliderSnapsToMousePosition (false);
}

void BetterSlider::attachParameter (Parameter* p, int index)
{
    parameter = p;
    parameterIndex = index;

    if (p == nullptr)
        return;

    float a = p->convertToNormalised (p->getVisibleMinimum());
    float b = p->convertToNormalised (p->getVisibleMaximum());

    if (isInverted())
        std::swap (a, b);

    if (ruler.rangeStart != a || ruler.rangeEnd != b)
    {
        ruler.rangeStart = a;
        ruler.rangeEnd = b;
        ruler.repaint();
    }

    const int steps = p->getNumSteps();
    setRange (a, b, steps > 1 ? 1.0 / (steps - 1) : 0.0);
    setValue (snapValue (p->getNormalisedValue(), notDragging), juce::dontSendNotification);
    wheelStep = p->getNormalisedInterval (true);

    // Alt-click resets as a double click does.
    setDoubleClickReturnValue (true, p->convertToNormalised (p->getResetValue()), juce::ModifierKeys::altModifier);

    if (steps == 0)
        setTextBoxIsEditable (true);

    updateText();
}

//==============================================================================
void BetterSlider::mouseDown (const juce::MouseEvent& e)
{
    buttonDown = true;
    lastModifiers = (uint32_t) e.mods.getRawFlags();

    // Many window managers take Alt-click for themselves, so Ctrl+Alt-click resets as well.
    const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);

    if (isDoubleClickReturnEnabled() && e.mods.withoutMouseButtons() == ctrlAlt)
    {
        const auto resetValue = getDoubleClickReturnValue();
        setDoubleClickReturnValue (true, resetValue, ctrlAlt);
        juce::Slider::mouseDown (e);
        setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);
        return;
    }

    juce::Slider::mouseDown (e);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& e)
{
    buttonDown = true;
    lastModifiers = (uint32_t) e.mods.getRawFlags();

    if (! isEnabled())
        return;

    juce::Slider::mouseDrag (e);
}

void BetterSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    buttonDown = false;
}

void BetterSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    // A disabled knob passes the wheel on, and a knob being dragged keeps its one gesture.
    if (! isEnabled() || buttonDown)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const double target = wheelTarget (e, wheel);

    // One wheel event is one gesture, so the host and the undo history see one step.
    const ScopedDragNotification drag (*this);
    setValue (snapValue (target, notDragging), juce::sendNotificationSync);
}

double BetterSlider::wheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const
{
    const bool snapping = e.mods.isCtrlDown() != snapByDefault && hasSnapPoints();
    const double target = snapping ? snappingWheelTarget (e, wheel) : freeWheelTarget (e, wheel);
    return juce::jlimit (getMinimum(), getMaximum(), target);
}

double BetterSlider::freeWheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const
{
    const double interval = getInterval();
    const double sign = wheel.deltaY > 0.0f ? 1.0 : -1.0;
    double d = 0.0;

    if (interval != 0.0)
    {
        d = wheel.isSmooth ? 0.0 : sign * interval;
    }
    else
    {
        d = (wheel.isSmooth ? (double) wheel.deltaY * smoothWheelFactor : sign) * wheelStep;

        if (e.mods.isShiftDown() && ! e.mods.isCommandDown())
            d *= fineWheelFactor;
    }

    if (isInverted() && snapByDefault)
        d = -d;

    if (wheel.isReversed)
        d = -d;

    return getValue() + d;
}

double BetterSlider::snappingWheelTarget (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) const
{
    const auto& snaps = parameter->getSnapValues();
    const int count = (int) snaps.size();
    const auto snapPoint = [&] (int i) { return parameter->convertToNormalised (snaps[(size_t) i]); };

    const float value = (float) getValue();
    const float nearest = nearestSnapCandidate (value);

    int k = -1;
    for (int i = 0; i < count && k < 0; ++i)
        if (snapPoint (i) == nearest)
            k = i;

    // 0 and 1 are candidates without being snap points: step from the end they lie at.
    if (k < 0)
        k = value >= 0.5f ? count - 1 : 0;

    int dir = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);

    if (isInverted() && snapByDefault)
        dir = -dir;

    if (wheel.isReversed)
        dir = -dir;

    const float s = snapPoint (k);

    if (dir > 0 && s <= value)
        ++k;
    else if (dir < 0 && value <= s)
        --k;

    return snapPoint (juce::jlimit (0, count - 1, k));
}

//==============================================================================
double BetterSlider::snapValue (double attemptedValue, DragMode)
{
    const bool modifierHeld = (lastModifiers & snapModifiers) != 0;

    if (hasSnapPoints() && buttonDown && modifierHeld != snapByDefault)
        return nearestSnapCandidate (attemptedValue);

    return attemptedValue;
}

float BetterSlider::nearestSnapCandidate (double value) const
{
    const float v = (float) value;
    float best = 0.0f;
    float bestDistance = v;

    if (parameter != nullptr)
    {
        for (const double snap : parameter->getSnapValues())
        {
            const float s = parameter->convertToNormalised (snap);

            if (std::abs (s - v) < bestDistance)
            {
                best = s;
                bestDistance = std::abs (s - v);
            }
        }
    }

    if (std::abs (1.0f - v) < bestDistance)
        best = 1.0f;

    return best;
}

bool BetterSlider::hasSnapPoints() const
{
    return parameter != nullptr && ! parameter->getSnapValues().empty();
}

bool BetterSlider::isInverted() const
{
    return parameter != nullptr && (parameter->getFlags() & Parameter::inverted) != 0;
}

//==============================================================================
double BetterSlider::getValueFromText (const juce::String& text)
{
    float normalised = 0.0f;

    // A text the parameter cannot read leaves the knob where it is.
    if (parameter != nullptr && parameter->userTextToNormalised (text, normalised))
        return normalised;

    return getValue();
}

juce::String BetterSlider::getTextFromValue (double value)
{
    if (parameter != nullptr)
        return parameter->normalisedToTextWithLabel ((float) value);

    return juce::String (value, 2);
}

//==============================================================================
void BetterSlider::paint (juce::Graphics&)
{
    // The face is drawn over the ruler, in paintOverChildren.
}

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
    juce::Slider::paint (g);
}

void BetterSlider::modifierKeysChanged (const juce::ModifierKeys&)
{
    // A rotary knob has no hidden mouse to bring back when the modifiers change.
}

void BetterSlider::resized()
{
    juce::Slider::resized();

    const int textBoxHeight = getTextBoxPosition() == NoTextBox ? 0 : getTextBoxHeight();
    ruler.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - textBoxHeight));
}
