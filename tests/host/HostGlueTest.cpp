// What hosts see of the built plug-in, through JUCE's own VST3 and LV2 hosting: parameters
// addressed by stable ids, programs, and the state block.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/ProductHostView.h"
#include "support/StateFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
using productHostView::parameters;

constexpr int modeIndex = 26;

juce::StringArray valueTexts (const productHostView::HostParameter& expected)
{
    return juce::StringArray::fromTokens (expected.valueTexts, "|", "");
}

std::unique_ptr<juce::AudioPluginInstance> load (bool vst3)
{
    juce::String error;
    auto plugin = vst3 ? hosting::loadBuiltVst3 (48000.0, 512, error) : hosting::loadBuiltLv2 (48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** The hosted parameter that stands for the table's id (VST3: the number made from the id; LV2:
    the plug-in URI, ":" and the id). */
juce::AudioProcessorParameter* parameterForId (juce::AudioPluginInstance& plugin, const juce::String& id, bool vst3)
{
    const auto expectedId = vst3 ? juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu)
                                 : juce::String (FERROWIN_LV2_URI) + ":" + id;

    for (auto* parameter : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (vst3 ? withId->getParameterID() == expectedId : withId->getParameterID().endsWith (expectedId))
                return parameter;

    return nullptr;
}

std::unique_ptr<juce::XmlElement> stateOf (juce::AudioPluginInstance& plugin)
{
    auto element = hosting::stateElement (hosting::pluginStateBlock (plugin));
    EXPECT_NE (element, nullptr);
    return element;
}

/** The state block of a fresh instance whose seed is `seed`. */
juce::MemoryBlock freshStateBlock (int seed)
{
    const auto text = productHostView::freshStateText (seed);
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The seed in a state block of the plug-in, or -1. */
int seedOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return -1;

    return productHostView::seedInStateText (std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9));
}

//==============================================================================
TEST (BuiltVst3, ShowsTheThirtySixParametersByTheirIds)
{
    auto plugin = load (true);
    ASSERT_NE (plugin, nullptr);

    // The framework's wrapper adds its program selector after the plug-in's parameters.
    ASSERT_EQ (plugin->getParameters().size(), 37);
    EXPECT_EQ (plugin->getParameters()[36]->getName (1024), "Program");

    for (int i = 0; i < (int) parameters.size(); ++i)
    {
        const auto& expected = parameters[(size_t) i];
        SCOPED_TRACE (expected.id);
        auto* parameter = parameterForId (*plugin, expected.id, true);
        ASSERT_EQ (parameter, plugin->getParameters()[i]) << "addressed by the id, at its position";

        EXPECT_EQ (parameter->getName (1024), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_EQ (parameter->isDiscrete(), expected.steps != 0);
        EXPECT_EQ (parameter->getNumSteps(), expected.steps != 0 ? expected.steps : juce::AudioProcessor::getDefaultNumParameterSteps());

        // Texts come from the plug-in.
        const auto texts = valueTexts (expected);
        for (int step = 0; step < texts.size(); ++step)
            EXPECT_EQ (parameter->getText ((float) step / (float) (texts.size() - 1), 1024), texts[step]);
    }

    EXPECT_EQ (processorSignals::findParameter (*plugin, "LOW Freq")->getText (0.5f, 1024), "173");
    EXPECT_NEAR (processorSignals::findParameter (*plugin, "HIGH Freq")->getValueForText ("4.5k"), 0.501417f, 1.0e-6f);
    EXPECT_EQ (processorSignals::findParameter (*plugin, "Mode")->getText (1.0f, 1024), "Dual Mono*");
}

TEST (BuiltLv2, ShowsTheThirtySixParametersByTheirUris)
{
    auto plugin = load (false);
    ASSERT_NE (plugin, nullptr);
    // The framework's LV2 hosting adds the plug-in's "enabled" port as a bypass of its own.
    ASSERT_EQ (plugin->getParameters().size(), 37);

    for (const auto& expected : parameters)
    {
        SCOPED_TRACE (expected.id);
        auto* parameter = parameterForId (*plugin, expected.id, false);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getName (1024), expected.name);
        EXPECT_EQ (parameter->isDiscrete(), expected.steps != 0);

        if (expected.steps != 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), expected.steps);
            EXPECT_EQ (parameter->getAllValueStrings(), valueTexts (expected)) << "the scale points";
        }
    }

    // Values in the parameters' own units: the host's number for a value is the plug-in's own.
    struct Case
    {
        const char* id;
        const char* text;   // what the host reads: a number in the declared unit, or a label
        const char* vst3Text; // the same value as the plug-in reads it
    };

    const Case cases[] = {
        { "lowBandFreqParam", "85", "85" },     { "lowBandFreqParam", "1000", "1000" }, { "highBandFreqParam", "4500", "4.5k" },
        { "lowBandGainParam", "-6.5", "-6.5" }, { "outSatDriveParam", "6", "6" },      { "modeParam", "Sum", "Sum" },
        { "qualityParam", "Live", "Live" },
    };

    auto vst3 = load (true);
    ASSERT_NE (vst3, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        auto* parameter = parameterForId (*plugin, c.id, false);
        parameter->setValue (parameter->getValueForText (c.text));
        hosting::processSilence (*plugin, 512);

        const auto state = stateOf (*plugin);
        ASSERT_NE (state, nullptr);
        auto* reader = parameterForId (*vst3, c.id, true);
        EXPECT_EQ (state->getStringAttribute (c.id), reader->getText (reader->getValueForText (c.vst3Text), 1024));
    }

    // The declared defaults are the plug-in's own.
    EXPECT_NEAR (parameterForId (*plugin, "lowBandFreqParam", false)->getDefaultValue(),
                 parameterForId (*plugin, "lowBandFreqParam", false)->getValueForText ("85"), 1.0e-6f);
    EXPECT_NEAR (parameterForId (*plugin, "modeParam", false)->getDefaultValue(), 1.0f / 6.0f, 1.0e-6f) << "Stereo";
}

TEST (BuiltLv2, TheManifestGivesUnitsAndScalesOfTheParameters)
{
    const auto manifest = hosting::builtLv2Bundle().getChildFile ("dsp.ttl").loadFileAsString();
    const auto description = [&] (const juce::String& id)
    {
        const auto from = manifest.fromFirstOccurrenceOf ("plug:" + id + "\n", false, false);
        return from.upToFirstOccurrenceOf (" .\n", false, false);
    };

    EXPECT_TRUE (description ("lowBandFreqParam").contains ("lv2:default 85 ;\n\tlv2:minimum 30 ;\n\tlv2:maximum 1000 ;\n"
                                                            "\tunits:unit units:hz ;\n\tlv2:portProperty pprop:logarithmic"))
        << description ("lowBandFreqParam");
    EXPECT_TRUE (description ("lowBandGainParam").contains ("lv2:minimum -18 ;\n\tlv2:maximum 18 ;\n\tunits:unit units:db"))
        << description ("lowBandGainParam");
    EXPECT_TRUE (description ("qualityParam").contains ("lv2:portProperty lv2:integer , lv2:enumeration ;"))
        << description ("qualityParam");
    EXPECT_TRUE (description ("qualityParam").contains ("rdfs:label \"Live\" ;\n\t\trdf:value 2 ;"))
        << description ("qualityParam");
}

//==============================================================================
TEST (BuiltVst3, ProgramsAreThePresetSlots)
{
    auto plugin = load (true);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 42);

    for (int i = 0; i < 42; ++i)
        EXPECT_EQ (plugin->getProgramName (i), i < 22 ? juce::String (productHostView::factoryPrograms[(size_t) i])
                                                      : juce::String::formatted ("USER%03d", i - 21));

    // The display parameters keep what they have whatever program is chosen.
    auto* scale = processorSignals::findParameter (*plugin, "Display Scale");
    scale->setValueNotifyingHost (4.0f / 6.0f);
    hosting::processSilence (*plugin, 512);

    // (The plug-in tells its controller the new values; JUCE's VST3 hosting passes what the
    // controller hears with a block back to the controller, not into its own parameter values,
    // so the values the host sees are checked through LV2 below.)
    plugin->setCurrentProgram (11);
    hosting::processSilence (*plugin, 512);

    const auto state = stateOf (*plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("modeParam"), "Sum");
    EXPECT_EQ (state->getStringAttribute ("displayScaleParam"), "Scale: +- 24 dB");
}

TEST (BuiltLv2, ProgramsAreThePresetSlots)
{
    auto plugin = load (false);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 42);

    // LV2 hosts list presets in an order of their own.
    std::set<juce::String> names, expected;
    int addingWeight = -1;

    for (int i = 0; i < 42; ++i)
    {
        names.insert (plugin->getProgramName (i));
        expected.insert (i < 22 ? juce::String (productHostView::factoryPrograms[(size_t) i]) : juce::String::formatted ("USER%03d", i - 21));

        if (plugin->getProgramName (i) == productHostView::factoryPrograms[11])
            addingWeight = i;
    }

    EXPECT_EQ (names, expected);
    ASSERT_GE (addingWeight, 0);

    plugin->setCurrentProgram (addingWeight);
    hosting::processSilence (*plugin, 512);

    const auto state = stateOf (*plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("modeParam"), "Sum");
    EXPECT_NEAR (parameterForId (*plugin, "modeParam", false)->getValue(), 2.0f / 6.0f, 1.0e-6f) << "told to the host";
}

//==============================================================================
TEST (BuiltPlugin, AFreshInstancesStateBlockIsExactInBothFormats)
{
    for (const bool vst3 : { true, false })
    {
        SCOPED_TRACE (vst3 ? "VST3" : "LV2");
        auto plugin = load (vst3);
        ASSERT_NE (plugin, nullptr);
        const auto block = hosting::pluginStateBlock (*plugin);
        const auto seed = seedOf (block);
        ASSERT_GE (seed, 0) << "a seed of 1 to 7 digits";
        EXPECT_EQ (block, freshStateBlock (seed));
    }
}

TEST (BuiltPlugin, SavedStateRestoresEveryParameterInBothFormats)
{
    for (const bool vst3 : { true, false })
    {
        SCOPED_TRACE (vst3 ? "VST3" : "LV2");
        auto edited = load (vst3);
        ASSERT_NE (edited, nullptr);

        // Host automation: every parameter to a new value.
        for (const auto& expected : parameters)
        {
            auto* parameter = parameterForId (*edited, expected.id, vst3);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (expected.steps != 0 ? 1.0f : 0.3f);
        }

        hosting::processSilence (*edited, 512);
        juce::MemoryBlock hostState;
        edited->getStateInformation (hostState);
        const auto saved = stateOf (*edited);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("modeParam"), "Dual Mono*");

        auto restored = load (vst3);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
        hosting::processSilence (*restored, 512);
        const auto state = stateOf (*restored);
        ASSERT_NE (state, nullptr);
        EXPECT_TRUE (state->isEquivalentTo (saved.get(), false));

        // The host sees the restored values (the state holds value texts: continuous values come
        // back rounded to their texts' precision).
        for (const auto& expected : parameters)
            EXPECT_NEAR (parameterForId (*restored, expected.id, vst3)->getValue(),
                         parameterForId (*edited, expected.id, vst3)->getValue(), 0.005f) << expected.id;
    }
}

TEST (BuiltPlugin, AStateBlockWrittenByAnEarlierBuildStillLoadsInBothFormats)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (FERROWIN_TEST_DATA).getChildFile (stateFixture::fileName).loadFileAsData (fixture));

    for (const bool vst3 : { true, false })
    {
        SCOPED_TRACE (vst3 ? "VST3" : "LV2");
        auto plugin = load (vst3);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (hosting::restorePluginStateBlock (*plugin, fixture));

        const auto state = stateOf (*plugin);
        ASSERT_NE (state, nullptr);

        for (const auto& [id, text] : stateFixture::editedTexts)
            EXPECT_EQ (state->getStringAttribute (id), text) << id;

        EXPECT_EQ (state->getStringAttribute ("outGainParam"), "0.0") << "not edited: the default";
    }
}

TEST (BuiltPlugin, AnUnreadableStateBlockLeavesTheDefaultPreset)
{
    for (const bool vst3 : { true, false })
    {
        SCOPED_TRACE (vst3 ? "VST3" : "LV2");
        auto plugin = load (vst3);
        ASSERT_NE (plugin, nullptr);
        parameterForId (*plugin, "outGainParam", vst3)->setValueNotifyingHost (0.9f);
        hosting::processSilence (*plugin, 512);
        const auto seed = seedOf (hosting::pluginStateBlock (*plugin));
        ASSERT_GE (seed, 0);

        // The seed is no parameter: an unreadable block leaves it as it was.
        const char garbage[] = "VC3!\x10\0\0\0<Ferrowin outGainParam=\"9.0\"/>";
        ASSERT_TRUE (hosting::restorePluginStateBlock (*plugin, juce::MemoryBlock (garbage, sizeof (garbage))));
        EXPECT_EQ (hosting::pluginStateBlock (*plugin), freshStateBlock (seed));
    }
}
} // namespace
