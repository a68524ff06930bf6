/*
 * Exercises an EQ filter network as a store of designed sections, flags and fades: its resting
 * state, its preparation for a rate, its copying, its frequency response and its auto-gain. Most
 * response tests prepare a network, write designs and flags straight into its public members, and
 * compare computeResponse on a small grid with the product of the separate section responses. The
 * auto-gain tests go through updateResponse, which turns the weighted loudness of the response
 * into autoGainFactor. Preparation comes before design, because designs are normalised to
 * sampleRate and updateResponse needs the grid that prepare builds. Two tests also count
 * allocations, so all their setup has to be finished before the counter is constructed.
 */
#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/FilterDesign.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Tests pick points by position: 0 is 10 Hz, 2 is 1 kHz and 3 is 8 kHz, so reordering the list
// changes what they check. 22050 Hz is exactly half of the default 44100 Hz rate, and 30000 Hz
// lies above half of both 44100 and 48000 Hz.
const std::vector<double> probeFrequencies { 10.0, 100.0, 1000.0, 8000.0, 20000.0, 22050.0, 30000.0 };

// The rate has to be the network's own sampleRate, since the z points used for digital sections
// depend on it.
FrequencyGrid probeGrid (double rate)
{
    FrequencyGrid grid;
    grid.build (probeFrequencies, rate);
    return grid;
}

/** A bell designed straight into a band slot, with the masks a band design would leave. */
template <typename T>
void putBell (EQFilterNetwork<T>& network, int band, double gain, double hz)
{
    // The design takes frequency as a fraction of the rate, e.g. 1000 / 48000 = 0.0208, so prepare
    // must have set the final rate before this call. One call fills both the digital section and
    // its analog counterpart, which lets the tests compare the two evaluations of the same bell.
    designPeak (network.bandSections.sections[(size_t) band],
                network.bandAnalog[(size_t) band],
                gain,
                0.7,
                hz / network.sampleRate,
                network.sampleRate);
    // Bit n stands for band slot n, so band 1 sets the value 2. OR-ing keeps bands placed earlier,
    // which lets a test build up several bells. The two masks are separate because a band can
    // count in the analog evaluation while being left out of the digital one.
    network.bandAnalogMask |= 1u << band;
    network.bandEnableMask |= 1u << band;
}
} // namespace

// An empty fixture that serves only to run each typed test once per sample type. Running states
// such as low have the sample type, which is why those tests wrap state values in TypeParam.
template <typename T>
class NetworkOnEachSampleType : public ::testing::Test
{
};

using SampleTypeList = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (NetworkOnEachSampleType, SampleTypeList);

TYPED_TEST (NetworkOnEachSampleType, NewNetworkIsAnIdentityAtRest)
{
    auto network = std::make_unique<EQFilterNetwork<TypeParam>>();

    EXPECT_EQ (network->model, eqModelAmerican);
    EXPECT_EQ (network->sampleRate, 44100.0);
    EXPECT_TRUE (network->hpOff && network->hpNormalMode && network->lpOff && network->lpSmoothMode);
    EXPECT_TRUE (network->lagInactive);
    EXPECT_FALSE (network->lpAnalogOn || network->lpDigitalOn || network->tiltOn || network->autoGainOn);
    // These lengths are not tied to the rate: 50 ms at the default 44100 Hz would be 2205 samples,
    // a value that appears only after prepare.
    EXPECT_EQ (network->hpFade.getLength(), 1600u);
    EXPECT_EQ (network->hpFade.getPosition(), 0u);
    EXPECT_EQ (network->lagFade.getLength(), 1600u);
    EXPECT_EQ (network->lagFade.getPosition(), 0u);
    EXPECT_EQ (network->tiltSections.count, 3);
    EXPECT_EQ (network->bandSections.count, 3);
    EXPECT_EQ (network->lagSections.count, 2);
    EXPECT_EQ (network->tiltAnalog.size(), 3u);
    EXPECT_TRUE (network->lpAnalog.empty());
    EXPECT_EQ (network->lpThirdOrder.a0, 0.0);
    EXPECT_EQ (network->cWeighting.count, 31u);
    EXPECT_TRUE (network->responseGrid.empty());
    EXPECT_EQ (network->autoGainFactor, 1.0);
    EXPECT_EQ (network->scope.bandParams[2].gain, 1.0);
    EXPECT_EQ (network->scope.expression, nullptr); // evaluates to 0
    EXPECT_EQ (network->scope.evaluate(), 0.0);

    for (const bool analog : { false, true })
    {
        const auto grid = probeGrid (44100.0);
        std::vector<Complex> out (grid.size()), before (grid.size());
        network->computeResponse (grid, out, &before, false, analog);

        for (size_t i = 0; i < grid.size(); ++i)
        {
            EXPECT_EQ (out[i], Complex (1.0, 0.0));
            EXPECT_EQ (before[i], Complex (1.0, 0.0));
        }

        // The factor scales both outputs, so a network without active filters shows it unchanged.
        // 0.75 is exact in binary, which allows comparison without a tolerance.
        network->autoGainOn = true;
        network->autoGainFactor = 0.75;
        network->computeResponse (grid, out, &before, false, analog);
        EXPECT_EQ (out[3], Complex (0.75, 0.0));
        EXPECT_EQ (before[3], Complex (0.75, 0.0));
        // Must be switched off again, or the analog pass of the loop would fail its check for an
        // exact 1.0.
        network->autoGainOn = false;
    }
}

TYPED_TEST (NetworkOnEachSampleType, PrepareSetsFiftyMillisecondFadesAtRest)
{
    auto network = std::make_unique<EQFilterNetwork<TypeParam>>();
    // Set before prepare, because prepare reads these flags to place the fades. A fade rests at
    // its full length when its flag is false and at 0 when it is true: hpOff = false gives
    // position 8820, while hpNormalMode, left true, gives 0.
    network->hpOff = false;
    network->lpSmoothMode = false;
    network->lagInactive = false;
    network->prepare (4, 1, 176400.0);

    EXPECT_EQ (network->sampleRate, 176400.0);
    EXPECT_EQ (network->scope.sampleRate, 176400.0);
    EXPECT_EQ (network->baseRateDivisor, 4u);
    // 50 ms at the network rate: 0.05 × 176400 = 8820. The lag divides the rate by the first
    // prepare argument beforehand: 176400 / 4 = 44100, and 0.05 × 44100 = 2205.
    EXPECT_EQ (network->hpFade.getLength(), 8820u);
    EXPECT_EQ (network->gainFade.getLength(), 8820u);
    EXPECT_EQ (network->gainFade.getPosition(), 8820u);
    EXPECT_EQ (network->lagFade.getLength(), 2205u); // the lag runs at the host rate
    EXPECT_EQ (network->hpFade.getPosition(), 8820u);
    EXPECT_EQ (network->hpModeFade.getPosition(), 0u);
    EXPECT_EQ (network->lpFade.getPosition(), 0u);
    EXPECT_EQ (network->lpModeFade.getPosition(), 8820u);
    EXPECT_EQ (network->lagFade.getPosition(), 2205u);
    ASSERT_EQ (network->responseGrid.size(), 31u);
    // The grid stores angular frequency in radians per second, and its first point is 20 Hz.
    EXPECT_DOUBLE_EQ (network->responseGrid.omega[0], 2.0 * 3.141592653589793 * 20.0);

    // A rate that is not a number falls back to 44100 Hz, and the fades follow it: 0.05 × 44100 =
    // 2205.
    network->prepare (1, 1, std::nan (""));
    EXPECT_EQ (network->sampleRate, 44100.0);
    EXPECT_EQ (network->lpFade.getLength(), 2205u);
}

TYPED_TEST (NetworkOnEachSampleType, CopyCarriesTheDesignButNotTheRunningState)
{
    auto source = std::make_unique<EQFilterNetwork<TypeParam>>();
    auto target = std::make_unique<EQFilterNetwork<TypeParam>>();
    // Equal rates give both networks fades of 2400 samples, the condition under which a copy
    // leaves the target's fade positions alone.
    source->prepare (1, 1, 48000.0);
    target->prepare (1, 1, 48000.0);

    source->model = eqModelSoviet;
    ASSERT_TRUE (source->scope.compile ("5"));
    source->scope.bandParams[1] = { 1, 0.02, 2.0 };
    putBell (*source, 1, 4.0, 1000.0);
    source->hpOff = false;
    source->lagOn = true;
    source->autoGainOn = true;
    source->autoGainFactor = 0.5;
    // appliedGain belongs to the running state, unlike autoGainFactor, which is part of the
    // design. After the copy the target has the factor 0.5 but still its own applied gain of 1.0.
    source->appliedGain = 0.3;
    // The source's 7 and the target's 11 differ on purpose, so finding 11 afterwards proves that
    // the position was not copied.
    placeFadeAt (source->gainFade, 7);
    makeBessel3Prototype (source->lpAnalog.emplace_back(), source->lpAnalog.emplace_back());
    source->saturation.outputModel = 3;

    // Marks the filter memory of a section whose coefficients are about to be replaced. Clearing
    // or overwriting it in the copy would put a jump into audio that is already running.
    target->bandSections.sections[1].low = TypeParam (0.25);
    placeFadeAt (target->hpFade, 100); // a fade in progress, of the same length
    placeFadeAt (target->gainFade, 11);

    target->copyFrom (*source);

    EXPECT_EQ (target->model, eqModelSoviet);
    // Comparing the pointers shows that the compiled expression itself is shared and not compiled
    // again for the target.
    EXPECT_EQ (target->scope.expression, source->scope.expression); // shared
    EXPECT_EQ (target->scope.evaluate(), 5.0);
    EXPECT_EQ (target->scope.bandParams[1].frequency, 0.02);
    EXPECT_EQ (target->bandSections.sections[1].b1, source->bandSections.sections[1].b1);
    EXPECT_EQ (target->bandSections.sections[1].low, TypeParam (0.25)); // states stay
    EXPECT_EQ (target->bandAnalog[1].num1, source->bandAnalog[1].num1);
    EXPECT_EQ (target->bandEnableMask, 2u);
    EXPECT_FALSE (target->hpOff);
    EXPECT_EQ (target->hpFade.getPosition(), 100u); // the running fade continues
    EXPECT_TRUE (target->lagOn);
    EXPECT_EQ (target->lpAnalog.size(), 2u);
    EXPECT_EQ (target->autoGainFactor, 0.5);
    EXPECT_EQ (target->appliedGain, 1.0);
    EXPECT_EQ (target->gainFade.getPosition(), 11u);
    EXPECT_EQ (target->saturation.outputModel, 3);

    // A network prepared at another rate lands with its fades at rest.
    target->prepare (1, 1, 96000.0);
    // The target's fades are now 0.05 × 96000 = 4800 long and the source's 2400. Position 100
    // cannot carry over between different lengths, so the copy takes the source's length and
    // places each fade by its flag.
    placeFadeAt (target->hpFade, 100);
    target->copyFrom (*source);
    EXPECT_EQ (target->hpFade.getLength(), 2400u);
    EXPECT_EQ (target->hpFade.getPosition(), 2400u); // high-pass on: rest at the length
    EXPECT_EQ (target->lagFade.getPosition(), 0u);   // lag inactive: rest at 0

    // A copy onto itself changes nothing.
    target->copyFrom (*target);
    EXPECT_EQ (target->hpFade.getPosition(), 2400u);
}

TYPED_TEST (NetworkOnEachSampleType, CopyResizesCascadesKeepingSharedStates)
{
    auto source = std::make_unique<EQFilterNetwork<TypeParam>>();
    auto target = std::make_unique<EQFilterNetwork<TypeParam>>();

    // Marks the state of all three default sections, so that the checks below can tell a kept
    // state from a fresh one.
    for (auto& s : target->tiltSections.sections)
        s.low = TypeParam (0.5);

    source->tiltSections.setSize (2);
    source->tiltSections.sections[1].b0 = 3.0;
    target->copyFrom (*source);
    ASSERT_EQ (target->tiltSections.count, 2);
    ASSERT_EQ (target->tiltSections.sections.size(), 2u);
    EXPECT_EQ (target->tiltSections.sections[1].b0, 3.0);
    EXPECT_EQ (target->tiltSections.sections[1].low, TypeParam (0.5));

    // setSize also returns existing sections to the identity: the 3.0 written to section 1 is gone
    // and its b0 reads 1.0 again below. Coefficients therefore have to be written after the
    // resize.
    source->tiltSections.setSize (4);
    source->tiltSections.sections[3].b2 = 0.125;
    target->copyFrom (*source);
    ASSERT_EQ (target->tiltSections.sections.size(), 4u);
    EXPECT_EQ (target->tiltSections.sections[1].b0, 1.0);
    EXPECT_EQ (target->tiltSections.sections[1].low, TypeParam (0.5));
    EXPECT_EQ (target->tiltSections.sections[3].b2, 0.125);
    // Section 3 did not exist in the target before, so its state starts at the default value,
    // while section 1 has kept 0.5 through both shrinking and growing.
    EXPECT_EQ (target->tiltSections.sections[3].low, TypeParam());
}

TEST (EQFilterNetwork, HandOverBetweenNetworksAllocatesNothing)
{
    // The audio thread takes a network over from the "Live" rebuild; the slot it moves the old
    // one into may never have been prepared.
    auto source = std::make_unique<EQFilterNetwork<S_Sample>>();
    auto current = std::make_unique<EQFilterNetwork<S_Sample>>();
    auto previous = std::make_unique<EQFilterNetwork<S_Sample>>();
    source->prepare (1, 4, 44100.0);
    current->prepare (1, 4, 44100.0);
    makeBessel3Prototype (source->lpAnalog.emplace_back(), source->lpAnalog.emplace_back());
    ASSERT_TRUE (source->scope.compile ("2"));

    // Counts from here on, so the preparation, the prototype and the compiled expression above
    // stay out of the result.
    testenv::ScopedAllocationCounter counter;
    // The old design must be saved before current is overwritten; the other way round, previous
    // would receive the new design.
    previous->copyFrom (*current);
    current->copyFrom (*source);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (EQFilterNetwork, DigitalAndAnalogEvaluationsPickTheirOwnSections)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    network->prepare (1, 1, 48000.0);
    putBell (*network, 0, 2.0, 100.0);
    putBell (*network, 2, 4.0, 20000.0);
    // Clears bit 2 alone, taking the enable mask from 5 to 1. The analog mask keeps both bits, so
    // the 20 kHz bell appears only in the analog result.
    network->bandEnableMask &= ~4u; // as "Live" leaves a band near half the rate to the kernel

    const auto grid = probeGrid (48000.0);
    std::vector<Complex> digital (grid.size()), analog (grid.size());
    network->computeResponse (grid, digital, nullptr, true, false);
    network->computeResponse (grid, analog, nullptr, true, true);

    for (size_t i = 0; i < grid.size(); ++i)
    {
        const Complex low = biquadResponseAt (network->bandSections.sections[0], grid.z[i]);
        EXPECT_NEAR (std::abs (digital[i] - low), 0.0, 1e-14);

        const Complex lowAnalog = analogResponseAt (network->bandAnalog[0], grid.omega[i]);
        const Complex highAnalog = analogResponseAt (network->bandAnalog[2], grid.omega[i]);
        EXPECT_NEAR (std::abs (analog[i] - lowAnalog * highAnalog), 0.0, 1e-14);
    }

    // A band whose section is exactly the identity is skipped by both evaluations.
    network->bandIdentityMask = 1u;
    network->computeResponse (grid, digital, nullptr, true, false);
    // Section 0 still holds the bell of gain 2, so an exact 1.0 shows that the mask decides and
    // the coefficients are not looked at.
    EXPECT_EQ (digital[0], Complex (1.0, 0.0));
}

TEST (EQFilterNetwork, SecondResponseStopsBeforeTheHighAndLowPass)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    network->prepare (1, 1, 48000.0);
    putBell (*network, 1, 2.0, 1000.0);
    network->autoGainOn = true;
    network->autoGainFactor = 0.5;

    // A second-order high-pass at 1 kHz in the "Normal" slot, and a low-pass only the analog
    // evaluation sees (the "Live" low-pass).
    AnalogSection unused;
    // The numerator 1, 0, 0 and denominator 1, 1.4142, 1 describe s² / (s² + 1.4142 s + 1), a
    // Butterworth high-pass. Its analog form is discarded, as the expected values below use the
    // digital section in both evaluations.
    designFromPrototype (network->hpThirdOrder.secondOrder, unused, 1.0, 0.0, 0.0, 1.0, 1.4142, 1.0, 1000.0 / 48000.0, 48000.0);
    network->hpOff = false;
    network->lpAnalogOn = true;
    // A first-order low-pass 1 / (1 + s·t) with t = 1 / (2π · 5000), about 31.8 µs, which puts its
    // corner at 5 kHz.
    network->lpAnalogFirstOrder = { 0.0, 1.0, 1.0 / (2.0 * 3.141592653589793 * 5000.0), 1.0 };

    const auto grid = probeGrid (48000.0);

    for (const bool analog : { false, true })
    {
        std::vector<Complex> out (grid.size()), before (grid.size());
        network->computeResponse (grid, out, &before, false, analog);

        for (size_t i = 0; i < grid.size(); ++i)
        {
            const Complex bell = analog ? analogResponseAt (network->bandAnalog[1], grid.omega[i])
                                        : biquadResponseAt (network->bandSections.sections[1], grid.z[i]);
            Complex filters = biquadResponseAt (network->hpThirdOrder.secondOrder, grid.z[i]);

            if (analog)
                filters *= analogResponseAt (network->lpAnalogFirstOrder, grid.omega[i]);

            // The second output holds the auto-gain factor and the bands; the first also includes
            // the high-pass and, in the analog pass, the low-pass.
            EXPECT_NEAR (std::abs (before[i] - 0.5 * bell), 0.0, 1e-14);
            EXPECT_NEAR (std::abs (out[i] - 0.5 * bell * filters), 0.0, 1e-14);
        }

        // The same vector as both outputs receives the whole response.
        std::vector<Complex> both (grid.size());
        network->computeResponse (grid, both, &both, false, analog);
        // Point 2 is 1 kHz, the corner of the high-pass, where the whole response clearly differs
        // from the one without filters. A match here cannot come from the second output having
        // been written last.
        EXPECT_EQ (both[2], out[2]);
    }
}

TEST (EQFilterNetwork, EcoTiltIsEvaluatedAtTheHostRate)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    // With a divisor of 2 the host rate is 96000 / 2 = 48000 Hz, the rate the Eco shelf is
    // designed for below.
    network->prepare (2, 1, 96000.0);
    network->ecoMode = true;
    network->tiltOn = true;
    designHighShelf (network->tiltEcoSection, network->tiltEcoAnalog, 1.5, 0.33, 650.0 / 48000.0, 48000.0);

    const auto grid = probeGrid (96000.0);
    std::vector<Complex> digital (grid.size()), analog (grid.size());
    network->computeResponse (grid, digital, nullptr, true, false);
    network->computeResponse (grid, analog, nullptr, true, true);

    for (size_t i = 0; i < grid.size(); ++i)
    {
        // Squaring z doubles its angle, which moves a point from the 96 kHz grid to the 48 kHz
        // one: 8 kHz is 1/12 of a turn at 96 kHz and 1/6 at 48 kHz.
        EXPECT_NEAR (std::abs (digital[i] - biquadResponseAt (network->tiltEcoSection, grid.z[i] * grid.z[i])), 0.0, 1e-12);
        EXPECT_NEAR (std::abs (analog[i] - analogResponseAt (network->tiltEcoAnalog, 2.0 * grid.omega[i])), 0.0, 1e-14);
    }

    // A 0 dB Eco tilt is left out altogether.
    network->tiltEcoUnity = true;
    network->computeResponse (grid, digital, nullptr, true, false);
    // The shelf of gain 1.5 is still in place, so the exact 1.0 comes from the flag and not from
    // the coefficients.
    EXPECT_EQ (digital[3], Complex (1.0, 0.0));
}

TEST (EQFilterNetwork, AutoGainFactorFollowsTheWeightedLoudness)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    network->prepare (1, 1, 48000.0);

    struct Case
    {
        const char* what;
        double broadbandGain;
        double expectedFactor;
    };

    // The factor is the reciprocal of the weighted RMS: a gain of 2 at all frequencies gives an
    // RMS of 2 and a factor of 0.5. Silence would divide by zero and is held at 1e6. Results that
    // are not finite give 1.0, since 1 / infinity would otherwise mute the output.
    const Case cases[] = {
        { "flat", 1.0, 1.0 },
        { "+6 dB everywhere", 2.0, 0.5 },
        { "-6 dB everywhere", 0.5, 2.0 },
        { "silence", 0.0, 1e6 },
        { "not a number", std::nan (""), 1.0 },
        { "infinite", HUGE_VAL, 1.0 },
    };

    network->autoGainOn = true;

    for (const auto& c : cases)
    {
        network->bandSections.sections[0].setGain (c.broadbandGain);
        network->bandEnableMask = 1u;
        network->bandAnalogMask = 1u;
        // Only the gain of 1.0 sets the bit, so the flat case also covers a network whose single
        // band is skipped.
        network->bandIdentityMask = network->bandSections.sections[0].isIdentity() ? 1u : 0u;
        // A value that no case expects, so an update that left the old factor in place would fail,
        // including in the cases that are not finite.
        network->autoGainFactor = 123.0;
        network->updateResponse();
        EXPECT_DOUBLE_EQ (network->autoGainFactor, c.expectedFactor) << c.what;
    }
}

TEST (EQFilterNetwork, AutoGainMeasuresFiltersOnlyInLegacyMode)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    network->prepare (1, 1, 48000.0);
    network->autoGainOn = true;
    putBell (*network, 1, 2.0, 1000.0);
    network->updateResponse();
    const double withoutFilter = network->autoGainFactor;
    EXPECT_LT (withoutFilter, 1.0);

    AnalogSection unused;
    // Cutting below 350 Hz lowers the loudness wherever the filter is measured, so the factor must
    // rise in legacy mode. Otherwise it has to stay bit for bit the same, hence the exact
    // comparison.
    designFromPrototype (network->hpThirdOrder.secondOrder, unused, 1.0, 0.0, 0.0, 1.0, 1.4142, 1.0, 350.0 / 48000.0, 48000.0);
    network->hpOff = false;
    network->updateResponse();
    EXPECT_EQ (network->autoGainFactor, withoutFilter);

    network->legacyAutoGain = true;
    network->updateResponse();
    EXPECT_GT (network->autoGainFactor, withoutFilter);

    // Off, or before a rate is known, the factor stays as it is.
    network->autoGainOn = false;
    network->autoGainFactor = 0.7;
    network->updateResponse();
    EXPECT_EQ (network->autoGainFactor, 0.7);

    auto unprepared = std::make_unique<EQFilterNetwork<double>>();
    unprepared->autoGainOn = true;
    unprepared->autoGainFactor = 0.7;
    // sampleRate already reads 44100 in a new network, but responseGrid is empty until prepare, so
    // there is nothing to measure and 0.7 stays.
    unprepared->updateResponse();
    EXPECT_EQ (unprepared->autoGainFactor, 0.7);
}

TEST (EQFilterNetwork, AutoGainUpdateAllocatesNothing)
{
    auto network = std::make_unique<EQFilterNetwork<S_Sample>>();
    network->prepare (2, 1, 96000.0);
    network->autoGainOn = true;
    putBell (*network, 1, 2.0, 1000.0);

    // Placed after prepare, which builds the response grid; the updates then have to manage with
    // the storage that already exists.
    testenv::ScopedAllocationCounter counter;
    network->updateResponse();
    // Repeats the update with the other setting, so that neither path may allocate.
    network->analogResponse = true;
    network->updateResponse();
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_LT (network->autoGainFactor, 1.0);
}

TEST (CWeightingGrid, ThirdOctavesFrom20HzWithTheirNorm)
{
    const CWeightingGrid grid;
    ASSERT_EQ (grid.count, 31u);
    EXPECT_DOUBLE_EQ (grid.frequencies[0], 20.0);
    // Three points per octave over ten octaves, plus the starting point, make 31: point i lies at
    // 20 · 2^(i/3), and the last at 20 · 1024 = 20480 Hz.
    EXPECT_DOUBLE_EQ (grid.frequencies[30], 20480.0);
    EXPECT_DOUBLE_EQ (grid.norm, 2.3230082459240933);

    // C-weighting is 0 dB at 1 kHz (point 17 is 1015.9 Hz) and falls towards both ends.
    const double c1000 = 10.0 * std::log10 (grid.weights[17] * grid.frequencies[17]);
    EXPECT_NEAR (c1000, 0.0, 0.02);
    EXPECT_NEAR (10.0 * std::log10 (grid.weights[0] * grid.frequencies[0]), -6.2, 0.05);

    // weightedRms receives a bare pointer without a length, so the caller must supply one value
    // for each of the 31 grid points.
    const std::vector<Complex> flat (31, Complex (1.0, 0.0));
    // Dividing by the norm makes a flat response measure exactly 1, which is what gives an
    // unfiltered network an auto-gain factor of 1.
    EXPECT_EQ (grid.weightedRms (flat.data()), 1.0);
}
