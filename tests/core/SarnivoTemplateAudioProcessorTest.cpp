/*
 * Exercises the complete product processor: construction, the saved seed, bus layouts, AAX
 * identifiers, the background "eq" refresh and shutdown. State tests set a known seed, pass a
 * state block through save or restore and compare the resulting text. The refresh tests share one
 * pattern: a band change is left waiting in a "Live" engine under the refresh lock, and then
 * either a direct call or the running "eq" thread rebuilds it and clears its dirty flag. Tests
 * that call the refresh themselves stop the thread first, since it would otherwise take the change
 * before they look. The last test runs the processor where no settings folder can be created.
 */
#include "FreshSettingsTest.h"
#include "core/ProcessRegistries.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/HostStateBlock.h"
#include "support/ProductHostView.h"
#include "support/StateFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace ProductParams;

using testenv::restore;

// Returns the XML text inside a state block by cutting off 8 leading bytes and 1 trailing byte,
// hence the size minus 9. The size is unsigned, so the block must hold at least 9 bytes.
std::string stateText (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

using ProductProcessorTest = FreshSettingsTest;

//==============================================================================
TEST_F (ProductProcessorTest, AConstructedInstanceIsPreparedRunningAndReachable)
{
    SarnivoTemplateAudioProcessor processor;

    // Engines as constructed and prepared at 44100 Hz; no parameter has reached them yet.
    EXPECT_EQ (processor.eqDsp.channelMode.load(), channelMono);
    EXPECT_FALSE (processor.eqDsp.monoInput.load());
    EXPECT_EQ (processor.eqDsp.stereoEngine().quality, qualityFull);
    EXPECT_EQ (processor.eqDsp.mono1().quality, qualityFull);
    EXPECT_EQ (processor.eqDsp.mono2().quality, qualityFull);
    EXPECT_EQ (processor.eqDsp.stereoEngine().sampleRate, 44100.0);
    EXPECT_EQ (processor.eqDsp.mono2().sampleRate, 44100.0);
    EXPECT_EQ (processor.eqDsp.mono1().factor, 4u);

    EXPECT_TRUE (processor.refreshThread.isThreadRunning());
    EXPECT_EQ (processor.refreshThread.getThreadName(), "eq");
    EXPECT_FALSE (processor.learnController.isThreadRunning()) << "started by the first request";
    EXPECT_EQ (processor.learnController.getThreadName(), "learn");

    {
        // Each registry is read under its own lock, and each lock is released at the end of its
        // block, so the two are not held together.
        const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
        EXPECT_EQ (learnControllerRegistry.count (&processor.learnController), 1u);
    }
    {
        const RecursiveMutex::ScopedLock sl (registryLock);
        EXPECT_EQ (instanceRegistry.count (&processor), 1u);
    }
    EXPECT_TRUE (processor.isReadyForOtherInstances());

    // Expected number of curves in each calibration set, in set order. The loop runs over the
    // processor's sets, so the table needs an entry for each of them.
    const size_t curveCounts[] = { 12, 12, 11, 19, 12, 13, 16, 17 };
    for (size_t s = 0; s < processor.calibrationSets.size(); ++s)
        EXPECT_EQ (processor.calibrationSets[s].size(), curveCounts[s]) << "set " << s;

    // The seed lies in 0 to 9999998; the upper bound itself is excluded.
    EXPECT_TRUE (juce::isPositiveAndBelow (processor.dualMonoSeed.load(), 9999999));
    EXPECT_FALSE (processor.smartPanelOpen);
    EXPECT_EQ (processor.outputPeak, 0.0);
    EXPECT_FALSE (processor.mainInputIsMono || processor.lastBlockBypassed || processor.learningActive || processor.hasLearnData);
    EXPECT_EQ (processor.analyserMode, 0);
    // The OR is zero only if each of the four masks is zero.
    EXPECT_EQ (processor.customFreqSnapMask | processor.customGainSnapMask | processor.customFreqRangeMask | processor.customGainRangeMask, 0u);

    // Buses "Input" and "Output", stereo by default.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    // The standard snap maps are in place.
    const auto& manager = processor.paramController.getParamManager();
    EXPECT_EQ (manager.getParameter (midBandFreqParam).getSnapValues().size(), 11u);
    EXPECT_EQ (manager.getParameter (highBandGainParam).getSnapValues().size(), 19u);

    // The caller owns the editor that createEditor returns. Being declared after the processor, it
    // is destroyed first, as an editor must not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (editor, nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST (ProductProcessorCurves, ACurveBecomesAnArrayOfItsValues)
{
    // The values climb in steps of 0.25, so each index has its own value and a shifted copy would
    // show: entry 62 is -54.5 and entry 399 is 29.75. Such steps are exact in a double, which is
    // why plain equality is enough. The 63-value conversion reads just the start of the same
    // array.
    std::vector<double> curve (400);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = -70.0 + 0.25 * (double) i;

    const auto display = SarnivoTemplateAudioProcessor::varFromCurve<400> (curve.data());
    const auto learn = SarnivoTemplateAudioProcessor::varFromCurve<63> (curve.data());
    ASSERT_TRUE (display.isArray() && learn.isArray());
    ASSERT_EQ (display.size(), 400);
    ASSERT_EQ (learn.size(), 63);
    EXPECT_EQ ((double) display[399], curve[399]);
    EXPECT_EQ ((double) learn[62], curve[62]);
    EXPECT_TRUE (display[0].isDouble());
}

TEST_F (ProductProcessorTest, InstancesDrawTheirSeedsIndependently)
{
    SarnivoTemplateAudioProcessor first, second, third;

    // Three independently seeded draws from ten million all equal: once in 1e14.
    const auto seed = first.dualMonoSeed.load();
    // Fails only if all three seeds agree. Comparing just two would fail by chance about once in
    // ten million runs.
    EXPECT_FALSE (second.dualMonoSeed.load() == seed && third.dualMonoSeed.load() == seed);
}

TEST_F (ProductProcessorTest, ShutdownLeavesBothRegistries)
{
    auto processor = std::make_unique<SarnivoTemplateAudioProcessor>();
    // Both addresses are noted before the processor is destroyed and are used afterwards only as
    // keys to look up, never dereferenced. The casts below are there because the registries hold
    // non-const pointers.
    const LearnController* controller = &processor->learnController;
    const SarnivoAudioProcessor* instance = processor.get();
    processor.reset();

    {
        const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
        EXPECT_EQ (learnControllerRegistry.count (const_cast<LearnController*> (controller)), 0u);
    }

    const RecursiveMutex::ScopedLock sl (registryLock);
    EXPECT_EQ (instanceRegistry.count (const_cast<SarnivoAudioProcessor*> (instance)), 0u);
}

//==============================================================================
TEST_F (ProductProcessorTest, TheSeedTravelsWithTheState)
{
    SarnivoTemplateAudioProcessor saved, restored;
    // Two different known seeds, so the restored instance can end at 1234567 only by taking it
    // from the block.
    saved.dualMonoSeed = 1234567;
    restored.dualMonoSeed = 7;

    const auto text = stateText (saved);
    EXPECT_EQ (productHostView::seedInStateText (text), 1234567);
    EXPECT_EQ (text, productHostView::freshStateText (1234567)) << "the last attribute";

    juce::MemoryBlock block;
    saved.getStateInformation (block);
    restore (restored, block);
    EXPECT_EQ (restored.dualMonoSeed.load(), 1234567);
    // Saving the restored instance gives the same text again, so nothing is lost or reordered on
    // the way through.
    EXPECT_EQ (stateText (restored), text);
}

TEST_F (ProductProcessorTest, AStoredSeedIsReadAsACIntegerAndKeptInRange)
{
    struct Case
    {
        const char* stored;
        int32_t seed;
    };

    // Leading white space and a sign are accepted, reading stops at the first character that is
    // not a digit, and text without digits gives 0. The number is then reduced modulo 9999999 into
    // 0 to 9999998: 9999999 becomes 0, and a negative one wraps from the top, so -1 becomes
    // 9999998.
    const Case cases[] = {
        { "42", 42 },
        { " \t42abc", 42 },
        { "+17", 17 },
        { "abc", 0 },
        { "", 0 },
        { "9999998", 9999998 },
        { "9999999", 0 },
        { "-1", 9999998 },
        { "-5", 9999994 },
        { "99999999999999999999", 999999 },          // (10^20 - 1) mod 9999999: no overflow
        { "-99999999999999999999", 9999999 - 999999 },
        { "0042", 42 },
        { "4 2", 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        SarnivoTemplateAudioProcessor processor;
        // None of the cases expects 555, so a seed that was not read at all would be noticed.
        processor.dualMonoSeed = 555;
        restore (processor, testenv::hostStateBlock (juce::String ("<Ferrowin lowBandGainParam=\"3.0\" seed=\"") + c.stored + "\"/>"));
        EXPECT_EQ (processor.dualMonoSeed.load(), c.seed);
        EXPECT_EQ (productHostView::seedInStateText (stateText (processor)), c.seed) << "saved again in range";
    }
}

TEST_F (ProductProcessorTest, TheSeedSurvivesAnyNumberOfUnknownAttributesBeforeIt)
{
    // Counts just below, at and just above 1024, and one far beyond it. The seed comes last in the
    // text, so it is found only if the reader gets past all the others.
    for (const int unknown : { 0, 1023, 1024, 1025, 5000 })
    {
        SCOPED_TRACE (unknown);
        juce::String text ("<Ferrowin");

        // XML forbids repeated attribute names, so each one carries its number: u0="0", u1="1" and
        // so on.
        for (int n = 0; n < unknown; ++n)
            text << " u" << n << "=\"" << n << "\"";

        text << " seed=\"1234\"/>";

        SarnivoTemplateAudioProcessor processor;
        processor.dualMonoSeed = 555;
        restore (processor, testenv::hostStateBlock (text));
        EXPECT_EQ (processor.dualMonoSeed.load(), 1234);
        EXPECT_EQ (productHostView::seedInStateText (stateText (processor)), 1234);
    }
}

TEST_F (ProductProcessorTest, AStateWithoutASeedKeepsTheDrawnOne)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (FERROWIN_TEST_DATA).getChildFile (stateFixture::fileName).loadFileAsData (fixture));

    SarnivoTemplateAudioProcessor processor;
    processor.dualMonoSeed = 8642;

    // A block written before the seed existed, then one that is unreadable.
    restore (processor, fixture);
    // The mode text checked next shows that the block was really applied, so the seed was kept by
    // a restore that worked and not by one that did nothing.
    EXPECT_EQ (processor.dualMonoSeed.load(), 8642);
    EXPECT_EQ (processor.paramController.getParamManager().getParameter (modeParam).getText(), "Dual Mono*");

    // An attribute without a value is not well-formed XML, so this block cannot be parsed and the
    // seed has to stay as it was.
    restore (processor, testenv::hostStateBlock ("<Ferrowin lowBandGainParam"));
    EXPECT_EQ (processor.dualMonoSeed.load(), 8642);
    EXPECT_EQ (productHostView::seedInStateText (stateText (processor)), 8642);
}

TEST_F (ProductProcessorTest, ARestoreLeavesTheLegacyAutoGainOff)
{
    SarnivoTemplateAudioProcessor processor;
    // The stored text asks for "On", yet the flag must stay false in both networks of the stereo
    // engine and of the two mono engines.
    restore (processor, testenv::hostStateBlock ("<Ferrowin autoGainParam=\"On\" seed=\"3\"/>"));

    for (auto* network : { &processor.eqDsp.stereoEngine().liveEngine.designNetwork, &processor.eqDsp.stereoEngine().mainNetwork })
        EXPECT_FALSE (network->legacyAutoGain);

    for (auto* engine : { &processor.eqDsp.mono1(), &processor.eqDsp.mono2() })
    {
        EXPECT_FALSE (engine->liveEngine.designNetwork.legacyAutoGain);
        EXPECT_FALSE (engine->mainNetwork.legacyAutoGain);
    }
}

//==============================================================================
TEST_F (ProductProcessorTest, MonoAndStereoLayoutsAreAcceptedWithASecondInputThatFits)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();
    const auto quad = juce::AudioChannelSet::quadraphonic();

    struct Case
    {
        const char* name;
        juce::Array<juce::AudioChannelSet> inputs, outputs;
        bool accepted;
    };

    // The main input and output must both be mono or both be stereo. A second input may be
    // disabled or have at most as many channels as the main one, so stereo takes a mono second
    // input but mono does not take a stereo one. Further buses do not count: in the last case
    // neither the quad third input nor the quad second output prevents acceptance.
    const Case cases[] = {
        { "mono to mono", { mono }, { mono }, true },
        { "stereo to stereo", { stereo }, { stereo }, true },
        { "mono to stereo", { mono }, { stereo }, false },
        { "stereo to mono", { stereo }, { mono }, false },
        { "quad to quad", { quad }, { quad }, false },
        { "no input", {}, { stereo }, false },
        { "mono, second input disabled", { mono, none }, { mono }, true },
        { "mono, second input mono", { mono, mono }, { mono }, true },
        { "mono, second input stereo", { mono, stereo }, { mono }, false },
        { "stereo, second input disabled", { stereo, none }, { stereo }, true },
        { "stereo, second input mono", { stereo, mono }, { stereo }, true },
        { "stereo, second input stereo", { stereo, stereo }, { stereo }, true },
        { "stereo, second input quad", { stereo, quad }, { stereo }, false },
        { "stereo, third input not examined", { stereo, mono, quad }, { stereo, quad }, true },
    };

    SarnivoTemplateAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST_F (ProductProcessorTest, TheAaxIdentifierNamesTheMainBusConfiguration)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // The identifiers are four characters packed into 32 bits, first character highest. From the
    // base for stereo to stereo, mono to mono is one higher and the mixed configurations are one
    // lower, so "jcaa" plus 1 reads "jcab". The last argument, JUCE's flag for AudioSuite, selects
    // the other base.
    const juce::int32 jcaa = ('j' << 24) | ('c' << 16) | ('a' << 8) | 'a';
    const juce::int32 jyaa = ('j' << 24) | ('y' << 16) | ('a' << 8) | 'a';

    SarnivoTemplateAudioProcessor processor;
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (stereo, stereo, false), jcaa);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (mono, mono, false), jcaa + 1);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (mono, stereo, false), jcaa - 1);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (stereo, stereo, true), jyaa);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (mono, mono, true), jyaa + 1);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (stereo, mono, true), jyaa - 1);
}

//==============================================================================
class RefreshThreadTest : public FreshSettingsTest
{
protected:
    /** Mono engine #1 (the engine in use in channel mode 0) in "Live", with a band change
        waiting for a rebuild, set while no refresh runs. */
    static void makeLiveChangeWaiting (SarnivoTemplateAudioProcessor& processor)
    {
        // Held across the quality change, the preparation and the band change, so that a running
        // "eq" thread sees all of them or none. The lock is recursive, which lets a caller that
        // already holds it, as the shutdown test does, call this helper.
        const RecursiveMutex::ScopedLock sl (processor.refreshThread.refreshLock);
        auto& engine = processor.eqDsp.mono1();

        // Only the first call switches and prepares the engine; later calls just add another band
        // change.
        if (engine.quality != qualityLive)
        {
            engine.quality = qualityLive;
            engine.prepare (44100.0);
        }

        engine.liveEngine.setBand (1, 0, false, 0.02, 2.0);
    }
};

TEST_F (RefreshThreadTest, ARefreshRebuildsOnlyLivePathsInUse)
{
    SarnivoTemplateAudioProcessor processor;
    // With the thread stopped, only the direct calls below can clear the dirty flag.
    processor.refreshThread.stop();
    auto& live = processor.eqDsp.mono1().liveEngine;

    // "Full": a waiting design stays as it is.
    live.setBand (1, 0, false, 0.02, 2.0);
    ASSERT_TRUE (live.dirty);
    // The result says that the refresh got its lock and ran, not that anything was rebuilt: it is
    // true here although the design stays dirty.
    EXPECT_TRUE (processor.refreshThread.refresh (true));
    EXPECT_TRUE (live.dirty);

    // "Live" in the engine that is not in use (channel mode 0 uses mono engine #1): nothing.
    {
        auto& unused = processor.eqDsp.mono2();
        unused.quality = qualityLive;
        unused.prepare (44100.0);
        // Cleared by hand so that a hand-over, which sets it, could be told from a state left by
        // the preparation.
        unused.liveEngine.ready = false;
        unused.liveEngine.setBand (1, 0, false, 0.02, 2.0);
        EXPECT_TRUE (processor.refreshThread.refresh (true));
        EXPECT_TRUE (unused.liveEngine.dirty);
        EXPECT_FALSE (unused.liveEngine.ready);
    }

    // "Live" in use: rebuilt and handed over to the audio thread.
    makeLiveChangeWaiting (processor);
    // Cleared after the preparation for the same reason: if it is true below, the refresh set it.
    live.ready = false;
    EXPECT_TRUE (processor.refreshThread.refresh (true));
    EXPECT_FALSE (live.dirty);
    EXPECT_TRUE (live.ready);
}

TEST_F (RefreshThreadTest, TheAudioThreadsRefreshSkipsWhileTheLockIsTaken)
{
    SarnivoTemplateAudioProcessor processor;
    processor.refreshThread.stop();
    makeLiveChangeWaiting (processor);

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        // The lock has to be taken on another thread. It is recursive, so a try from the thread
        // that already holds it would succeed and the refresh would not be skipped.
        const RecursiveMutex::ScopedLock sl (processor.refreshThread.refreshLock);
        held = true;

        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    ASSERT_TRUE (testenv::waitUntil ([&] { return held.load(); }));
    // With false the refresh only tries the lock. It returns at once and leaves the change
    // waiting, since an audio thread must not block.
    EXPECT_FALSE (processor.refreshThread.refresh (false));
    EXPECT_TRUE (processor.eqDsp.mono1().liveEngine.dirty) << "skipped, not waited for";
    // The holder loops until this is set, so it has to come before the join.
    release = true;
    holder.join();

    // The skipped change is still there, and the next refresh that gets the lock picks it up.
    EXPECT_TRUE (processor.refreshThread.refresh (false));
    EXPECT_FALSE (processor.eqDsp.mono1().liveEngine.dirty);
}

TEST_F (RefreshThreadTest, TheEqThreadPicksUpLiveChanges)
{
    SarnivoTemplateAudioProcessor processor;
    auto& live = processor.eqDsp.mono1().liveEngine;

    for (int change = 0; change < 3; ++change)
    {
        makeLiveChangeWaiting (processor);
        // Waits for each rebuild before making the next change, so the thread has to wake up for a
        // new change three times and not just once.
        EXPECT_TRUE (testenv::waitUntil ([&] { return ! live.dirty.load(); })) << "change " << change;
    }
}

// Between a preparation and the first block the "eq" thread has nothing to do: over ten of its
// rounds it leaves the refresh lock free, which that block and a host's controller handing a
// quality over before it try (a busy lock would leave the quality, or a moved "Live" design, to a
// later block).
TEST_F (RefreshThreadTest, BeforeTheFirstBlockTheEqThreadLeavesTheRefreshLockFree)
{
    SarnivoTemplateAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    // A precondition of the measurement: if no spare sets were kept, a free lock would prove
    // nothing about the time they wait.
    ASSERT_TRUE (processor.eqDsp.keepsSpareSets());

    auto& refreshLock = processor.refreshThread.refreshLock;
    int busy = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);

    // Tried without a pause: a hold of a fraction of a microsecond is seen.
    while (std::chrono::steady_clock::now() < end)
    {
        // A failed try means that another thread holds the lock at this moment. It is counted, and
        // the unlock is skipped because this thread did not get the lock.
        if (! refreshLock.tryLock())
        {
            ++busy;
            continue;
        }

        refreshLock.unlock();
    }

    EXPECT_EQ (busy, 0) << "the \"eq\" thread took the refresh lock while the spare sets waited";
}

TEST_F (RefreshThreadTest, ShutdownWaitsForARefreshInProgressWithoutATimeLimit)
{
    auto processor = std::make_unique<SarnivoTemplateAudioProcessor>();
    // These references point into the processor, so they may be used only until it is destroyed.
    // The rebuilder gives its mutex back before that, because destruction has to wait for the
    // refresh that needs it.
    auto& rebuildMutex = processor->eqDsp.mono1().liveEngine.rebuildMutex;
    auto& refreshLock = processor->refreshThread.refreshLock;

    // A change waits for "eq" while another rebuild of mono engine #1 holds its rebuild lock for
    // longer than a second, so the next refresh waits inside the refresh lock.
    std::atomic<bool> rebuildHeld { false }, deleting { false }, released { false };
    // Taken before the change is made, so "eq" cannot rebuild it before the other thread holds the
    // rebuild lock.
    refreshLock.lock();
    makeLiveChangeWaiting (*processor);

    std::thread rebuilder ([&]
    {
        const RecursiveMutex::ScopedLock sl (rebuildMutex);
        rebuildHeld = true;

        // The 1500 ms start only once destruction is about to begin, so that it really meets a
        // refresh in progress however long the set-up took.
        while (! deleting)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        // Set while the rebuild lock is still held, so a refresh that gets the lock, and a
        // destructor that waited for it, can only come after this.
        released = true;
    });

    // The result is kept, not asserted, because the refresh lock must be released and the thread
    // joined on failure too.
    const bool held = testenv::waitUntil ([&] { return rebuildHeld.load(); });
    refreshLock.unlock();

    // Once the refresh lock is seen taken, "eq" is in a refresh that waits for the rebuild lock.
    const bool refreshing = held && testenv::waitUntil ([&]
    {
        // A successful try means "eq" has not started yet; the lock is given back so that it can.
        if (! refreshLock.tryLock())
            return true;

        refreshLock.unlock();
        return false;
    });

    // Set on both paths, since the rebuilder would otherwise wait for it forever and the join
    // would never return.
    deleting = true;

    if (! refreshing)
    {
        // Joined before leaving the test: destroying a std::thread that is still joinable ends the
        // whole program.
        rebuilder.join();
        FAIL() << "the refresh never started";
    }

    // Must block for the rest of the 1500 ms. If it gave up after a time limit of, say, one
    // second, the flag below would still be false.
    processor.reset();
    EXPECT_TRUE (released) << "destroyed while the refresh still ran";
    rebuilder.join();
}

//==============================================================================
TEST (ProductProcessorWithoutSettingsFolder, ConstructsAndRunsWithoutAWritableHome)
{
    // The build machine's helper may run without a home: both folders lie below a plain file, so
    // nothing can be created there, whoever runs the test.
    const auto blocker = testenv::homeFolder().getNonexistentChildFile ("not-a-folder", "", false);
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    const auto previousHome = juce::String (std::getenv ("HOME"));
    const auto previousConfig = juce::String (std::getenv ("XDG_CONFIG_HOME"));
    // The environment belongs to the whole process, so both variables are changed before the
    // processor is built and put back after it is gone.
    setenv ("HOME", blocker.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", blocker.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    // Drops a document that an earlier test may have left open, so that the processor looks for
    // its settings under the new paths.
    releaseProductSettingsDocument();

    {
        SarnivoTemplateAudioProcessor processor;
        const auto seed = processor.dualMonoSeed.load();
        // The state equals that of a fresh instance with the same seed, so failing to create the
        // folders changes nothing in the parameters.
        EXPECT_EQ (stateText (processor), productHostView::freshStateText (seed));
        EXPECT_EQ (processor.getNumPrograms(), 42);

        // Rate and block size are set before the preparation, as a host does, and one silent
        // stereo block then goes through the processor.
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.releaseResources();
    }

    // Whatever was opened under the blocked paths is dropped, so the next test starts from the
    // restored folders.
    releaseProductSettingsDocument();
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
}
} // namespace
