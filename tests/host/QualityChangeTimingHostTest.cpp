// A quality or channel-mode change never holds up the host's audio thread. The built plug-in in
// both formats, at 48, 96 and 192 kHz: an audio thread plays blocks of 64 frames of noise in real
// time, as a sound card calls for them, while the message thread changes the "Quality" (or the
// "Mode") as a host's window would. A call that takes longer than its block lasts is a block the
// card plays late; the changes may cause no more of those than as many changes of a band's gain
// on the same machine.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
namespace ps = processorSignals;

using hosting::Format;

// Timings mean something only in an optimised tree without a sanitizer. The sanitizer trees still
// run the audio thread against every change, at one rate, for the thread sanitizer to see the two
// meet.
#if FERROWIN_ANY_SANITIZER || ! defined(NDEBUG)
constexpr bool timingsCount = false;
#else
constexpr bool timingsCount = true;
#endif

constexpr int changes = 24;

// Long enough apart for what a change leaves to the message thread and the "eq" thread to be done
// before the next one; varied so that no change keeps the same phase to the other threads.
constexpr int shortestGapMs = timingsCount ? 50 : 20;
constexpr int longestGapMs = timingsCount ? 90 : 40;
constexpr int warmUpMs = 150; // untimed: the first calls after a start find the caches cold

// A plug-in that is otherwise idle plays a late block now and then on a shared machine: the system
// takes the core from the test's audio thread (it has no real-time priority) in the middle of a
// call. That happens in either run alike, a few times at most (once in a run or never, even with
// two busy programs on the test's two cores); a quality change that holds the audio thread up
// shows on most of its 24 changes.
constexpr int lateBlocksAllowance = 3;

struct BlockTimes
{
    long long blocks = 0;
    int overlong = 0;
    double longestSeconds = 0.0;
    long pageFaults = 0; // taken by the audio thread inside the timed calls
};

/** The page faults the calling thread has taken so far. */
long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** A sound card's thread: blocks of noise through the plug-in, each started when it falls due in
    real time; once timing, each call is timed against the time its block lasts. A block that
    falls due while the one before is still playing starts at once, the card's clock going on
    from there. */
class PacedAudioThread
{
public:
    PacedAudioThread (juce::AudioPluginInstance& pluginToRun, double rate, int blockFrames)
        : plugin (pluginToRun),
          framesPerBlock (blockFrames),
          period (std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (framesPerBlock / rate))),
          buffer (2, framesPerBlock)
    {
        // Some blocks' worth, started from an odd place each block, so that the noise never
        // repeats in step with the blocks.
        const int length = 61 * framesPerBlock;
        noise[0] = ps::noise (length, 11);
        noise[1] = ps::noise (length, 12);
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudioThread() { finish(); }

    void startTiming() { timing = true; }

    /** Stops the thread; the timings of the blocks since startTiming. */
    BlockTimes finish()
    {
        stopRequested = true;

        if (thread.joinable())
            thread.join();

        return times;
    }

private:
    using Clock = std::chrono::steady_clock;

    void run()
    {
        const int length = (int) noise[0].size();
        auto due = Clock::now();

        for (int position = 0; ! stopRequested; position = (position + 3 * framesPerBlock + 7) % (length - framesPerBlock))
        {
            std::this_thread::sleep_until (due);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise[ch].data() + position, framesPerBlock);

            const auto faultsBefore = pageFaultsOfThisThread();
            const auto start = Clock::now();
            plugin.processBlock (buffer, midi);
            const auto took = Clock::now() - start;
            const auto faults = pageFaultsOfThisThread() - faultsBefore;

            if (timing)
            {
                times.pageFaults += faults;
                ++times.blocks;
                times.overlong += took > period ? 1 : 0;
                times.longestSeconds = std::max (times.longestSeconds, std::chrono::duration<double> (took).count());
            }

            due = std::max (due + period, Clock::now());
        }
    }

    juce::AudioPluginInstance& plugin;
    const int framesPerBlock;
    const Clock::duration period;
    std::vector<float> noise[2];
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> timing { false }, stopRequested { false };
    BlockTimes times; // the audio thread's until joined
    std::thread thread;
};

/** A sound card's rate and block length. */
struct Card
{
    double rate;
    int framesPerBlock;
};

void PrintTo (const Card& card, std::ostream* out)
{
    *out << card.rate << " Hz, blocks of " << card.framesPerBlock;
}

using Case = std::tuple<Format, Card>;

class QualityChangeTimingHostTest : public testing::TestWithParam<Case>
{
protected:
    Format format() const { return std::get<0> (GetParam()); }
    double rate() const { return std::get<1> (GetParam()).rate; }
    int framesPerBlock() const { return std::get<1> (GetParam()).framesPerBlock; }

    /** The parameter set to each of the texts in turn, as a host's window does it, while the
        audio thread plays; the message loop runs between the changes. */
    BlockTimes playWhileChanging (juce::AudioPluginInstance& plugin, const char* name, const std::vector<const char*>& texts)
    {
        auto* parameter = ps::findParameter (plugin, name);

        if (parameter == nullptr)
        {
            ADD_FAILURE() << "no parameter " << name;
            return {};
        }

        // Each change changes the value: a baseline that changed nothing would excuse anything.
        std::vector<float> values;

        for (const auto* text : texts)
            values.push_back (parameter->getValueForText (text));

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NE (values[i], values[(i + 1) % values.size()]) << name << " " << texts[i];

        // Both runs wait the same gaps.
        juce::Random gaps (5);
        PacedAudioThread audio (plugin, rate(), framesPerBlock());
        testenv::pumpMessagesFor (warmUpMs);
        audio.startTiming();

        for (int i = 0; i < changes; ++i)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (values[(size_t) i % values.size()]);
            parameter->endChangeGesture();
            testenv::pumpMessagesFor (shortestGapMs + gaps.nextInt (longestGapMs - shortestGapMs + 1));
        }

        return audio.finish();
    }

    /** The built plug-in at this case's rate and blocks; null (and a failure) when it does not load. */
    std::unique_ptr<juce::AudioPluginInstance> load() const
    {
        juce::String error;
        auto plugin = hosting::loadBuilt (format(), rate(), framesPerBlock(), error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /** The baseline every run is judged against: after one block of silence and what it leaves
        the message thread, the band's gain to +6 dB and back, as many times as the run's changes. */
    BlockTimes warmUpAndTimeGainChanges (juce::AudioPluginInstance& plugin)
    {
        hosting::processSilence (plugin, framesPerBlock());
        testenv::drainPendingMessages();
        return playWhileChanging (plugin, "LOW Gain", { "6", "0" });
    }

    /** The baseline, then `run`; both again, up to twice, while `run` has more late blocks than
        the baseline's and `allowance`: a machine busy elsewhere makes blocks late in one pair and
        not in the next, while changes that hold up the audio thread do so every time. Each pair
        is reported; the first and the last are returned. */
    struct Timed
    {
        BlockTimes firstGain, first, gain, run;
    };

    Timed timeAgainstGain (juce::AudioPluginInstance& plugin, const char* name, const std::function<BlockTimes()>& run, int allowance)
    {
        Timed timed;

        for (int pair = 0; pair < 3; ++pair)
        {
            timed.gain = warmUpAndTimeGainChanges (plugin);
            timed.run = run();
            report ("gain", timed.gain);
            report (name, timed.run);

            if (pair == 0)
            {
                timed.firstGain = timed.gain;
                timed.first = timed.run;
            }

            if (! timingsCount || timed.run.overlong <= timed.gain.overlong + allowance)
                break;
        }

        return timed;
    }

    void report (const char* run, const BlockTimes& times)
    {
        std::printf ("%s at %g kHz, %d %s changes: %d of %lld blocks of %.3f ms overlong, the longest %.3f ms; %ld page faults\n",
                     format() == Format::vst3 ? "VST3" : "LV2", rate() / 1000.0, changes, run, times.overlong, times.blocks,
                     1000.0 * framesPerBlock() / rate(), 1000.0 * times.longestSeconds, times.pageFaults);
        RecordProperty (std::string (run) + "Overlong", times.overlong);
        RecordProperty (std::string (run) + "LongestMicroseconds", (int) (1.0e6 * times.longestSeconds));
        RecordProperty (std::string (run) + "PageFaults", (int) times.pageFaults);
    }
};

TEST_P (QualityChangeTimingHostTest, AQualityChangeKeepsTheAudioThreadOnTime)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The baseline first: the band's gain goes to +6 dB and back, the quality then starts from
    // the default "Full" (and comes back to it).
    const auto timed = timeAgainstGain (*plugin, "quality", [&] { return playWhileChanging (*plugin, "Quality", { "Eco", "Live", "Full" }); },
                                        lateBlocksAllowance);

    EXPECT_GT (timed.gain.blocks, 0);
    EXPECT_GT (timed.run.blocks, 0);

    if (timingsCount)
    {
        EXPECT_LE (timed.run.overlong, timed.gain.overlong + lateBlocksAllowance)
            << "the quality changes held up the audio thread (the counts above)";

        // The first block of a quality's code in the process used to fault that code in on the
        // audio thread, 0.1 to 0.3 ms each time; the blocks of the baseline take one now and then.
        // Only the first run meets that code for the first time.
        EXPECT_LE (timed.first.pageFaults, timed.firstGain.pageFaults + 1) << "a quality change made the audio thread fault memory in";
    }
}

// A channel-mode change brings in engines from rest that take every setting before they are
// heard, spread over the blocks while the old routing plays on, as a quality change's new engines
// take theirs. The modes in turn, each change to a mode that routes otherwise: the first
// "Dual Mono*" is the first use of a spare mono engine, and the "Sum" to "Diff" changes run two
// modes on mono #1's role at once.
TEST_P (QualityChangeTimingHostTest, AChannelModeChangeKeepsTheAudioThreadOnTime)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // While a routing fades into the next, both run: at 192 kHz a block then takes up to 0.27 of
    // its 0.33 ms, so a busy machine's interruption makes it late more often than a gain change's.
    const int allowance = 2 * lateBlocksAllowance;
    const auto timed = timeAgainstGain (
        *plugin, "mode",
        [&] { return playWhileChanging (*plugin, "Mode", { "Dual Mono*", "Sum", "Diff", "Mono", "Left", "Right", "Dual Mono*", "Stereo" }); },
        allowance);

    EXPECT_GT (timed.run.blocks, 0);

    if (timingsCount)
    {
        EXPECT_LE (timed.run.overlong, timed.gain.overlong + allowance)
            << "the channel-mode changes held up the audio thread (the counts above)";
    }
}

// A host automating the EQ model between two models with custom texts of their own: each change
// meets a text the engines do not hold, which is compiled (and the band ranges follow) on the
// message thread while the model heard before plays on.
TEST_P (QualityChangeTimingHostTest, AModelAutomatedWithCustomTextsKeepsTheAudioThreadOnTime)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    auto state = hosting::stateElement (hosting::pluginStateBlock (*plugin));
    ASSERT_NE (state, nullptr);
    state->setAttribute ("CUSTOM_MODEL_American_EXPRESSION", "filter(band, peak(gain, 0.7, freq))");
    state->setAttribute ("CUSTOM_MODEL_German_EXPRESSION", "filter(band, peak(gain, 1.2, freq))");
    state->setAttribute ("CUSTOM_MODEL_German_MID_FREQ_MIN", "200");
    state->setAttribute ("CUSTOM_MODEL_German_MID_FREQ_MAX", "2000");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    ASSERT_TRUE (hosting::restorePluginStateBlock (*plugin, block));

    const auto timed = timeAgainstGain (*plugin, "model", [&] { return playWhileChanging (*plugin, "EQ Model", { "German", "American" }); },
                                        lateBlocksAllowance);

    EXPECT_GT (timed.gain.blocks, 0);
    EXPECT_GT (timed.run.blocks, 0);

    if (timingsCount)
    {
        EXPECT_LE (timed.run.overlong, timed.gain.overlong + lateBlocksAllowance)
            << "the model changes held up the audio thread (the counts above)";
    }
}

std::vector<Card> cards()
{
    if (! timingsCount)
        return { { 48000.0, 64 } };

    std::vector<Card> result { { 48000.0, 64 }, { 96000.0, 64 }, { 192000.0, 64 } };

    // The shortest blocks at the lowest and the highest rate: a block of 32 frames at 384 kHz
    // lasts 83 us, where a busy machine alone now and then makes a block late in either run, so
    // these are timed only when asked for (FERROWIN_SHORTEST_BLOCKS=1).
    if (juce::SystemStats::getEnvironmentVariable ("FERROWIN_SHORTEST_BLOCKS", {}) == "1")
        result.insert (result.end(), { { 44100.0, 32 }, { 384000.0, 32 } });

    return result;
}

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    const auto& card = std::get<1> (info.param);
    return hosting::formatName (testing::TestParamInfo<Format> (std::get<0> (info.param), info.index)) + "At"
           + std::to_string ((int) (card.rate / 1000.0)) + "k" + (card.framesPerBlock != 64 ? "Blocks" + std::to_string (card.framesPerBlock) : "");
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin,
                          QualityChangeTimingHostTest,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2), testing::ValuesIn (cards())),
                          caseName);
} // namespace
