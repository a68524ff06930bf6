#pragma once

#include "core/DataInterface.h"
#include "core/GlobalParamList.h"
#include "core/ParamController.h"
#include "core/ReaperExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** The processor base the host's plug-in wrapper talks to. The product processor builds its
    ParamManager and hands it over; this base owns the parameter controller, the maker-wide
    settings, one host parameter per plug-in parameter, the instance name, the host extensions
    (play head, REAPER) and the processor's entry in the process-wide instanceRegistry.

    Construction builds, in order: the buses, the data interface on the callback lock, the
    controller on "Ferrowin.conf", the maker-wide settings (reading "global.conf"), the host
    parameters with the bypass parameter, the priority indexes, the product settings written at
    construction, and finally, under one hold of registryLock, the instance's name and its registry
    entry. The last processor of the process to go releases the process-wide font store and the
    parsed product settings document.

    Other instances reach this one through the registry (the learn broadcast, learn-data queries)
    only once the product marks it ready, at the end of its own construction; the product's
    destructor leaves the registry before it takes anything down. */
class SarnivoAudioProcessor : public juce::AudioProcessor,
                              public DataInterface,
                              public juce::VSTCallbackHandler,
                              public juce::VST3ClientExtensions
{
public:
    class SarnivoAudioProcessorParameter;
    class SarnivoAudioPlayHead;

    /** hostIndexRemap is empty (host position i is parameter i) or names, for each host
        position, the parameter index it stands for. */
    SarnivoAudioProcessor (std::unique_ptr<ParamManager> paramManager,
                           const BusesProperties& buses,
                           const std::vector<int32_t>& hostIndexRemap);
    ~SarnivoAudioProcessor() override;

    /** Hands one changed parameter to the engine; runs with the callback lock held. */
    virtual void parameterChanged (int index) = 0;

    /** The host parameter of the parameter flagged as the host's bypass, or nullptr. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    /** Names this instance, unique among the registered instances (exact comparison):
        automatic: name (or "Ferrowin" when empty) followed by " (n)" with the first free n up to
        999; otherwise name itself when free, or, when it is taken, ends in a digit and has a
        blank, the part before its last blank numbered automatically. Nothing changes when no
        name can be had. */
    void setInstanceName (const juce::String& name, bool automatic);

    juce::String getInstanceName() const;
    bool isInstanceNameAutomatic() const;

    /** Inside REAPER, while the name is still generated: takes the name of the plug-in's take,
        or else of its track, once. */
    void syncInstanceNameFromHost();

    //==============================================================================
    /** Publishes this processor's own play head, which forwards position queries to the host's
        and adds REAPER's transport control. */
    void setPlayHead (juce::AudioPlayHead* hostPlayHead) override;

    //==============================================================================
    /** A VST3 wrapper's host context: inside REAPER it answers REAPER's host interface, which
        becomes this processor's REAPER extension. */
    virtual void setVST3HostContext (Steinberg::FUnknown* hostContext);
    void setIHostApplication (Steinberg::FUnknown* hostContext) override { setVST3HostContext (hostContext); }

    /** A VST2 wrapper's host callback: inside REAPER it becomes the REAPER extension. */
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;

    /** The REAPER extension through a VST2 host callback, without asking which host runs. */
    void attachReaperHostCallback (ReaperExtensions::HostCallback callback);

    /** REAPER's vendor requests about one parameter (value is its index): 8 asks whether it has
        steps, 27 converts the text in ptr to a normalised value written back as "%f". */
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt) override;

    /** Present only inside REAPER. */
    ReaperExtensions* getReaperExtension() const noexcept { return reaperExtension.load(); }

    //==============================================================================
    /** Whether other instances may reach this one's data interface through the registry. */
    bool isReadyForOtherInstances() const noexcept { return readyForOtherInstances.load(); }

    //==============================================================================
    ParamController paramController;
    GlobalParamList globalParamList;

    /** Rate of the last preparation. */
    std::atomic<double> preparedSampleRate { 44100.0 };

    /** Not owned: the framework's parameter list owns the adaptors. */
    SarnivoAudioProcessorParameter* bypassHostParameter = nullptr;
    std::vector<SarnivoAudioProcessorParameter*> hostParameters;

    /** True between a completed preparation and the release of resources. */
    std::atomic<bool> isPrepared { false };

    /** An editor existed at the last preparation; the editor's refresh reads and clears it. */
    std::atomic<bool> editorOpenAtPrepare { false };

    const juce::String processorVersion { "1.3.8" };

    /** Frames counted by the round-robin poll of the audio thread. */
    int32_t pollSampleCounter = 0;

    /** Parameters flagged as priority, ascending: handed to the engine first. */
    std::vector<int32_t> priorityParameterIndices;

    /** Latency last announced, and whether a change waits to be shown by the editor. */
    std::atomic<int32_t> reportedLatency { 0 };
    std::atomic<bool> latencyChanged { false };

    /** The product setting "rendering"/"always_highest_quality" is "yes". */
    std::atomic<bool> alwaysHighestQuality { false };

    /** Extra attributes exchanged between the product and the host state ("seed"). */
    juce::XmlElement extraStateElement { "param" };

protected:
    /** The product calls this at the end of its constructor: from then on the learn broadcast and
        other instances' queries may reach this processor. */
    void markReadyForOtherInstances() noexcept { readyForOtherInstances = true; }

    /** Leaves the instance registry (once; later calls do nothing). The product's destructor
        calls it first, so that no other instance reaches a half-destroyed processor; the base
        destructor calls it in any case. The last processor to leave releases the process-wide
        font store and settings document. */
    void leaveInstanceRegistry();

private:
    bool isNameTakenByAnother (const juce::String& name) const;
    void installReaperExtension (std::unique_ptr<ReaperExtensions> extension);
    juce::String readNameFromReaper (const ReaperExtensions& extension) const;

    juce::String instanceName;              // guarded by registryLock
    bool instanceNameIsAutomatic = true;    // guarded by registryLock
    std::atomic<ReaperExtensions*> reaperExtension { nullptr };
    std::unique_ptr<SarnivoAudioPlayHead> playHeadWrapper;
    std::atomic<bool> readyForOtherInstances { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoAudioProcessor)
};
