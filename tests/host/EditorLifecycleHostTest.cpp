// The built plug-in's editor opened and closed twenty times by a host, in both formats, while
// the host's audio thread keeps processing: nothing crashes, no thread is left behind, no editor
// stays active and no memory is kept per round.

#include "HostedPlugin.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

#include <dirent.h>
#include <unistd.h>

#include <fstream>

namespace
{
constexpr bool sanitizerHoldsFreedMemory = FERROWIN_ADDRESS_SANITIZER != 0;

using hosting::Format;
using hosting::formatName;

using hosting::blockSize;
using hosting::rate;
using hosting::HostAudioThread;

/** The threads of this process, as the kernel lists them. */
int threadCount()
{
    int count = 0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;

        closedir (dir);
    }

    return count;
}

/** The resident memory of this process, in bytes. */
long long residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long totalPages = 0, residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * (long long) sysconf (_SC_PAGESIZE);
}

using testenv::pumpMessagesFor;

/** Opens the plug-in's editor in a window as a host does, lets it run, closes it again. */
void openAndCloseEditor (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (plugin.getActiveEditor(), editor.get());

    {
        const hosting::EditorWindow window (*editor, { 20, 20 }, false);
        pumpMessagesFor (150);

        EXPECT_GT (editor->getWidth(), 10) << "the plug-in's view gave the window its size";
        EXPECT_GT (editor->getHeight(), 10);
    }

    editor.reset();
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
}

class EditorLifecycleHostTest : public testing::TestWithParam<Format>
{
};

TEST_P (EditorLifecycleHostTest, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    juce::String error;
    auto plugin = hosting::loadBuilt (GetParam(), rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    HostAudioThread audio (*plugin);
    ASSERT_TRUE (testenv::waitUntil ([&] { return audio.blocksDone() > 0; }));

    // The first round starts what lives as long as the instance (timer threads, font and image
    // caches), and the plug-in framework runs its own message thread only while no editor is
    // open (an open one runs on the host's loop): threads are counted after a first round.
    openAndCloseEditor (*plugin);
    pumpMessagesFor (200);
    const int threadsAfterFirstRound = threadCount();
    const auto blocksBefore = audio.blocksDone();
    long long residentAtRoundFive = 0;

    for (int round = 2; round <= 20 && ! HasFatalFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        openAndCloseEditor (*plugin);

        // Threads an editor starts end within a moment of its deletion. (Fewer is no fault: a
        // thread of the first round may still have been ending when they were counted.)
        testenv::pumpMessagesUntil ([&] { return threadCount() <= threadsAfterFirstRound; });
        EXPECT_LE (threadCount(), threadsAfterFirstRound) << "a thread outlived its editor";

        if (round == 5)
            residentAtRoundFive = residentBytes();
    }

    const auto blocksAfter = audio.blocksDone();
    EXPECT_GT (blocksAfter, blocksBefore) << "the audio thread kept running";

    // An open editor holds a few MB (the plain editor about 4): one kept per round passes this
    // bound within fifteen rounds, while the rounds' own noise stays far below it. (Under the
    // address sanitizer freed memory is held back on purpose, so there the leak checker judges.)
    const long long bound = sanitizerHoldsFreedMemory ? std::numeric_limits<long long>::max() : 8 * 1024 * 1024;
    EXPECT_LT (residentBytes() - residentAtRoundFive, bound)
        << "resident memory grew from " << residentAtRoundFive << " to " << residentBytes() << " bytes";

    audio.stop();
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, EditorLifecycleHostTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace
