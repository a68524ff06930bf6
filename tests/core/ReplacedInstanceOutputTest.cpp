#include "core/ReplacedInstanceOutput.h"

#include <gtest/gtest.h>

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
