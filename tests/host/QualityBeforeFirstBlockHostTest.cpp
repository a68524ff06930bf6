// A quality chosen before the audio starts plays from the first block, whatever the host's pace:
// the built plug-in in both formats is loaded, given "Eco" or "Live", and 10 s of noise (2 s in
// the sanitizer trees) are rendered at once, as fast as the machine allows and without the host's
// message loop running (a batch render, a bounce). The output is, sample for sample, what the
// plug-in plays when that quality was already in force at its preparation, and the host hears
// that quality's latency: an LV2 host from the latency port written with the first block, a VST3
// host from the restart the plug-in asked for before it.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qualityBeforeFirstBlock
{
namespace ps = processorSignals;

using hosting::blockSize;
using hosting::Format;
using hosting::rate;

/** What the plug-in reports for each quality at the tests' 48 kHz. */
int latencyOf (const std::string& quality)
{
    return quality == "Full" ? 183 : (quality == "Eco" ? 16 : 0);
}

/** The latency a hosted VST3 reports to its host right now (IAudioProcessor), as a host reads it
    when the plug-in asks for a restart; -1 when it cannot be read. The framework's host learns it
    only through its message loop. */
int latencyTheVst3Reports (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (visitor.component == nullptr
        || visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return -1;

    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
}

/** Where two outputs part, and by how much at most. */
struct Difference
{
    int firstApart = -1;
    double largest = 0.0;
};

Difference compare (const std::vector<float>& a, const std::vector<float>& b, double tolerance)
{
    Difference d;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        const double apart = std::abs ((double) a[i] - (double) b[i]);
        d.largest = std::max (d.largest, apart);

        if (apart > tolerance && d.firstApart < 0)
            d.firstApart = (int) i;
    }

    return d;
}

class QualityBeforeFirstBlockHostTest : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /** The quality as a host that gives the plug-in time finds it: chosen, then the plug-in
        prepared anew in it and left to settle before anything plays. The LV2 host delivers a
        value with a block and makes a new instance from the state at a preparation. */
    std::unique_ptr<juce::AudioPluginInstance> loadPreparedIn (const std::string& quality)
    {
        auto plugin = load();

        if (plugin == nullptr)
            return plugin;

        EXPECT_TRUE (ps::setParameterText (*plugin, "Quality", quality));

        if (GetParam() == Format::lv2)
            hosting::processSilence (*plugin, blockSize);

        testenv::pumpMessagesFor (300);
        plugin->releaseResources();
        plugin->prepareToPlay (rate, blockSize);

        // The VST3 host hears of the preparation's latency through its message loop; a new LV2
        // instance after the block that writes the port. Either way the blocks start well apart
        // from anything the preparation did (an instance's first block right after another one's
        // last continues its output).
        testenv::pumpMessagesFor (FERROWIN_ANY_SANITIZER ? 1500 : 500);
        return plugin;
    }
};

TEST_P (QualityBeforeFirstBlockHostTest, TheQualityChosenBeforeTheFirstBlockPlaysFromItWithItsLatency)
{
    // The sanitizer trees render a shorter stretch: they run many times slower.
    const int total = (int) ((FERROWIN_ANY_SANITIZER ? 2.0 : 10.0) * rate);
    const auto left = ps::noise (total, 41, 0.1f), right = ps::noise (total, 42, 0.1f);

    for (const std::string quality : { "Eco", "Live" })
    {
        SCOPED_TRACE (quality);

        auto reference = loadPreparedIn (quality);
        ASSERT_NE (reference, nullptr);
        const auto expected = ps::process (*reference, left, right, blockSize);
        EXPECT_EQ (reference->getLatencySamples(), latencyOf (quality)) << "the reference is not in " << quality;

        // Chosen, then rendered at once: nothing runs the host's message loop until the end.
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (ps::setParameterText (*plugin, "Quality", quality));

        // A VST3 host is asked for a restart and reads the latency there: before the first block,
        // as the host's controller hands the value over on its own thread, where the plug-in
        // takes the quality at once (a value that comes with the first block only is taken by
        // it, and its latency told at the message thread's next round).
        const int vst3LatencyBefore = GetParam() == Format::vst3 ? latencyTheVst3Reports (*plugin) : -1;
        int latencyAfterFirstBlock = -1;

        const auto output = ps::process (*plugin, left, right, blockSize, [&] (int block)
        {
            if (block == 1)
                latencyAfterFirstBlock = GetParam() == Format::vst3 ? latencyTheVst3Reports (*plugin) : plugin->getLatencySamples();
        });

        EXPECT_EQ (latencyAfterFirstBlock, latencyOf (quality))
            << "reported with the first block (before it: " << vst3LatencyBefore << ")";

        // The VST3 host takes the restart the plug-in asked for on its message thread.
        EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return plugin->getLatencySamples() == latencyOf (quality); }, 5000))
            << "the host was never told the latency " << latencyOf (quality) << "; it reports " << plugin->getLatencySamples();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto d = compare (output[(size_t) ch], expected[(size_t) ch], 1.0e-6);
            EXPECT_LT (d.firstApart, 0) << "channel " << ch << " parts from " << quality << "'s own output at sample "
                                         << d.firstApart << " (" << d.firstApart / (double) rate << " s), by up to " << d.largest;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats, QualityBeforeFirstBlockHostTest, testing::Values (Format::vst3, Format::lv2), hosting::formatName);
} // namespace qualityBeforeFirstBlock
