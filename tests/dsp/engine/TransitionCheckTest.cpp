#include "dsp/engine/EQEngine.h"

#include "support/TestMath.h"
#include "support/TestSignals.h"
#include "support/TransitionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

/*  The transition check on outputs of the engine itself: a hard cut between two steady outputs
    stays within both peaks on noise, so only the step on a low tone can see it; a hand-over of a
    few milliseconds passes both. */

namespace
{
using testenv::gainOf;

constexpr double rate = 48000.0;
constexpr size_t settle = 4800; // ten periods of the tone
constexpr size_t window = 4800;

/** "Full" with LOW +18 dB at 100 Hz (British shelf) on or off throughout, nothing else in use. */
std::vector<double> steadyOutput (bool bandOn, const std::vector<double>& input)
{
    EQEngine<double> engine;
    engine.quality = qualityFull;
    engine.bypassState = false;
    engine.prepare (rate);
    engine.setModel (eqModelBritish, {});

    for (int band = 1; band < 3; ++band)
        engine.setBand (band, 0, true, 1000.0 / rate, 1.0);

    engine.setHighPass (false, highPassNormal, 10.0 / rate);
    engine.setLowPass (false, lowPassSteep, 20000.0 / rate);
    engine.setTilt (false, tiltNormal, 650.0 / rate, 1.0);
    engine.setBand (0, 0, ! bandOn, 100.0 / rate, gainOf (18.0));
    engine.reset();

    std::vector<double> output (input.size());

    for (size_t start = 0; start < input.size(); start += 32)
    {
        SampleBlock<double> block;
        block.count = (int) std::min<size_t> (32, input.size() - start);
        std::copy (input.begin() + (long) start, input.begin() + (long) start + block.count, block.frames);
        engine.process (block, false, analyserFeedNothing);
        std::copy (block.begin(), block.end(), output.begin() + (long) start);
    }

    return output;
}

/** From `before` to `after` by a linear cross-fade of `length` samples starting at `at`. */
std::vector<double> crossFade (const std::vector<double>& before, const std::vector<double>& after, size_t at, size_t length)
{
    std::vector<double> out (after.size());

    for (size_t i = 0; i < out.size(); ++i)
    {
        const double w = i < at ? 0.0 : std::min (1.0, (double) (i - at) / (double) length);
        out[i] = (1.0 - w) * before[i] + w * after[i];
    }

    return out;
}
} // namespace

TEST (TransitionCheck, ASplicedCutPassesThePeakOnNoiseAndFailsTheStepOnALowTone)
{
    auto noise = testenv::uniformNoise (settle + window, 3);

    for (auto& v : noise)
        v *= 0.1;

    const auto tone = testenv::sineTone (settle + window, 100.0, rate, 0.1);
    const std::vector<double> noiseOff = steadyOutput (false, noise), noiseOn = steadyOutput (true, noise);
    const std::vector<double> toneOff = steadyOutput (false, tone), toneOn = steadyOutput (true, tone);

    // Cut a quarter period into the window, where the tone is far from a zero crossing.
    const size_t cut = settle + 120;

    for (const bool switchingOn : { true, false })
    {
        SCOPED_TRACE (switchingOn ? "switched on" : "switched off");
        const auto& noiseFrom = switchingOn ? noiseOff : noiseOn;
        const auto& noiseTo = switchingOn ? noiseOn : noiseOff;
        const auto& toneFrom = switchingOn ? toneOff : toneOn;
        const auto& toneTo = switchingOn ? toneOn : toneOff;

        testenv::TransitionVerdict cutVerdict;
        cutVerdict.rate = rate;
        testenv::judgePeak (cutVerdict, testenv::splice (noiseFrom, noiseTo, cut), noiseFrom, noiseTo, settle, settle + window);
        testenv::judgeStep (cutVerdict, testenv::splice (toneFrom, toneTo, cut), toneFrom, toneTo, settle, settle + window);

        EXPECT_TRUE (cutVerdict.peakHolds()) << "the noise's peak cannot see the cut: " << cutVerdict.describe();
        EXPECT_FALSE (cutVerdict.stepHolds()) << cutVerdict.describe();
        EXPECT_GT (cutVerdict.stepRatio(), 10.0) << cutVerdict.describe();
        EXPECT_EQ (cutVerdict.step.stepAt, cut) << "the step is found where the cut is";

        // The judge per channel and per stretch of the tone sees it too.
        const auto moments = testenv::judgeMoments (testenv::splice (toneFrom, toneTo, cut), { &toneFrom, &toneTo }, settle, settle + window,
                                                    (size_t) (rate / 100.0), rate);
        EXPECT_FALSE (moments.holds()) << moments.describe();

        // A hand-over of 20 ms between the same outputs passes both.
        const size_t fade = (size_t) (0.02 * rate);
        testenv::TransitionVerdict fadeVerdict;
        fadeVerdict.rate = rate;
        testenv::judgePeak (fadeVerdict, crossFade (noiseFrom, noiseTo, cut, fade), noiseFrom, noiseTo, settle, settle + window);
        testenv::judgeStep (fadeVerdict, crossFade (toneFrom, toneTo, cut, fade), toneFrom, toneTo, settle, settle + window);

        EXPECT_TRUE (fadeVerdict.holds()) << fadeVerdict.describe();
        const auto fadeMoments = testenv::judgeMoments (crossFade (toneFrom, toneTo, cut, fade), { &toneFrom, &toneTo }, settle,
                                                        settle + window, (size_t) (rate / 100.0), rate);
        EXPECT_TRUE (fadeMoments.holds()) << fadeMoments.describe();
    }
}

TEST (TransitionCheck, StepsAndPeaksAreTakenOverEveryChannelAndSayWhere)
{
    const std::vector<std::vector<float>> channels { { 0.0f, 0.1f, 0.2f, 0.3f }, { 0.0f, -0.5f, 0.6f, 0.4f } };
    const auto e = testenv::extremesOf (channels, 1, 4);

    EXPECT_FLOAT_EQ ((float) e.peak, 0.6f);
    EXPECT_EQ (e.peakAt, 2u);
    EXPECT_FLOAT_EQ ((float) e.step, 1.1f) << "from -0.5 to 0.6";
    EXPECT_EQ (e.stepAt, 2u);

    testenv::TransitionVerdict v;
    v.rate = 1000.0;
    testenv::judgeStep (v, channels, channels, channels, 1, 4);
    EXPECT_TRUE (v.holds());
    EXPECT_NE (v.describe().find ("at 1 ms"), std::string::npos) << v.describe();
}
