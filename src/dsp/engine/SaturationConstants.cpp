/*
 * Fills the shared gain table by position, in the struct's field order.
 */
#include "dsp/engine/SaturationConstants.h"

const SaturationGainConstants saturationGainConstants {
    gainFromDecibels (-80.0),
    gainFromDecibels (-20.0),
    gainFromDecibels (50.0),
    gainFromDecibels (38.0),
    gainFromDecibels (-40.0),
};
