#pragma once

#include <juce_graphics/juce_graphics.h>

/** The maker's logo: seven rounded petals in a ring around an open centre, about 500 by 480
    units, filled with non-zero winding. */
juce::Path makeMakerLogo();
