#include "analysis/LearnController.h"

#include "core/ProcessRegistries.h"
#include "core/SarnivoAudioProcessor.h"

LearnController::LearnController (SarnivoAudioProcessor& owner)
    : juce::Thread ("learn"),
      processor (owner)
{
    const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
    learnControllerRegistry.insert (this);
}

LearnController::~LearnController()
{
    stopLearnThread();

    const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
    learnControllerRegistry.erase (this);
}

void LearnController::stopLearnThread()
{
    // A negative time-out waits for as long as the operation in progress takes: the thread is
    // never killed, and nothing it uses is freed under it.
    stopThread (-1);
}

void LearnController::requestOperation (int operation, const OperationParams& params)
{
    if (! isThreadRunning())
        startThread();

    {
        const RecursiveMutex::ScopedLock sl (requestMutex);
        pendingOperation = operation;
        pendingParams = params;
        pendingGeneration = beginRequestGeneration();
        isBusy.exchange (1);
    }

    notify();
}

void LearnController::run()
{
    wait (-1);

    while (! threadShouldExit())
    {
        int32_t operation = noOperation;
        OperationParams params;

        {
            const RecursiveMutex::ScopedLock sl (requestMutex);
            operation = pendingOperation;
            params = pendingParams;
            runningGeneration = pendingGeneration;
            pendingOperation = noOperation;
        }

        if (operation != noOperation)
        {
            isBusy.exchange (1);
            performOperation (operation, params);
            isBusy.exchange (0);
        }

        wait (-1);
    }

    isBusy.exchange (0);
}

void LearnController::supersedeRequests()
{
    // A pending request still runs, so the busy flag it set is cleared as usual; its result is
    // dropped like that of the one running now.
    const RecursiveMutex::ScopedLock sl (requestMutex);
    beginRequestGeneration();
}

juce::String LearnController::getInstanceName() const
{
    const RecursiveMutex::ScopedLock sl (registryLock);
    return processor.getInstanceName();
}

juce::StringArray LearnController::getOtherInstanceNames()
{
    juce::StringArray names;
    juce::String ownName;

    {
        const RecursiveMutex::ScopedLock sl (registryLock);
        ownName = processor.getInstanceName();

        for (auto* other : instanceRegistry)
            if (other != &processor && other->isReadyForOtherInstances())
                names.add (other->getInstanceName());
    }

    // An instance that shares this one's name could not be told apart from it in the list.
    names.removeString (ownName);
    return names;
}

bool LearnController::sectionHasGain (const juce::String&)
{
    return true;
}

bool LearnController::canShowReferenceOnMainDisplay()
{
    return false;
}

void LearnController::visitLearnControllers (const std::function<void (LearnController&)>& visit)
{
    const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);

    for (auto* controller : learnControllerRegistry)
        if (controller->reachable.load())
            visit (*controller);
}

void LearnController::setReachable (bool shouldBeReachable)
{
    const RecursiveMutex::ScopedLock sl (learnControllerRegistryLock);
    reachable = shouldBeReachable;
}

bool LearnController::visitOtherInstance (const juce::String& name,
                                          const std::function<void (SarnivoAudioProcessor&)>& visit) const
{
    const RecursiveMutex::ScopedLock sl (registryLock);

    for (auto* other : instanceRegistry)
    {
        if (other != &processor && other->isReadyForOtherInstances() && other->getInstanceName() == name)
        {
            visit (*other);
            return true;
        }
    }

    return false;
}
