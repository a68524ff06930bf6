// Parameter dispatch and host notification. A change only marks its Parameter: engine bit 1
// says the engine has not seen the value, host bit 4 that the host has not been told it. The
// engine work behind parameterChanged (filter design) is expensive, so an audio block takes on
// at most one parameter per 32 frames of its announced size besides the priority ones, and one
// more per processed chunk.

#include "core/SarnivoAudioProcessor.h"

#include "core/SarnivoAudioProcessorParameter.h"

#include <algorithm>

namespace
{
constexpr int framesPerDispatch = 32;
constexpr int maximumScans = 3;
constexpr int64_t pollCounterLimit = 1000000000;
} // namespace

bool SarnivoAudioProcessor::dispatchIfChanged (int index)
{
    if (! paramController.getParamManager().getParameter (index).checkAndClearChanged (Parameter::engineChange))
        return false;

    parameterChanged (index);
    return true;
}

void SarnivoAudioProcessor::dispatchPriorityParameters()
{
    for (const auto index : priorityParameterIndices)
        dispatchIfChanged (index);
}

int SarnivoAudioProcessor::getDispatchBudget (int parameterCount) const
{
    if (dispatchLimit >= 0)
        return std::min (dispatchLimit, parameterCount);

    const int blockSize = getBlockSize();

    if (blockSize < framesPerDispatch)
        return parameterCount;

    // While nothing plays, the controls must not lag behind: everything at once.
    if (reaperExtension.load() != nullptr)
    {
        const auto isRunning = reaperApi().Audio_IsRunning;

        if (isRunning != nullptr && isRunning() == 0)
            return parameterCount;
    }
    else if (! isPrepared)
    {
        return parameterCount;
    }

    return blockSize / framesPerDispatch;
}

void SarnivoAudioProcessor::dispatchParameterChanges()
{
    if (isRemote())
        return;

    const juce::ScopedNoDenormals noDenormals;
    const int count = paramController.getParameterCount();
    const int budget = getDispatchBudget (count);
    int dispatched = 0;

    // A parameter taken first may set a limit for the rest (a channel mode whose engines then
    // take the settings over the next blocks).
    const auto withinBudget = [this, budget, &dispatched]
    {
        return dispatched < budget && (dispatchLimit < 0 || dispatched < dispatchLimit);
    };

    // Under a limit the priority parameters count too: a model has every band designed again.
    if (dispatchLimit < 0)
        dispatchPriorityParameters();
    else
        for (const auto index : priorityParameterIndices)
            if (withinBudget() && dispatchIfChanged (index))
                ++dispatched;

    for (const auto index : parametersTakenFirst)
        if (withinBudget() && dispatchIfChanged (index))
            ++dispatched;

    // Further scans pick up parameters marked again while others were dispatched.
    for (int scan = 0; scan < maximumScans && withinBudget(); ++scan)
    {
        const int before = dispatched;

        for (int i = 0; i < count && withinBudget(); ++i)
            if (dispatchIfChanged (i))
                ++dispatched;

        if (dispatched == before)
            break;
    }
}

void SarnivoAudioProcessor::dispatchAllParameterChanges()
{
    if (isRemote())
        return;

    const juce::ScopedNoDenormals noDenormals;
    dispatchPriorityParameters();

    for (const auto index : parametersTakenFirst)
        dispatchIfChanged (index);

    for (int i = 0; i < paramController.getParameterCount(); ++i)
        dispatchIfChanged (i);
}

bool SarnivoAudioProcessor::dispatchInOrderFrom (size_t& position, int& budget, juce::int64 deadline)
{
    if (isRemote())
        return true;

    const juce::ScopedNoDenormals noDenormals;
    const size_t priorityCount = priorityParameterIndices.size();
    const size_t firstCount = parametersTakenFirst.size();
    const size_t end = priorityCount + firstCount + (size_t) paramController.getParameterCount();
    auto& manager = paramController.getParamManager();

    for (; position < end; ++position)
    {
        const int index = position < priorityCount ? priorityParameterIndices[position]
                        : position < priorityCount + firstCount ? parametersTakenFirst[position - priorityCount]
                                                                 : (int) (position - priorityCount - firstCount);

        if (! manager.getParameter (index).hasChanged (Parameter::engineChange))
            continue;

        if (budget <= 0)
            return false;

        dispatchIfChanged (index);
        spendShare (budget, deadline);
    }

    return true;
}

void SarnivoAudioProcessor::spendShare (int& budget, juce::int64 deadline) noexcept
{
    --budget;

    if (deadline != 0 && juce::Time::getHighResolutionTicks() >= deadline)
        budget = 0;
}

bool SarnivoAudioProcessor::tryDispatchParameterChanges()
{
    const juce::ScopedTryLock sl (getCallbackLock());

    if (! sl.isLocked())
        return false;

    dispatchParameterChanges();
    return true;
}

void SarnivoAudioProcessor::pollParameterChanges (int numSamples)
{
    if (dispatchLimit < 0)
        dispatchPriorityParameters();

    const int64_t counter = (int64_t) pollSampleCounter + numSamples;
    pollSampleCounter = counter > pollCounterLimit ? 0 : (int32_t) counter;

    if (const int count = paramController.getParameterCount(); count > 0 && dispatchLimit < 0)
        dispatchIfChanged ((pollSampleCounter / framesPerDispatch) % count);

    serveWaitingRequests();
}

//==============================================================================
SarnivoAudioProcessor::SarnivoAudioProcessorParameter* SarnivoAudioProcessor::getHostParameterFor (int parameterIndex) const
{
    const int hostIndex = paramController.getHostIndexForParam (parameterIndex);
    return juce::isPositiveAndBelow (hostIndex, (int) hostParameters.size()) ? hostParameters[(size_t) hostIndex] : nullptr;
}

void SarnivoAudioProcessor::setParameterFromUi (int index, float normalised)
{
    paramController.setNormalisedValue (index, normalised);

    if (! isRemote())
        tryDispatchParameterChanges();

    if (auto* adaptor = getHostParameterFor (index))
        adaptor->sendValueChangedMessageToListeners (normalised);

    // The host has just been told.
    paramController.getParamManager().getParameter (index).checkAndClearChanged (Parameter::hostChange);
}

void SarnivoAudioProcessor::notifyHostOfParameterValues (bool everyParameter)
{
    auto& manager = paramController.getParamManager();

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        auto& parameter = manager.getParameter (i);

        if (parameter.checkAndClearChanged (Parameter::hostChange) || everyParameter)
            if (auto* adaptor = getHostParameterFor (i))
                adaptor->sendValueChangedMessageToListeners (parameter.getNormalisedValue());
    }
}

void SarnivoAudioProcessor::notifyHostOfChangedParameters()
{
    {
        const juce::ScopedLock sl (getCallbackLock());
        const juce::ScopedNoDenormals noDenormals;
        dispatchPriorityParameters();
    }

    notifyHostOfParameterValues();
}

void SarnivoAudioProcessor::dispatchAndUpdateHostDisplay()
{
    tryDispatchParameterChanges();

    // Preset selections and renames: the program, the texts the host shows and the project's
    // state changed; the latency did not.
    updateHostDisplay (ChangeDetails()
                           .withProgramChanged (true)
                           .withParameterInfoChanged (true)
                           .withNonParameterStateChanged (true));
}

void SarnivoAudioProcessor::beginHostGesture (const std::vector<SarnivoAudioProcessorParameter*>& parameters, int index)
{
    if (juce::isPositiveAndBelow (index, (int) parameters.size()) && parameters[(size_t) index] != nullptr)
        parameters[(size_t) index]->beginChangeGesture();
}

void SarnivoAudioProcessor::endHostGesture (const std::vector<SarnivoAudioProcessorParameter*>& parameters, int index)
{
    if (juce::isPositiveAndBelow (index, (int) parameters.size()) && parameters[(size_t) index] != nullptr)
        parameters[(size_t) index]->endChangeGesture();
}
