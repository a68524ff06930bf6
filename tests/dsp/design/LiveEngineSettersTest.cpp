#include "DesignProbes.h"

#include "dsp/design/FilterDesign.h"
#include "dsp/design/LiveEngine.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The probes by their plain names in this file only, not in files batched after it.
namespace liveEngineSettersTest
{
using namespace probe;

namespace
{
template <typename T = double>
std::unique_ptr<LiveEngine<T>> liveAt (double rate)
{
    auto live = std::make_unique<LiveEngine<T>>();
    live->prepare (rate);
    live->rebuild();
    return live;
}
} // namespace

TEST (LiveSetters, BandsFromPointThreeNineOfTheRateAreLeftToTheKernel)
{
    struct Case
    {
        int band, type;
        bool off;
        double f;
        bool enabled, inTarget, identity;
    };

    const Case cases[] = {
        { 2, 1, false, 0.38, true, true, false },  // a bell below the limit: processed
        { 2, 1, false, 0.39, false, true, false }, // at the limit: the kernel realises it
        { 1, 0, false, 0.45, false, true, false },
        { 2, 0, false, 0.40, false, true, true },  // a high shelf there has no effect at all
        { 0, 0, true, 0.45, false, false, true }, // off: out of both (its section never designed)
    };

    for (const auto& c : cases)
    {
        auto live = liveAt (48000.0);
        live->dirty = false;
        live->setBand (c.band, c.type, c.off, c.f, gainOf (6.0));

        const auto& n = live->designNetwork;
        const uint32_t bit = 1u << c.band;
        EXPECT_EQ ((n.bandEnableMask & bit) != 0, c.enabled) << c.band << " at " << c.f;
        EXPECT_EQ ((n.bandAnalogMask & bit) != 0, c.inTarget) << c.band << " at " << c.f;
        EXPECT_EQ ((n.bandIdentityMask & bit) != 0, c.identity) << c.band << " at " << c.f;
        EXPECT_EQ (live->stored.bands[c.band].off, c.off);
        EXPECT_EQ (live->stored.bands[c.band].type, c.type);
        EXPECT_EQ (live->stored.bands[c.band].frequency, c.f);
        EXPECT_EQ (live->stored.bands[c.band].gain, gainOf (6.0));
        EXPECT_TRUE (live->dirty);
    }

    // The high shelf above the limit is absent from the target curve as well.
    auto live = liveAt (48000.0);
    live->setBand (2, 0, false, 0.40, gainOf (6.0));
    EXPECT_NEAR (db (response (live->designNetwork, 20000.0, true)), 0.0, 1e-12);
}

TEST (LiveSetters, TheLowPassReachesTheAudioThroughTheKernelOnly)
{
    auto live = liveAt (48000.0);
    live->setLowPass (true, lowPassSteep, 0.2);
    EXPECT_TRUE (live->designNetwork.lpAnalogOn);
    EXPECT_FALSE (live->designNetwork.lpDigitalOn);
    EXPECT_EQ (live->stored.lowPassMode, lowPassSteep);
    EXPECT_EQ (live->stored.lowPassFrequency, 0.2);

    live->setLowPass (false, lowPassSteep, 0.2);
    EXPECT_FALSE (live->designNetwork.lpAnalogOn);
    EXPECT_FALSE (live->designNetwork.lpDigitalOn);

    live->setHighPass (true, highPassBump, 0.001);
    live->setTilt (true, tiltVShape, 0.02, gainOf (3.0));
    EXPECT_FALSE (live->designNetwork.hpOff);
    EXPECT_TRUE (live->designNetwork.tiltOn);
    EXPECT_TRUE (live->stored.highPassOn && live->stored.tiltOn);
    EXPECT_EQ (live->stored.tiltType, tiltVShape);
    EXPECT_EQ (live->stored.tiltGain, gainOf (3.0));
}

TEST (LiveSetters, ModelChangeRedesignsTheStoredBands)
{
    auto live = liveAt (48000.0);
    live->setBand (0, 0, false, 0.002, gainOf (6.0));
    live->setBand (1, 0, false, 0.45, 2.0);

    // A custom model applies to every band. Its bands keep their sections wherever they are set:
    // the filters of a text need not lie near the band's frequency, and the kernel cannot draw a
    // narrow one.
    // The bands are designed again before the design is next read.
    live->setModelExpression (eqModelAmerican, "filter(band, peak(gain, 1, freq))");
    live->designWaitingBands();
    EXPECT_EQ (live->designNetwork.model, eqModelCustom);
    EXPECT_EQ (live->stored.expression, "filter(band, peak(gain, 1, freq))");

    BiquadCoefficients bell;
    AnalogSection prototype;
    designPeak (bell, prototype, 2.0, 1.0, 0.45, 48000.0);
    EXPECT_EQ (live->designNetwork.bandSections.sections[1].b1, bell.b1);
    EXPECT_EQ (live->designNetwork.bandEnableMask, 3u);
    EXPECT_TRUE (live->takeExpressionError().isEmpty());

    // A text that does not parse: the built-in model designs the bands, its error waits.
    live->setModelExpression (eqModelBritish, "peak(");
    live->designWaitingBands();
    EXPECT_EQ (live->designNetwork.model, eqModelBritish);
    EXPECT_EQ (live->stored.model, eqModelBritish);

    auto british = network (48000.0);
    british->model = eqModelBritish;
    british->designBand (0, 0, false, 0.002, gainOf (6.0));
    EXPECT_EQ (live->designNetwork.bandSections.sections[0].b0, british->bandSections.sections[0].b0);
    EXPECT_TRUE (live->takeExpressionError().startsWith ("parse error: "));
    EXPECT_TRUE (live->takeExpressionError().isEmpty());

    // The rebuild carries model, text and the compiled expression on.
    live->setModelExpression (eqModelGerman, "filter(band, unity())");
    live->rebuild();
    EXPECT_EQ (live->snapshot.model, eqModelGerman);
    EXPECT_EQ (live->snapshot.expression, "filter(band, unity())");
    EXPECT_EQ (live->pendingNetwork.model, eqModelCustom);
    EXPECT_EQ (live->pendingNetwork.scope.expression, live->designNetwork.scope.expression);
}

TEST (LiveSetters, ACustomFilterMadeAtOrAboveHalfTheRateIsLeftToTheKernel)
{
    // At 44.1 kHz these are constants: the high-pass a 0 that would silence what its prototype
    // passes below half the rate, the low-pass and the bell the identity, which both evaluations
    // would leave out. Each passes the signal and keeps its prototype in the target (and in the
    // curves shown); a filter below half the rate keeps its section.
    struct Case
    {
        const char* text;
        bool leftToKernel;
    };

    const Case cases[] = {
        { "filter(band, biquad(1, 0, 0, 1, 1.41, 1, 40000))", true },
        { "filter(band, biquad(0, 0, 1, 1, 1.41, 1, 30000))", true },
        { "filter(band, peak(10, 1, 25000))", true },
        { "filter(band, highshelf(10, 0.7, 20000))", true }, // its section is the identity from 0.39 on
        { "filter(band, biquad(1, 0, 0, 1, 1.41, 1, 20000))", false },
        { "filter(band, biquad(0, 0, 0, 0, 0, 1, 30000))", false }, // nothing passes, whatever the rate
    };

    for (const auto& c : cases)
    {
        auto live = liveAt (44100.0);
        live->setBand (1, 0, false, 1000.0 / 44100.0, 1.0);
        live->setModelExpression (eqModelAmerican, c.text);
        EXPECT_TRUE (live->takeExpressionError().isEmpty()) << c.text;

        const auto& n = live->designNetwork;
        const auto& section = n.bandSections.sections[1];
        EXPECT_EQ (section.isIdentity(), c.leftToKernel) << c.text;
        EXPECT_EQ ((n.bandPrototypeOnlyMask & 2u) != 0, c.leftToKernel) << c.text;
        EXPECT_EQ ((n.bandIdentityMask & 2u) != 0, false) << c.text;
        EXPECT_EQ ((n.bandEnableMask & 2u) != 0, true) << c.text;
    }
}

TEST (LiveSetters, ABandSetAfterTheModelIsDesignedWithItsNewValuesOnly)
{
    // The text passes the band's 0 dB (+59.9 dB) and refuses its +6 dB (+65.9 dB): set with the
    // model before the next read, the +6 dB is refused and the band keeps its British 0 dB bell,
    // as "Full" and "Eco" do; the text never installs its filter at the value the band left.
    auto live = liveAt (48000.0);
    live->setModelExpression (eqModelBritish, {});
    live->setBand (1, 0, false, 0.02, 1.0);
    live->rebuild();

    live->setModelExpression (eqModelAmerican, "filter(band, peak(988.55 * gain, 0.7, freq))");
    live->setBand (1, 0, false, 0.02, gainOf (6.0));
    live->rebuild();
    auto british = network (48000.0);
    british->model = eqModelBritish;
    british->designBand (1, 0, false, 0.02, 1.0);
    const auto& kept = live->pendingNetwork.bandSections.sections[1];
    EXPECT_EQ (kept.b0, british->bandSections.sections[1].b0);
    EXPECT_EQ (kept.b1, british->bandSections.sections[1].b1);
    EXPECT_EQ (kept.minusA1, british->bandSections.sections[1].minusA1);
    EXPECT_TRUE (live->takeExpressionError().isNotEmpty());
}

TEST (LiveSetters, LagSwitchRedesignsTheLowBand)
{
    auto live = liveAt (48000.0);
    live->setBand (0, 0, false, 0.002, gainOf (6.0));
    EXPECT_TRUE (live->designNetwork.lagInactive);

    live->setLagOn (true);
    live->designWaitingBands();
    EXPECT_TRUE (live->stored.lagOn);
    EXPECT_TRUE (live->designNetwork.lagOn);
    EXPECT_FALSE (live->designNetwork.lagInactive);
    EXPECT_FALSE (live->designNetwork.lagSections.sections[0].isIdentity());
}

TEST (LiveSetters, SettersOnTheAudioThreadAllocateNothing)
{
    auto check = [] (auto live)
    {
        const juce::String model ("filter(band, peak(gain, if(typeBell, 1, 0.7), freq)) + nothing");
        live->setModelExpression (eqModelAmerican, model);

        testenv::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
        {
            const double g = gainOf (i - 5.0);
            live->setBand (i % 3, 1, false, 0.01 * (i + 1), g);
            live->setHighPass (true, i % 2, 0.001);
            live->setLowPass (true, i % 2, 0.3);
            live->setTilt (true, i % 2, 0.02, g);
            live->setLagOn (i % 2 == 0);
        }
        live->setModelExpression (eqModelAmerican, model); // the same text is not compiled again
        EXPECT_EQ (counter.count(), 0u);
    };

    check (liveAt<double> (44100.0));
    check (liveAt<S_Sample> (96000.0));
}

TEST (LiveSetters, SettersRebuildsAndTakeOversRunTogether)
{
    // Design lock, then the scope's lock, on the setting thread; the design lock alone for the
    // snapshot on the "eq" thread; the hand-over lock on the audio thread. Nothing may deadlock,
    // and the last rebuild carries the last values.
    auto live = liveAt<S_Sample> (48000.0);
    std::atomic<bool> stop { false };

    std::thread eq ([&]
    {
        while (! stop)
            live->rebuild();
    });

    std::thread audio ([&]
    {
        while (! stop)
        {
            RecursiveMutex::ScopedTryLock handingOver (live->handoverMutex);
            if (handingOver.isLocked() && live->ready)
            {
                live->previousNetwork.copyFrom (live->currentNetwork);
                live->currentNetwork.copyFrom (live->pendingNetwork);
                live->ready = false;
            }
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        live->setBand (i % 3, 1, false, 0.001 * (i % 50 + 1), gainOf ((i % 13) - 6.0));
        live->setTilt (true, 0, 0.02, gainOf ((i % 5) - 2.0));

        if (i % 50 == 0)
            live->setModelExpression (eqModelAmerican, i % 100 == 0 ? "filter(band, peak(gain, 1, freq))" : "");

        (void) live->takeExpressionError();
    }

    stop = true;
    eq.join();
    audio.join();

    live->rebuild();
    EXPECT_FALSE (live->dirty);
    EXPECT_EQ (live->snapshot.bands[2].frequency, live->stored.bands[2].frequency);
    EXPECT_EQ (live->snapshot.tiltGain, live->stored.tiltGain);
    EXPECT_EQ (live->pendingNetwork.model, live->designNetwork.model);
}
} // namespace liveEngineSettersTest
