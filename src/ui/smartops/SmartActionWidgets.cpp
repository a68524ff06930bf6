/*
 * Draws the panel's small widgets and turns clicks on the learn button into either the normal
 * button action or a right-click call to its listeners. The spinner's timer advances a phase and
 * asks for a repaint, and paint works out place, size and angle from that phase alone. The markers
 * have no animation and change their look with the enabled state.
 */
#include "ui/smartops/SmartActionWidgets.h"

#include <cmath>

//==============================================================================
void LearnButton::internalClickCallback (const juce::ModifierKeys& modifiers)
{
    if (modifiers.isLeftButtonDown())
    {
        juce::Button::internalClickCallback (modifiers);
        return;
    }

    if (modifiers.isRightButtonDown())
    {
        // A listener may delete this button; the checker then ends the loop before the next call.
        juce::Component::BailOutChecker checker (this);
        listeners.callChecked (checker, [this] (Listener& l) { l.learnButtonRightClicked (this); });
    }
}

//==============================================================================
Spinner::Spinner()
{
    startTimer (40);
}

Spinner::~Spinner()
{
    stopTimer();
}

void Spinner::setMarkColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void Spinner::timerCallback()
{
    if (! isVisible())
        return;

    phase += phaseStep;
    // At most one turn is taken off or added per tick, so a step must not exceed a full turn in
    // either direction.
    if (fullTurn < phase)
        phase -= fullTurn;
    if (phase < 0.0f)
        phase += fullTurn;

    repaint();
}

void Spinner::paint (juce::Graphics& g)
{
    constexpr float halfPi = 1.5707964f, pi = 3.1415927f, threeHalfPi = 4.712389f;

    const float w = (float) getWidth();
    // With a width of 40, q is 10 and side 20: as the phase grows, the mark's centre runs
    // clockwise round a square from 10 to 30. The height is not used.
    const float q = 0.25f * w;
    const float side = w - 2.0f * q;
    const float phi = phase;

    float t, px, py;
    if (phi < halfPi)
    {
        t = phi / halfPi;
        px = q + t * side;
        py = q;
    }
    else if (phi < pi)
    {
        const float u = (phi - halfPi) / halfPi;
        px = q + side;
        py = q + u * side;
        t = 1.0f - u;
    }
    else if (phi < threeHalfPi)
    {
        const float u = (phi - pi) / halfPi;
        px = q + (1.0f - u) * side;
        py = q + side;
        t = u;
    }
    else
    {
        t = 1.0f - (phi - threeHalfPi) / halfPi;
        px = q;
        py = q + t * side;
    }

    // t is 0 at the top left and bottom right corners and 1 at the other two, so the size swings
    // between 0.6 and 1 without a jump.
    const float f = 0.6f + 0.4f * t;
    const float c = std::cos (phi), s = std::sin (phi);

    g.setColour (colour);
    juce::Path mark;
    // Built around the origin, so that it turns and scales about its own centre before px and py
    // move it.
    mark.addRectangle (-q / 2.0f, -q / 2.0f, q, q);
    mark.applyTransform (juce::AffineTransform (f * c, f * s, px, -f * s, f * c, py));
    g.fillPath (mark);

    // The second mark sits opposite the first, through the centre of the square.
    mark.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 2.0f * side, 0.0f, -1.0f, 2.0f * side));
    g.fillPath (mark);
}

//==============================================================================
void SmartActionMarker::setMarkColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void SmartActionMarker::paint (juce::Graphics& g)
{
    g.fillAll (isEnabled() ? colour : juce::Colour ((colour.getARGB() & 0x00FFFFFFu) | 0x7F000000u));
}

//==============================================================================
void SmartActionDisplayMarker::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (h < 0.1f)
        return;

    const juce::Colour centre (isEnabled() ? 0xFFCC0066u : 0x4CCC0066u);
    // A radial gradient of radius h / 2 around the middle of the left edge, so the line fades to
    // clear towards both ends.
    g.setGradientFill (juce::ColourGradient (centre, 0.0f, h / 2.0f, juce::Colour (0x00CC0066u), 0.0f, 0.0f, true));

    // Dashes and gaps are as long as the line is wide; starting from index 1 would begin with a
    // gap.
    const float dashes[] = { w, w };
    g.drawDashedLine (juce::Line<float> (w / 2.0f, 0.0f, w / 2.0f, h), dashes, 2, w, firstDashIndex);
}
