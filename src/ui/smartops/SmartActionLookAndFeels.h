#pragma once

#include "ui/frame/FontStore.h"
#include "ui/frame/ScalableLookAndFeel.h"

// The panel's own looks. Each panel holds one of each; the editor writes the interface scale into
// them. For now they draw as the framework's default look does.
class SmartActionLF : public ScalableLookAndFeel {};
/** Buttons whose text is one glyph of the icon font. */
class SmartActionSymbolLF : public SmartActionLF
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const auto text = button.getButtonText();
        if (text.isEmpty())
            return;

        g.setColour (button.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        drawIconGlyph (g, text[0], 16.0f * getScale(), button.getLocalBounds().toFloat());
    }
};
class SmartActionVerticalCheckboxLF : public SmartActionLF {};
class SmartActionGlasButtonLF : public SmartActionLF {};
class SmartActionNakedLF : public SmartActionLF {};
class SmartActionNakedBigLF : public SmartActionNakedLF {};
class SmartActionBigRotarySliderLF : public SmartActionLF {};
class SmartActionSmallRotarySliderLF : public SmartActionLF {};
