#pragma once

#include "analysis/OperationParams.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

class SarnivoAudioProcessor;

/** The processor's single entry point for learning, reference curves and the smart operations.

    It is the thread "learn", which runs the operation requests one at a time: a request replaces
    any that the thread has not taken yet, so requests that arrive faster than they run collapse
    into the newest. The thread starts with the first request; a controller that never receives
    one never starts it.

    Every live controller is listed in learnControllerRegistry (under learnControllerRegistryLock)
    from its construction until its destruction, so the smart-operations panel can start and stop
    learning in every instance at once.

    Threads: requests come from the message thread; operations run on "learn". The request mutex
    is held only to copy a request in or out. The busy flag is written by atomic exchange only. */
class LearnController : public juce::Thread
{
public:
    /** The "learn" thread is created, not started; the controller enters the registry. */
    explicit LearnController (SarnivoAudioProcessor& processor);

    /** Stops "learn" (waiting, without a time limit, for an operation in progress), then leaves
        the registry. */
    ~LearnController() override;

    /** Asks "learn" to exit, wakes it, and waits until it has ended, without a time limit. Does
        nothing when it is not running. */
    void stopLearnThread();

    /** Starts "learn" on the first request; stores the operation and a copy of its values as the
        pending request (replacing one not yet taken), sets the busy flag and wakes the thread. */
    void requestOperation (int operation, const OperationParams& params);

    /** Runs one operation on "learn", with the busy flag set and a private copy of its values. */
    virtual void performOperation (int operation, const OperationParams& params) = 0;

    /** The names of the other live instances of the process (those already reachable), in the
        registry's order. */
    virtual juce::StringArray getOtherInstanceNames();

    /** Whether the named other instance has processed audio while learning. */
    virtual bool hasPluginInstanceLearnData (const juce::String& name) = 0;

    /** The request loop of "learn". */
    void run() override;

    /** 1 from a request until its operation has run, else 0. The panel reads it to show that an
        operation is running. */
    std::atomic<int32_t> isBusy { 0 };

    /** The panel's settings, kept while the processor lives (keys ignore case); not part of the
        host state. */
    juce::StringPairArray panelState { true };

protected:
    /** Calls visit with the other live, reachable instance named name, holding registryLock
        while it runs; false when there is none. */
    bool visitOtherInstance (const juce::String& name, const std::function<void (SarnivoAudioProcessor&)>& visit) const;

    SarnivoAudioProcessor& processor;

private:
    static constexpr int32_t noOperation = -1;

    RecursiveMutex requestMutex;
    int32_t pendingOperation = noOperation;
    OperationParams pendingParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnController)
};
