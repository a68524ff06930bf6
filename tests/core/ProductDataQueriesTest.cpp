/*
 * Checks what the processor answers when an editor asks for data by id: the value's type and size,
 * and whether it is handed out again without a change. Most tests send a command or set engine
 * state by hand, then read with getData, where a void answer means there is nothing new or no such
 * id. The later tests reach the same table by two other routes: a remote message rewritten in
 * place into its reply, and requests marked by the editor and served by a running audio thread.
 * Curves need their frequency list sent before they are marked out of date and read.
 */
#include "ProductProcessorFixture.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace ProductParams;

constexpr double queryRate = 48000.0;
constexpr int queryBlockSize = 512;

// GoogleTest builds a new fixture for each test, so flags, meters and accumulators that a test
// writes directly into the processor do not reach the next one.
class DataQueriesTest : public ProductProcessorFixture
{
protected:
    DataQueriesTest()
    {
        // The base class takes its stored layout, rate and block size from this call, not from
        // prepareToPlay, so it comes first.
        processor.setPlayConfigDetails (2, 2, queryRate, queryBlockSize);
        processor.prepareToPlay (queryRate, queryBlockSize);
    }

    /** The frequencies the editor sends with command 4. */
    static juce::var editorFrequencies (int count = 512)
    {
        juce::Array<juce::var> frequencies;

        // Logarithmic steps from 10 Hz at i = 0 to 10 * 4000 = 40000 Hz at i = 511. The divisor
        // stays 511 whatever the count, so a count of 3 gives the first three points (about 10,
        // 10.16 and 10.33 Hz), not three points over the whole range.
        for (int i = 0; i < count; ++i)
            frequencies.add (std::exp (std::log (10.0) + i / 511.0 * std::log (4000.0)));

        return frequencies;
    }
};

int sizeOf (const juce::var& value)
{
    // -1 keeps a void or scalar answer apart from an empty array, and lets a size check fail
    // without touching a null array.
    return value.isArray() ? value.getArray()->size() : -1;
}

//==============================================================================
TEST_F (DataQueriesTest, CurvesAreAnsweredOnceForEachChange)
{
    processor.sendControl (curveFrequenciesCommand, editorFrequencies());
    // The result is dropped on purpose: this read uses up any curve still pending, so that the
    // next one must find nothing new.
    processor.getData (responseCurvesData);

    EXPECT_TRUE (processor.getData (responseCurvesData).isVoid()) << "nothing changed";

    processor.sendControl (responseCurvesOutOfDateCommand, {});
    const auto curves = processor.getData (responseCurvesData);
    // Asserted rather than expected, because indexing a value that is no array is invalid.
    ASSERT_EQ (sizeOf (curves), 512);
    EXPECT_EQ (sizeOf (curves[0]), 2);
    EXPECT_TRUE (processor.getData (responseCurvesData).isVoid());

    // A parameter change marks both curves; the learn-grid curve has 63 values.
    param (midBandGainParam).setValue (false, 6.0);
    {
        // Setting the value only marks the parameter; the dispatch carries it to the engine, under
        // the lock that keeps audio blocks out meanwhile.
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchAllParameterChanges();
    }
    EXPECT_EQ (sizeOf (processor.getData (responseCurvesData)), 512);
    // Still answered after the response curves were read: each curve has its own mark, and reading
    // one does not use up the other's.
    EXPECT_EQ (sizeOf (processor.getData (learnGridCurveData)), 63);
    EXPECT_TRUE (processor.getData (learnGridCurveData).isVoid());

    // Fewer frequencies: the pairs beyond them are zeros.
    processor.sendControl (curveFrequenciesCommand, editorFrequencies (3));
    processor.sendControl (responseCurvesOutOfDateCommand, {});
    const auto few = processor.getData (responseCurvesData);
    ASSERT_EQ (sizeOf (few), 512);
    // Three frequencies fill pairs 0 to 2, so index 2 is the last computed pair and index 3 the
    // first zero one.
    EXPECT_NE ((double) few[2][0], 0.0);
    EXPECT_EQ ((double) few[3][0], 0.0);
    EXPECT_EQ ((double) few[511][1], 0.0);
}

TEST_F (DataQueriesTest, TheCurveFrequencyCommandKeepsAtMost512AndIgnoresWhatIsNoList)
{
    processor.sendControl (curveFrequenciesCommand, editorFrequencies (600));
    // The checks in this test are spread over the stereo engine and both mono engines, since one
    // command has to reach all of them. Of 600 frequencies, 88 are dropped.
    EXPECT_EQ (processor.eqDsp.stereoEngine().curves.requestedFrequencies.size(), 512u);
    EXPECT_EQ (processor.eqDsp.mono2().curves.requestedGrid.size(), 512u);

    // Text that merely looks like a list must leave the 512 earlier entries alone; parsing it
    // would leave two.
    processor.sendControl (curveFrequenciesCommand, "100, 200");
    EXPECT_EQ (processor.eqDsp.mono1().curves.requestedFrequencies.size(), 512u);

    // An empty list empties the grids: 512 pairs of zeros.
    processor.sendControl (curveFrequenciesCommand, juce::Array<juce::var>());
    processor.sendControl (responseCurvesOutOfDateCommand, {});
    const auto curves = processor.getData (responseCurvesData);
    ASSERT_EQ (sizeOf (curves), 512);

    for (const auto& pair : *curves.getArray())
        ASSERT_TRUE ((double) pair[0] == 0.0 && (double) pair[1] == 0.0);
}

TEST_F (DataQueriesTest, TheSpectrumFloorsAtMinus100Decibels)
{
    const auto spectrum = processor.getData (displaySpectrumData);
    ASSERT_EQ (sizeOf (spectrum), 400);

    // No block has been processed yet, so every level sits exactly on the floor.
    for (const auto& level : *spectrum.getArray())
        ASSERT_EQ ((double) level, -100.0);

    EXPECT_EQ (sizeOf (processor.getData (displayGridFrequenciesData)), 400);
    EXPECT_EQ (sizeOf (processor.getData (learnGridFrequenciesData)), 63);
    EXPECT_EQ (sizeOf (processor.getData (learnedSpectrumData)), 63);
    EXPECT_TRUE (processor.getData (15).isVoid());
}

TEST_F (DataQueriesTest, FlagsAndNumbersComeAsTheirTypes)
{
    processor.learningActive = true;
    processor.analyserMode = 2;
    // 0.75 is exact in binary, so the comparison below needs no tolerance.
    processor.outputPeak = 0.75;

    EXPECT_TRUE (processor.getData (mainInputIsMonoData).isBool());
    EXPECT_TRUE ((bool) processor.getData (learningActiveData));
    EXPECT_TRUE (processor.getData (analyserModeData).isInt());
    EXPECT_EQ ((int) processor.getData (analyserModeData), 2);
    EXPECT_EQ ((double) processor.getData (outputPeakData), 0.75);

    processor.sendControl (resetOutputPeakCommand, {});
    EXPECT_EQ ((double) processor.getData (outputPeakData), 0.0);
}

TEST_F (DataQueriesTest, TheAccumulatedSpectrumHasOneHalfPerChannelInUse)
{
    const auto single = (int) processor.eqDsp.mono1().learnAccumulator.size();

    struct Case
    {
        int mode;
        bool monoInput;
        int size;
    };

    // Two halves are due only when two channels are analysed apart: a mono input leaves stereo
    // mode with one, and sum mode has one even with a stereo input.
    for (const auto& c : { Case { channelStereo, false, 2 * single }, Case { channelStereo, true, single },
                           Case { channelDualMono, false, 2 * single }, Case { channelSum, false, single } })
    {
        setChannelMode (c.mode, c.monoInput);
        EXPECT_EQ (sizeOf (processor.getData (learnAccumulatorData)), c.size) << "mode " << c.mode << ", mono " << c.monoInput;
    }

    // "Dual Mono*": mono #1's mean spectrum first, then mono #2's.
    setChannelMode (channelDualMono, false);
    processor.eqDsp.mono1().learnAccumulator[5] = 4.0f;
    processor.eqDsp.mono1().accumulatedFrames = 2;
    processor.eqDsp.mono2().learnAccumulator[5] = 9.0f;
    processor.eqDsp.mono2().accumulatedFrames = 3;
    const auto spectrum = processor.getData (learnAccumulatorData);
    EXPECT_EQ ((double) spectrum[5], 2.0);
    // Mono #2's bin 5 follows all of mono #1's bins. The expected value is written as a product
    // with the float reciprocal, 9 * (1/3), because the comparison is exact and a plain division
    // could round differently.
    EXPECT_EQ ((double) spectrum[single + 5], (double) (9.0f * (1.0f / 3.0f)));

    // Command 0 clears every engine, also those not in use; learning off keeps what was learned.
    processor.eqDsp.stereoEngine().accumulatedFrames = 7;
    processor.sendControl (learningCommand, false);
    EXPECT_EQ (processor.eqDsp.mono1().accumulatedFrames, 2u);
    processor.sendControl (resetAnalysisCommand, {});

    for (const auto* engineFrames : { &processor.eqDsp.stereoEngine().accumulatedFrames, &processor.eqDsp.mono1().accumulatedFrames,
                                      &processor.eqDsp.mono2().accumulatedFrames })
        EXPECT_EQ (*engineFrames, 0u);

    // The sums must go along with the frame counts, or old energy would leak into the next mean.
    EXPECT_EQ (processor.eqDsp.mono2().learnAccumulator[5], 0.0f);
}

TEST_F (DataQueriesTest, MetersAreClampedAndZeroWhileTheirStageIsOff)
{
    auto& saturation = processor.eqDsp.stereoEngine().mainNetwork.saturation;
    // Both channels lie above 1, so the reading must be clamped to 1.0. The EQ pair below stays in
    // range and reads as its mean, (0.2 + 0.4) / 2 = 0.3, compared with a tolerance because that
    // sum is not exact in binary.
    saturation.outputStageMeter[0] = 1.3;
    saturation.outputStageMeter[1] = 1.5;
    saturation.eqSaturationMeter[0] = 0.2;
    saturation.eqSaturationMeter[1] = 0.4;

    saturation.outputModel = saturationLinear;
    saturation.eqSaturationOn = true;
    EXPECT_EQ ((double) processor.getData (outputSaturationMeterData), 0.0);
    EXPECT_NEAR ((double) processor.getData (eqSaturationMeterData), 0.3, 1e-12);

    // The two stages swap roles while the stored meter values stay as they were, so each zero
    // comes from the stage's own switch.
    saturation.outputModel = saturationSilky;
    saturation.eqSaturationOn = false;
    EXPECT_EQ ((double) processor.getData (outputSaturationMeterData), 1.0);
    EXPECT_EQ ((double) processor.getData (eqSaturationMeterData), 0.0);
}

TEST_F (DataQueriesTest, AnExpressionErrorIsReportedOnce)
{
    {
        const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
        // The call is never closed, so compiling the text fails once the German model is chosen
        // and dispatched.
        processor.paramController.getParamManager().customSettings["CUSTOM_MODEL_German_EXPRESSION"] = "peak(";
    }

    param (eqModelParam).setValue (false, eqModelGerman);
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchAllParameterChanges();
    }

    const auto error = processor.getData (expressionErrorData);
    EXPECT_TRUE (error.isString());
    EXPECT_TRUE (error.toString().startsWith ("parse error: ")) << error.toString();
    EXPECT_TRUE (processor.getData (expressionErrorData).isVoid());
}

TEST_F (DataQueriesTest, ANewSeedReappliesEveryParameter)
{
    const int before = processor.dualMonoSeed.load();

    // Marks left from construction would make the final loop pass by themselves, so they are
    // cleared first. Nothing is dispatched after the command, which leaves the new marks in place
    // to be seen.
    for (int i = 0; i < parameterCount; ++i)
        param (i).checkAndClearChanged (Parameter::engineChange);

    processor.sendControl (newDualMonoSeedCommand, {});
    EXPECT_TRUE (juce::isPositiveAndBelow (processor.dualMonoSeed.load(), 9999999));
    EXPECT_NE (processor.dualMonoSeed.load(), before); // one chance in ten million to fail

    for (int i = 0; i < parameterCount; ++i)
        EXPECT_TRUE (param (i).hasChanged (Parameter::engineChange)) << i;
}

TEST_F (DataQueriesTest, ARemoteRequestIsAnsweredPairByPair)
{
    processor.learningActive = true;
    int32_t code = requestMessage;
    // The handler overwrites both code and payload. "x" is no id and is dropped, so two ids remain
    // and the reply is { 3, value, 5, value }.
    juce::var payload (juce::Array<juce::var> { 3, "x", 5 });

    ASSERT_TRUE (processor.handleRemoteMessage (code, payload));
    EXPECT_EQ (code, replyMessage);
    ASSERT_EQ (sizeOf (payload), 4);
    EXPECT_EQ ((int) payload[0], 3);
    EXPECT_TRUE ((bool) payload[1]);
    EXPECT_EQ ((int) payload[2], 5);
    EXPECT_EQ (sizeOf (payload[3]), 400);
}

TEST_F (DataQueriesTest, ARemoteRequestForIdsOutsideTheTableIsAnsweredWithNothing)
{
    int32_t code = requestMessage;
    // Numbers outside the table keep their place with a void value, unlike the text in the test
    // above, so four ids give eight entries. The valid id comes last to show that the bad ones do
    // not end the reply early.
    juce::var payload (juce::Array<juce::var> { -1, 15, 1000, 3 });

    ASSERT_TRUE (processor.handleRemoteMessage (code, payload));
    EXPECT_EQ (code, replyMessage);
    ASSERT_EQ (sizeOf (payload), 8);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (payload[i * 2 + 1].isVoid()) << "id " << (int) payload[i * 2];

    EXPECT_EQ ((int) payload[6], 3);
    EXPECT_FALSE (payload[7].isVoid());
}

// Run under the thread sanitizer too (scripts/test-tsan picks "Handshake" tests).
using ProductDataHandshake = DataQueriesTest;

TEST_F (ProductDataHandshake, TheAudioThreadServesAWaitingEditorWithoutAllocating)
{
    processor.sendControl (curveFrequenciesCommand, editorFrequencies());
    processor.sendControl (responseCurvesOutOfDateCommand, {});
    processor.sendControl (learnGridCurveOutOfDateCommand, {});
    processor.acknowledgeTimeoutMs = 5000;

    std::atomic<bool> done { false }, inside { false };
    std::atomic<size_t> allocations { 0 };

    // The host's audio thread inside a long stretch of blocks, holding the callback lock.
    std::thread audio ([&]
    {
        juce::AudioBuffer<double> buffer (2, queryBlockSize);
        juce::MidiBuffer midi;
        // Held for the whole loop, so the poll cannot get in between blocks and has to be served
        // from inside processBlock.
        const juce::ScopedLock sl (processor.getCallbackLock());
        inside = true;
        // Started after the buffers are built and the lock is taken, so that only the blocks are
        // counted.
        testenv::ScopedAllocationCounter counter;

        while (! done)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        allocations = counter.count();
    });

    // Polling before the audio thread holds the lock would not exercise the handshake.
    ASSERT_TRUE (testenv::waitUntil ([&] { return inside.load(); }));

    for (int id = 0; id < DataInterface::slotCount; ++id)
        processor.markRequested (id);

    EXPECT_TRUE (processor.pollMessages());
    // Set only after the poll returns, since the blocks must keep running to answer it; the join
    // then makes the count final.
    done = true;
    audio.join();

    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (sizeOf (processor.getCachedData (responseCurvesData)), 512);
    EXPECT_EQ (sizeOf (processor.getCachedData (learnGridCurveData)), 63);
    EXPECT_EQ (sizeOf (processor.getCachedData (displaySpectrumData)), 400);
    EXPECT_EQ (sizeOf (processor.getCachedData (learnAccumulatorData)), (int) processor.eqDsp.stereoEngine().learnAccumulator.size());
    EXPECT_TRUE (processor.getCachedData (mainInputIsMonoData).isBool());
    // This slot was requested like the others, but a void answer does not count as a change.
    EXPECT_FALSE (processor.hasDataChanged (expressionErrorData)) << "no error: nothing new";
}
} // namespace
