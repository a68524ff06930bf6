/*
 * Builds the parameter set with its preset slots, ready for a processor to take over.
 * createParameters() enters the parameters, collects the custom setting keys, fills each slot from
 * the parameters' initial values, reads the compiled-in factory presets over them and makes slot 0
 * the live state. The order counts, since each stage reads what the one before it left in the
 * ParamManager. Snap maps come later, through installProductSnapMaps(), because they are set on a
 * ParamController.
 */
#include "core/ProductParameters.h"

#include "FerrowinBinaryData.h"
#include "core/BooleanParameter.h"
#include "core/DecibelParameter.h"
#include "core/DiscreteParameter.h"
#include "core/FrequencyParameter.h"
#include "core/MakerDataFolder.h"
#include "core/NumberText.h"
#include "core/ParamController.h"
#include "core/SafeXml.h"

namespace
{
using namespace ProductParams;

void addDecibel (ParamManager& m, int index, const char* id, const char* name, int decimals, int flags, double minimum, double maximum, double defaultValue)
{
    m.setParameter (index, std::make_unique<DecibelParameter> (id, name, "dB", decimals, "", flags, minimum, maximum, defaultValue));
}

void addFrequency (ParamManager& m, int index, const char* id, const char* name, double minimum, double maximum, double defaultValue)
{
    m.setParameter (index, std::make_unique<FrequencyParameter> (id, name, "", minimum, maximum, defaultValue));
}

void addSwitch (ParamManager& m, int index, const char* id, const char* name, const char* texts, int flags, double defaultValue)
{
    m.setParameter (index, std::make_unique<BooleanParameter> (id, name, "", 0, texts, flags, 0.0, 1.0, defaultValue));
}

void addChoice (ParamManager& m, int index, const char* id, const char* name, int minimum, int maximum, int defaultValue, const char* names, int flags)
{
    m.setParameter (index, std::make_unique<DiscreteParameter> (id, name, "", minimum, maximum, defaultValue, names, flags));
}

// In the decibel and frequency rows the last three numbers are minimum, maximum and default. In a
// choice row they stand before the texts, and a switch gives only its default, its range being 0
// to 1. Texts are parted by bars, one for each value from the minimum up, so the range 0 to 4 of
// the EQ model goes with five names. A changed range needs a changed list.
void addProductParameters (ParamManager& m)
{
    // Shared by the four view settings at the end of the list, which belong to the display and not
    // to the sound.
    constexpr int displayOnly = Parameter::noUndo | Parameter::notSetByPresets;

    addDecibel (m, lowBandGainParam, "lowBandGainParam", "LOW Gain", 1, Parameter::resetGroup, -18.0, 18.0, 0.0);
    addFrequency (m, lowBandFreqParam, "lowBandFreqParam", "LOW Freq", 30.0, 1000.0, 80.0);
    addSwitch (m, lowBandShapeParam, "lowBandShapeParam", "LOW Shape", "Shelf|Bell", 0, 0.0);
    addSwitch (m, lowBandLagParam, "lowBandLagParam", "LOW Lag", "Off|On", 0, 0.0);
    addDecibel (m, midBandGainParam, "midBandGainParam", "MID Gain", 1, Parameter::resetGroup, -18.0, 18.0, 0.0);
    addFrequency (m, midBandFreqParam, "midBandFreqParam", "MID Freq", 100.0, 10000.0, 500.0);
    addSwitch (m, midBandShapeParam, "midBandShapeParam", "MID Shape", "Bell|Narrow Bell", 0, 0.0);
    addDecibel (m, highBandGainParam, "highBandGainParam", "HIGH Gain", 1, Parameter::resetGroup, -18.0, 18.0, 0.0);
    addFrequency (m, highBandFreqParam, "highBandFreqParam", "HIGH Freq", 500.0, 40000.0, 12000.0);
    addSwitch (m, highBandShapeParam, "highBandShapeParam", "HIGH Shape", "Shelf|Bell", 0, 0.0);
    addChoice (m, eqModelParam, "eqModelParam", "EQ Model", 0, 4, 0, "American|British|German|Soviet|Japanese", Parameter::priority);
    addSwitch (m, eqSatParam, "eqSatParam", "EQ Sat", "Off|On", 0, 0.0);
    // The LP and HP sections both start bypassed, with their frequency at the outer end of its
    // range: 40000 for LP, 10 for HP.
    addSwitch (m, lpBypassParam, "lpBypassParam", "LP Bypass", "Off|On", Parameter::resetGroup, 1.0);
    addFrequency (m, lpFreqParam, "lpFreqParam", "LP Freq", 2500.0, 40000.0, 40000.0);
    addSwitch (m, lpModeParam, "lpModeParam", "LP Mode", "Smooth|Steep", 0, 0.0);
    addSwitch (m, hpBypassParam, "hpBypassParam", "HP Bypass", "Off|On", Parameter::resetGroup, 1.0);
    addFrequency (m, hpFreqParam, "hpFreqParam", "HP Freq", 10.0, 350.0, 10.0);
    addSwitch (m, hpModeParam, "hpModeParam", "HP Mode", "Normal|Bump", 0, 0.0);
    addFrequency (m, tiltFreqParam, "tiltFreqParam", "Tilt Freq", 300.0, 3000.0, 650.0);
    addDecibel (m, tiltValueParam, "tiltValueParam", "Tilt Gain", 2, Parameter::resetGroup, -4.0, 4.0, 0.0);
    addSwitch (m, tiltBypassParam, "tiltBypassParam", "Tilt Bypass", "Off|On", 0, 0.0);
    addChoice (m, tiltTypeParam, "tiltTypeParam", "Tilt Type", 0, 1, 0, "Normal|V-shape", 0);
    addChoice (m, outSatModelParam, "outSatModelParam", "OUT Stage", 0, 7, 0, "Linear|Silky|Mellow|Deep|Excited|Toasted|Funky|Seven", Parameter::resetGroup);
    addDecibel (m, outSatDriveParam, "outSatDriveParam", "OUT Drive", 1, 0, 0.0, 18.0, 6.0);
    addDecibel (m, outGainParam, "outGainParam", "OUT Gain", 1, Parameter::resetGroup, -18.0, 18.0, 0.0);
    addSwitch (m, bypassParam, "bypassParam", "Bypass", "Off|On", Parameter::hostBypass, 0.0);
    // The default is 1, the second text, so a new instance starts in Stereo and not in Mono.
    addChoice (m, modeParam, "modeParam", "Mode", 0, 6, 1, "Mono|Stereo|Sum|Diff|Left|Right|Dual Mono*", 0);
    addSwitch (m, lowBandBypassParam, "lowBandBypassParam", "LOW Bypass", "Off|On", 0, 0.0);
    addSwitch (m, midBandBypassParam, "midBandBypassParam", "MID Bypass", "Off|On", 0, 0.0);
    addSwitch (m, highBandBypassParam, "highBandBypassParam", "HIGH Bypass", "Off|On", 0, 0.0);
    addSwitch (m, autoGainParam, "autoGainParam", "Auto Gain", "Off|On", 0, 0.0);
    addChoice (m, qualityParam, "qualityParam", "Quality", 0, 2, 0, "Full|Eco|Live", 0);
    addChoice (m, displayScaleParam, "displayScaleParam", "Display Scale", 0, 6, 0,
               "Scale: Auto|Scale: +- 6 dB|Scale: +- 12 dB|Scale: +- 18 dB|Scale: +- 24 dB|Scale: +- 30 dB|Scale: +- 36 dB",
               displayOnly);
    addSwitch (m, showFreqMagnitudeParam, "showFreqMagnitudeParam", "Show Freq Magnitude", "Off|On", displayOnly, 0.0);
    addSwitch (m, hideBottomBarParam, "hideBottomBarParam", "Hide Bottom Bar", "Off|On", displayOnly, 0.0);
    addChoice (m, showFFTAnalyzerParam, "showFFTAnalyzerParam", "Show FFT Analyzer", 0, 2, 0, "Off|In|Out", displayOnly);
}

// Needs the model parameter to be in place already, as the keys are made from its value texts. The
// five models give 26 keys each, 130 in all.
void registerCustomModelKeys (ParamManager& m)
{
    const auto& model = m.getParameter (eqModelParam);

    for (int v = (int) model.getMinimum(); v <= (int) model.getMaximum(); ++v)
        for (const auto& key : customModelKeys (model.valueToText (v)))
            m.customKeys.insert (key);

    // Settings already present count as known keys too, whether or not they belong to a model.
    for (const auto& [key, text] : m.customSettings)
        m.customKeys.insert (key);

    m.defaultCustomSettings = m.customSettings;
}

// Factory slots are numbered by their index, so slot 5 is PRST005. User slots start again at 1:
// the slot at index factoryCount is USER001.
juce::String initialSlotName (const ParamManager& m, int slot)
{
    if (slot == 0)
        return "Default";

    if (slot < m.factoryCount)
        return juce::String::formatted ("PRST%03d", slot);

    return juce::String::formatted ("USER%03d", slot - m.factoryCount + 1);
}

// Gives each slot its generated name and the parameters' current values, so every parameter must
// have been entered before. The changed mark is raised only where a name or value really differs;
// custom settings are replaced without marking.
void nameAndFillSlots (ParamManager& m)
{
    for (int s = 0; s < (int) m.slots.size(); ++s)
    {
        auto& slot = m.slots[(size_t) s];
        const auto name = initialSlotName (m, s);

        if (slot.name != name)
        {
            slot.name = name;
            slot.changed = true;
        }

        for (int i = 0; i < slot.valueCount; ++i)
        {
            const double v = m.getParameter (i).getValue();

            if (slot.values[(size_t) i] != v)
            {
                slot.values[(size_t) i] = v;
                slot.changed = true;
            }

            // Marked even when the value was equal already, so that each slot counts as holding a
            // full set.
            slot.present[(size_t) i] = true;
        }

        slot.customSettings = m.customSettings;
    }
}

/** Every slot as it stands becomes its own default and its stored reference copy. */
void settleSlots (ParamManager& m)
{
    for (auto& slot : m.slots)
    {
        slot.changed = false;
        slot.defaults = slot.values;
    }

    // Copied after the loop, so the reference copies carry the new defaults and cleared changed
    // marks. PresetSlot's own copying is used, which leaves the partial mark out.
    m.referenceSlots = m.slots;
}

/** Makes slot 0 the live state: values (every change bit raised), defaults, custom settings, and
    both A/B records. */
void takeDefaultSlotIntoForce (ParamManager& m)
{
    const auto& slot = m.slots[0];
    m.applyValues (slot);

    // The slot's defaults equal its values only after settleSlots(), which therefore has to run
    // before this function. With a stored gain of 2, both the live value and the parameter's
    // default become 2.
    for (int i = 0; i < m.getParameterCount(); ++i)
        m.getParameter (i).setDefaultValue (slot.getDefault (i));

    m.recordA = slot;
    m.recordB = slot;
}
} // namespace

//==============================================================================
const char* const ProductParams::lowBandFreqSnapMap = "30,40,60,85,120,175,250,350,500,700,1k";
// Each frequency map begins and ends at the limits of its parameter, here 100 and 10000 for MID
// Freq, with k standing for a thousand. Range and map have to be changed together.
const char* const ProductParams::midBandFreqSnapMap = "100,150,250,400,650,1k,1.5k,2.5k,4k,6.3k,10k";
const char* const ProductParams::highBandFreqSnapMap = "500,750,1.2k,1.8k,2.8k,4.4k,7k,10k,16k,25k,40k";
const char* const ProductParams::hpFreqSnapMap = "10,15,20,30,40,60,85,120,170,250,350";
const char* const ProductParams::lpFreqSnapMap = "2.5k,3.2k,4.3k,5.7k,7.5k,10k,13k,17k,22k,30k,40k";
// Steps of 2 from -18 to 18, the range that the three band gains share.
const char* const ProductParams::bandGainSnapMap = "-18,-16,-14,-12,-10,-8,-6,-4,-2,0,2,4,6,8,10,12,14,16,18";

// Sets the maps of the five frequencies and the three band gains; the gains share one map. The
// tilt and output parameters get none here.
void installProductSnapMaps (ParamController& controller)
{
    const std::pair<int, const char*> maps[] = {
        { lowBandFreqParam, lowBandFreqSnapMap }, { midBandFreqParam, midBandFreqSnapMap },
        { highBandFreqParam, highBandFreqSnapMap }, { hpFreqParam, hpFreqSnapMap },
        { lpFreqParam, lpFreqSnapMap }, { lowBandGainParam, bandGainSnapMap },
        { midBandGainParam, bandGainSnapMap }, { highBandGainParam, bandGainSnapMap }
    };

    for (const auto& [index, map] : maps)
        controller.setSnapMapFromSettings (index, map, true);

    // Runs after the loop, so that the export finds all eight maps in place.
    controller.exportSnapMapsToSettings();
}

// The model name goes into the key exactly as displayed: American gives CUSTOM_MODEL_American_NAME
// and CUSTOM_MODEL_American_LOW_FREQ_MIN among others. Two general keys and eight for each of
// three bands make 26. Renaming a model changes its keys, so settings stored under the old name no
// longer match.
juce::StringArray ProductParams::customModelKeys (const juce::String& modelName)
{
    const juce::String prefix = "CUSTOM_MODEL_" + modelName;
    juce::StringArray keys { prefix + "_NAME", prefix + "_EXPRESSION" };

    for (const char* band : { "LOW", "MID", "HIGH" })
        for (const char* suffix : { "_FREQ_SNAPMAP", "_GAIN_SNAPMAP", "_FREQ_MIN", "_FREQ_MAX", "_FREQ_DEFAULT", "_GAIN_MIN", "_GAIN_MAX", "_GAIN_DEFAULT" })
            keys.add (prefix + "_" + band + suffix);

    return keys;
}

// Writes each preset entry into the slot its number stands for. An entry without a number takes
// the running count, which rises only when an entry has been stored: after a first entry numbered
// 5, an unnumbered one gets 2, not 6. When two entries reach the same slot, the later one is
// applied over the earlier.
void readFactoryPresets (ParamManager& manager, const juce::XmlElement& root)
{
    int runningCount = 1;

    for (auto* entry : root.getChildIterator())
    {
        if (! entry->getTagName().equalsIgnoreCase ("preset"))
            continue;

        // A deleted entry does not use up a running number; the next unnumbered entry gets it.
        if (SafeXml::readBoolText (entry->getStringAttribute ("_Deleted_")))
            continue;

        int number = runningCount;

        if (entry->hasAttribute ("_No_"))
        {
            // Once the attribute is there, the running count plays no part, even if its text holds
            // no number.
            number = 0;
            NumberText::readLeadingInt (entry->getStringAttribute ("_No_"), number);
        }

        const int slotIndex = manager.getSlotForPresetNumber (number);

        // A number without a slot drops the entry and leaves the running count as it was.
        if (slotIndex < 0)
            continue;

        auto& slot = manager.slots[(size_t) slotIndex];
        // A missing attribute reads as an empty text, which then replaces the generated name as
        // well.
        const auto name = entry->getStringAttribute ("_Name_");

        if (slot.name != name)
        {
            slot.name = name;
            slot.changed = true;
            manager.namesChanged = true;
        }

        // The values may sit in a child element named by makerName or directly on the entry; the
        // child is preferred when both exist.
        const auto* values = SafeXml::findChildIgnoringCase (*entry, makerName);
        manager.applyPresetElement (slot, values != nullptr ? *values : *entry);

        ++runningCount;
    }
}

// Hands the finished manager to the caller, who owns it.
std::unique_ptr<ParamManager> createParameters()
{
    auto manager = std::make_unique<ParamManager> (ProductParams::parameterCount, ProductParams::factorySlotCount, ProductParams::userSlotCount);
    auto& m = *manager;

    addProductParameters (m);
    registerCustomModelKeys (m);
    m.completeList();

    nameAndFillSlots (m);
    // This first settling makes the initial values the defaults and reference copies before any
    // factory entry is applied.
    settleSlots (m);
    m.recordA = m.slots[0];
    m.recordB = m.slots[0];

    const auto text = juce::String::fromUTF8 (FerrowinBinaryData::FactoryPresets_xml, FerrowinBinaryData::FactoryPresets_xmlSize);

    // The document is compiled in; should it ever fail to parse, the slots keep the constructor
    // defaults and their generated names.
    if (auto root = SafeXml::parse (text))
        readFactoryPresets (m, *root);

    // Settled again, so that defaults and reference copies follow the factory values and the
    // changed marks raised while reading are cleared. The manager's namesChanged mark is not
    // touched. Slot 0 can go live only after this, as its defaults are read there.
    settleSlots (m);
    takeDefaultSlotIntoForce (m);
    return manager;
}
