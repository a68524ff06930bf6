#include "ui/overlays/MouseToggleButton.h"

#include "ui/frame/FontStore.h"

MouseToggleButton::MouseToggleButton()
    : mouseSymbol (makeMouseSymbol())
{
}

MouseToggleButton::~MouseToggleButton() = default;

juce::Path MouseToggleButton::makeMouseSymbol()
{
    juce::Path mouse;
    mouse.setUsingNonZeroWinding (true);

    // The two buttons, apart by a slot that holds the wheel; each is rounded on its outer top.
    mouse.addRoundedRectangle (0.36f, 168.0f, 110.0f, 134.0f, 96.0f, 110.0f, true, false, false, false);
    mouse.addRoundedRectangle (144.36f, 168.0f, 110.0f, 134.0f, 96.0f, 110.0f, false, true, false, false);

    // The wheel in the slot.
    mouse.addRoundedRectangle (117.36f, 196.0f, 20.0f, 64.0f, 10.0f);

    // The palm rest below the buttons, round at the bottom.
    mouse.addRoundedRectangle (0.36f, 314.0f, 254.0f, 160.73f, 127.0f, 120.0f, false, false, true, true);

    // The cable leaves the top of the mouse and curls away upwards.
    juce::Path cable;
    cable.startNewSubPath (127.36f, 166.0f);
    cable.cubicTo (127.36f, 120.0f, 60.0f, 118.0f, 80.0f, 70.0f);
    cable.cubicTo (96.0f, 32.0f, 170.0f, 40.0f, 176.0f, 7.0f);
    juce::PathStrokeType (14.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (cable, cable);
    mouse.addPath (cable);

    return mouse;
}

juce::String MouseToggleButton::getLeftCaption() const
{
    return getToggleState() ? "Continuous" : "Stepped";
}

juce::String MouseToggleButton::getRightCaption() const
{
    return getToggleState() ? "Stepped" : "Continuous";
}

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int width = getWidth();
    const int height = getHeight();

    // The captions sit in the space left and right of the mouse; a long one is drawn smaller
    // rather than cut at the button's edge.
    const int leftEdge = (int) (0.3 * width);
    const int rightStart = (int) (0.7 * width);
    const int baseline = height / 3;

    auto font = getRegularFont ((float) (height / 4));
    const auto widest = juce::jmax (font.getStringWidthFloat (getLeftCaption()), font.getStringWidthFloat (getRightCaption()));
    const auto room = (float) (juce::jmin (leftEdge, width - rightStart) - 1);

    if (widest > room && room > 0.0f)
        font = getRegularFont (font.getHeight() * room / widest);

    g.setFont (font);

    const auto drawCaptions = [&] (int y)
    {
        const auto left = getLeftCaption();
        g.drawSingleLineText (left, leftEdge, y, juce::Justification::right);
        g.drawSingleLineText (getRightCaption(), rightStart, y, juce::Justification::left);
    };

    g.setColour (juce::Colours::white);
    drawCaptions (baseline - 1);
    g.setColour (juce::Colours::black);
    drawCaptions (baseline);

    const juce::Rectangle<float> area ((float) (int) (0.2 * width), 0.0f, (float) (int) (0.6 * width), (float) height);

    if (area.isEmpty() || mouseSymbol.getBounds().isEmpty())
        return;

    g.setColour (juce::Colour (0xff202020));
    g.fillPath (mouseSymbol, mouseSymbol.getTransformToScaleToFit (area, true));
}
