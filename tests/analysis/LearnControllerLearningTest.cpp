// The learn controller against processors whose data answers the test writes: learning, the
// status polls, the fine input curve, the reference curve and other instances.

#include "analysis/SarnivoTemplateLearnController.h"
#include "analysis/FftAnalyser.h"
#include "core/ProductSettings.h"
#include "core/TestProcessor.h"
#include "dsp/design/EQTypes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

namespace
{
using Levels = std::array<double, LearnGrid::numPoints>;

juce::var arrayOf (const std::vector<double>& values)
{
    juce::Array<juce::var> list;

    for (double v : values)
        list.add (v);

    return list;
}

Levels flatLevels (double level)
{
    Levels levels;
    levels.fill (level);
    return levels;
}

/** A processor whose data answers are whatever the test last set (void for the others). */
class ScriptedProcessor : public TestProcessor
{
public:
    juce::var getData (int id) override
    {
        const std::lock_guard<std::mutex> sl (answersLock);
        const auto found = answers.find (id);
        return found != answers.end() ? found->second : juce::var();
    }

    void answer (int id, const juce::var& value)
    {
        const std::lock_guard<std::mutex> sl (answersLock);
        answers[id] = value;
    }

    void answerLevels (int id, const Levels& levels) { answer (id, arrayOf ({ levels.begin(), levels.end() })); }

    /** The values of command id received so far, in order. */
    std::vector<juce::var> commandValues (int id)
    {
        std::vector<juce::var> values;

        for (const auto& [command, value] : getCommands())
            if (command == id)
                values.push_back (value);

        return values;
    }

    void setChannelMode (int mode)
    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        paramController.getParamManager().getParameter (ProductParams::modeParam).setValue (true, mode);
    }

private:
    std::mutex answersLock;
    std::map<int, juce::var> answers;
};

class LearnControllerLearningTest : public ::testing::Test
{
protected:
    LearnControllerLearningTest()
    {
        releaseProductSettingsDocument();
        controller.isOwnInstanceOnlyKeyDown = [this] { return altHeld; };
    }

    ~LearnControllerLearningTest() override { releaseProductSettingsDocument(); }

    /** One refresh of the editor with the panel open: serve what was asked for, let the panel
        poll, then end the refresh. */
    void refresh (int operation = 1)
    {
        processor.pollMessages();
        controller.pollLearnStatus (operation);
        processor.sendPendingRequests();
    }

    /** Learning started with the processor's learned spectrum at level everywhere. */
    void startLearningAt (double level)
    {
        processor.answerLevels (learnedSpectrumData, flatLevels (level));
        controller.startLearning();
    }

    Levels learnedInput()
    {
        Levels levels;
        controller.getLearnedInput (levels.data());
        return levels;
    }

    Levels referenceCurve()
    {
        Levels levels;
        controller.getReference (levels.data());
        return levels;
    }

    ScriptedProcessor processor;
    SarnivoTemplateLearnController controller { processor };
    bool altHeld = false;
};

//==============================================================================
TEST_F (LearnControllerLearningTest, StartingResetsTheAnalysisAndStartsEveryInstanceUnlessAltIsHeld)
{
    ScriptedProcessor other;

    startLearningAt (-20.0);
    EXPECT_TRUE (controller.isLearning());
    EXPECT_FALSE (controller.hasLearnedInput());
    EXPECT_EQ (learnedInput(), flatLevels (-20.0)); // the learned spectrum at the start
    ASSERT_FALSE (processor.getCommands().empty());
    EXPECT_EQ (processor.getCommands().front().first, (int) resetAnalysisCommand);
    EXPECT_EQ (processor.commandValues (learningCommand), std::vector<juce::var> { true });
    EXPECT_EQ (other.commandValues (learningCommand), std::vector<juce::var> { true });

    altHeld = true;
    controller.startLearning();
    EXPECT_EQ (processor.commandValues (learningCommand), (std::vector<juce::var> { true, true }));
    EXPECT_EQ (other.commandValues (learningCommand), std::vector<juce::var> { true }); // this one alone

    // Stopping reaches every instance whatever is held.
    controller.stopLearning();
    EXPECT_EQ (processor.commandValues (learningCommand).back(), juce::var (false));
    EXPECT_EQ (other.commandValues (learningCommand).back(), juce::var (false));
    EXPECT_FALSE (controller.isLearning());
    EXPECT_TRUE (controller.hasLearnedInput());

    controller.requestEqCurveUpdate();
    EXPECT_EQ (processor.getCommands().back().first, (int) learnGridCurveOutOfDateCommand);
}

TEST_F (LearnControllerLearningTest, TheStableFlagRisesOnTheSixtyFirstSteadyPoll)
{
    startLearningAt (-20.0);

    for (int poll = 1; poll <= 60; ++poll)
    {
        // Changes just below the threshold still count as steady.
        processor.answerLevels (learnedSpectrumData, flatLevels (poll % 2 == 0 ? -20.0 : -20.49));
        refresh();
        ASSERT_FALSE (controller.isLearnStable()) << "poll " << poll;
    }

    refresh();
    EXPECT_TRUE (controller.isLearnStable());
    EXPECT_FALSE (controller.isNoAudioDetected());

    // It stays up while the input stays steady, and falls with the first real change.
    refresh();
    EXPECT_TRUE (controller.isLearnStable());
    processor.answerLevels (learnedSpectrumData, flatLevels (-19.0));
    refresh();
    EXPECT_FALSE (controller.isLearnStable());
    EXPECT_EQ (learnedInput(), flatLevels (-19.0));

    // A change of 0.5 dB starts the count again.
    for (int poll = 0; poll < 30; ++poll)
        refresh();
    processor.answerLevels (learnedSpectrumData, flatLevels (-18.5));
    refresh();
    for (int poll = 0; poll < 60; ++poll)
        refresh();
    EXPECT_FALSE (controller.isLearnStable());
    refresh();
    EXPECT_TRUE (controller.isLearnStable());
}

TEST_F (LearnControllerLearningTest, NoAudioIsDetectedOnTheTwelfthQuietPollAndCountsAgain)
{
    startLearningAt (-40.0); // exactly the threshold counts as quiet

    for (int poll = 1; poll <= 11; ++poll)
    {
        refresh();
        ASSERT_FALSE (controller.isNoAudioDetected()) << "poll " << poll;
    }

    refresh();
    EXPECT_TRUE (controller.isNoAudioDetected());
    EXPECT_FALSE (controller.isLearnStable());

    // The count starts again; the flag stays until enough level arrives with a change.
    for (int poll = 0; poll < 11; ++poll)
        refresh();
    EXPECT_TRUE (controller.isNoAudioDetected());
    processor.answerLevels (learnedSpectrumData, flatLevels (-30.0));
    refresh(); // measured against the quiet snapshot before it
    processor.answerLevels (learnedSpectrumData, flatLevels (-25.0));
    refresh();
    EXPECT_FALSE (controller.isNoAudioDetected());

    // Just above the threshold is audio.
    startLearningAt (-39.99);
    for (int poll = 0; poll < 20; ++poll)
        refresh();
    EXPECT_FALSE (controller.isNoAudioDetected());
    EXPECT_FALSE (controller.isLearnStable());
}

TEST_F (LearnControllerLearningTest, PollsFollowOnlyNewValuesWhileLearningAndAskForTheNextOnes)
{
    // Not learning: nothing is taken, the next values are asked for all the same.
    processor.answerLevels (learnedSpectrumData, flatLevels (-10.0));
    refresh (0);
    EXPECT_EQ (learnedInput(), flatLevels (0.0));
    EXPECT_TRUE (processor.isRequested (displaySpectrumData));
    EXPECT_TRUE (processor.isRequested (learnedSpectrumData));
    EXPECT_TRUE (processor.isRequested (learnGridCurveData)); // for "Match Reference" only
    processor.pollMessages();
    controller.pollLearnStatus (3);
    EXPECT_FALSE (processor.isRequested (learnGridCurveData));

    // Learning, but nothing new since the last refresh: the learned input stays.
    startLearningAt (-20.0);
    refresh();
    processor.answerLevels (learnedSpectrumData, flatLevels (-12.0));
    controller.pollLearnStatus (1);
    EXPECT_EQ (learnedInput(), flatLevels (-20.0));
    refresh();
    EXPECT_EQ (learnedInput(), flatLevels (-12.0));
}

TEST_F (LearnControllerLearningTest, ALearnedInputIsTooLowOnlyBelowMinusFortyDecibels)
{
    struct Case
    {
        double loudest;
        bool tooLow;
    };

    for (const auto& c : { Case { -40.0, false }, Case { -40.01, true }, Case { -3.0, false } })
    {
        auto levels = flatLevels (-120.0);
        levels[20] = c.loudest;
        processor.answerLevels (learnedSpectrumData, levels);
        controller.startLearning();
        controller.stopLearning();

        EXPECT_EQ (controller.isLearnedInputTooLow(), c.tooLow) << c.loudest;
        EXPECT_EQ (controller.useLearnedInputAsReference(), ! c.tooLow) << c.loudest;
        EXPECT_EQ (controller.saveLearnedInputToFile (testenv::homeFolder().getChildFile ("learned.ferrowinref")), ! c.tooLow);
    }
}

TEST_F (LearnControllerLearningTest, TheFineInputCurveIsTheSmoothedMeanPowerOfTheChannels)
{
    // At 44.1 kHz the analyser's frames have 5120 samples: 2561 power bins per channel.
    const int bins = SpectrumAnalyser::getFftSizeFor (processor.preparedSampleRate.load()) / 2 + 1;
    ASSERT_EQ (bins, 2561);

    const auto finish = [this] (const std::vector<double>& powers, bool monoInput, int mode)
    {
        processor.answer (learnAccumulatorData, arrayOf (powers));
        processor.answer (mainInputIsMonoData, monoInput);
        processor.setChannelMode (mode);
        startLearningAt (-20.0);
        controller.stopLearning();
        EXPECT_TRUE (controller.hasLearnedInput());
        return controller.getFineInputCurve().levels;
    };

    // Stereo: left then right, averaged as powers (never squared again), then in dB. The
    // smoothing keeps a flat spectrum's level.
    std::vector<double> twoChannels ((size_t) (2 * bins), 1.0e-2);
    std::fill (twoChannels.begin() + bins, twoChannels.end(), 1.0e-4);
    auto fine = finish (twoChannels, false, channelStereo);
    ASSERT_EQ ((int) fine.size(), bins);
    // (Below the top bins, where the backward pass starts from rest.)
    for (int k : { 0, 1, 100, bins / 2 })
        EXPECT_NEAR (fine[(size_t) k], 10.0 * std::log10 (0.5 * (1.0e-2 + 1.0e-4)), 1.0e-3) << k;

    fine = finish (twoChannels, false, channelDualMono);
    EXPECT_EQ ((int) fine.size(), bins);

    // One channel; powers below 1e-10 read as -100 dB.
    fine = finish (std::vector<double> ((size_t) bins, 1.0e-12), true, channelStereo);
    ASSERT_EQ ((int) fine.size(), bins);
    EXPECT_EQ (fine[7], -100.0);
    fine = finish (std::vector<double> ((size_t) bins, 0.25), false, 0 /* Mono */);
    ASSERT_EQ ((int) fine.size(), bins);
    EXPECT_NEAR (fine[500], 10.0 * std::log10 (0.25), 1.0e-3);

    // A length the layout does not explain is not read: no curve, learning still finishes.
    EXPECT_TRUE (finish (twoChannels, false, 2 /* Sum */).empty());
    EXPECT_TRUE (finish (std::vector<double> ((size_t) bins, 0.25), false, channelStereo).empty());
    EXPECT_TRUE (finish (std::vector<double> (7, 0.25), true, 0).empty());

    // Nothing delivered.
    processor.answer (learnAccumulatorData, {});
    startLearningAt (-20.0);
    controller.stopLearning();
    EXPECT_TRUE (controller.getFineInputCurve().empty());
    EXPECT_TRUE (controller.hasLearnedInput());
}

TEST_F (LearnControllerLearningTest, TheReferenceComesFromTheFlatDefaultOrTheLearnedInputAndBack)
{
    EXPECT_FALSE (controller.hasReference());
    EXPECT_FALSE (controller.setReferenceAsLearnedInput()); // no reference: nothing changes
    EXPECT_FALSE (controller.hasLearnedInput());
    EXPECT_FALSE (controller.useLearnedInputAsReference());

    controller.resetReference();
    EXPECT_TRUE (controller.hasReference());
    EXPECT_TRUE (controller.isReferenceFlatDefault());
    EXPECT_EQ (referenceCurve(), flatLevels (-16.317));
    EXPECT_TRUE (controller.referenceChanged (false));
    EXPECT_TRUE (controller.referenceChanged (true));
    EXPECT_FALSE (controller.referenceChanged (false));

    // The learned input becomes the reference.
    auto learned = flatLevels (-30.0);
    learned[10] = -5.0;
    processor.answerLevels (learnedSpectrumData, learned);
    controller.startLearning();
    controller.stopLearning();
    EXPECT_TRUE (controller.useLearnedInputAsReference());
    EXPECT_EQ (referenceCurve(), learned);
    EXPECT_FALSE (controller.isReferenceFlatDefault());
    EXPECT_TRUE (controller.referenceChanged (true));

    // Cleared, the values stay; back as the learned input it is a finished learned input.
    controller.clearReference();
    EXPECT_FALSE (controller.hasReference());
    EXPECT_EQ (referenceCurve(), learned);
    controller.resetReference();
    controller.startLearning();
    EXPECT_TRUE (controller.setReferenceAsLearnedInput());
    EXPECT_FALSE (controller.isLearning());
    EXPECT_TRUE (controller.hasLearnedInput());
    EXPECT_FALSE (controller.isLearnedInputTooLow());
    EXPECT_TRUE (controller.getFineInputCurve().empty());
    EXPECT_EQ (learnedInput(), flatLevels (-16.317));
}

TEST_F (LearnControllerLearningTest, ReadsOfTheProcessorsCurves)
{
    std::vector<double> display (400), frequencies (400);
    for (size_t i = 0; i < display.size(); ++i)
    {
        display[i] = -50.0 + (double) i / 10.0;
        frequencies[i] = 10.0 + (double) i;
    }
    processor.answer (displaySpectrumData, arrayOf (display));
    processor.answer (displayGridFrequenciesData, arrayOf (frequencies));

    std::vector<double> out (400, 7.0);
    EXPECT_FALSE (controller.readDisplaySpectrum (out.data())); // nothing new yet
    EXPECT_EQ (out[0], 7.0);
    EXPECT_TRUE (controller.readDisplayFrequencies (out.data()));
    EXPECT_EQ (out, frequencies);
    refresh(); // asks for the display spectrum

    // The panel's next refresh reads what arrived before it polls (which asks anew).
    processor.pollMessages();
    EXPECT_TRUE (controller.readDisplaySpectrum (out.data()));
    EXPECT_EQ (out, display);
    controller.pollLearnStatus (1);
    processor.sendPendingRequests();

    // The learned input as the equaliser shapes it: only for "Match Reference", only when a new
    // curve arrived.
    processor.answerLevels (learnedSpectrumData, flatLevels (-20.0));
    controller.startLearning();
    controller.stopLearning();
    processor.answerLevels (learnGridCurveData, flatLevels (3.0));
    EXPECT_TRUE (controller.showsProcessedInput (0));
    EXPECT_FALSE (controller.showsProcessedInput (1));

    Levels processed;
    processed.fill (1.0);
    refresh (0);
    processor.pollMessages();
    EXPECT_FALSE (controller.getProcessedLearnedInput (3, processed.data()));
    EXPECT_EQ (processed, flatLevels (1.0));
    EXPECT_TRUE (controller.getProcessedLearnedInput (0, processed.data()));
    EXPECT_EQ (processed, flatLevels (-17.0));
}

TEST_F (LearnControllerLearningTest, AnotherInstancesLearnedSpectrumBecomesTheReferenceByName)
{
    ScriptedProcessor first, second;
    first.setInstanceName ("Bus", false);
    second.setInstanceName ("Drums", false);
    first.answerLevels (learnedSpectrumData, flatLevels (-11.0));

    const auto names = controller.getOtherInstanceNames();
    EXPECT_TRUE (names.contains ("Bus"));
    EXPECT_TRUE (names.contains ("Drums"));
    EXPECT_FALSE (names.contains (processor.getInstanceName()));

    controller.resetReference();
    controller.referenceChanged (true);

    // A name nobody has, or an instance that delivers nothing: nothing changes.
    EXPECT_FALSE (controller.setReferenceFromPluginInstance ("Nobody"));
    EXPECT_FALSE (controller.hasPluginInstanceLearnData ("Nobody"));
    EXPECT_FALSE (controller.setReferenceFromPluginInstance ("Drums"));
    EXPECT_EQ (referenceCurve(), flatLevels (-16.317));
    EXPECT_TRUE (controller.isReferenceFlatDefault());
    EXPECT_FALSE (controller.referenceChanged (false));

    EXPECT_TRUE (controller.setReferenceFromPluginInstance ("Bus"));
    EXPECT_EQ (referenceCurve(), flatLevels (-11.0));
    EXPECT_TRUE (controller.hasReference());
    EXPECT_FALSE (controller.isReferenceFlatDefault());
    EXPECT_TRUE (controller.referenceChanged (false));
}

TEST_F (LearnControllerLearningTest, TheLearnControllersOfCompleteProcessorsAreVisited)
{
    std::vector<LearnController*> visited;
    const auto visitAll = [&visited]
    {
        visited.clear();
        LearnController::visitLearnControllers ([&visited] (LearnController& c) { visited.push_back (&c); });
    };

    visitAll();
    EXPECT_EQ (std::count (visited.begin(), visited.end(), &controller), 0); // never marked reachable

    controller.setReachable (true);
    visitAll();
    EXPECT_EQ (std::count (visited.begin(), visited.end(), &controller), 1);

    controller.setReachable (false);
    visitAll();
    EXPECT_EQ (std::count (visited.begin(), visited.end(), &controller), 0);
}
} // namespace
