#pragma once

#include "core/ParamManager.h"

#include <memory>

/** The equaliser's 36 parameters by number. The number is the parameter's position in the
    product's ParamManager and its host parameter number; preset and state elements address
    parameters by id instead (the same names as these enumerators). */
namespace ProductParams
{
enum Index : int
{
    lowBandGainParam = 0,
    lowBandFreqParam,
    lowBandShapeParam,
    lowBandLagParam,
    midBandGainParam,
    midBandFreqParam,
    midBandShapeParam,
    highBandGainParam,
    highBandFreqParam,
    highBandShapeParam,
    eqModelParam,
    eqSatParam,
    lpBypassParam,
    lpFreqParam,
    lpModeParam,
    hpBypassParam,
    hpFreqParam,
    hpModeParam,
    tiltFreqParam,
    tiltValueParam,
    tiltBypassParam,
    tiltTypeParam,
    outSatModelParam,
    outSatDriveParam,
    outGainParam,
    bypassParam,
    modeParam,
    lowBandBypassParam,
    midBandBypassParam,
    highBandBypassParam,
    autoGainParam,
    qualityParam,
    displayScaleParam,
    showFreqMagnitudeParam,
    hideBottomBarParam,
    showFFTAnalyzerParam,

    parameterCount
};

constexpr int factorySlotCount = 22;
constexpr int userSlotCount = 20;

/** The custom-model keys of the EQ model named modelName (a value text of eqModelParam):
    "CUSTOM_MODEL_" + modelName + "_NAME", "_EXPRESSION", then per band "LOW", "MID", "HIGH" the
    two snap maps, the frequency range and default and the gain range and default. 26 keys. */
juce::StringArray customModelKeys (const juce::String& modelName);
} // namespace ProductParams

/** Builds the product's parameter manager: the 36 parameters, their default snap maps, the 130
    custom-model keys, the 42 named preset slots and the 22 factory presets, with the preset
    "Default" in force (its values and defaults are the parameters' values and defaults). */
std::unique_ptr<ParamManager> createParameters();

/** Reads a factory presets document into the manager's slots: each "preset" child (tag matched
    ignoring case) that is not "_Deleted_" fills the slot of its "_No_" number, or of the running
    count of presets read so far, with its "_Name_" and the values of its first "Sarnivo" child
    (or of the element itself when it has none). Slot marks, defaults and the reference copies
    are left to the caller. */
void readFactoryPresets (ParamManager& manager, const juce::XmlElement& root);
