#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace ProductParams;

class ModelSelectionTest : public FreshSettingsTest
{
protected:
    ModelSelectionTest() { selectModel (eqModelAmerican); }

    Parameter& param (int index) { return processor.paramController.getParamManager().getParameter (index); }

    void setCustom (const juce::String& key, const juce::String& text) { setCustom (processor, key, text); }

    static void setCustom (SarnivoTemplateAudioProcessor& p, const juce::String& key, const juce::String& text)
    {
        const RecursiveMutex::ScopedLock sl (p.paramController.getLock());
        p.paramController.getParamManager().customSettings[key] = text;
    }

    /** Chooses a model as the host does and lets the message thread finish the snap maps. */
    void selectModel (int model)
    {
        param (eqModelParam).setValue (true, model);
        param (eqModelParam).checkAndClearChanged (Parameter::editorChange);

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.dispatchAllParameterChanges();
        }

        ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return param (eqModelParam).hasChanged (Parameter::editorChange); }));
        param (eqModelParam).checkAndClearChanged (Parameter::editorChange);
    }

    SarnivoTemplateAudioProcessor processor;
    const std::vector<double> standardFrequencySnaps = param (lowBandFreqParam).getSnapValues();
};

//==============================================================================
TEST_F (ModelSelectionTest, ACustomFrequencyRangeHoldsUntilAModelWithoutOne)
{
    setCustom ("CUSTOM_MODEL_American_LOW_FREQ_MIN", "20");
    setCustom ("CUSTOM_MODEL_American_LOW_FREQ_MAX", "200");
    setCustom ("CUSTOM_MODEL_German_LOW_FREQ_MIN", "40");
    setCustom ("CUSTOM_MODEL_German_LOW_FREQ_MAX", "400");
    setCustom ("CUSTOM_MODEL_German_LOW_FREQ_DEFAULT", "100");

    auto& lowFreq = param (lowBandFreqParam);
    selectModel (eqModelAmerican);
    EXPECT_EQ (lowFreq.getMinimum(), 20.0);
    EXPECT_EQ (lowFreq.getMaximum(), 200.0);
    EXPECT_EQ (lowFreq.getDefaultValue(), 80.0) << "no default key: the band's standard default";
    EXPECT_EQ (processor.customFreqRangeMask, 1u);

    // From one custom range straight to another.
    selectModel (eqModelGerman);
    EXPECT_EQ (lowFreq.getMinimum(), 40.0);
    EXPECT_EQ (lowFreq.getDefaultValue(), 100.0);

    selectModel (eqModelBritish);
    EXPECT_EQ (lowFreq.getMinimum(), 30.0);
    EXPECT_EQ (lowFreq.getMaximum(), 1000.0);
    EXPECT_EQ (lowFreq.getDefaultValue(), 80.0);
    EXPECT_EQ (processor.customFreqRangeMask, 0u);
}

TEST_F (ModelSelectionTest, RangesThatMakeNoSenseChangeNothing)
{
    struct Case
    {
        const char *minimum, *maximum;
    };

    // Frequencies map logarithmically: a range must lie above 0, and every bound must be a number.
    const Case frequencyCases[] = { { "500", "100" }, { "0", "200" }, { "-5", "200" }, { "nan", "200" },
                                    { "20", "inf" }, { "abc", "200" }, { "100", "100" } };

    auto& midFreq = param (midBandFreqParam);

    for (const auto& c : frequencyCases)
    {
        setCustom ("CUSTOM_MODEL_Soviet_MID_FREQ_MIN", c.minimum);
        setCustom ("CUSTOM_MODEL_Soviet_MID_FREQ_MAX", c.maximum);
        selectModel (eqModelSoviet);
        EXPECT_EQ (midFreq.getMinimum(), 100.0) << c.minimum << " to " << c.maximum;
        EXPECT_EQ (midFreq.getMaximum(), 10000.0) << c.minimum << " to " << c.maximum;
        EXPECT_EQ (processor.customFreqRangeMask, 0u);
    }

    // Gains may go below 0, but not beyond the numbers.
    auto& midGain = param (midBandGainParam);
    setCustom ("CUSTOM_MODEL_Soviet_MID_GAIN_MIN", "-24");
    setCustom ("CUSTOM_MODEL_Soviet_MID_GAIN_MAX", "inf");
    selectModel (eqModelSoviet);
    EXPECT_EQ (midGain.getMinimum(), -18.0);
    EXPECT_EQ (processor.customGainRangeMask, 0u);

    setCustom ("CUSTOM_MODEL_Soviet_MID_GAIN_MAX", "6");
    selectModel (eqModelSoviet);
    EXPECT_EQ (midGain.getMinimum(), -24.0);
    EXPECT_EQ (midGain.getMaximum(), 6.0);
    EXPECT_EQ (midGain.getDefaultValue(), 0.0);
    EXPECT_EQ (processor.customGainRangeMask, 2u);
}

TEST_F (ModelSelectionTest, RangesBeyondWhatTheEngineRunsAreNarrowedToIt)
{
    struct Case
    {
        const char* suffix; // of the Soviet model's mid band keys
        const char *minimum, *maximum, *defaultValue;
        double expectedMinimum, expectedMaximum, expectedDefault;
    };

    // 10 Hz to 40 kHz, -30 to +30 dB; the default goes into the range. A range wholly beyond one
    // end has nothing left and changes nothing.
    const Case cases[] = {
        { "GAIN", "-1e6", "1e6", "", -30.0, 30.0, 0.0 },
        { "GAIN", "-6100", "-20", "", -30.0, -20.0, -20.0 },
        { "GAIN", "3", "1e300", "1e9", 3.0, 30.0, 30.0 },
        { "GAIN", "40", "50", "", -18.0, 18.0, 0.0 },
        { "FREQ", "0.1", "1000", "", 10.0, 1000.0, 500.0 },
        { "FREQ", "1e-300", "1e9", "0.5", 10.0, 40000.0, 10.0 },
        { "FREQ", "2000", "8000", "", 2000.0, 8000.0, 2000.0 },
        { "FREQ", "50000", "90000", "", 100.0, 10000.0, 500.0 },
    };

    for (const auto& c : cases)
    {
        const juce::String p = juce::String ("CUSTOM_MODEL_Soviet_MID_") + c.suffix;
        setCustom (p + "_MIN", c.minimum);
        setCustom (p + "_MAX", c.maximum);
        setCustom (p + "_DEFAULT", c.defaultValue);
        selectModel (eqModelSoviet);

        const auto& knob = param (juce::String (c.suffix) == "GAIN" ? midBandGainParam : midBandFreqParam);
        EXPECT_EQ (knob.getMinimum(), c.expectedMinimum) << c.minimum << " to " << c.maximum;
        EXPECT_EQ (knob.getMaximum(), c.expectedMaximum) << c.minimum << " to " << c.maximum;
        EXPECT_EQ (knob.getDefaultValue(), c.expectedDefault) << c.minimum << " to " << c.maximum;

        setCustom (p + "_MIN", "");
        setCustom (p + "_MAX", "");
        selectModel (eqModelBritish);
    }
}

TEST_F (ModelSelectionTest, ACustomSnapMapGivesWayToTheStandardList)
{
    setCustom ("CUSTOM_MODEL_German_LOW_FREQ_SNAPMAP", "50,100,200");
    auto& lowFreq = param (lowBandFreqParam);

    selectModel (eqModelGerman);
    EXPECT_EQ (lowFreq.getSnapValues(), (std::vector<double> { 30.0, 50.0, 100.0, 200.0, 1000.0 }));
    EXPECT_EQ (processor.customFreqSnapMask, 1u);

    selectModel (eqModelSoviet);
    EXPECT_EQ (lowFreq.getSnapValues(), standardFrequencySnaps);
    EXPECT_EQ (processor.customFreqSnapMask, 0u);
}

TEST_F (ModelSelectionTest, AnExpressionReplacesTheLawsOnlyWhenItCompiles)
{
    const juce::ScopedLock sl (processor.getCallbackLock());
    auto& network = processor.eqDsp.stereoEngine().mainNetwork;

    // Ranges alone keep the built-in law.
    setCustom ("CUSTOM_MODEL_Japanese_MID_FREQ_MIN", "200");
    setCustom ("CUSTOM_MODEL_Japanese_MID_FREQ_MAX", "2000");
    param (eqModelParam).setValue (true, eqModelJapanese);
    processor.dispatchAllParameterChanges();
    EXPECT_EQ (network.model, eqModelJapanese);

    setCustom ("CUSTOM_MODEL_Japanese_EXPRESSION", "filter(band, peak(gain, 0.7, freq))");
    param (eqModelParam).setChanged (Parameter::engineChange);
    processor.dispatchAllParameterChanges();
    EXPECT_EQ (network.model, eqModelCustom);

    setCustom ("CUSTOM_MODEL_Japanese_EXPRESSION", "filter(band, peak(gain");
    param (eqModelParam).setChanged (Parameter::engineChange);
    processor.dispatchAllParameterChanges();
    EXPECT_EQ (network.model, eqModelJapanese);
    EXPECT_TRUE (processor.eqDsp.stereoEngine().takeExpressionError().startsWith ("parse error: "));
}

// A host automating the model plays blocks in real time: the custom text is compiled and the
// ranges follow on the message thread, while the model heard before plays on; the block that
// takes the new model allocates nothing either. Both ways: from a built-in model to a custom
// one, and from one custom text to another.
TEST_F (ModelSelectionTest, AModelAutomatedDuringRealTimeBlocksIsCompiledOffTheAudioThread)
{
    setCustom ("CUSTOM_MODEL_Japanese_MID_FREQ_MIN", "200");
    setCustom ("CUSTOM_MODEL_Japanese_MID_FREQ_MAX", "2000");
    setCustom ("CUSTOM_MODEL_Japanese_EXPRESSION", "filter(band, peak(gain, 0.7, freq))");
    setCustom ("CUSTOM_MODEL_German_EXPRESSION", "filter(band, peak(gain * 0.5, 0.7, freq))");

    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    const auto play = [&]
    {
        buffer.clear();
        testenv::ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        return counter.count();
    };

    play();
    const auto& network = processor.eqDsp.stereoEngine().mainNetwork;
    auto& midFreq = param (midBandFreqParam);
    const double standardMinimum = midFreq.getMinimum();
    ASSERT_EQ (network.model, eqModelAmerican);

    for (const int model : { eqModelJapanese, eqModelGerman })
    {
        SCOPED_TRACE (model);
        const CompiledExpression* before = network.scope.expression.get();
        const int modelBefore = network.model;
        param (eqModelParam).setValue (true, model);

        EXPECT_EQ (play(), 0u) << "the block that met the model";
        EXPECT_EQ (network.scope.expression.get(), before) << "the text was compiled on the audio thread";
        EXPECT_EQ (network.model, modelBefore) << "the new model played before the message thread had it ready";

        EXPECT_TRUE (testenv::pumpMessagesUntil ([&]
        {
            EXPECT_EQ (play(), 0u) << "a block until the model was taken";
            return network.model == eqModelCustom && network.scope.expression.get() != before;
        }));

        EXPECT_EQ (play(), 0u);
        EXPECT_EQ (midFreq.getMinimum(), model == eqModelJapanese ? 200.0 : standardMinimum) << "the ranges did not follow";
    }
}

/** A custom text far beyond what an expression scope holds room for from the start: a chain of
    40 variables, 64 filters built (all but the last left unused) and a call of 120 arguments,
    which the value stack must hold at once. Its mid band is a peak at `scale` times the gain. */
juce::String largeModelText (double scale)
{
    juce::String text ("seq(set_g0(gain * " + juce::String (scale) + ")");

    for (int i = 1; i < 40; ++i)
        text << ", set_g" << i << "(g" << (i - 1) << ")";

    for (int i = 0; i < 63; ++i)
        text << ", unity()";

    text << ", max(0";

    for (int i = 1; i < 120; ++i)
        text << ", " << i;

    return text + "), filter(band, peak(g39, 0.7, freq)))";
}

// The same through an expression that needs far more room than a scope makes in advance, in
// each quality, and after a change of quality during playback (engines built for it while the
// model is in force): the message thread makes the room before a block takes the text, so that
// neither the block that takes it nor those that design the bands under it allocate.
TEST_F (ModelSelectionTest, ALargeModelAutomatedDuringRealTimeBlocksTakesItsRoomOffTheAudioThread)
{
    const juce::String japanese = largeModelText (1.0), german = largeModelText (0.5);

    {
        // Far beyond the room made in advance (a stack of 64, 16 filters, 16 variables).
        const auto compiled = CompiledExpression::compile (japanese);
        ASSERT_TRUE (compiled->parseError.isEmpty()) << compiled->parseError;
        ASSERT_GT (compiled->stackSize, 100);
        ASSERT_GE (compiled->builderCalls, 64);
        ASSERT_GE ((int) compiled->variableNames.size(), 40);
    }

    struct Case
    {
        int quality, later; // prepared in, changed to during playback
        bool bare;          // the new engines offered without the settings: blocks give them
    };

    const Case cases[] = { { qualityFull, qualityLive, false }, { qualityEco, qualityFull, true },
                           { qualityLive, qualityEco, false }, { qualityLive, qualityFull, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("quality " + std::to_string (c.quality) + " then " + std::to_string (c.later) + (c.bare ? " offered bare" : ""));
        SarnivoTemplateAudioProcessor p;
        setCustom (p, "CUSTOM_MODEL_Japanese_EXPRESSION", japanese);
        setCustom (p, "CUSTOM_MODEL_German_EXPRESSION", german);
        auto& model = p.paramController.getParamManager().getParameter (eqModelParam);
        p.paramController.getParamManager().getParameter (qualityParam).setValue (false, c.quality);
        p.setPlayConfigDetails (2, 2, 48000.0, 64);
        p.prepareToPlay (48000.0, 64);
        ASSERT_EQ (p.eqDsp.qualityInUse(), c.quality);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        size_t allocations = 0;
        const auto play = [&]
        {
            buffer.clear();
            testenv::ScopedAllocationCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.count();
        };

        // The network that designs the bands: the main design's, or "Live"'s design network.
        const auto designs = [&p]() -> EQFilterNetwork<S_Sample>&
        {
            auto& engine = p.eqDsp.stereoEngine();
            return p.eqDsp.qualityInUse() == qualityLive ? engine.liveEngine.designNetwork : engine.mainDesign;
        };

        const auto automate = [&] (int m, const juce::String& text)
        {
            SCOPED_TRACE (m);
            allocations = 0;
            model.setValue (true, m);

            EXPECT_TRUE (testenv::pumpMessagesUntil ([&]
            {
                play();
                return designs().model == eqModelCustom && designs().scope.expression != nullptr
                       && designs().scope.expression->source == text;
            }));

            // The bands designed under it, the main network given it, "Live" rebuilt.
            for (int i = 0; i < 400; ++i)
                play();

            EXPECT_EQ (allocations, 0u) << "the blocks until the model was taken, that block and those after it";
            auto& engine = p.eqDsp.stereoEngine();

            if (p.eqDsp.qualityInUse() != qualityLive)
            {
                EXPECT_EQ (engine.mainNetwork.scope.expression, designs().scope.expression);
            }

            EXPECT_EQ (engine.takeExpressionError(), juce::String());
        };

        play();
        automate (eqModelJapanese, japanese);
        automate (eqModelGerman, german);

        allocations = 0;

        if (c.bare)
        {
            auto& quality = p.paramController.getParamManager().getParameter (qualityParam);
            quality.setValue (false, c.later);
            quality.checkAndClearChanged (Parameter::engineChange);
            const RecursiveMutex::ScopedLock sl (p.refreshThread.refreshLock);
            p.eqDsp.offerEngineSet (EQDsp::makeEngineSet (c.later, 48000.0, p.engineExtras));
        }
        else
        {
            p.setQuality (c.later); // as the quality parameter's follower does on the message thread
        }

        EXPECT_TRUE (testenv::pumpMessagesUntil ([&]
        {
            play();
            return p.eqDsp.qualityInUse() == c.later && ! p.eqDsp.isChangingQuality() && designs().model == eqModelCustom
                   && designs().scope.expression->source == german;
        }));

        EXPECT_EQ (allocations, 0u) << "the blocks of the change of quality";
        automate (eqModelJapanese, japanese);
    }
}

using ModelSelectionThreading = ModelSelectionTest; // run under the thread sanitizer too

TEST_F (ModelSelectionThreading, ABusyControllerLeavesTheModelMarkedForTheNextDispatch)
{
    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
        held = true;

        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    ASSERT_TRUE (testenv::waitUntil ([&] { return held.load(); }));
    param (eqModelParam).setValue (true, eqModelBritish);

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.parameterChanged (eqModelParam);
    }

    EXPECT_TRUE (param (eqModelParam).hasChanged (Parameter::engineChange));
    EXPECT_EQ (processor.eqDsp.stereoEngine().mainNetwork.model, eqModelAmerican);

    release = true;
    holder.join();

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchAllParameterChanges();
    }

    EXPECT_EQ (processor.eqDsp.stereoEngine().mainNetwork.model, eqModelBritish);
}
} // namespace

namespace
{
//==============================================================================
// Some hosts delete the processor on their own thread while the plug-in's message thread runs
// (the framework's LV2 wrapper does). A model change's deferred work that is under way then must
// finish before the processor goes, and nothing of it may run on a deleted processor.
class ProcessorDeferredWork : public FreshSettingsTest
{
};

TEST_F (ProcessorDeferredWork, DeletingTheProcessorElsewhereWaitsForWorkUnderWay)
{
    auto processor = std::make_unique<SarnivoTemplateAudioProcessor>();
    auto& model = processor->paramController.getParamManager().getParameter (eqModelParam);
    auto& lock = processor->paramController.getLock();

    std::atomic<bool> workNext { false }, lockHeld { false }, deleting { false }, deleted { false };

    // Queued just before the model change's work: once it has run, the work is the next message.
    juce::MessageManager::callAsync ([&] { workNext = true; });

    // The engines and the ranges take the model at once (with a try-lock of the controller's lock,
    // so before the holder takes it); the snap maps are left to the message thread.
    model.setValue (true, model.getValue() == eqModelGerman ? eqModelBritish : eqModelGerman);
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        processor->dispatchAllParameterChanges();
    }

    // Holds the lock the deferred work takes, so that the work stops inside its run.
    std::thread holder ([&]
    {
        lock.lock();
        lockHeld = true;

        while (! deleting)
            std::this_thread::yield();

        // Long enough for a deletion that does not wait to finish first.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        // Still alive: the deletion waits for the work, and the work for this lock.
        EXPECT_FALSE (deleted.load()) << "the processor went while its deferred work was under way";
        lock.unlock();
    });

    ASSERT_TRUE (testenv::waitUntil ([&] { return lockHeld.load(); }));

    std::thread deleter ([&]
    {
        // The message thread goes straight from the marker into the work and blocks on the lock.
        while (! workNext)
            std::this_thread::yield();

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        deleting = true;
        processor.reset();
        deleted = true;
    });

    EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return deleted.load(); }, 20000));
    holder.join();
    deleter.join();

    // The work object goes on the message thread, after which nothing of it is left queued.
    std::atomic<bool> drained { false };
    juce::MessageManager::callAsync ([&] { drained = true; });
    EXPECT_TRUE (testenv::pumpMessagesUntil ([&] { return drained.load(); }));
}
} // namespace
