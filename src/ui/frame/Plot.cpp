/*
 * Holds the ranges that curve layers map with and rebuilds a layer when they change, while the
 * plot stacks its layers, hidden at first, and gives them its full size.
 */
#include "ui/frame/Plot.h"

#include <cmath>

PlotLayerBase::PlotLayerBase()
{
    setBufferedToImage (true);
    // During construction the rebuild inside reaches only the base's empty version.
    PlotLayerBase::setRange (-12.0f, 12.0f, 9.0f, 44000.0f);
}

void PlotLayerBase::setRange (float newYMin, float newYMax, float newXMin, float newXMax)
{
    yMin = newYMin;
    yMax = newYMax;
    xMin = newXMin;
    xMax = newXMax;
    // Both frequency limits must be above zero for finite logarithms.
    logXMin = std::log (xMin);
    logXMax = std::log (xMax);
    rebuild();
}

void PlotLayerBase::update (bool repaintNow)
{
    rebuild();

    if (repaintNow)
        repaint();
}

void PlotLayerBase::setDimmed (bool shouldBeDimmed)
{
    dimmed = shouldBeDimmed;
    alpha = shouldBeDimmed ? 0.3f : 1.0f;
}

//==============================================================================
void Plot::addLayer (PlotLayerBase* layer)
{
    if (layer == nullptr)
        return;

    layers.add (layer);
    addChildComponent (layer, -1);
    layer->setVisible (false);
}

void Plot::resized()
{
    for (auto* layer : layers)
        layer->setBounds (0, 0, getWidth(), getHeight());
}
