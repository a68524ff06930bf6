/*
 * Checks the filter, auto-gain and lag stages of a network, and the order of its chain, against
 * references built from the network's own sections. A typical test designs a network, copies the
 * sections it is about to run, sends noise through both, and mixes the copies' outputs by the fade
 * law it expects. The copies carry coefficients and history, so they must be taken after the
 * design call and before the network processes the signal. Fades are moved through their positions
 * directly where a test needs a settled state without playing the whole fade. Where no fade runs
 * the match is mostly demanded bit for bit; within a fade a small rounding tolerance is allowed.
 */
#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SectionProcessing.h"

#include "EngineTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/SampleSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
using testenv::pi;

using testenv::Signal;

// A network ready for design calls, its fades at their starting positions. Processing rate over
// divisor gives the rate the lag runs at: 192000 with divisor 4 gives 48000, while the filter
// fades count frames of the processing rate itself.
template <typename T>
std::unique_ptr<EQFilterNetwork<T>> preparedNetwork (uint32_t divisor, double rate, bool live = false)
{
    auto network = std::make_unique<EQFilterNetwork<T>>();
    // Set ahead of prepare and of any design call, so that whatever these do already finds the
    // switching mode in place.
    network->instantSwitching = network->deferResponseUpdate = live; // as the "Live" networks are
    network->prepare (divisor, 1, rate);
    return network;
}

/** What a section (a copy, so the network's stays untouched) makes of a signal. */
template <typename T, typename Section>
Signal<T> filtered (Section section, const Signal<T>& input)
{
    // The lambda holds the parameter by reference, so the section's state runs on from block to
    // block, while the caller's section stays as it was.
    return runInBlocks<T> (input, 32, [&section] (SampleBlock<T>& b, size_t) { processSection (section, b); });
}

// The first-order section feeds the second-order one. The order matters to the tests that demand a
// difference of exactly 0.0, since swapping two linear filters changes the rounding even where the
// response stays the same.
template <typename T>
Signal<T> filteredFirstAndSecondOrder (FirstAndSecondOrder<T> sections, const Signal<T>& input)
{
    return filtered<T> (sections.secondOrder, filtered<T> (sections.firstOrder, input));
}

// Compares neighbours from the second sample on, so an empty signal or one of a single sample
// gives 0. A step at a slice's very first sample is not seen; a caller must start its slice before
// the point it wants judged.
double largestStep (const Signal<double>& x)
{
    double largest = 0.0;

    for (size_t i = 1; i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));

    return largest;
}

// The samples from `from` up to but not including `to`; needs from <= to <= x.size().
template <typename T>
Signal<T> slice (const Signal<T>& x, size_t from, size_t to)
{
    return Signal<T> (x.begin() + (long) from, x.begin() + (long) to);
}
} // namespace

// Holds no state: each test builds its own network, so no history or fade position passes from one
// test to the next.
template <typename T>
class FilterStageOnEachSampleType : public ::testing::Test
{
};

using FilterSampleTypes = ::testing::Types<double, S_Sample>;
// GoogleTest needs the type list bound to the fixture before the first TYPED_TEST; each of those
// tests then runs once per listed type.
TYPED_TEST_SUITE (FilterStageOnEachSampleType, FilterSampleTypes);

// The fade's length follows from the processing rate: 0.05 s * 176400 = 8820 frames. Frame i is
// heard with weight i / 8820, so frame 4410 is an even mix of dry and filtered.
TYPED_TEST (FilterStageOnEachSampleType, HighPassFadesInOverFiftyMillisecondsOfTheProcessingRate)
{
    // "Full" at 44.1 kHz with 4x oversampling: 8820 frames at 176.4 kHz.
    auto network = preparedNetwork<TypeParam> (4, 176400.0);
    network->designHighPass (true, highPassNormal, 100.0 / 176400.0);
    ASSERT_EQ (network->hpFade.getLength(), 8820u);
    ASSERT_EQ (network->hpFade.getPosition(), 0u);

    const auto input = noiseSignal<TypeParam> (10000, 1);
    // Passed by value before the network runs, so the reference filter starts from the same state
    // as the network's. Taken after the run, it would start with the history of 10000 frames.
    const auto wet = filteredFirstAndSecondOrder (network->hpThirdOrder, input);
    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });

    EXPECT_TRUE (output[0] == input[0]) << "the first frame after the switch is fully dry";
    EXPECT_LT (largestDifference (output, expectedFade (input, wet, 8820)), 1e-14);
    // Compared exactly, unlike the fade itself: once the position has reached the end, no mixing
    // arithmetic may touch the filtered signal.
    EXPECT_TRUE (output[8820] == wet[8820] && output.back() == wet.back()) << "after the fade only the filter";
    EXPECT_EQ (network->hpFade.getPosition(), 8820u);
}

// A switch during a fade must turn the fade round where it stands. Restarting from either end
// would make the weight, and with it the output, jump.
TYPED_TEST (FilterStageOnEachSampleType, HighPassSwitchedBackMidFadeReversesWithoutAJump)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    const uint32_t n = network->hpFade.getLength();
    network->designHighPass (true, highPassBump, 200.0 / 48000.0);
    // Puts the high-pass fully on without playing its fade-in, and the next line does the same for
    // the mode, so the weight below starts at exactly n.
    placeFadeAt (network->hpFade, n);
    placeFadeAt (network->hpModeFade, n); // on in "Bump", at rest

    const auto input = noiseSignal<TypeParam> (200, 2);
    const auto wet = filtered<TypeParam> (network->hpBumpSection, input);

    network->designHighPass (false, highPassBump, 200.0 / 48000.0);
    // Blocks of 25 rather than 32, so that a block starts at frame 100; with 32 the starts are 96
    // and 128 and the switch back would never happen.
    const auto output = runInBlocks<TypeParam> (input, 25, [&] (SampleBlock<TypeParam>& b, size_t start) {
        if (start == 100)
            network->designHighPass (true, highPassBump, 200.0 / 48000.0);

        network->processFilters (b);
    });

    // Down from n for 100 frames, then up again from n - 100.
    Signal<TypeParam> expected (input.size());

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The weight of a frame is the position before that frame moves it. With n = 2400: frame
        // 99 has 2301, frame 100 has 2300, frame 199 has 2399, and the position stands at 2400
        // afterwards.
        const double position = i < 100 ? (double) (n - i) : (double) (n - 100 + (i - 100));
        const double r = position / (double) n;
        expected[i] = wet[i] * r + input[i] * (1.0 - r);
    }

    EXPECT_LT (largestDifference (output, expected), 1e-14);
    EXPECT_EQ (network->hpFade.getPosition(), n);
}

// Two kinds of change on one running filter: a new frequency keeps the section and its history, a
// new mode goes over to another section and so needs a cross-fade.
TYPED_TEST (FilterStageOnEachSampleType, ModeChangeCrossFadesTheOldModeIntoTheNew)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    const uint32_t n = network->hpFade.getLength();
    network->designHighPass (true, highPassNormal, 80.0 / 48000.0);
    placeFadeAt (network->hpFade, n);

    // Gives the section a history that is not zero; without it, a network that cleared its state
    // on the frequency change would pass unnoticed.
    const auto warmUp = noiseSignal<TypeParam> (64, 3);
    runInBlocks<TypeParam> (warmUp, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });

    // A new frequency takes effect at once, in the same mode, from the section's history.
    network->designHighPass (true, highPassNormal, 120.0 / 48000.0);
    const auto next = noiseSignal<TypeParam> (64, 4);
    // Copied after the new design, so it has the new coefficients together with the history from
    // the warm-up.
    const auto nextExpected = filteredFirstAndSecondOrder (network->hpThirdOrder, next);
    const auto nextOutput = runInBlocks<TypeParam> (next, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
    // Exactly equal, as the high-pass is fully on and the mode fade has not left its "Normal" end:
    // no mix is involved.
    EXPECT_EQ (largestDifference (nextOutput, nextExpected), 0.0);
    EXPECT_EQ (network->hpModeFade.getPosition(), 0u);

    // "Bump": both paths run for n frames, the old one from its history, the new one from its own.
    network->designHighPass (true, highPassBump, 120.0 / 48000.0);
    const auto input = noiseSignal<TypeParam> (n + 500, 5);
    // Both copies are taken at the moment of the mode change. The mode fade then weighs them as
    // dry and wet are weighed elsewhere, from "Normal" at position 0 to "Bump" at n.
    const auto normal = filteredFirstAndSecondOrder (network->hpThirdOrder, input);
    const auto bump = filtered<TypeParam> (network->hpBumpSection, input);
    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });

    EXPECT_LT (largestDifference (output, expectedFade (normal, bump, n)), 1e-14);
    EXPECT_EQ (network->hpModeFade.getPosition(), n);
}

// Once a filter is off and its fade is down, processing must both leave the samples alone and
// clear the filter's state. The state is checked as well as the sound because old history would be
// heard at the next switch-on.
TYPED_TEST (FilterStageOnEachSampleType, FiltersOffAtRestLeaveTheBlockAndRestAtZero)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    network->designHighPass (true, highPassNormal, 50.0 / 48000.0);
    network->designLowPass (true, lowPassSmooth, 5000.0 / 48000.0);
    placeFadeAt (network->hpFade, network->hpFade.getLength());
    placeFadeAt (network->lpFade, network->lpFade.getLength());

    const auto warm = noiseSignal<TypeParam> (64, 6);
    runInBlocks<TypeParam> (warm, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });

    network->designHighPass (false, highPassNormal, 50.0 / 48000.0);
    network->designLowPass (false, lowPassSmooth, 5000.0 / 48000.0);
    // Skips the fade-outs, so the next processed block is already one at rest.
    placeFadeAt (network->hpFade, 0);
    placeFadeAt (network->lpFade, 0);
    // Without history in the section, the checks for zero below would hold whatever the network
    // did.
    ASSERT_FALSE (network->lpFirstOrder.low == TypeParam()) << "the filters must have run";

    const auto input = noiseBlock<TypeParam> (7);
    auto block = input;
    network->processFilters (block);

    // Switched on again, they fade in from rest rather than from a passage of long ago.
    EXPECT_TRUE (sameFrames (block, input));
    EXPECT_TRUE (sameState<TypeParam> (network->hpThirdOrder.secondOrder, StateVariableState<TypeParam>()));
    EXPECT_TRUE (network->hpThirdOrder.firstOrder.low == TypeParam());
    EXPECT_TRUE (network->lpFirstOrder.low == TypeParam());
    // The flag must agree with the cleared state after a single block at rest.
    EXPECT_TRUE (network->lpOff);
}

// The fade-in and the mode fade are played one after the other on the same network, so the second
// part also checks that "Smooth" goes on from the history of the first.
TYPED_TEST (FilterStageOnEachSampleType, LowPassFadesInAndItsModeFadesToSteep)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    const uint32_t n = network->lpFade.getLength();
    network->designLowPass (true, lowPassSmooth, 4000.0 / 48000.0);

    const auto input = noiseSignal<TypeParam> (n + 100, 8);
    const auto smooth = filtered<TypeParam> (network->lpFirstOrder, input);
    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
    EXPECT_LT (largestDifference (output, expectedFade (input, smooth, n)), 1e-14);

    network->designLowPass (true, lowPassSteep, 4000.0 / 48000.0);
    const auto more = noiseSignal<TypeParam> (n + 100, 9);
    // Taken anew after the first run: the copy made for the fade-in never advanced the network's
    // section, nor did it take part in what the network played.
    const auto smoothMore = filtered<TypeParam> (network->lpFirstOrder, more);
    // `factors` holds the first- and second-order pair of the "Steep" low-pass, the same form in
    // which the high-pass keeps its "Normal" mode.
    const auto steep = filteredFirstAndSecondOrder (network->lpThirdOrder.factors, more);
    const auto moreOutput = runInBlocks<TypeParam> (more, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
    EXPECT_LT (largestDifference (moreOutput, expectedFade (smoothMore, steep, n)), 1e-14);
}

// Drives the ramp through a rise, a second rise that arrives before the first has ended, a fall
// and a switch-off. The factor is written by hand here, with no design call, so the ramp is tested
// apart from any design's fade.
TYPED_TEST (FilterStageOnEachSampleType, AutoGainRisesAndFallsByARamp)
{
    // The factor never moves in one sample, down no more than up: a fall at once is a cut, as
    // loud on a low tone as a rise at once would be.
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    const uint32_t n = network->gainFade.getLength();
    network->autoGainOn = true;
    network->autoGainFactor = 2.0;

    // Both are multiples of the block size, 1280 and 6400, so the comparisons with `start` below
    // do hit. The 5120 frames between them let the second ramp end before the fall.
    const size_t raised = 32 * 40, lowered = 32 * 200;
    // A constant input of 1 makes each output sample the gain itself.
    const Signal<TypeParam> ones (lowered + 2 * n, TypeParam (1.0));
    const auto output = runInBlocks<TypeParam> (ones, 32, [&] (SampleBlock<TypeParam>& b, size_t start) {
        if (start == raised)
            network->autoGainFactor = 3.0; // arrives mid-ramp
        if (start == lowered)
            network->autoGainFactor = 0.5;

        network->processFilters (b);
    });

    const auto gainAt = [&output] (size_t i) { return SampleTraits<TypeParam>::channel (output[i], 0); };
    // The gain i frames into a ramp of n, for instance 1.75 halfway from 3.0 to 0.5. It is written
    // as two weighted ends because the checks by EXPECT_EQ depend on rounding in the same way as
    // the network.
    const auto ramp = [n] (size_t i, double from, double to) {
        const double r = (double) i / (double) n;
        return r * to + (1.0 - r) * from;
    };

    // The first ramp is cut short at 1 + 1280 / n, and this becomes the start of the second one;
    // the target 2.0 is never reached.
    const double reached = ramp (raised, 1.0, 2.0);
    EXPECT_EQ (gainAt (0), 1.0);
    EXPECT_EQ (gainAt (1000), ramp (1000, 1.0, 2.0));
    EXPECT_EQ (gainAt (raised), reached) << "a rise within a ramp goes on from where the gain stands";
    EXPECT_DOUBLE_EQ (gainAt (raised + 2000), ramp (2000, reached, 3.0));
    EXPECT_EQ (gainAt (lowered - 1), 3.0);
    EXPECT_EQ (gainAt (lowered), 3.0) << "a fall starts where the gain stands";
    EXPECT_DOUBLE_EQ (gainAt (lowered + n / 2), ramp (n / 2, 3.0, 0.5)) << "and ramps as a rise does";
    EXPECT_EQ (gainAt (lowered + 2 * n - 1), 0.5) << "a steady factor multiplies every block";

    double largestStep = 0.0;

    // Begins with the step from lowered - 1 to lowered, so a drop right at the block boundary
    // would be caught too.
    for (size_t i = lowered; i < lowered + 2 * n; ++i)
        largestStep = std::max (largestStep, std::abs (gainAt (i) - gainAt (i - 1)));

    // The fall covers 3.0 - 0.5 = 2.5 in n frames, so a straight ramp moves by 2.5 / n per frame;
    // the extra factor leaves room for rounding.
    EXPECT_LE (largestStep, 2.5 / n * (1.0 + 1e-9));

    // Switched off, the factor returns to 1 over the same length.
    network->autoGainOn = false;
    const auto off = runInBlocks<TypeParam> (slice (ones, 0, n + 10), 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
    // The test only cleared the switch: processing itself puts the factor back to 1, and the ramp
    // starts from the 0.5 that was being heard.
    EXPECT_EQ (network->autoGainFactor, 1.0);
    EXPECT_EQ (SampleTraits<TypeParam>::channel (off[n / 2], 0), ramp (n / 2, 0.5, 1.0));
    EXPECT_TRUE (off[n + 5] == TypeParam (1.0));
}

// The expected sound is a hand-over between two complete chains, each with its own design and
// factor. A factor ramped apart from the design would not fit this sum.
TYPED_TEST (FilterStageOnEachSampleType, AFactorThatComesWithADesignMovesWithThatDesignsFade)
{
    // MID +6 -> +18 dB with auto gain, a far move: the old design at its old factor hands over
    // to the new design, from rest (heard once settled), at its new factor; and back. Neither factor is heard on the
    // other design: the falling factor on the old (louder) design would dip, the rising one on
    // the new design would overshoot.
    const double rate = 48000.0;
    // A network settled on the given gain by the reset after the design. With `fades` false it
    // serves as a plain reference; 6 dB gives a gain of about 2.0 and 18 dB about 7.9.
    const auto designed = [rate] (double db, bool fades) {
        auto network = preparedNetwork<TypeParam> (1, rate);
        network->fadeFarMoves = fades;
        network->autoGainOn = true;
        network->designBand (1, 0, false, 200.0 / rate, std::pow (10.0, db / 20.0));
        network->reset();
        return network;
    };

    for (const auto& [fromDb, toDb] : { std::pair (6.0, 18.0), std::pair (18.0, 6.0) })
    {
        auto network = designed (fromDb, true);
        auto before = designed (fromDb, false);
        auto after = designed (toDb, false);
        // With equal factors the test could not tell which design each factor was heard on.
        ASSERT_NE (before->autoGainFactor, after->autoGainFactor);
        const uint32_t n = network->chainFade.fade.getLength();

        const auto warmUp = noiseSignal<TypeParam> (3000, 20);
        const auto chain = [] (auto& net) { return [&net] (SampleBlock<TypeParam>& b, size_t) { net->processChain (b); }; };
        // The network and the old design's reference get the same past. `after` gets none, as the
        // incoming design starts from rest.
        runInBlocks<TypeParam> (warmUp, 32, chain (network));
        runInBlocks<TypeParam> (warmUp, 32, chain (before));

        network->designBand (1, 0, false, 200.0 / rate, std::pow (10.0, toDb / 20.0));
        // Read between the design call and the first block: the hold is set by the move, and
        // processing would count it down.
        const uint32_t hold = network->chainFade.fade.framesHeld();
        // Long enough for the hold, the hand-over of n frames and 200 settled frames, so the end
        // state is compared too.
        const auto input = noiseSignal<TypeParam> (hold + n + 200, 21);
        const auto output = runInBlocks<TypeParam> (input, 32, chain (network));
        const auto oldDesign = runInBlocks<TypeParam> (input, 32, chain (before));
        const auto newDesign = runInBlocks<TypeParam> (input, 32, chain (after));

        EXPECT_LT (largestDifference (output, expectedHandOverAfter (oldDesign, newDesign, n, hold)), 1e-12) << fromDb << " to " << toDb << " dB";
    }
}

// For each move the former section is copied before the design call, with its history, and the new
// one after it, with its state cleared. The output must be the first alone while the new one is
// held back, then the hand-over to the second.
TYPED_TEST (FilterStageOnEachSampleType, AFarMoveHandsOverFromTheFormerDesignToTheNewOneFromRest)
{
    // The "Steep" low-pass typed from 40 kHz to 2.5 kHz and back, and a high-pass moved by more
    // than an octave, in a main network: the former design runs on beside the new one, which
    // starts from rest, runs unheard until it has settled, and then takes over in the 20 ms of
    // the hand-over.
    const double rate = 96000.0;
    auto network = preparedNetwork<TypeParam> (1, rate);
    network->fadeFarMoves = true;
    network->designLowPass (true, lowPassSteep, 40000.0 / rate);
    network->designHighPass (true, highPassBump, 20.0 / rate);
    network->reset();
    runInBlocks<TypeParam> (noiseSignal<TypeParam> (500, 30), 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });

    const uint32_t n = network->lpMove.fade.getLength();
    // Sized by the settling limit and not by a hold, because the hold differs from move to move
    // and is not known before the design call. One signal then serves all three moves.
    const auto input = noiseSignal<TypeParam> (n + network->settleLimit() + 100, 31);

    // The move back to 40 kHz starts from the state the first one left: its former design is the
    // 2.5 kHz filter with the history of the whole input. The first hand-over must therefore be
    // complete by the end of a pass.
    for (const double hz : { 2500.0, 40000.0 })
    {
        // The high-pass runs ahead of the low-pass, so both low-pass references take its output.
        // The copy is renewed in each pass because the network's own section moves on.
        const auto bump = network->hpBumpSection;
        const auto former = network->lpThirdOrder.factors;
        network->designLowPass (true, lowPassSteep, hz / rate);
        auto fromRest = network->lpThirdOrder.factors;
        fromRest.clearState();
        const uint32_t hold = network->lpMove.fade.framesHeld();
        EXPECT_GT (hold, 0u) << hz;

        const auto highPassed = filtered<TypeParam> (bump, input);
        const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
        EXPECT_LT (largestDifference (output, expectedHandOverAfter (filteredFirstAndSecondOrder (former, highPassed), filteredFirstAndSecondOrder (fromRest, highPassed), n, hold)), 1e-14) << hz;
    }

    // Now the high-pass moves, from 20 to 200 Hz, while the low-pass rests.
    const auto formerBump = network->hpBumpSection;
    network->designHighPass (true, highPassBump, 200.0 / rate);
    auto bumpFromRest = network->hpBumpSection;
    bumpFromRest.clearState();
    // Confirms that the move was taken as a far one; a move in place would leave the fade at rest.
    ASSERT_FALSE (network->hpMove.fade.restsAt (true));
    const uint32_t hold = network->hpMove.fade.framesHeld();
    EXPECT_GT (hold, 0u);
    const auto lowPass = network->lpThirdOrder.factors;
    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
    const auto handedOver = expectedHandOverAfter (filtered<TypeParam> (formerBump, input), filtered<TypeParam> (bumpFromRest, input), n, hold);
    // The two high-pass paths are mixed first and the low-pass filters the mix, with the history
    // it has from the passes above.
    EXPECT_LT (largestDifference (output, filteredFirstAndSecondOrder (lowPass, handedOver)), 1e-14);
}

// Follows one move object through three requests: one that overtakes a running hand-over, one that
// must wait, and one near enough to be applied in place, which also cancels the waiting one.
TYPED_TEST (FilterStageOnEachSampleType, AMoveDuringAMoveOvertakesItAndOnlyAFarThirdOneWaits)
{
    // "Steep" 8 kHz to 1 kHz, then 4 kHz while that hand-over runs: the second starts a new
    // hand-over at once, the first's incoming design frozen at the weight it reached. A move far
    // from 4 kHz while that frozen design still fades out waits; a near one moves in place.
    const double rate = 96000.0;
    auto network = preparedNetwork<TypeParam> (1, rate);
    network->fadeFarMoves = true;
    network->designLowPass (true, lowPassSteep, 8000.0 / rate);
    network->reset();
    const auto noise = noiseSignal<TypeParam> (320, 40);
    // Plays 320 frames, ten blocks, about 3.3 ms at 96 kHz; a hand-over of 20 ms takes six such
    // calls after its hold.
    const auto play = [&] { runInBlocks<TypeParam> (noise, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); }); };
    play();

    // A reference, so the checks below see the move's current state after each design call.
    auto& move = network->lpMove;
    network->designLowPass (true, lowPassSteep, 1000.0 / rate);
    play();
    play();
    const double reached = move.fade.weight();
    // The weight must lie strictly between the ends here, or the next request would not meet a
    // hand-over in progress.
    ASSERT_GT (reached, 0.0);
    ASSERT_LT (reached, 1.0);

    network->designLowPass (true, lowPassSteep, 4000.0 / rate);
    EXPECT_FALSE (network->waitingLowPass.waiting);
    EXPECT_EQ (move.frequency, 4000.0 / rate);
    // The new hand-over counts from 0, while the level the interrupted design had reached lives on
    // in frozenWeight. Losing it would make that design's share of the sound jump.
    EXPECT_EQ (move.fade.getPosition(), 0u);
    EXPECT_NEAR (move.frozenWeight, reached, 1e-12);

    play();
    play();
    ASSERT_GT (move.fade.getPosition(), 0u);
    // From 4 to 1 kHz is two octaves. The request is kept aside and the move still reports 4 kHz.
    network->designLowPass (true, lowPassSteep, 1000.0 / rate);
    EXPECT_TRUE (network->waitingLowPass.waiting);
    EXPECT_EQ (move.frequency, 4000.0 / rate);

    // 5 kHz is a quarter above 4 kHz and is taken at once. The 1 kHz request is dropped, since the
    // latest setting must win over an older one that is still waiting.
    network->designLowPass (true, lowPassSteep, 5000.0 / rate);
    EXPECT_FALSE (network->waitingLowPass.waiting);
    EXPECT_EQ (move.frequency, 5000.0 / rate);

    // Another 2560 frames, more than the 1920 of a full hand-over, so the fade must have ended and
    // the frozen design's weight must be gone.
    for (int i = 0; i < 8; ++i)
        play();

    EXPECT_TRUE (move.fade.restsAt (true));
    EXPECT_EQ (move.frozenWeight, 0.0);
}

// With instant switching there is no fade to allow for, so filters, gain and switch-off are all
// compared exactly from the first frame.
TYPED_TEST (FilterStageOnEachSampleType, LiveNetworkSwitchesAtOnce)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0, true);
    network->designLowPass (true, lowPassSteep, 6000.0 / 48000.0);
    network->designHighPass (true, highPassBump, 100.0 / 48000.0);
    network->autoGainOn = true;
    network->autoGainFactor = 0.5;

    const auto input = noiseSignal<TypeParam> (96, 10);
    // High-pass, low-pass, then the factor, in the order of the stage; the low-pass is on the
    // copy's side of the run and starts from the same state as the network's.
    auto expected = filteredFirstAndSecondOrder (network->lpThirdOrder.factors, filtered<TypeParam> (network->hpBumpSection, input));

    for (auto& x : expected)
        x *= 0.5;

    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processFilters (b); });
    EXPECT_EQ (largestDifference (output, expected), 0.0);

    // Off again: from the next block on, nothing of the low-pass.
    network->designLowPass (false, lowPassSteep, 6000.0 / 48000.0);
    auto block = noiseBlock<TypeParam> (11);
    auto hpOnly = block;
    // Copied after the first run, as the high-pass goes on from its history when the low-pass is
    // switched off. The factor of 0.5 stays in force.
    auto bump = network->hpBumpSection;
    processSection (bump, hpOnly);
    network->processFilters (block);

    for (auto& x : hpOnly)
        x *= 0.5;

    EXPECT_TRUE (sameFrames (block, hpOnly));
}

// The lag's fade counts host-rate frames: 192000 / 4 * 0.05 = 2400. Counted at the processing rate
// it would be 9600 frames and last four times as long.
TYPED_TEST (FilterStageOnEachSampleType, LagFadesInOverFiftyMillisecondsOfTheHostRate)
{
    // "Full" at 48 kHz with 4x oversampling: the network runs at 192 kHz, the lag at 48 kHz.
    auto network = preparedNetwork<TypeParam> (4, 192000.0);
    network->lagOn = true;
    // The lag's sections are set up by the band design, so lagOn must be set before this call.
    network->designBand (0, 0, false, 100.0 / 192000.0, 2.0);
    ASSERT_FALSE (network->lagInactive);
    ASSERT_EQ (network->lagFade.getLength(), 2400u);
    ASSERT_EQ (network->lagFade.getPosition(), 0u);

    // The copy stands outside the lambda, so its state carries through all the blocks of the
    // reference run.
    auto cascade = network->lagSections;
    const auto input = noiseSignal<TypeParam> (3000, 12);
    const auto wet = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { processCascade (cascade, b); });
    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processLag (b); });

    EXPECT_LT (largestDifference (output, expectedFade (input, wet, 2400)), 1e-14);
    EXPECT_EQ (network->lagFade.getPosition(), 2400u);
}

// At rest the lag leaves both the samples and its sections' state untouched, whereas the filters
// clear their state when off.
TYPED_TEST (FilterStageOnEachSampleType, LagOffAtRestPassesBitIdentical)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    network->lagOn = true;
    network->designBand (0, 0, false, 100.0 / 48000.0, 2.0);
    auto warm = noiseBlock<TypeParam> (13);
    placeFadeAt (network->lagFade, network->lagFade.getLength());
    network->processLag (warm);

    network->lagOn = false;
    // Repeats the same band settings so that the design takes in the cleared switch; placing the
    // fade at 0 then skips the fade-out.
    network->designBand (0, 0, false, 100.0 / 48000.0, 2.0);
    placeFadeAt (network->lagFade, 0);
    // Keeps only the state part of the section, which is what sameState compares below.
    const StateVariableState<TypeParam> history = network->lagSections.sections[1];

    const auto input = noiseBlock<TypeParam> (14);
    auto block = input;
    network->processLag (block);

    EXPECT_TRUE (sameFrames (block, input));
    EXPECT_TRUE (sameState<TypeParam> (network->lagSections.sections[1], history));
}

TYPED_TEST (FilterStageOnEachSampleType, LiveLagAppliesAtOnce)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0, true);
    network->lagOn = true;
    network->designBand (0, 0, false, 100.0 / 48000.0, 2.0);

    auto cascade = network->lagSections;
    auto block = noiseBlock<TypeParam> (15);
    auto expected = block;
    processCascade (cascade, expected);
    network->processLag (block);

    EXPECT_TRUE (sameFrames (block, expected));
}

// A band gain of 1 leaves the band itself flat, and the lag must still turn the phase: it changes
// the timing of the lows, not their level.
TEST (LagStage, KeepsTheMagnitudeAndDelaysLowsAgainstHighs)
{
    const double rate = 48000.0;
    auto network = preparedNetwork<double> (1, rate);
    network->lagOn = true;
    network->designBand (0, 0, false, 100.0 / rate, 1.0);
    placeFadeAt (network->lagFade, network->lagFade.getLength());

    // Steady-state gain and phase delay of a tone.
    const auto measure = [&] (double hz, double& gain, double& delaySeconds) {
        const auto x = sineSignal (96000, hz, rate);
        const auto tone = measureTone (runInBlocks<double> (x, 32, [&] (SampleBlock<double>& b, size_t) { network->processLag (b); }), hz, rate);
        gain = tone.amplitude;
        delaySeconds = tone.lag / (2.0 * pi * hz);
    };

    double lowGain, lowDelay, highGain, highDelay;
    measure (60.0, lowGain, lowDelay);
    measure (6000.0, highGain, highDelay);

    EXPECT_NEAR (lowGain, 1.0, 1e-3);
    EXPECT_NEAR (highGain, 1.0, 1e-3);
    EXPECT_GT (lowDelay, 1e-3) << "the lows lag by more than a millisecond";
    EXPECT_LT (std::abs (highDelay), 1e-4);
}

// The direct path is checked settled, during two mode fades at once, and after them. In it "Steep"
// runs through lpEcoSection, where processFilters uses the third-order pair.
TYPED_TEST (FilterStageOnEachSampleType, DirectPathFadesItsFilterSwitches)
{
    // How its switches sound on the engine is the control-change table's to judge ("Eco" rows
    // there); here, what the fades are made of and that the paths they leave rest at zero.
    auto network = preparedNetwork<TypeParam> (2, 96000.0);
    network->ecoMode = true;
    network->designBand (1, 0, false, 1000.0 / 96000.0, 2.0);
    network->designHighPass (true, highPassNormal, 60.0 / 96000.0);
    network->designLowPass (true, lowPassSteep, 10000.0 / 96000.0);
    // Comes after the designs, so the filters are fully on and the first comparison can be exact.
    network->reset();

    // Settled, the bands, the high-pass and the second-order "Steep" low-pass as they are.
    const auto input = noiseSignal<TypeParam> (64, 16);
    const auto bands = filtered<TypeParam> (network->bandSections.sections[1], input);
    const auto expected = filtered<TypeParam> (network->lpEcoSection, filteredFirstAndSecondOrder (network->hpThirdOrder, bands));
    const auto output = runInBlocks<TypeParam> (input, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processBandsDirect (b); });
    EXPECT_EQ (largestDifference (output, expected), 0.0);

    // "Bump" and "Smooth" fade in from rest while "Normal" and "Steep" run on and fade out; then
    // those rest at zero.
    network->designHighPass (true, highPassBump, 60.0 / 96000.0);
    network->designLowPass (true, lowPassSmooth, 10000.0 / 96000.0);
    // Taken from the high-pass and used for the low-pass as well: both modes change at the same
    // moment and fade over the same number of frames.
    const uint32_t n = network->hpModeFade.getLength();
    const auto more = noiseSignal<TypeParam> (n + 100, 17);
    // The band's copy starts from the history of the first run, as do the outgoing "Normal" and
    // "Steep" copies below.
    const auto moreBands = filtered<TypeParam> (network->bandSections.sections[1], more);
    const auto highPassed = expectedFade (filteredFirstAndSecondOrder (network->hpThirdOrder, moreBands),
                                          filtered<TypeParam> (network->hpBumpSection, moreBands),
                                          n);
    // Both low-pass paths are fed the high-pass mix, so the two fades are nested and not added
    // side by side.
    const auto moreExpected = expectedFade (filtered<TypeParam> (network->lpEcoSection, highPassed),
                                            filtered<TypeParam> (network->lpFirstOrder, highPassed),
                                            n);
    const auto moreOutput = runInBlocks<TypeParam> (more, 32, [&] (SampleBlock<TypeParam>& b, size_t) { network->processBandsDirect (b); });
    EXPECT_LT (largestDifference (moreOutput, moreExpected), 1e-14);

    // One more block after the fades have ended, so that the outgoing sections have had a block at
    // rest in which to be cleared.
    auto block = noiseBlock<TypeParam> (18);
    network->processBandsDirect (block);
    EXPECT_TRUE (sameState<TypeParam> (network->lpEcoSection, StateVariableState<TypeParam>()));
    EXPECT_TRUE (sameState<TypeParam> (network->hpThirdOrder.secondOrder, StateVariableState<TypeParam>()));
}

// One network runs processChain, its twin the stages called by hand in the expected order. A stage
// moved, left out or called twice in the chain would show as a difference.
TEST (NetworkChain, RunsBandsOutputStageEqSaturationAndFiltersInThatOrder)
{
    // With "Linear" and the EQ saturation off the chain is bands, then high-/low-pass and auto
    // gain; with both on, the EQ saturation's residue comes from the boost taken before the
    // output stage and is added after it.
    const double rate = 96000.0;
    const auto input = noiseSignal<double> (6000, 18);

    for (const bool saturating : { false, true })
    {
        std::unique_ptr<EQFilterNetwork<double>> chained = preparedNetwork<double> (2, rate), staged = preparedNetwork<double> (2, rate);

        // Both get their settings from the same loop, so they start alike. The reset comes before
        // the designs, which leaves the filter switches fading during the run; both networks go
        // through the same fades.
        for (auto* network : { chained.get(), staged.get() })
        {
            network->reset();
            network->autoGainOn = true;
            network->designBand (0, 0, false, 100.0 / rate, 2.0);
            network->designBand (1, 0, false, 1000.0 / rate, 0.5);
            network->designTilt (true, tiltNormal, 1000.0 / rate, 1.2);
            network->designHighPass (true, highPassNormal, 40.0 / rate);
            network->designLowPass (true, lowPassSteep, 15000.0 / rate);
            network->saturation.outputModel = saturating ? saturationToasted : saturationLinear;
            network->saturation.outputDrive = 8.0;
            network->saturation.eqSaturationOn = saturating;
        }

        const auto viaChain = runInBlocks<double> (input, 32, [&] (SampleBlock<double>& b, size_t) { chained->processChain (b); });
        const auto viaStages = runInBlocks<double> (input, 32, [&] (SampleBlock<double>& b, size_t) {
            // Filled by processBands and handed to processEqSaturation in the same block, which
            // carries the boost past the output stage.
            SampleBlock<double> difference;
            bool split = false;
            staged->processBands (b, difference, split);

            if (saturating)
            {
                staged->processOutStage (b);
                staged->processEqSaturation (b, difference, split);
            }

            staged->processFilters (b);
        });

        EXPECT_EQ (largestDifference (viaChain, viaStages), 0.0) << saturating;
        // Confirms that auto gain had an effect in both passes; the next line confirms that the EQ
        // saturation ran when it was on and left its meter at 0 otherwise.
        EXPECT_NE (chained->autoGainFactor, 1.0);
        EXPECT_EQ (chained->saturation.eqSaturationMeter[0] > 0.0, saturating);
    }
}

TEST (FilterStage, SwitchingTheHighPassOnMidSignalMakesNoClick)
{
    // A 200 Hz tone; a high-pass at 300 Hz that ran earlier is switched on again at a block
    // boundary. Switched at once from the dry tone to the filtered one, that gives a step; the
    // fade moves from the dry tone to the filtered one by at most 1/N of their difference per
    // frame, so no frame steps further than the tone itself does.
    const double rate = 48000.0;
    const auto tone = sineSignal (24000, 200.0, rate);
    const double allowedStep = largestStep (tone);
    // Frame 9696, a multiple of 32 so that a block starts there. A period of the tone is 240
    // frames, so this is 40.4 periods in, where the sine stands at about 0.59 of its peak.
    const size_t switchedOn = 32 * 300 + 96; // well after the fade-out, off a zero crossing

    auto network = preparedNetwork<double> (1, rate);
    network->designHighPass (true, highPassNormal, 300.0 / rate);
    // The high-pass starts fully on; it is switched off at frame 2400 and its fade of 2400 frames
    // ends near 4800, long before it is switched on again.
    placeFadeAt (network->hpFade, network->hpFade.getLength());

    const auto faded = runInBlocks<double> (tone, 32, [&] (SampleBlock<double>& b, size_t start) {
        if (start == 32 * 75)
            network->designHighPass (false, highPassNormal, 300.0 / rate);
        if (start == switchedOn)
            network->designHighPass (true, highPassNormal, 300.0 / rate);

        network->processFilters (b);
    });

    auto instant = tone;
    const auto filteredTone = filteredFirstAndSecondOrder (network->hpThirdOrder, tone);
    // The counterexample: dry up to the switch and filtered from there on, with a filter that has
    // been running since the first frame. Its one jump is the phase and level difference between
    // the two tones.
    std::copy (filteredTone.begin() + (long) switchedOn, filteredTone.end(), instant.begin() + (long) switchedOn);
    // Starts six frames early so that the step across the switch lies inside the slice, and
    // reaches past the end of the 2400-frame fade.
    const size_t from = switchedOn - 6, to = switchedOn + 4000;

    EXPECT_LE (largestStep (slice (faded, from, to)), allowedStep * 1.05);
    EXPECT_GT (largestStep (slice (instant, from, to)), allowedStep * 3.0) << "the test must be able to see a click";
}

// Covers the stages while their fades run, when the most paths are active, since an allocation in
// the audio path can block it for an unbounded time.
TYPED_TEST (FilterStageOnEachSampleType, StagesAllocateNothing)
{
    auto network = preparedNetwork<TypeParam> (1, 48000.0);
    network->lagOn = true;
    network->autoGainOn = true;
    network->designBand (0, 0, false, 100.0 / 48000.0, 2.0);
    network->designHighPass (true, highPassNormal, 60.0 / 48000.0);
    network->designLowPass (true, lowPassSteep, 9000.0 / 48000.0);
    // A second high-pass design that changes the mode, so the mode fade runs on top of the
    // fade-in.
    network->designHighPass (true, highPassBump, 60.0 / 48000.0); // fades running in every stage

    auto block = noiseBlock<TypeParam> (19);
    // Created after the network and the block, so their own allocations are not counted.
    testenv::ScopedAllocationCounter allocations;

    for (int i = 0; i < 20; ++i)
    {
        network->processLag (block);
        network->processFilters (block);
        network->processBandsDirect (block);

        // Compiled for double alone; for the other sample type the count covers the three calls
        // above.
        if constexpr (std::is_same<TypeParam, double>::value)
            network->processChain (block);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
