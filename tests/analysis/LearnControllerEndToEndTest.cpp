// The learn controller of a working equaliser: it learns what the processor is fed, runs the
// smart operations on it and the parameters take the result; reference files, audio files and
// another instance's learned spectrum reach its reference curve.

#include "AudioTestFiles.h"
#include "analysis/ReferenceFile.h"
#include "analysis/SmartOperations.h"
#include "core/ProductSettings.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "core/TestProcessor.h"
#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Levels = std::array<double, LearnGrid::numPoints>;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Two seconds of noise that falls away below about 150 Hz and above about 3 kHz, in both
    channels. */
std::vector<float> bandNoise (unsigned seed)
{
    const auto white = testenv::uniformNoise ((size_t) (2 * rate), seed);
    std::vector<float> out (white.size());
    const double low = std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / rate);
    const double high = std::exp (-2.0 * juce::MathConstants<double>::pi * 3000.0 / rate);
    double lowState = 0.0, highState = 0.0;

    for (size_t i = 0; i < white.size(); ++i)
    {
        // Two one-pole low-passes; the difference of the slow from the fast one is a band.
        highState = (1.0 - high) * white[i] + high * highState;
        lowState = (1.0 - low) * white[i] + low * lowState;
        out[i] = (float) (0.5 * (highState - lowState));
    }

    return out;
}

OperationParams everyTarget (double lowest, double highest)
{
    OperationParams params;
    params[OperationParams::lowestFrequencyIndex] = lowest;
    params[OperationParams::highestFrequencyIndex] = highest;
    params[OperationParams::amountIndex] = 1.0;

    for (int k = 0; k < OperationParams::numTargets; ++k)
        params[OperationParams::firstTargetIndex + k] = 1.0;

    return params;
}

class LearnControllerEndToEndTest : public ::testing::Test
{
protected:
    LearnControllerEndToEndTest()
    {
        releaseProductSettingsDocument();
        processor.prepareToPlay (rate, blockSize);
    }

    ~LearnControllerEndToEndTest() override { releaseProductSettingsDocument(); }

    static void learn (SarnivoTemplateAudioProcessor& equaliser, unsigned seed)
    {
        const auto signal = bandNoise (seed);
        equaliser.learnController.startLearning();
        processorSignals::process (equaliser, signal, signal, blockSize);
        equaliser.learnController.stopLearning();
    }

    /** Requests an operation and waits until "learn" has run it. */
    void runOperation (int operation, const OperationParams& params)
    {
        auto& controller = processor.learnController;
        controller.requestOperation (operation, params);
        ASSERT_TRUE (testenv::waitUntil ([&] { return controller.isBusy.load() == 0; }));
    }

    /** The operation's inputs as the controller copies them. */
    OperationInputs currentInputs()
    {
        auto& controller = processor.learnController;
        OperationInputs inputs;
        controller.getLearnedInput (inputs.learnedInput.levels.data());
        controller.getReference (inputs.reference.levels.data());
        inputs.referenceIsFlatDefault = controller.isReferenceFlatDefault();
        inputs.fineInput = controller.getFineInputCurve();
        inputs.sampleRate = rate;
        EXPECT_TRUE (controller.readLearnFrequencies (inputs.learnFrequencies.data()));
        return inputs;
    }

    /** Every parameter of the processor as a fresh set of parameters has them once the result
        text is applied to it as a partial state. */
    void expectParametersSetBy (const juce::String& text)
    {
        const auto element = parseOperationResult (text);
        ASSERT_NE (element, nullptr) << text;

        TestProcessor expected;
        expected.paramController.applyPresetXml (*element, false);

        auto& actual = processor.paramController.getParamManager();
        auto& wanted = expected.paramController.getParamManager();

        for (int i = 0; i < actual.getParameterCount(); ++i)
            EXPECT_EQ (actual.getParameter (i).getValue(), wanted.getParameter (i).getValue())
                << actual.getParameter (i).getId() << " in " << text;
    }

    juce::File scratchReferenceFile (const juce::String& name)
    {
        auto file = testenv::homeFolder().getChildFile (name);
        file.deleteFile();
        return file;
    }

    SarnivoTemplateAudioProcessor processor;
};

//==============================================================================
TEST_F (LearnControllerEndToEndTest, ALearnedSignalIsMatchedAndItsFiltersPlacedThroughTheParameters)
{
    auto& controller = processor.learnController;
    learn (processor, 1);

    ASSERT_TRUE (controller.hasLearnedInput());
    ASSERT_FALSE (controller.isLearnedInputTooLow());
    EXPECT_TRUE (processor.hasLearnData.load());

    // The learned input is the band: its power per band rises up to the upper corner and lies
    // far below that at the lowest points.
    Levels learned;
    controller.getLearnedInput (learned.data());
    const auto loudest = std::max_element (learned.begin(), learned.end()) - learned.begin();
    EXPECT_GT (LearnGrid::shared().getFrequency ((int) loudest), 1000.0);
    EXPECT_LT (LearnGrid::shared().getFrequency ((int) loudest), 6000.0);
    EXPECT_LT (learned[5], learned[(size_t) loudest] - 20.0);

    // The fine curve has a level per bin of the 48 kHz analyser (5760-point frames).
    EXPECT_EQ (controller.getFineInputCurve().size(), 5760u / 2 + 1);

    double low = 0.0, high = 0.0;
    controller.suggestHpLpFrequencies (&low, &high);
    EXPECT_LT (low, 300.0);
    EXPECT_GT (high, 1500.0);

    // "Auto HP/LP": both filters switched on where the learned input falls away.
    const auto autoParams = everyTarget (20.0, 20000.0);
    OperationResultCache scratch;
    const auto autoText = runSmartOperation (smartOperationAutoHpLp, autoParams, currentInputs(), scratch);
    ASSERT_TRUE (autoText.contains ("hpBypassParam=\"Off\"")) << autoText;
    ASSERT_TRUE (autoText.contains ("lpBypassParam=\"Off\"")) << autoText;
    runOperation (smartOperationAutoHpLp, autoParams);
    expectParametersSetBy (autoText);
    EXPECT_EQ (controller.getCachedResultCount(), 1u);

    // "Match Reference" against the flat default.
    controller.resetReference();
    EXPECT_EQ (controller.getCachedResultCount(), 0u);
    const auto matchParams = everyTarget (30.0, 16000.0);
    const auto matchText = runSmartOperation (smartOperationMatchReference, matchParams, currentInputs(), scratch);
    runOperation (smartOperationMatchReference, matchParams);
    expectParametersSetBy (matchText);
    EXPECT_EQ (controller.getCachedResultCount(), 1u);

    // The same request again is answered from the cache and applied again.
    processor.paramController.getParamManager().getParameter (ProductParams::midBandGainParam).setValue (true, 7.0);
    runOperation (smartOperationMatchReference, matchParams);
    expectParametersSetBy (matchText);
    EXPECT_EQ (controller.getCachedResultCount(), 1u);
}

TEST_F (LearnControllerEndToEndTest, AResultOfASupersededRequestLeavesTheParametersAlone)
{
    auto& controller = processor.learnController;
    learn (processor, 1);
    ASSERT_TRUE (controller.hasLearnedInput());

    auto& manager = processor.paramController.getParamManager();
    PresetSlot before (manager.getParameterCount());
    processor.paramController.captureValuesInto (before);

    // Superseded before or while "learn" runs it: either way the result is computed and dropped.
    controller.requestOperation (smartOperationAutoHpLp, everyTarget (20.0, 20000.0));
    controller.supersedeRequests();
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.isBusy.load() == 0; }));

    for (int i = 0; i < manager.getParameterCount(); ++i)
        EXPECT_EQ (manager.getParameter (i).getValue(), before.values[(size_t) i]) << manager.getParameter (i).getId();
}

TEST_F (LearnControllerEndToEndTest, NothingRunsWithoutALearnedInputOrWithOneTooLow)
{
    auto& controller = processor.learnController;
    const auto before = processor.paramController.getParamManager().getParameter (ProductParams::hpBypassParam).getValue();

    runOperation (smartOperationAutoHpLp, everyTarget (20.0, 20000.0));
    EXPECT_EQ (controller.getCachedResultCount(), 0u);

    // Learning silence leaves a learned input that is too low.
    const std::vector<float> silence ((size_t) rate, 0.0f);
    controller.startLearning();
    processorSignals::process (processor, silence, silence, blockSize);
    controller.stopLearning();
    ASSERT_TRUE (controller.hasLearnedInput());
    ASSERT_TRUE (controller.isLearnedInputTooLow());

    runOperation (smartOperationAutoHpLp, everyTarget (20.0, 20000.0));
    EXPECT_EQ (controller.getCachedResultCount(), 0u);
    EXPECT_EQ (processor.paramController.getParamManager().getParameter (ProductParams::hpBypassParam).getValue(), before);
}

TEST_F (LearnControllerEndToEndTest, ReferenceFilesAreSavedAndLoadedThroughTheController)
{
    auto& controller = processor.learnController;
    const auto saved = scratchReferenceFile ("saved.ferrowinref");
    EXPECT_EQ (controller.getReferenceFileWildcard(), "*.ferrowinref");

    // Nothing to save yet: no file is touched.
    EXPECT_FALSE (controller.saveReferenceToFile (saved));
    EXPECT_FALSE (controller.saveLearnedInputToFile (saved));
    EXPECT_FALSE (saved.exists());

    controller.resetReference();
    ASSERT_TRUE (controller.saveReferenceToFile (saved));
    EXPECT_TRUE (saved.loadFileAsString().contains ("<Entry freq=\"11.0525\" value=\"-16.317\"/>"));

    // A file with other values becomes the reference, rounded as the file stores them.
    Levels written;
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = -30.0 + 0.123456789 * (double) i;
    const auto other = scratchReferenceFile ("other.ferrowinref");
    ASSERT_TRUE (ReferenceFile::save (other, written.data()));

    learn (processor, 2);
    runOperation (smartOperationAutoHpLp, everyTarget (20.0, 20000.0));
    ASSERT_EQ (controller.getCachedResultCount(), 1u);
    controller.referenceChanged (true);

    juce::String error;
    ASSERT_TRUE (controller.loadReferenceFile (other, error)) << error;
    Levels loaded;
    controller.getReference (loaded.data());
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_NEAR (loaded[i], written[i], 5.0e-4) << i;
    EXPECT_FALSE (controller.isReferenceFlatDefault());
    EXPECT_TRUE (controller.referenceChanged (true));
    EXPECT_EQ (controller.getCachedResultCount(), 0u);

    // A file that does not read changes nothing and says why.
    const auto broken = scratchReferenceFile ("broken.ferrowinref");
    broken.replaceWithText ("<Curve/>");
    EXPECT_FALSE (controller.loadReferenceFile (broken, error));
    EXPECT_EQ (error, "Invalid file format");
    EXPECT_FALSE (controller.loadReferenceFile (scratchReferenceFile ("missing.ferrowinref"), error));
    EXPECT_EQ (error, "File doesn't exist");
    Levels after;
    controller.getReference (after.data());
    EXPECT_EQ (after, loaded);
    EXPECT_FALSE (controller.referenceChanged (false));

    // The learned input is saved as a reference file too.
    const auto learnedFile = scratchReferenceFile ("learned.ferrowinref");
    ASSERT_TRUE (controller.saveLearnedInputToFile (learnedFile));
    const auto learnedBack = ReferenceFile::load (learnedFile);
    ASSERT_TRUE (learnedBack.ok);
    Levels learned;
    controller.getLearnedInput (learned.data());
    for (size_t i = 0; i < learned.size(); ++i)
        EXPECT_NEAR (learnedBack.curve.levels[i], learned[i], 5.0e-4 * std::max (1.0, std::abs (learned[i]))) << i;
}

TEST_F (LearnControllerEndToEndTest, AnAudioFileIsAnalysedIntoTheReferenceCurve)
{
    auto& controller = processor.learnController;
    EXPECT_EQ (controller.getAnalysisProgress(), -1);

    const auto notAudio = scratchReferenceFile ("notes.txt");
    notAudio.replaceWithText ("text");
    EXPECT_FALSE (controller.analyseAudioFile (notAudio));
    EXPECT_EQ (controller.getAnalysisProgress(), -1);

    juce::WavAudioFormat wav;
    const auto signal = bandNoise (3);
    const auto file = testfiles::writeAudio (wav, "band.wav", rate, { signal, signal });
    controller.referenceChanged (true);

    ASSERT_TRUE (controller.analyseAudioFile (file));
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.isAnalysisFinished(); }));
    EXPECT_EQ (controller.getAnalysisProgress(), 100);

    ASSERT_TRUE (controller.hasReference());
    EXPECT_FALSE (controller.isReferenceFlatDefault());
    EXPECT_FALSE (controller.referenceChanged (false)); // the analysis does not mark it changed

    // The same audio learned by the processor and analysed from the file give one curve.
    learn (processor, 3);
    Levels fromFile, learned;
    controller.getReference (fromFile.data());
    controller.getLearnedInput (learned.data());
    for (size_t i = 3; i < 50; ++i)
        EXPECT_NEAR (fromFile[i], learned[i], 1.5) << i;

    EXPECT_TRUE (controller.releaseFinishedAnalysis (true));
    EXPECT_EQ (controller.getAnalysisProgress(), -1);
}

TEST_F (LearnControllerEndToEndTest, AnotherInstancesLearnedSpectrumIsFoundByName)
{
    SarnivoTemplateAudioProcessor other;
    other.prepareToPlay (rate, blockSize);
    other.setInstanceName ("Mix Bus", false);

    auto& controller = processor.learnController;
    EXPECT_TRUE (controller.getOtherInstanceNames().contains ("Mix Bus"));
    EXPECT_FALSE (controller.hasPluginInstanceLearnData ("Mix Bus"));

    // Alt held: the other instance learns alone.
    other.learnController.isOwnInstanceOnlyKeyDown = [] { return true; };
    const auto signal = bandNoise (4);
    other.learnController.startLearning();
    EXPECT_TRUE (other.learningActive);
    EXPECT_FALSE (processor.learningActive);
    processorSignals::process (other, signal, signal, blockSize);

    EXPECT_TRUE (controller.hasPluginInstanceLearnData ("Mix Bus"));
    ASSERT_TRUE (controller.setReferenceFromPluginInstance ("Mix Bus"));

    std::vector<double> values;
    ASSERT_TRUE (other.requestData (learnedSpectrumData));
    ASSERT_TRUE (other.getDataDoubles (learnedSpectrumData, values));
    ASSERT_EQ (values.size(), (size_t) LearnGrid::numPoints);
    Levels expected, reference;
    std::copy (values.begin(), values.end(), expected.begin());
    controller.getReference (reference.data());
    EXPECT_EQ (reference, expected);
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), -40.0);
    EXPECT_TRUE (controller.referenceChanged (true));

    // Stopping in this instance stops every instance.
    processor.learnController.stopLearning();
    EXPECT_FALSE (other.learningActive);

    // Learn data stays reported after the other's learning was reset.
    other.learnController.startLearning();
    other.learnController.stopLearning();
    EXPECT_TRUE (controller.hasPluginInstanceLearnData ("Mix Bus"));
}

//==============================================================================
// Run under the thread sanitizer (scripts/test-tsan): the panel changes the reference and the
// learned input on this thread while "learn" runs operations and "analyzer" reads a file.
TEST_F (LearnControllerEndToEndTest, ThreadingOperationsRunWhileTheCurvesChange)
{
    auto& controller = processor.learnController;
    learn (processor, 5);
    controller.resetReference();

    juce::WavAudioFormat wav;
    const auto signal = bandNoise (6);
    const auto audio = testfiles::writeAudio (wav, "threading.wav", rate, { signal });
    const auto referenceFile = scratchReferenceFile ("threading.ferrowinref");
    ASSERT_TRUE (controller.saveReferenceToFile (referenceFile));

    for (int round = 0; round < 40; ++round)
    {
        auto params = everyTarget (20.0 + round, 20000.0);
        controller.requestOperation (round % 4, params);

        switch (round % 5)
        {
            case 0: controller.resetReference(); break;
            case 1: controller.useLearnedInputAsReference(); break;
            case 2: { juce::String error; controller.loadReferenceFile (referenceFile, error); break; }
            case 3: controller.analyseAudioFile (audio); break;
            default: controller.setReferenceAsLearnedInput(); break;
        }

        Levels levels;
        controller.getReference (levels.data());
        controller.getLearnedInput (levels.data());
        controller.pollLearnStatus (0);
    }

    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.isBusy.load() == 0; }));
    ASSERT_TRUE (testenv::waitUntil ([&] { return controller.getAnalysisProgress() < 0 || controller.isAnalysisFinished(); }));
    EXPECT_LE (controller.getCachedResultCount(), OperationResultCache::maxEntries);
}
} // namespace
