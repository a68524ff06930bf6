#pragma once

#include <juce_core/juce_core.h>

/** The product's display name: the processor's name, the base of generated instance names and
    the name of the product settings file ("Ferrowin.conf"). */
constexpr const char* productDisplayName = "Ferrowin";

/** The tag of the state element (host state, copied and shared text): the display name without
    blanks. */
inline juce::String productStateTagName()
{
    return juce::String (productDisplayName).removeCharacters (" ");
}

/** The state element's attribute that carries the name of the preset it was saved as. */
constexpr const char* presetNameAttribute = "_preset_name";
