/*
 * Checks the engine that pairs a digital filter network with a correction kernel, so that together
 * they follow the analog prototypes. A design is changed under the design mutex and marks the
 * engine dirty; rebuild turns it into a pending network and kernel and sets ready; the audio side
 * then moves the pending pair into the current slot. The tests cover the sizes chosen by prepare,
 * the accuracy of the kernel, the floor for very small responses, the locks each step may wait
 * for, and the absence of allocations once running. Helpers stand in for the setters and the audio
 * thread.
 */
#include "dsp/design/LiveEngine.h"

#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using testenv::pi;

using testenv::decibels;
// Decibels to amplitude: 20 dB gives 10, and -144 dB gives about 6.3e-8.
double linear (double db) { return std::pow (10.0, db / 20.0); }

/** A band as the "Live" band setter designs it: from 0.39 of the rate up, the band is left to the
    correction kernel. Mid band: type 0 bell, 1 narrow bell; high band: type 0 shelf, 1 bell. */
template <typename T>
void liveBand (EQFilterNetwork<T>& network, int band, int type, double hz, double gainDb)
{
    const double f = hz / network.sampleRate;
    network.designBand (band, type, false, f, linear (gainDb));

    // Only the enable bit is cleared, and only after the design. The prototype stays in the
    // target, so the kernel sees a difference to make up: 20 kHz at 48 kHz is 0.417 and goes to
    // the kernel, 8 kHz is 0.167 and stays digital.
    if (f >= 0.39)
        network.bandEnableMask &= ~(1u << band);
}

/** The "Live" low-pass: designed, then produced by the kernel alone. */
template <typename T>
void liveLowPass (EQFilterNetwork<T>& network, int mode, double hz)
{
    network.designLowPass (true, mode, hz / network.sampleRate);
    // The analog side stays on, so the low-pass remains in the target curve and is missing only
    // from the digital one.
    network.lpDigitalOn = false;
}

/** What a "Live" setter does: a design under the design mutex, then dirty. */
template <typename T, typename Design>
void designLive (LiveEngine<T>& live, Design&& design)
{
    RecursiveMutex::ScopedLock lock (live.designMutex);
    design (live.designNetwork);
    // Set after the design, so that a rebuild prompted by the flag finds the finished change.
    live.dirty = true;
}

/** What the audio thread does at a block boundary when a rebuild is ready. */
template <typename T>
bool takeOver (LiveEngine<T>& live)
{
    if (! live.ready)
        return false;

    // The audio thread must not wait: if a rebuild holds the mutex, this call gives up and a later
    // one tries again. ready is read again under the lock, since it may have changed after the
    // first look.
    RecursiveMutex::ScopedTryLock lock (live.handoverMutex);
    if (! lock.isLocked() || ! live.ready)
        return false;

    // The running pair has to be saved before the pending one overwrites it, because the fade
    // needs both. ready is cleared last, still under the lock, so each install is taken over once.
    live.previousNetwork.copyFrom (live.currentNetwork);
    live.previousKernel.copyFrom (live.currentKernel);
    live.currentNetwork.copyFrom (live.pendingNetwork);
    live.currentKernel.copyFrom (live.pendingKernel);
    live.networkFade.restart();
    live.ready = false;
    return true;
}

// Returns a copy of the taps in use, without the zero padding behind length, so it can be compared
// after the kernel has been rebuilt.
template <typename T>
std::vector<double> tapsOf (const KernelBuffer<T>& kernel)
{
    return std::vector<double> (kernel.coefficients.data(), kernel.coefficients.data() + kernel.length);
}

/** The largest distance in dB, over log-spaced frequencies from 20 Hz to upTo, between the network
    run digitally and followed by the kernel, and the network's analog prototypes. */
template <typename T>
double correctedDeviationDb (const EQFilterNetwork<T>& network, const KernelBuffer<T>& kernel, double upTo)
{
    const double rate = network.sampleRate;
    const int points = 2000;
    std::vector<double> frequencies (points);
    // Dividing by points - 1.0 keeps the fraction in floating point and lands the last point
    // exactly on upTo's end of the range.
    for (int i = 0; i < points; ++i)
        frequencies[(size_t) i] = 20.0 * std::pow (upTo / 20.0, i / (points - 1.0));

    FrequencyGrid grid;
    grid.build (frequencies, rate);
    std::vector<Complex> digital (grid.size()), analog (grid.size());
    // The last argument picks the curve: false gives the digital sections, true the analog
    // prototypes of the same network.
    network.computeResponse (grid, digital, nullptr, true, false);
    network.computeResponse (grid, analog, nullptr, true, true);

    double worst = 0.0;
    for (size_t i = 0; i < grid.size(); ++i)
    {
        // The kernel's response is summed directly from its taps, independent of the engine's FFT.
        // Only magnitudes are compared below, so the phase of the kernel plays no part in the
        // result.
        Complex k {};
        for (uint32_t n = 0; n < kernel.length; ++n)
            k += kernel.coefficients[n] * std::polar (1.0, -2.0 * pi * frequencies[i] / rate * n);

        worst = std::max (worst, std::abs (decibels (std::abs (digital[i] * k)) - decibels (std::abs (analog[i]))));
    }
    return worst;
}

// The engine comes back prepared but not yet rebuilt, so it is still dirty and its pending kernel
// has not been made.
template <typename T>
std::unique_ptr<LiveEngine<T>> preparedEngine (double rate)
{
    auto live = std::make_unique<LiveEngine<T>>();
    live->prepare (rate);
    return live;
}
} // namespace

template <typename T>
class LiveEngineOnEachSampleType : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (LiveEngineOnEachSampleType, SampleTypeList);

TEST (LiveEnginePreparation, SizesFollowTheHostRate)
{
    struct Case
    {
        double rate;
        uint32_t factor, fftSize, fadeLength;
    };

    // The factor changes at 50 kHz and 100 kHz, tested on both sides. The fade lasts 20 ms, 960
    // samples at 48 kHz. The FFT spans 6 ms at 48 kHz and its multiples (288 samples) and slightly
    // less at 44.1 kHz (256). Rows with fftSize 0 check only what depends on the factor.
    const Case cases[] = {
        { 32000.0, 4, 192, 640 },   { 44100.0, 4, 256, 882 },    { 48000.0, 4, 288, 960 },
        { 88200.0, 2, 512, 1764 },  { 96000.0, 2, 576, 1920 },   { 176400.0, 1, 1024, 3528 },
        { 192000.0, 1, 1152, 3840 }, { 49999.0, 4, 0, 0 }, { 50000.0, 2, 0, 0 },
        { 99999.0, 2, 0, 0 },        { 100000.0, 1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto live = preparedEngine<double> (c.rate);
        EXPECT_EQ (live->factor, c.factor);

        for (auto* network : { &live->currentNetwork, &live->designNetwork, &live->pendingNetwork })
        {
            EXPECT_EQ (network->sampleRate, c.rate);
            EXPECT_EQ (network->stageOversampling, c.factor);
            EXPECT_EQ (network->baseRateDivisor, 1u);
        }

        EXPECT_TRUE (live->dirty);
        EXPECT_TRUE (live->networkFade.restsAt (true));

        if (c.fftSize == 0)
            continue;

        EXPECT_EQ (live->networkFade.getLength(), c.fadeLength);
        EXPECT_EQ (live->fftSetup.getSize(), (int) c.fftSize);
        EXPECT_EQ (live->halfFftSize, c.fftSize / 2);
        EXPECT_EQ (live->fftInput.size(), (size_t) c.fftSize);
        EXPECT_EQ (live->fftOutput.size(), (size_t) c.fftSize);
        EXPECT_EQ (live->fftWork.size(), (size_t) c.fftSize);

        // Grid from 0 Hz to half the rate, one bin apart.
        ASSERT_EQ (live->kernelGrid.size(), (size_t) c.fftSize / 2 + 1);
        EXPECT_EQ (live->kernelGrid.omega.front(), 0.0);
        EXPECT_NEAR (live->kernelGrid.omega[1], 2.0 * pi * c.rate / c.fftSize, 1e-9);
        EXPECT_EQ (live->kernelGrid.z.back(), Complex (-1.0, 0.0));
    }
}

TEST (LiveEnginePreparation, SecondPreparationAtTheSameRateChangesNothing)
{
    auto live = preparedEngine<S_Sample> (48000.0);
    live->rebuild();
    ASSERT_FALSE (live->dirty);

    live->prepare (48000.0);
    // The sizes stay, but the engine is dirty again although the rebuild had cleared the flag, so
    // the next rebuild does its work anew.
    EXPECT_TRUE (live->dirty);
    EXPECT_EQ (live->halfFftSize, 144u);
    EXPECT_EQ (live->networkFade.getLength(), 960u);
    EXPECT_EQ (live->factor, 4u);
}

TEST (LiveEnginePreparation, UnpreparedEngineDoesNotRebuild)
{
    LiveEngine<double> live;
    live.dirty = true;
    live.rebuild();
    // The flag must stay set: clearing it here would lose the change, as no later rebuild would
    // know of it.
    EXPECT_TRUE (live.dirty);
    EXPECT_FALSE (live.ready);
    EXPECT_TRUE (live.pendingKernel.isEmpty());
}

TYPED_TEST (LiveEngineOnEachSampleType, AllOffNetworkGivesAUnitImpulse)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto live = preparedEngine<TypeParam> (rate);
        live->rebuild();

        EXPECT_FALSE (live->dirty);
        EXPECT_TRUE (live->ready);
        ASSERT_GE (live->pendingKernel.length, 1u);
        // With all filters off the digital and the analog curve are both 1, and a constant ratio
        // of 1 is a single tap of 1 at time zero.
        EXPECT_NEAR (live->pendingKernel.coefficients[0], 1.0, 1e-12);
        for (uint32_t i = 1; i < live->pendingKernel.length; ++i)
            EXPECT_NEAR (live->pendingKernel.coefficients[i], 0.0, 1e-12);

        // The history has half the FFT size however many taps remain. As KernelBuffer::copyFrom
        // keeps a running history only at equal history lengths, this lets one kernel replace
        // another without a restart from silence.
        EXPECT_EQ (live->pendingKernel.historyLength, live->halfFftSize);
        EXPECT_EQ (live->pendingKernel.position, live->halfFftSize);
        EXPECT_TRUE (live->designKernel.isEmpty());
    }
}

TYPED_TEST (LiveEngineOnEachSampleType, CorrectedResponseFollowsTheAnalogPrototypes)
{
    // +9 dB bell at 8 kHz and +6 dB high shelf at 12 kHz at 48 kHz under every built-in model: the
    // digital sections alone are off by decibels near the top, the kernel brings them back within
    // 0.1 dB up to 20 kHz.
    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
    {
        auto live = preparedEngine<TypeParam> (48000.0);
        designLive (*live, [model] (EQFilterNetwork<TypeParam>& n)
        {
            // The model has to be set before the bands, since they are designed with the model in
            // force at that moment.
            n.model = model;
            liveBand (n, 1, 0, 8000.0, 9.0);
            liveBand (n, 2, 0, 12000.0, 6.0);
        });
        live->rebuild();

        // A single tap of 1 leaves the network as it is, so the same measurement gives the error
        // without correction.
        KernelBuffer<TypeParam> unity;
        const double one = 1.0;
        unity.setTaps (&one, 1, 1);
        const double uncorrected = correctedDeviationDb (live->pendingNetwork, unity, 20000.0);
        const double corrected = correctedDeviationDb (live->pendingNetwork, live->pendingKernel, 20000.0);
        std::printf ("model %d, bell +9 dB 8 kHz, shelf +6 dB 12 kHz at 48 kHz: %.3f dB uncorrected, %.4f dB corrected, %u taps\n",
                     model,
                     uncorrected,
                     corrected,
                     live->pendingKernel.length);

        // Makes sure there is an error worth correcting; otherwise the second check could pass
        // with a kernel that does nothing.
        EXPECT_GT (uncorrected, 0.5) << model;
        EXPECT_LT (corrected, 0.1) << model;
    }
}

TYPED_TEST (LiveEngineOnEachSampleType, KernelAloneCarriesWhatTheDigitalNetworkLeavesOut)
{
    // A bell at 20 kHz (0.417 of 48 kHz) and the low-pass stay out of the digital network; the
    // kernel makes them.
    struct Case
    {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*design) (EQFilterNetwork<TypeParam>&);
    };

    const Case cases[] = {
        { "bell +6 dB at 20 kHz", [] (EQFilterNetwork<TypeParam>& n) { liveBand (n, 2, 1, 20000.0, 6.0); } },
        { "smooth low-pass at 10 kHz", [] (EQFilterNetwork<TypeParam>& n) { liveLowPass (n, lowPassSmooth, 10000.0); } },
        { "steep low-pass at 15 kHz", [] (EQFilterNetwork<TypeParam>& n) { liveLowPass (n, lowPassSteep, 15000.0); } },
    };

    for (const auto& c : cases)
    {
        auto live = preparedEngine<TypeParam> (48000.0);
        designLive (*live, c.design);
        live->rebuild();

        const double corrected = correctedDeviationDb (live->pendingNetwork, live->pendingKernel, 20000.0);
        std::printf ("%s (kernel only) at 48 kHz: %.4f dB, %u taps\n", c.name, corrected, live->pendingKernel.length);
        EXPECT_LT (corrected, 0.1) << c.name;
    }
}

TYPED_TEST (LiveEngineOnEachSampleType, ResponsesAreFlooredAt144Decibels)
{
    auto live = preparedEngine<TypeParam> (48000.0);
    const double floorGain = linear (-144.0);

    // Analog far below the floor, digital at 0 dB: the ratio is the floor itself, and no tap
    // reaches -100 dB, so the kernel keeps all N taps.
    designLive (*live, [] (EQFilterNetwork<TypeParam>& n)
    {
        // The prototype is written directly, past designBand: a gain of 1e-12 is -240 dB. The
        // enable mask is untouched, so the digital side stays at 0 dB and the ratio is 6.3e-8
        // rather than 1e-12.
        n.bandAnalog[0].num0 = 1e-12;
        n.bandAnalogMask = 1u;
    });
    live->rebuild();
    EXPECT_EQ (live->pendingKernel.length, live->halfFftSize);
    EXPECT_NEAR (live->pendingKernel.coefficients[0] / floorGain, 1.0, 1e-9);

    // Both below the floor: a ratio of 1.
    designLive (*live, [] (EQFilterNetwork<TypeParam>& n)
    {
        // The prototype from the first step is still in place. With the digital section at -240 dB
        // as well, both sides are raised to the same floor and the kernel shrinks to one tap.
        n.bandSections.sections[0].setGain (1e-12);
        n.bandEnableMask = 1u;
    });
    live->rebuild();
    EXPECT_EQ (live->pendingKernel.length, 1u);
    EXPECT_NEAR (live->pendingKernel.coefficients[0], 1.0, 1e-12);
}

TYPED_TEST (LiveEngineOnEachSampleType, RebuildWithoutChangeTakesNoLockAndInstallsNothing)
{
    auto live = preparedEngine<TypeParam> (44100.0);
    live->rebuild();
    ASSERT_TRUE (live->ready);
    // Cleared by hand, so that a new install would be visible as ready turning true again.
    live->ready = false;
    const auto taps = tapsOf (live->pendingKernel);

    // Another thread holds every lock the rebuild could take; the rebuild must still return.
    std::promise<void> locked, release;
    // The locks must be held by another thread, since the mutexes are recursive and would let
    // their own holder in again. The promise tells the test when all three are taken.
    auto holder = std::thread ([&]
    {
        RecursiveMutex::ScopedLock a (live->rebuildMutex), b (live->designMutex), c (live->handoverMutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    auto done = std::async (std::launch::async, [&] { live->rebuild(); });
    // A limited wait turns a blocked rebuild into a failed check instead of a hang. The locks are
    // released before the checks, because the future from std::async waits for its task when it is
    // destroyed.
    const bool returned = done.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    release.set_value();
    holder.join();

    EXPECT_TRUE (returned);
    EXPECT_FALSE (live->ready);
    EXPECT_EQ (tapsOf (live->pendingKernel), taps);
}

TYPED_TEST (LiveEngineOnEachSampleType, TryRebuildSkipsWhileAnotherRebuildRuns)
{
    auto live = preparedEngine<TypeParam> (48000.0);

    std::promise<void> locked, release;
    auto holder = std::thread ([&]
    {
        RecursiveMutex::ScopedLock lock (live->rebuildMutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    // While the rebuild mutex is taken the call returns false and leaves dirty set, so the change
    // is still there for the next attempt.
    EXPECT_FALSE (live->tryRebuild());
    EXPECT_TRUE (live->dirty);
    EXPECT_FALSE (live->ready);

    release.set_value();
    holder.join();

    EXPECT_TRUE (live->tryRebuild());
    EXPECT_FALSE (live->dirty);
    EXPECT_TRUE (live->ready);
    // True means that nothing is left waiting, not that a kernel was built by this call.
    EXPECT_TRUE (live->tryRebuild()); // nothing left to do
}

TYPED_TEST (LiveEngineOnEachSampleType, RebuildTakesTheStoredValuesAsSnapshot)
{
    auto live = preparedEngine<TypeParam> (48000.0);
    {
        RecursiveMutex::ScopedLock lock (live->designMutex);
        // The values go straight into stored, without a setter, so the design network does not
        // know them. Finding them in the snapshot proves that rebuild copies stored itself. The
        // fields are off, type, frequency as a fraction of the rate, and gain.
        live->stored.bands[1] = { false, 1, 0.1, 2.0 };
        live->stored.model = eqModelCustom;
        live->stored.expression = "filter(band, unity())";
        live->stored.lagOn = true;
        live->dirty = true;
    }
    live->rebuild();

    EXPECT_FALSE (live->snapshot.bands[1].off);
    EXPECT_EQ (live->snapshot.bands[1].gain, 2.0);
    EXPECT_EQ (live->snapshot.model, (int32_t) eqModelCustom);
    EXPECT_EQ (live->snapshot.expression, juce::String ("filter(band, unity())"));
    EXPECT_TRUE (live->snapshot.lagOn);
}

TYPED_TEST (LiveEngineOnEachSampleType, OnlyTheNewerOfTwoInstallsIsTakenOver)
{
    auto live = preparedEngine<TypeParam> (48000.0);
    designLive (*live, [] (EQFilterNetwork<TypeParam>& n) { liveBand (n, 1, 0, 8000.0, 9.0); });
    live->rebuild();
    designLive (*live, [] (EQFilterNetwork<TypeParam>& n) { liveBand (n, 1, 1, 3000.0, -6.0); });
    // Nothing was taken over in between, so this rebuild replaces the first pending pair.
    live->rebuild();

    // The second design built alone, for comparison.
    auto reference = preparedEngine<TypeParam> (48000.0);
    designLive (*reference, [] (EQFilterNetwork<TypeParam>& n) { liveBand (n, 1, 1, 3000.0, -6.0); });
    reference->rebuild();

    ASSERT_TRUE (takeOver (*live));
    EXPECT_FALSE (takeOver (*live)); // nothing further waits
    // Exact equality holds because both engines go through the same calculation; any trace of the
    // first design, even a rounding difference, would fail here.
    EXPECT_EQ (tapsOf (live->currentKernel), tapsOf (reference->pendingKernel));
    EXPECT_EQ (live->currentNetwork.bandSections.sections[1].b0, reference->pendingNetwork.bandSections.sections[1].b0);
    EXPECT_EQ (live->currentKernel.historyLength, 144u);
}

TYPED_TEST (LiveEngineOnEachSampleType, RebuildAndTakeOverAllocateNothingAfterPreparation)
{
    for (double rate : { 48000.0, 192000.0 })
    {
        auto live = preparedEngine<TypeParam> (rate);
        designLive (*live, [] (EQFilterNetwork<TypeParam>& n)
        {
            liveBand (n, 0, 0, 200.0, 4.0);
            n.autoGainOn = true;
        });
        // A text is stored before counting so that the snapshot has a string to copy. juce::String
        // shares its text between copies, so the copy itself needs no memory.
        live->stored.expression = "a text";

        // Two rounds are counted: the first fills slots not used before, the second replaces a
        // pair that is already running.
        testenv::ScopedAllocationCounter counter;
        live->rebuild();
        takeOver (*live);
        designLive (*live, [] (EQFilterNetwork<TypeParam>& n) { liveBand (n, 2, 0, 12000.0, 6.0); });
        live->rebuild();
        takeOver (*live);
        EXPECT_EQ (counter.count(), 0u) << rate;
    }
}

TYPED_TEST (LiveEngineOnEachSampleType, OvertakingHandOversAndRampStepsAllocateNothing)
{
    // A band switched on, another while that hand-over is heard (the running mix goes on beside
    // the new design), then a ramp's step, each taken over by the audio thread's blocks.
    auto live = preparedEngine<TypeParam> (48000.0);
    SampleBlock<TypeParam> block;
    block.count = 32;
    const auto play = [&] {
        // The block is filled again each time, because process writes its output into it.
        for (int i = 0; i < block.count; ++i)
            block[i] = TypeParam (0.1 * std::sin (0.3 * i));

        live->process (block);
    };

    live->setBand (0, 0, false, 200.0 / 48000.0, linear (6.0));
    live->rebuild();

    play();

    // The fade may not move with the first block, so blocks are played until it does. The limit of
    // 200 blocks, 6400 samples, keeps a fade that never starts from looping for ever; the
    // assertion below then fails.
    for (int b = 0; b < 200 && live->networkFade.getPosition() == 0; ++b)
        play();

    ASSERT_GT (live->networkFade.getPosition(), 0u);
    ASSERT_FALSE (live->networkFade.restsAt (true));

    testenv::ScopedAllocationCounter counter;
    // The second band arrives while the first fade is under way, which is what makes the older mix
    // keep running. Counting starts here, so the first hand-over is left out.
    live->setBand (1, 0, false, 1000.0 / 48000.0, linear (9.0));
    live->rebuild();
    play();
    EXPECT_TRUE (live->olderRuns);

    // From 9.0 to 9.2 dB on the same band: a small step as a moving control makes it, while the
    // earlier hand-over is still recent.
    live->setBand (1, 0, false, 1000.0 / 48000.0, linear (9.2));
    live->rebuild();
    play();
    EXPECT_FALSE (live->ready);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (LiveEngineSampleTypes, MonoAndStereoEnginesBuildTheSameKernel)
{
    auto mono = preparedEngine<double> (44100.0);
    auto stereo = preparedEngine<S_Sample> (44100.0);
    designLive (*mono, [] (EQFilterNetwork<double>& n) { liveBand (n, 1, 0, 8000.0, 9.0); });
    designLive (*stereo, [] (EQFilterNetwork<S_Sample>& n) { liveBand (n, 1, 0, 8000.0, 9.0); });
    mono->rebuild();
    stereo->rebuild();
    // The kernel depends only on the design, not on the number of channels, so the taps must be
    // equal to the last bit.
    EXPECT_EQ (tapsOf (mono->pendingKernel), tapsOf (stereo->pendingKernel));
}

TEST (LiveEngineConcurrency, DesignsRebuildsAndTakeOversRunTogether)
{
    // The "eq" thread rebuilds in a loop while the "audio" thread designs, takes over and now and
    // then rebuilds inline; in the end the running slot holds the last design's kernel.
    auto live = preparedEngine<S_Sample> (48000.0);
    std::atomic<bool> stop { false };

    auto eqThread = std::thread ([&]
    {
        while (! stop)
        {
            live->rebuild();
            std::this_thread::yield();
        }
    });

    double gainDb = 0.0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
    {
        // The gain walks from -12 to +12 dB in 1 dB steps. It is kept outside the loop because the
        // reference engine needs the last value.
        gainDb = -12.0 + (i % 25);
        designLive (*live, [gainDb] (EQFilterNetwork<S_Sample>& n) { liveBand (n, 1, 0, 9000.0, gainDb); });
        takeOver (*live);
        if (i % 7 == 0)
            live->tryRebuild();
    }

    stop = true;
    eqThread.join();
    // The loop may have stopped before its last design was rebuilt or taken over. If it was, these
    // two calls find nothing to do, so their results are not checked; either way the current slot
    // ends with the last design.
    live->rebuild();
    takeOver (*live);

    auto reference = preparedEngine<S_Sample> (48000.0);
    designLive (*reference, [gainDb] (EQFilterNetwork<S_Sample>& n) { liveBand (n, 1, 0, 9000.0, gainDb); });
    reference->rebuild();
    EXPECT_EQ (tapsOf (live->currentKernel), tapsOf (reference->pendingKernel));
}
