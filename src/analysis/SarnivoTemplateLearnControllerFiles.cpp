// Reference files and audio files. Starting, releasing or destroying an audio-file analysis
// waits for its "analyzer" thread, whose updates take the controller mutex: none of that happens
// while the mutex is held.

#include "analysis/SarnivoTemplateLearnController.h"

#include "analysis/ReferenceFile.h"

bool SarnivoTemplateLearnController::analyseAudioFile (const juce::File& file)
{
    return audioFileAnalysis.start (file);
}

void SarnivoTemplateLearnController::cancelAudioFileAnalysis()
{
    audioFileAnalysis.cancel();
}

int SarnivoTemplateLearnController::getAnalysisProgress()
{
    return audioFileAnalysis.getProgress();
}

bool SarnivoTemplateLearnController::isAnalysisFinished()
{
    return audioFileAnalysis.isFinished();
}

bool SarnivoTemplateLearnController::releaseFinishedAnalysis (bool release)
{
    return audioFileAnalysis.releaseFinished (release);
}

//==============================================================================
juce::String SarnivoTemplateLearnController::getReferenceFileWildcard()
{
    return ReferenceFile::wildcard;
}

bool SarnivoTemplateLearnController::copyReference (ReferenceCurve& out)
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);

    if (! referenceAvailable.load())
        return false;

    out = reference;
    return true;
}

bool SarnivoTemplateLearnController::saveReferenceToFile (const juce::File& file)
{
    const auto frequencies = fetchLearnFrequencies();
    ReferenceCurve curve;

    // Written from a copy, so the mutex is never held while the file is.
    return copyReference (curve) && ReferenceFile::save (file, curve.levels.data(), frequencies.data());
}

bool SarnivoTemplateLearnController::saveAnalysisCache (const juce::File& file)
{
    const auto frequencies = fetchLearnFrequencies();
    ReferenceCurve curve;
    return copyReference (curve) && ReferenceFile::saveCache (file, curve.levels.data(), frequencies.data());
}

bool SarnivoTemplateLearnController::saveLearnedInputToFile (const juce::File& file)
{
    if (! learnedInputAvailable.load() || inputTooLow.load())
        return false;

    const auto frequencies = fetchLearnFrequencies();
    const auto learned = copyLearnedInput();
    return ReferenceFile::save (file, learned.levels.data(), frequencies.data());
}

bool SarnivoTemplateLearnController::loadReferenceFile (const juce::File& file, juce::String& error)
{
    const auto frequencies = fetchLearnFrequencies();
    const auto result = ReferenceFile::load (file, frequencies.data());

    // A file that does not read changes nothing.
    if (! result.ok)
    {
        error = result.error;
        return false;
    }

    setReference (result.curve.levels, true);
    return true;
}
