#include "ui/frame/FrequencyMagnitudeDisplay.h"

namespace
{
constexpr int monotoneCubic = 4;
} // namespace

FrequencyMagnitudeDisplay::FrequencyMagnitudeDisplay()
{
    for (auto* layer : { &curveLayer, &analyserLayer, &referenceLayer, &learnedLayer })
    {
        // setRange rebuilds the layer.
        const float decibels = layer == &curveLayer ? 18.0f : 48.0f;
        layer->setRange (-decibels, decibels, 10.0f, 44000.0f);
        layer->setFlipY (true);
        layer->setNegateY (false);
    }

    // The spectrum changes on every refresh: an image of it would be drawn and then copied each
    // time, so it paints straight onto the display.
    analyserLayer.setBufferedToImage (false);
    analyserLayer.setFill (true, juce::Colour (0x22FFFFFF));
    analyserLayer.setMargins (80, 80, 0, 0);
    analyserLayer.setInterpolation (monotoneCubic, true);

    referenceLayer.setFill (false, juce::Colour (0x1CFFFFFF));
    referenceLayer.setStroke (true, referenceLayer.getStrokeThickness(), referenceLayer.getStrokeColour());
    referenceLayer.setDashed (true);
    referenceLayer.setMargins (220, 220, 0, 0);
    referenceLayer.setInterpolation (monotoneCubic, true);

    learnedLayer.setFill (false, juce::Colour (0xFFAA11BB));
    learnedLayer.setStroke (true, learnedLayer.getStrokeThickness(), learnedLayer.getStrokeColour());
    learnedLayer.setMargins (100, 100, 50, 50);
    learnedLayer.setInterpolation (monotoneCubic, true);

    // The equaliser curve last, so it is drawn over the others.
    plot.addLayer (&analyserLayer);
    plot.addLayer (&referenceLayer);
    plot.addLayer (&learnedLayer);
    plot.addLayer (&curveLayer);

    plot.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (background);
    addAndMakeVisible (plot);

    setInterceptsMouseClicks (true, false);
    setOpaque (true);
}

void FrequencyMagnitudeDisplay::resized()
{
    const float s = scale;
    plot.setBounds ((int) (31.5f * s), (int) (6.5f * s), getWidth() - (int) (37.5f * s), getHeight() - (int) (23.5f * s));

    const auto thickness = 1.8f * s;
    const std::pair<PlotLayer*, juce::Colour> outlines[] = {
        { &curveLayer, curveLayer.getStrokeColour() },
        { &analyserLayer, juce::Colour (0x18FFFFFF) },
        { &referenceLayer, juce::Colour (0x66999999) },
        { &learnedLayer, juce::Colour (0x66CC0066) },
    };

    for (const auto& [layer, colour] : outlines)
    {
        // Updates the layer, without a repaint, only when the outline changed.
        layer->setStroke (true, thickness, colour);
        layer->setMargins ((int) (50.5f * s), (int) (70.5f * s), 0, 0);

        // The layers' curves are in pixels of their old size until rebuilt.
        layer->rebuild();
    }

    background.setBounds (getLocalBounds());
}

void FrequencyMagnitudeDisplay::mouseUp (const juce::MouseEvent& e)
{
    const bool popup = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    const bool inScaleColumn = e.x >= 0 && e.x < getScaleColumnWidth() && e.y >= 0 && e.y < getHeight();

    // A listener may delete the display or remove itself (or others) from the list.
    const juce::Component::BailOutChecker checker (this);

    if (inScaleColumn && ! popup)
        listeners.callChecked (checker, [this] (Listener& l) { l.scaleColumnClicked (this); });
    else if (inScaleColumn)
        listeners.callChecked (checker, [this, &e] (Listener& l) { l.scaleColumnMenuRequested (this, e); });
    else if (popup)
        listeners.callChecked (checker, [this, &e] (Listener& l) { l.displayMenuRequested (this, e); });
}
