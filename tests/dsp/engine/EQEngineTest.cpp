/*
 * Drives an EQEngine directly through its setters, prepare and process, and compares its internal
 * state with hand-computed numbers or with a second calculation. The setter tests follow a setting
 * into either the main network or the "Live" path, depending on the quality. The preparation tests
 * check what prepare derives from quality and host rate, and what survives a second call. The last
 * test mixes random settings with audio and measures the auto-gain factor afresh after each step.
 * Quality is a plain member that prepare reads, so the tests assign it before calling prepare.
 */
#include "dsp/engine/EQEngine.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using testenv::gainOf;

/** An engine prepared for a quality at a host rate, where it runs at the given factor. */
template <typename T = double>
std::unique_ptr<EQEngine<T>> engineAt (QualityMode quality, double hostRate, uint32_t factor)
{
    // Quality has to be set before prepare, which picks the oversampling factor from it. The
    // factor is checked with EXPECT because gtest's ASSERT macros return without a value and do
    // not compile in a function that returns one.
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->prepare (hostRate);
    EXPECT_EQ (engine->factor, factor);
    return engine;
}
} // namespace

TEST (EngineSetters, FiltersAreDesignedAtTheProcessingRate)
{
    // The tilt at 650 Hz of a 44.1 kHz host, oversampled four times, is designed at 650/176400.
    auto engine = engineAt (qualityFull, 44100.0, 4);
    // Setters take frequencies as a fraction of the host rate, and the engine rescales them by its
    // factor: (650 / 44100) / 4 = 650 / 176400.
    engine->setTilt (true, tiltNormal, 650.0 / 44100.0, gainOf (3.0));
    engine->setHighPass (true, highPassNormal, 30.0 / 44100.0);
    engine->setLowPass (true, lowPassSteep, 12000.0 / 44100.0);

    // The reference is a network of its own, designed directly at 176400 Hz, so it shows what the
    // engine must reach without going through the engine's rescaling.
    EQFilterNetwork<double> reference;
    reference.prepare (4, 1, 176400.0);
    reference.designTilt (true, tiltNormal, 650.0 / 176400.0, gainOf (3.0));
    reference.designHighPass (true, highPassNormal, 30.0 / 176400.0);
    reference.designLowPass (true, lowPassSteep, 12000.0 / 176400.0);

    // Exact equality is a fair demand here: scaling by four, a power of two, does not round, so
    // both designs start from the same double.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ (engine->mainNetwork.tiltSections.sections[k].b1, reference.tiltSections.sections[k].b1);

    EXPECT_EQ (engine->mainNetwork.hpThirdOrder.secondOrder.minusA1, reference.hpThirdOrder.secondOrder.minusA1);
    EXPECT_EQ (engine->mainNetwork.lpThirdOrder.minusA3, reference.lpThirdOrder.minusA3);
    EXPECT_TRUE (engine->mainNetwork.lpDigitalOn); // processed digitally outside "Live"
    EXPECT_TRUE (engine->responseCurvesOutOfDate && engine->learnCurveOutOfDate);
    EXPECT_FALSE (engine->liveEngine.stored.tiltOn); // the "Live" path is not touched
}

TEST (EngineSetters, LiveQualityDesignsIntoTheLivePath)
{
    auto engine = std::make_unique<EQEngine<S_Sample>>();
    // This engine is never prepared; the setters choose their path from the quality member alone.
    engine->quality = qualityLive;
    // Cleared first, so that finding it set at the end proves the setters raised it.
    engine->liveEngine.dirty = false;

    engine->setLowPass (true, lowPassSmooth, 0.1);
    engine->setHighPass (true, highPassBump, 0.001);
    engine->setTilt (true, tiltVShape, 0.015, gainOf (-2.0));

    const auto& design = engine->liveEngine.designNetwork;
    // The reverse of the oversampled case: in "Live" the low pass is flagged as analog and its
    // digital form stays off.
    EXPECT_TRUE (design.lpAnalogOn);
    EXPECT_FALSE (design.lpDigitalOn);
    EXPECT_FALSE (design.hpOff);
    EXPECT_TRUE (design.tiltOn);
    // The stored frequency is the host-rate fraction exactly as passed in, with no rescaling by a
    // factor.
    EXPECT_EQ (engine->liveEngine.stored.lowPassFrequency, 0.1);
    EXPECT_EQ (engine->liveEngine.stored.tiltFrequency, 0.015);
    EXPECT_TRUE (engine->liveEngine.dirty);
    EXPECT_FALSE (engine->mainNetwork.lpAnalogOn || engine->mainNetwork.tiltOn);
    EXPECT_TRUE (engine->responseCurvesOutOfDate && engine->learnCurveOutOfDate);
}

TEST (EngineSetters, ExpressionErrorIsFetchedOnceFromTheNetworkInUse)
{
    auto engine = engineAt (qualityFull, 48000.0, 4);
    // The text does not parse, so the network keeps the built-in model passed along with it, and
    // the parser's message waits to be fetched.
    engine->setModel (eqModelAmerican, "foo(");
    EXPECT_EQ (engine->mainNetwork.model, eqModelAmerican);
    EXPECT_EQ (engine->takeExpressionError(), "parse error: Expected parameters after \"foo (\"");
    // Taking the error also clears it, so a second call returns an empty string.
    EXPECT_TRUE (engine->takeExpressionError().isEmpty());

    // A text that compiles is compiled once: the network that plays shares the design's program.
    engine->setModel (eqModelAmerican, "filter(0, peak(999, 0.1, 1000))");
    EXPECT_EQ (engine->mainNetwork.model, eqModelCustom);
    EXPECT_EQ (engine->mainNetwork.scope.expression, engine->mainDesign.scope.expression);
    EXPECT_TRUE (engine->takeExpressionError().isEmpty());

    // Both networks are now given a faulty expression. With "Live" selected, only the live
    // engine's message may come out, and the one about "bar(" must not follow on the second call.
    engine->quality = qualityLive;
    engine->mainNetwork.selectModel (eqModelAmerican, "bar(");
    engine->liveEngine.setModelExpression (eqModelAmerican, "filter(band, unity()) + oops");
    engine->liveEngine.setBand (0, 0, false, 0.01, 2.0);
    EXPECT_EQ (engine->takeExpressionError(), "oops: symbol not found");
    EXPECT_TRUE (engine->takeExpressionError().isEmpty());
}

TEST (EngineSetters, SettersAllocateNothing)
{
    // Built and prepared before the counter exists, since creating the engine itself allocates;
    // from the counter on, only the setters and their arguments run.
    auto engine = engineAt<S_Sample> (qualityEco, 48000.0, 4);
    testenv::ScopedAllocationCounter counter;

    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        // Switching the member without preparing again sends the same three setters through the
        // main network twice and then through the "Live" path.
        engine->quality = quality;
        engine->setHighPass (true, highPassNormal, 0.001);
        engine->setLowPass (true, lowPassSteep, 0.2);
        engine->setTilt (true, tiltNormal, 0.015, gainOf (2.0));
    }

    EXPECT_EQ (counter.count(), 0u);
}

//==================================================================================================
namespace
{
// One row of expectations: the quality and host rate to prepare with, then the values the engine
// must report. Latency is also the expected length of the dry and base delays.
struct PreparationCase
{
    QualityMode quality;
    double rate;
    uint32_t factor, latency, alignment;
};

template <typename T>
void expectPreparedAs (const PreparationCase& c)
{
    // The checks below are shared by all rows, so the trace is what tells which quality and rate
    // failed.
    SCOPED_TRACE (testing::Message() << "quality " << c.quality << " at " << c.rate << " Hz");
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = c.quality;
    engine->prepare (c.rate);

    EXPECT_EQ (engine->sampleRate, c.rate);
    EXPECT_EQ (engine->factor, c.factor);
    EXPECT_EQ (engine->latency, c.latency);
    EXPECT_EQ (engine->alignmentDelay.getLength(), c.alignment);
    EXPECT_EQ (engine->dryDelay.getLength(), c.latency);
    EXPECT_EQ (engine->baseDelay.getLength(), c.latency);
    EXPECT_EQ (engine->analyser.getSampleRate(), c.rate);

    if (c.quality == qualityLive)
    {
        EXPECT_EQ (engine->liveEngine.currentNetwork.sampleRate, c.rate);
        // The live network fade lasts 20 ms, rounded up to whole samples: 0.02 x 48000 = 960.
        EXPECT_EQ (engine->liveEngine.networkFade.getLength(), (uint32_t) std::ceil (0.02 * c.rate));
        EXPECT_EQ (engine->mainNetwork.sampleRate, 44100.0); // left as it was
    }
    else
    {
        EXPECT_EQ (engine->mainNetwork.sampleRate, c.factor * c.rate);
        EXPECT_EQ (engine->mainNetwork.ecoMode, c.quality == qualityEco);
        EXPECT_EQ (engine->mainNetwork.baseRateDivisor, c.factor);
    }

    // The curve grids at the processing rate: the display list is the analyser's.
    const auto& curves = engine->curves;
    // Asserted rather than expected, because entry 200 is read below and a shorter grid would be
    // indexed out of range.
    ASSERT_EQ (curves.displayGrid.size(), 400u);
    ASSERT_EQ (curves.learnGrid.size(), 63u);
    EXPECT_EQ (curves.displayFrequencies, engine->analyser.getDisplayFrequencies());
    EXPECT_EQ (curves.learnFrequencies, engine->analyser.getLearnFrequencies());
    const double f = curves.displayFrequencies[200];
    // Each grid point is the unit delay on the unit circle, exp(-j 2 pi f / rate), at the
    // processing rate. With factor 4 at 48 kHz, 1000 Hz gives -2 pi x 1000 / 192000, about -0.0327
    // radians.
    const double angle = -2.0 * 3.141592653589793 * f / (c.factor * c.rate);
    EXPECT_NEAR (curves.displayGrid.z[200].real(), std::cos (angle), 1e-12);
    EXPECT_NEAR (curves.displayGrid.z[200].imag(), std::sin (angle), 1e-12);

    // One power spectrum per channel.
    const size_t bins = (size_t) engine->analyser.getFftSize() / 2 + 1;
    EXPECT_EQ (engine->getLearnBinsPerChannel(), bins);
    EXPECT_EQ (engine->learnAccumulator.size(), bins * SampleTraits<T>::numChannels);
}
} // namespace

TEST (EnginePreparation, FactorLatencyAndDelaysFollowQualityAndRate)
{
    // Columns are quality, rate, factor, latency and alignment. Outside "Live" the factor is 4
    // below 50 kHz, 2 from there to just below 100 kHz, and 1 from 100 kHz up; the rows at 49999,
    // 50000, 99999 and 100000 pin both edges.
    const PreparationCase cases[] = {
        { qualityFull, 44100.0, 4, 183, 0 },  { qualityFull, 48000.0, 4, 183, 0 },
        { qualityFull, 49999.0, 4, 183, 0 },  { qualityFull, 50000.0, 2, 171, 74 },
        { qualityFull, 88200.0, 2, 171, 74 }, { qualityFull, 96000.0, 2, 171, 74 },
        { qualityFull, 99999.0, 2, 171, 74 }, { qualityFull, 100000.0, 1, 0, 0 },
        { qualityFull, 176400.0, 1, 0, 0 },   { qualityFull, 192000.0, 1, 0, 0 },
        { qualityEco, 44100.0, 4, 16, 0 },    { qualityEco, 48000.0, 4, 16, 0 },
        { qualityEco, 50000.0, 2, 16, 0 },    { qualityEco, 96000.0, 2, 16, 0 },
        { qualityEco, 100000.0, 1, 0, 0 },    { qualityEco, 192000.0, 1, 0, 0 },
        { qualityLive, 44100.0, 1, 0, 0 },    { qualityLive, 48000.0, 1, 0, 0 },
        { qualityLive, 96000.0, 1, 0, 0 },    { qualityLive, 192000.0, 1, 0, 0 },
    };

    for (const auto& c : cases)
        expectPreparedAs<double> (c);

    // A smaller selection for the other sample type: full quality at each factor, one eco row and
    // one live row. The rows are picked by index, so inserting one into the table shifts this
    // choice.
    for (const auto& c : { cases[1], cases[5], cases[9], cases[11], cases[18] })
        expectPreparedAs<S_Sample> (c);
}

TEST (EnginePreparation, BypassRampLastsThirtySixMillisecondsAndRestsAtItsState)
{
    // Before any prepare the engine is bypassed, with a ramp of 1600 samples standing at 0.
    EQEngine<double> engine;
    EXPECT_EQ (engine.bypassFade.getLength(), 1600u);
    EXPECT_EQ (engine.bypassFade.getPosition(), 0u);
    EXPECT_TRUE (engine.bypassState);

    // 36 ms in samples: 0.036 x 44100 = 1587.6 becomes 1588, while 48000 and 96000 give the whole
    // numbers 1728 and 3456.
    for (auto [rate, length] : { std::pair { 44100.0, 1588u }, { 48000.0, 1728u }, { 96000.0, 3456u } })
    {
        engine.bypassState = true;
        // The fade is deliberately advanced by 17 samples, so that the position found after
        // prepare must come from bypassState and not from where the fade happened to be.
        engine.bypassFade.restAt (false);
        engine.bypassFade.advance (17, true);
        engine.prepare (rate);
        EXPECT_EQ (engine.bypassFade.getLength(), length);
        EXPECT_EQ (engine.bypassFade.getPosition(), 0u); // fully bypassed

        engine.bypassState = false;
        engine.bypassFade.restAt (false);
        engine.bypassFade.advance (17, true);
        engine.prepare (rate);
        EXPECT_EQ (engine.bypassFade.getPosition(), length); // fully active: preparation starts no fade
        EXPECT_FALSE (engine.bypassState);
    }
}

TEST (EnginePreparation, PreparingAgainAtTheSameRateKeepsTheDelayLines)
{
    EQEngine<double> engine;
    engine.prepare (48000.0);

    // Values start at 1, so the first sample can be told apart from the zeros of an empty delay
    // line.
    std::vector<double> input (100);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (double) i + 1.0;

    auto fed = input;
    engine.dryDelay.process (fed.data(), (int) fed.size());
    const uint32_t position = engine.dryDelay.getPosition();

    engine.prepare (48000.0);
    EXPECT_EQ (engine.dryDelay.getPosition(), position);

    // 83 more samples bring the first one out, unchanged.
    std::vector<double> more (84, 0.0);
    // The delay is 183 samples long and 100 have gone in, so the first input appears at index 183
    // - 100 = 83 of this block, which is why it holds 84.
    engine.dryDelay.process (more.data(), (int) more.size());
    EXPECT_EQ (more[83], 1.0);
}

TEST (EnginePreparation, LearnAccumulatorKeepsItsSumsOnlyAtTheSameFrameSize)
{
    EQEngine<S_Sample> engine;
    engine.prepare (44100.0);
    // Any recognisable value in any bin will do; 2.5 is exact in a float, so it can be compared
    // for equality.
    engine.learnAccumulator[3] = 2.5f;
    engine.accumulatedFrames = 4;

    engine.quality = qualityEco; // a change of quality: same rate, same frames
    engine.prepare (44100.0);
    EXPECT_EQ (engine.learnAccumulator[3], 2.5f);
    EXPECT_EQ (engine.accumulatedFrames, 4u);

    engine.prepare (96000.0); // other bins: the sums are dropped
    // The sample type used here carries two channels, hence two spectra. The frame count has to
    // fall to zero together with the sums it belongs to.
    EXPECT_EQ (engine.learnAccumulator.size(), 2 * engine.getLearnBinsPerChannel());
    EXPECT_EQ (engine.learnAccumulator[3], 0.0f);
    EXPECT_EQ (engine.accumulatedFrames, 0u);
}

TEST (EnginePreparation, RateThatIsNotFiniteAndPositivePreparesAt44100)
{
    for (double rate : { std::nan (""), (double) INFINITY, -48000.0, 0.0 })
    {
        // A new engine for each rate, so no result can be left over from the previous one.
        EQEngine<double> engine;
        engine.prepare (rate);
        EXPECT_EQ (engine.sampleRate, 44100.0);
        EXPECT_EQ (engine.factor, 4u);
        EXPECT_EQ (engine.latency, 183u);
        // A fresh engine's ramp is 1600 samples long, so 1588 shows that prepare ran in full at
        // 44100 and did not just return early.
        EXPECT_EQ (engine.bypassFade.getLength(), 1588u);
    }
}

TEST (EnginePreparation, OversamplingFiltersAreDesignedAtConstruction)
{
    // No prepare call here: every length below must already be right after construction.
    EQEngine<S_Sample> engine;
    EXPECT_EQ (engine.x2Interpolator.getNumTaps(), 345u);
    EXPECT_EQ (engine.x2Decimator.fir.getNumPolyphaseTaps(), 172u);
    EXPECT_EQ (engine.x2Decimator.evenPhaseDelay.getLength(), 85u);
    // In a half-band filter every second tap but the centre is zero, so one phase is a pure delay.
    // For 47 taps the other phase has 24, and the centre, at index 23, gives a delay of (23 - 1) /
    // 2 = 11.
    EXPECT_EQ (engine.shortX2Decimator.fir.getNumPolyphaseTaps(), 24u);
    EXPECT_EQ (engine.shortX2Decimator.evenPhaseDelay.getLength(), 11u);
    EXPECT_NEAR (engine.x2Interpolator.centreTap, 1.0, 1e-8); // 0.5 x gain 2
    EXPECT_EQ (engine.x4Upsampler.longStage.getNumTaps(), 345u);
    EXPECT_EQ (engine.x4Downsampler.shortStage.fir.getNumTaps(), 47u);
    EXPECT_EQ (engine.ecoX2Decimator.kernel.length, 64u);
    EXPECT_EQ (engine.ecoX2Decimator.step, 2u);
    EXPECT_EQ (engine.ecoX4Decimator.kernel.length, 128u);
    EXPECT_EQ (engine.ecoX4Decimator.kernel.historyLength, 129u);

    // The "Live" path holds a kernel from the start.
    EXPECT_TRUE (engine.liveEngine.ready);
    EXPECT_FALSE (engine.liveEngine.pendingKernel.isEmpty());
    EXPECT_EQ (engine.outputGain, 1.0);
    EXPECT_FALSE (engine.forcedBypass);
}

namespace
{
/** 1 / the C-weighted RMS of the network's bands and tilt as they stand, measured afresh. */
template <typename T>
double measuredAfresh (const EQFilterNetwork<T>& n)
{
    // Both responses are computed, but only the one taken before the high and low pass is weighed,
    // so those filters do not affect the measure.
    std::vector<Complex> whole (n.responseGrid.size()), beforeFilters (n.responseGrid.size());
    n.computeResponse (n.responseGrid, whole, &beforeFilters, true, n.analogResponse);
    return 1.0 / n.cWeighting.weightedRms (beforeFilters.data());
}

/** Whether the network's auto-gain factor is the measure of the bands and tilt it holds, bit for
    bit, wherever it holds one (auto gain on, no measure left for later). */
template <typename T>
::testing::AssertionResult holdsItsOwnMeasure (const EQFilterNetwork<T>& n)
{
    // In these states the factor may rightly differ from the current design, so there is nothing
    // to compare and the check passes.
    if (! n.autoGainOn || n.responseHeld || n.deferResponseUpdate)
        return ::testing::AssertionSuccess();

    const double afresh = measuredAfresh (n);

    // Compared without a tolerance: a factor kept from a slightly different design could be close
    // enough to slip through one.
    if (n.autoGainFactor == afresh)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "factor " << n.autoGainFactor << " where the design measures " << afresh;
}
} // namespace

// A measure is taken again only when what it reads has changed, and the network that plays takes
// the design record's where the two read the same: whatever the order of designs, fades, waiting
// designs and custom models that install into other bands, the factor must be the measure of the
// design held.
TEST (EngineAutoGain, EveryNetworksFactorIsTheMeasureOfTheDesignItHolds)
{
    struct Case
    {
        QualityMode quality;
        double rate;
        uint32_t factor;
    };

    const Case cases[] = { { qualityFull, 44100.0, 4 }, { qualityEco, 96000.0, 2 }, { qualityFull, 192000.0, 1 }, { qualityEco, 48000.0, 4 } };
    // One filter goes to the band being designed and the other always to band 2, so moving any
    // band can change what band 2 holds.
    const char* const custom = "filter(band, peak(gain, 0.7, freq)) + filter(2, peak(gain, 1.4, 3000))";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << " at " << c.rate << " Hz");
        auto engine = engineAt (c.quality, c.rate, c.factor);
        engine->bypassState = false;
        // Auto gain starts switched on; while it is off, the check passes without comparing
        // anything.
        engine->setAutoGain (true);
        // The fixed seed repeats the same sequence on every run of the same build, so a failing
        // step can be reached again.
        juce::Random random (97);
        // Spreads frequencies evenly over octaves, as a fraction of the host rate: a draw of 0.5
        // between 30 and 15000 Hz gives their geometric mean, about 671 Hz.
        const auto frequency = [&] (double low, double high) { return low * std::pow (high / low, random.nextDouble()) / c.rate; };
        // One draw in five is exactly 0 dB, which a continuous range would practically never hit;
        // the others lie between -12 and +12 dB.
        const auto decibels = [&] { return random.nextInt (5) == 0 ? 0.0 : 24.0 * random.nextDouble() - 12.0; };
        unsigned seed = 1;

        for (int step = 0; step < 600; ++step)
        {
            // Actions 0 to 3 move a band and 4 to 7 change one other setting each. Action 8
            // toggles auto gain one time in six; otherwise it plays audio, as 9 to 11 do.
            const int action = random.nextInt (12);
            SCOPED_TRACE (testing::Message() << "step " << step << ", action " << action);

            if (action <= 3)
            {
                const int band = random.nextInt (3);
                engine->setBand (band, random.nextInt (2), random.nextInt (8) == 0, frequency (30.0, 15000.0), gainOf (decibels()));
            }
            else if (action == 4)
                engine->setTilt (random.nextBool(), random.nextInt (2), frequency (200.0, 3000.0), gainOf (decibels()));
            else if (action == 5)
                engine->setHighPass (random.nextBool(), random.nextInt (2), frequency (20.0, 400.0));
            else if (action == 6)
                engine->setLowPass (random.nextBool(), random.nextInt (2), frequency (2000.0, 20000.0));
            else if (action == 7)
            {
                engine->setModel (random.nextInt (5), random.nextInt (3) == 0 ? custom : "");
                // A custom text that failed to compile would fall back to a built-in model, and
                // the run would no longer cover custom ones.
                ASSERT_TRUE (engine->takeExpressionError().isEmpty());
            }
            else if (action == 8 && random.nextInt (6) == 0)
                engine->setAutoGain (! engine->mainDesign.autoGainOn);
            else
            {
                // Fades run on, and designs that waited for them are taken.
                for (int b = random.nextInt (40); b >= 0; --b)
                {
                    auto block = noiseBlock<double> (seed++);
                    engine->process (block, false, analyserFeedNothing);
                }
            }

            // Checked after every step, for the design record and for the network that plays,
            // which may still be behind it. The assertion stops at the first mismatch, so the
            // trace names the action that caused it.
            ASSERT_TRUE (holdsItsOwnMeasure (engine->mainDesign));
            ASSERT_TRUE (holdsItsOwnMeasure (engine->mainNetwork));
        }
    }
}
