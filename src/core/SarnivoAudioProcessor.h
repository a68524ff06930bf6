#pragma once

#include "core/DataInterface.h"
#include "core/GlobalParamList.h"
#include "core/ParamController.h"
#include "core/ReaperExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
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
    // Host callbacks. The product replaces the tail length, the editor, the bus layouts and
    // processBlockDouble, and calls prepareToPlay of this base first.

    const juce::String getName() const override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }

    /** Marks the parameters that depend on the rate when the rate changed, notes whether an
        editor is open, reads the "always highest quality" setting and sizes the buffer that
        single-precision blocks are converted into. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    /** The audio callback of the product, in place; nothing in the base. */
    virtual void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);

    /** Converts the block into the double buffer sized at preparation (grown, once, only when a
        larger block or more channels arrive), runs processBlockDouble on it and converts the
        output channels back, with zero for any value that single precision holds only as a
        subnormal number (and for anything not finite). Allocates nothing otherwise. The
        double-precision entry points flush their output the same way at double precision. */
    virtual void processBlockFloat (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    //==============================================================================
    // Parameter dispatch: marked parameters reach the engine (parameterChanged) only while the
    // callback lock is held; the host learns of edits made here.

    /** Priority parameters first, then at most (announced block size / 32) others, scanning by
        index up to three times; everything when the block size is below 32, when not prepared,
        or when REAPER reports its audio stopped; at most dispatchLimit, the priority parameters
        among them, while that is set. The caller holds the callback lock. */
    void dispatchParameterChanges();

    /** Every marked parameter at once (priority parameters first), as a preparation needs. The
        caller holds the callback lock. */
    void dispatchAllParameterChanges();

    /** Goes on through the order of a full dispatch (priority parameters, those taken first,
        then every index) from `position`, applying each marked parameter while `budget` lasts
        and counting it down; with a `deadline` (high-resolution ticks, 0 for none) the budget
        also ends once the clock reaches it, after at least one parameter. True once the end is
        reached; false when it stopped before a marked parameter for lack of budget, `position`
        then naming that one. The caller holds the callback lock. */
    bool dispatchInOrderFrom (size_t& position, int& budget, juce::int64 deadline = 0);

    /** One piece of work done from a block's share: counts `budget` down, and ends it once the
        clock reaches `deadline` (high-resolution ticks, 0 for none). */
    static void spendShare (int& budget, juce::int64 deadline) noexcept;

    /** dispatchParameterChanges when the callback lock can be had without waiting; false when
        it could not (the next audio block dispatches). */
    bool tryDispatchParameterChanges();

    /** After each chunk of the audio callback: the priority parameters and one round-robin
        candidate per 32 frames (neither while dispatchLimit is set), and the data requests of a
        waiting client. */
    void pollParameterChanges (int numSamples);

    /** An edit from the editor (message thread, inside its host gesture): stored with undo,
        dispatched when the callback lock is free, and told to the host with exactly this
        value. */
    void setParameterFromUi (int index, float normalised);

    /** After operations that change many parameters: the priority parameters reach the engine
        (waiting for the callback lock), and the host is told every value it has not seen. */
    void notifyHostOfChangedParameters();

    /** Dispatch when the callback lock is free, then tell the host that programs, parameter
        texts or state changed. */
    void dispatchAndUpdateHostDisplay();

    /** The host gesture around an edit of one parameter; index is the host position in
        parameters (the processor's hostParameters). */
    void beginHostGesture (const std::vector<SarnivoAudioProcessorParameter*>& parameters, int index);
    void endHostGesture (const std::vector<SarnivoAudioProcessorParameter*>& parameters, int index);

    //==============================================================================
    // Programs are the preset slots: the factory slots, then the user slots.

    int getNumPrograms() override;
    int getCurrentProgram() override;

    /** Selects a factory slot or a user slot in use (anything else selects nothing), then
        dispatches when the callback lock is free and tells the host the new values. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    // Host state: "VC2!", the 32-bit little-endian length of the text, the XML declaration and
    // the state element on one line, a zero byte.

    /** The state element "Ferrowin": every saved parameter's value text, the live custom
        settings, then the attributes of extraStateElement. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Untrusted: the preset bookkeeping always returns to the factory state first; a readable
        block (right magic, a length above 0, at most 1 MiB of UTF-8 that parses safely, tag
        "Ferrowin" ignoring case) is then applied as a partial element, its attributes that are
        neither parameter ids nor custom-model keys going to extraStateElement. Records no undo
        step; the host is told the new values. */
    void setStateInformation (const void* data, int sizeInBytes) override;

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

    /** Parameters the product hands to the engine right after the priority ones, before the
        rest of a block's changes: those that pick which engines the other values reach. */
    std::vector<int32_t> parametersTakenFirst;

    /** Latency last announced, and whether a change waits to be shown by the editor. */
    std::atomic<int32_t> reportedLatency { 0 };
    std::atomic<bool> latencyChanged { false };

    /** Tells the host a new latency. The framework keeps it in a plain field that its LV2
        wrapper reads after every block on the audio thread: there the audio thread takes the
        value over before its next block; elsewhere it is set at once. */
    void announceLatency (int latency);

    /** Sets the latency at once, while the host processes nothing (a preparation), dropping any
        value still waiting for the audio thread. */
    void setLatencyWhileStopped (int latency);

    /** The latency last announced (the framework's, or the one the next block hands over), for
        any thread. */
    int getAnnouncedLatency() const noexcept { return announcedLatency.load(); }

    /** The product setting "rendering"/"always_highest_quality" is "yes". */
    std::atomic<bool> alwaysHighestQuality { false };

    /** A notice of a failed change that an editor closing could no longer show (a change it made
        as it closed, after the usual wait for another program's lock): the next editor shows it. */
    struct NoticeForNextEditor
    {
        juce::uint32 colour = 0;
        juce::String text;
        /** What a click on the notice does, as the editor's notices name it; empty for none. */
        juce::String action;
    };

    /** Keeps a notice for the next editor, after any kept before. Any thread. */
    void leaveNoticeForNextEditor (NoticeForNextEditor notice);
    /** The oldest notice kept for the next editor, taken; an empty text when none is. Any thread. */
    NoticeForNextEditor takeNoticeForNextEditor();

    /** Extra attributes exchanged between the product and the host state ("seed"). */
    juce::XmlElement extraStateElement { "param" };

    /** Attributes of a restored state that are neither parameters nor custom settings go to
        extraStateElement and are saved again, but at most this many (the first ones) and
        SafeXml::maxExtraStateBytes of them: a state made of a great many would otherwise slow
        every later restore and save, and grow the next save past what a restore reads. Those
        named by namedExtraStateAttributes are always kept. */
    static constexpr int maxExtraStateAttributes = 1024;

    /** Extra attributes a restore always keeps, however many others come before them. */
    virtual juce::StringArray namedExtraStateAttributes() const { return {}; }

protected:
    /** The product calls this at the end of its constructor: from then on the learn broadcast and
        other instances' queries may reach this processor. */
    void markReadyForOtherInstances() noexcept { readyForOtherInstances = true; }

    /** Leaves the instance registry (once; later calls do nothing). The product's destructor
        calls it first, so that no other instance reaches a half-destroyed processor; the base
        destructor calls it in any case. The last processor to leave releases the process-wide
        font store and settings document. */
    void leaveInstanceRegistry();

    /** Marks every parameter that depends on the sample rate as changed in value, so that its
        engine setting is made again for a new rate or quality. */
    void markSampleRateDependentParametersChanged();

    /** When not negative, the most parameters besides the priority ones that a block dispatches,
        its chunks' polls included. Set by the audio callback, with the callback lock held. */
    int dispatchLimit = -1;

    /** The audio thread's part of announceLatency, at the start of each block, and again where
        a block takes new engines that play from that block on. */
    void takeAnnouncedLatency() noexcept;

private:
    /** The parameter reaches the engine when its engine bit is set; the bit is cleared first,
        so a change made meanwhile on another thread is dispatched again, never lost. */
    bool dispatchIfChanged (int index);
    void dispatchPriorityParameters();
    int getDispatchBudget (int parameterCount) const;

    /** Tells the host the current value of every parameter whose host bit is set, or of every
        parameter when asked (clearing the host bits either way). */
    void notifyHostOfParameterValues (bool everyParameter = false);

    /** True where the host learns parameter values only from what the plug-in announces: an LV2
        host reads nothing back and shows what it last heard. There, a new instance, a restored
        state and a program change announce every value. A VST3 host reads the values itself
        once the wrapper has refreshed its controller, and would take an announcement made on
        the message thread for an edit. */
    bool hostHearsOnlyAnnouncedValues() const noexcept { return wrapperType == wrapperType_LV2; }

    std::mutex noticesForNextEditorLock;
    std::vector<NoticeForNextEditor> noticesForNextEditor; // guarded by noticesForNextEditorLock

    std::atomic<int32_t> announcedLatency { 0 };
    /** A latency waiting for the audio thread; negative when none waits. */
    std::atomic<int32_t> latencyForNextBlock { -1 };

    /** The framework's latency and a copy to read from any thread: the framework keeps a plain
        integer, written here on whichever thread took new engines while the host calls in on its
        own. */
    void putLatencyInForce (int latency);
    std::atomic<int32_t> latencyInForce { 0 };
    SarnivoAudioProcessorParameter* getHostParameterFor (int parameterIndex) const;

    bool isNameTakenByAnother (const juce::String& name) const;
    void installReaperExtension (std::unique_ptr<ReaperExtensions> extension);
    juce::String readNameFromReaper (const ReaperExtensions& extension) const;

    juce::String instanceName;              // guarded by registryLock
    bool instanceNameIsAutomatic = true;    // guarded by registryLock
    std::atomic<ReaperExtensions*> reaperExtension { nullptr };
    std::unique_ptr<SarnivoAudioPlayHead> playHeadWrapper;
    std::atomic<bool> readyForOtherInstances { false };

    /** Single-precision blocks are converted into this; sized at preparation. */
    juce::AudioBuffer<double> conversionBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoAudioProcessor)
};
