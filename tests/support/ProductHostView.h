#pragma once

#include <array>
#include <string>

/** What a host sees of the product: its 36 parameters by host position (id, name, unit, step
    count, value texts) and its factory programs. Written out here, not read from the code, so a
    change to what hosts and their saved projects rely on fails the tests. */
namespace productHostView
{
struct HostParameter
{
    const char* id;
    const char* name;
    const char* label;
    int steps; // 0: continuous
    const char* valueTexts; // "|"-separated, empty when continuous
};

inline constexpr std::array<HostParameter, 36> parameters { {
    { "lowBandGainParam", "LOW Gain", "dB", 0, "" },
    { "lowBandFreqParam", "LOW Freq", "Hz", 0, "" },
    { "lowBandShapeParam", "LOW Shape", "", 2, "Shelf|Bell" },
    { "lowBandLagParam", "LOW Lag", "", 2, "Off|On" },
    { "midBandGainParam", "MID Gain", "dB", 0, "" },
    { "midBandFreqParam", "MID Freq", "Hz", 0, "" },
    { "midBandShapeParam", "MID Shape", "", 2, "Bell|Narrow Bell" },
    { "highBandGainParam", "HIGH Gain", "dB", 0, "" },
    { "highBandFreqParam", "HIGH Freq", "Hz", 0, "" },
    { "highBandShapeParam", "HIGH Shape", "", 2, "Shelf|Bell" },
    { "eqModelParam", "EQ Model", "", 5, "American|British|German|Soviet|Japanese" },
    { "eqSatParam", "EQ Sat", "", 2, "Off|On" },
    { "lpBypassParam", "LP Bypass", "", 2, "Off|On" },
    { "lpFreqParam", "LP Freq", "Hz", 0, "" },
    { "lpModeParam", "LP Mode", "", 2, "Smooth|Steep" },
    { "hpBypassParam", "HP Bypass", "", 2, "Off|On" },
    { "hpFreqParam", "HP Freq", "Hz", 0, "" },
    { "hpModeParam", "HP Mode", "", 2, "Normal|Bump" },
    { "tiltFreqParam", "Tilt Freq", "Hz", 0, "" },
    { "tiltValueParam", "Tilt Gain", "dB", 0, "" },
    { "tiltBypassParam", "Tilt Bypass", "", 2, "Off|On" },
    { "tiltTypeParam", "Tilt Type", "", 2, "Normal|V-shape" },
    { "outSatModelParam", "OUT Stage", "", 8, "Linear|Silky|Mellow|Deep|Excited|Toasted|Funky|Seven" },
    { "outSatDriveParam", "OUT Drive", "dB", 0, "" },
    { "outGainParam", "OUT Gain", "dB", 0, "" },
    { "bypassParam", "Bypass", "", 2, "Off|On" },
    { "modeParam", "Mode", "", 7, "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono*" },
    { "lowBandBypassParam", "LOW Bypass", "", 2, "Off|On" },
    { "midBandBypassParam", "MID Bypass", "", 2, "Off|On" },
    { "highBandBypassParam", "HIGH Bypass", "", 2, "Off|On" },
    { "autoGainParam", "Auto Gain", "", 2, "Off|On" },
    { "qualityParam", "Quality", "", 3, "Full|Eco|Live" },
    { "displayScaleParam", "Display Scale", "", 7,
      "Scale: Auto|Scale: +- 6 dB|Scale: +- 12 dB|Scale: +- 18 dB|Scale: +- 24 dB|Scale: +- 30 dB|Scale: +- 36 dB" },
    { "showFreqMagnitudeParam", "Show Freq Magnitude", "", 2, "Off|On" },
    { "hideBottomBarParam", "Hide Bottom Bar", "", 2, "Off|On" },
    { "showFFTAnalyzerParam", "Show FFT Analyzer", "", 3, "Off|In|Out" },
} };

/** The 22 factory programs, then the 20 user slots "USER001" to "USER020". */
inline constexpr std::array<const char*, 22> factoryPrograms { {
    "Default", "Sodium Glutamate", "Tape 101", "US Trafo", "UK Trafo", "GER Trafo", "Surgical Treat",
    "Freshmaker", "Millenium 4.8kHz", "Cooltec 5kHz", "MEQ 500Hz Bass Trick", "Adding Weight", "Mojo",
    "German Mastering", "2buss Presence", "2buss Cleaner", "Clean Smile", "Vintage Smile",
    "Tangerine Real", "True Grit", "Mr. Bass", "Pre 73",
} };

/** The state text of a fresh instance up to its last parameter attribute: the Dual Mono seed,
    drawn at random for each instance, follows as the attribute "seed", then "/>". */
inline constexpr const char* freshStateParameters =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Ferrowin lowBandGainParam=\"0.0\" lowBandFreqParam=\"85\""
    " lowBandShapeParam=\"Shelf\" lowBandLagParam=\"Off\" midBandGainParam=\"0.0\" midBandFreqParam=\"2500\""
    " midBandShapeParam=\"Bell\" highBandGainParam=\"0.0\" highBandFreqParam=\"10000\" highBandShapeParam=\"Shelf\""
    " eqModelParam=\"American\" eqSatParam=\"Off\" lpBypassParam=\"On\" lpFreqParam=\"22000\" lpModeParam=\"Steep\""
    " hpBypassParam=\"On\" hpFreqParam=\"15\" hpModeParam=\"Bump\" tiltFreqParam=\"650\" tiltValueParam=\"0.00\""
    " tiltBypassParam=\"Off\" tiltTypeParam=\"Normal\" outSatModelParam=\"Linear\" outSatDriveParam=\"6.0\""
    " outGainParam=\"0.0\" bypassParam=\"Off\" modeParam=\"Stereo\" lowBandBypassParam=\"Off\""
    " midBandBypassParam=\"Off\" highBandBypassParam=\"Off\" autoGainParam=\"On\" qualityParam=\"Full\""
    " displayScaleParam=\"Scale: Auto\" showFreqMagnitudeParam=\"Off\" hideBottomBarParam=\"Off\""
    " showFFTAnalyzerParam=\"Off\"";

/** The state text (after the 8-byte header, before the zero byte) of a fresh instance whose seed
    is `seed`. */
inline std::string freshStateText (int seed)
{
    return std::string (freshStateParameters) + " seed=\"" + std::to_string (seed) + "\"/>";
}

/** The seed written in a state text: the digits of its attribute "seed", or -1 when it has none
    or the attribute holds anything but 1 to 7 digits. */
inline int seedInStateText (const std::string& text)
{
    const std::string key = " seed=\"";
    const auto start = text.find (key);

    if (start == std::string::npos)
        return -1;

    const auto digits = start + key.size();
    const auto end = text.find ('"', digits);

    if (end == std::string::npos || end == digits || end - digits > 7
        || text.find_first_not_of ("0123456789", digits) != end)
        return -1;

    return std::stoi (text.substr (digits, end - digits));
}
} // namespace productHostView
