#pragma once

#include "ui/overlays/AbstractOverlay.h"

/** The banner over the top bar: a text, the action string it sends when clicked, and a time-out
    (0 = until closed). */
class InfoBanner : public AbstractOverlay
{
public:
    InfoBanner (juce::Colour colourToUse, const juce::String& textToShow, const juce::String& action, int timeoutMs)
        : colour (colourToUse), text (textToShow), actionString (action), timeout (timeoutMs) {}

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getActionString() const noexcept { return actionString; }
    int getTimeoutMs() const noexcept { return timeout; }

private:
    juce::Colour colour;
    juce::String text;
    juce::String actionString;
    int timeout = 0;

    JUCE_DECLARE_NON_COPYABLE (InfoBanner)
};
