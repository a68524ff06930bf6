/*
 * Checks what the processor base answers the host and how it turns the host's calls into one audio
 * callback. Single and double precision blocks, bypassed or not, all end in processBlockDouble,
 * which a small subclass overrides to double the samples and record what arrived. The tests follow
 * the host's order of calls: the channel layout first, then prepareToPlay, then blocks. The other
 * tests watch the state that preparation and release set, such as change bits, quality setting and
 * latency.
 */
#include "FreshSettingsTest.h"
#include "TestProcessor.h"
#include "core/ProductSettings.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ProductParams;

/** A processor whose audio callback doubles every sample and records what it was given. */
class DoublingProcessor : public TestProcessor
{
public:
    using TestProcessor::TestProcessor;

    // The peaks are taken before the gain is applied, since the buffer is both input and output.
    // Channels from the fourth on share the last entry, which then holds the peak of the last of
    // them.
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed) override
    {
        ++calls;
        lastBypassed = bypassed;
        lastChannels = buffer.getNumChannels();
        lastSamples = buffer.getNumSamples();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            inputPeak[(size_t) std::min (ch, 3)] = 0.0;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                inputPeak[(size_t) std::min (ch, 3)] = std::max (inputPeak[(size_t) std::min (ch, 3)], std::abs (data[i]));
        }

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGain (ch, 0, buffer.getNumSamples(), 2.0);
    }

    int calls = 0;
    bool lastBypassed = false;
    int lastChannels = 0, lastSamples = 0;
    std::array<double, 4> inputPeak {};
};

// Sample i of channel ch is 0.001 * (i + 1) * (ch + 1). No sample is zero and the channels differ,
// so a cleared, swapped or skipped channel shows up.
juce::AudioBuffer<float> makeRamp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 0.001f * (float) (i + 1) * (float) (ch + 1));

    return buffer;
}

class HostCallbacksTest : public FreshSettingsTest
{
};

TEST_F (HostCallbacksTest, FixedAnswers)
{
    TestProcessor processor;

    EXPECT_EQ (processor.getName(), "Ferrowin");
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr) << "the product makes its editor";
}

TEST_F (HostCallbacksTest, PreparationMarksTheRateDependentParametersOnlyWhenTheRateChanges)
{
    auto manager = std::make_unique<ParamManager> (3, 1, 1);
    manager->setParameter (0, std::make_unique<Parameter> ("plain", "Plain", "", 2, "", 0, 0.0, 1.0, 0.0));
    manager->setParameter (1, std::make_unique<Parameter> ("rate", "Rate", "", 2, "", Parameter::dependsOnSampleRate, 0.0, 1.0, 0.0));
    manager->setParameter (2, std::make_unique<Parameter> ("other", "Other", "", 2, "", 0, 0.0, 1.0, 0.0));
    manager->completeList();
    manager->createPresetSlots();
    TestProcessor processor (std::move (manager));
    // The manager was moved into the processor, so from here on it is reached through the
    // controller and no longer through the emptied pointer.
    auto& m = processor.paramController.getParamManager();

    auto clearAll = [&]
    {
        // The mask ~0u clears the bits of all listeners, so that what is read afterwards comes
        // from the next preparation alone.
        for (int i = 0; i < 3; ++i)
            m.getParameter (i).checkAndClearChanged (~0u);
    };
    // Reads the bits without clearing them, so a check does not disturb the one after it.
    auto changed = [&]
    {
        std::vector<uint32_t> bits;
        for (int i = 0; i < 3; ++i)
            bits.push_back (m.getParameter (i).getChangeBits());
        return bits;
    };

    clearAll();
    processor.prepareToPlay (48000.0, 256);
    // Only the parameter with the dependsOnSampleRate flag is marked, with the lower 16 bits set
    // at once. The first preparation counts as a change of rate.
    EXPECT_EQ (changed(), (std::vector<uint32_t> { 0, 0xFFFF, 0 })) << "first rate";
    EXPECT_TRUE (processor.isPrepared);
    EXPECT_EQ (processor.preparedSampleRate.load(), 48000.0);

    clearAll();
    // Only the block size differs here, which must not mark anything.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (changed(), (std::vector<uint32_t> { 0, 0, 0 })) << "same rate";

    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (changed(), (std::vector<uint32_t> { 0, 0xFFFF, 0 })) << "new rate";
    EXPECT_EQ (processor.paramController.lastSampleRate.load(), 96000.0);

    // A value that no preparation would leave there, so the last check below can tell that the
    // counter was reset.
    processor.pollSampleCounter = 1234;
    processor.announceLatency (77);
    processor.releaseResources();
    EXPECT_FALSE (processor.isPrepared);
    // Release drops the pending notice of a latency change but keeps the latency itself.
    EXPECT_EQ (processor.reportedLatency.load(), 77);
    EXPECT_FALSE (processor.latencyChanged);

    processor.prepareToPlay (96000.0, 512);
    // The counter starts again at each preparation, even at the same rate.
    EXPECT_EQ (processor.pollSampleCounter, 0);
}

TEST_F (HostCallbacksTest, PreparationReadsTheHighestQualitySettingWithoutWritingIt)
{
    TestProcessor processor;
    processor.paramController.setSetting ("rendering", "always_highest_quality", "yes");
    processor.prepareToPlay (44100.0, 64);
    EXPECT_TRUE (processor.alwaysHighestQuality);

    // The setting is read at each preparation, so the new text takes effect only after the next
    // prepareToPlay. Its case matters here, unlike that of the tags in the global settings file.
    processor.paramController.setSetting ("rendering", "always_highest_quality", "Yes");
    processor.prepareToPlay (44100.0, 64);
    EXPECT_FALSE (processor.alwaysHighestQuality) << "exactly \"yes\"";
}

TEST_F (HostCallbacksTest, SinglePrecisionBlocksRunThroughTheDoubleCallback)
{
    DoublingProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto input = makeRamp (2, 200);
    // Processing overwrites the buffer, so the untouched input is kept for the comparison.
    auto buffer = input;
    juce::MidiBuffer midi;

    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.lastBypassed);
    EXPECT_EQ (processor.lastChannels, 2);
    EXPECT_EQ (processor.lastSamples, 200) << "the host's block length, not the prepared one";

    // Doubling a float in double precision and rounding back loses nothing, so the comparison can
    // be exact.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), (float) (2.0 * (double) input.getSample (ch, i)));

    processor.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (processor.lastBypassed);

    juce::AudioBuffer<double> doubles (2, 16);
    // A new AudioBuffer has undefined content until it is cleared.
    doubles.clear();
    processor.processBlockBypassed (doubles, midi);
    EXPECT_TRUE (processor.lastBypassed);
    processor.processBlock (doubles, midi);
    EXPECT_FALSE (processor.lastBypassed);
    // Two single and two double precision blocks: each host call reaches the callback exactly
    // once.
    EXPECT_EQ (processor.calls, 4);
}

TEST_F (HostCallbacksTest, ChannelsWithoutAnInputReachTheCallbackAsZeros)
{
    DoublingProcessor processor;
    // The layout has to be set before prepareToPlay, as a host does it.
    ASSERT_TRUE (processor.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    processor.prepareToPlay (48000.0, 64);

    // The host's buffer holds garbage in the channel that has no input.
    auto buffer = makeRamp (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.lastChannels, 2);
    EXPECT_GT (processor.inputPeak[0], 0.0);
    // Exactly zero: the channel is cleared before the callback sees it, or the ramp's second
    // channel would show a peak of 0.128.
    EXPECT_EQ (processor.inputPeak[1], 0.0);
}

TEST_F (HostCallbacksTest, SinglePrecisionBlocksAllocateNothingUpToThePreparedSize)
{
    DoublingProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // The test's own buffers are made before counting starts, so that only allocations inside the
    // processor can be counted.
    auto prepared = makeRamp (2, 512);
    auto smaller = makeRamp (2, 100);
    auto larger = makeRamp (2, 2048);

    {
        testenv::ScopedAllocationCounter counter;
        processor.processBlock (prepared, midi);
        processor.processBlock (smaller, midi);
        processor.processBlockBypassed (prepared, midi);
        EXPECT_EQ (counter.count(), 0u);
    }

    // A block larger than announced makes the buffer grow once.
    processor.processBlock (larger, midi);
    EXPECT_EQ (processor.lastSamples, 2048);
    // The last sample of the second channel is 0.001 * 2048 * 2 = 4.096 and comes back as 8.192,
    // so the block was processed to its end although only 512 samples were announced.
    EXPECT_FLOAT_EQ (larger.getSample (1, 2047), 2.0f * 0.001f * 2048.0f * 2.0f);

    // The grown buffer is kept: neither the large block again nor a return to the prepared size
    // may allocate.
    testenv::ScopedAllocationCounter counter;
    processor.processBlock (larger, midi);
    processor.processBlock (prepared, midi);
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
