/*
 * Runs noise through a heavily driven EQ engine under different instruction forms and compares the
 * outputs. The form is a process-wide choice, not a property of an engine, so a scope object sets
 * it and must enclose both the building and the running of the engine it is meant for. Every run
 * builds a new engine with the same settings, so nothing carries over from one run to the next.
 * Portable against wide is held to a relative tolerance, while stereo against mono and AVX-512
 * against AVX2 must match exactly.
 */
#include "dsp/engine/EQEngine.h"
#include "dsp/engine/FirSum.h"
#include "platform/InstructionForms.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/*  The engine's two instruction forms: the portable one and the wide one (AVX2 with fused
    multiply-adds) must compute the same filters and stages, differing only where a fused
    multiply-add rounds once instead of twice, and each must keep a stereo channel equal to the
    mono engine bit for bit. */

namespace
{
/** Runs the test body in one form and goes back to the form chosen at load afterwards. */
class ScopedForm
{
public:
    explicit ScopedForm (InstructionForm form, bool allowAvx512 = true) { chooseInstructionForm (form, allowAvx512); }
    // The form in force before the scope is not remembered: a scope nested in another would end in
    // the wide form, not in the outer one.
    ~ScopedForm() { chooseInstructionForm (InstructionForm::wide); }
};

/** An engine of the quality at 48 kHz with every band boosting, tilt, high- and low-pass, the
    output model and the EQ saturation, reset. */
template <typename T>
std::unique_ptr<EQEngine<T>> saturatingEngine (QualityMode quality, int32_t model)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (48000.0);

    const double rate = engine->sampleRate;
    const double bands[3] = { 100.0, 1000.0, 10000.0 };

    for (int b = 0; b < 3; ++b)
    {
        // "Live" takes band frequencies as a fraction of the host rate (1000 Hz is 1000 / 48000 =
        // 0.0208), the other qualities as a fraction of their processing rate. The gain is linear,
        // so 2.0 is about +6 dB.
        if (quality == qualityLive)
            engine->liveEngine.setBand (b, 0, false, bands[b] / rate, 2.0);
        else
            engine->mainNetwork.designBand (b, 0, false, bands[b] / engine->getProcessingRate(), 2.0);
    }

    // Unlike the bands, these take fractions of the host rate in every quality.
    engine->setTilt (true, tiltNormal, 700.0 / rate, 1.25);
    engine->setHighPass (true, highPassNormal, 30.0 / rate);
    engine->setLowPass (true, lowPassSteep, 15000.0 / rate);

    // Both networks get the same saturation, so the model applies whichever of them the quality
    // uses.
    for (auto* network : { &engine->mainNetwork, &engine->liveEngine.designNetwork })
    {
        network->saturation.outputModel = model;
        network->saturation.eqSaturationOn = true;
        network->saturation.outputDrive = NetworkSaturation<T>::driveForDecibels (12.0);
    }

    // The saturation was written straight into the design network, past any setter, so the change
    // is flagged by hand, before the reset.
    engine->liveEngine.dirty = true;
    engine->reset();
    return engine;
}

// Takes no form: the engine is built and run in whichever one is in force at the call.
template <typename T>
std::vector<T> runInForm (QualityMode quality, int32_t model, const std::vector<T>& input)
{
    auto engine = saturatingEngine<T> (quality, model);
    return runInBlocks<T> (input, 32, [&engine] (SampleBlock<T>& b, size_t) { engine->process (b, false, analyserFeedNothing); });
}

std::vector<InstructionForm> availableForms()
{
    std::vector<InstructionForm> forms { InstructionForm::portable };

    if (wideFormAvailable())
        forms.push_back (InstructionForm::wide);

    return forms;
}

const QualityMode everyQuality[] = { qualityFull, qualityEco, qualityLive };
} // namespace

TEST (InstructionForms, TheWideFormIsChosenWhereAvailableAndCanBeSetAsideForComparison)
{
    EXPECT_EQ (chosenInstructionForm(), wideFormAvailable() ? InstructionForm::wide : InstructionForm::portable);
    // Compares addresses, so it checks which table of functions is in use and not merely the
    // reported form.
    EXPECT_EQ (&FirSumForm::chosen(), wideFormAvailable() ? FirSumForm::wide() : &FirSumForm::portable);

    {
        ScopedForm portable (InstructionForm::portable);
        EXPECT_EQ (chosenInstructionForm(), InstructionForm::portable);
        EXPECT_EQ (&FirSumForm::chosen(), &FirSumForm::portable);
    }

    EXPECT_EQ (chooseInstructionForm (InstructionForm::wide), wideFormAvailable());
}

TEST (InstructionForms, BothFormsGiveTheSameEngineOutputUpToRounding)
{
    if (! wideFormAvailable())
        GTEST_SKIP() << "this processor runs the portable form only";

    const auto input = testenv::noiseSignal<S_Sample> (6000, 21);

    for (const auto quality : everyQuality)
    {
        for (int32_t model = saturationLinear; model <= saturationSeven; ++model)
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", model " << model);

            std::vector<S_Sample> portable, wide;

            {
                ScopedForm form (InstructionForm::portable);
                portable = runInForm (quality, model, input);
            }

            // The scope above has closed and its destructor has chosen the wide form, so this run
            // needs no scope of its own.
            wide = runInForm (quality, model, input);

            double largest = 0.0, level = 0.0;

            for (size_t i = 0; i < input.size(); ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double p = SampleTraits<S_Sample>::channel (portable[i], ch);
                    largest = std::max (largest, std::abs (p - SampleTraits<S_Sample>::channel (wide[i], ch)));
                    level = std::max (level, std::abs (p));
                }
            }

            // The bound below is relative to the portable peak over both channels, so it means
            // something only if the engine really plays.
            EXPECT_GT (level, 0.5);
            // With a peak of 2.0 the largest difference must stay under 2e-10, which is 200 dB
            // below the peak.
            EXPECT_LT (largest, 1e-10 * level);
        }
    }
}

TEST (InstructionForms, AStereoChannelEqualsTheMonoEngineInEitherForm)
{
    const auto stereoInput = testenv::noiseSignal<S_Sample> (3000, 31);
    // The mono engine gets the very samples of the second stereo channel, so the two results can
    // be compared directly.
    const auto monoInput = testenv::channelOf (stereoInput, 1);

    for (const auto form : availableForms())
    {
        ScopedForm scoped (form);

        for (const auto quality : everyQuality)
        {
            for (int32_t model = saturationLinear; model <= saturationSeven; ++model)
            {
                SCOPED_TRACE (testing::Message() << "form " << (int) form << ", quality " << quality << ", model " << model);
                const auto stereo = testenv::channelOf (runInForm (quality, model, stereoInput), 1);
                const auto mono = runInForm (quality, model, monoInput);

                ASSERT_EQ (stereo.size(), mono.size());
                // Exact comparison: a single sample rounded differently in its last place fails
                // it.
                EXPECT_TRUE (stereo == mono);
            }
        }
    }
}

TEST (InstructionForms, TheAvx512LoopsGiveTheAvx2ResultsBitForBit)
{
    if (! wide512Available())
        GTEST_SKIP() << "no full-speed AVX-512 here";

    const auto input = testenv::noiseSignal<S_Sample> (3000, 41);

    for (const auto quality : everyQuality)
    {
        for (int32_t model = saturationLinear; model <= saturationSeven; ++model)
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", model " << model);
            std::vector<S_Sample> avx2;

            {
                ScopedForm form (InstructionForm::wide, false);
                // Without this check, AVX-512 could be compared with itself and the test would
                // pass without proving anything.
                ASSERT_FALSE (wide512Chosen());
                avx2 = runInForm (quality, model, input);
            }

            // Leaving the scope must have brought the AVX-512 loops back, or the next run would
            // repeat the AVX2 one.
            ASSERT_TRUE (wide512Chosen());
            EXPECT_TRUE (runInForm (quality, model, input) == avx2);
        }
    }
}
