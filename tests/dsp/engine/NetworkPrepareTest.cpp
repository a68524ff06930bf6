/*
 * Checks what preparing an EQ filter network sets up: the fade lengths, the rate its saturation
 * stages run at, and the coefficients of the fixed saturation filters. A helper builds a network
 * on the heap and calls prepare on it. The tests then read the public fields directly or evaluate
 * a filter's response from its coefficients at chosen frequencies. Two further tests, run on mono
 * and stereo samples, prepare a network again or copy another into it, and check which parts are
 * replaced and which survive.
 */
#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SaturationFilterDesign.h"
#include "dsp/engine/SectionProcessing.h"

#include "EngineTestBlocks.h"
#include "dsp/design/DesignProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Compares exactly, with no tolerance: equal inputs to prepare must give the same bits. A NaN in
// either record makes the result false, since NaN is not equal to itself.
bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.minusA1 == b.minusA1 && a.minusA2 == b.minusA2;
}

bool sameCoefficients (const FirstOrderCoefficients& a, const FirstOrderCoefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.feedback == b.feedback;
}

/** True when every fixed filter of the two records has the same coefficients. */
template <typename T>
bool sameFixedFilters (const NetworkSaturation<T>& a, const NetworkSaturation<T>& b)
{
    bool same = true;
    // The lambda is generic because the fixed filters are of two kinds; overload resolution picks
    // the matching sameCoefficients for each pair. Once one pair differs, same stays false for the
    // rest of the walk.
    NetworkSaturation<T>::forEachFixedFilter ([&same] (const auto& x, const auto& y) { same = same && sameCoefficients (x, y); }, a, b);
    return same;
}

template <typename T>
std::unique_ptr<EQFilterNetwork<T>> networkPreparedAt (uint32_t divisor, uint32_t stageOversampling, double rate)
{
    // The network is prepared but not reset, so the tests below see what prepare alone leaves
    // behind.
    auto network = std::make_unique<EQFilterNetwork<T>>();
    network->prepare (divisor, stageOversampling, rate);
    return network;
}
} // namespace

TEST (NetworkPreparation, FadesLastFiftyMillisecondsOfTheirRate)
{
    struct Case
    {
        uint32_t divisor;
        double rate;
        // Expected lengths in frames. For { 2, 192000 } the fades take 0.05 x 192000 = 9600
        // frames, while the lag at 192000 / 2 = 96000 Hz takes 4800.
        uint32_t fade, lagFade;
    };

    // The lag runs at the host rate, rate / divisor, whatever the oversampling.
    const Case cases[] = {
        { 1, 44100.0, 2205, 2205 },  { 4, 176400.0, 8820, 2205 }, { 2, 192000.0, 9600, 4800 },
        { 1, 200000.0, 10000, 10000 }, { 4, 192000.0, 9600, 2400 },
        { 1, 1.0, 1, 1 },              // shorter than one frame: at least one
        { 1, -48000.0, 2205, 2205 },   // not a rate: 44100 Hz
        { 2, INFINITY, 2205, 1103 },
    };

    for (const auto& c : cases)
    {
        auto network = networkPreparedAt<double> (c.divisor, 1, c.rate);
        SCOPED_TRACE (c.rate);

        // These five fades run at the rate given to prepare, so the divisor must not shorten them;
        // only the lag's fade, checked below, depends on it.
        for (auto length : { network->hpFade.getLength(),
                             network->hpModeFade.getLength(),
                             network->lpFade.getLength(),
                             network->lpModeFade.getLength(),
                             network->gainFade.getLength() })
            EXPECT_EQ (length, c.fade);

        // In the infinite-rate case the fallback to 44100 Hz comes before the division: 44100 / 2
        // x 0.05 = 1102.5, which rounds up to 1103.
        EXPECT_EQ (network->lagFade.getLength(), c.lagFade);
        // An unusable rate must not be stored as given, because coefficients are worked out from
        // this field's value. With a stage oversampling of 1 the saturation rate is the same
        // number.
        EXPECT_TRUE (std::isfinite (network->sampleRate) && network->sampleRate > 0.0);
        EXPECT_EQ (network->saturation.saturationRate, network->sampleRate);
    }
}

TEST (NetworkPreparation, SaturationStagesRunAtTheirOwnOversampledRate)
{
    // A "Live" network: bands at the host rate, saturation four times faster.
    auto network = networkPreparedAt<double> (1, 4, 44100.0);
    EXPECT_EQ (network->sampleRate, 44100.0);
    EXPECT_EQ (network->hpFade.getLength(), 2205u);
    EXPECT_EQ (network->saturation.saturationRate, 176400.0);
    // The level coefficient is one over a time of 0.375 ms counted in frames: 0.000375 x 176400 =
    // 66.15 frames, so about 0.0151. The servo rate is the angle that 2 Hz advances per frame,
    // about 7.12e-5. Using the 44100 Hz band rate instead would make both four times too large.
    EXPECT_DOUBLE_EQ (network->saturation.levelCoefficient, 1.0 / (0.000375 * 176400.0));
    EXPECT_DOUBLE_EQ (network->saturation.servoRate, 2.0 * probe::pi * 2.0 / 176400.0);
}

TEST (NetworkPreparation, FunkyConstantsFollowTheSaturationRate)
{
    struct Case
    {
        uint32_t divisor, stageOversampling;
        double rate;
        double highPassHz, integratorScale, makeUpDb;
    };

    // The stage rate is rate x stageOversampling, and the divisor has no influence: { 2, 1, 88200
    // } and { 1, 2, 44100 } both give 88200 Hz and expect the same row. Between 48000 and 88200 Hz
    // the corner and the integrator scale double. The make-up gain instead goes by the particular
    // rate: 0.43 dB at 44100 and 88200, 0.325 dB at 48000 and 96000, and 0.1 dB at the other rates
    // listed.
    const Case cases[] = {
        { 1, 1, 44100.0, 5500.0, 1000.0, 0.43 },  { 1, 1, 48000.0, 5500.0, 1000.0, 0.325 },
        { 2, 1, 88200.0, 11000.0, 2000.0, 0.43 }, { 2, 1, 96000.0, 11000.0, 2000.0, 0.325 },
        { 4, 1, 176400.0, 11000.0, 2000.0, 0.1 }, { 1, 4, 44100.0, 11000.0, 2000.0, 0.1 },
        { 1, 2, 44100.0, 11000.0, 2000.0, 0.43 }, { 1, 1, 32000.0, 5500.0, 1000.0, 0.1 },
    };

    for (const auto& c : cases)
    {
        const auto network = networkPreparedAt<double> (c.divisor, c.stageOversampling, c.rate);
        const auto& s = network->saturation;
        SCOPED_TRACE (s.saturationRate);

        // A first-order filter passes half the power at its corner, and 10 log10 (1/2) = -3.0103
        // dB, so this reading locates the corner frequency itself.
        EXPECT_NEAR (probe::db (probe::digital (s.funkyOutputHighPass, c.highPassHz, s.saturationRate)), -3.0103, 1e-4);
        EXPECT_EQ (s.funkyIntegratorScale, c.integratorScale);
        EXPECT_NEAR (probe::dbOf (s.funkyMakeUpGain), c.makeUpDb, 1e-12);
        EXPECT_NEAR (probe::dbOf (s.funkyHysteresisScale), 42.0, 1e-12);
    }
}

TEST (NetworkPreparation, FixedFiltersHaveTheirDesignedResponses)
{
    const double rate = 88200.0;
    const auto network = networkPreparedAt<double> (1, 1, rate);
    const auto& s = network->saturation;
    using probe::db;
    using probe::digital;

    // Level filters: unity at 0 Hz, no resonance.
    EXPECT_NEAR (db (digital (s.silkyFastLevel, 0.0, rate)), 0.0, 1e-12);
    EXPECT_NEAR (db (digital (s.silkyFastLevel, 200.0, rate)), -1.6, 0.05);
    EXPECT_NEAR (db (digital (s.silkyFastLevel, 1000.0, rate)), -19.0, 0.1);
    EXPECT_LT (db (digital (s.silkySlowLevel, 100.0, rate)), -18.0);

    // Three high-pass detectors with one design: half power at 50 Hz, and practically flat by 5
    // kHz.
    for (const auto* detector : { &s.silkyDetector, &s.mellowDetector, &s.deepDetector })
    {
        EXPECT_NEAR (db (digital (*detector, 50.0, rate)), -3.0103, 1e-4);
        EXPECT_NEAR (db (digital (*detector, 5000.0, rate)), 0.0, 1e-3);
    }

    // The gain units' smoothing: a second-order low-pass whose gain at its corner is its quality.
    for (const auto* unit : { &s.mellowUnit, &s.deepLowUnit, &s.deepHighUnit })
    {
        EXPECT_NEAR (std::abs (digital (unit->smoothing, 3000.0, rate)), 0.72, 1e-12);
        EXPECT_NEAR (db (digital (unit->smoothing, 0.0, rate)), 0.0, 1e-12);
    }

    EXPECT_NEAR (db (digital (s.deepSplitter, 1500.0, rate)), -3.0103, 1e-4);

    struct FirstOrderCase
    {
        const FirstOrderCoefficients* section;
        double cornerHz;
        bool highPass;
    };

    // The sections are held by pointer, so the table reads the prepared network's own filters;
    // they stay valid because network outlives the loop.
    for (const auto& c : { FirstOrderCase { &s.toasted[0].integrator, 5.5, false },
                           FirstOrderCase { &s.toasted[1].integrator, 5.5, false },
                           FirstOrderCase { &s.toasted[0].highPass, 11000.0, true },
                           FirstOrderCase { &s.toasted[1].highPass, 11000.0, true },
                           FirstOrderCase { &s.funkyIntegrator, 5.5, false },
                           FirstOrderCase { &s.funkyDcBlocker, 5.0, true },
                           FirstOrderCase { &s.funkyDriveSmoother, 32.0, false },
                           FirstOrderCase { &s.sevenEnvelopeHighPass, 10.0, true },
                           FirstOrderCase { &s.sevenOutputHighPass, 10.0, true },
                           FirstOrderCase { &s.eqResidueHighPass, 2.0, true } })
    {
        EXPECT_NEAR (db (digital (*c.section, c.cornerHz, rate)), -3.0103, 1e-4) << c.cornerHz;
        // A high-pass must block 0 Hz completely and a low-pass must have its zero at half the
        // rate, here 44100 Hz. Together with the corner above, this tells the two kinds apart,
        // which the -3 dB reading alone cannot do.
        EXPECT_NEAR (std::abs (digital (*c.section, c.highPass ? 0.0 : rate / 2.0, rate)), 0.0, 1e-12) << c.cornerHz;
    }

    EXPECT_NEAR (db (digital (s.sevenEnvelope, 0.0, rate)), 0.0, 1e-12);
}

TEST (NetworkPreparation, ExcitedEmphasisFiltersAreExactInverses)
{
    for (const double rate : { 44100.0, 96000.0, 176400.0 })
    {
        const auto network = networkPreparedAt<double> (1, 1, rate);
        const auto& s = network->saturation;
        SCOPED_TRACE (rate);

        EXPECT_NEAR (probe::db (probe::digital (s.excitedEmphasisHigh, 10000.0, rate)), 20.0, 1e-9);
        EXPECT_NEAR (probe::db (probe::digital (s.excitedEmphasisHigh, 0.0, rate)), 0.0, 1e-9);
        EXPECT_NEAR (probe::db (probe::digital (s.excitedEmphasisLow, 0.0, rate)), 10.0, 1e-9);
        EXPECT_NEAR (probe::db (probe::digital (s.excitedEmphasisLow, rate / 2.0, rate)), 0.0, 1e-9);

        for (double hz = 5.0; hz < rate / 2.0; hz *= 1.3)
        {
            // The responses are complex, so comparing their product with 1 checks phase as well as
            // magnitude. The factor of 1.3 spaces the frequencies evenly on a logarithmic scale.
            const auto high = probe::digital (s.excitedEmphasisHigh, hz, rate) * probe::digital (s.excitedDeEmphasisHigh, hz, rate);
            const auto low = probe::digital (s.excitedEmphasisLow, hz, rate) * probe::digital (s.excitedDeEmphasisLow, hz, rate);
            EXPECT_NEAR (std::abs (high - 1.0), 0.0, 1e-10) << hz;
            EXPECT_NEAR (std::abs (low - 1.0), 0.0, 1e-10) << hz;
        }
    }

    // Processing: emphasis and de-emphasis in a row give the signal back.
    const auto network = networkPreparedAt<double> (1, 1, 48000.0);
    auto& s = network->saturation;
    const auto input = noiseBlock<double> (5);
    auto block = input;

    // The block is filtered in place by the four sections in turn. It is compared from its first
    // frame, without settling time, so the start-up transients have to cancel too.
    for (auto* section : { &s.excitedEmphasisLow, &s.excitedEmphasisHigh, &s.excitedDeEmphasisLow, &s.excitedDeEmphasisHigh })
        processSection (*section, block);

    EXPECT_LT (largestDifference (block, input), 1e-11);
}

template <typename T>
class NetworkPreparationOnEachSampleType : public ::testing::Test
{
};

TYPED_TEST_SUITE_P (NetworkPreparationOnEachSampleType);

TYPED_TEST_P (NetworkPreparationOnEachSampleType, PreparingAgainKeepsCoefficientsAndHistoriesAndEndsEveryFade)
{
    // The reference is prepared once with the same arguments and then left alone, so its fixed
    // filters show what the second prepare must reproduce.
    auto network = networkPreparedAt<TypeParam> (2, 1, 96000.0);
    auto reference = networkPreparedAt<TypeParam> (2, 1, 96000.0);
    network->designHighPass (true, highPassNormal, 30.0 / 96000.0);
    network->designLowPass (true, lowPassSteep, 12000.0 / 96000.0);

    // Fades half-way, and a history in one of the saturation filters.
    placeFadeAt (network->hpFade, 17);
    placeFadeAt (network->lpModeFade, 3);
    placeFadeAt (network->gainFade, 5);
    auto warm = noiseBlock<TypeParam> (3);
    processSection (network->saturation.silkyFastLevel, warm);
    // Copies only the filter's state, not its coefficients, so it can be compared after prepare
    // has run again.
    const BiquadState<TypeParam> history = network->saturation.silkyFastLevel;

    network->prepare (2, 1, 96000.0);

    EXPECT_TRUE (sameFixedFilters (network->saturation, reference->saturation));
    EXPECT_TRUE (sameState<TypeParam> (network->saturation.silkyFastLevel, history));
    // A finished fade stands at its length when its target is on and at 0 when it is off. Here the
    // length is 0.05 x 96000 = 4800 frames, so the positions 17, 3 and 5 set above must all be
    // gone.
    EXPECT_EQ (network->hpFade.getPosition(), network->hpFade.getLength()); // on
    EXPECT_EQ (network->hpModeFade.getPosition(), 0u);                // "Normal"
    EXPECT_EQ (network->lpFade.getPosition(), 4800u);                 // on, though not yet processed
    EXPECT_EQ (network->lpModeFade.getPosition(), 4800u);             // "Steep"
    EXPECT_EQ (network->gainFade.getPosition(), network->gainFade.getLength());
}

TYPED_TEST_P (NetworkPreparationOnEachSampleType, CopyCarriesSaturationSettingsAndCoefficientsButNoState)
{
    auto source = networkPreparedAt<TypeParam> (1, 1, 96000.0);
    // The target starts at another rate on purpose: its coefficients, saturation rate and make-up
    // gain (0.43 dB against 0.325 dB) differ from the source's until the copy replaces them.
    auto target = networkPreparedAt<TypeParam> (1, 1, 44100.0);
    source->saturation.outputModel = saturationFunky;
    source->saturation.outputDrive = 3.98;
    source->saturation.eqSaturationOn = true;

    auto warm = noiseBlock<TypeParam> (4);
    processSection (target->saturation.sevenEnvelope, warm);
    const BiquadState<TypeParam> history = target->saturation.sevenEnvelope;

    target->copyFrom (*source);

    EXPECT_EQ (target->saturation.outputModel, saturationFunky);
    EXPECT_EQ (target->saturation.outputDrive, 3.98);
    EXPECT_TRUE (target->saturation.eqSaturationOn);
    EXPECT_TRUE (sameFixedFilters (target->saturation, source->saturation));
    EXPECT_EQ (target->saturation.saturationRate, 96000.0);
    EXPECT_EQ (target->saturation.funkyMakeUpGain, source->saturation.funkyMakeUpGain);
    // The target goes on with its own filter history. Moving histories across is a separate call,
    // copyStateFrom, made after copyFrom.
    EXPECT_TRUE (sameState<TypeParam> (target->saturation.sevenEnvelope, history));
}

// GoogleTest needs each test pattern of the suite named here before the suite can be instantiated,
// so a new TYPED_TEST_P has to be added to this list.
REGISTER_TYPED_TEST_SUITE_P (NetworkPreparationOnEachSampleType,
                             PreparingAgainKeepsCoefficientsAndHistoriesAndEndsEveryFade,
                             CopyCarriesSaturationSettingsAndCoefficientsButNoState);

using PreparationSampleTypes = ::testing::Types<double, S_Sample>;
INSTANTIATE_TYPED_TEST_SUITE_P (Both, NetworkPreparationOnEachSampleType, PreparationSampleTypes);
