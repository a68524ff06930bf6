#pragma once

#include <juce_graphics/juce_graphics.h>

/** The accent colour of each EQ model (the colour its curve is drawn in): lit buttons, the model
    badge and thin accent lines take it; the panel itself stays neutral. A neutral grey for any
    value outside the models 0 to 4. */
inline juce::Colour modelAccentColour (int eqModel)
{
    switch (eqModel)
    {
        case 0: return juce::Colour (0xEEBF00FFu); // American
        case 1: return juce::Colour (0xEEFE8001u); // British
        case 2: return juce::Colour (0xEE0F6FFFu); // German
        case 3: return juce::Colour (0xEED90036u); // Soviet
        case 4: return juce::Colour (0xFF006400u); // Japanese
        default: return juce::Colour (0xFFB0B0B0u);
    }
}

/** The model suffix of the image names, in model order 0 to 4. */
inline constexpr const char* modelImageSuffixes[] = { "_s4", "_s3", "", "_s5", "_s2" };
