#pragma once

#include "analysis/SarnivoTemplateLearnController.h"
#include "core/PreviewSession.h"
#include "core/ProcessorDataAnswers.h"
#include "core/SarnivoAudioProcessor.h"
#include "dsp/design/CalibrationCurves.h"
#include "dsp/engine/EQDsp.h"
#include "platform/RecursiveMutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>

/** The equaliser: the base processor plus everything particular to this product. The plug-in
    wrapper's factory makes one per instance (createFerrowinProcessor).

    It owns the DSP object (a stereo engine and two mono engines), the learn controller, the
    refresh thread "eq" that rebuilds the "Live" paths away from the audio thread, the eight
    "Dual Mono*" calibration sets with the seed that picks their curves, the state the audio
    callback publishes to the editor, and the bookkeeping of custom EQ models.

    A constructed instance is already prepared at 44100 Hz with quality "Full", its "eq" thread
    running and its seed drawn; no parameter value has reached the engines yet: they arrive with
    the dispatch of the first preparation or audio block.

    Shutdown stops "learn" and then "eq", each waiting until the thread has ended, before any
    member goes; then the calibration sets, the refresh thread, the engines and the learn
    controller are destroyed in that order (the reverse of their declaration), and the base
    leaves the instance registry.

    Construction runs in the host's process and also at build time (the LV2 helper makes an
    instance to describe the plug-in): nothing here needs a writable settings folder. */
class SarnivoTemplateAudioProcessor : public SarnivoAudioProcessor
{
public:
    /** The thread "eq": every 20 ms, after the previous refresh ended, rebuilds the "Live" path of
        each engine in use whose quality is "Live" and whose design changed (EQDsp::refresh),
        holding refreshLock, and frees the engines a change of quality left behind. Preparation
        holds refreshLock while it prepares the engines, and a set of engines is freed only under
        it, so a refresh never meets an engine being prepared or freed. */
    class RefreshThread : public juce::Thread
    {
    public:
        explicit RefreshThread (EQDsp& dsp);

        /** Stops the thread if it still runs, waiting until it has ended. */
        ~RefreshThread() override;

        void run() override;

        /** One refresh of the "Live" paths in use. mayWait true (the "eq" thread, offline
            rendering) waits for refreshLock and for a rebuild of the same engine; false (the
            audio thread's own refresh of long blocks) takes nothing that is busy and skips
            instead: the next refresh picks the change up. True when it ran. */
        bool refresh (bool mayWait);

        /** Asks the thread to exit, wakes it and waits until it has ended, without a time limit:
            members it uses are never destroyed under it. */
        void stop();

        RecursiveMutex refreshLock;

    private:
        static constexpr int intervalMs = 20;

        EQDsp* dsp; // not owned: the processor's

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshThread)
    };

    SarnivoTemplateAudioProcessor();
    ~SarnivoTemplateAudioProcessor() override;

    //==============================================================================
    // Parameter application (SarnivoTemplateAudioProcessorParameters.cpp). Runs with the callback
    // lock held: on the audio thread (block start and after each chunk), on the message thread
    // after an edit, and during preparation.

    /** Hands the current value of one parameter, or of the group it belongs to, to the engines
        the channel mode and the input layout use (the stereo engine in "Stereo" with a stereo
        input; mono #2 and mono #1 in "Dual Mono*" with a stereo input, each through its own
        calibration curves; otherwise mono #1). "Live" engines take it through their design
        network, the others through their main network. Every index but the bypass also resets the
        output peak; indexes outside the table do nothing else. */
    void parameterChanged (int index) override;

    /** Where parameter values go as engine settings: the engines in use, as a dispatch hands
        them over (clearing the engine bits it reads), or every engine of a set built for a new
        quality and not offered yet, each as in any mode but "Dual Mono*" (clearing nothing: the
        engines in use still need what changed). */
    struct SettingsTarget
    {
        SettingsTarget (EQDsp::EngineSet* set = nullptr) noexcept : newSet (set) {}

        EQDsp::EngineSet* newSet; // null: the engines in use

        /** The bits a setting clears on the parameters it reads. */
        uint32_t bitsTaken() const noexcept { return newSet == nullptr ? (uint32_t) Parameter::engineChange : 0u; }
    };

    /** What the engines take from the parameters, one entry per group of parameters that make
        one setting, in the order a new set takes them: the model and the lag before the bands,
        which they shape. */
    enum class EngineSetting
    {
        forcedBypass, eqSaturation, lag, eqModel, lowBand, midBand, highBand, lowPass, highPass, tilt, outputStage, outputGain,
        count // none: the parameter is no engine setting
    };

    /** The setting the parameter at this index belongs to, or EngineSetting::count. */
    static EngineSetting engineSettingOf (int index) noexcept;

    /** The setting from its parameters' current values into the target. False only when the
        custom model's expression could not be read without waiting (applyEqModel). */
    bool applyEngineSetting (EngineSetting setting, const SettingsTarget& target);

    /** One band from its four parameters: band 0 low, 1 mid, 2 high. */
    void updateBandFromParameters (int band, int freqIndex, int gainIndex, int shapeIndex, int bypassIndex, const SettingsTarget& target = {});

    /** The high-pass (freqIndex is hpFreqParam) or the low-pass from its three parameters. */
    void updateFilterFromParameters (int freqIndex, int bypassIndex, int modeIndex, const SettingsTarget& target = {});

    /** Every engine setting of the parameters' current values into a set built for a new quality,
        off the audio thread, before it is offered: the blocks that take it then apply only what
        changed since (the parameters' new-engines bit, cleared here first). Sets its
        holdsSettings; leaves it false when the custom model's expression could not be read
        without waiting. The set is not shared yet: no lock is needed for it. */
    void applySettingsToNewSet (EQDsp::EngineSet& set);

    /** applySettingsToNewSet for several sets at once (null ones skipped), the bits cleared
        once, so that each misses the same changes. */
    void applySettingsToNewSets (std::initializer_list<EQDsp::EngineSet*> sets);

    //==============================================================================
    // Audio, preparation, quality (SarnivoTemplateAudioProcessorAudio.cpp).

    /** The audio callback, in place: flush-to-zero for the block, parameters handed over, the
        "Live" refresh itself for blocks over 1023 frames or offline rendering, then the block in
        chunks of at most 32 frames through mono #1 (mono input bus) or the DSP object (stereo),
        each chunk with a sample of 100000 or more in magnitude (or not a number) zeroed first,
        the output peak raised, and a poll after each chunk. Another input layout passes the
        buffer through untouched. Allocates nothing. */
    void processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;

    /** Prepares every engine at the host rate and the quality ("Full" when rendering offline
        with "always_highest_quality"), hands every pending parameter over, announces the latency
        and resets the engines. Holds the callback lock, then the refresh lock, throughout. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Released, and the message thread's work under way has ended: a host that tears its side
        down next hears of nothing more from it (the work stops while released). */
    void releaseResources() override;

    /** The host stops processing (a VST3 host's stop, for one): the next block starts every
        engine in use from rest, rather than with what it held when the host stopped. Takes no
        lock and allocates nothing: hosts call it from their audio thread too. */
    void reset() override;

    /** The latency of the engine in use, in seconds. */
    double getTailLengthSeconds() const override;

    /** A new quality (0 "Full", 1 "Eco", 2 "Live"): a set of engines for it built and prepared
        on the calling thread and offered to the DSP object (EQDsp::offerEngineSet), then taken
        over at once when the callback lock is free, else by the next block (takeOfferedQuality).
        Nothing when that quality is already in force or offered; back to the quality in force, an
        offer not taken is dropped. Never on a real-time audio thread: it allocates. Takes the
        refresh lock, and only tries the callback lock. */
    void setQuality (int quality);

    /** The message thread's round of a quality change: setQuality with the quality parameter's
        value as read before, then another round when the parameter asks for another quality by
        the time the set is offered. The value may change while the set is built, and a change
        then compares itself with the quality in use, as nothing is offered yet. */
    void followQuality (int qualityRead);

    /** followQuality with the parameter's value, unless a restore was putting its values in
        force while it was read (restoreSequence): a restore starts from the factory values, and
        its own values, once in force, ask for a round where they need one. */
    void followQualityParameter();

    /** Odd while a restore puts its values in force (from the factory values it starts from to
        its own), counted up at its start and at its end. */
    std::atomic<uint32_t> restoreSequence { 0 };

    /** Between blocks, with the callback lock held: the set offered for a new quality takes the
        settings (EQDsp::takeOfferedSet), and every parameter it missed is marked for it (applied
        at once at rest, else over the next blocks). Allocates nothing. True when taken: the
        caller then reports the new set's latency (reportLatency). Not while the refresh lock is
        busy: the set then waits for the next block. At rest the set takes over at once, every
        setting applied and the engines started from rest on their designs, "Live" rebuilt on
        this thread: waiting for the "eq" thread where mayWait, else only when no other rebuild
        holds the engine (EQDsp::startFromRestWithDesigns); a thread that may not wait hands over
        from the old set once audio has played. */
    bool takeOfferedQuality (bool bypassed, bool mayWait);

    /** While nothing has been processed since the preparation: the set made then for `quality`
        (makeSpareSets) is offered and taken over at once (taken; the caller reports the
        latency). True when it was offered; false, and nothing changed, when there is none or the
        refresh lock is busy. The caller holds the callback lock. mayWait: waits for the refresh
        lock (the "eq" thread's round) while at rest; false (a thread that may be the audio
        thread): nothing waits. */
    bool takeSpareQuality (int quality, bool mayWait, bool& taken);

    /** setQuality's building: the set made, given the settings and offered, then taken when the
        callback lock is free (true, with its latency). */
    bool offerNewSet (int quality, int& latency);

    /** Sets for every quality but `quality`, at the prepared rate, holding the settings ("Live"
        designed), for the preparation to keep (EQDsp::keepSpareSets); none for a remote
        instance or while rendering offline, where a change of quality is built at its block. */
    std::vector<std::unique_ptr<EQDsp::EngineSet>> makeSpareSets (int quality);

    /** On the audio thread, between blocks, after another input layout: the engines in use
        start from rest in the bypass state given, and the output comes back through a fade from
        silence (EQDsp::fadeInFromSilence). */
    void restartFromSilence (bool bypassed) noexcept;

    /** The latency of engines just taken, when it differs from the one reported last: announced
        where the host takes it at once, else left to the editor (`latencyChanged`). Where
        announcing calls into the host, a real-time block leaves it to the message thread's
        next round (MessageThreadWork::latencyPending). */
    void reportLatency (int latency);

    /** At a block start while a quality or routing hand-over waits for the new engines'
        settings, after the block's own dispatch: applies the block's share of them
        (newSettingsPerBlock, newSettingsDeadline), then their auto-gain measures, then starts
        them from rest in the block's bypass state, and in a later block tells the DSP object that
        every parameter has reached them. */
    void followNewEngineSettings (int numFrames, bool bypassed);

    /** How many parameters a block of this length applies to a new set: each takes a design,
        and all at once they would outlast a short block. */
    int newSettingsPerBlock (int numFrames) const;

    /** In a real-time block, when its share of new settings ends even with count left: once they
        have taken their part of the block's duration (high-resolution ticks). */
    juce::int64 newSettingsDeadline (int numFrames) const;

    /** Where the blocks stand in applying every parameter to new engines (audio thread). */
    struct NewSettingsSweep
    {
        uint32_t wait = 0; // EQDsp::settingsWaitCount when it began
        int pass = 0;
        size_t position = 0; // in the dispatch order (dispatchInOrderFrom)
    };

    NewSettingsSweep newSettingsSweep;

    /** A restored state handed to the engines at once (every marked parameter, twice over as at a
        change of quality), and the "Live" paths restarted with it (EQDsp::restartLivePaths). Only
        once prepared and outside a real-time audio callback; takes the callback lock, then the
        refresh lock. */
    void takeRestoredStateAtOnce();

    //==============================================================================
    // Data queries and commands of the data interface (SarnivoTemplateAudioProcessorData.cpp);
    // the caller holds the callback lock. Answers come from the engines the channel mode and the
    // input use: the stereo engine ("Stereo", stereo input), both mono engines ("Dual Mono*",
    // stereo input: their mean, or mono #1's values followed by mono #2's), else mono #1.

    /** The answer to data id (ProcessorDataId); void for the curves and the error when nothing is
        new, and for ids outside the table. */
    juce::var getData (int id) override;

    /** Executes command id (ProcessorCommandId); other ids do nothing. Command 4 keeps at most
        512 frequencies and leaves the grids alone when its value is not an array. */
    void setData (int id, const juce::var& value) override;

    //==============================================================================
    /** The base state with the attribute "seed" (dualMonoSeed, decimal) among its extras. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** The base restore, then the legacy auto-gain switch of the six networks, then the seed: a
        stored "seed" (read as a C integer: leading blanks, a sign, digits; no digits give 0;
        any length without overflow) reduced into 0 ... 9999998. Without one the seed stays. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** "seed". */
    juce::StringArray namedExtraStateAttributes() const override;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** 'jcaa' ('jyaa' for AudioSuite) plus the index of the supported main-bus configuration
        (0: 2 in 2 out, 1: 1 in 1 out), or minus 1 when the channel counts match none. */
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    /** Mono in and out, or stereo in and out; a second input bus, when there is one, disabled,
        mono, or (for stereo) stereo. Further buses are not examined. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** A new seed from this instance's generator (construction, and the editor's command). */
    void drawDualMonoSeed();

    /** The `count` values of an engine curve as a juce::var array of numbers: 400 for a curve on
        the display grid, 63 for one on the learn grid. Allocates: for the requester's thread. */
    template <int count>
    static juce::var varFromCurve (const double* curve)
    {
        return ProcessorDataAnswers::arrayOf (curve, (size_t) count);
    }

    //==============================================================================
    // Members in the order the processor is built; destroyed in reverse.

    SarnivoTemplateLearnController learnController;

    /** The editor shows its smart-operations panel; kept here so it survives the editor's
        closing and reopening. Only the editor (message thread) reads and writes it. */
    bool smartPanelOpen = false;

    /** The values from before the smart-operations panel opened, and undo recording stopped
        meanwhile: opened when the panel opens fresh, ended when it closes. Kept here, beside the
        panel's flag, so that an editor closed while a preview shows loses nothing and the next
        editor's panel cancels back to the same values. Message thread only. */
    PreviewSession smartPanelPreview { paramController };

    EQDsp eqDsp;

    /** What the engines keep besides the parameters, for the engines a change of quality builds:
        written where the data commands and the state restore run (the message thread). */
    EQDsp::EngineExtras engineExtras;

    /** Largest absolute output sample since the last reset; raised by the audio callback, read
        and reset under the callback lock. */
    double outputPeak = 0.0;

    bool mainInputIsMono = false;   // the main input bus was mono at the last layout check
    bool lastBlockBypassed = false; // the bypassed argument of the last audio block
    std::atomic<bool> restartPending { false }; // the host has reset the processor since the last block

    // The engines came back from rest (a preparation or the host's reset) since the last block:
    // the next block fades the output in if the host was playing through it (arrivalAfterRest).
    std::atomic<bool> cameBackFromRest { false };
    double lastBlockMs = -1.0; // when the last block began (Time::getMillisecondCounterHiRes), -1 before the first
    std::atomic<double> preparationMs { 0.0 }; // what the preparations since the last block took

    /** At a block start after the engines came back from rest: when the previous block began
        only moments before (or there was none), the host reset or prepared the processor while
        playing, and the output fades in from silence; after a stop (or offline) it starts as its
        input does. */
    void arrivalAfterRest (bool offline) noexcept;

    /** A host that replaces the instance while it plays (the framework's LV2 hosting at every
        preparation) deletes it and restores a new one from its state: the output heard last is
        left for that one (ReplacedInstanceOutput), which fades it out as after a restart of its
        own. Called as the processor is deleted; only when it played moments before. */
    void leaveOutputForSuccessor();

    /** At a restore: an instance that has played nothing yet takes the output of the one it
        replaces, when that was left with this very state. */
    void takeOutputOfReplacedInstance (const void* state, int sizeInBytes);

    // When the output of a replaced instance was taken (Time::getMillisecondCounterHiRes), -1
    // when none was: the first block forgets it when it comes later than a playing host's.
    double departureTakenMs = -1.0;
    int32_t analyserMode = 0;       // "Show FFT Analyzer": 0 off, 1 input, 2 output
    bool learningActive = false;    // learning is switched on

    /** How many product editors are open (counted by the editors themselves). The audio thread
        reads this rather than asking for the active editor: the framework holds that lock while
        it builds an editor, and the editor's construction waits for the audio callback's lock.
        A count, so that closing one of two editors does not stop the other's analyser. */
    std::atomic<int> openEditors { 0 };

    bool isEditorOpen() const noexcept { return openEditors.load (std::memory_order_relaxed) > 0; }

    /** Set once a block was processed, not bypassed, while learning; never cleared. Other
        instances read it through their learn controllers. */
    std::atomic<bool> hasLearnData { false };

    RefreshThread refreshThread;

    /** Low, mid and high band gain and frequency, high-pass and low-pass frequency
        (CalibrationSetIndex). Read-only after construction. */
    CalibrationSets calibrationSets;

    /** 0 ... 9999998: picks the two curves of each calibration set in "Dual Mono*". Written by
        the message thread (state restore, the editor's command), read where parameters are
        applied. */
    std::atomic<int32_t> dualMonoSeed { 0 };

    juce::Random random; // seeded from the clock and this instance; draws dualMonoSeed

    // Bit b (0 low, 1 mid, 2 high band) set while a custom model overrides band b's frequency or
    // gain snap map (message thread only) or range (under the controller's lock).
    uint64_t customFreqSnapMask = 0;
    uint64_t customGainSnapMask = 0;
    uint64_t customFreqRangeMask = 0;
    uint64_t customGainRangeMask = 0;

protected:
    /** Data requests served by the audio thread: the answer written into storage sized at
        preparation (no allocation), its value made later on the client's thread. */
    bool captureData (int id) override;
    juce::var buildCapturedData (int id) override;

private:
    /** In a real-time block, while audio plays, a set offered for a new quality is taken later in
        the block (takeOfferedQuality), as far as can be told before: nothing holds it back. */
    bool newSetComesWhilePlaying();

    /** In a real-time block, while audio plays: the set offered must wait until the message
        thread has told the host its latency (takeOfferedSetUnderRefreshLock). The caller holds
        the refresh lock, under which sets are offered. */
    bool offeredSetAwaitsHostLatency() const;

    /** EQDsp::takeOfferedSet under the refresh lock, which offers are made under; the lock only
        tried (false when busy) unless mayWait and nothing has played since the preparation. */
    bool takeOfferedSetUnderRefreshLock (bool bypassed, bool designsAtOnce, bool mayWait);

    /** The answer to id written into answers; false when it is void. */
    bool fillAnswer (int id, ProcessorDataAnswers& answers);

    /** Room in both answer stores for the largest answers of the engines as prepared. */
    void reserveDataAnswers();

    /** The legacy switch of the six networks (each engine's "Live" design network and main
        network): the auto gain then measures the whole response. */
    void applyLegacyAutoGain (bool legacy);

    Parameter& parameter (int index) { return paramController.getParamManager().getParameter (index); }
    void markAllParametersChanged (uint32_t bits);

    /** Applies every marked parameter now, and what that marked again, so that the engines hold
        every setting before the next block. The caller holds the callback lock. */
    void applyEverySettingNow();

    /** The "Dual Mono*" pair of a nominal value through calibration set `set`, in that set's
        domain (logarithmic for frequencies) between minimum and maximum. */
    void calibratedPair (int set, bool logarithmic, double value, double minimum, double maximum, double& first, double& second) const;

    /** The chunks of a block through mono #1 (mono input bus) or the DSP object (stereo). */
    void processMonoBlock (const juce::AudioBuffer<double>& input, juce::AudioBuffer<double>& output, int numFrames, bool bypassed, int32_t feed);
    void processStereoBlock (const juce::AudioBuffer<double>& input, juce::AudioBuffer<double>& output, int numFrames, bool bypassed, int32_t feed);

    void applyChannelMode();

    /** The routing follows the channel mode written last: when other engines take the settings,
        every parameter is applied to them at once. Between blocks, with the callback lock held. */
    void followChannelMode();

    void applyForcedBypass (const SettingsTarget& target = {});
    void applyLag (const SettingsTarget& target = {});
    void applyEqSaturation (const SettingsTarget& target = {});
    void applyTilt (const SettingsTarget& target = {});
    void applyOutputStage (const SettingsTarget& target = {});
    void applyOutputGainAndAutoGain (const SettingsTarget& target = {});
    void applyQualityParameter();

    /** Calls apply (engine) for each engine the target names. */
    template <typename Apply>
    void forEachEngineOf (const SettingsTarget& target, Apply&& apply)
    {
        if (target.newSet != nullptr)
            target.newSet->forEachEngine (apply);
        else
            eqDsp.forEachEngineInUse (apply);
    }

    /** Each parameter changed since the settings went into the set just taken (its new-engines
        bit) is marked for the engines. */
    void markParametersMissedByNewEngines();

    /** The settings into one set, without touching the parameters' marks. */
    void applySettingsTo (EQDsp::EngineSet& set);

    /** Counts the times the parameters' new-engines bits were cleared: a set whose
        EngineSet::settingsRound is older missed more than the bits say. */
    std::atomic<uint32_t> newEnginesRound { 0 };

    //==============================================================================
    // EQ model selection (SarnivoTemplateAudioProcessorModels.cpp).

    /** The model and its custom expression into the engines in use, the band ranges of the model
        in force (applyCustomModelRanges), the band frequencies marked for the engine; the snap
        maps follow on the message thread. Reads the custom settings only with a try-lock of the
        controller's lock: when that is busy the model stays marked and the next dispatch tries
        again (false). Into a new set (target) the model and expression alone: the ranges and
        the bands follow the dispatch in use, and applySettingsToNewSet designs the bands. In a
        real-time block the engines take the model only once the message thread has prepared it
        (takePreparedModel), compiling nothing and leaving the ranges to that thread. */
    bool applyEqModel (const SettingsTarget& target = {});

    /** The band parameters' ranges and defaults of the current model's custom settings, or their
        standard ones where the model has none; then the snap maps asked of the message thread.
        The controller's range rule: the caller holds the controller's lock. It reads the settings
        through keys made once and re-ranges without a lock of its own; a real-time block leaves
        it to the message thread (prepareModelForBlocks). */
    void applyCustomModelRanges();

    /** On the message thread: the band parameters' snap maps of the current model's custom
        settings, or their standard ones where the model has none. */
    void applyCustomModelSnapMaps();

    /** On the message thread, for a model a host changed during a real-time block: the model's
        ranges put in force (applyCustomModelRanges), its custom text compiled for the blocks
        (preparedModel) and room made for it in the engines (makeRoomForModel), whose dispatch
        hands them to the engines. Until then the old model plays. */
    void prepareModelForBlocks();

    /** On the message thread: room for the compiled expression in every engine that may take
        it in a block (the set in use, the spare sets and, when the refresh lock is free, the set
        offered), so that taking it allocates nothing. */
    void makeRoomForModel (const CompiledExpression& compiled);

    /** In a real-time block: whether the target's engines may take the model without compiling,
        re-ranging or allocating: its ranges are in force (rangedModel) and its custom text, if
        any, was compiled off the audio thread (then into compiled) with room made for it in those
        engines. Else false and the message thread is asked to prepare it. Waits for no lock and
        allocates nothing. */
    bool takePreparedModel (int model, const juce::String& text, const SettingsTarget& target, CompiledExpression::Ptr& compiled);

    /** Outside a real-time block: a custom text compiled (none for an empty text), kept for the
        blocks (preparedModel); the text compiled last is not compiled again. */
    CompiledExpression::Ptr compileOffTheAudioThread (const juce::String& text);

    /** The custom text compiled last off the audio thread, and its compilation. */
    struct PreparedModel
    {
        juce::String text;
        CompiledExpression::Ptr compiled;
    };

    PreparedModel preparedModel;  // under preparedModelLock
    std::mutex preparedModelLock; // only tried by the audio thread
    std::atomic<int> rangedModel { -1 }; // the model whose ranges are in force

    /** The custom-setting keys of each model, made once so that the audio thread looks them up
        without building texts. */
    struct CustomModelKeys
    {
        struct Band
        {
            juce::String freqMin, freqMax, freqDefault, freqSnapMap, gainMin, gainMax, gainDefault, gainSnapMap;
        };

        juce::String expression;
        std::array<Band, 3> bands; // low, mid, high
    };

    void makeCustomModelKeys();
    const CustomModelKeys& keysOfCurrentModel();

    /** The quality parameter's value, or "Full" when rendering offline with the setting
        "always_highest_quality". */
    int getQualityToUse();

    /** True on the thread of an audio callback in progress, unless the host renders offline. */
    bool isInsideRealtimeAudioCallback() const;

    /** Work that does not belong where parameters are applied, run on the message thread: the
        custom snap maps of a model change, a quality change while audio may play (its engines
        are built there, holding no lock a block waits for), and the latency of engines offered
        or left in use where telling the host calls into it. The audio thread only raises a flag,
        which a timer on the message thread reads (posting a message takes a lock and writes);
        other threads post as well, for the work to follow at once. */
    class MessageThreadWork : private juce::AsyncUpdater, private juce::Timer
    {
    public:
        explicit MessageThreadWork (SarnivoTemplateAudioProcessor& ownerToServe);
        ~MessageThreadWork() override;

        /** Raises the flag; off a real-time audio callback, the work is also posted. */
        void ask (std::atomic<bool>& flag);

        /** From any thread: waits for a run in progress to end; no later run reaches the
            processor. */
        void detach();

        /** From any thread: waits for a run in progress to end. */
        void waitForRunInProgress();

        std::atomic<bool> snapMapsPending { false };
        std::atomic<bool> qualityPending { false };
        std::atomic<bool> latencyPending { false };
        std::atomic<bool> modelPending { false };
        std::atomic<bool> askedByAudioThread { false }; // for the timer

        /** Flags read by the timer: fast enough for a host's automation to show in the editor
            and for a quality to follow, cheap for many instances. */
        static constexpr int timerHz = 25;

    private:
        void handleAsyncUpdate() override;
        void timerCallback() override;

        const SarnivoTemplateAudioProcessor& owner;
        std::recursive_mutex mutex; // a host may release the processor from within a run
        SarnivoTemplateAudioProcessor* processor;
    };

    /** On the message thread: where telling the host of a latency calls into it (the host then
        asks the plug-in for it at once), the latency of the set offered is told before a block may
        take that set, and the latency of the set in use again once an offer is withdrawn. The
        audio thread takes a set only once its latency has been told (takeOfferedSetUnderRefreshLock). */
    void reportLatencyOfSetToBeHeard();

    /** Whether reportLatency calls into the host at once (setLatencySamples): never from the
        audio thread then. */
    bool reportingLatencyCallsHost() const;

    // Answers made where the callback lock is held on the client's own thread, and answers
    // captured by the audio thread for a waiting client.
    ProcessorDataAnswers directAnswers, capturedAnswers;

    std::array<CustomModelKeys, 5> customModelKeys;

    // Shared with a message posted by the destructor, so that the object outlives a run already
    // under way or queued on the message thread when the host deletes the processor elsewhere.
    std::shared_ptr<MessageThreadWork> messageThreadWork = std::make_shared<MessageThreadWork> (*this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateAudioProcessor)
};
