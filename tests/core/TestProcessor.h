#pragma once

#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessor.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

/** The smallest concrete processor on the base: the product's parameters, no audio, a record of
    the parameters handed to the engine and of the commands it receives. Ready for other instances
    once constructed, as the product is. */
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
        dispatched.reserve (4096);
        markReadyForOtherInstances();
    }

    ~TestProcessor() override { leaveInstanceRegistry(); }

    /** Records the index (room for 4096 without allocating), then runs onParameterChanged. */
    void parameterChanged (int index) override
    {
        if (dispatched.size() < dispatched.capacity())
            dispatched.push_back (index);

        if (onParameterChanged != nullptr)
            onParameterChanged (index);
    }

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

    /** Parameters handed to the engine, in order (read on the thread that dispatched). */
    std::vector<int> dispatched;
    std::function<void (int)> onParameterChanged;

private:
    std::mutex commandsLock;
    std::vector<std::pair<int, juce::var>> commands;
};
