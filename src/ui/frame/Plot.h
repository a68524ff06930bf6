#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A curve layer of a Plot: a component of the plot's size that maps values over a logarithmic
    frequency axis to its pixels. Buffered to an image, so an unchanged layer is not drawn again
    when others repaint. */
class PlotLayerBase : public juce::Component
{
public:
    PlotLayerBase();
    ~PlotLayerBase() override = default;

    void resized() override {}

    /** The value range and the frequency range in Hz; rebuilds. */
    virtual void setRange (float newYMin, float newYMax, float newXMin, float newXMax);

    /** Converts the layer's data to pixels at its current size. */
    virtual void rebuild() {}

    /** Rebuilds, then repaints the whole layer when asked. */
    virtual void update (bool repaintNow);

    /** These take effect at the next rebuild. */
    virtual void setFlipY (bool shouldFlip) { flipY = shouldFlip; }
    virtual void setYOffset (float offset) { yOffset = offset; }
    virtual void setNegateY (bool shouldNegate) { negateY = shouldNegate; }

    /** Stores the dimmed state and the alpha an owner may draw it with (0.3 or 1.0). */
    virtual void setDimmed (bool shouldBeDimmed);

    float yMin = -12.0f, yMax = 12.0f, xMin = 9.0f, xMax = 44000.0f;
    float logXMin = 0.0f, logXMax = 0.0f;
    bool negateY = true;
    float yOffset = 0.0f;
    bool flipY = true;
    bool dimmed = false;
    float alpha = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotLayerBase)
};

/** Stacks curve layers of the plot's size. The layers belong to their owners; the plot only shows
    them. */
class Plot : public juce::Component
{
public:
    Plot() = default;

    /** Adds the layer in front of those added before, hidden until its first points arrive. */
    void addLayer (PlotLayerBase* layer);

    void paint (juce::Graphics&) override {}
    void resized() override;

    int getNumLayers() const noexcept { return layers.size(); }

private:
    juce::Array<PlotLayerBase*> layers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plot)
};
