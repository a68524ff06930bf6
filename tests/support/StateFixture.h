#pragma once

#include <array>
#include <utility>

/** A state block written by build 1.0.0 of the plug-in (tests/data/state): an instance with the
    parameters below changed from "Default" and everything else left at "Default". Every later
    build must restore it to exactly these texts. */
namespace stateFixture
{
inline constexpr const char* fileName = "state/ferrowin-1.0.0-edited.state";

inline constexpr std::array<std::pair<const char*, const char*>, 18> editedTexts { {
    { "lowBandGainParam", "4.5" },
    { "lowBandFreqParam", "120" },
    { "lowBandShapeParam", "Bell" },
    { "midBandGainParam", "-3.0" },
    { "midBandFreqParam", "1500" },
    { "highBandFreqParam", "16000" },
    { "eqModelParam", "British" },
    { "lpBypassParam", "Off" },
    { "lpFreqParam", "17000" },
    { "hpFreqParam", "42" },
    { "tiltValueParam", "-1.25" },
    { "outSatModelParam", "Funky" },
    { "outSatDriveParam", "9.5" },
    { "modeParam", "Dual Mono*" },
    { "autoGainParam", "Off" },
    { "qualityParam", "Live" },
    { "displayScaleParam", "Scale: +- 12 dB" },
    { "showFFTAnalyzerParam", "Out" },
} };
} // namespace stateFixture
