#include "IsolatedProcess.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/SettingsAwayFromDefaults.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The audio thread's cost of a channel-mode change and of a quality hand-over overtaken by the
// host's moves, against the block in which a band's gain changes: the product processor, stereo
// blocks of noise at a real-time pace (the "eq" thread keeps its own pace beside them), every
// kind of setting away from its default; the sets of the quality hand-overs are built beside the
// blocks, as the message thread builds them. A mode change is timed from the block that carries it
// to the end of its hand-over; its costliest block counts. The target: that block at most twice
// the gain change's (medians over the changes).
namespace
{
using namespace ProductParams;
using Clock = std::chrono::steady_clock;

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

/** The processor and its host: blocks of noise, one every block's duration. */
class PacedHost
{
public:
    PacedHost (int quality, double rate, int frames)
        : blockDuration (std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (frames / rate))),
          buffer (2, frames),
          noise (2, frames * 64)
    {
        for (const auto& [index, value] : settingsAwayFromDefaults ((int) channelStereo, quality))
            parameter (index).setValue (false, value);

        juce::Random random (97);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        processor.setPlayConfigDetails (2, 2, rate, frames);
        processor.prepareToPlay (rate, frames);
        afterSettings.reserve (8192);
        next = Clock::now();
    }

    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    /** One block, waiting first for its turn; the time the processor took, in microseconds. */
    double block()
    {
        // A host that fell behind plays on at once, never in a burst to catch up.
        std::this_thread::sleep_until (next);
        next = std::max (next + blockDuration, Clock::now());

        const int frames = buffer.getNumSamples();
        const int offset = (position++ % 64) * frames;

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, offset, frames);

        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }

    bool changing() const
    {
        const auto& eq = processor.eqDsp;
        return eq.isWaitingForSettings() || eq.isHandingOver() || eq.isChangingQuality();
    }

    /** The costliest block of a change, from the one that carries it to the end of its
        hand-over: overall; of that first block; of the blocks that apply the new engines'
        settings a share at a time (the last of them starts the new engines, where no design is
        awaited); and of those after them ("Live" waiting for its design and starting the new
        engines, then the fade). */
    struct ChangeCost
    {
        double costliest = 0.0, first = 0.0, settings = 0.0, after = 0.0;
        double typicalAfter = 0.0; // the median block after the settings: mostly the fade, both routings running
    };

    /** Blocks from now to the end of the change under way, at most `limit`. */
    ChangeCost costliestBlockOfChange (int limit, bool hostMoves = false)
    {
        ChangeCost cost;
        afterSettings.clear();

        for (int i = 0; i < limit && (i == 0 || changing()); ++i)
        {
            if (hostMoves)
                move();

            const bool applying = processor.eqDsp.isWaitingForSettings();
            const double time = block();
            double& phase = i == 0 ? cost.first : (applying ? cost.settings : cost.after);
            phase = std::max (phase, time);
            cost.costliest = std::max (cost.costliest, time);

            if (i > 0 && ! applying && afterSettings.size() < afterSettings.capacity())
                afterSettings.push_back (time);
        }

        cost.typicalAfter = median (afterSettings);
        return cost;
    }

    /** A set built on a thread of its own, as the message thread builds one, while the blocks go
        on at their pace: a thread that waits for the build instead idles long enough for its core
        to lose what its caches held, and the next blocks would be timed cold. */
    std::unique_ptr<EngineSet> buildSetWhilePlaying (int quality, double rate)
    {
        std::unique_ptr<EngineSet> set;
        std::atomic<bool> built { false };

        std::thread builder ([&]
        {
            set = EQDsp::makeEngineSet (quality, rate, processor.engineExtras);
            built = true;
        });

        while (! built)
            block();

        builder.join();
        return set;
    }

    /** The host moves a band's gain and frequency and the tilt, as automation does at every block. */
    void move()
    {
        moved = moved > 5.0 ? 0.0 : moved + 0.5;
        parameter (lowBandGainParam).setValue (false, 4.0 - moved);
        parameter (lowBandFreqParam).setValue (false, 100.0 + 10.0 * moved);
        parameter (tiltValueParam).setValue (false, 2.5 - 0.5 * moved);
    }

    SarnivoTemplateAudioProcessor processor;

private:
    const Clock::duration blockDuration;
    juce::AudioBuffer<float> buffer, noise;
    juce::MidiBuffer midi;
    Clock::time_point next;
    std::vector<double> afterSettings; // reserved: nothing allocates between the blocks timed
    int position = 0;
    double moved = 0.0;
};

/** Arguments: quality, host rate, host block. Each iteration is a round of gain changes, mode
    changes (Stereo to Mono, back, to Dual Mono*, back) and a quality hand-over whose new set
    missed the settings while the host moves three parameters at every block. */
void routingChangeBlocks (benchmark::State& state)
{
    isolatedProcess();
    const int quality = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int frames = (int) state.range (2);
    const int secondOfBlocks = (int) (rate / frames);

    PacedHost host (quality, rate, frames);
    host.blocks (secondOfBlocks / 4);

    std::vector<double> steady, gainChange, moving;
    std::vector<PacedHost::ChangeCost> modeChange, handOver;
    double gain = -7.0;

    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
        {
            host.blocks (4);
            steady.push_back (host.block());
            gain = gain < -6.0 ? -5.0 : -7.0;
            host.parameter (midBandGainParam).setValue (false, gain);
            gainChange.push_back (host.block());
        }

        for (const int mode : { channelMono, channelStereo, channelDualMono, channelStereo })
        {
            host.parameter (modeParam).setValue (false, (double) mode);
            modeChange.push_back (host.costliestBlockOfChange (2 * secondOfBlocks));
            host.blocks (8);
        }

        // The same moves without and with a hand-over to another quality's set; it comes without
        // the settings, as one overtaken by the moves while it was built.
        for (int i = 0; i < 8; ++i)
        {
            host.move();
            moving.push_back (host.block());
        }

        const int other = quality == qualityFull ? qualityEco : qualityFull;
        auto set = host.buildSetWhilePlaying (other, rate);
        host.parameter (qualityParam).setValue (false, (double) other);
        host.parameter (qualityParam).checkAndClearChanged (Parameter::engineChange);

        {
            const RecursiveMutex::ScopedLock sl (host.processor.refreshThread.refreshLock);
            host.processor.eqDsp.offerEngineSet (std::move (set));
        }

        handOver.push_back (host.costliestBlockOfChange (2 * secondOfBlocks, true));

        // Back to the quality measured, at rest from the host's point of view.
        host.parameter (qualityParam).setValue (false, (double) quality);
        host.parameter (qualityParam).checkAndClearChanged (Parameter::engineChange);
        set = host.buildSetWhilePlaying (quality, rate);

        {
            const RecursiveMutex::ScopedLock sl (host.processor.refreshThread.refreshLock);
            host.processor.eqDsp.offerEngineSet (std::move (set));
        }

        host.costliestBlockOfChange (2 * secondOfBlocks);
        host.blocks (16);
    }

    const double gainMedian = median (gainChange);
    state.counters["block_us"] = 1.0e6 * frames / rate;
    state.counters["steady_us"] = median (steady);
    state.counters["gain_us"] = gainMedian;
    state.counters["moving_us"] = median (moving);

    // The costliest block of each change: median and largest over the changes, the median
    // against the gain change's; and the median of each phase's costliest block.
    const auto report = [&] (const std::string& name, const std::vector<PacedHost::ChangeCost>& changes)
    {
        std::vector<double> costliest, first, settings, after, typicalAfter;

        for (const auto& c : changes)
        {
            costliest.push_back (c.costliest);
            first.push_back (c.first);
            settings.push_back (c.settings);
            after.push_back (c.after);
            typicalAfter.push_back (c.typicalAfter);
        }

        state.counters[name + "_med_us"] = median (costliest);
        state.counters[name + "_max_us"] = largest (costliest);
        state.counters[name + "_ratio"] = median (costliest) / gainMedian;
        state.counters[name + "_first_us"] = median (first);
        state.counters[name + "_settings_us"] = median (settings);
        state.counters[name + "_after_us"] = median (after);
        state.counters[name + "_fade_us"] = median (typicalAfter);
    };

    report ("mode", modeChange);
    report ("handover", handOver);
}
} // namespace

BENCHMARK (routingChangeBlocks)
    ->ArgNames ({ "quality", "rate", "block" })
    ->ArgsProduct ({ { qualityFull, qualityEco, qualityLive }, { 48000, 192000 }, { 32, 64 } })
    ->Iterations (6)
    ->Unit (benchmark::kMillisecond);
