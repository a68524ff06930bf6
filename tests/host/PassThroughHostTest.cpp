/*
 * Loads the built plug-in through each format's host and hands it, with the load error, to one
 * shared check that a stereo block comes out exactly as it went in.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> makeTestSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (1234);

    // The fixed seed repeats the same noise each run; a draw of 0 becomes -0.25, one of 0.5
    // becomes 0.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    return buffer;
}

void expectLoadsAndPassesAStereoBuffer (std::unique_ptr<juce::AudioPluginInstance> plugin, const juce::String& error)
{
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "Ferrowin");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    // The comparison below pairs samples by index, so any delay would misalign it; a mismatch here
    // ends the check.
    ASSERT_EQ (plugin->getLatencySamples(), 0);

    const auto input = makeTestSignal (512);
    // processBlock writes its output over its input, hence the copy.
    auto buffer = input;
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;

    plugin->releaseResources();
}

TEST (BuiltVst3, LoadsAndPassesAStereoBuffer)
{
    juce::String error;
    auto plugin = hosting::loadBuiltVst3 (48000.0, 512, error);
    expectLoadsAndPassesAStereoBuffer (std::move (plugin), error);
}

TEST (BuiltLv2, LoadsAndPassesAStereoBuffer)
{
    juce::String error;
    auto plugin = hosting::loadBuiltLv2 (48000.0, 512, error);
    expectLoadsAndPassesAStereoBuffer (std::move (plugin), error);
}
} // namespace
