#pragma once

#include "analysis/AudioFileAnalysis.h"
#include "analysis/LearnController.h"
#include "analysis/LearnCurves.h"
#include "analysis/OperationResultCache.h"
#include "analysis/FftAnalyser.h"
#include "platform/RecursiveMutex.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>

/** The equaliser's learn controller, one per product processor (a member of it).

    What it knows comes from its processor's data interface: the learned spectrum (data 7) becomes
    the learned input while learning runs and when it stops; the accumulated power spectrum of the
    engines (data 13) becomes the fine input curve that "Deresonate" reads. The reference curve
    comes from the flat default, the learned input, a reference file, an audio file or another
    instance's learned spectrum; every change of it, or of the learned input as a whole, empties
    the result cache of the operations.

    Threads and locks:
    - The panel and the editor call on the message thread; operations run on "learn"; an audio
      file is analysed on "analyzer", whose updates replace the reference.
    - The controller mutex guards the reference, every write of the learned input and the fine
      curve, every access of the result cache, and reference files while they are read or
      written. It is never held while a registry lock or a processor's data-interface lock is
      taken: data is fetched first, then the mutex is taken to store it. Nor is it held while an
      audio-file analysis is started, released or destroyed (those wait for "analyzer", whose
      updates take it).
    - The flags the panel reads on every refresh are atomics.

    Its "learn" thread is stopped by the processor before the controller is destroyed; the
    destructor stops it too, and the analysis goes before the members its updates use. */
class SarnivoTemplateLearnController : public LearnController
{
public:
    static constexpr int numDisplayPoints = DisplayGrid::numPoints;
    static constexpr int numLearnPoints = LearnGrid::numPoints;

    /** A learned input that moves less than this between polls (dB) counts as steady ... */
    static constexpr double stableChangeDb = 0.5;
    /** ... and the poll after this many steady polls in a row raises the stable flag. */
    static constexpr int stablePolls = 60;
    /** The poll after this many polls in a row at or below the level threshold raises the
        no-audio flag. */
    static constexpr int noAudioPolls = 11;
    /** Fine-curve powers below this read as the floor level. */
    static constexpr double powerFloor = 1.0e-10;
    static constexpr double powerFloorDb = -100.0;
    /** One third of an octave, in natural-log units: the smoothing of the fine input curve. */
    static const double fineSmoothingWidth;

    explicit SarnivoTemplateLearnController (SarnivoAudioProcessor& processor);
    ~SarnivoTemplateLearnController() override;

    //==============================================================================
    void requestEqCurveUpdate() override;
    void startLearning() override;
    void stopLearning() override;
    bool isLearning() override { return learning.load(); }
    bool hasLearnedInput() override { return learnedInputAvailable.load(); }
    void pollLearnStatus (int operation) override;

    int getDisplayPointCount() override { return numDisplayPoints; }
    bool readDisplaySpectrum (double* out) override;
    bool readDisplayFrequencies (double* out) override;
    int getLearnPointCount() override { return numLearnPoints; }
    bool readLiveLearnSpectrum (double* out) override;
    bool readLearnFrequencies (double* out) override;
    void getLearnedInput (double* out) override;

    bool isLearnStable() override { return learnStable.load(); }
    bool isNoAudioDetected() override { return noAudioDetected.load(); }
    bool isLearnedInputTooLow() override { return inputTooLow.load(); }
    void suggestHpLpFrequencies (double* low, double* high) override;

    //==============================================================================
    bool useLearnedInputAsReference() override;
    void resetReference() override;
    bool setReferenceAsLearnedInput() override;
    bool hasReference() override { return referenceAvailable.load(); }
    void getReference (double* out) override;
    void clearReference() override { referenceAvailable = false; }
    bool referenceChanged (bool reset) override;
    bool showsProcessedInput (int operation) override;
    bool getProcessedLearnedInput (int operation, double* out) override;

    //==============================================================================
    bool analyseAudioFile (const juce::File& file) override;
    void cancelAudioFileAnalysis() override;
    void discardAudioFileAnalysis() override { audioFileAnalysis.discard(); }
    int getAnalysisProgress() override;
    bool isAnalysisFinished() override;
    bool releaseFinishedAnalysis (bool release) override;
    bool releasedAnalysisHadData() override { return audioFileAnalysis.releasedAnalysisHadUpdates(); }
    juce::String getAnalysisRefusal() override { return audioFileAnalysis.getRefusal(); }

    juce::String getReferenceFileWildcard() override;
    bool saveReferenceToFile (const juce::File& file) override;
    bool loadReferenceFile (const juce::File& file, juce::String& error) override;
    bool saveLearnedInputToFile (const juce::File& file) override;
    bool saveAnalysisCache (const juce::File& file) override;

    /** True when the named other instance is an equaliser that has processed audio while
        learning. */
    bool hasPluginInstanceLearnData (const juce::String& name) override;
    bool setReferenceFromPluginInstance (const juce::String& name) override;

    //==============================================================================
    juce::StringArray getOperationNames() override;
    void getDefaultOperationControls (int operation, OperationControls& out) override;
    bool operationNeedsReference (int operation) override;

    /** Nothing without a learned input or with one that is too low. Otherwise the operation runs
        on copies of the curves (or is answered from the result cache), its result is applied to
        the parameters as a partial state, and the host is told of the changes in every case. */
    void performOperation (int operation, const OperationParams& params) override;

    juce::StringArray getSectionNames() override;
    /** False for exactly "HP" and "LP": the filters have no gain. */
    bool sectionHasGain (const juce::String& section) override;
    bool canShowReferenceOnMainDisplay() override { return true; }

    //==============================================================================
    /** Whether the key that keeps learning to this instance alone is held (Alt, alone or with
        Ctrl; the framework's current modifier keys). Replaceable, for tests. */
    std::function<bool()> isOwnInstanceOnlyKeyDown;

    /** The fine input curve as learning left it (a copy, under the controller mutex). */
    FineInputCurve getFineInputCurve();

    bool isReferenceFlatDefault() const noexcept { return referenceIsFlatDefault.load(); }

    juce::AudioFormatManager& getAudioFormatManager() noexcept { return audioFormatManager; }
    RecursiveMutex& getControllerMutex() noexcept { return controllerMutex; }

    /** The number of cached operation results (under the controller mutex). */
    size_t getCachedResultCount();

private:
    using LearnLevels = std::array<double, numLearnPoints>;

    /** The learn-grid frequencies the processor delivers, else the fixed LearnGrid. */
    LearnLevels fetchLearnFrequencies();

    /** The learned input replaced as a whole, under the controller mutex. */
    void setLearnedInput (const LearnLevels& levels);
    LearnedInput copyLearnedInput();
    /** A copy of the reference, taken under the mutex; false without one. */
    bool copyReference (ReferenceCurve& out);

    /** A new reference from any source but the flat default: available, changed (when asked),
        not the flat default, and the cached results dropped. */
    void setReference (const LearnLevels& levels, bool markChanged);

    /** The caller holds the controller mutex. */
    void clearResultCache();

    /** The fine input curve from the engines' accumulated power spectrum (data 13): M = N/2 + 1
        levels in dB, two channels averaged where the layout has two. Empty when nothing was
        delivered or the length does not fit the current layout. */
    std::vector<double> makeFineInputLevels();

    /** The current channel mode (the processor's parameter). */
    int getChannelMode();

    // Declared first, so destroyed last: the analysis and the operations use it to the end.
    RecursiveMutex controllerMutex;

    LearnedInput learnedInput;        // written under controllerMutex
    FineInputCurve fineInput;         // under controllerMutex
    FractionalOctaveSmoother fineInputSmoother; // message thread (stopLearning)
    ReferenceCurve reference;         // under controllerMutex

    std::atomic<bool> learning { false };
    std::atomic<bool> learnedInputAvailable { false };
    std::atomic<bool> inputTooLow { false };
    std::atomic<bool> learnStable { false };
    std::atomic<bool> noAudioDetected { false };
    int stableCount = 0;  // message thread (polls, start)
    int noAudioCount = 0; // message thread

    std::atomic<bool> referenceAvailable { false };
    std::atomic<bool> referenceIsFlatDefault { false };
    std::atomic<bool> referenceHasChanged { false };

    juce::AudioFormatManager audioFormatManager;
    OperationResultCache resultCache; // locks itself

    // Declared last, so destroyed first: its thread is stopped while everything its updates
    // touch still exists.
    AudioFileAnalysis audioFileAnalysis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnivoTemplateLearnController)
};
