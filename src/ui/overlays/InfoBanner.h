#pragma once

#include "ui/overlays/AbstractOverlay.h"

/** The banner over the top bar: a short notice with a close cross. A click on its text sends its
    action string (or, without one, closes it); the cross and the time-out close it. Closing is a
    change message: the editor removes and deletes the banner. */
class InfoBanner : public AbstractOverlay,
                   private juce::Timer
{
public:
    InfoBanner (juce::Colour colourToUse, const juce::String& textToShow, const juce::String& action, int timeoutMs);
    ~InfoBanner() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void setScale (float newScale) override;

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getActionString() const noexcept { return action; }
    juce::Colour getColour() const noexcept { return colour; }
    int getTimeoutMs() const noexcept { return timeout; }
    juce::ToggleButton& getCloseButton() noexcept { return closeButton; }

    /** Whether the text, narrowed as far as the banner narrows it, fits the width on one line. */
    bool fitsOnOneLine (const juce::Font& font, int width) const;

    /** The background: two thirds of the way from the banner colour to white. */
    static juce::Colour backgroundFor (juce::Colour colour);

private:
    void timerCallback() override;

    LookAndFeelOverlaySymbol symbolLookAndFeel;
    juce::ToggleButton closeButton;
    juce::Colour colour;
    juce::String action;
    juce::String text;
    int timeout = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoBanner)
};
