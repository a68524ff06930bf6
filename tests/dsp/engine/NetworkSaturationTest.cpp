/*
 * Tests the saturation of an EQ filter network, from its shaping functions up to whole chains of
 * stages. Helpers prepare and reset a network, set its saturation fields and feed it a signal
 * block by block; histories, fades and meters live in the network and carry on from one block to
 * the next. The sound is judged by fitting tones to the later part of the output, while exact
 * comparisons between two networks check mono against stereo, fades and copied state. The EQ
 * saturation works on a boost difference handed over by the band stage, so its tests either run
 * the chain in order or supply that difference themselves.
 */
#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SectionProcessing.h"

#include "EngineTestBlocks.h"
#include "dsp/design/DesignProbes.h"
#include "support/AllocationCounter.h"
#include "support/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The drive is 1.995 x 10^(dB / 20), so 6 dB gives about 3.98.
const double defaultDrive = NetworkSaturation<double>::driveForDecibels (6.0); // the default

using testenv::Signal;

/** A network at rest with the given output model and drive, its stages at rate. */
template <typename T>
std::unique_ptr<EQFilterNetwork<T>> saturationNetwork (int model, double rate = 48000.0, double drive = defaultDrive)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (1, 1, rate);
    // The reset comes after prepare, so the histories start from the rest state; the model and the
    // drive are then set on a network at rest.
    network->reset();
    network->saturation.outputModel = model;
    network->saturation.outputDrive = drive;
    return network;
}

template <typename T>
Signal<T> outStage (EQFilterNetwork<T>& network, const Signal<T>& input, int blockSize = 32)
{
    // State stays in the network between calls, so a second call continues the same stream. The
    // meter test below relies on this.
    return runInBlocks<T> (input, blockSize, [&network] (SampleBlock<T>& b, size_t) { network.processOutStage (b); });
}

using testenv::decibels;

/** What remains of y once its best-fitting tone at hz is taken out, as an RMS over the second half. */
double residualAfterTone (const Signal<double>& y, double hz, double rate)
{
    const auto tone = measureTone (y, hz, rate);
    double sum = 0.0;
    size_t n = 0;

    // i counts from the start of the signal, not of its second half, so that the phase of the
    // fitted tone agrees with the lag that measureTone found. The first half is left out to let
    // filters and envelopes settle.
    for (size_t i = y.size() / 2; i < y.size(); ++i, ++n)
    {
        const double fit = tone.amplitude * std::sin (2.0 * probe::pi * hz * (double) i / rate - tone.lag);
        sum += (y[i] - fit) * (y[i] - fit);
    }

    return std::sqrt (sum / (double) n);
}

// The models that change the signal. saturationLinear is left out because it must leave blocks and
// state alone, which has its own test.
const int everyModel[] = { saturationSilky,   saturationMellow, saturationDeep,  saturationExcited,
                           saturationToasted, saturationFunky,  saturationSeven };
} // namespace

//==================================================================================================
// Shaping functions

TEST (SaturationFunctions, PolynomialAndSoftGainHaveTheirFixedPoints)
{
    // The curve is not symmetric: the two values add up to -0.016, so it has an even part of
    // -0.008 at 1. That even part is what gives second harmonics.
    EXPECT_NEAR (saturationPolynomial (1.0), 0.92194, 1e-5);
    EXPECT_NEAR (saturationPolynomial (-1.0), -0.93794, 1e-5);
    // For tiny inputs the curve is a straight line of slope 1.04365, or 20 log10 (1.04365) =
    // 0.3711 dB. The tests of "Excited" and of the EQ saturation below build on this number.
    EXPECT_NEAR (saturationPolynomial (1e-12) / 1e-12, 1.043653138515045, 1e-12);
    // Inputs are clamped before the curve is evaluated, at slightly different limits on the two
    // sides, so the output holds still beyond them.
    EXPECT_EQ (saturationPolynomial (5.0), saturationPolynomial (1.925547073273503));
    EXPECT_EQ (saturationPolynomial (-5.0), saturationPolynomial (-1.927384823613229));

    // softGain is tanh (x) / x, a factor to multiply the signal by. Near 0 it must reach its limit
    // of 1 rather than 0 / 0, and at 10 it has dropped to about a tenth.
    EXPECT_NEAR (softGain (1.0), 0.7615941559557649, 2e-12); // tanh (1), to the approximation's accuracy
    EXPECT_NEAR (softGain (1e-18), 1.0, 1e-15);
    EXPECT_LT (softGain (10.0), 0.11);

    EXPECT_DOUBLE_EQ (NetworkSaturation<double>::driveForDecibels (0.0), 1.995);
    EXPECT_NEAR (NetworkSaturation<double>::driveForDecibels (6.0), 3.98, 0.005);
    EXPECT_NEAR (NetworkSaturation<double>::driveForDecibels (18.0), 15.85, 0.005);

    // The stereo overload must treat each channel as the scalar function does, to the bit.
    const auto stereo = saturationPolynomial (S_Sample (0.7, -1.3));
    EXPECT_EQ (stereo.left(), saturationPolynomial (0.7));
    EXPECT_EQ (stereo.right(), saturationPolynomial (-1.3));
}

TEST (SaturationFunctions, TanhKeepsItsValuesAndStaysFiniteFarBelowZero)
{
    for (const double x : { -20.0, -1.0, -0.3, 0.0, 1e-9, 0.5, 3.0, 400.0 })
    {
        const double t = std::exp (-2.0 * x);
        // Compared exactly with the plain formula, so guarding against overflow must not alter a
        // single bit where the formula works.
        EXPECT_EQ (overflowSafeTanh (x), (1.0 - t) / (1.0 + t)) << x;
        EXPECT_NEAR (overflowSafeTanh (x), std::tanh (x), 1e-15) << x;
    }

    // From about x = -354.9 down, exp (-2x) exceeds the largest double: at -355 it is exp (710),
    // which is infinite. The plain formula would then be infinity over infinity, a NaN, where the
    // true limit is -1.
    for (const double x : { -355.0, -400.0, -1e6, -1e300 })
        EXPECT_EQ (overflowSafeTanh (x), -1.0) << x;
}

//==================================================================================================
// Output stage

template <typename T>
class OutputStageOnEachSampleType : public ::testing::Test
{
};

using SaturationSampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (OutputStageOnEachSampleType, SaturationSampleTypes);

TYPED_TEST (OutputStageOnEachSampleType, LinearAndUnknownModelsLeaveBlockAndStateUntouched)
{
    for (const int model : { 0, -1, 8, 1000 })
    {
        auto network = saturationNetwork<TypeParam> (model);
        // A value that no processing put there: if the stage wrote to the meter at all, even to
        // clear it, the check below would fail.
        network->saturation.outputStageMeter[0] = 0.25;
        const auto input = noiseBlock<TypeParam> (1);
        auto block = input;
        network->processOutStage (block);

        EXPECT_TRUE (sameFrames (block, input)) << model;
        EXPECT_EQ (network->saturation.outputStageMeter[0], 0.25);
        // The detector's history is still zero although noise went through, so no model ran in the
        // background.
        EXPECT_TRUE (network->saturation.silkyDetector.x1 == TypeParam());
    }
}

TYPED_TEST (OutputStageOnEachSampleType, FunkyOnSilenceStaysSilent)
{
    auto prepared = saturationNetwork<TypeParam> (saturationFunky);
    auto fresh = std::make_unique<EQFilterNetwork<TypeParam>>(); // never prepared nor reset
    fresh->saturation.outputModel = saturationFunky;
    fresh->saturation.outputDrive = defaultDrive;
    const Signal<TypeParam> zeros (4800);

    // The limit is exactly 0, so not even a tiny offset or a slowly decaying remainder is allowed.
    EXPECT_EQ (largestDifference (outStage (*prepared, zeros), zeros), 0.0);
    EXPECT_EQ (largestDifference (outStage (*fresh, zeros), zeros), 0.0);
}

TYPED_TEST (OutputStageOnEachSampleType, StereoChannelsRunApartLikeTwoMonoStages)
{
    // Noise on the left, silence on the right, for every model: the left channel is the mono
    // stage's result to the bit, the right stays silent and its meter at 0.
    for (const int model : everyModel)
    {
        auto stereo = saturationNetwork<S_Sample> (model);
        auto mono = saturationNetwork<double> (model);
        const auto left = noiseSignal<double> (3000, 2);
        Signal<S_Sample> input (left.size());

        for (size_t i = 0; i < left.size(); ++i)
            input[i] = S_Sample (left[i], 0.0);

        // Both runs need the same block size. "Funky" moves its drive once per block, so different
        // sizes would give different results and the comparison to the bit would fail.
        const auto both = outStage (*stereo, input, 29);
        const auto alone = outStage (*mono, left, 29);
        bool leftSame = true, rightSilent = true;

        for (size_t i = 0; i < left.size(); ++i)
        {
            leftSame = leftSame && both[i].left() == alone[i];
            rightSilent = rightSilent && both[i].right() == 0.0;
        }

        EXPECT_TRUE (leftSame) << model;
        EXPECT_TRUE (rightSilent) << model;
        // Meter entry 0 belongs to the left channel and entry 1 to the right.
        EXPECT_EQ (stereo->saturation.outputStageMeter[1], 0.0) << model;
        EXPECT_EQ (stereo->saturation.outputStageMeter[0], mono->saturation.outputStageMeter[0]) << model;
    }
}

TYPED_TEST (OutputStageOnEachSampleType, ModelsAllocateNothing)
{
    for (const int model : everyModel)
    {
        auto network = saturationNetwork<TypeParam> (model);
        auto block = noiseBlock<TypeParam> (3);
        // Created after the network and the block, so that their own allocations are not counted.
        // Audio processing must not wait on the heap, whose allocator may lock.
        testenv::ScopedAllocationCounter allocations;

        for (int i = 0; i < 10; ++i)
            network->processOutStage (block);

        EXPECT_EQ (allocations.count(), 0u) << model;
    }
}

TEST (OutputStage, SilkyAddsSecondAndThirdHarmonicsThatScaleWithTheDrive)
{
    const double rate = 48000.0;
    const auto tone = sineSignal (96000, 1000.0, rate);

    for (const double driveDb : { 6.0, 0.0 })
    {
        // 0 dB halves the drive from about 3.98 to 1.995. The second harmonic is then expected at
        // -77 - 6 = -83 dB and the third at -83 - 6 = -89 dB, both relative to the fundamental.
        auto network = saturationNetwork<double> (saturationSilky, rate, NetworkSaturation<double>::driveForDecibels (driveDb));
        const auto y = outStage (*network, tone);
        const double fundamental = measureTone (y, 1000.0, rate).amplitude;
        const double second = decibels (measureTone (y, 2000.0, rate).amplitude / fundamental);
        const double third = decibels (measureTone (y, 3000.0, rate).amplitude / fundamental);

        // At 0 dB drive the added terms are half as large: 6 dB lower.
        EXPECT_NEAR (second, -77.0 - (6.0 - driveDb), 0.5) << driveDb;
        EXPECT_NEAR (third, -83.0 - (6.0 - driveDb), 0.5) << driveDb;
    }
}

TEST (OutputStage, ExcitedIsAQuietBoostOfPointThreeSevenDecibels)
{
    const double rate = 96000.0;

    for (const double hz : { 100.0, 1000.0, 10000.0 })
    {
        // At an amplitude of 0.001 only the polynomial's linear slope counts. Finding the same
        // gain at 100 Hz, 1 kHz and 10 kHz also shows that emphasis and de-emphasis cancel.
        auto network = saturationNetwork<double> (saturationExcited, rate);
        const auto y = outStage (*network, sineSignal (96000, hz, rate, 1e-3));
        EXPECT_NEAR (decibels (measureTone (y, hz, rate).amplitude / 1e-3), 0.3711, 0.005) << hz;
    }

    // Loud, the even terms give a pure tone a second harmonic.
    auto network = saturationNetwork<double> (saturationExcited, rate);
    const auto y = outStage (*network, sineSignal (96000, 1000.0, rate, 10.0));
    // The bound is 0.01, that is 60 dB below the input's amplitude of 10.
    EXPECT_GT (measureTone (y, 2000.0, rate).amplitude, 1e-3 * 10.0);
}

TEST (OutputStage, ToastedSaturatesLowTonesFirstAndStaysFiniteAtAnyLevel)
{
    const double rate = 176400.0;
    double distortion[2];
    int k = 0;

    for (const double hz : { 20.0, 2000.0 })
    {
        auto network = saturationNetwork<double> (saturationToasted, rate);
        const auto y = outStage (*network, sineSignal (176400, hz, rate, 0.5));
        // The integrator is a low-pass at 5.5 Hz, so it passes about 0.26 of a 20 Hz tone but only
        // about 0.003 of a 2 kHz one. The low tone therefore reaches the tanh nearly a hundred
        // times stronger, and distorts more.
        distortion[k++] = residualAfterTone (y, hz, rate);
    }

    EXPECT_GT (distortion[0], 10.0 * distortion[1]);

    // Huge levels drive the integrator's tanh far past its overflow point.
    auto network = saturationNetwork<double> (saturationToasted, rate);
    Signal<double> square (20000);

    // Each half-wave lasts 3000 frames, about 17 ms, which gives the integrator time to build up
    // in both directions. The sign matters because a plain tanh formula overflows on one side
    // only.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 3000) % 2 == 0 ? 1e6 : -1e6;

    const auto y = outStage (*network, square);
    bool finite = true;

    for (double v : y)
        finite = finite && std::isfinite (v);

    EXPECT_TRUE (finite);
    // The history is checked as well as the output, since a NaN stored there would feed back into
    // later frames.
    EXPECT_TRUE (std::isfinite (network->saturation.toasted[1].highPass.y1));
}

TEST (OutputStage, OneToastedStageIsNearlyTransparentAtLowLevel)
{
    // Its linear gain: 10^(0.1071/20) HP1(11 kHz) of (x + 2000 LP1(5.5 Hz) of x).
    const double rate = 176400.0;
    auto network = saturationNetwork<double> (saturationToasted, rate);
    const auto& stage = network->saturation.toasted[0];
    // Works from the coefficients alone; no signal is processed. Well below 11 kHz the high-pass
    // is about jf / 11000 and the scaled integrator about 2000 x 5.5 / jf = 11000 / jf, so their
    // product is close to 1. The 0.1071 dB make up for the small loss that remains.
    const auto gainAt = [&] (double hz) {
        const auto h = probe::digital (stage.highPass, hz, rate) * (1.0 + 2000.0 * probe::digital (stage.integrator, hz, rate));
        return probe::db (h) + 0.1071;
    };

    for (double hz = 100.0; hz <= 10000.0; hz *= 1.25)
        EXPECT_NEAR (gainAt (hz), 0.0, 0.1) << hz;

    // Near the integrator's 5.5 Hz corner the cancelling ends: 20 / sqrt (20² + 5.5²) = 0.964, or
    // about -0.32 dB.
    EXPECT_NEAR (gainAt (20.0), -0.3, 0.05);
}

TEST (OutputStage, FunkyDriveSettlesOverBlocksNotFrames)
{
    auto network = saturationNetwork<double> (saturationFunky);
    // A reference to the live smoother, so y1 can be read after each block.
    auto& smoother = network->saturation.funkyDriveSmoother;
    auto block = noiseBlock<double> (4);

    network->processOutStage (block);
    // From rest the former input and output are 0, so one step yields b0 times the drive. Exactly
    // one step was taken although the block holds 32 frames.
    EXPECT_DOUBLE_EQ (smoother.y1, smoother.b0 * defaultDrive) << "the first step from rest";

    auto single = noiseBlock<double> (5, 1);
    network->processOutStage (single);
    const double afterTwoBlocks = smoother.y1;

    // Blocks of one frame make 20000 steps cheap. At roughly 0.4 % of the remaining distance per
    // step, this is far more than the smoother needs to settle.
    for (int i = 0; i < 20000; ++i)
    {
        auto b = noiseBlock<double> (6, 1);
        network->processOutStage (b);
    }

    // Two steps reach about 0.6 % of the drive. Stepping once per frame instead would make 33
    // steps and reach about 13 %, well past this limit.
    EXPECT_LT (afterTwoBlocks, 0.01 * defaultDrive) << "a block of one frame moves it as far as one of 32";
    EXPECT_NEAR (smoother.y1, defaultDrive, 1e-6);
}

TEST (OutputStage, SevenAddsLittleToASteadyTone)
{
    // The addition is the polynomial's output scaled by a tenth of a tenth of the envelope, so it
    // never exceeds about 2 % of the level; a steady tone drives it only through the envelope's
    // remaining ripple.
    const double rate = 48000.0;
    auto network = saturationNetwork<double> (saturationSeven, rate);
    const auto tone = sineSignal (96000, 1000.0, rate, 0.5);
    const auto y = outStage (*network, tone);
    double largest = 0.0;

    // The input can be subtracted frame by frame because the stage only adds to it. The first
    // second is skipped while the envelope settles.
    for (size_t i = y.size() / 2; i < y.size(); ++i)
        largest = std::max (largest, std::abs (y[i] - tone[i]));

    // Guards against passing for the wrong reason: a stage that did nothing would also meet the
    // two upper limits.
    EXPECT_GT (largest, 0.0);
    EXPECT_LT (largest, 0.02 * 0.5);
    EXPECT_LT (residualAfterTone (y, 1000.0, rate), 0.005 * 0.5);
}

TEST (OutputStage, AModelChangeFadesFromTheFormerModelToTheNewOneStartedFromRest)
{
    // Switched at once, the two models' outputs differ by a step; the former one runs on while
    // the new one, started from rest, fades in; then the former one rests.
    auto network = saturationNetwork<double> (saturationSilky);
    // The reference gets the same noise but never changes its model, so it shows what the former
    // model alone would have put out.
    auto reference = saturationNetwork<double> (saturationSilky);
    auto block = noiseBlock<double> (7);
    auto referenceBlock = block;
    network->processOutStage (block);
    reference->processOutStage (referenceBlock);

    network->saturation.outputModel = saturationMellow;
    auto next = noiseBlock<double> (8);
    auto referenceNext = next;
    network->processOutStage (next);
    reference->processOutStage (referenceNext);

    EXPECT_EQ (next[0], referenceNext[0]) << "the fade starts from the former model alone";
    EXPECT_NE (next[31], referenceNext[31]);
    // While fading, the former model must still process the input; a frozen history would make its
    // part of the mix wrong.
    EXPECT_TRUE (sameState<double> (network->saturation.silkyFastLevel, reference->saturation.silkyFastLevel)) << "it ran on";

    // Starts at 32 because the block above already moved the fade by that much. When the loop
    // ends, the fade has had at least its full length.
    for (uint32_t frames = 32; frames < network->saturation.modelFade.getLength(); frames += 32)
    {
        auto more = noiseBlock<double> (9);
        network->processOutStage (more);
    }

    // Taken only after the fade is over. The next block must leave this state alone, which shows
    // that the former model no longer runs.
    const BiquadState<double> silkyHistory = network->saturation.silkyFastLevel;
    auto after = noiseBlock<double> (10);
    network->processOutStage (after);

    EXPECT_TRUE (sameState<double> (network->saturation.silkyFastLevel, silkyHistory)) << "then it rests";
    // The unit's gain is 1 at rest, so any other value proves that the new model has been
    // processing.
    EXPECT_NE (network->saturation.mellowUnit.gain, 1.0);
}

TEST (OutputStage, MeterReadsTheResidualAgainstTheInputAndReleases)
{
    const double rate = 48000.0;
    auto network = saturationNetwork<double> (saturationExcited, rate);

    // Quiet, "Excited" is a linear +0.37 dB: its residual is 0.0437 of the input.
    outStage (*network, sineSignal (4800, 1000.0, rate, 1e-3));
    EXPECT_NEAR (network->saturation.outputStageMeter[0], 0.0437, 0.003);

    // Driven hard, far more; never beyond 1.
    outStage (*network, sineSignal (4800, 1000.0, rate, 60.0));
    const double loud = network->saturation.outputStageMeter[0];
    EXPECT_GT (loud, 0.2);
    EXPECT_LE (loud, 1.0);

    // Silence: it falls back within a few tenths of a second.
    outStage (*network, Signal<double> (4800));
    // After 0.1 s of silence the reading must be under half but still above 0: the meter releases
    // gradually instead of jumping to 0. Another second brings it practically to rest.
    EXPECT_LT (network->saturation.outputStageMeter[0], loud * 0.5);
    EXPECT_GT (network->saturation.outputStageMeter[0], 0.0);
    outStage (*network, Signal<double> (48000));
    EXPECT_LT (network->saturation.outputStageMeter[0], 1e-4);
}

//==================================================================================================
// EQ saturation

namespace
{
/** A network whose mid band is a bell at 1 kHz of the given gain, with the EQ saturation on. */
template <typename T>
std::unique_ptr<EQFilterNetwork<T>> bellNetwork (double gain, bool eqSaturation, double rate = 48000.0)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (1, 1, rate);
    network->reset();
    // The frequency is given as a fraction of the rate, and the gain as a factor rather than in
    // decibels; a factor above 1 boosts and one below 1 cuts.
    network->designBand (1, 0, false, 1000.0 / rate, gain);
    network->saturation.eqSaturationOn = eqSaturation;
    // The EQ saturation has no drive of its own here: it uses the output stage's, so this matters
    // even when no output model is chosen.
    network->saturation.outputDrive = defaultDrive;
    return network;
}

/** The stages of one network in the order of the chain, optionally after the lag. */
template <typename T>
Signal<T> chainOf (EQFilterNetwork<T>& network, const Signal<T>& input, bool withLag = false)
{
    return runInBlocks<T> (input, 32, [&network, withLag] (SampleBlock<T>& b, size_t) {
        if (withLag)
            network.processLag (b);

        // Declared afresh for each block. processBands reports through split whether there is a
        // boost difference to saturate, and processEqSaturation needs both values from the same
        // block.
        SampleBlock<T> difference;
        bool split = false;
        network.processBands (b, difference, split);
        network.processOutStage (b);
        // Must come after processBands, which supplies the difference, and it adds its result to a
        // block that the output stage has already processed.
        network.processEqSaturation (b, difference, split);
        network.processFilters (b);
    });
}
} // namespace

TYPED_TEST (OutputStageOnEachSampleType, EqSaturationLeavesCutsExactlyLinear)
{
    const auto input = noiseSignal<TypeParam> (4800, 9);
    auto saturated = bellNetwork<TypeParam> (probe::gainOf (-12.0), true);
    auto plain = bellNetwork<TypeParam> (probe::gainOf (-12.0), false);
    // A second cut, to half the level at 100 Hz, so that more than one band is active and still
    // none of them gives the saturation anything to work on.
    saturated->designBand (0, 0, false, 100.0 / 48000.0, 0.5);
    plain->designBand (0, 0, false, 100.0 / 48000.0, 0.5);

    // Switching the saturation on must not change a single bit when bands only cut.
    EXPECT_EQ (largestDifference (chainOf (*saturated, input), chainOf (*plain, input)), 0.0);
    EXPECT_EQ (saturated->saturation.eqSaturationMeter[0], 0.0);
}

TEST (EqSaturation, QuietBoostGrowsByItsSmallSignalGain)
{
    // +12 dB at 1 kHz on a quiet 1 kHz tone: the boost difference is (4 - 1) times the tone, and
    // the stage adds 0.0437 of it (1.043653138515045 - 1), in phase.
    const double rate = 48000.0;
    const auto tone = sineSignal (48000, 1000.0, rate, 1e-4);
    auto saturated = bellNetwork<double> (probe::gainOf (12.0), true);
    auto plain = bellNetwork<double> (probe::gainOf (12.0), false);
    const auto on = chainOf (*saturated, tone);
    const auto off = chainOf (*plain, tone);
    Signal<double> added (on.size());

    // The two networks differ only in the saturation switch, so subtracting their outputs leaves
    // just what the stage added.
    for (size_t i = 0; i < on.size(); ++i)
        added[i] = on[i] - off[i];

    const auto boost = measureTone (off, 1000.0, rate);
    const auto extra = measureTone (added, 1000.0, rate);
    // 12 dB is a factor of 3.981, so the boost difference is 2.981e-4 and the expected addition
    // about 0.04365 x 2.981e-4 = 1.3e-5.
    const double boostDifference = 1e-4 * (probe::gainOf (12.0) - 1.0);
    EXPECT_NEAR (boost.amplitude, boostDifference + 1e-4, 1e-9);
    EXPECT_NEAR (extra.amplitude / boostDifference, 0.043653138515045, 0.0005);
    EXPECT_NEAR (extra.lag, boost.lag, 0.1);
}

TEST (EqSaturation, DriveSixDecibelsUpSaturatesALevelSixDecibelsLower)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    auto louder = std::make_unique<EQFilterNetwork<double>>();

    for (auto* each : { network.get(), louder.get() })
    {
        // Set before prepare and reset, so the test also depends on both calls keeping this
        // setting.
        each->saturation.eqSaturationOn = true;
        each->prepare (1, 1, 48000.0);
        each->reset();
    }

    network->saturation.outputDrive = defaultDrive;
    louder->saturation.outputDrive = 2.0 * defaultDrive;
    const auto difference = sineSignal (4800, 300.0, 48000.0, 200.0);
    double largestRatioError = 0.0;

    runInBlocks<double> (difference, 32, [&] (SampleBlock<double>& b, size_t) {
        SampleBlock<double> full, half, zeros, zeros2;
        full.copyFrom (b);
        half.copyFrom (b);
        // The main signal is silence, so after the call these blocks hold the added part alone.
        zeros.count = zeros2.count = b.count;

        for (auto& x : half)
            x *= 0.5;

        network->processEqSaturation (zeros, full, true);
        louder->processEqSaturation (zeros2, half, true);

        for (int i = 0; i < b.count; ++i)
            if (zeros[i] != 0.0)
                largestRatioError = std::max (largestRatioError, std::abs (zeros2[i] / zeros[i] - 0.5));
    });

    // Twice the drive on half the level brings the same value to the shaping curve. The drive is
    // divided out again afterwards, so the addition is exactly half as large.
    EXPECT_LT (largestRatioError, 1e-9) << "the same degree of saturation, on half the level";
    // Above the 0.0437 that a quiet signal would read, so the stage really was saturating and the
    // ratio was not met just by being linear.
    EXPECT_GT (network->saturation.eqSaturationMeter[0], 0.05);
}

TYPED_TEST (OutputStageOnEachSampleType, ConstantBoostDifferenceLeavesNoLastingResidue)
{
    auto network = saturationNetwork<TypeParam> (saturationLinear);
    network->saturation.eqSaturationOn = true;
    network->reset();
    const Signal<TypeParam> dc (96000, TypeParam (50.0));
    Signal<TypeParam> added;

    added = runInBlocks<TypeParam> (dc, 32, [&] (SampleBlock<TypeParam>& b, size_t) {
        SampleBlock<TypeParam> out;
        out.count = b.count;
        // Each incoming block serves as the boost difference, and the addition collects in out,
        // which is then copied back so that runInBlocks gathers it.
        network->processEqSaturation (out, b, true);
        b.copyFrom (out);
    });

    // The early frame shows that the stage does respond. A constant input must then lose its
    // addition within the 2 s of the run, or a boost at 0 Hz would leave a lasting offset in the
    // output.
    EXPECT_GT (std::abs (SampleTraits<TypeParam>::channel (added[10], 0)), 1e-3);
    EXPECT_LT (std::abs (SampleTraits<TypeParam>::channel (added.back(), 0)), 1e-6);
}

TEST (EqSaturation, WithoutASplitNothingRunsAndStereoChannelsKeepTheirOwnServo)
{
    auto network = saturationNetwork<S_Sample> (saturationLinear);
    const auto input = noiseBlock<S_Sample> (10);
    auto block = input;
    // The difference is full of noise, yet with split false it must be ignored: the block and the
    // servo stay as they were.
    network->processEqSaturation (block, noiseBlock<S_Sample> (11), false);
    EXPECT_TRUE (sameFrames (block, input));
    EXPECT_TRUE (network->saturation.eqServo == S_Sample());

    SampleBlock<S_Sample> leftOnly;
    leftOnly.count = 32;

    // A hundred times louder, so that the left channel is driven hard while the right one gets
    // exact zeros.
    for (int i = 0; i < 32; ++i)
        leftOnly[i] = S_Sample (100.0 * input[i].left(), 0.0);

    network->processEqSaturation (block, leftOnly, true);
    EXPECT_NE (network->saturation.eqServo.left(), 0.0);
    EXPECT_EQ (network->saturation.eqServo.right(), 0.0);
    EXPECT_EQ (network->saturation.eqSaturationMeter[1], 0.0);

    // Compared exactly, so nothing of the left channel's servo or addition may leak across.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (block[i].right(), input[i].right());
}

//==================================================================================================
// Reset and running state

TYPED_TEST (OutputStageOnEachSampleType, ResetPutsEveryStageAtRestWithZerosGivingZeros)
{
    for (const int model : everyModel)
    {
        auto network = std::make_unique<EQFilterNetwork<TypeParam>>();
        network->prepare (2, 1, 96000.0);
        // Nearly everything is switched on, with boosts and with filter shapes other than
        // "Normal", so that the reset has fades, histories and gains to put in order.
        network->lagOn = network->autoGainOn = true;
        network->designBand (0, 0, false, 100.0 / 96000.0, 2.0);
        network->designBand (2, 0, false, 8000.0 / 96000.0, 2.0);
        network->designTilt (true, tiltNormal, 800.0 / 96000.0, 1.3);
        network->designHighPass (true, highPassBump, 40.0 / 96000.0);
        network->designLowPass (true, lowPassSteep, 20000.0 / 96000.0);
        network->saturation.outputModel = model;
        network->saturation.outputDrive = defaultDrive;
        network->saturation.eqSaturationOn = true;

        // Run with fades in progress, then reset.
        const auto noise = noiseSignal<TypeParam> (1000, 12);
        chainOf (*network, noise);
        network->reset();

        // Each of these elements is on, so its finished fade stands at full length; one that was
        // off would stand at 0.
        EXPECT_EQ (network->hpFade.getPosition(), network->hpFade.getLength());
        EXPECT_EQ (network->hpModeFade.getPosition(), network->hpModeFade.getLength());
        EXPECT_EQ (network->lpFade.getPosition(), network->lpFade.getLength());
        EXPECT_EQ (network->lpModeFade.getPosition(), network->lpModeFade.getLength());
        EXPECT_EQ (network->lagFade.getPosition(), network->lagFade.getLength());
        EXPECT_EQ (network->gainFade.getPosition(), network->gainFade.getLength());
        // The applied and the previous gain both jump to the target, so the first block after a
        // reset has no gain change to glide through.
        EXPECT_EQ (network->appliedGain, network->autoGainFactor);
        EXPECT_EQ (network->previousGain, network->autoGainFactor);

        const auto& s = network->saturation;
        // Filters that smooth a level or a gain rest at 1, while those in the signal path, checked
        // below, rest at 0. Clearing all of them to zero would start the gain units from a wrong
        // level.
        EXPECT_TRUE (s.silkyFastLevel.x1 == TypeParam (1.0) && s.silkySlowLevel.x2 == TypeParam (1.0));
        EXPECT_NEAR (SampleTraits<TypeParam>::channel (s.silkySlowLevel.y1, 0), 1.0, 1e-9);
        // The index is 1 for stereo and 0 for mono, so the stereo run checks the right channel.
        EXPECT_NEAR (SampleTraits<TypeParam>::channel (s.deepHighUnit.smoothing.y2, 1 % SampleTraits<TypeParam>::numChannels), 1.0, 1e-9);
        EXPECT_TRUE (s.mellowUnit.gain == TypeParam (1.0) && s.deepLowUnit.meanSquare == TypeParam (1.0));
        EXPECT_TRUE (s.funkyMagnet == TypeParam() && s.eqServo == TypeParam() && s.funkyDriveSmoother.y1 == 0.0);

        const Signal<TypeParam> zeros (2000);
        // Includes the lag this time, so that every stage of the chain has to give exact zeros.
        EXPECT_EQ (largestDifference (chainOf (*network, zeros, true), zeros), 0.0) << model;
    }
}

TYPED_TEST (OutputStageOnEachSampleType, ANetworkGivenAnothersDesignAndStateGoesOnExactlyWhereItStands)
{
    for (const int model : everyModel)
    {
        auto source = std::make_unique<EQFilterNetwork<TypeParam>>();
        auto target = std::make_unique<EQFilterNetwork<TypeParam>>();
        source->prepare (1, 1, 48000.0);
        target->prepare (1, 1, 48000.0);
        source->lagOn = source->autoGainOn = true;
        source->designBand (0, 0, false, 120.0 / 48000.0, 2.5);
        source->designBand (1, 0, false, 1000.0 / 48000.0, 0.5);
        source->designHighPass (true, highPassNormal, 30.0 / 48000.0);
        source->designLowPass (true, lowPassSmooth, 12000.0 / 48000.0);
        source->saturation.outputModel = model;
        source->saturation.outputDrive = defaultDrive;
        source->saturation.eqSaturationOn = true;

        // 700 frames are fewer than the 0.05 x 48000 = 2400 of a fade, so the fades are copied in
        // mid-course.
        chainOf (*source, noiseSignal<TypeParam> (700, 13), true); // fades half-way

        // copyFrom brings the design and the settings but leaves the histories alone, and
        // copyStateFrom adds those. Without the second call the target would start from its own
        // state and drift from the source.
        target->copyFrom (*source);
        target->copyStateFrom (*source);

        const auto next = noiseSignal<TypeParam> (900, 14);
        // Each network runs the same new signal on its own state, so the order in which the two
        // calls are evaluated does not matter. An exact match shows that no part of the running
        // state was left behind.
        EXPECT_EQ (largestDifference (chainOf (*target, next, true), chainOf (*source, next, true)), 0.0) << model;
    }
}
