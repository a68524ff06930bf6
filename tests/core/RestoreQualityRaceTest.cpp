#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/HostStateBlock.h"
#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

/*  A restore that changes the quality meets the message thread's round that builds the new
    quality's engines wherever it runs: while the restore holds the controller's lock (on the
    factory values it starts from, or on the restored ones), between the values and their
    hand-over to the engines at once, or after; or the round read the quality before the restore
    began. Here the host's thread and the message thread are one: each case runs the round at one
    of those points, so every order is met every time. */

namespace restoreQualityRace
{
using namespace ProductParams;
namespace ps = processorSignals;

constexpr double playRate = 48000.0;
constexpr int playBlockSize = 512;

const char* const qualityNames[] = { "Full", "Eco", "Live" };

/** Where the message thread's round runs in the restore. */
enum class Round
{
    afterTheRestore,          // its values handed to the engines at once (the usual order)
    onTheFactoryValues,       // the restore has put the factory values in force and holds the lock
    onTheRestoredValues,      // the restore has applied its values and still holds the lock
    beforeTheHandOverAtOnce,  // the lock is let go; the engines have not taken the values yet
};

const char* roundName (Round r)
{
    switch (r)
    {
        case Round::afterTheRestore: return "after the restore";
        case Round::onTheFactoryValues: return "on the factory values";
        case Round::onTheRestoredValues: return "on the restored values";
        case Round::beforeTheHandOverAtOnce: return "before the hand-over at once";
    }

    return "";
}

class RestoreQualityRaceTest : public FreshSettingsTest
{
protected:
    std::unique_ptr<SarnivoTemplateAudioProcessor> processor = std::make_unique<SarnivoTemplateAudioProcessor>();

    Parameter& param (int index) { return processor->paramController.getParamManager().getParameter (index); }

    /** Prepared in `quality`, auto gain off, the set of that quality playing noise. */
    void start (int quality)
    {
        processor = std::make_unique<SarnivoTemplateAudioProcessor>();
        processor->setPlayConfigDetails (2, 2, playRate, playBlockSize);
        processor->prepareToPlay (playRate, playBlockSize);
        param (autoGainParam).setValue (true, 0.0);
        param (qualityParam).setValue (true, quality);
        ps::settle (*processor, playBlockSize, 4);
        testenv::drainPendingMessages();
        ps::settle (*processor, playBlockSize, 40);
    }

    /** The processor's state with the quality, a custom American model whose bells lie over the
        +60 dB bound at the +6 dB it brings to each band (+59.9 dB at 0 dB), and that model. */
    std::unique_ptr<juce::XmlElement> loudState (int quality)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto state = juce::parseXML (juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9));

        if (state != nullptr)
        {
            state->setAttribute ("qualityParam", qualityNames[quality]);
            state->setAttribute ("eqModelParam", "American");
            state->setAttribute ("CUSTOM_MODEL_American_EXPRESSION", "filter(band, peak(988.55 * gain, 0.7, freq))");

            for (const char* band : { "lowBand", "midBand", "highBand" })
                state->setAttribute (juce::String (band) + "GainParam", "6.0");
        }

        return state;
    }

    /** The largest output sample of half a second of noise peaking at 0.05. */
    float largestPlayed()
    {
        const auto x = ps::noise ((int) playRate / 2, 61, 0.05f);
        float largest = 0.0f;

        for (const auto& channel : ps::process (*processor, x, x, playBlockSize))
            for (const float v : channel)
                largest = std::max (largest, std::abs (v));

        return largest;
    }

    /** The message thread's round, as its update runs it. */
    void messageThreadRound() { processor->followQualityParameter(); }

    /** The round while another thread holds the controller's lock, as the restore does. */
    void roundUnderTheRestoresLock()
    {
        std::atomic<int> phase { 0 };
        std::thread restore ([&]
        {
            const RecursiveMutex::ScopedLock sl (processor->paramController.getLock());
            phase = 1;

            while (phase.load() == 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

        ASSERT_TRUE (testenv::waitUntil ([&] { return phase.load() == 1; }));
        messageThreadRound();
        phase = 2;
        restore.join();
    }

    /** The restore of `state` as setStateInformation makes it, with the round at `round`. */
    void restoreWithRoundAt (const juce::XmlElement& state, Round round)
    {
        if (round == Round::afterTheRestore)
        {
            const auto block = testenv::hostStateBlock (state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            processor->setStateInformation (block.getData(), (int) block.getSize());
            return;
        }

        auto& controller = processor->paramController;
        juce::XmlElement partial (state);
        partial.setAttribute ("_Partial_", 1);
        const int askedBefore = processor->eqDsp.qualityAsked();
        ++processor->restoreSequence;

        {
            const RecursiveMutex::ScopedLock sl (controller.getLock());
            controller.setUndoEnabled (false);
            controller.resetToFactoryState();
        }

        if (round == Round::onTheFactoryValues)
        {
            // The factory quality is none that was asked for: no set is built for it.
            roundUnderTheRestoresLock();
            EXPECT_EQ (processor->eqDsp.qualityAsked(), askedBefore) << "a set built on the factory values";
        }

        {
            const RecursiveMutex::ScopedLock sl (controller.getLock());
            controller.applyStateXml (partial, false);
        }

        if (round == Round::onTheRestoredValues)
            roundUnderTheRestoresLock();

        ++processor->restoreSequence;

        if (round == Round::beforeTheHandOverAtOnce)
            messageThreadRound();

        processor->takeRestoredStateAtOnce();
    }
};

//==============================================================================
TEST_F (RestoreQualityRaceTest, AnExpressionOverTheGainBoundIsRefusedWhereverTheQualitysRoundMeetsTheRestore)
{
    for (const auto round : { Round::afterTheRestore, Round::onTheFactoryValues, Round::onTheRestoredValues, Round::beforeTheHandOverAtOnce })
    {
        for (int before : { qualityFull, qualityEco, qualityLive })
        {
            for (int restored : { qualityFull, qualityEco, qualityLive })
            {
                SCOPED_TRACE (testing::Message() << qualityNames[restored] << " restored over " << qualityNames[before] << ", the round "
                                                 << roundName (round));
                start (before);
                const auto state = loudState (restored);
                ASSERT_NE (state, nullptr);
                restoreWithRoundAt (*state, round);

                // Three +6 dB bells of a built-in model keep the input's 0.05 below 0.25; the
                // refused bells would play at the +24 dBFS ceiling.
                EXPECT_LE (largestPlayed(), 0.25f) << "at once";
                testenv::drainPendingMessages();
                EXPECT_LE (largestPlayed(), 0.25f) << "once the message thread has been";
                EXPECT_EQ (processor->eqDsp.qualityInUse(), restored);
            }
        }
    }
}

TEST_F (RestoreQualityRaceTest, AQualityReadBeforeARestoreGivesWayToTheRestoredOne)
{
    // The host asks for another quality and the message thread reads it; before that round has
    // offered its set, a restore brings back the quality in use. The restore's value meets no set
    // offered, so it finds nothing to do; the round, ending, reads the value anew.
    for (int inUse : { qualityFull, qualityEco, qualityLive })
    {
        for (int readBefore : { qualityFull, qualityEco, qualityLive })
        {
            if (readBefore == inUse)
                continue;

            SCOPED_TRACE (testing::Message() << qualityNames[readBefore] << " read, " << qualityNames[inUse] << " restored");
            start (inUse);
            const auto state = loudState (inUse);
            ASSERT_NE (state, nullptr);

            param (qualityParam).setValue (false, readBefore);
            restoreWithRoundAt (*state, Round::afterTheRestore);
            processor->followQuality (readBefore);

            // The set of the quality read hands over, then the restored quality's round builds
            // its own, taken once the first hand-over has ended and its set has been freed.
            const bool followed = testenv::pumpMessagesUntil ([this, inUse]
            {
                ps::settle (*processor, playBlockSize, 1);
                return processor->eqDsp.qualityInUse() == inUse && ! processor->eqDsp.isChangingQuality()
                       && ! processor->eqDsp.hasOfferedSet();
            });

            EXPECT_TRUE (followed) << "in use: " << qualityNames[processor->eqDsp.qualityInUse()];
            EXPECT_LE (largestPlayed(), 0.25f);
        }
    }
}
TEST_F (RestoreQualityRaceTest, AModelTakenBeforeTheBandValuesOfItsBlockRefusesWhatTheyBring)
{
    // A host's block brings the custom American model and +6 dB to each band. The model is
    // taken first; "Live"'s "eq" thread may read the design before the band values follow.
    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        SCOPED_TRACE (qualityNames[quality]);
        start (quality);

        // The expression is there, its model not chosen yet.
        auto state = loudState (quality);
        ASSERT_NE (state, nullptr);
        state->setAttribute ("eqModelParam", "British");

        for (const char* band : { "lowBand", "midBand", "highBand" })
            state->setAttribute (juce::String (band) + "GainParam", "0.0");

        restoreWithRoundAt (*state, Round::afterTheRestore);
        testenv::drainPendingMessages();
        ps::settle (*processor, playBlockSize, 40);

        param (eqModelParam).setValue (false, 0.0); // American
        param (eqModelParam).checkAndClearChanged (Parameter::engineChange);

        for (int gain : { lowBandGainParam, midBandGainParam, highBandGainParam })
            param (gain).setValue (false, 6.0);

        processor->parameterChanged (eqModelParam);
        processor->refreshThread.refresh (true);

        EXPECT_LE (largestPlayed(), 0.25f);
    }
}
} // namespace restoreQualityRace
