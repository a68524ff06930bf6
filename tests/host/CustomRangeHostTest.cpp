// A project's state that brings other custom band ranges than the instance had, restored through
// the host, and a value the host sets right after it, before any block: the plug-in's value, the
// host's text and what plays are that value, in both formats, also once the message thread has
// been and a second has played.

#include "HostedPlugin.h"
#include "support/LowBandRanges.h"
#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
namespace ps = processorSignals;

using hosting::blockSize;
using hosting::Format;
using hosting::formatName;
using hosting::rate;

using lowBandRanges::narrow;
using lowBandRanges::standard;
using lowBandRanges::wide;
using LowRanges = lowBandRanges::Ranges;

/** A value text as the host's text shows it: a number, in kHz where it says so. */
double readText (const juce::String& text)
{
    const double x = text.retainCharacters ("0123456789.-").getDoubleValue();
    return text.containsIgnoreCase ("kHz") ? x * 1000.0 : x;
}

class CustomRangeHostTest : public testing::TestWithParam<Format>
{
protected:
    /** The plug-in's own state with the LOW band a bell of model "American" carrying the ranges,
        every other section off. */
    static juce::MemoryBlock stateBlock (juce::AudioPluginInstance& plugin, const LowRanges& ranges)
    {
        auto state = hosting::stateElement (hosting::pluginStateBlock (plugin));

        if (state == nullptr)
            return {};

        for (const auto& [id, text] : { std::pair { "eqModelParam", "American" }, { "lowBandShapeParam", "Bell" },
                                        { "lowBandGainParam", "3.0" }, { "lowBandFreqParam", "150" },
                                        { "midBandBypassParam", "On" }, { "highBandBypassParam", "On" },
                                        { "tiltBypassParam", "On" }, { "autoGainParam", "Off" } })
            state->setAttribute (id, text);

        lowBandRanges::writeInto (*state, ranges, "American");

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state, block);
        return block;
    }

    /** The plug-in's value of a parameter as its state holds it. */
    static double pluginValue (juce::AudioPluginInstance& plugin, const char* id)
    {
        const auto state = hosting::stateElement (hosting::pluginStateBlock (plugin));
        return state != nullptr ? readText (state->getStringAttribute (id)) : -1.0;
    }

    static double hostValue (juce::AudioPluginInstance& plugin, const char* name)
    {
        auto* parameter = ps::findParameter (plugin, name);
        return parameter != nullptr ? readText (parameter->getText (parameter->getValue(), 100)) : -1.0;
    }
};

//==============================================================================
TEST_P (CustomRangeHostTest, AValueSetRightAfterARestoreIsTheValueThatPlays)
{
    struct Case
    {
        const LowRanges& from;
        const LowRanges& to;
        double gainDb, frequencyHz;
        bool lv2; // within the ranges an LV2 host knows from the manifest
    };

    const Case cases[] = {
        { wide, standard, 12.0, 500.0, true },
        { narrow, standard, 12.0, 500.0, true },
        { standard, wide, 25.0, 5000.0, false },
    };

    for (const auto& c : cases)
    {
        if (GetParam() == Format::lv2 && ! c.lv2)
            continue;

        SCOPED_TRACE (juce::String (c.from.name) + " to " + c.to.name + " ranges");
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        ASSERT_TRUE (hosting::restorePluginStateBlock (*plugin, stateBlock (*plugin, c.from)));
        ps::settle (*plugin, blockSize);
        testenv::drainPendingMessages();

        ASSERT_TRUE (hosting::restorePluginStateBlock (*plugin, stateBlock (*plugin, c.to)));
        ASSERT_TRUE (ps::setParameterText (*plugin, "LOW Gain", juce::String (c.gainDb)));
        ASSERT_TRUE (ps::setParameterText (*plugin, "LOW Freq", juce::String (c.frequencyHz)));

        ps::settle (*plugin, blockSize);
        testenv::drainPendingMessages();

        // Again once a second of the tone has played and the message thread has been.
        for (const bool later : { false, true })
        {
            const char* when = later ? "after a second" : "after the first blocks";
            EXPECT_NEAR (pluginValue (*plugin, "lowBandGainParam"), c.gainDb, 0.05) << when << ": the plug-in's gain";
            EXPECT_NEAR (pluginValue (*plugin, "lowBandFreqParam"), c.frequencyHz, c.frequencyHz * 0.01) << when << ": the plug-in's frequency";
            EXPECT_NEAR (hostValue (*plugin, "LOW Gain"), c.gainDb, 0.05) << when << ": the host's gain";
            EXPECT_NEAR (hostValue (*plugin, "LOW Freq"), c.frequencyHz, c.frequencyHz * 0.01) << when << ": the host's frequency";
            EXPECT_NEAR (ps::sineGainDb (*plugin, c.frequencyHz, rate, blockSize), c.gainDb, 0.3) << when << ": the level that plays";
            testenv::drainPendingMessages();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, CustomRangeHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
