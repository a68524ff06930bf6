/*
 * Checks how changed parameters travel from their change marks to the engine and to the host.
 * Setters leave marks; an audio block's opening dispatch hands over a limited number of them, a
 * poll picks up single ones, and notifyHostOfChangedParameters tells the host. The test processor
 * lists the indexes handed to the engine in dispatched, and HostListener records what the host
 * hears. A new processor already carries marks from its construction, so tests that need a fresh
 * start settle it before they mark anything.
 */
#include "FakeReaper.h"
#include "FreshSettingsTest.h"
#include "TestProcessor.h"
#include "core/ProductSettings.h"
#include "core/SarnivoAudioProcessorParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
using namespace ProductParams;

/** count plain parameters; those listed in priority are flagged as priority parameters. */
std::unique_ptr<ParamManager> makePlainManager (int count, std::vector<int> priority = {})
{
    auto manager = std::make_unique<ParamManager> (count, 1, 1);

    for (int i = 0; i < count; ++i)
    {
        const bool first = std::find (priority.begin(), priority.end(), i) != priority.end();
        manager->setParameter (i, std::make_unique<Parameter> ("p" + juce::String (i), "P" + juce::String (i), "", 2, "", first ? (int) Parameter::priority : 0, 0.0, 1.0, 0.0));
    }

    manager->completeList();
    manager->createPresetSlots();
    return manager;
}

// Half open: range (1, 17) gives 1 to 16, sixteen entries. The end must not lie below the start,
// as the difference is cast to an unsigned size.
std::vector<int> range (int from, int to)
{
    std::vector<int> indexes ((size_t) (to - from));
    std::iota (indexes.begin(), indexes.end(), from);
    return indexes;
}

/** Records what the host is told: parameter values and gestures by host index. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values.emplace_back (index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { changes.push_back (details); }
    // Begin and end share one vector to keep their order; the offsets 1000 and 2000 tell them
    // apart as long as indexes stay below 1000.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back (index + 1000); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back (index + 2000); }

    std::vector<std::pair<int, float>> values;
    std::vector<ChangeDetails> changes;
    std::vector<int> gestures;
};

class ParameterDispatchTest : public FreshSettingsTest
{
protected:
    ParameterDispatchTest()
    {
        // The fake REAPER's state is shared by the tests, and one of them stops its audio; without
        // this reset that would carry over into the next.
        fakeReaper::reset();
    }

    /** Announces a block size and prepares, then hands over what construction marked. */
    static void prepare (TestProcessor& processor, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        // Comes last, because marks left over from construction would otherwise use up the budget
        // of the block under test.
        settle (processor);
    }

    /** What construction marked is handed to the engine and counts as told to the host. */
    static void settle (TestProcessor& processor)
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchAllParameterChanges();
        processor.dispatched.clear();

        // Clears just the host's mark, so a later report to the host contains nothing but what the
        // test changed.
        for (int i = 0; i < processor.paramController.getParameterCount(); ++i)
            processor.paramController.getParamManager().getParameter (i).checkAndClearChanged (Parameter::hostChange);
    }

    // Marks for the engine alone; the values stay as they are and the host has nothing to be told.
    static void mark (TestProcessor& processor, const std::vector<int>& indexes)
    {
        for (const auto i : indexes)
            processor.paramController.getParamManager().getParameter (i).setChanged (Parameter::engineChange);
    }

    /** One audio block's opening dispatch; returns what it handed to the engine. */
    static std::vector<int> dispatchBlock (TestProcessor& processor)
    {
        processor.dispatched.clear();
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchParameterChanges();
        return processor.dispatched;
    }
};

TEST_F (ParameterDispatchTest, ABlockOf512FramesHandsOverSixteenParametersAtATime)
{
    TestProcessor processor (makePlainManager (41));
    prepare (processor, 512);
    mark (processor, range (1, 41));

    // The budget is one parameter per 32 frames: 512 / 32 = 16. Forty marks therefore go as 16, 16
    // and 8, each block carrying on where the last one stopped.
    EXPECT_EQ (dispatchBlock (processor), range (1, 17));
    EXPECT_EQ (dispatchBlock (processor), range (17, 33));
    EXPECT_EQ (dispatchBlock (processor), range (33, 41));
    EXPECT_TRUE (dispatchBlock (processor).empty());
}

TEST_F (ParameterDispatchTest, EverythingAtOnceForSmallBlocksBeforePreparationAndWhileReaperIsStopped)
{
    {
        TestProcessor processor (makePlainManager (41));
        // The usual division would give 16 / 32 = 0 and nothing would move, so blocks this small
        // hand over the lot.
        prepare (processor, 16);
        mark (processor, range (0, 41));
        EXPECT_EQ (dispatchBlock (processor), range (0, 41)) << "below 32 frames";
    }
    {
        TestProcessor processor (makePlainManager (41));
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        mark (processor, range (0, 41));
        EXPECT_EQ (dispatchBlock (processor), range (0, 41)) << "not prepared";
        prepare (processor, 512);
        // prepare() has put the budget in force, and releasing the resources lifts it again.
        processor.releaseResources();
        mark (processor, range (0, 41));
        EXPECT_EQ (dispatchBlock (processor), range (0, 41)) << "released";
    }
    {
        FakeReaperApplication reaper; // outlives the processor, which releases it
        FakeHostContext context (&reaper);
        TestProcessor processor (makePlainManager (41));
        processor.setVST3HostContext (&context);
        ASSERT_NE (processor.getReaperExtension(), nullptr);

        // Inside REAPER only REAPER's transport counts, prepared or not.
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        // Never prepared, yet the budget of 16 applies, since REAPER reports running audio. The
        // other 25 marks stay for the next dispatch.
        mark (processor, range (0, 41));
        EXPECT_EQ (dispatchBlock (processor).size(), 16u) << "REAPER's audio runs";

        fakeReaper::audioRunning = false;
        EXPECT_EQ (dispatchBlock (processor), range (16, 41)) << "REAPER's audio is stopped";
    }
}

TEST_F (ParameterDispatchTest, PriorityParametersGoFirstWhateverTheBudget)
{
    TestProcessor processor (makePlainManager (101, { 50 }));
    prepare (processor, 32);
    mark (processor, range (0, 101));

    // Parameter 50 does not count against the budget of 32 / 32 = 1, so parameter 0 still goes in
    // the same block.
    EXPECT_EQ (dispatchBlock (processor), (std::vector<int> { 50, 0 })) << "the budget of a 32-frame block is one";
    EXPECT_EQ (dispatchBlock (processor), (std::vector<int> { 1 }));
}

TEST_F (ParameterDispatchTest, TheProductsEqModelIsAlwaysHandedOverFirst)
{
    TestProcessor processor;
    prepare (processor, 512);
    mark (processor, range (0, parameterCount));

    const auto first = dispatchBlock (processor);
    ASSERT_EQ (first.size(), 17u) << "the priority parameter and 16 others";
    EXPECT_EQ (first[0], eqModelParam);
}

TEST_F (ParameterDispatchTest, ParametersMarkedDuringADispatchArePickedUpByAFurtherScan)
{
    TestProcessor processor (makePlainManager (10));
    prepare (processor, 512);

    // Handing over parameter 5 marks parameter 2 (as a group handler marks its neighbours).
    processor.onParameterChanged = [&] (int index)
    {
        if (index == 5)
            mark (processor, { 2 });
    };
    mark (processor, { 5 });

    // Index 2 lies behind the scan when 5 is handed over, so a single pass would leave it for the
    // next block.
    EXPECT_EQ (dispatchBlock (processor), (std::vector<int> { 5, 2 }));
}

TEST_F (ParameterDispatchTest, AChangeMadeWhileItsParameterIsHandedOverIsNotLost)
{
    TestProcessor processor;
    prepare (processor, 512);
    auto& gain = processor.paramController.getParamManager().getParameter (outGainParam);
    std::vector<double> seenByEngine;

    // The engine reads the value, then the host writes a new one (another thread, in a real host)
    // before the dispatch has finished.
    processor.onParameterChanged = [&] (int index)
    {
        if (index != outGainParam)
            return;

        seenByEngine.push_back (gain.getValue());

        // Writes once only; without the check each hand-over would mark the parameter again.
        if (seenByEngine.size() == 1)
            processor.paramController.setNormalisedValueFromHost (outGainParam, 0.9f);
    };

    // The mark has to be cleared before the engine reads the value. Cleared afterwards, the mark
    // of the 0.9 write would go with it and the engine would stay at 0.6. Two dispatches run, so
    // the second hand-over may fall into either.
    processor.paramController.setNormalisedValueFromHost (outGainParam, 0.6f);
    dispatchBlock (processor);
    dispatchBlock (processor);

    ASSERT_EQ (seenByEngine.size(), 2u);
    EXPECT_DOUBLE_EQ (seenByEngine.back(), gain.roundToTextStep (gain.convertFromNormalised (0.9f))) << "the engine ends with the host's last value";
}

TEST_F (ParameterDispatchTest, TheRoundRobinPollLooksAtOneParameterPer32Frames)
{
    TestProcessor processor (makePlainManager (10));
    prepare (processor, 512);
    mark (processor, range (0, 10));

    const juce::ScopedLock sl (processor.getCallbackLock());
    // Each call adds its frames first and then looks at the parameter at counter / 32, rounded
    // down: 80 / 32 gives 2.
    processor.pollParameterChanges (32); // counter 32: parameter 1
    processor.pollParameterChanges (32); // counter 64: parameter 2
    processor.pollParameterChanges (16); // counter 80: parameter 2 again, done already
    EXPECT_EQ (processor.dispatched, (std::vector<int> { 1, 2 }));

    // Past 1,000,000,000 frames the counter starts again at 0.
    processor.dispatched.clear();
    // 999999990 + 32 passes the limit, so the counter drops to 0 and does not keep the 22 frames
    // beyond it. Parameter 0 is still marked, as the calls above began at 1.
    processor.pollSampleCounter = 999999990;
    processor.pollParameterChanges (32);
    EXPECT_EQ (processor.pollSampleCounter, 0);
    EXPECT_EQ (processor.dispatched, std::vector<int> { 0 });
}

/** A result in the denormal range, or 0 while the thread flushes denormals to zero. */
float denormalProduct()
{
    // 1e-30 times 1e-10 is 1e-40, below the smallest normal float of about 1.2e-38. volatile
    // forces the multiplication to happen at run time; a result folded by the compiler would
    // ignore the thread's mode.
    volatile float small = 1.0e-30f;
    volatile float factor = 1.0e-10f;
    return small * factor;
}

TEST_F (ParameterDispatchTest, ADispatchFlushesDenormalsAndRestoresTheThreadsMode)
{
    TestProcessor processor (makePlainManager (3));
    ASSERT_NE (denormalProduct(), 0.0f) << "the test thread starts without flushing";
    // A start value other than 0, so the check below fails if the handler never runs.
    float during = -1.0f;
    processor.onParameterChanged = [&] (int) { during = denormalProduct(); };

    mark (processor, { 1 });
    ASSERT_TRUE (processor.tryDispatchParameterChanges());

    EXPECT_EQ (during, 0.0f) << "flush-to-zero during the dispatch";
    EXPECT_NE (denormalProduct(), 0.0f) << "the thread's mode afterwards is what it was";
}

//==============================================================================
TEST_F (ParameterDispatchTest, AnEditFromTheEditorReachesEngineAndHostOnce)
{
    TestProcessor processor;
    settle (processor);
    HostListener host;
    processor.addListener (&host);

    processor.setParameterFromUi (outGainParam, 0.625f);

    EXPECT_EQ (processor.dispatched, std::vector<int> { outGainParam });
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_EQ (host.values[0].first, outGainParam);
    EXPECT_EQ (host.values[0].second, 0.625f) << "exactly the value the editor sent";
    EXPECT_TRUE (processor.paramController.canUndo()) << "an edit is an undo step";

    processor.notifyHostOfChangedParameters();
    EXPECT_EQ (host.values.size(), 1u) << "not told a second time";
    // The listener is declared after the processor and dies first, so it must be unregistered
    // while both exist.
    processor.removeListener (&host);
}

TEST_F (ParameterDispatchTest, ChangesOfManyParametersAreToldToTheHostWithTheirCurrentValues)
{
    TestProcessor processor;
    settle (processor);
    HostListener host;
    processor.addListener (&host);
    // Selecting a preset leaves host marks, which the next call reports. Of the engine's marks
    // just the priority one is served here; the others wait for a later dispatch.
    processor.paramController.selectPreset (11);
    processor.notifyHostOfChangedParameters();

    auto& manager = processor.paramController.getParamManager();
    EXPECT_FALSE (host.values.empty());

    for (const auto& [index, value] : host.values)
        EXPECT_EQ (value, manager.getParameter (index).getNormalisedValue()) << index;

    const auto toldMode = std::find_if (host.values.begin(), host.values.end(), [] (auto& v) { return v.first == modeParam; });
    ASSERT_NE (toldMode, host.values.end());
    EXPECT_EQ (manager.getParameter (modeParam).getText(), "Sum");

    for (int i = 0; i < parameterCount; ++i)
        EXPECT_FALSE (manager.getParameter (i).hasChanged (Parameter::hostChange)) << i;

    EXPECT_EQ (processor.dispatched, std::vector<int> { eqModelParam }) << "only the priority parameter here";
    processor.removeListener (&host);
}

TEST_F (ParameterDispatchTest, GesturesAndDisplayUpdatesReachTheHost)
{
    // Not settled here: the marks from construction are what the dispatch at the end has to find.
    TestProcessor processor;
    HostListener host;
    processor.addListener (&host);

    processor.beginHostGesture (processor.hostParameters, lowBandGainParam);
    processor.endHostGesture (processor.hostParameters, lowBandGainParam);
    processor.beginHostGesture (processor.hostParameters, parameterCount); // outside: nothing
    EXPECT_EQ (host.gestures, (std::vector<int> { 1000 + lowBandGainParam, 2000 + lowBandGainParam }));

    processor.dispatchAndUpdateHostDisplay();
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_TRUE (host.changes[0].programChanged);
    EXPECT_TRUE (host.changes[0].parameterInfoChanged);
    EXPECT_FALSE (host.changes[0].latencyChanged);
    EXPECT_FALSE (processor.dispatched.empty()) << "what construction marked, dispatched on the way";
    processor.removeListener (&host);
}
} // namespace
