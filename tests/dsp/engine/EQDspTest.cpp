#include "dsp/engine/EQDsp.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/SampleSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <tuple>

TEST (DspPreparation, EnginesShareQualityRateAndLatency)
{
    auto dsp = std::make_unique<EQDsp>();
    EXPECT_EQ (dsp->channelMode.load(), channelMono);
    EXPECT_FALSE (dsp->monoInput.load());
    EXPECT_EQ (dsp->unprocessedDelay().getLength(), 0u);

    for (auto [quality, rate, latency] : { std::tuple { qualityFull, 48000.0, 183u },
                                           { qualityFull, 96000.0, 171u },
                                           { qualityEco, 88200.0, 16u },
                                           { qualityLive, 44100.0, 0u },
                                           { qualityFull, 192000.0, 0u } })
    {
        const int32_t q = quality; // a structured binding cannot be captured in C++17
        dsp->forEachEngine ([q] (auto& engine) { engine.quality = q; });
        dsp->prepare (rate);

        EXPECT_EQ (dsp->stereoEngine().latency, latency);
        EXPECT_EQ (dsp->mono1().latency, latency);
        EXPECT_EQ (dsp->mono2().latency, latency);
        EXPECT_EQ (dsp->unprocessedDelay().getLength(), latency);
        EXPECT_EQ (dsp->stereoEngine().sampleRate, rate);
        EXPECT_EQ (dsp->mono2().sampleRate, rate);
    }
}

TEST (DspPreparation, ReportedLatencyIsTheEngineInUse)
{
    auto dsp = std::make_unique<EQDsp>();
    dsp->prepare (48000.0);
    dsp->stereoEngine().latency = 1; // tell the engines apart
    dsp->mono1().latency = 2;

    dsp->channelMode = channelStereo;
    EXPECT_EQ (dsp->getLatency(), 1u);
    dsp->monoInput = true;
    EXPECT_EQ (dsp->getLatency(), 2u);
    dsp->monoInput = false;

    for (auto mode : { channelMono, channelSum, channelDiff, channelLeft, channelRight, channelDualMono })
    {
        dsp->channelMode = mode;
        EXPECT_EQ (dsp->getLatency(), 2u);
    }
}

//==================================================================================================
namespace
{
using testenv::gainOf;

/** A DSP with all three engines in one quality at a rate, prepared, reset and active. */
std::unique_ptr<EQDsp> activeDsp (QualityMode quality, double rate)
{
    auto dsp = std::make_unique<EQDsp>();
    dsp->forEachEngine ([&] (auto& engine) { engine.quality = quality; });
    dsp->forEachEngine ([] (auto& engine) { engine.bypassState = false; });
    dsp->prepare (rate);
    dsp->reset();
    return dsp;
}

/** A +9 dB low shelf at 200 Hz on one engine, through its quality's design path. */
template <typename T>
void boostLows (EQEngine<T>& engine, double gainDb = 9.0)
{
    const double f = 200.0 / engine.getProcessingRate();

    if (engine.quality == qualityLive)
    {
        engine.liveEngine.setBand (0, 0, false, f, gainOf (gainDb));
        engine.liveEngine.rebuild();
    }
    else
    {
        engine.mainNetwork.designBand (0, 0, false, f, gainOf (gainDb));
    }
}

/** Everything switched on: bands, lag, tilt, filters, auto gain, both saturation stages. */
template <typename T>
void makeBusy (EQEngine<T>& engine)
{
    const double rate = engine.sampleRate;
    boostLows (engine);
    engine.setTilt (true, tiltNormal, 800.0 / rate, gainOf (3.0));
    engine.setHighPass (true, highPassBump, 40.0 / rate);
    engine.setLowPass (true, lowPassSteep, 12000.0 / rate);

    for (auto* network : { &engine.mainNetwork, &engine.liveEngine.designNetwork })
    {
        network->saturation.outputModel = saturationToasted;
        network->saturation.eqSaturationOn = true;
        network->autoGainOn = true;
    }

    engine.liveEngine.setLagOn (true);
    engine.liveEngine.rebuild();
    engine.mainNetwork.designBand (1, 0, false, 2000.0 / engine.getProcessingRate(), gainOf (6.0));
}

template <typename Visit>
void forEachEngine (EQDsp& dsp, Visit&& visit)
{
    dsp.forEachEngine (visit);
}

/** Runs a stereo signal through the DSP in chunks of 32. */
std::vector<S_Sample> runDsp (EQDsp& dsp, const std::vector<S_Sample>& input, int32_t feed = analyserFeedNothing, double* peak = nullptr)
{
    return runInBlocks<S_Sample> (input, 32, [&] (SampleBlock<S_Sample>& b, size_t) { dsp.process (b, false, feed, peak); });
}

std::vector<double> channel (const std::vector<S_Sample>& x, int ch) { return testenv::channelOf (x, ch); }

std::vector<double> delayedBy (const std::vector<double>& x, uint32_t latency)
{
    std::vector<double> y (x.size(), 0.0);
    std::copy (x.begin(), x.end() - (long) latency, y.begin() + (long) latency);
    return y;
}

const ChannelMode everyMode[] = { channelMono, channelStereo, channelSum, channelDiff, channelLeft, channelRight, channelDualMono };

/** Frames [from, to) of a signal. */
std::vector<S_Sample> slice (const std::vector<S_Sample>& x, size_t from, size_t to)
{
    return { x.begin() + (long) from, x.begin() + (long) to };
}

/** Two DSPs alike (activeDsp) in one mode that played the first `frames` of `input`: one to
    change, and the reference it is compared with. */
std::pair<std::unique_ptr<EQDsp>, std::unique_ptr<EQDsp>> alikeDsps (QualityMode quality, double rate, ChannelMode mode,
                                                                     const std::vector<S_Sample>& input, size_t frames)
{
    auto dsp = activeDsp (quality, rate);
    auto reference = activeDsp (quality, rate);

    for (auto* d : { dsp.get(), reference.get() })
    {
        d->channelMode = mode;
        runDsp (*d, slice (input, 0, frames));
    }

    return { std::move (dsp), std::move (reference) };
}
} // namespace

TEST (ChannelModes, MonoProcessesTheLeftChannelOntoBoth)
{
    auto a = activeDsp (qualityFull, 48000.0);
    auto b = activeDsp (qualityFull, 48000.0);
    boostLows (a->mono1());
    boostLows (b->mono1());
    a->channelMode = b->channelMode = channelMono;

    const auto input = testenv::noiseSignal<S_Sample> (3000, 31);
    auto otherRight = input;
    for (auto& s : otherRight)
        s = S_Sample (s.left(), 0.0);

    const auto out = runDsp (*a, input);
    EXPECT_TRUE (channel (out, 0) == channel (runDsp (*b, otherRight), 0)); // the right input has no influence
    EXPECT_TRUE (channel (out, 0) == channel (out, 1));
    EXPECT_GT (largestDifference (channel (out, 0), delayedBy (channel (input, 0), 183)), 0.1); // processed
}

TEST (ChannelModes, NeutralMidSideModesReturnBothChannelsDelayed)
{
    const auto input = testenv::noiseSignal<S_Sample> (3000, 32);

    for (auto mode : { channelSum, channelDiff, channelLeft, channelRight, channelDualMono, channelStereo })
    {
        SCOPED_TRACE (mode);
        auto dsp = activeDsp (qualityFull, 48000.0);
        dsp->channelMode = mode;
        const auto out = runDsp (*dsp, input);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (largestDifference (channel (out, ch), delayedBy (channel (input, ch), 183)), 4e-16);
    }
}

TEST (ChannelModes, OneSidedModesLeaveTheOtherChannelBitIdenticalButDelayed)
{
    const auto input = testenv::noiseSignal<S_Sample> (3000, 33);

    for (auto [quality, latency] : { std::pair { qualityFull, 183u }, { qualityLive, 0u } })
    {
        for (auto [mode, processedChannel] : { std::pair { channelLeft, 0 }, { channelRight, 1 } })
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", mode " << mode);
            auto dsp = activeDsp (quality, 48000.0);
            boostLows (dsp->mono1());
            dsp->channelMode = mode;
            const auto out = runDsp (*dsp, input);

            const int other = 1 - processedChannel;
            EXPECT_TRUE (channel (out, other) == delayedBy (channel (input, other), latency));
            EXPECT_GT (largestDifference (channel (out, processedChannel), delayedBy (channel (input, processedChannel), latency)), 0.1);
        }
    }
}

TEST (ChannelModes, SumAndDiffProcessMidAndSide)
{
    // A boost of the mid signal leaves a pure side signal (L = -R) untouched, and the other way
    // round.
    const auto noise = testenv::uniformNoise (3000, 34);
    std::vector<S_Sample> side (noise.size()), mid (noise.size());

    for (size_t i = 0; i < noise.size(); ++i)
    {
        side[i] = S_Sample (noise[i], -noise[i]);
        mid[i] = S_Sample (noise[i], noise[i]);
    }

    for (auto [mode, untouched, touched] : { std::tuple { channelSum, &side, &mid }, { channelDiff, &mid, &side } })
    {
        SCOPED_TRACE (mode);
        auto dsp = activeDsp (qualityFull, 96000.0);
        boostLows (dsp->mono1());
        dsp->channelMode = mode;
        const auto kept = runDsp (*dsp, *untouched);
        EXPECT_TRUE (channel (kept, 0) == delayedBy (channel (*untouched, 0), 171));
        EXPECT_TRUE (channel (kept, 1) == delayedBy (channel (*untouched, 1), 171));

        const auto changed = runDsp (*dsp, *touched);
        EXPECT_GT (largestDifference (channel (changed, 0), delayedBy (channel (*touched, 0), 171)), 0.1);
    }
}

TEST (ChannelModes, DualMonoRunsEachChannelThroughItsOwnEngine)
{
    auto dsp = activeDsp (qualityEco, 44100.0);
    boostLows (dsp->mono1(), 9.0);
    boostLows (dsp->mono2(), -9.0);
    dsp->channelMode = channelDualMono;

    auto left = activeDsp (qualityEco, 44100.0);
    auto right = activeDsp (qualityEco, 44100.0);
    boostLows (left->mono1(), 9.0);
    boostLows (right->mono1(), -9.0);
    left->channelMode = right->channelMode = channelMono;

    const auto tone = sineSignal (12000, 1000.0, 44100.0, 0.5);
    std::vector<S_Sample> input (tone.size()), onlyRight (tone.size());
    const auto noise = testenv::uniformNoise (tone.size(), 35);

    for (size_t i = 0; i < tone.size(); ++i)
    {
        input[i] = S_Sample (tone[i], 1e-3 * noise[i]);
        onlyRight[i] = S_Sample (input[i].right(), 0.0);
    }

    const auto out = runDsp (*dsp, input, analyserFeedInput);
    EXPECT_TRUE (channel (out, 0) == channel (runDsp (*left, input), 0));
    EXPECT_TRUE (channel (out, 1) == channel (runDsp (*right, onlyRight), 0));

    // Each engine's analyser saw its own channel: the tone only in mono #1's.
    double l[400], r[400];
    dsp->mono1().analyser.getDisplaySpectrumDb (l);
    dsp->mono2().analyser.getDisplaySpectrumDb (r);
    EXPECT_GT (*std::max_element (l, l + 400), *std::max_element (r, r + 400) + 40.0);
}

TEST (ChannelModes, PeakRisesToTheLargestOutputSampleOnly)
{
    auto dsp = activeDsp (qualityLive, 192000.0);
    dsp->channelMode = 7; // no such mode: the block passes unchanged

    SampleBlock<S_Sample> block;
    block.count = 32;
    double peak = 0.5;
    dsp->process (block, false, analyserFeedNothing, &peak);
    EXPECT_EQ (peak, 0.5); // zeros leave it

    block[7] = S_Sample (0.2, -0.9);
    const auto before = block;
    dsp->process (block, false, analyserFeedNothing, &peak);
    EXPECT_EQ (peak, 0.9);
    EXPECT_TRUE (sameFrames (block, before));

    peak = 2.0;
    dsp->process (block, false, analyserFeedNothing, &peak);
    EXPECT_EQ (peak, 2.0); // never lowered

    block[3] = S_Sample (std::nan (""), 0.0);
    peak = 0.1;
    dsp->process (block, false, analyserFeedNothing, &peak);
    EXPECT_EQ (peak, 0.9); // a value that is not a number does not count
}

//==================================================================================================
TEST (DspRefresh, RebuildsOnlyTheLivePathsInUse)
{
    struct Case
    {
        QualityMode quality;
        ChannelMode mode;
        bool monoInput;
        bool stereo, mono1, mono2; // rebuilt
    };

    const Case cases[] = {
        { qualityFull, channelStereo, false, false, false, false },
        { qualityEco, channelDualMono, false, false, false, false },
        { qualityLive, channelStereo, false, true, false, false },
        { qualityLive, channelStereo, true, false, true, false },
        { qualityLive, channelDualMono, false, false, true, true },
        { qualityLive, channelDualMono, true, false, true, false },
        { qualityLive, channelSum, false, false, true, false },
        { qualityLive, channelMono, false, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << ", mode " << c.mode << ", mono input " << c.monoInput);
        auto dsp = activeDsp (c.quality, 48000.0);
        forEachEngine (*dsp, [] (auto& engine) {
            engine.liveEngine.setTilt (true, tiltNormal, 0.02, 1.5);
            engine.liveEngine.ready = false;
        });

        dsp->channelMode = c.mode;
        dsp->monoInput = c.monoInput;
        dsp->beginRoutingChange(); // at rest: the routing follows at once
        dsp->refresh();

        EXPECT_EQ (dsp->stereoEngine().liveEngine.ready.load(), c.stereo);
        EXPECT_EQ (dsp->mono1().liveEngine.ready.load(), c.mono1);
        EXPECT_EQ (dsp->mono2().liveEngine.ready.load(), c.mono2);
        EXPECT_EQ (dsp->mono1().liveEngine.dirty.load(), ! c.mono1);
    }
}

TEST (DspRefresh, AHandOverToLiveWaitsForARebuildUnderWay)
{
    // The rebuild clears the dirty mark as it takes its snapshot, long before its kernel is
    // there to take: the engines must not count as designed meanwhile, or a quality or mode
    // hand-over brings them in with their old design.
    auto dsp = activeDsp (qualityLive, 48000.0);
    auto& engine = dsp->stereoEngine();
    engine.setBand (0, 0, false, 200.0 / 48000.0, gainOf (9.0));
    ASSERT_TRUE (engine.liveEngine.dirty);

    std::promise<void> locked, release;
    auto holder = std::thread ([&] {
        RecursiveMutex::ScopedLock lock (engine.liveEngine.handoverMutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    auto rebuild = std::async (std::launch::async, [&] { engine.liveEngine.rebuild(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (engine.liveEngine.dirty && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();

    EXPECT_FALSE (engine.liveEngine.dirty);
    EXPECT_FALSE (engine.takeCurrentDesign());

    release.set_value();
    holder.join();
    rebuild.wait();
    EXPECT_TRUE (engine.takeCurrentDesign());
}

TEST (DspRefresh, TheAudioThreadSkipsARebuildThatWouldWait)
{
    auto dsp = activeDsp (qualityLive, 48000.0);
    dsp->channelMode = channelLeft;
    dsp->mono1().liveEngine.setTilt (true, tiltNormal, 0.02, 1.5);

    std::atomic<bool> held { false }, release { false };
    std::thread eq ([&] {
        RecursiveMutex::ScopedLock rebuilding (dsp->mono1().liveEngine.rebuildMutex);
        held = true;
        while (! release)
            std::this_thread::yield();
    });

    while (! held)
        std::this_thread::yield();

    dsp->refresh (false);
    EXPECT_TRUE (dsp->mono1().liveEngine.dirty); // skipped, left for the next refresh
    release = true;
    eq.join();

    dsp->refresh (false);
    EXPECT_FALSE (dsp->mono1().liveEngine.dirty);
}

//==================================================================================================
TEST (DspReset, ZerosGiveZerosInEveryQualityModeAndRate)
{
    const auto noise = testenv::noiseSignal<S_Sample> (2048, 36);
    const std::vector<S_Sample> zeros (2048);

    for (auto quality : { qualityFull, qualityEco, qualityLive })
    {
        for (double rate : { 44100.0, 96000.0, 192000.0 })
        {
            auto dsp = activeDsp (quality, rate);
            forEachEngine (*dsp, [] (auto& engine) { makeBusy (engine); });

            for (auto mode : everyMode)
            {
                SCOPED_TRACE (testing::Message() << "quality " << quality << " at " << rate << ", mode " << mode);
                dsp->channelMode = mode;
                runDsp (*dsp, noise);
                dsp->reset();

                forEachEngine (*dsp, [] (auto& engine) {
                    EXPECT_TRUE (engine.liveEngine.networkFade.restsAt (true));
                });

                const auto out = runDsp (*dsp, zeros);
                EXPECT_EQ (largestDifference (out, zeros), 0.0);
            }
        }
    }
}

TEST (DspReset, ARestartFromRestLeavesNothingOfWhatPlayedBeforeInEveryQualityAndFactor)
{
    // A restart on the audio thread clears only the oversampling filters the quality and factor
    // run (x4 at 44.1 kHz, x2 at 96 kHz, none at 192 kHz): two engines alike but for what they
    // played then play the same, bit for bit, with both saturation stages and every filter in use.
    const auto after = testenv::noiseSignal<S_Sample> (2048, 39);

    for (auto quality : { qualityFull, qualityEco })
    {
        for (double rate : { 44100.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << " at " << rate);
            std::vector<S_Sample> outputs[2];

            for (const uint32_t seed : { 40u, 41u })
            {
                auto dsp = activeDsp (quality, rate);
                dsp->channelMode = channelStereo;
                forEachEngine (*dsp, [] (auto& engine) { makeBusy (engine); });
                runDsp (*dsp, testenv::noiseSignal<S_Sample> (4096, seed));
                dsp->restartFromRest (false);
                outputs[seed - 40] = runDsp (*dsp, after);
            }

            EXPECT_GT (largestDifference (outputs[0], std::vector<S_Sample> (after.size())), 0.01);
            EXPECT_EQ (largestDifference (outputs[0], outputs[1]), 0.0);
        }
    }
}

TEST (DspReset, ALiveDesignTakenForARestartPlaysAsOneHandedOverBeforeTheRestart)
{
    // An engine that restarts from rest takes a waiting design in its place, without the
    // hand-over from what played: nothing of that is heard. Taken while a hand-over runs, the
    // restarted engine plays what it plays when taken with a hand-over, bit for bit. While an
    // overtaken hand-over runs, a hand-over refuses a third design (it would follow after the
    // restart, from rest on the design before): taken in place, it is the one that starts.
    const auto input = testenv::noiseSignal<S_Sample> (16384, 47);
    const auto part = [&input] (size_t from, size_t to) { return slice (input, from, to); };

    for (const int designsRunning : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << designsRunning << " far designs handing over");
        std::vector<S_Sample> outputs[2];

        for (const bool atRest : { false, true })
        {
            auto dsp = activeDsp (qualityLive, 48000.0);
            dsp->channelMode = channelStereo;
            auto& engine = dsp->stereoEngine();
            makeBusy (engine);
            engine.liveEngine.rebuild();
            runDsp (*dsp, part (0, 8192)); // its hand-over and settling over

            // Each far design played into its cross-fade (past its settling), the second
            // overtaking the first.
            size_t at = 8192;

            for (int k = 0; k < designsRunning; ++k)
            {
                engine.liveEngine.setBand (0, 0, false, 200.0 / 48000.0, gainOf (k == 0 ? 12.0 : -9.0));
                engine.liveEngine.rebuild();

                do
                {
                    runDsp (*dsp, part (at, at + 32));
                    at += 32;
                } while (engine.liveEngine.networkFade.getPosition() == 0 && at < 12288);
            }

            ASSERT_FALSE (engine.liveEngine.networkFade.restsAt (true));

            engine.liveEngine.setBand (1, 0, false, 0.02, gainOf (6.0));
            engine.liveEngine.rebuild();
            ASSERT_TRUE (engine.hasDesignToTake());
            const bool taken = engine.takeCurrentDesign (atRest);
            EXPECT_EQ (taken, atRest || designsRunning == 1);
            engine.restartFromRest (false);
            EXPECT_FALSE (engine.hasDesignToTake()) << "the restart takes what waits";
            EXPECT_NEAR (engine.liveEngine.currentNetwork.scope.bandParams[1].gain, gainOf (6.0), 1e-12);
            outputs[atRest ? 1 : 0] = runDsp (*dsp, part (12288, input.size()));
        }

        EXPECT_GT (largestDifference (outputs[0], std::vector<S_Sample> (outputs[0].size())), 0.01);
        EXPECT_EQ (largestDifference (outputs[0], outputs[1]), 0.0);
    }
}

TEST (DspReset, AnInstanceGivenAnothersDepartingOutputFadesItOutAsThatOneWouldAfterItsOwnRestart)
{
    // A host that replaces an instance while it plays: the new one is handed the old one's last
    // output and fades it out, sample for sample, as the old one would have after a restart.
    const auto noise = testenv::noiseSignal<S_Sample> (4096, 37);
    const std::vector<S_Sample> zeros (2048);
    const auto restartOnZeros = [&zeros] (EQDsp& dsp) {
        dsp.restartFromRest (false);
        dsp.fadeInFromSilence();
        return runDsp (dsp, zeros);
    };

    for (auto quality : { qualityFull, qualityLive })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);
        auto replaced = activeDsp (quality, 48000.0);
        runDsp (*replaced, noise);
        const auto left = replaced->departingOutput();

        auto successor = activeDsp (quality, 48000.0);
        ASSERT_TRUE (successor->takeDepartingOutput (left));
        const auto expected = restartOnZeros (*replaced);
        const auto got = restartOnZeros (*successor);
        EXPECT_NE (expected.front().left(), 0.0); // what played last is heard going
        EXPECT_EQ (largestDifference (got, expected), 0.0);

        // Prepared for another rate, the output does not fit; forgotten, the restart is silent.
        auto otherRate = activeDsp (quality, 96000.0);
        EXPECT_FALSE (otherRate->takeDepartingOutput (left));
        auto forgetting = activeDsp (quality, 48000.0);
        ASSERT_TRUE (forgetting->takeDepartingOutput (left));
        forgetting->forgetDepartingOutput();
        EXPECT_EQ (largestDifference (restartOnZeros (*forgetting), zeros), 0.0);
    }
}

TEST (DspReset, KeepsTheLearnAccumulatorAndInstallsAWaitingDesignAtOnce)
{
    auto dsp = activeDsp (qualityLive, 48000.0);
    dsp->channelMode = channelStereo;
    runDsp (*dsp, testenv::noiseSignal<S_Sample> (12000, 37), analyserFeedLearning);
    const uint32_t frames = dsp->stereoEngine().accumulatedFrames;
    ASSERT_GT (frames, 0u);
    const float sum = dsp->stereoEngine().learnAccumulator[10];

    auto& live = dsp->stereoEngine().liveEngine;
    live.setBand (1, 0, false, 0.05, gainOf (6.0)); // designed, not yet rebuilt
    dsp->reset();

    EXPECT_EQ (dsp->stereoEngine().accumulatedFrames, frames);
    EXPECT_EQ (dsp->stereoEngine().learnAccumulator[10], sum);

    // Current and previous slot both carry the new design; nothing waits and no fade runs.
    EXPECT_FALSE (live.ready);
    EXPECT_FALSE (live.dirty);
    EXPECT_TRUE (live.networkFade.restsAt (true));
    EXPECT_NEAR (live.currentNetwork.scope.bandParams[1].gain, gainOf (6.0), 1e-12);
    EXPECT_NEAR (live.previousNetwork.scope.bandParams[1].gain, gainOf (6.0), 1e-12);
    ASSERT_FALSE (live.currentKernel.isEmpty());
    EXPECT_EQ (live.previousKernel.length, live.currentKernel.length);
    EXPECT_TRUE (std::equal (live.currentKernel.coefficients.data(), live.currentKernel.coefficients.data() + live.currentKernel.length,
                             live.previousKernel.coefficients.data()));

    runDsp (*dsp, std::vector<S_Sample> (32));
    EXPECT_TRUE (live.networkFade.restsAt (true));
}

TEST (DspReset, TheFirstBlockAfterPreparationIsTheFullDesignInLive)
{
    // A freshly prepared path and one that has run its design for a while and was then reset
    // give the same output from the first frame: no fade in from an empty slot.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto used = activeDsp (qualityLive, rate);
        auto fresh = std::make_unique<EQDsp>();
        fresh->forEachEngine ([&] (auto& engine) { engine.quality = qualityLive; });
        fresh->forEachEngine ([] (auto& engine) { engine.bypassState = false; });
        fresh->prepare (rate);

        for (auto* dsp : { used.get(), fresh.get() })
        {
            dsp->channelMode = channelStereo;
            boostLows (dsp->stereoEngine());
            dsp->stereoEngine().liveEngine.setBand (2, 0, false, 8000.0 / rate, gainOf (-6.0));
        }

        used->refresh();
        runDsp (*used, testenv::noiseSignal<S_Sample> ((size_t) rate / 10, 40)); // past the cross-fade
        used->reset();
        fresh->reset();

        const auto input = testenv::noiseSignal<S_Sample> (2048, 41);
        const auto expected = runDsp (*used, input);
        const auto out = runDsp (*fresh, input);
        EXPECT_EQ (largestDifference (out, expected), 0.0);
        EXPECT_GT (largestDifference (out, input), 0.1); // the design is heard
    }
}

TEST (DspProcessing, AllocatesNothingInAnyModeOrQuality)
{
    const auto input = testenv::noiseSignal<S_Sample> (1024, 38);

    for (auto quality : { qualityFull, qualityEco, qualityLive })
    {
        for (double rate : { 48000.0, 96000.0 })
        {
            auto dsp = activeDsp (quality, rate);
            forEachEngine (*dsp, [] (auto& engine) { makeBusy (engine); });
            double peak = 0.0;

            testenv::ScopedAllocationCounter counter;

            // Each mode handed over to while the last hand-over still runs, as the processor
            // follows the mode before each block.
            for (auto mode : everyMode)
            {
                dsp->channelMode = mode;

                for (size_t start = 0; start < input.size(); start += 32)
                {
                    SampleBlock<S_Sample> block;
                    block.count = 32;
                    std::copy (input.begin() + (long) start, input.begin() + (long) start + 32, block.frames);
                    dsp->beginRoutingChange();
                    dsp->process (block, false, analyserFeedOutput, &peak);
                }
            }

            EXPECT_EQ (counter.count(), 0u) << "quality " << quality << " at " << rate;
            EXPECT_GT (peak, 0.0);
        }
    }
}

TEST (DspRouting, ModesThatShareMonoOneHandOverBetweenEnginesOfTheirOwn)
{
    // "Sum" to "Diff": the old routing runs on while the new one starts from rest on another
    // engine and another delay; mono #1's role moves to that engine.
    auto dsp = activeDsp (qualityFull, 48000.0);
    dsp->channelMode = channelSum;
    const auto input = testenv::noiseSignal<S_Sample> (4096, 42);
    runDsp (*dsp, input);

    const auto* sumEngine = &dsp->mono1();
    const auto* sumDelay = &dsp->unprocessedDelay();
    dsp->channelMode = channelDiff;
    EXPECT_TRUE (dsp->beginRoutingChange());
    EXPECT_TRUE (dsp->isHandingOver());
    EXPECT_NE (&dsp->mono1(), sumEngine);
    EXPECT_NE (&dsp->unprocessedDelay(), sumDelay);
    EXPECT_EQ (dsp->modeInUse(), channelDiff);

    // A third mode waits for the fade; the mode in use is still "Sum" until the fade has ended.
    // Past the latency and the least the new engines settle for, into the fade.
    runDsp (*dsp, std::vector<S_Sample> (input.begin(), input.begin() + 2304));
    dsp->channelMode = channelDualMono;
    EXPECT_FALSE (dsp->beginRoutingChange());
    runDsp (*dsp, input);
    EXPECT_FALSE (dsp->isHandingOver());
    EXPECT_EQ (dsp->modeInUse(), channelDiff);

    EXPECT_TRUE (dsp->beginRoutingChange());
    EXPECT_EQ (dsp->modeInUse(), channelDualMono);
    EXPECT_NE (&dsp->mono1(), &dsp->mono2());
}

TEST (DspRouting, AHandOverInLiveWaitsUntilTheNewEnginesDesignIsBuilt)
{
    const auto input = testenv::noiseSignal<S_Sample> (8192, 43);
    auto dsps = alikeDsps (qualityLive, 48000.0, channelStereo, input, 1024);
    auto &dsp = dsps.first, &reference = dsps.second;

    dsp->channelMode = channelMono;
    ASSERT_TRUE (dsp->beginRoutingChange());
    boostLows (dsp->mono1()); // designed and rebuilt
    dsp->mono1().liveEngine.setBand (1, 0, false, 0.02, gainOf (6.0)); // designed, not rebuilt

    // Until the rebuild, "Stereo" alone plays.
    const std::vector<S_Sample> waiting (input.begin() + 1024, input.begin() + 2048);
    EXPECT_EQ (largestDifference (runDsp (*dsp, waiting), runDsp (*reference, waiting)), 0.0);
    EXPECT_TRUE (dsp->isHandingOver());

    dsp->refresh();
    runDsp (*dsp, std::vector<S_Sample> (input.begin() + 2048, input.end()));
    EXPECT_FALSE (dsp->isHandingOver());
    EXPECT_NEAR (dsp->mono1().liveEngine.currentNetwork.scope.bandParams[1].gain, gainOf (6.0), 1e-12);
}

TEST (DspRouting, ALiveRoutingTakesItsDesignStartsAndWorksOutItsSettleTimeInBlocksOfTheirOwn)
{
    // Each about as costly as the new engines' first run: the design taken, the start from rest on
    // it, and how long it takes to settle (a +18 dB shelf at 30 Hz rings for longer than the least
    // the outputs settle for) each have a block before that run. A design that comes after the
    // start reaches the engines as it reaches engines that play, and holds nothing back: the
    // routing comes in on the one it started from, once that has settled, and the engines take
    // the later one over themselves once it is built.
    constexpr double rate = 48000.0;
    const auto input = testenv::noiseSignal<S_Sample> (32768, 46);
    const auto part = [&input] (size_t from, size_t to) { return slice (input, from, to); };
    const uint32_t least = SwitchFade::framesFor (EQDsp::settleSeconds, rate);

    for (const bool boostAfterTheStart : { false, true })
    {
        SCOPED_TRACE (boostAfterTheStart ? "the boost after the start" : "the boost with the first design");
        auto dsps = alikeDsps (qualityLive, rate, channelStereo, input, 1024);
        auto &dsp = dsps.first, &reference = dsps.second;
        size_t at = 1024;

        // Frames through both: true while only the old routing is heard.
        const auto oldAlone = [&] (size_t frames)
        {
            const bool alike = largestDifference (runDsp (*dsp, part (at, at + frames)), runDsp (*reference, part (at, at + frames))) == 0.0;
            at += frames;
            return alike;
        };

        // As the processor begins a routing change, and tells the end of its round of settings.
        dsp->channelMode = channelMono;
        ASSERT_TRUE (dsp->beginRoutingChange());
        ASSERT_TRUE (dsp->holdRoutingForSettings());
        dsp->newSetHasItsSettings();
        auto& engine = dsp->mono1();
        const auto boost = [&engine] { engine.liveEngine.setBand (0, 0, false, 30.0 / rate, gainOf (18.0)); };

        if (boostAfterTheStart)
            engine.liveEngine.setBand (1, 0, false, 0.02, gainOf (3.0));
        else
            boost();

        dsp->refresh();
        ASSERT_TRUE (engine.hasDesignToTake());

        EXPECT_TRUE (oldAlone (32));
        EXPECT_FALSE (engine.hasDesignToTake()) << "taken";
        EXPECT_FALSE (dsp->waitingEnginesStarted());

        EXPECT_TRUE (oldAlone (32));
        EXPECT_TRUE (dsp->waitingEnginesStarted());

        // Designed, not rebuilt yet: it holds nothing back.
        if (boostAfterTheStart)
            boost();

        EXPECT_TRUE (oldAlone (32)) << "the settle time";
        EXPECT_TRUE (dsp->waitingEnginesStarted()) << "not started again";
        const uint32_t settle = std::max (least, engine.framesToSettleFromRest());

        if (boostAfterTheStart)
            EXPECT_EQ (settle, least);
        else
            EXPECT_GT (settle, least + 1024);

        // Then the first run, unheard for the settling of the design started from (no latency in
        // "Live"), and the fade.
        const auto settling = (size_t) settle / 32 * 32;
        EXPECT_TRUE (oldAlone (settling));
        EXPECT_FALSE (oldAlone (2048));
        dsp->refresh();
        runDsp (*dsp, part (at, input.size()));
        EXPECT_FALSE (dsp->isHandingOver());
        EXPECT_NEAR (engine.liveEngine.currentNetwork.scope.bandParams[0].gain, gainOf (18.0), 1e-12);
    }
}

TEST (DspThreading, RefreshThreadRebuildsWhileTheAudioThreadProcessesAndDesigns)
{
    // The "eq" thread refreshes every millisecond; the audio thread designs a new band every few
    // blocks (as the parameter hand-over does at a block start), tries an inline refresh now and
    // then, and takes the rebuilds over.
    auto dsp = activeDsp (qualityLive, 48000.0);
    dsp->channelMode = channelDualMono;
    std::atomic<bool> stop { false };

    std::thread eq ([&] {
        while (! stop)
        {
            dsp->refresh();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto input = testenv::noiseSignal<S_Sample> (32 * 64, 39);
    double peak = 0.0;
    int takeOvers = 0;

    for (int k = 0; k < 3000; ++k)
    {
        if (k % 7 == 0)
        {
            dsp->mono1().liveEngine.setBand (1, 0, false, 0.01 + 0.0001 * (k % 50), gainOf ((k % 13) - 6.0));
            dsp->mono2().liveEngine.setTilt (true, tiltNormal, 0.02, gainOf ((k % 5) - 2.0));
        }

        if (k % 11 == 0)
            dsp->refresh (false);

        const bool wasFading = ! dsp->mono1().liveEngine.networkFade.restsAt (true);
        SampleBlock<S_Sample> block;
        block.count = 32;
        std::copy (input.begin() + (k % 64) * 32, input.begin() + (k % 64 + 1) * 32, block.frames);
        dsp->process (block, false, analyserFeedNothing, &peak);
        takeOvers += ! wasFading && dsp->mono1().liveEngine.networkFade.getPosition() == 32 ? 1 : 0;
    }

    stop = true;
    eq.join();

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (takeOvers, 10);
}

TEST (DspQualityChange, TheNewSetIsHeardOnceTheDesignsItStartsWithHaveSettled)
{
    // How long the new set takes to settle may be worked out a block before it first runs; a
    // design that reaches it after that (a low boost, which rings for longer than the least the
    // outputs settle for) is waited for all the same.
    constexpr double rate = 48000.0;
    const auto input = testenv::noiseSignal<S_Sample> (24576, 45);
    const auto part = [&input] (size_t from, size_t to) { return slice (input, from, to); };

    for (const bool boostAfterwards : { false, true })
    {
        SCOPED_TRACE (boostAfterwards ? "the boost after the settle time was worked out" : "the boost before");
        auto dsps = alikeDsps (qualityFull, rate, channelStereo, input, 1024);
        auto &dsp = dsps.first, &reference = dsps.second;
        dsp->offerEngineSet (EQDsp::makeEngineSet (qualityEco, rate, {}));
        ASSERT_TRUE (dsp->takeOfferedSet (false, true));
        const auto boost = [&dsp] { dsp->stereoEngine().setBand (0, 0, false, 30.0 / rate, gainOf (18.0)); };

        if (! boostAfterwards)
            boost();

        EXPECT_TRUE (dsp->workOutSettleTimeOfWaitingEngines());
        EXPECT_FALSE (dsp->workOutSettleTimeOfWaitingEngines()); // once a wait

        if (boostAfterwards)
            boost();

        dsp->newSetHasItsSettings();
        const uint32_t settle = dsp->stereoEngine().framesToSettleFromRest();
        ASSERT_GT (settle, SwitchFade::framesFor (EQDsp::settleSeconds, rate) + 1024);

        // The old set alone for the new one's latency and the boost's settling, then the fade.
        const size_t settling = (size_t) dsp->getLatency() + settle;
        EXPECT_EQ (largestDifference (runDsp (*dsp, part (1024, 1024 + settling)), runDsp (*reference, part (1024, 1024 + settling))), 0.0);
        EXPECT_GT (largestDifference (runDsp (*dsp, part (1024 + settling, input.size())), runDsp (*reference, part (1024 + settling, input.size()))), 0.01);
    }
}

TEST (DspQualityChange, TheOldSetIsHeardUntilTheNewOneHasSettledAndOneHandOverRunsAtATime)
{
    constexpr double rate = 48000.0;
    const auto input = testenv::noiseSignal<S_Sample> (16384, 44);
    const auto part = [&input] (size_t from, size_t to) { return slice (input, from, to); };
    auto dsps = alikeDsps (qualityFull, rate, channelSum, input, 1024);
    auto &dsp = dsps.first, &reference = dsps.second;
    dsp->stereoEngine().learnAccumulator.assign (dsp->stereoEngine().learnAccumulator.size(), 0.5f);
    dsp->stereoEngine().accumulatedFrames = 3;

    // A set of another rate than the last preparation's is dropped; one taken during a routing
    // hand-over waits for its end.
    dsp->offerEngineSet (EQDsp::makeEngineSet (qualityEco, 96000.0, {}));
    EXPECT_FALSE (dsp->hasOfferedSet());
    dsp->offerEngineSet (EQDsp::makeEngineSet (qualityEco, rate, {}));
    EXPECT_EQ (dsp->qualityAsked(), qualityEco);
    dsp->channelMode = channelDiff;
    ASSERT_TRUE (dsp->beginRoutingChange());
    EXPECT_FALSE (dsp->takeOfferedSet (false, true));
    dsp->channelMode = channelSum;
    dsp->beginRoutingChange();
    runDsp (*dsp, part (1024, 8192));
    runDsp (*reference, part (1024, 8192));
    ASSERT_FALSE (dsp->isHandingOver());

    ASSERT_TRUE (dsp->takeOfferedSet (false, true));
    EXPECT_EQ (dsp->qualityInUse(), qualityEco);
    EXPECT_EQ (dsp->mono1().quality, qualityEco);
    EXPECT_EQ (dsp->stereoEngine().accumulatedFrames, 3u);
    EXPECT_EQ (dsp->stereoEngine().learnAccumulator.front(), 0.5f);

    // Until the processor has applied the settings, the old set alone plays.
    EXPECT_TRUE (dsp->isWaitingForSettings());
    EXPECT_EQ (largestDifference (runDsp (*dsp, part (8192, 8192 + 512)), runDsp (*reference, part (8192, 8192 + 512))), 0.0);
    dsp->newSetHasItsSettings();
    EXPECT_FALSE (dsp->isWaitingForSettings());

    // Heard: the old set alone for the new one's latency and the settling time, then the fade.
    const auto settling = (size_t) dsp->getLatency() + SwitchFade::framesFor (EQDsp::settleSeconds, rate);
    EXPECT_EQ (largestDifference (runDsp (*dsp, part (8704, 8704 + settling)), runDsp (*reference, part (8704, 8704 + settling))), 0.0);
    EXPECT_TRUE (dsp->isChangingQuality());

    // Meanwhile a routing change waits, and so does another set: after the hand-over, until the
    // set heard last has been freed.
    dsp->channelMode = channelMono;
    EXPECT_FALSE (dsp->beginRoutingChange());
    EXPECT_EQ (dsp->modeInUse(), channelSum);
    dsp->offerEngineSet (EQDsp::makeEngineSet (qualityLive, rate, {}));
    EXPECT_FALSE (dsp->takeOfferedSet (false, true));

    runDsp (*dsp, part (8704 + settling, input.size()));
    EXPECT_FALSE (dsp->isChangingQuality());
    EXPECT_FALSE (dsp->takeOfferedSet (false, true));
    dsp->releaseRetiredSet();
    EXPECT_TRUE (dsp->takeOfferedSet (false, true));
    EXPECT_EQ (dsp->qualityInUse(), qualityLive);
}
