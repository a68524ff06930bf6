#include "ui/overlays/MenuMarker.h"

#include "ui/frame/FontStore.h"

MenuMarker::MenuMarker()
{
    // The badge only shows; the menu entry under it takes the clicks.
    setInterceptsMouseClicks (false, false);
}

MenuMarker::~MenuMarker() = default;

void MenuMarker::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff0084f2));
    g.fillEllipse (area);

    g.setColour (juce::Colours::white);
    drawIconGlyph (g, 0xf12a, area.getHeight(), area);
}
