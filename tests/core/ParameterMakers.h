#pragma once

#include "core/DecibelParameter.h"
#include "core/FrequencyParameter.h"

/** A band gain (-18 to 18 dB, 0 dB by default) under the alias given, and a frequency (20 Hz to
    20 kHz, 1 kHz by default): the parameters the text and snap-map tests work on. */
inline DecibelParameter makeGain (const char* alias = "")
{
    return DecibelParameter ("gainParam", "Gain", "dB", 1, alias, 0, -18.0, 18.0, 0.0);
}

inline FrequencyParameter makeFrequency()
{
    return FrequencyParameter ("freqParam", "Freq", "", 20.0, 20000.0, 1000.0);
}
