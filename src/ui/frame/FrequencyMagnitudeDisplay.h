#pragma once

#include "ui/frame/FrequencyMagnitudeDisplayBackground.h"
#include "ui/frame/PlotLayer.h"
#include "ui/frame/ScalableComponent.h"

/** The magnitude display: the grid with four curve layers over it, from back to front the
    analyser spectrum, the smart operations' reference, the learned input and the equaliser curve.

    The owner feeds the layers, sets the range here and on the background, styles the curve layer
    and, after changing the scale (written here and on the background), repaints both, calls
    resized() and updates every layer. Clicks are reported to the listeners, never handled here. */
class FrequencyMagnitudeDisplay : public ScalableComponent
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A popup click on the curve area. */
        virtual void displayMenuRequested (FrequencyMagnitudeDisplay*, const juce::MouseEvent&) {}

        /** A plain click on the dB scale column at the left. */
        virtual void scaleColumnClicked (FrequencyMagnitudeDisplay*) {}

        /** A popup click on the dB scale column. */
        virtual void scaleColumnMenuRequested (FrequencyMagnitudeDisplay*, const juce::MouseEvent&) {}
    };

    FrequencyMagnitudeDisplay();
    ~FrequencyMagnitudeDisplay() override = default;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Width of the dB scale column at the display's scale. */
    int getScaleColumnWidth() const noexcept { return (int) (40.5f * scale); }

    /** The equaliser's dB range; the owner copies it into the background as well. */
    double range = 18.0;

    PlotLayer curveLayer, analyserLayer, referenceLayer, learnedLayer;
    Plot plot;
    FrequencyMagnitudeDisplayBackground background;

private:
    // Called from the last added to the first, which the list's own iteration gives.
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyMagnitudeDisplay)
};
