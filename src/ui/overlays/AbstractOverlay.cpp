/*
 * Gives overlays a shared base: handlers that do nothing until overridden, an interface scale, and
 * text drawn twice for a shadow effect. A scale change lays out and then repaints, which also
 * renews the cached image the component is shown from.
 */
#include "ui/overlays/AbstractOverlay.h"

#include "ui/frame/FontStore.h"

AbstractOverlay::AbstractOverlay()
{
    setBufferedToImage (true);
}

AbstractOverlay::~AbstractOverlay() = default;

void AbstractOverlay::mouseDown (const juce::MouseEvent&) {}

void AbstractOverlay::paint (juce::Graphics&) {}

void AbstractOverlay::resized() {}

void AbstractOverlay::buttonClicked (juce::Button*) {}

void AbstractOverlay::setScale (float newScale)
{
    // A NaN on either side compares unequal, so it is applied like any new scale.
    if (newScale == scale)
        return;

    // Stored before resized(), so that an override laying out its children reads the new scale.
    scale = newScale;
    resized();
    repaint();
}

void AbstractOverlay::drawShadowedText (juce::Graphics& g,
                                        const juce::String& text,
                                        int x,
                                        int y,
                                        int width,
                                        int height,
                                        bool semibold,
                                        juce::Justification justification,
                                        bool useColour,
                                        juce::Colour colour,
                                        float fontHeight)
{
    g.setFont (semibold ? getSemiBoldFont (fontHeight) : getRegularFont (fontHeight));

    // The light copy goes first, one pixel lower at every scale, so the main text lands on top of
    // it. Text too wide for the box ends in an ellipsis in both copies.
    g.setColour (juce::Colour (0x7fffffff));
    g.drawText (text, x, y + 1, width, height, justification, true);

    g.setColour (useColour ? colour : juce::Colour (0x55000000));
    g.drawText (text, x, y, width, height, justification, true);
}

void AbstractOverlay::drawSmallShadowedText (
    juce::Graphics& g, const juce::String& text, int x, int baselineY, int maximumLineWidth, juce::Colour colour)
{
    // The height is scaled here, 21 at scale 1.5, whereas drawShadowedText takes its fontHeight as
    // already final.
    g.setFont (getRegularFont (14.0f * scale));

    g.setColour (juce::Colour (0x99ffffff));
    g.drawMultiLineText (text, x, baselineY + 1, maximumLineWidth, juce::Justification::left);

    g.setColour (colour);
    g.drawMultiLineText (text, x, baselineY, maximumLineWidth, juce::Justification::left);
}
