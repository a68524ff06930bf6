#pragma once

#include "core/ParamManager.h"

#include <memory>

class ParamController;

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

/** The standard snap maps of the band, high-pass and low-pass controls (the product installs them
    at construction, and restores the band frequencies' when a custom model lets go of them). */
extern const char* const lowBandFreqSnapMap;
extern const char* const midBandFreqSnapMap;
extern const char* const highBandFreqSnapMap;
extern const char* const hpFreqSnapMap;
extern const char* const lpFreqSnapMap;
extern const char* const bandGainSnapMap;

/** The custom-model keys of the EQ model named modelName (a value text of eqModelParam):
    "CUSTOM_MODEL_" + modelName + "_NAME", "_EXPRESSION", then per band "LOW", "MID", "HIGH" the
    two snap maps, the frequency range and default and the gain range and default. 26 keys. */
juce::StringArray customModelKeys (const juce::String& modelName);
} // namespace ProductParams

/** Builds the product's parameter manager: the 36 parameters, their default snap maps, the 130
    custom-model keys, the 42 named preset slots and the 22 factory presets, with the preset
    "Default" in force (its values and defaults are the parameters' values and defaults). */
std::unique_ptr<ParamManager> createParameters();

/** Gives the eight band, high-pass and low-pass controls their standard snap maps, each replaced
    by an entry of the settings file's "snap" section when there is one, then writes the snap map
    of every parameter that has one into that section where it lacks an entry, so the user can
    edit them there. */
void installProductSnapMaps (ParamController& controller);

/** Reads a factory presets document into the manager's slots: each "preset" child (tag matched
    ignoring case) that is not "_Deleted_" fills the slot of its "_No_" number, or of the running
    count of presets read so far, with its "_Name_" and the values of its first "Sarnivo" child
    (or of the element itself when it has none). Slot marks, defaults and the reference copies
    are left to the caller. */
void readFactoryPresets (ParamManager& manager, const juce::XmlElement& root);
