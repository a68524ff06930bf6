// Which parameter values the processor announces to its host after a new instance, a restored
// state and a program change: an LV2 host reads no values back and hears every one, a VST3 host
// reads them itself and hears nothing when it is merely prepared.

#include "FreshSettingsTest.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
using namespace ProductParams;

/** The host indexes announced, with the value last heard. */
struct AnnouncementRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard.insert (index);
        lastValue[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::set<int> heard;
    std::map<int, float> lastValue;
};

class HostValueAnnouncementTest : public FreshSettingsTest
{
protected:
    /** A processor as the given wrapper creates it. */
    static std::unique_ptr<TestProcessor> create (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<TestProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }
};

TEST_F (HostValueAnnouncementTest, AnLv2HostHearsEveryValueAfterEachEvent)
{
    struct Event
    {
        const char* what;
        std::function<void (TestProcessor&)> run;
    };

    juce::MemoryBlock defaultState;
    create (juce::AudioProcessor::wrapperType_Undefined)->getStateInformation (defaultState);

    const Event events[] = {
        { "preparation", [] (TestProcessor& p) { p.prepareToPlay (48000.0, 512); } },
        { "restoring the default state",
         [&] (TestProcessor& p) { p.setStateInformation (defaultState.getData(), (int) defaultState.getSize()); } },
        { "selecting the default program", [] (TestProcessor& p) { p.setCurrentProgram (0); } },
    };

    for (const auto& event : events)
    {
        SCOPED_TRACE (event.what);

        auto processor = create (juce::AudioProcessor::wrapperType_LV2);
        processor->prepareToPlay (48000.0, 512);
        processor->setCurrentProgram (0);

        // Nothing changes: the values are the ones the host was told just before.
        AnnouncementRecorder recorder;
        processor->addListener (&recorder);
        event.run (*processor);
        processor->removeListener (&recorder);

        EXPECT_EQ ((int) recorder.heard.size(), (int) parameterCount);

        for (const auto& [index, value] : recorder.lastValue)
            EXPECT_EQ (value, processor->getParameters()[index]->getValue()) << index;
    }
}

TEST_F (HostValueAnnouncementTest, AVst3HostIsToldNothingWhenPrepared)
{
    auto processor = create (juce::AudioProcessor::wrapperType_VST3);
    AnnouncementRecorder recorder;
    processor->addListener (&recorder);
    processor->prepareToPlay (48000.0, 512);
    processor->prepareToPlay (44100.0, 256);
    processor->removeListener (&recorder);

    // Announced on the message thread, every value would reach a VST3 host as an edit.
    EXPECT_TRUE (recorder.heard.empty());
}
} // namespace
