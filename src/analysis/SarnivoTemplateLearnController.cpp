// The equaliser's learn controller: construction, the data it fetches from processors, other
// instances and the smart operations. Learning and the reference curve are in
// SarnivoTemplateLearnControllerLearning.cpp, files in SarnivoTemplateLearnControllerFiles.cpp.

#include "analysis/SarnivoTemplateLearnController.h"

#include "analysis/LearnControllerData.h"
#include "analysis/SmartOperations.h"
#include "core/SarnivoTemplateAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

const double SarnivoTemplateLearnController::fineSmoothingWidth = std::log (2.0) / 3.0;

SarnivoTemplateLearnController::SarnivoTemplateLearnController (SarnivoAudioProcessor& owner)
    : LearnController (owner),
      isOwnInstanceOnlyKeyDown ([] { return juce::ModifierKeys::currentModifiers.isAltDown(); }),
      audioFileAnalysis (audioFormatManager, [this] (const AudioFileAnalysis::Update& update)
      {
          // On "analyzer": the curve so far becomes the reference, without the changed mark.
          setReference (update.curve.levels, false);
      })
{
    audioFormatManager.registerBasicFormats();
}

SarnivoTemplateLearnController::~SarnivoTemplateLearnController()
{
    stopLearnThread();

    const RecursiveMutex::ScopedLock sl (controllerMutex);
    clearResultCache();
}

//==============================================================================
SarnivoTemplateLearnController::LearnLevels SarnivoTemplateLearnController::fetchLearnFrequencies()
{
    LearnLevels frequencies;

    if (! learndata::fetch (processor, learnGridFrequenciesData, frequencies.data(), numLearnPoints))
    {
        const auto& grid = LearnGrid::shared();

        for (int i = 0; i < numLearnPoints; ++i)
            frequencies[(size_t) i] = grid.getFrequency (i);
    }

    return frequencies;
}

void SarnivoTemplateLearnController::clearResultCache()
{
    resultCache.clear();
}

size_t SarnivoTemplateLearnController::getCachedResultCount()
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    return resultCache.size();
}

//==============================================================================
bool SarnivoTemplateLearnController::hasPluginInstanceLearnData (const juce::String& name)
{
    bool learned = false;

    visitOtherInstance (name, [&learned] (SarnivoAudioProcessor& other)
    {
        if (auto* equaliser = dynamic_cast<SarnivoTemplateAudioProcessor*> (&other))
            learned = equaliser->hasLearnData.load();
    });

    return learned;
}

bool SarnivoTemplateLearnController::setReferenceFromPluginInstance (const juce::String& name)
{
    LearnLevels levels;
    bool delivered = false;

    // Copied while registryLock keeps the other processor alive; this controller's mutex is
    // taken only after that lock is released.
    visitOtherInstance (name, [&] (SarnivoAudioProcessor& other)
    {
        delivered = learndata::fetch (other, learnedSpectrumData, levels.data(), numLearnPoints);
    });

    if (! delivered)
        return false;

    setReference (levels, true);
    return true;
}

//==============================================================================
juce::StringArray SarnivoTemplateLearnController::getOperationNames()
{
    return { "Match Reference", "Deresonate", "Deresonate by Reference", "Auto HP/LP" };
}

void SarnivoTemplateLearnController::getDefaultOperationControls (int operation, OperationControls& out)
{
    out.flags.fill (true);

    const auto clear = [&out] (std::initializer_list<int> indices)
    {
        for (int i : indices)
            out.flags[(size_t) i] = false;
    };

    switch (operation)
    {
        case smartOperationDeresonate:
        case smartOperationDeresonateByReference:
            // No loudness match, no tilt or filter targets.
            clear ({ OperationParams::matchLoudnessIndex,
                     OperationParams::firstTargetIndex + operationTargetTilt,
                     OperationParams::firstTargetIndex + operationTargetHP,
                     OperationParams::firstTargetIndex + operationTargetLP });
            break;

        case smartOperationAutoHpLp:
            // Only the two filter targets.
            for (int i = 0; i < OperationParams::firstTargetIndex + operationTargetHP; ++i)
                out.flags[(size_t) i] = false;
            break;

        case smartOperationMatchReference:
            // A flat reference has no loudness of its own to match.
            if (referenceIsFlatDefault.load())
                clear ({ OperationParams::matchLoudnessIndex });
            break;

        default:
            break;
    }
}

bool SarnivoTemplateLearnController::operationNeedsReference (int operation)
{
    return operation == smartOperationMatchReference || operation == smartOperationDeresonateByReference;
}

juce::StringArray SarnivoTemplateLearnController::getSectionNames()
{
    return { "LF", "MF", "HF", "Tilt", "", "HP", "LP" };
}

bool SarnivoTemplateLearnController::sectionHasGain (const juce::String& section)
{
    return section != "HP" && section != "LP";
}

void SarnivoTemplateLearnController::performOperation (int operation, const OperationParams& params)
{
    if (! hasLearnedInput() || isLearnedInputTooLow())
        return;

    OperationInputs inputs;
    inputs.learnFrequencies = fetchLearnFrequencies();

    {
        const RecursiveMutex::ScopedLock sl (controllerMutex);
        inputs.learnedInput = learnedInput;
        inputs.reference = reference;
        inputs.referenceIsFlatDefault = referenceIsFlatDefault.load();
        inputs.fineInput = fineInput;
        inputs.sampleRate = processor.preparedSampleRate.load();
    }

    // The fit may take tens of milliseconds: the mutex guards only the cache's look-up and store.
    const auto text = runSmartOperation (operation, params, inputs, resultCache, &controllerMutex);

    if (const auto element = parseOperationResult (text))
    {
        // Checked under the lock the panel restores its snapshot under: a result for a choice
        // the user has left is never applied over the restored values.
        const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
        if (isRunningRequestCurrent())
            processor.paramController.applyPresetXml (*element, false);
    }

    processor.notifyHostOfChangedParameters();
}
