#pragma once

#include "analysis/LearnController.h"
#include "analysis/OperationResultCache.h"
#include "platform/RecursiveMutex.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The equaliser's learn controller, one per product processor (a member of it).

    It keeps what learning, reference curves and the smart operations share per instance: the
    controller mutex (the reference, the learned input as a whole, the result cache and file
    reading and writing), the audio-format manager with the framework's basic formats (for
    reference audio files) and the result cache of the operations (room for 100 entries).

    Its "learn" thread is stopped by the processor before the controller is destroyed; the
    destructor stops it too, so that no operation runs while the members go. */
class SarnivoTemplateLearnController : public LearnController
{
public:
    explicit SarnivoTemplateLearnController (SarnivoAudioProcessor& processor);
    ~SarnivoTemplateLearnController() override;

    /** Operations work on the learned input and the reference, which this controller does not
        keep yet: a request runs to its end and changes nothing. */
    void performOperation (int operation, const OperationParams& params) override;

    /** True when the named other instance is an equaliser that has processed audio while
        learning. */
    bool hasPluginInstanceLearnData (const juce::String& name) override;

    juce::AudioFormatManager& getAudioFormatManager() noexcept { return audioFormatManager; }
    OperationResultCache& getResultCache() noexcept { return resultCache; }
    RecursiveMutex& getControllerMutex() noexcept { return controllerMutex; }

private:
    RecursiveMutex controllerMutex;
    juce::AudioFormatManager audioFormatManager;
    OperationResultCache resultCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateLearnController)
};
