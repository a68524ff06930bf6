/*
 * Runs filter sections over sines and noise and holds the result against a computed response or
 * against a second route to the same output. The helpers at the top design coefficients and
 * measure a section's gain; the tests then compare stereo with mono, direct form with integrators,
 * skipped with running sections, a cascade with single runs, and one pass with two. Where both
 * routes must do the same arithmetic the comparison is exact, elsewhere it has a small tolerance.
 * Sections carry state from block to block, so two routes are comparable only if they start from
 * equal state and see the same samples.
 */
#include "dsp/engine/SectionProcessing.h"

#include "dsp/design/FilterDesign.h"
#include "dsp/design/FrequencyResponse.h"

#include "support/TestSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using testenv::pi;
// Test tones make a whole number of periods in this many samples, so one DFT bin holds the whole
// tone and no window function is needed.
constexpr int windowLength = 2048;

// The gain is a linear factor, with 1.0 as unity, and the frequency reaches the design as a
// fraction of the rate: 1000 Hz at 48000 is about 0.0208. The analog prototype is a by-product
// that is dropped here.
BiquadSection<double> bell (double gain, double hz, double rate)
{
    BiquadSection<double> section;
    AnalogSection prototype;
    designPeak (section, prototype, gain, 0.7, hz / rate, rate);
    return section;
}

BiquadSection<double> highShelf (double gain, double hz, double rate)
{
    BiquadSection<double> section;
    AnalogSection prototype;
    designHighShelf (section, prototype, gain, 0.6, hz / rate, rate);
    return section;
}

// Takes over coefficients only, so the returned section starts from rest.
StateVariableSection<double> stateVariable (const BiquadCoefficients& coefficients)
{
    StateVariableSection<double> section;
    section.copyCoefficientsFrom (coefficients);
    return section;
}

FirstOrderSection<double> firstOrder()
{
    FirstOrderSection<double> section;
    section.b0 = 0.3;
    section.b1 = 0.2;
    section.feedback = 0.5;
    return section;
}

/** Runs a sine of `cycles` periods per analysis window through the section in blocks of varied
    sizes until it has settled, and returns the measured complex gain (one DFT bin of output over
    input across the last window). */
template <typename Section>
Complex measuredGain (Section section, int cycles)
{
    // The sizes add up to 116, which does not divide the window, so block edges keep moving
    // against the tone. An error in the state handed from block to block would show in the
    // measured gain.
    static const int blockSizes[] = { 32, 5, 17, 1, 32, 29 };
    const int total = 8 * windowLength;
    const double w = 2.0 * pi * cycles / windowLength;
    std::vector<double> signal ((size_t) total);

    for (int n = 0; n < total; ++n)
        signal[(size_t) n] = std::sin (w * n);

    std::vector<double> output = signal;

    for (int start = 0, b = 0; start < total; ++b)
    {
        // The last block is cut to what remains, so the run ends exactly at the end of the buffer.
        const int count = std::min (blockSizes[b % 6], total - start);
        processSection (section, output.data() + start, count);
        start += count;
    }

    Complex in, out;

    // The first seven windows, 14336 samples, are left for settling; only the eighth is measured.
    for (int n = total - windowLength; n < total; ++n)
    {
        // Input and output are correlated with the same rotating phasor, so its starting phase and
        // the missing scale factor cancel in the quotient.
        const Complex e = std::polar (1.0, -w * n);
        in += signal[(size_t) n] * e;
        out += output[(size_t) n] * e;
    }

    return out / in;
}

// The point on the unit circle for a delay of one sample at the test frequency. With 3 cycles the
// angle is -2 pi x 3 / 2048, about -0.0092 radians.
Complex atCycles (int cycles)
{
    return std::polar (1.0, -2.0 * pi * cycles / windowLength);
}

std::vector<double> noise (int count, unsigned seed)
{
    return testenv::uniformNoise ((size_t) count, seed);
}
} // namespace

TEST (SectionProcessing, EachSectionKindHasTheResponseOfItsCoefficients)
{
    // At 48000 Hz these are about 70, 1008, 7031 and 21094 Hz. Values must stay below 1024, which
    // is half the rate.
    for (int cycles : { 3, 43, 300, 900 })
    {
        const Complex z = atCycles (cycles);
        const auto peak = bell (2.0, 1000.0, 48000.0);
        const auto shelf = highShelf (0.3, 5000.0, 48000.0);

        // The section is passed by value, so each measurement starts from the untouched state and
        // leaves the original as it was.
        EXPECT_LT (std::abs (measuredGain (peak, cycles) - biquadResponseAt (peak, z)), 1e-9) << cycles;
        EXPECT_LT (std::abs (measuredGain (shelf, cycles) - biquadResponseAt (shelf, z)), 1e-9) << cycles;
        EXPECT_LT (std::abs (measuredGain (firstOrder(), cycles) - firstOrderResponseAt (firstOrder(), z)), 1e-9) << cycles;

        // The sections that controls move: the same output in their state-variable form as in
        // the direct form, also with poles very close to z = 1 (where neither has settled yet)
        // and for the plain gain a design writes at or above half the rate.
        StateVariableFirstOrder<double> movingFirstOrder;
        movingFirstOrder.copyCoefficientsFrom (firstOrder());
        BiquadSection<double> plainGain;
        AnalogSection prototype;
        // 0.6 of the rate is 28800 Hz, above the 24000 Hz limit, which gives the plain gain case.
        designLowShelf (plainGain, prototype, 3.0, 0.7, 0.6, 48000.0);

        // Both sides are measured, not computed: at 384000 Hz the whole run lasts about 43 ms,
        // less than half a period of 10 Hz, so the computed response would not be reached. Two
        // forms starting from rest must still agree.
        for (const auto& coefficients : { peak, shelf, bell (0.2, 10.0, 384000.0), highShelf (8.0, 12.0, 192000.0), plainGain })
            EXPECT_LT (std::abs (measuredGain (stateVariable (coefficients), cycles) - measuredGain (coefficients, cycles)), 1e-9) << cycles;

        EXPECT_LT (std::abs (measuredGain (movingFirstOrder, cycles) - firstOrderResponseAt (firstOrder(), z)), 1e-9) << cycles;
    }
}

TEST (SectionProcessing, StereoRunsEachChannelAsMonoWouldWithItsOwnState)
{
    const auto left = noise (200, 1);
    const auto right = noise (200, 2);

    BiquadSection<double> monoLeft = bell (3.0, 200.0, 44100.0);
    BiquadSection<double> monoRight = monoLeft;
    BiquadSection<S_Sample> stereo;
    stereo.copyCoefficientsFrom (monoLeft);

    // The copy is made before anything has run, so both mono sections start from the same rest
    // state as the stereo one.
    auto movingLeft = stateVariable (monoLeft), movingRight = movingLeft;
    StateVariableSection<S_Sample> movingStereo;
    movingStereo.copyCoefficientsFrom (monoLeft);

    std::vector<double> outLeft = left, outRight = right;
    std::vector<S_Sample> both (left.size());

    for (size_t i = 0; i < both.size(); ++i)
        both[i] = S_Sample (left[i], right[i]);

    // Everything runs in place, so the second group filters what the first group wrote. The order
    // must be the same for mono and stereo, and the final samples then cover both section kinds.
    processSection (monoLeft, outLeft.data(), 200);
    processSection (monoRight, outRight.data(), 200);
    processSection (stereo, both.data(), 200);
    processSection (movingLeft, outLeft.data(), 200);
    processSection (movingRight, outRight.data(), 200);
    processSection (movingStereo, both.data(), 200);

    for (size_t i = 0; i < both.size(); ++i)
    {
        ASSERT_EQ (both[i].left(), outLeft[i]) << i;
        ASSERT_EQ (both[i].right(), outRight[i]) << i;
    }

    // The samples alone would not show a wrong state left at the end of the run, so the histories
    // and integrators are compared too.
    EXPECT_EQ (stereo.y1, S_Sample (monoLeft.y1, monoRight.y1));
    EXPECT_EQ (stereo.x2, S_Sample (monoLeft.x2, monoRight.x2));
    EXPECT_EQ (movingStereo.low, S_Sample (movingLeft.low, movingRight.low));
    EXPECT_EQ (movingStereo.band, S_Sample (movingLeft.band, movingRight.band));
}

TEST (SectionProcessing, ASignalOnOneChannelLeavesTheOtherAtRest)
{
    const auto left = noise (64, 3);
    BiquadSection<S_Sample> stereo;
    stereo.copyCoefficientsFrom (bell (4.0, 1000.0, 48000.0));
    SampleBlock<S_Sample> block;
    block.count = 32;

    // Two blocks are needed: the second starts from the state the first left, where a leak between
    // channels would surface.
    for (int start = 0; start < 64; start += 32)
    {
        for (int i = 0; i < 32; ++i)
            block[i] = S_Sample (left[(size_t) (start + i)], 0.0);

        processSection (stereo, block);

        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (block[i].right(), 0.0);
    }

    for (auto state : { stereo.x1, stereo.x2, stereo.y1, stereo.y2 })
        EXPECT_EQ (state.right(), 0.0);

    // Guards against a section that did nothing, which would pass the zero checks above.
    EXPECT_NE (stereo.y1.left(), 0.0);
}

namespace
{
/** A state-variable section run on its integrators alone, block by block. */
void runOnIntegrators (StateVariableSection<double>& section, double* samples, int count)
{
    // Calls the integrator kernel directly, past the choice of form that runSection makes. The
    // kernel takes an array of section pointers whose length is the template argument, here 1. The
    // section is passed by reference, so its state goes on from call to call.
    StateVariableSection<double>* const one[1] = { &section };
    currentForm (section);
    runInOnePass<IntegratorRun<PlainArithmetic, double>, 1> (one, samples, count);
}

double peakOf (const std::vector<double>& v)
{
    // An empty vector gives 0.
    double peak = 0.0;

    for (double x : v)
        peak = std::max (peak, std::abs (x));

    return peak;
}
} // namespace

TEST (SectionProcessing, SteadyCoefficientsRunTheDirectFormAndAChangeGoesOnFromTheIntegrators)
{
    // While its coefficients stay, a section runs the direct form bit for bit; a new set goes on
    // from the integrators' state, to within rounding of a run that never left them. Low poles
    // at high rates are where a history carried over as it stands would ring.
    struct Case
    {
        BiquadSection<double> before, after;
    };

    const Case cases[] = {
        { bell (2.0, 1000.0, 48000.0), bell (0.5, 1000.0, 48000.0) },
        { highShelf (0.8, 500.0, 192000.0), highShelf (0.125, 500.0, 192000.0) },
        { bell (0.2, 10.0, 384000.0), bell (3.0, 14.0, 384000.0) },
        { highShelf (8.0, 12.0, 192000.0), highShelf (0.5, 20000.0, 192000.0) },
        { bell (1.0 + 1e-13, 200.0, 96000.0), bell (0.5, 200.0, 96000.0) }, // too near unity: integrators
        { bell (0.5, 200.0, 96000.0), bell (1.0, 200.0, 96000.0) },         // to unity
    };

    for (const auto& c : cases)
    {
        const auto where = testing::Message() << "b0 " << c.before.b0 << " to " << c.after.b0;
        // Both start with equal coefficients and state and get the same change at the same sample,
        // so only the form they run in can set them apart.
        auto mixed = stateVariable (c.before), integrators = stateVariable (c.before);
        auto direct = c.before;
        const auto input = noise (3000, 6);
        std::vector<double> viaMixed = input, viaIntegrators = input, viaDirect = input;

        for (int start = 0; start < 3000; start += 30)
        {
            // The change is met only because 1500 is a multiple of the block step: 50 blocks of
            // 30. With a step of 40 the start would pass from 1480 to 1520 and the coefficients
            // would never change.
            if (start == 1500)
            {
                mixed.copyCoefficientsFrom (c.after);
                integrators.copyCoefficientsFrom (c.after);
            }

            const int count = std::min (30, 3000 - start);
            runSection<PlainArithmetic> (mixed, viaMixed.data() + start, count);
            runOnIntegrators (integrators, viaIntegrators.data() + start, count);

            // The direct section keeps the old coefficients, so it has nothing to say after the
            // change; the rest of its buffer stays plain input.
            if (start < 1500)
                runSection<PlainArithmetic> (direct, viaDirect.data() + start, count);
        }

        // A fresh section is asked, since the mixed one holds the new coefficients by now.
        auto before = stateVariable (c.before);
        const bool runsDirect = currentForm (before).runsDirect;
        // Only the case with a gain of 1 + 1e-13 is expected to stay on the integrators. It is
        // recognised by its b0, which the same design call reproduces exactly.
        EXPECT_EQ (runsDirect, c.before.b0 != bell (1.0 + 1e-13, 200.0, 96000.0).b0) << where;

        if (runsDirect)
        {
            EXPECT_TRUE (std::equal (viaDirect.begin(), viaDirect.begin() + 1500, viaMixed.begin())) << where;
        }

        double largest = 0.0;

        for (size_t i = 0; i < input.size(); ++i)
            largest = std::max (largest, std::abs (viaMixed[i] - viaIntegrators[i]));

        // The bound scales with the output: a peak of 2 allows a difference of 2e-9. It covers the
        // samples before the change as well as after it.
        EXPECT_LT (largest, 1e-9 * peakOf (viaIntegrators)) << where;
    }
}

TEST (SectionProcessing, ASectionLeftOutKeepsTheSamplesAndFollowsThem)
{
    for (int count : { 1, 2, 7, 32 })
    {
        const auto samples = noise (count, 4);
        std::vector<double> warmUp = noise (10, 5);

        // A unity shelf (a tilt at 0 dB) follows as if it ran; an identity rests on the newest sample.
        auto unity = stateVariable (highShelf (1.0, 500.0, 48000.0));
        // The warm-up gives the section a state from other samples, so following has to update it
        // and cannot pass by starting right.
        processSection (unity, warmUp.data(), 10);
        // Copied after the warm-up, so the followed and the running section start from the same
        // state.
        auto ran = unity;
        std::vector<double> unchanged = samples, filtered = samples;
        followSignal<PlainArithmetic> (unity, unchanged.data(), count);
        runSection<PlainArithmetic> (ran, filtered.data(), count);

        EXPECT_EQ (unchanged, samples) << count;
        EXPECT_EQ (unity.low, ran.low) << count;
        EXPECT_EQ (unity.band, ran.band) << count;

        StateVariableSection<double> identity;
        processSection (identity, warmUp.data(), 10);
        followSignal<PlainArithmetic> (identity, unchanged.data(), count);

        EXPECT_EQ (unchanged, samples) << count;
        // One sample is enough to replace all that the warm-up left: the low state takes the
        // newest value and the band state goes to zero.
        EXPECT_EQ (identity.low, samples.back()) << count;
        EXPECT_EQ (identity.band, 0.0) << count;
    }
}

TEST (SectionProcessing, CascadeRunsItsCountedSectionsInOrder)
{
    BiquadCascade<double> cascade;
    cascade.setSize (3);
    cascade.sections[0].copyCoefficientsFrom (bell (2.0, 100.0, 48000.0));
    cascade.sections[1].copyCoefficientsFrom (highShelf (0.5, 3000.0, 48000.0));
    cascade.sections[2].copyCoefficientsFrom (bell (8.0, 9000.0, 48000.0));
    // Lowered after three sections were set up. The third has a gain of 8 at 9000 Hz, so the
    // output would plainly differ if it ran.
    cascade.count = 2;

    auto first = stateVariable (bell (2.0, 100.0, 48000.0));
    auto second = stateVariable (highShelf (0.5, 3000.0, 48000.0));
    const auto input = noise (40, 6);
    std::vector<double> viaCascade = input, oneByOne = input;

    processCascade (cascade, viaCascade.data(), 40);
    processSection (first, oneByOne.data(), 40);
    processSection (second, oneByOne.data(), 40);

    EXPECT_EQ (viaCascade, oneByOne);
    EXPECT_EQ (cascade.sections[2].low, 0.0) << "a section beyond the count rests";
}

namespace
{
/** A first-order and a second-order section over noise in blocks, as one pass or as two runs. */
template <typename Arith, typename T>
std::vector<T> firstThenSecond (bool onePass, const std::vector<T>& input)
{
    auto first = firstOrder();
    auto second = highShelf (0.5, 3000.0, 48000.0);
    StateVariableFirstOrder<T> a;
    StateVariableSection<T> b;
    a.copyCoefficientsFrom (first);
    b.copyCoefficientsFrom (second);

    std::vector<T> output = input;

    // Sizes go 1, 8, 15, 22, 29, 36, 11 and so on, at most 38, so blocks both shorter and longer
    // than 32 occur. The start advances by the old size before the next one is worked out; the
    // other order would skip or repeat samples.
    for (size_t start = 0, size = 1; start < output.size(); start += size, size = size % 32 + 7)
    {
        const int count = (int) std::min (size, output.size() - start);

        if (onePass)
        {
            runSectionsInOnePass<Arith> (a, b, output.data() + start, count);
        }
        else
        {
            // The first-order section must finish the block before the second reads it, since both
            // work in place.
            runSection<Arith> (a, output.data() + start, count);
            runSection<Arith> (b, output.data() + start, count);
        }
    }

    return output;
}

template <typename Arith>
void expectOnePassEqualsTwoRuns()
{
    const auto left = noise (300, 11), right = noise (300, 12);
    std::vector<S_Sample> stereo;

    for (size_t i = 0; i < left.size(); ++i)
        stereo.emplace_back (left[i], right[i]);

    // Each arithmetic is compared with itself only, because a fused multiply-add rounds once and
    // need not match the plain one bit for bit. The extra parentheses keep the commas of the
    // template arguments from splitting the macro's arguments.
    EXPECT_EQ ((firstThenSecond<Arith, double> (true, left)), (firstThenSecond<Arith, double> (false, left)));
    EXPECT_TRUE ((firstThenSecond<Arith, S_Sample> (true, stereo)) == (firstThenSecond<Arith, S_Sample> (false, stereo)));
}
} // namespace

TEST (SectionProcessing, AFirstAndASecondOrderSectionInOnePassGiveTheTwoRunsBitForBit)
{
    expectOnePassEqualsTwoRuns<PlainArithmetic>();

#if FERROWIN_WIDE_FORM
    // The wide form must be both compiled in and available at run time; otherwise only the plain
    // arithmetic is checked.
    if (wideFormAvailable())
        expectOnePassEqualsTwoRuns<FusedArithmetic>();
#endif
}
