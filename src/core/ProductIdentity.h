#pragma once

/** The product's display name: the processor's name, the base of generated instance names and
    the name of the product settings file ("Ferrowin.conf"). */
constexpr const char* productDisplayName = "Ferrowin";
