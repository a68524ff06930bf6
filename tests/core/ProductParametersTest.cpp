/*
 * Checks the parameter set that createParameters builds, and the preset slots filled with it,
 * against tables written out by hand. One table gives the expected properties of each parameter by
 * its number; the preset tables give texts, which are turned into plain values with the help of
 * the first table and then compared with what the slots hold. Further tests cover how preset
 * numbers map to slots, how texts convert to values and which live values a preset leaves alone.
 * The last group feeds small XML documents to readFactoryPresets and looks at the slots
 * afterwards. Each test works on its own manager, so it may change values and slots freely.
 */
#include "core/BooleanParameter.h"
#include "core/DecibelParameter.h"
#include "core/DiscreteParameter.h"
#include "core/FrequencyParameter.h"
#include "core/ProductParameters.h"
#include "core/SafeXml.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace ProductParams;

// Selects the class that the table test expects behind a parameter. It also decides about the snap
// map: the first two kinds must have one, the last two must not.
enum Kind
{
    decibel,
    frequency,
    boolean,
    discrete
};

// The product's table, written out again here so that a slip in the code shows up as a
// difference: number, id, name, class, unit, range, constructor default, default in force after
// construction, decimals, value texts, flags.
struct Row
{
    // Index of the parameter in the manager and also in the values, defaults and present arrays of
    // a slot, so one number serves for both lookups.
    int number;
    const char* id;
    const char* name;
    Kind kind;
    const char* label;
    // The two defaults differ where the "Default" preset says something else than the constructor.
    // LOW Freq is built with 80, which user slots keep, but 85 is its value and its reported
    // default once the preset is in force.
    double minimum, maximum, constructorDefault, effectiveDefault;
    int decimals;
    // Value texts in order, joined by "|", and empty for numeric rows. The position of a text plus
    // the minimum is its value, so changing the order changes what every stored text means.
    const char* texts;
    // Compared as one whole bit pattern, so an extra flag fails the test just as a dropped one
    // does.
    uint32_t flags;
};

// The number in each row, not its position, picks the parameter that is checked. rowFor relies on
// there being at least one row, because it returns the first one for an unknown id.
const Row table[] = {
    { 0, "lowBandGainParam", "LOW Gain", decibel, "dB", -18, 18, 0, 0, 1, "", 0x800 },
    { 1, "lowBandFreqParam", "LOW Freq", frequency, "Hz", 30, 1000, 80, 85, 0, "", 0x8 },
    { 2, "lowBandShapeParam", "LOW Shape", boolean, "", 0, 1, 0, 0, 0, "Shelf|Bell", 0 },
    { 3, "lowBandLagParam", "LOW Lag", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0 },
    { 4, "midBandGainParam", "MID Gain", decibel, "dB", -18, 18, 0, 0, 1, "", 0x800 },
    { 5, "midBandFreqParam", "MID Freq", frequency, "Hz", 100, 10000, 500, 2500, 0, "", 0x8 },
    { 6, "midBandShapeParam", "MID Shape", boolean, "", 0, 1, 0, 0, 0, "Bell|Narrow Bell", 0 },
    { 7, "highBandGainParam", "HIGH Gain", decibel, "dB", -18, 18, 0, 0, 1, "", 0x800 },
    { 8, "highBandFreqParam", "HIGH Freq", frequency, "Hz", 500, 40000, 12000, 10000, 0, "", 0x8 },
    { 9, "highBandShapeParam", "HIGH Shape", boolean, "", 0, 1, 0, 0, 0, "Shelf|Bell", 0 },
    { 10, "eqModelParam", "EQ Model", discrete, "", 0, 4, 0, 0, 0, "American|British|German|Soviet|Japanese", 0x200 },
    { 11, "eqSatParam", "EQ Sat", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0 },
    { 12, "lpBypassParam", "LP Bypass", boolean, "", 0, 1, 1, 1, 0, "Off|On", 0x800 },
    { 13, "lpFreqParam", "LP Freq", frequency, "Hz", 2500, 40000, 40000, 22000, 0, "", 0x8 },
    { 14, "lpModeParam", "LP Mode", boolean, "", 0, 1, 0, 1, 0, "Smooth|Steep", 0 },
    { 15, "hpBypassParam", "HP Bypass", boolean, "", 0, 1, 1, 1, 0, "Off|On", 0x800 },
    { 16, "hpFreqParam", "HP Freq", frequency, "Hz", 10, 350, 10, 15, 0, "", 0x8 },
    { 17, "hpModeParam", "HP Mode", boolean, "", 0, 1, 0, 1, 0, "Normal|Bump", 0 },
    { 18, "tiltFreqParam", "Tilt Freq", frequency, "Hz", 300, 3000, 650, 650, 0, "", 0x8 },
    { 19, "tiltValueParam", "Tilt Gain", decibel, "dB", -4, 4, 0, 0, 2, "", 0x800 },
    { 20, "tiltBypassParam", "Tilt Bypass", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0 },
    { 21, "tiltTypeParam", "Tilt Type", discrete, "", 0, 1, 0, 0, 0, "Normal|V-shape", 0 },
    { 22, "outSatModelParam", "OUT Stage", discrete, "", 0, 7, 0, 0, 0, "Linear|Silky|Mellow|Deep|Excited|Toasted|Funky|Seven", 0x800 },
    { 23, "outSatDriveParam", "OUT Drive", decibel, "dB", 0, 18, 6, 6, 1, "", 0 },
    { 24, "outGainParam", "OUT Gain", decibel, "dB", -18, 18, 0, 0, 1, "", 0x800 },
    { 25, "bypassParam", "Bypass", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0x1000 },
    { 26, "modeParam", "Mode", discrete, "", 0, 6, 1, 1, 0, "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono*", 0 },
    { 27, "lowBandBypassParam", "LOW Bypass", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0 },
    { 28, "midBandBypassParam", "MID Bypass", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0 },
    { 29, "highBandBypassParam", "HIGH Bypass", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0 },
    { 30, "autoGainParam", "Auto Gain", boolean, "", 0, 1, 0, 1, 0, "Off|On", 0 },
    { 31, "qualityParam", "Quality", discrete, "", 0, 2, 0, 0, 0, "Full|Eco|Live", 0 },
    { 32, "displayScaleParam", "Display Scale", discrete, "", 0, 6, 0, 0, 0, "Scale: Auto|Scale: +- 6 dB|Scale: +- 12 dB|Scale: +- 18 dB|Scale: +- 24 dB|Scale: +- 30 dB|Scale: +- 36 dB", 0x110 },
    { 33, "showFreqMagnitudeParam", "Show Freq Magnitude", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0x110 },
    { 34, "hideBottomBarParam", "Hide Bottom Bar", boolean, "", 0, 1, 0, 0, 0, "Off|On", 0x110 },
    { 35, "showFFTAnalyzerParam", "Show FFT Analyzer", discrete, "", 0, 2, 0, 0, 0, "Off|In|Out", 0x110 },
};

// The factory presets, written out from the preset tables independently of the embedded document:
// the texts of "Default", then per preset only the texts that differ from it.
const std::pair<const char*, const char*> defaultPresetTexts[] = {
    { "lowBandGainParam", "0.0" },
    { "lowBandFreqParam", "85" },
    { "midBandGainParam", "0.0" },
    { "midBandFreqParam", "2500" },
    { "highBandGainParam", "0.0" },
    { "highBandFreqParam", "10000" },
    { "eqModelParam", "American" },
    { "eqSatParam", "Off" },
    { "lpBypassParam", "On" },
    { "lpFreqParam", "22000" },
    { "lpModeParam", "Steep" },
    { "hpBypassParam", "On" },
    { "hpFreqParam", "15" },
    { "hpModeParam", "Bump" },
    { "tiltFreqParam", "650" },
    { "tiltValueParam", "0.0" },
    { "tiltBypassParam", "Off" },
    { "tiltTypeParam", "Normal" },
    { "outSatModelParam", "Linear" },
    { "outSatDriveParam", "6.0" },
    { "outGainParam", "0.0" },
    { "bypassParam", "Off" },
    { "modeParam", "Stereo" },
    { "lowBandBypassParam", "Off" },
    { "midBandBypassParam", "Off" },
    { "highBandBypassParam", "Off" },
    { "autoGainParam", "On" },
    { "showFreqMagnitudeParam", "Off" },
    { "hideBottomBarParam", "Off" },
    { "showFFTAnalyzerParam", "Off" },
};

// One factory preset given as changes to the "Default" texts. An id may be used here only if the
// "Default" list has it too; the slot test stops at any other.
struct PresetDifferences
{
    // Counts from 0, unlike the preset numbers used elsewhere: slot 21 here is preset number 22.
    int slot;
    const char* name;
    // Texts rather than numbers, since this is how presets spell their values. They go through
    // expectedValue and then through the parameter's rounding before they are compared.
    std::vector<std::pair<const char*, const char*>> texts;
};

// Slot 0 has no entry because it is the "Default" list itself. Six parameters appear in neither
// list: the three band shapes, LOW Lag, Quality and Display Scale. For these the slot test expects
// the constructor default in every factory slot.
const PresetDifferences presetDifferences[] = {
    { 1, "Sodium Glutamate", { { "lowBandGainParam", "8.9" }, { "lowBandFreqParam", "80" }, { "midBandGainParam", "2.0" }, { "midBandFreqParam", "2000" }, { "highBandGainParam", "3.0" }, { "highBandFreqParam", "3026" }, { "eqModelParam", "Japanese" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "70" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Excited" }, { "outSatDriveParam", "18.0" } } },
    { 2, "Tape 101", { { "lowBandFreqParam", "80" }, { "midBandGainParam", "1.7" }, { "midBandFreqParam", "10000" }, { "highBandFreqParam", "12000" }, { "eqModelParam", "British" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "15982" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "37" }, { "tiltValueParam", "0.5" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "12.0" }, { "lowBandBypassParam", "On" }, { "highBandBypassParam", "On" } } },
    { 3, "US Trafo", { { "lowBandGainParam", "3.0" }, { "lowBandFreqParam", "80" }, { "midBandGainParam", "2.0" }, { "midBandFreqParam", "500" }, { "highBandFreqParam", "12000" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "20016" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "hpModeParam", "Normal" }, { "tiltValueParam", "1.0" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" }, { "highBandBypassParam", "On" } } },
    { 4, "UK Trafo", { { "lowBandGainParam", "2.0" }, { "lowBandFreqParam", "80" }, { "midBandGainParam", "2.0" }, { "midBandFreqParam", "500" }, { "highBandGainParam", "1.5" }, { "highBandFreqParam", "4466" }, { "eqModelParam", "British" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "17016" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "hpModeParam", "Normal" }, { "tiltFreqParam", "300" }, { "tiltValueParam", "1.0" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" } } },
    { 5, "GER Trafo", { { "lowBandGainParam", "-3.5" }, { "lowBandFreqParam", "60" }, { "midBandGainParam", "1.0" }, { "midBandFreqParam", "150" }, { "highBandGainParam", "0.5" }, { "highBandFreqParam", "1000" }, { "eqModelParam", "German" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "26967" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "35" }, { "hpModeParam", "Normal" }, { "tiltBypassParam", "On" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" } } },
    { 6, "Surgical Treat", { { "lowBandGainParam", "-3.0" }, { "lowBandFreqParam", "150" }, { "midBandGainParam", "-3.0" }, { "midBandFreqParam", "1500" }, { "highBandGainParam", "0.8" }, { "highBandFreqParam", "5988" }, { "eqModelParam", "Japanese" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "22044" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "hpModeParam", "Normal" }, { "tiltValueParam", "1.0" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Excited" } } },
    { 7, "Freshmaker", { { "lowBandGainParam", "2.0" }, { "lowBandFreqParam", "67" }, { "midBandGainParam", "2.0" }, { "midBandFreqParam", "4990" }, { "highBandGainParam", "2.0" }, { "eqModelParam", "British" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "40" }, { "hpModeParam", "Normal" }, { "tiltFreqParam", "500" }, { "tiltValueParam", "1.0" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Excited" }, { "outSatDriveParam", "12.0" } } },
    { 8, "Millenium 4.8kHz", { { "lowBandFreqParam", "80" }, { "highBandGainParam", "3.0" }, { "highBandFreqParam", "4800" }, { "eqModelParam", "German" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "40" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Silky" }, { "lowBandBypassParam", "On" }, { "midBandBypassParam", "On" } } },
    { 9, "Cooltec 5kHz", { { "lowBandFreqParam", "80" }, { "highBandGainParam", "3.0" }, { "highBandFreqParam", "5000" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "20" }, { "hpModeParam", "Normal" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Silky" }, { "lowBandBypassParam", "On" }, { "midBandBypassParam", "On" } } },
    { 10, "MEQ 500Hz Bass Trick", { { "lowBandFreqParam", "80" }, { "midBandGainParam", "5.0" }, { "midBandFreqParam", "503" }, { "highBandFreqParam", "12000" }, { "eqModelParam", "Soviet" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "40" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" }, { "lowBandBypassParam", "On" }, { "highBandBypassParam", "On" } } },
    { 11, "Adding Weight", { { "lowBandGainParam", "3.0" }, { "lowBandFreqParam", "80" }, { "midBandGainParam", "1.0" }, { "midBandFreqParam", "800" }, { "highBandGainParam", "2.0" }, { "highBandFreqParam", "9986" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "20020" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "hpModeParam", "Normal" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Mellow" }, { "modeParam", "Sum" } } },
    { 12, "Mojo", { { "lowBandGainParam", "4.0" }, { "lowBandFreqParam", "40" }, { "midBandGainParam", "3.0" }, { "midBandFreqParam", "400" }, { "highBandGainParam", "3.0" }, { "highBandFreqParam", "2000" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "20032" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" } } },
    { 13, "German Mastering", { { "lowBandGainParam", "3.0" }, { "lowBandFreqParam", "30" }, { "midBandFreqParam", "1000" }, { "highBandGainParam", "10.0" }, { "highBandFreqParam", "27489" }, { "eqModelParam", "German" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "hpModeParam", "Normal" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Excited" }, { "midBandBypassParam", "On" } } },
    { 14, "2buss Presence", { { "lowBandFreqParam", "80" }, { "midBandGainParam", "4.0" }, { "midBandFreqParam", "4970" }, { "highBandFreqParam", "12000" }, { "eqModelParam", "Soviet" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "27040" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "40" }, { "tiltValueParam", "-1.0" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Excited" }, { "outSatDriveParam", "12.0" }, { "lowBandBypassParam", "On" }, { "highBandBypassParam", "On" } } },
    { 15, "2buss Cleaner", { { "lowBandFreqParam", "80" }, { "midBandGainParam", "3.0" }, { "midBandFreqParam", "2975" }, { "highBandFreqParam", "4997" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "70" }, { "hpModeParam", "Normal" }, { "tiltFreqParam", "300" }, { "tiltValueParam", "-1.0" }, { "outSatModelParam", "Deep" }, { "modeParam", "Diff" }, { "lowBandBypassParam", "On" }, { "highBandBypassParam", "On" } } },
    { 16, "Clean Smile", { { "lowBandGainParam", "3.0" }, { "lowBandFreqParam", "80" }, { "highBandGainParam", "3.0" }, { "highBandFreqParam", "4997" }, { "eqModelParam", "British" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "40" }, { "hpModeParam", "Normal" }, { "tiltFreqParam", "1500" }, { "tiltValueParam", "2.0" }, { "tiltTypeParam", "V-shape" }, { "lowBandBypassParam", "On" }, { "midBandBypassParam", "On" }, { "highBandBypassParam", "On" } } },
    { 17, "Vintage Smile", { { "lowBandGainParam", "3.0" }, { "lowBandFreqParam", "80" }, { "highBandGainParam", "3.0" }, { "highBandFreqParam", "4997" }, { "eqModelParam", "British" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpFreqParam", "40" }, { "hpModeParam", "Normal" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Excited" }, { "midBandBypassParam", "On" } } },
    { 18, "Tangerine Real", { { "lowBandGainParam", "1.0" }, { "lowBandFreqParam", "30" }, { "midBandGainParam", "1.0" }, { "midBandFreqParam", "150" }, { "highBandGainParam", "0.5" }, { "highBandFreqParam", "1000" }, { "eqModelParam", "German" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "26967" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "30" }, { "tiltValueParam", "1.0" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" } } },
    { 19, "True Grit", { { "lowBandGainParam", "6.0" }, { "lowBandFreqParam", "30" }, { "midBandFreqParam", "308" }, { "highBandGainParam", "1.0" }, { "highBandFreqParam", "40000" }, { "eqModelParam", "German" }, { "eqSatParam", "On" }, { "lpFreqParam", "40000" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "59" }, { "tiltFreqParam", "3000" }, { "tiltValueParam", "-2.0" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" }, { "midBandBypassParam", "On" } } },
    { 20, "Mr. Bass", { { "lowBandFreqParam", "80" }, { "midBandGainParam", "3.3" }, { "midBandFreqParam", "414" }, { "highBandGainParam", "-1.0" }, { "highBandFreqParam", "1950" }, { "lpFreqParam", "40000" }, { "lpModeParam", "Smooth" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "60" }, { "hpModeParam", "Normal" }, { "tiltBypassParam", "On" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" }, { "lowBandBypassParam", "On" } } },
    { 21, "Pre 73", { { "lowBandGainParam", "6.0" }, { "lowBandFreqParam", "60" }, { "midBandGainParam", "3.1" }, { "midBandFreqParam", "10000" }, { "highBandGainParam", "2.6" }, { "highBandFreqParam", "7066" }, { "eqModelParam", "British" }, { "eqSatParam", "On" }, { "lpBypassParam", "Off" }, { "lpFreqParam", "24967" }, { "hpBypassParam", "Off" }, { "hpFreqParam", "60" }, { "hpModeParam", "Normal" }, { "tiltFreqParam", "3000" }, { "tiltValueParam", "-0.7" }, { "tiltTypeParam", "V-shape" }, { "outSatModelParam", "Toasted" }, { "outSatDriveParam", "18.0" }, { "outGainParam", "1.2" }, { "highBandBypassParam", "On" } } },
};

// Finds a row by its exact id, with case counting. The result refers to the static table, so it
// stays valid for the whole run.
const Row& rowFor (const juce::String& id)
{
    for (const auto& row : table)
        if (id == row.id)
            return row;

    // ADD_FAILURE marks the test as failed but carries on, and unlike the ASSERT macros it can be
    // used in a function that returns a value. The first row is then returned only so that the
    // reference refers to something.
    ADD_FAILURE() << "no row " << id;
    return table[0];
}

/** The plain value of a preset text, read by the table above rather than by the parameter:
    a value text names its position, anything else is a number. */
double expectedValue (const juce::String& id, const juce::String& text)
{
    // The row is needed before the text can be read, because the same text means different things
    // in different rows: "Normal" is 0 for both HP Mode and Tilt Type, but only because it comes
    // first in each list.
    const auto& row = rowFor (id);
    // An empty list of texts gives no tokens, so for a numeric row the search below finds nothing
    // and the text is read as a number.
    const auto names = juce::StringArray::fromTokens (row.texts, "|", "");
    const int position = names.indexOf (text);
    // "Toasted" is at position 5 of the OUT Stage texts, so it gives 0 + 5 = 5. "-3.5" for LOW
    // Gain is at no position, so it is read as -3.5. A text that is neither makes std::stod throw,
    // which ends the test as a failure.
    return position >= 0 ? row.minimum + position : std::stod (text.toStdString());
}

// GoogleTest constructs a new fixture object for every test, so the manager below is built again
// each time and no test sees values or slots that another one changed.
class ProductParametersTest : public ::testing::Test
{
protected:
    // Returns the live parameter itself, not a copy: setting a value through it changes what later
    // calls on the manager see.
    Parameter& p (int i) { return manager->getParameter (i); }

    // Built together with the fixture, so the factory presets are already in their slots and
    // "Default" is in force when a test body starts.
    std::unique_ptr<ParamManager> manager = createParameters();
};

// Walks the table and compares every property a parameter reports. Checking both counts first
// matters: with a row too few, the loop would pass while leaving a parameter unchecked.
TEST_F (ProductParametersTest, EveryRowMatchesTheTable)
{
    ASSERT_EQ (manager->getParameterCount(), 36);
    ASSERT_EQ ((int) std::size (table), 36);

    for (const auto& row : table)
    {
        // Adds the id to every failure message from this round of the loop, which would otherwise
        // name only the line.
        SCOPED_TRACE (row.id);
        auto& parameter = p (row.number);
        EXPECT_EQ (parameter.getId(), row.id);
        EXPECT_FALSE (parameter.hasShortName());
        EXPECT_EQ (parameter.getName(), row.name);
        EXPECT_EQ (parameter.getLabel(), row.label);
        EXPECT_EQ (parameter.getMinimum(), row.minimum);
        EXPECT_EQ (parameter.getMaximum(), row.maximum);
        // The visible range has to equal the full range for every parameter of this product, hence
        // the same two columns again.
        EXPECT_EQ (parameter.getVisibleMinimum(), row.minimum);
        EXPECT_EQ (parameter.getVisibleMaximum(), row.maximum);
        EXPECT_EQ (parameter.getDecimals(), row.decimals);
        EXPECT_EQ (parameter.getFlags(), row.flags);
        // Joining the texts checks their number, spelling and order in one comparison.
        EXPECT_EQ (parameter.getAliasTexts().joinIntoString ("|"), row.texts);
        // The default reported after construction is the one from the "Default" preset, so taking
        // a preset into force at start-up moves the default along with the value. Auto Gain is
        // built with 0 but reports 1 here.
        EXPECT_EQ (parameter.getDefaultValue(), row.effectiveDefault);
        EXPECT_EQ (parameter.getValue(), row.effectiveDefault);

        // User slots keep the constructor defaults; every preset starts from them.
        EXPECT_EQ (manager->slots[22].values[(size_t) row.number], row.constructorDefault);

        // A pointer dynamic_cast gives null for an unrelated class. This catches a parameter built
        // with the wrong class even if its range, label and texts happen to agree with the table.
        switch (row.kind)
        {
            case decibel:   EXPECT_NE (dynamic_cast<DecibelParameter*> (&parameter), nullptr); break;
            case frequency: EXPECT_NE (dynamic_cast<FrequencyParameter*> (&parameter), nullptr); break;
            case boolean:   EXPECT_NE (dynamic_cast<BooleanParameter*> (&parameter), nullptr); break;
            case discrete:  EXPECT_NE (dynamic_cast<DiscreteParameter*> (&parameter), nullptr); break;
        }

        // Continuous rows carry a snap map, stepped rows none.
        EXPECT_EQ (parameter.getSnapValues().empty(), row.kind == boolean || row.kind == discrete);
    }
}

// Rebuilds every factory preset from the tables above and compares all 36 values of its slot, not
// just those the preset names. A value leaking from one preset into another would therefore show
// up.
TEST_F (ProductParametersTest, EveryFactorySlotHoldsItsPreset)
{
    // Collected in a map so that a preset's own texts can replace entries by id.
    std::map<juce::String, juce::String> defaults;
    for (const auto& [id, text] : defaultPresetTexts)
        defaults[id] = text;

    // 36 parameters less the six that no preset text sets. An id listed twice would overwrite its
    // first entry and leave fewer than 30.
    ASSERT_EQ (defaults.size(), 30u);

    // Takes the complete texts of one preset. A parameter without a text is expected at its
    // constructor default, so LOW Shape must be 0 in every slot although no list mentions it.
    auto expectSlot = [&] (int slotIndex, const char* name, const std::map<juce::String, juce::String>& texts)
    {
        SCOPED_TRACE (name);
        const auto& slot = manager->slots[(size_t) slotIndex];
        EXPECT_EQ (slot.name, name);
        EXPECT_TRUE (slot.used);
        // Filling the slots while the manager is built must not count as an edit.
        EXPECT_FALSE (slot.changed);
        EXPECT_TRUE (slot.customSettings.empty());

        for (const auto& row : table)
        {
            SCOPED_TRACE (row.id);
            // Looked up for every row of the table, so the loop is driven by the parameters and
            // not by the texts. This is what brings the parameters without a text under test as
            // well.
            const auto found = texts.find (row.id);
            // Held at the step its text shows (3026 Hz as 3000 Hz).
            const double expected = found != texts.end() ? p (row.number).roundToTextStep (expectedValue (row.id, found->second))
                                                         : row.constructorDefault;
            // Compared without a tolerance. This works because the expected number goes through
            // the parameter's own rounding first, for instance 26967 Hz for LP Freq, and is not
            // just the number as written.
            EXPECT_EQ (slot.values[(size_t) row.number], expected);
            // A slot's defaults start out as its own values, not as the constructor defaults: for
            // slot 1 the default of LOW Gain is 8.9, not 0.
            EXPECT_EQ (slot.defaults[(size_t) row.number], expected);
            // True even for parameters the preset leaves out. A complete preset counts as giving
            // all of them.
            EXPECT_TRUE (slot.present[(size_t) row.number]);
        }
    };

    expectSlot (0, "Default", defaults);

    // With "Default" in slot 0 these make up the 22 factory slots.
    ASSERT_EQ ((int) std::size (presetDifferences), 21);

    for (const auto& preset : presetDifferences)
    {
        // A fresh copy for each preset, since presets differ from "Default" and not from the
        // preset before them.
        auto texts = defaults;

        for (const auto& [id, text] : preset.texts)
        {
            // Looking up a misspelt id with the brackets below would quietly add it as a new
            // entry. The loop over the table would never ask for it, and the failure would then
            // point to the wrong value instead of the wrong id.
            ASSERT_EQ (texts.count (id), 1u) << id;
            texts[id] = text;
        }

        expectSlot (preset.slot, preset.name, texts);
    }
}

// States what factory presets have in common with plain numbers, without the text tables and the
// rounding. A mistake shared by those two would still be caught here.
TEST_F (ProductParametersTest, FactoryPresetsShareTheLeftOutValuesAndTheFixedOnes)
{
    for (int s = 0; s < 22; ++s)
    {
        const auto& slot = manager->slots[(size_t) s];
        SCOPED_TRACE (slot.name);
        EXPECT_EQ (slot.values[lowBandShapeParam], 0.0);
        EXPECT_EQ (slot.values[highBandShapeParam], 0.0);
        EXPECT_EQ (slot.values[midBandShapeParam], 0.0);
        EXPECT_EQ (slot.values[lowBandLagParam], 0.0);
        EXPECT_EQ (slot.values[qualityParam], 0.0);
        EXPECT_EQ (slot.values[displayScaleParam], 0.0);
        EXPECT_EQ (slot.values[bypassParam], 0.0);
        // Comes from the text "On" in the "Default" list. The constructor default is 0, so a
        // factory slot that missed its preset would fail at this line.
        EXPECT_EQ (slot.values[autoGainParam], 1.0);
        // Only "Pre 73" in slot 21 carries an output gain of its own.
        EXPECT_EQ (slot.values[outGainParam], s == 21 ? 1.2 : 0.0);
        // Slot 11 is "Adding Weight" with Sum, value 2, and slot 15 is "2buss Cleaner" with Diff,
        // value 3. The rest stay at Stereo, value 1.
        EXPECT_EQ (slot.values[modeParam], s == 11 ? 2.0 : s == 15 ? 3.0 : 1.0);
    }
}

// Pins the order of the factory names. Preset numbers are derived from slot positions, so moving a
// preset would make an existing number select another one.
TEST_F (ProductParametersTest, ProgramNamesAndSlotLayout)
{
    const juce::StringArray factoryNames { "Default", "Sodium Glutamate", "Tape 101", "US Trafo", "UK Trafo", "GER Trafo",
                                           "Surgical Treat", "Freshmaker", "Millenium 4.8kHz", "Cooltec 5kHz",
                                           "MEQ 500Hz Bass Trick", "Adding Weight", "Mojo", "German Mastering",
                                           "2buss Presence", "2buss Cleaner", "Clean Smile", "Vintage Smile",
                                           "Tangerine Real", "True Grit", "Mr. Bass", "Pre 73" };
    // Has to stop the test if it fails, because the loop below indexes the slots up to 41.
    ASSERT_EQ (manager->slots.size(), 42u);
    EXPECT_EQ (manager->factoryCount, 22);
    EXPECT_EQ (manager->userCount, 20);

    for (int s = 0; s < 42; ++s)
    {
        // The first user slot, 22, is "USER001" because 22 - 21 = 1, and the last one, 41, is
        // "USER020".
        const auto expected = s < 22 ? factoryNames[s] : juce::String::formatted ("USER%03d", s - 21);
        EXPECT_EQ (manager->slots[(size_t) s].name, expected);
        // User slots have names and values from the start but count as unused until something is
        // put into them.
        EXPECT_EQ (manager->slots[(size_t) s].used, s < 22);
        EXPECT_EQ (manager->referenceSlots[(size_t) s].name, expected);
        // The reference slots begin as equal copies of the slots, names included.
        EXPECT_EQ (manager->referenceSlots[(size_t) s].values, manager->slots[(size_t) s].values);
    }

    EXPECT_EQ (manager->slots[41].name, "USER020");
    // From here on the state after start-up is checked: slot 0 is current, side A is active and
    // both sides hold the values of slot 0. That is why nothing counts as modified and the two
    // sides compare as equal.
    EXPECT_EQ (manager->currentSlot, 0);
    EXPECT_FALSE (manager->bActive);
    EXPECT_EQ (manager->recordA.values, manager->slots[0].values);
    EXPECT_EQ (manager->recordB.values, manager->slots[0].values);
    EXPECT_FALSE (manager->isPresetModified());
    EXPECT_TRUE (manager->abStatesEqual());
}

// Two number ranges lead to the same slots. From 1 to 42 the slot is the number less one; from
// 1000 to 1019 it is the number less 1000 plus 22, so 1019 gives 41. Everything else gives -1, and
// the two int limits make sure that the subtraction does not wrap round into a valid slot.
TEST_F (ProductParametersTest, PresetNumbersAddressSlots)
{
    // Numbers below 1000 count from 1, so 23 and 42 reach user slots too.
    const std::pair<int, int> cases[] = { { 1, 0 }, { 22, 21 }, { 23, 22 }, { 42, 41 }, { 43, -1 }, { 1000, 22 },
                                          { 1019, 41 }, { 1020, -1 }, { 0, -1 }, { -5, -1 }, { 999, -1 },
                                          { std::numeric_limits<int>::min(), -1 }, { std::numeric_limits<int>::max(), -1 } };

    for (const auto& [number, slot] : cases)
        EXPECT_EQ (manager->getSlotForPresetNumber (number), slot) << number;

    // Every slot must be reachable by the number it reports. The reverse does not hold: number 23
    // leads to slot 22, but slot 22 reports 1000.
    for (int s = 0; s < 42; ++s)
        EXPECT_EQ (manager->getSlotForPresetNumber (manager->getPresetNumber (s)), s);

    // The last factory slot and the first user slot, where the numbering jumps from 22 to 1000.
    // Slot 42 is one past the end and has no number.
    EXPECT_EQ (manager->getPresetNumber (21), 22);
    EXPECT_EQ (manager->getPresetNumber (22), 1000);
    EXPECT_EQ (manager->getPresetNumber (42), -1);
}

// Looks at the live parameters where the slot tests look at stored values. 85 can only come from
// the preset, since the constructor default is 80, while LOW Lag and Quality have no text in it
// and show what they were built with.
TEST_F (ProductParametersTest, ConstructionLeavesTheDefaultPresetInForce)
{
    EXPECT_EQ (p (lowBandFreqParam).getText(), "85");
    EXPECT_EQ (p (lowBandFreqParam).getDefaultValue(), 85.0);
    EXPECT_EQ (p (lowBandLagParam).getText(), "Off");
    EXPECT_EQ (p (qualityParam).getText(), "Full");

    // Taking the preset into force marks every parameter changed for the engine, editor and host.
    for (int i = 0; i < 36; ++i)
        EXPECT_TRUE (p (i).hasChanged (Parameter::valueChange)) << i;
}

// Covers conversions in both directions where this product's texts are unusual: texts that contain
// digits, two-state parameters without "On", and differing numbers of decimals.
TEST_F (ProductParametersTest, ValueTextsOfTheProduct)
{
    EXPECT_EQ (p (modeParam).valueToText (6.0), "Dual Mono*");

    // Starts outside the range of every parameter used here, so a conversion that reports success
    // without writing a value is noticed.
    double v = -1.0;
    // Case is ignored when a value text is read, although the parameter itself writes "Narrow
    // Bell".
    EXPECT_TRUE (p (midBandShapeParam).textToValue ("narrow bell", v));
    EXPECT_EQ (v, 1.0);
    // A two-state parameter accepts only its own texts, and this one has "Bell" and "Narrow Bell".
    // "On" is read only where it is listed, as for EQ Sat.
    EXPECT_FALSE (p (midBandShapeParam).textToValue ("On", v));
    EXPECT_TRUE (p (eqSatParam).textToValue ("On", v));
    EXPECT_EQ (v, 1.0);

    // The text contains the number 24 but is matched as a whole, which gives its position, 4. The
    // plain text "4" gives the same value.
    EXPECT_TRUE (p (displayScaleParam).textToValue ("Scale: +- 24 dB", v));
    EXPECT_EQ (v, 4.0);
    EXPECT_TRUE (p (displayScaleParam).textToValue ("4", v));
    EXPECT_EQ (v, 4.0);
    // Part of a value text is not enough: the full one is "Scale: Auto".
    EXPECT_FALSE (p (displayScaleParam).textToValue ("Auto", v));

    // Tilt Gain has two decimals and OUT Gain has one, so the same value gives different texts.
    EXPECT_EQ (p (tiltValueParam).valueToText (1.0), "1.00");
    EXPECT_EQ (p (outGainParam).valueToText (1.0), "1.0");

    // A value outside the range is limited rather than refused. OUT Drive runs from 0 to 18, so -3
    // becomes 0 and does not leave the earlier 6 in place.
    p (outSatDriveParam).setValue (false, -3.0);
    EXPECT_EQ (p (outSatDriveParam).getValue(), 0.0);
}

// Applying a preset to the live parameters skips Display Scale and Show FFT Analyzer, even though
// the slot holds values for them and marks them as present. The decision is therefore made when
// the preset is applied, not when it is stored.
TEST_F (ProductParametersTest, ApplyingFactoryPresetsLeavesTheDisplayParameters)
{
    // All four are moved away from what slot 11 holds, so that a value left alone can be told from
    // one that was set.
    p (displayScaleParam).setValue (false, 3.0);
    p (showFFTAnalyzerParam).setValue (false, 2.0);
    p (qualityParam).setValue (false, 2.0);
    p (lowBandLagParam).setValue (false, 1.0);

    manager->applyPresetSlot (manager->slots[11]);
    EXPECT_EQ (p (modeParam).getText(), "Sum");
    // Quality and LOW Lag go back to the slot's values although no preset text names them: the
    // slot still carries their constructor defaults, and these are applied like any other value.
    EXPECT_EQ (p (qualityParam).getText(), "Full");
    EXPECT_EQ (p (lowBandLagParam).getText(), "Off");
    EXPECT_EQ (p (displayScaleParam).getValue(), 3.0);
    EXPECT_EQ (p (showFFTAnalyzerParam).getValue(), 2.0);

    manager->applyPresetSlot (manager->slots[21]);
    EXPECT_EQ (p (outGainParam).getValue(), 1.2);
}

// Custom settings are accepted by name from a fixed set of keys. Checks some of the names and the
// size of the set, then follows one setting from XML through a slot to the manager.
TEST_F (ProductParametersTest, CustomModelKeys)
{
    EXPECT_EQ (manager->customKeys.size(), 130u);
    EXPECT_EQ (manager->customKeys.count ("CUSTOM_MODEL_Soviet_MID_GAIN_MAX"), 1u);
    EXPECT_EQ (manager->customKeys.count ("CUSTOM_MODEL_Soviet_NAME"), 1u);
    EXPECT_EQ (manager->customKeys.count ("CUSTOM_MODEL_British_MID_FREQ_SNAPMAP"), 1u);
    EXPECT_EQ (manager->customKeys.count ("CUSTOM_MODEL_Japanese_HIGH_GAIN_DEFAULT"), 1u);
    // Keys are case-sensitive, unlike the value texts of parameters.
    EXPECT_EQ (manager->customKeys.count ("CUSTOM_MODEL_soviet_NAME"), 0u);
    // The keys are known from the start but none has a value yet. Asking for one without a value
    // gives an empty string.
    EXPECT_TRUE (manager->customSettings.empty());
    EXPECT_TRUE (manager->defaultCustomSettings.empty());
    EXPECT_TRUE (manager->getCustomSetting ("CUSTOM_MODEL_American_EXPRESSION").isEmpty());

    // Carries one known key and one for a model called "Custom". Only the first may arrive, which
    // the size of 1 at the end confirms.
    auto element = SafeXml::parse ("<Sarnivo CUSTOM_MODEL_American_EXPRESSION=\"g * 2\" CUSTOM_MODEL_Custom_NAME=\"x\"/>");
    ASSERT_NE (element, nullptr);
    // A copy, so the factory slot itself stays as it was. The element fills this copy first, and
    // only applying the copy brings the setting into the manager.
    auto slot = manager->slots[3];
    manager->applyPresetElement (slot, *element);
    manager->applyPresetSlot (slot);
    EXPECT_EQ (manager->getCustomSetting ("CUSTOM_MODEL_American_EXPRESSION"), "g * 2");
    EXPECT_EQ (manager->customSettings.size(), 1u);
}

//==============================================================================
class FactoryPresetReaderTest : public ProductParametersTest
{
protected:
    // Reads a document over the slots that construction has already filled, so whatever the text
    // does not address keeps its earlier content. The ASSERT leaves only this helper, not the
    // calling test, and needs the void return type.
    void read (const char* text)
    {
        auto root = SafeXml::parse (text);
        ASSERT_NE (root, nullptr) << text;
        readFactoryPresets (*manager, *root);
    }

    // Read-only view for the checks. A test that wants to prepare a slot writes to the manager's
    // slots directly.
    const PresetSlot& slot (int s) const { return manager->slots[(size_t) s]; }
};

// Entries without "_No_" fill the slots in order, and only those that are really stored move the
// count on. An explicit number counts from 1, or from 1000 for user slots, as in
// getSlotForPresetNumber.
TEST_F (FactoryPresetReaderTest, NumberingDeletedAndForeignEntries)
{
    // "First" takes slot 0. The foreign element and the deleted preset take none, so "Second"
    // lands in slot 1 and the unnamed entry in slot 2. 1000 gives slot 22 and 0 gives none. "
    // +21x" is read as 21, skipping the space, the sign and the trailing letter, and gives slot
    // 20.
    read (R"(<presets>
               <preset _Name_="First"><Sarnivo lowBandGainParam="1.0"/></preset>
               <other _Name_="Ignored"/>
               <preset _Name_="Gone" _Deleted_="yes"><Sarnivo lowBandGainParam="9.0"/></preset>
               <PRESET _Name_="Second"><Sarnivo lowBandGainParam="2.0"/></PRESET>
               <preset><Sarnivo lowBandGainParam="3.0"/></preset>
               <preset _Name_="User" _No_="1000"><Sarnivo lowBandGainParam="4.0"/></preset>
               <preset _Name_="Nowhere" _No_="0"><Sarnivo lowBandGainParam="5.0"/></preset>
               <preset _Name_="Flat" _No_=" +21x" lowBandGainParam="6.0" lowBandFreqParam="100"/>
             </presets>)");

    EXPECT_EQ (slot (0).name, "First");
    EXPECT_EQ (slot (0).values[lowBandGainParam], 1.0);
    // The upper-case tag is accepted, so element names are matched ignoring case.
    EXPECT_EQ (slot (1).name, "Second");
    EXPECT_EQ (slot (1).values[lowBandGainParam], 2.0);
    // A preset without a name clears the slot's name. "Tape 101" from construction must not stay
    // with values that are no longer its own.
    EXPECT_EQ (slot (2).name, "");
    EXPECT_EQ (slot (2).values[lowBandGainParam], 3.0);
    EXPECT_EQ (slot (22).name, "User");
    EXPECT_EQ (slot (22).values[lowBandGainParam], 4.0);
    // Reading a preset into a user slot makes it a used one, just like a factory slot.
    EXPECT_TRUE (slot (22).used);
    EXPECT_EQ (slot (20).name, "Flat");
    // The values are attributes of the preset element itself here. The inner element is optional,
    // and both forms give the same result.
    EXPECT_EQ (slot (20).values[lowBandGainParam], 6.0);
    EXPECT_EQ (slot (20).values[lowBandFreqParam], 100.0);
    EXPECT_TRUE (manager->namesChanged);

    // "_No_" 0 addresses no slot; nothing took 9.0 or 5.0.
    for (const auto& s : manager->slots)
    {
        EXPECT_NE (s.values[lowBandGainParam], 9.0);
        EXPECT_NE (s.values[lowBandGainParam], 5.0);
    }
}

// Counting does not stop at the last of the 22 factory slots but runs on into the user slots.
TEST_F (FactoryPresetReaderTest, TheTwentyThirdEntryFillsTheFirstUserSlot)
{
    juce::String text ("<presets>");
    // Each entry gets its own gain, so an entry that lands one slot too far shows up in its value
    // as well as its name. The last is 22 * 0.5 = 11.0, still within the 18 dB limit.
    for (int i = 0; i < 23; ++i)
        text << "<preset _Name_=\"P" << i << "\"><Sarnivo outGainParam=\"" << i * 0.5 << "\"/></preset>";
    text << "</presets>";

    read (text.toRawUTF8());
    EXPECT_EQ (slot (21).name, "P21");
    EXPECT_EQ (slot (22).name, "P22");
    EXPECT_EQ (slot (22).values[outGainParam], 11.0);
    // The slot after the last entry keeps the name it was built with.
    EXPECT_EQ (slot (23).name, "USER002");
}

// Separates three cases that all lack a usable value for a parameter: a text that cannot be read,
// a preset marked as partial, and a complete preset that leaves the parameter out.
TEST_F (FactoryPresetReaderTest, PartialAndRefusedValues)
{
    // Taken before reading, because the first entry's unreadable text is expected to fall back to
    // exactly this value.
    const double liveGain = p (midBandGainParam).getValue();
    // Differs from the 0.5 that "GER Trafo" puts there and from the constructor default of 0.
    // Finding 7 afterwards proves that the slot's own value was kept and not reset to either.
    manager->slots[5].values[highBandGainParam] = 7.0;

    // "A" and "B" take slots 0 and 1 in order; "C" asks for number 6, which is slot 5.
    read (R"(<presets>
               <preset _Name_="A"><sarnivo midBandGainParam="loud"/></preset>
               <preset _Name_="B"><Sarnivo _Partial_="true" lowBandGainParam="2.0"/></preset>
               <preset _No_="6" _Name_="C"><Sarnivo lowBandGainParam="1.0" LOWBANDGAINPARAM="4.0"/></preset>
             </presets>)");

    // A refused text gives the live value; the tag of the values element is matched ignoring case.
    EXPECT_EQ (slot (0).values[midBandGainParam], liveGain);
    // Only the parameters a partial preset names are marked as present, which is how it differs
    // from a complete one with gaps.
    EXPECT_TRUE (slot (1).partial);
    EXPECT_TRUE (slot (1).present[lowBandGainParam]);
    EXPECT_FALSE (slot (1).present[midBandGainParam]);

    // Left-out parameters keep the slot's value in a complete preset; attribute names are exact.
    EXPECT_EQ (slot (5).values[highBandGainParam], 7.0);
    // 1.0 and not 4.0: the attribute in capitals is a different name and is ignored, whereas
    // element tags are matched in any case.
    EXPECT_EQ (slot (5).values[lowBandGainParam], 1.0);
    EXPECT_TRUE (slot (5).present[highBandGainParam]);
}
} // namespace
