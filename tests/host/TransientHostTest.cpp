// The control-change rule (tests/dsp/engine/ControlChangeTest.cpp) through the built plug-in in
// both formats at host blocks of 512: a step, a switch after a loud passage or a program change
// never takes the output more than 1 dB above the larger of the old and the new setting's own
// peaks on the same signal.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/ProductHostView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace ps = processorSignals;

using hosting::blockSize;
using hosting::rate;

using hosting::Format;
using hosting::formatName;

using Settings = std::vector<std::pair<const char*, const char*>>;

constexpr int transientSettleBlocks = 30; // 0.32 s
constexpr int transientWindowBlocks = 20; // 0.21 s
constexpr int loudBlocks = 10;   // of a loud passage, when the case has one

/** One change: the plug-in set up with `common` and `from` (or a program), then `to` (or another
    program) at the window's start. */
struct Change
{
    std::string name;
    Settings common, from, to;
    int fromProgram = -1, toProgram = -1;
    bool afterLoudPassage = false; // `to` through a loud passage, `from` through a quiet one
};

class TransientHostTest : public testing::TestWithParam<Format>
{
protected:
    static void setTexts (juce::AudioPluginInstance& plugin, const Settings& settings)
    {
        for (const auto& [name, text] : settings)
        {
            auto* parameter = ps::findParameter (plugin, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValue (parameter->getValueForText (text));
        }
    }

    /** The host's number for a factory program, found by name: JUCE's LV2 hosting numbers the
        presets in the order its world lists them, which differs from one instance to the next. */
    static int hostProgram (juce::AudioPluginInstance& plugin, int program)
    {
        const juce::String name (productHostView::factoryPrograms[(size_t) program]);

        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            if (plugin.getProgramName (i) == name)
                return i;

        ADD_FAILURE() << "no program named " << name;
        return program;
    }

    static void select (juce::AudioPluginInstance& plugin, const Change& c, bool to)
    {
        const int program = to ? c.toProgram : c.fromProgram;

        if (program >= 0)
            plugin.setCurrentProgram (hostProgram (plugin, program));
        else
            setTexts (plugin, to ? c.to : c.from);
    }

    /** The output's peak over the window: `fromSide` selects the start setting, `toSide` the one
        at the window's start (the same: a steady peak). */
    float windowPeak (const Change& c, bool fromSide, bool toSide)
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin == nullptr)
            return 0.0f;

        setTexts (*plugin, c.common);
        select (*plugin, c, c.afterLoudPassage || fromSide);

        const int length = (transientSettleBlocks + transientWindowBlocks) * blockSize;
        auto left = ps::noise (length, 21, 0.1f), right = ps::noise (length, 22, 0.1f);

        if (c.afterLoudPassage)
            for (int i = 0; i < loudBlocks * blockSize; ++i)
            {
                left[(size_t) i] *= 10.0f;
                right[(size_t) i] *= 10.0f;
            }

        const auto out = ps::process (*plugin, left, right, blockSize, [&] (int block) {
            if (c.afterLoudPassage && block == loudBlocks)
                select (*plugin, c, fromSide);
            if (block == transientSettleBlocks && toSide != fromSide)
                select (*plugin, c, toSide);
        });

        float peak = 0.0f;

        for (const auto& channel : out)
            for (size_t i = (size_t) (transientSettleBlocks * blockSize); i < channel.size(); ++i)
                peak = std::max (peak, std::abs (channel[i]));

        return peak;
    }
};

TEST_P (TransientHostTest, ChangesNeverOvershootTheLargerSteadyPeak)
{
    const Settings full { { "Quality", "Full" } };
    std::vector<Change> changes {
        { "LP Steep 40000 to 2500 Hz", { { "Quality", "Full" }, { "LP Bypass", "Off" }, { "LP Mode", "Steep" } },
          { { "LP Freq", "40000" } }, { { "LP Freq", "2500" } } },
        { "HIGH +18 dB 40000 to 500 Hz", { { "Quality", "Full" }, { "HIGH Gain", "18" } }, { { "HIGH Freq", "40000" } }, { { "HIGH Freq", "500" } } },
        { "LOW +18 dB at 30 Hz switched on after a loud passage",
          { { "Quality", "Full" }, { "EQ Model", "American" }, { "LOW Gain", "18" }, { "LOW Freq", "30" } },
          { { "LOW Bypass", "On" } }, { { "LOW Bypass", "Off" } }, -1, -1, true },
    };

    for (const auto& [from, to] : { std::pair (19, 4), std::pair (4, 17) })
        changes.push_back ({ "program " + std::to_string (from) + " to " + std::to_string (to), full, {}, {}, from, to });

    const float oneDb = std::pow (10.0f, 1.0f / 20.0f);

    for (const auto& c : changes)
    {
        const float steady = std::max (windowPeak (c, false, false), windowPeak (c, true, true));
        const float peak = windowPeak (c, false, true);
        EXPECT_LE (peak, steady * oneDb) << c.name << ": peak " << peak << ", steady peak " << steady << " (" << peak / steady << "x)";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, TransientHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
