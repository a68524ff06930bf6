/*
 * Checks how the product's parameters look and behave to a plug-in host: identity, flags, texts,
 * plain values, and what a host write sets off. The reading tests compare the adaptors in
 * processor.hostParameters with an expected table, with fixed numbers or with the parameter each
 * adaptor wraps. The writing tests call setValue and then look at processor.dispatched, the record
 * of parameter indices handed to the engine, so they call settle first to drop what construction
 * left pending. Where two threads meet, one promise reports that a lock is taken and a second one
 * lets its holder go, which fixes the order without sleeping.
 */
#include "FreshSettingsTest.h"
#include "TestProcessor.h"
#include "core/BooleanParameter.h"
#include "core/DiscreteParameter.h"
#include "core/ProductSettings.h"
#include "core/SarnivoAudioProcessorParameter.h"
#include "support/AllocationCounter.h"
#include "support/ProductHostView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace
{
using namespace ProductParams;

class HostParameterTest : public FreshSettingsTest
{
protected:
    /** What construction marked is handed to the engine, and the record starts empty. */
    static void settle (TestProcessor& processor)
    {
        // Clearing has to come after dispatching, since entries from construction would otherwise
        // stand in front of the ones a test expects.
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchAllParameterChanges();
        processor.dispatched.clear();
    }
};

TEST_F (HostParameterTest, EveryParameterAsTheHostSeesIt)
{
    TestProcessor processor;
    // The loop below indexes the expected table with the processor's own count, so a difference in
    // size has to end the test here.
    ASSERT_EQ (processor.getParameters().size(), (int) productHostView::parameters.size());

    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        const auto& expected = productHostView::parameters[(size_t) i];
        auto* adaptor = dynamic_cast<SarnivoAudioProcessor::SarnivoAudioProcessorParameter*> (processor.getParameters()[i]);
        ASSERT_NE (adaptor, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (adaptor->getParameterID(), expected.id);
        EXPECT_EQ (adaptor->paramID, expected.id) << "the id the framework's wrappers read";
        EXPECT_EQ (adaptor->getName (1024), expected.name);
        EXPECT_EQ (adaptor->getLabel(), expected.label);
        // In the table, 0 steps stands for a continuous parameter, which reports the framework's
        // default count and is not discrete. A count of 2 must be both discrete and boolean, and a
        // count of 4 discrete only.
        EXPECT_EQ (adaptor->getNumSteps(), expected.steps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : expected.steps);
        EXPECT_EQ (adaptor->isDiscrete(), expected.steps != 0);
        EXPECT_EQ (adaptor->isBoolean(), expected.steps == 2);
        EXPECT_EQ (adaptor->getAllValueStrings().joinIntoString ("|"), expected.valueTexts);
        EXPECT_EQ (adaptor->isMetaParameter(), i == eqModelParam) << "the only priority parameter";
        EXPECT_TRUE (adaptor->isAutomatable());
        EXPECT_FALSE (adaptor->isOrientationInverted());
        EXPECT_EQ (adaptor->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (adaptor->getCurrentValueAsText(), adaptor->getText (adaptor->getValue(), 1024));
    }

    // Compares pointers: the host's bypass has to be the very adaptor in the list, not another
    // object with equal values.
    EXPECT_EQ (processor.getBypassParameter(), processor.getParameters()[bypassParam]);
}

TEST_F (HostParameterTest, TextsAndValuesTheHostExchanges)
{
    TestProcessor processor;
    auto& low = *processor.hostParameters[lowBandFreqParam];
    auto& high = *processor.hostParameters[highBandFreqParam];
    auto& mode = *processor.hostParameters[modeParam];

    // The scale is logarithmic from 30 to 1000 Hz, so the middle is the square root of 30 * 1000,
    // about 173.2, shown in whole Hz.
    EXPECT_EQ (low.getText (0.5f, 1024), "173");
    EXPECT_EQ (low.getText (0.5f, 2), "173") << "never shortened";
    EXPECT_EQ (low.getName (3), "LOW Freq") << "never shortened";
    EXPECT_NEAR (high.getValueForText ("4.5k"), 0.501417f, 1.0e-6f);
    // Unreadable text gives -1, which lies outside 0 to 1 and so cannot be mistaken for a
    // position.
    EXPECT_EQ (high.getValueForText ("not a frequency"), -1.0f);
    EXPECT_EQ (mode.getText (1.0f, 1024), "Dual Mono*");
    // The mode runs from 0 to 6 and "Sum" is value 2, hence 2/6. Position 1.0 above is value 6.
    EXPECT_EQ (mode.getValueForText ("Sum"), 2.0f / 6.0f);
    EXPECT_FLOAT_EQ (low.getDefaultValue(), low.getParameter().convertToNormalised (low.getParameter().getDefaultValue()));
}

TEST_F (HostParameterTest, PlainValuesAreThoseOfTheParametersOwnUnitRangeAndMapping)
{
    TestProcessor processor;

    // Every parameter: its range in its own unit, the default and the current value as plain
    // values, and a plain value read back to the parameter's own position.
    for (auto* adaptor : processor.hostParameters)
    {
        const auto& parameter = adaptor->getParameter();
        const bool stepped = parameter.getNumSteps() != 0;
        const auto& range = adaptor->getNormalisableRange();
        SCOPED_TRACE (parameter.getId());

        EXPECT_EQ (range.start, (float) parameter.getMinimum());
        EXPECT_EQ (range.end, (float) parameter.getMaximum());
        // An interval of 0 does not mean that a continuous parameter takes any value: its rounding
        // comes from the range's snap, as the cases further down show.
        EXPECT_EQ (range.interval, stepped ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (adaptor->convertFrom0to1 (adaptor->getDefaultValue()), (float) parameter.getDefaultValue());
        EXPECT_FLOAT_EQ (adaptor->convertFrom0to1 (adaptor->getValue()), (float) parameter.getValue());

        // The plain value is handed over unrounded, and the adaptor has to round it before
        // normalising. For the mode, 0.37 of 0 to 6 is 2.22, which ends as 2, so 2/6 comes back
        // and not 0.37.
        for (const double position : { 0.0, 0.1, 0.37, 0.5, 0.9, 1.0 })
        {
            const double plain = parameter.convertFromNormalised ((float) position);
            const double expected = stepped ? std::round (plain) : parameter.roundToPrecision (plain);
            EXPECT_FLOAT_EQ (adaptor->convertTo0to1 ((float) plain), parameter.convertToNormalised (expected)) << position;
        }
    }

    struct Case
    {
        int index;
        float plain;
        float expectedPlain; // after the range's snap
    };

    const Case cases[] = {
        { lowBandFreqParam, 85.0f, 85.0f },      // the default, logarithmic between 30 and 1000 Hz
        { lowBandFreqParam, 84.7f, 85.0f },      // whole Hz
        { lowBandFreqParam, 5.0f, 30.0f },       // limited to the range
        { lowBandFreqParam, 1.0e6f, 1000.0f },
        { lowBandGainParam, 6.04f, 6.0f },       // a tenth of a dB
        { lowBandGainParam, -30.0f, -18.0f },
        { modeParam, 2.4f, 2.0f },               // stepped: the nearest whole number
        { modeParam, 9.0f, 6.0f },
        { autoGainParam, 0.7f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto& adaptor = *processor.hostParameters[(size_t) c.index];
        SCOPED_TRACE (adaptor.getParameterID() + " " + juce::String (c.plain));
        EXPECT_EQ (adaptor.getNormalisableRange().snapToLegalValue (c.plain), c.expectedPlain);
        // The raw value goes in, not the snapped one, so this holds only if convertTo0to1 snaps by
        // itself: 0.7 for the auto gain has to give the position of 1.
        EXPECT_EQ (adaptor.convertTo0to1 (c.plain), adaptor.getParameter().convertToNormalised (c.expectedPlain));
    }

    // On the logarithmic scale this is ln (85 / 30) / ln (1000 / 30), about 1.0415 / 3.5066.
    EXPECT_NEAR (processor.hostParameters[lowBandFreqParam]->convertTo0to1 (85.0f), 0.297002f, 1.0e-6f);
    EXPECT_EQ (processor.hostParameters[lowBandFreqParam]->convertFrom0to1 (0.5f), 173.0f) << "as its text says";
    EXPECT_EQ (processor.hostParameters[modeParam]->convertFrom0to1 (4.0f / 6.0f), 4.0f);
    // NaN compares false with both limits, so limiting alone could let it through.
    EXPECT_EQ (processor.hostParameters[lowBandGainParam]->getNormalisableRange().snapToLegalValue (std::nanf ("")), 0.0f)
        << "not a number: the default";
}

TEST_F (HostParameterTest, FlagsAndStepsOfOtherParameters)
{
    auto manager = std::make_unique<ParamManager> (5, 1, 1);
    manager->setParameter (0, std::make_unique<DiscreteParameter> ("four", "Four", "", 0, 3, 0, "A|B|C|D", 0));
    manager->setParameter (1, std::make_unique<BooleanParameter> ("switch", "Switch", "", 0, "Off|On", 0, 0.0, 1.0, 0.0));
    manager->setParameter (2, std::make_unique<Parameter> ("fixed", "Fixed", "", 2, "", Parameter::notAutomatable, 0.0, 1.0, 0.0));
    manager->setParameter (3, std::make_unique<Parameter> ("inverted", "Inverted", "", 2, "", Parameter::inverted, 0.0, 1.0, 0.0));
    manager->setParameter (4, std::make_unique<Parameter> ("first", "First", "", 2, "", Parameter::priority, 0.0, 1.0, 0.0));
    // The manager is completed and given its preset slots before the move. Afterwards the pointer
    // is empty, and the parameters are reached through the processor.
    manager->completeList();
    manager->createPresetSlots();
    TestProcessor processor (std::move (manager));

    auto& four = *processor.hostParameters[0];
    // The bounds 0 and 3 are both included, so there are 3 - 0 + 1 = 4 steps, one for each text in
    // the list.
    EXPECT_EQ (four.getNumSteps(), 4);
    EXPECT_TRUE (four.isDiscrete());
    EXPECT_FALSE (four.isBoolean());
    EXPECT_EQ (four.getAllValueStrings(), juce::StringArray ({ "A", "B", "C", "D" }));

    EXPECT_TRUE (processor.hostParameters[1]->isBoolean());
    EXPECT_FALSE (processor.hostParameters[2]->isAutomatable());
    EXPECT_TRUE (processor.hostParameters[3]->isOrientationInverted());
    EXPECT_TRUE (processor.hostParameters[4]->isMetaParameter());
    // The priority flag shows in two places that must agree: the adaptor's meta flag and this list
    // of indices.
    EXPECT_EQ (processor.priorityParameterIndices, std::vector<int32_t> { 4 });
    EXPECT_EQ (processor.getBypassParameter(), nullptr) << "no parameter is the host's bypass";
}

TEST_F (HostParameterTest, AnAdaptorOutsideTheListAnswersAsThePlaceholderAndIgnoresWrites)
{
    TestProcessor processor;
    SarnivoAudioProcessor::SarnivoAudioProcessorParameter outside (processor, 99);

    // Compared by address: the placeholder is a single object, so a write that got through would
    // show wherever else it is used.
    EXPECT_EQ (&outside.getParameter(), &invalidParameter);
    EXPECT_EQ (outside.getParameterID(), "invalid");
    outside.setValue (0.7f);
    EXPECT_EQ (outside.getValue(), 0.0f);
}

//==============================================================================
TEST_F (HostParameterTest, HostAutomationNeverWaitsForTheControllerAndRecordsNoUndoStep)
{
    TestProcessor processor;
    settle (processor);
    auto& gain = *processor.hostParameters[outGainParam];

    // The message thread holds the controller's lock (as across a preset file's I/O) while the
    // audio thread automates.
    std::promise<void> locked, release;
    std::thread messageThread ([&]
    {
        const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
        locked.set_value();
        release.get_future().wait();
    });
    // Without this wait the writes could run before the lock is taken, and the test would pass
    // without proving anything.
    locked.get_future().wait();

    auto write = std::async (std::launch::async, [&]
    {
        // Counting starts inside the task, after std::async has allocated what it needs to launch
        // it.
        testenv::ScopedAllocationCounter counter;
        gain.setValue (0.75f);
        gain.setValue (0.8f);
        return counter.count();
    });

    // The wait is limited so that a blocked write fails the test instead of hanging it. The lock
    // is released and the thread joined before the first ASSERT, because leaving the function with
    // a joinable std::thread ends the whole program.
    const bool finished = write.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    release.set_value();
    messageThread.join();

    ASSERT_TRUE (finished) << "a host write waited for the controller's lock";
    EXPECT_EQ (write.get(), 0u) << "a host write allocates nothing";
    EXPECT_FLOAT_EQ (gain.getValue(), 0.8f);
    // Two entries for two different values: each write was dispatched on its own, while the
    // controller's lock was still held elsewhere.
    EXPECT_EQ (processor.dispatched, (std::vector<int> { outGainParam, outGainParam }));
    EXPECT_FALSE (processor.paramController.canUndo());
    EXPECT_TRUE (processor.paramController.isPresetModified());
}

TEST_F (HostParameterTest, AnUnchangedHostValueIsNotHandedToTheEngineAgain)
{
    TestProcessor processor;
    settle (processor);
    auto& bypass = *processor.hostParameters[bypassParam];
    // Clears every change bit, so that a bit found at the end can only come from the writes below.
    bypass.getParameter().checkAndClearChanged (~0u);

    // Some hosts send the same value with every block.
    for (int block = 0; block < 3; ++block)
        bypass.setValue (bypass.getValue());

    EXPECT_TRUE (processor.dispatched.empty());
    EXPECT_EQ (bypass.getParameter().getChangeBits(), 0u);
}

TEST_F (HostParameterTest, AHostWriteInsideTheAudioCallbackIsDispatchedAtOnce)
{
    TestProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    // Settling follows prepareToPlay, so whatever preparing marks or dispatches stays out of the
    // record too.
    settle (processor);

    // The framework holds the callback lock around the audio callback; it is recursive.
    const juce::ScopedLock sl (processor.getCallbackLock());
    // This thread already owns the lock, so the write can take it again and dispatch before
    // setValue returns.
    processor.hostParameters[lowBandGainParam]->setValue (0.25f);

    EXPECT_EQ (processor.dispatched, std::vector<int> { lowBandGainParam });
}

TEST_F (HostParameterTest, AHostWriteWhileAnotherThreadHoldsTheCallbackLockWaitsForTheNextBlock)
{
    TestProcessor processor;
    settle (processor);

    std::promise<void> locked, release;
    std::thread audioThread ([&]
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    processor.hostParameters[midBandGainParam]->setValue (0.25f);
    // Copied while the other thread still holds the lock, so it shows what the write alone
    // achieved.
    const auto dispatchedMeanwhile = processor.dispatched;
    release.set_value();
    audioThread.join();

    EXPECT_TRUE (dispatchedMeanwhile.empty());
    // The change is not lost: its bit stays set until a dispatch gets the lock, which the call
    // below does.
    EXPECT_TRUE (processor.hostParameters[midBandGainParam]->getParameter().hasChanged (Parameter::engineChange));

    processor.tryDispatchParameterChanges();
    EXPECT_EQ (processor.dispatched, std::vector<int> { midBandGainParam });
}
} // namespace
