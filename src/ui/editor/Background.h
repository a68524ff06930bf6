#pragma once

#include "ui/frame/ScalableComponent.h"

class ParamController;

/** The pictures behind the product editor's controls: the display frame (or, with the display
    hidden, the closed display), the separator under it and the EQ model's control panel. It lies
    under the whole surface and takes no clicks, so clicks between the controls reach the editor. */
class Background : public ScalableComponent
{
public:
    explicit Background (ParamController* controller);
    ~Background() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Stores the scale and lays out again when it differs. */
    virtual void setScale (float newScale);

    /** Mirrors the editor's panel-open flag: the open panel always shows the display area. */
    bool panelOpen = false;

    /** "Show Freq Magnitude" as the editor's last layout placed the controls for it (the window
        follows a new value a tick later; until then a partial repaint keeps the old picture). */
    bool displayShown = false;

private:
    /** The surface colour that continues a panel image below its lowest row. */
    static juce::Colour surfaceColour (const juce::Image& panelImage);

    ParamController* paramController;

    // The colour is a mean over thousands of pixels: worked out once per panel image, not per paint.
    juce::Image surfaceSource;
    juce::Colour surfaceFill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Background)
};
