// Every output sample of the built plug-in is a normal number or zero, in both formats: noise in
// at several rates and block sizes, in each quality, channel mode and bypass state, and through
// the decay after the noise stops (where a filter's tail passes the smallest floats), with loud
// and with very quiet input.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ps = processorSignals;

using hosting::Format;
using hosting::formatName;

/** What a host may hand on without harm: a finite number that is zero or normal. */
bool isCleanSample (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::fpclassify (x) == FP_NORMAL);
}

/** Success when every sample of every channel is clean, else the first one that is not. */
template <typename Channels>
testing::AssertionResult allSamplesClean (const Channels& channels)
{
    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (size_t i = 0; i < channels[ch].size(); ++i)
            if (! isCleanSample (channels[ch][i]))
                return testing::AssertionFailure() << "channel " << ch << ", frame " << i << ": " << channels[ch][i];

    return testing::AssertionSuccess();
}

class OutputSamplesHostTest : public testing::TestWithParam<Format>
{
};

TEST_P (OutputSamplesHostTest, NoOutputSampleIsSubnormalOrNotFinite)
{
    struct Case
    {
        double rate;
        int blockSize;
        float amplitude;
        std::vector<std::pair<const char*, const char*>> settings;
    };

    // The quiet cases: cuts bring input samples near 1e-37 down into the range that single
    // precision holds only as subnormal numbers.
    const Case cases[] = {
        { 44100.0, 256, 1.0f, { { "Quality", "Full" } } },
        { 44100.0, 512, 1.0f, { { "Quality", "Full" } } },
        { 48000.0, 256, 1.0f, { { "Quality", "Full" } } },
        { 48000.0, 1024, 1.0f, { { "Quality", "Eco" } } },
        { 96000.0, 64, 1.0f, { { "Quality", "Live" } } },
        { 88200.0, 333, 1.0f, { { "Quality", "Eco" }, { "Mode", "Dual Mono*" } } },
        { 48000.0, 1, 1.0f, { { "Quality", "Live" }, { "Mode", "Diff" } } },
        { 44100.0, 128, 1.0f, { { "Quality", "Full" }, { "Mode", "Mono" }, { "EQ Sat", "On" }, { "OUT Stage", "Deep" } } },
        { 48000.0, 512, 1.0f, { { "Quality", "Full" }, { "Bypass", "On" } } },
        { 48000.0, 512, 1.0f, { { "Quality", "Live" }, { "Bypass", "On" } } },
        { 44100.0, 256, 1.0e-37f, { { "Quality", "Full" }, { "MID Gain", "-18" }, { "OUT Gain", "-18" } } },
        { 48000.0, 512, 1.0e-37f, { { "Quality", "Eco" }, { "MID Gain", "-18" }, { "OUT Gain", "-18" } } },
        { 96000.0, 256, 1.0e-37f, { { "Quality", "Live" }, { "MID Gain", "-18" }, { "OUT Gain", "-18" } } },
        { 48000.0, 256, 1.0e-37f, { { "Quality", "Live" }, { "Bypass", "On" } } },
    };

    for (const auto& c : cases)
    {
        juce::String trace;
        trace << c.rate << " Hz, blocks of " << c.blockSize << ", amplitude " << c.amplitude;

        for (const auto& [name, text] : c.settings)
            trace << ", " << name << " " << text;

        SCOPED_TRACE (trace.toStdString());

        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), c.rate, c.blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        for (const auto& [name, text] : c.settings)
            ASSERT_TRUE (ps::setParameterText (*plugin, name, text)) << name;

        ps::settle (*plugin, c.blockSize, std::max (8, 4096 / c.blockSize));

        // Ten blocks of noise (at least a few thousand samples), then a second of silence.
        const int noiseLength = std::max (10 * c.blockSize, 4096);
        const int length = noiseLength + (int) c.rate;
        auto left = ps::noise (noiseLength, 61, c.amplitude);
        auto right = ps::noise (noiseLength, 62, c.amplitude);
        left.resize ((size_t) length, 0.0f);
        right.resize ((size_t) length, 0.0f);

        const auto out = ps::process (*plugin, left, right, c.blockSize);

        ASSERT_TRUE (allSamplesClean (out));
    }
}

TEST_P (OutputSamplesHostTest, NoOutputSampleOfAnyProgramIsSubnormalOrNotFinite)
{
    // Each program in a fresh instance (JUCE's LV2 hosting makes a new one whenever it prepares
    // again), noise at once, then half a second of silence: the first samples out of an empty
    // engine and the decay after the noise.
    const double rate = 44100.0;
    const int blockSize = 1024;

    auto left = ps::noise (10 * blockSize, 71, 1.0f);
    auto right = ps::noise (10 * blockSize, 72, 1.0f);
    left.resize (left.size() + (size_t) rate / 2, 0.0f);
    right.resize (right.size() + (size_t) rate / 2, 0.0f);

    for (int program = 0;; ++program)
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        if (program >= plugin->getNumPrograms())
            break;

        SCOPED_TRACE (plugin->getProgramName (program).toStdString());
        plugin->setCurrentProgram (program);
        const auto out = ps::process (*plugin, left, right, blockSize);

        ASSERT_TRUE (allSamplesClean (out));
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, OutputSamplesHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
