#include "core/ReplacedInstanceOutput.h"

#include "core/PluginFactory.h"
#include "core/SarnivoTemplateAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

TEST (ReplacedInstanceOutput, OnlyTheSuccessorRestoredFromTheSameStateAtTheSameRateTakesItOnce)
{
    const std::string state = "<state a=\"1\"/>", otherState = "<state a=\"2\"/>";
    const std::vector<S_Sample> frames { S_Sample (0.25, -0.5), S_Sample (0.125, 0.75) };
    const auto leave = [&] { ReplacedInstanceOutput::leave (juce::MemoryBlock (state.data(), state.size()), 48000.0, frames); };
    const auto claim = [] (const std::string& s, double rate) { return ReplacedInstanceOutput::claim (s.data(), s.size(), rate); };

    leave();
    EXPECT_TRUE (claim (otherState, 48000.0).empty());
    EXPECT_TRUE (claim (state.substr (0, state.size() - 1), 48000.0).empty());
    EXPECT_TRUE (claim (state, 44100.0).empty());

    // What did not match left the slot as it was.
    const auto taken = claim (state, 48000.0);
    ASSERT_EQ (taken.size(), frames.size());
    EXPECT_EQ (taken[1].right(), 0.75);
    EXPECT_TRUE (claim (state, 48000.0).empty()); // once

    // A later leaving replaces an earlier one.
    leave();
    ReplacedInstanceOutput::leave (juce::MemoryBlock (otherState.data(), otherState.size()), 48000.0, frames);
    EXPECT_TRUE (claim (state, 48000.0).empty());
    EXPECT_FALSE (claim (otherState, 48000.0).empty());
}

namespace
{
/** An instance as JUCE's LV2 wrapper makes it, prepared for stereo blocks of 512 at 48 kHz. */
std::unique_ptr<SarnivoTemplateAudioProcessor> makeLv2Instance()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    std::unique_ptr<SarnivoTemplateAudioProcessor> instance (dynamic_cast<SarnivoTemplateAudioProcessor*> (createFerrowinProcessor().release()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    return instance;
}

/** The largest output of the successor's first block of silence, after the instance it
    replaces played a loud tone, stopped `pauseMs` before the host began making the successor,
    and was deleted `makingMs` after that: the host makes and prepares the successor, deletes
    the old instance and restores the successor from its state, as JUCE's LV2 hosting does. */
float successorsFirstOutput (int pauseMs, int makingMs)
{
    auto replaced = makeLv2Instance();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * (block * 512 + i) / 48000.0));

        replaced->processBlock (buffer, midi);
    }

    juce::Thread::sleep (pauseMs);
    auto successor = makeLv2Instance();
    juce::Thread::sleep (makingMs);

    juce::MemoryBlock state;
    replaced->getStateInformation (state);
    replaced.reset();
    successor->setStateInformation (state.getData(), (int) state.getSize());

    buffer.clear();
    successor->processBlock (buffer, midi);
    return buffer.getMagnitude (0, 512);
}
} // namespace

TEST (ReplacedInstanceOutput, AnInstanceReplacedWhileItPlaysFadesOutHoweverLongItsSuccessorTookToMake)
{
    // On a busy machine making and preparing the successor took over a second: the instance
    // had played until the host began, and its output fades out instead of being cut off.
    EXPECT_GT (successorsFirstOutput (0, 1200), 0.01f);

    // A host that stopped for as long before it began plays nothing of what went before.
    EXPECT_EQ (successorsFirstOutput (1200, 0), 0.0f);
}
