#pragma once

#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessor.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

/** The smallest concrete processor on the base: the product's parameters, no audio, and a record
    of the commands it receives. Ready for other instances once constructed, as the product is. */
class TestProcessor : public SarnivoAudioProcessor
{
public:
    explicit TestProcessor (std::unique_ptr<ParamManager> manager = createParameters(), const std::vector<int32_t>& remap = {})
        : SarnivoAudioProcessor (std::move (manager),
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                 remap)
    {
        markReadyForOtherInstances();
    }

    ~TestProcessor() override { leaveInstanceRegistry(); }

    void parameterChanged (int) override {}

    void setData (int id, const juce::var& value) override
    {
        const std::lock_guard<std::mutex> sl (commandsLock);
        commands.emplace_back (id, value);
    }

    std::vector<std::pair<int, juce::var>> getCommands()
    {
        const std::lock_guard<std::mutex> sl (commandsLock);
        return commands;
    }

    using SarnivoAudioProcessor::leaveInstanceRegistry;

    const juce::String getName() const override { return "Ferrowin"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    std::mutex commandsLock;
    std::vector<std::pair<int, juce::var>> commands;
};
