/*
 * Stands in for the learn controller with answers held in public fields. Most overrides append
 * their name to calls and then return a field or copy a curve into the caller's buffer; a few also
 * change the state, as a real action would, so that later answers agree with it. Operation
 * requests are stored instead of computed, and a test plays their completion with deliverResult.
 * Availability flags and curve values are separate, so a test may have to set both.
 */
#pragma once

// A learn controller whose answers the test sets and which records every call the panel makes,
// so the panel can be driven through each state without audio or a "learn" thread.

#include "analysis/LearnController.h"
#include "analysis/ReferenceFile.h"
#include "core/ParamController.h"

#include <array>
#include <map>
#include <vector>

namespace smartopstest
{
class ScriptableLearnController : public LearnController
{
public:
    // These counts are what the panel is told and also the lengths of the curves below. A test
    // that replaces a curve should keep its length, because copying goes by the vector and not by
    // the caller's buffer.
    static constexpr int displayPoints = 400;
    static constexpr int learnPoints = 63;

    explicit ScriptableLearnController (SarnivoAudioProcessor& p) : LearnController (p)
    {
        // Points are evenly spaced on a logarithmic scale: the exponent runs from 0 to 1, so the
        // display grid goes from 10 to 10 * 2200 = 22000. The learn grid goes from 20 to 20000,
        // with its middle point, 31 of 0 to 62, at about 632.
        for (int i = 0; i < displayPoints; ++i)
            displayFrequencies.push_back (10.0 * std::pow (2200.0, i / (double) (displayPoints - 1)));
        for (int i = 0; i < learnPoints; ++i)
            learnFrequencies.push_back (20.0 * std::pow (1000.0, i / (double) (learnPoints - 1)));
        // Flat curves make any change easy to recognise. They are filled from the start, although
        // the flags still say that no learned input or reference is available.
        learnedInput.assign (learnPoints, -30.0);
        reference.assign (learnPoints, -16.317);
        displaySpectrum.assign (displayPoints, -50.0);
        liveLearnSpectrum.assign (learnPoints, -30.0);
        processedInput.assign (learnPoints, -20.0);
    }

    // What the controller answers.
    bool learning = false, learnedInputAvailable = false, learnedInputTooLow = false, stable = false,
         noAudio = false, referenceAvailable = false, referenceChangedFlag = false, displaySpectrumFresh = false,
         liveSpectrumFresh = false, processedInputFresh = false, analysisFinished = false, analyseResult = true,
         fileResult = true, instanceHasData = true, gridsPublished = true;
    // -1 is also the value that discarding or releasing an analysis puts back.
    int analysisProgress = -1;
    /** Whether the analysis that ends put any of its file into the reference. */
    bool analysisHadData = true;
    double suggestedLow = 40.0, suggestedHigh = 16000.0;
    juce::String loadError;
    juce::StringArray sectionNames { "LF", "MF", "HF", "Tilt", "", "HP", "LP" };
    // The position is the operation number used throughout: 0 and 2 need a reference, and only 0
    // shows a processed input. Reordering the names means changing those overrides too.
    juce::StringArray operationNames { "Match Reference", "Deresonate", "Deresonate by Reference", "Auto HP/LP" };
    juce::StringArray otherInstances;
    /** The first four control flags (lowest, highest, amount, loudness) by operation; none when
        missing. */
    std::map<int, std::array<bool, 4>> operationControls;
    /** Every flag of an operation; takes precedence over operationControls. */
    std::map<int, OperationControls> fullOperationControls;
    std::vector<double> displayFrequencies, learnFrequencies, learnedInput, reference, displaySpectrum,
        liveLearnSpectrum, processedInput;

    /** Every call, by name, in order; requests keep their operation and values. */
    juce::StringArray calls;
    struct Request
    {
        int operation;
        OperationParams params;
    };
    // Grows by one entry with each requestOperation, in step with the "requestOperation" lines in
    // calls.
    std::vector<Request> requests;

    // Compares whole entries, so a call logged with an argument must be asked for with it:
    // "requestOperation 0" is counted, while "requestOperation" alone finds nothing.
    int countOf (const juce::String& name) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == name ? 1 : 0;
        return n;
    }

    // Sets the inherited busy marker directly and leaves no entry in calls.
    void setBusy (bool busy) { isBusy.store (busy ? 1 : 0); }

    void requestEqCurveUpdate() override { calls.add ("requestEqCurveUpdate"); }
    // Takes effect at once, so the next isLearning answers true. Whether any input was learned
    // stays as the test set it.
    void startLearning() override { calls.add ("startLearning"); learning = true; }
    void stopLearning() override { calls.add ("stopLearning"); learning = false; }
    bool isLearning() override { calls.add ("isLearning"); return learning; }
    bool hasLearnedInput() override { calls.add ("hasLearnedInput"); return learnedInputAvailable; }
    // Only recorded: the stable, silent and too-low answers change when the test changes them, not
    // by polling.
    void pollLearnStatus (int operation) override { calls.add ("pollLearnStatus " + juce::String (operation)); }

    int getDisplayPointCount() override { calls.add ("getDisplayPointCount"); return displayPoints; }
    // Reading does not use up the fresh flag: each read succeeds until the test clears it. When it
    // is false the buffer is left untouched.
    bool readDisplaySpectrum (double* out) override { calls.add ("readDisplaySpectrum"); return copyIf (displaySpectrumFresh, displaySpectrum, out); }
    bool readDisplayFrequencies (double* out) override { calls.add ("readDisplayFrequencies"); return copyIf (gridsPublished, displayFrequencies, out); }
    int getLearnPointCount() override { calls.add ("getLearnPointCount"); return learnPoints; }
    bool readLiveLearnSpectrum (double* out) override { calls.add ("readLiveLearnSpectrum"); return copyIf (liveSpectrumFresh, liveLearnSpectrum, out); }
    bool readLearnFrequencies (double* out) override { calls.add ("readLearnFrequencies"); return copyIf (gridsPublished, learnFrequencies, out); }
    // Copies whether or not learned input is available, so hasLearnedInput is the only sign that
    // the values count.
    void getLearnedInput (double* out) override { calls.add ("getLearnedInput"); copyIf (true, learnedInput, out); }
    bool isLearnStable() override { calls.add ("isLearnStable"); return stable; }
    bool isNoAudioDetected() override { calls.add ("isNoAudioDetected"); return noAudio; }
    bool isLearnedInputTooLow() override { calls.add ("isLearnedInputTooLow"); return learnedInputTooLow; }
    void suggestHpLpFrequencies (double* low, double* high) override
    {
        calls.add ("suggestHpLpFrequencies");
        *low = suggestedLow;
        *high = suggestedHigh;
    }

    // Refuses when there is no learned input or it is too low, and then leaves the reference as it
    // was. referenceChangedFlag is not raised on success; a test that wants it sets it.
    bool useLearnedInputAsReference() override
    {
        calls.add ("useLearnedInputAsReference");
        if (! learnedInputAvailable || learnedInputTooLow)
            return false;
        reference = learnedInput;
        referenceAvailable = true;
        return true;
    }
    void resetReference() override
    {
        calls.add ("resetReference");
        reference.assign (learnPoints, -16.317);
        referenceAvailable = true;
    }
    // The reverse direction. It also clears the too-low mark, since otherwise the mark of the
    // replaced input would make useLearnedInputAsReference refuse the new one.
    bool setReferenceAsLearnedInput() override
    {
        calls.add ("setReferenceAsLearnedInput");
        if (! referenceAvailable)
            return false;
        learnedInput = reference;
        learnedInputAvailable = true;
        learnedInputTooLow = false;
        return true;
    }
    bool hasReference() override { calls.add ("hasReference"); return referenceAvailable; }
    void getReference (double* out) override { calls.add ("getReference"); copyIf (true, reference, out); }
    // Only the flag falls. The values remain, and getReference would still copy them.
    void clearReference() override { calls.add ("clearReference"); referenceAvailable = false; }
    bool referenceChanged (bool reset) override
    {
        calls.add ("referenceChanged");
        // The old value is kept before the reset, so a caller that resets still sees true once and
        // false from then on.
        const bool was = referenceChangedFlag;
        if (reset)
            referenceChangedFlag = false;
        return was;
    }
    bool showsProcessedInput (int operation) override { calls.add ("showsProcessedInput"); return operation == 0; }
    bool getProcessedLearnedInput (int operation, double* out) override
    {
        calls.add ("getProcessedLearnedInput");
        // Needs both operation 0 and the fresh flag; for other operations the buffer stays
        // unwritten.
        return copyIf (operation == 0 && processedInputFresh, processedInput, out);
    }

    // Returns the scripted answer without opening the file. Progress and completion do not move by
    // themselves, so the test steps them through analysisProgress and analysisFinished.
    bool analyseAudioFile (const juce::File& file) override { calls.add ("analyseAudioFile " + file.getFullPathName()); return analyseResult; }
    void cancelAudioFileAnalysis() override { calls.add ("cancelAudioFileAnalysis"); }
    void discardAudioFileAnalysis() override
    {
        calls.add ("discardAudioFileAnalysis");
        analysisProgress = -1;
        analysisFinished = false;
    }
    int getAnalysisProgress() override { calls.add ("getAnalysisProgress"); return analysisProgress; }
    bool isAnalysisFinished() override { calls.add ("isAnalysisFinished"); return analysisFinished; }
    // With release false this is just a look, and the finished state stays. With true it is
    // consumed: the first call returns true and the next false. An analysis still running keeps
    // its progress either way.
    bool releaseFinishedAnalysis (bool release) override
    {
        calls.add ("releaseFinishedAnalysis");
        const bool finished = analysisFinished;
        if (finished && release)
        {
            analysisFinished = false;
            analysisProgress = -1;
        }
        return finished;
    }
    // Answers without leaving an entry in calls.
    bool releasedAnalysisHadData() override { return analysisHadData; }

    juce::String getReferenceFileWildcard() override { calls.add ("getReferenceFileWildcard"); return "*.ferrowinref"; }
    // Nothing is written to disk. Success takes both the scripted result and an available
    // reference.
    bool saveReferenceToFile (const juce::File& file) override { calls.add ("saveReferenceToFile " + file.getFullPathName()); return fileResult && referenceAvailable; }
    // The file is not read: success only marks a reference as available and keeps the current
    // values. The error text is written on failure alone.
    bool loadReferenceFile (const juce::File& file, juce::String& error) override
    {
        calls.add ("loadReferenceFile " + file.getFullPathName());
        if (! fileResult)
            error = loadError;
        else
            referenceAvailable = true;
        return fileResult;
    }
    /** Writes a real cache file with the scripted reference, so the rules about what it may
        replace are the product's. */
    bool saveAnalysisCache (const juce::File& file) override
    {
        calls.add ("saveAnalysisCache " + file.getFullPathName());
        // The checks run from left to right, so a scripted failure or a missing reference returns
        // before the disk is touched.
        return fileResult && referenceAvailable && ReferenceFile::saveCache (file, reference.data());
    }
    bool saveLearnedInputToFile (const juce::File& file) override { calls.add ("saveLearnedInputToFile " + file.getFullPathName()); return fileResult && learnedInputAvailable; }

    juce::StringArray getOtherInstanceNames() override { calls.add ("getOtherInstanceNames"); return otherInstances; }
    bool hasPluginInstanceLearnData (const juce::String& name) override { calls.add ("hasPluginInstanceLearnData " + name); return instanceHasData && otherInstances.contains (name); }
    bool setReferenceFromPluginInstance (const juce::String& name) override
    {
        calls.add ("setReferenceFromPluginInstance " + name);
        // The same condition as hasPluginInstanceLearnData: the name must be listed and the
        // instances must have data. The reference values themselves do not change.
        if (! (instanceHasData && otherInstances.contains (name)))
            return false;
        referenceAvailable = true;
        return true;
    }

    juce::StringArray getOperationNames() override { calls.add ("getOperationNames"); return operationNames; }
    void getDefaultOperationControls (int operation, OperationControls& out) override
    {
        calls.add ("getDefaultOperationControls " + juce::String (operation));
        // Starts from a default set so that nothing the caller left in out survives. A full entry
        // then replaces it whole; otherwise only the first four flags are overwritten, and an
        // operation in neither map keeps the defaults.
        out = OperationControls {};
        if (const auto full = fullOperationControls.find (operation); full != fullOperationControls.end())
        {
            out = full->second;
            return;
        }
        const auto found = operationControls.find (operation);
        if (found != operationControls.end())
            for (size_t i = 0; i < found->second.size(); ++i)
                out.flags[i] = found->second[i];
    }
    bool operationNeedsReference (int operation) override
    {
        calls.add ("operationNeedsReference " + juce::String (operation));
        return operation == 0 || operation == 2;
    }
    void performOperation (int operation, const OperationParams&) override { calls.add ("performOperation " + juce::String (operation)); }
    juce::StringArray getSectionNames() override { calls.add ("getSectionNames"); return sectionNames; }
    bool sectionHasGain (const juce::String& section) override
    {
        calls.add ("sectionHasGain " + section);
        // Every name other than these two counts as having gain, including names that are not in
        // sectionNames.
        return section != "HP" && section != "LP";
    }

    /** Recorded, never computed: no "learn" thread starts. */
    void requestOperation (int operation, const OperationParams& params) override
    {
        calls.add ("requestOperation " + juce::String (operation));
        requests.push_back ({ operation, params });
        // Starts a new generation and remembers it, which is what deliverResult later checks to
        // tell whether the request is still current.
        latestGeneration = beginRequestGeneration();
    }

    /** Plays the "learn" thread finishing the newest request: sets a normalised value the way a
        result is applied, under the parameter lock and only while the request is still current.
        False when the result was dropped. */
    bool deliverResult (ParamController& params, int index, float normalised)
    {
        // The lock is held across both the check and the write, so the value is set within the
        // same locked stretch that found the request current.
        const RecursiveMutex::ScopedLock sl (params.getLock());
        if (! isGenerationCurrent (latestGeneration))
            return false;
        params.setNormalisedValue (index, normalised);
        return true;
    }

    // Overwritten by each request, so only the newest one can be delivered.
    uint32_t latestGeneration = 0;
    bool canShowReferenceOnMainDisplay() override { calls.add ("canShowReferenceOnMainDisplay"); return true; }

private:
    // Copies the whole vector, so out needs room for from.size() values. When the condition is
    // false nothing is written, and the result tells the caller which happened.
    static bool copyIf (bool condition, const std::vector<double>& from, double* out)
    {
        if (condition)
            std::copy (from.begin(), from.end(), out);
        return condition;
    }
};
} // namespace smartopstest
