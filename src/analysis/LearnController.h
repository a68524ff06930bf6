#pragma once

#include "analysis/OperationParams.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

class SarnivoAudioProcessor;

/** The processor's single entry point for learning, reference curves, audio-file analysis, the
    learn data of other instances and the smart operations. The smart-operations panel holds a
    pointer to its processor's controller and calls the operations below; the product editor also
    asks whether a learned input and a reference exist and reads the learned input.

    It is the thread "learn", which runs the operation requests one at a time: a request replaces
    any that the thread has not taken yet, so requests that arrive faster than they run collapse
    into the newest. The thread starts with the first request; a controller that never receives
    one never starts it.

    Every live controller is listed in learnControllerRegistry (under learnControllerRegistryLock)
    from its construction until its destruction, so the panel can start and stop learning in every
    instance at once (visitLearnControllers).

    Threads: the panel and the editor call on the message thread; operations run on "learn". The
    request mutex is held only to copy a request in or out. The busy flag is written by atomic
    exchange only.

    Lock order: learnControllerRegistryLock or registryLock (the processors' instance registry)
    may be held while a processor's data-interface lock is taken, never the opposite; a product's
    controller mutex is never held while a registry lock is taken. */
class LearnController : public juce::Thread
{
public:
    /** The "learn" thread is created, not started; the controller enters the registry. */
    explicit LearnController (SarnivoAudioProcessor& processor);

    /** Stops "learn" (waiting, without a time limit, for an operation in progress), then leaves
        the registry. A product stops the thread in its own destructor already, before its members
        go. */
    ~LearnController() override;

    /** The request loop of "learn". */
    void run() override;

    //==============================================================================
    // Learning from the processor's own input, and what the panel shows while it runs.

    /** Asks the processor for a fresh equaliser curve on the learn grid. */
    virtual void requestEqCurveUpdate() = 0;

    /** Resets the analysis and starts learning: in every instance's engines, or in this instance's
        alone while the Alt key is held. */
    virtual void startLearning() = 0;

    /** Finishes learning with the learned input, its fine curve and its too-low verdict, and
        stops learning in every instance's engines. */
    virtual void stopLearning() = 0;

    virtual bool isLearning() = 0;
    virtual bool hasLearnedInput() = 0;

    /** The panel's refresh while learning: follows the learned spectrum, the stability and the
        absence of audio, then asks for the next values (the equaliser curve too for operation 0). */
    virtual void pollLearnStatus (int operation) = 0;

    /** 400: the points of the display spectrum. */
    virtual int getDisplayPointCount() = 0;
    /** Copies the 400 display levels (dB) when new ones arrived. */
    virtual bool readDisplaySpectrum (double* out) = 0;
    /** Copies the 400 display frequencies (Hz). */
    virtual bool readDisplayFrequencies (double* out) = 0;

    /** 63: the points of the learned and reference curves. */
    virtual int getLearnPointCount() = 0;
    /** Copies the 63 learned levels (dB) of the running analysis when new ones arrived. */
    virtual bool readLiveLearnSpectrum (double* out) = 0;
    /** Copies the 63 learn-grid frequencies (Hz). */
    virtual bool readLearnFrequencies (double* out) = 0;

    /** Copies the 63 levels (dB) of the learned input. */
    virtual void getLearnedInput (double* out) = 0;

    virtual bool isLearnStable() = 0;
    virtual bool isNoAudioDetected() = 0;
    virtual bool isLearnedInputTooLow() = 0;

    /** The high- and low-pass corners of the learned input: the panel's suggested range. */
    virtual void suggestHpLpFrequencies (double* low, double* high) = 0;

    //==============================================================================
    // The reference curve.

    /** The learned input becomes the reference; false when there is none or it is too low. */
    virtual bool useLearnedInputAsReference() = 0;
    /** The flat default reference. */
    virtual void resetReference() = 0;
    /** The reference becomes the learned input; false without a reference. */
    virtual bool setReferenceAsLearnedInput() = 0;

    virtual bool hasReference() = 0;
    /** Copies the 63 reference levels (dB). */
    virtual void getReference (double* out) = 0;
    /** Makes the reference unavailable; its values stay. */
    virtual void clearReference() = 0;
    /** Whether the reference changed since the flag was last reset. */
    virtual bool referenceChanged (bool reset) = 0;

    /** Whether the panel shows the learned input as the current equaliser shapes it. */
    virtual bool showsProcessedInput (int operation) = 0;
    /** The learned input plus the equaliser's curve (dB) when a new curve arrived. */
    virtual bool getProcessedLearnedInput (int operation, double* out) = 0;

    //==============================================================================
    // Audio files, reference files, other instances.

    /** Starts analysing the file into the reference curve; false when no format reads it. */
    virtual bool analyseAudioFile (const juce::File& file) = 0;
    virtual void cancelAudioFileAnalysis() = 0;
    /** Stops the audio-file analysis and waits until it has: it writes no more into the
        reference and its end is never reported. Not while holding the controller mutex. */
    virtual void discardAudioFileAnalysis() = 0;
    /** Percent, or -1 without an analysis. */
    virtual int getAnalysisProgress() = 0;
    virtual bool isAnalysisFinished() = 0;
    /** Whether the analysis finished; when it did and release is true, it is let go. */
    virtual bool releaseFinishedAnalysis (bool release) = 0;
    /** Whether the analysis let go last put any of its file into the reference: one that read
        nothing (an empty or unreadable file, or stopped at once) left the previous curve there. */
    virtual bool releasedAnalysisHadData() = 0;
    /** Why the last file was refused, or why the analysis let go last read nothing, when there is
        more to say than that the file cannot be read (audio too short to analyse); empty
        otherwise. */
    virtual juce::String getAnalysisRefusal() { return {}; }

    virtual juce::String getReferenceFileWildcard() = 0;
    virtual bool saveReferenceToFile (const juce::File& file) = 0;
    /** On failure error holds the message for the user and nothing changes. */
    virtual bool loadReferenceFile (const juce::File& file, juce::String& error) = 0;
    virtual bool saveLearnedInputToFile (const juce::File& file) = 0;
    /** Writes the reference as the analysis cache of an audio file: never over a file that is
        not an earlier cache, nor through a link. */
    virtual bool saveAnalysisCache (const juce::File& file) = 0;

    /** The audio file whose analysis was started last, kept here rather than in a panel, so the
        panel of a reopened editor still names and caches it. stoppedByUser tells a cut-short
        analysis, whose partial spectrum is not cached. Message thread only. */
    struct AnalysedAudioFile
    {
        juce::String name, path;
        bool stoppedByUser = false;
    };
    AnalysedAudioFile analysedAudioFile;

    /** The names of the other live instances of the process (those already reachable), in the
        registry's order, without any that carry this instance's own name. */
    virtual juce::StringArray getOtherInstanceNames();

    /** Whether the named other instance has processed audio while learning. */
    virtual bool hasPluginInstanceLearnData (const juce::String& name) = 0;

    /** The named other instance's learned spectrum becomes the reference; false when there is no
        such instance or it delivered nothing. */
    virtual bool setReferenceFromPluginInstance (const juce::String& name) = 0;

    //==============================================================================
    // The smart operations.

    /** The operation names by SmartOperation id. */
    virtual juce::StringArray getOperationNames() = 0;

    /** Which of the panel's controls apply to an operation. */
    virtual void getDefaultOperationControls (int operation, OperationControls& out) = 0;

    virtual bool operationNeedsReference (int operation) = 0;

    /** Runs one operation on "learn", with the busy flag set and a private copy of its values. */
    virtual void performOperation (int operation, const OperationParams& params) = 0;

    /** The target sections in the panel's order; an empty name separates the band sections from
        the filter sections. */
    virtual juce::StringArray getSectionNames() = 0;

    /** Whether a section has a gain (true here). */
    virtual bool sectionHasGain (const juce::String& section);

    /** Starts "learn" on the first request; stores the operation and a copy of its values as the
        pending request (replacing one not yet taken), sets the busy flag and wakes the thread. */
    virtual void requestOperation (int operation, const OperationParams& params);

    /** Results of every request made so far are dropped instead of applied: the panel calls it
        before it puts its snapshot back, so a preview computed for a choice the user has left
        never lands on the restored values. */
    void supersedeRequests();

    /** For performOperation on "learn": whether the running request is still the newest. Call
        it under the parameter controller's lock, the one the panel restores its snapshot under,
        and apply the result within the same lock. */
    bool isRunningRequestCurrent() const noexcept { return isGenerationCurrent (runningGeneration); }

    /** The processor this controller belongs to. */
    SarnivoAudioProcessor& getProcessor() const noexcept { return processor; }

    /** The name of the processor this controller belongs to. */
    juce::String getInstanceName() const;

    /** Whether the panel may offer to show the reference on the main display (false here). */
    virtual bool canShowReferenceOnMainDisplay();

    //==============================================================================
    /** Asks "learn" to exit, wakes it, and waits until it has ended, without a time limit. Does
        nothing when it is not running. */
    void stopLearnThread();

    /** Calls visit for every controller of the process whose processor is complete, holding
        learnControllerRegistryLock: how the panel starts or stops learning in every instance. */
    static void visitLearnControllers (const std::function<void (LearnController&)>& visit);

    /** The owning processor calls this with true at the end of its construction and with false
        first in its destruction: only in between may visitLearnControllers reach this controller
        (whose operations use the processor). Returns once no visit of it is in progress. */
    void setReachable (bool shouldBeReachable);

    /** 1 from a request until its operation has run, else 0. The panel reads it to show that an
        operation is running. */
    std::atomic<int32_t> isBusy { 0 };

    /** The panel's settings, kept while the processor lives (keys ignore case); not part of the
        host state. */
    juce::StringPairArray panelState { true };

protected:
    /** A new request generation; every result of an older one is then stale. */
    uint32_t beginRequestGeneration() noexcept { return ++requestGeneration; }
    bool isGenerationCurrent (uint32_t generation) const noexcept { return generation == requestGeneration.load(); }

    /** Calls visit with the first other live, reachable instance named name, holding registryLock
        while it runs; false when there is none. */
    bool visitOtherInstance (const juce::String& name, const std::function<void (SarnivoAudioProcessor&)>& visit) const;

    SarnivoAudioProcessor& processor;

private:
    static constexpr int32_t noOperation = -1;

    std::atomic<bool> reachable { false }; // written under learnControllerRegistryLock

    RecursiveMutex requestMutex;
    int32_t pendingOperation = noOperation;
    OperationParams pendingParams;
    uint32_t pendingGeneration = 0;          // guarded by requestMutex
    uint32_t runningGeneration = 0;          // "learn" only
    std::atomic<uint32_t> requestGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnController)
};
