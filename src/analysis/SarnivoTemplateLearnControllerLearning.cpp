// Learning from the processor's own input, the status the panel shows while it runs, and the
// reference curve.

#include "analysis/SarnivoTemplateLearnController.h"

#include "analysis/HpLpEstimate.h"
#include "analysis/LearnControllerData.h"
#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessor.h"
#include "dsp/design/EQTypes.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void SarnivoTemplateLearnController::setLearnedInput (const LearnLevels& levels)
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    learnedInput.levels = levels;
}

// Returns a copy, so callers compare, save or fit the curve without holding the controller mutex.
LearnedInput SarnivoTemplateLearnController::copyLearnedInput()
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    return learnedInput;
}

FineInputCurve SarnivoTemplateLearnController::getFineInputCurve()
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    return fineInput;
}

// The mutex has to be recursive here, because useLearnedInputAsReference calls this while already
// holding it.
void SarnivoTemplateLearnController::setReference (const LearnLevels& levels, bool markChanged)
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    reference.levels = levels;
    referenceAvailable = true;
    referenceIsFlatDefault = false;

    // Passing false does not clear a mark that is already set; it only adds none, so a change
    // referenceChanged has yet to report survives analysis updates.
    if (markChanged)
        referenceHasChanged = true;

    clearResultCache();
}

//==============================================================================
void SarnivoTemplateLearnController::requestEqCurveUpdate()
{
    processor.sendControl (learnGridCurveOutOfDateCommand, {});
}

void SarnivoTemplateLearnController::startLearning()
{
    processor.sendControl (resetAnalysisCommand, {});

    LearnLevels latest;

    // This spectrum is the baseline the first poll compares its snapshot with. If the fetch fails,
    // the previous learned input stays as the baseline.
    if (learndata::fetch (processor, learnedSpectrumData, latest.data(), numLearnPoints))
        setLearnedInput (latest);

    // The function object is replaceable and may be empty, in which case learning is broadcast as
    // if no key were held.
    if (isOwnInstanceOnlyKeyDown != nullptr && isOwnInstanceOnlyKeyDown())
        processor.sendControl (learningCommand, true);
    else
        broadcastControlToInstances (true);

    learning = true;
    // Together with learning being true, this lets pollLearnStatus take snapshots. It also makes
    // performOperation return at once until a learned input is available again.
    learnedInputAvailable = false;
    inputTooLow = false;
    stableCount = 0;
    noAudioCount = 0;
    learnStable = false;
    noAudioDetected = false;
}

void SarnivoTemplateLearnController::stopLearning()
{
    LearnLevels latest;

    // If this fetch fails, the last snapshot stored by a poll remains the learned input.
    if (learndata::fetch (processor, learnedSpectrumData, latest.data(), numLearnPoints))
        setLearnedInput (latest);

    // Built into a local first, because it requests processor data and takes the parameter lock.
    // An empty result is stored too, so a fine curve from an earlier run is not kept.
    auto fineLevels = makeFineInputLevels();
    const bool tooLow = copyLearnedInput().isTooLow();

    {
        const RecursiveMutex::ScopedLock sl (controllerMutex);
        fineInput.levels = std::move (fineLevels);
    }

    // Stored before learnedInputAvailable, so a thread that sees the input as available also sees
    // whether it is too low.
    inputTooLow = tooLow;

    // Whatever keys are held: every instance that learns stops.
    broadcastControlToInstances (false);

    learning = false;
    learnedInputAvailable = true;

    const RecursiveMutex::ScopedLock sl (controllerMutex);
    clearResultCache();
}

int SarnivoTemplateLearnController::getChannelMode()
{
    const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
    return processor.paramController.getParamManager().getParameter (ProductParams::modeParam).getIntValue();
}

std::vector<double> SarnivoTemplateLearnController::makeFineInputLevels()
{
    if (! processor.requestData (learnAccumulatorData))
        return {};

    // powers points into the array held by accumulated, which must stay in scope while the powers
    // are read. getArray gives null when the value is not an array.
    const auto accumulated = processor.getCachedData (learnAccumulatorData);
    const auto* powers = accumulated.getArray();

    if (powers == nullptr)
        return {};

    // A failed request counts as not mono, which leaves the decision to the channel mode.
    const bool monoInput = processor.requestData (mainInputIsMonoData) && (bool) processor.getCachedData (mainInputIsMonoData);
    const int mode = getChannelMode();
    const bool twoChannels = ! monoInput && (mode == channelStereo || mode == channelDualMono);

    // The engines accumulate N/2 + 1 mean powers per channel, N being the analyser's frame at the
    // processor's rate. An answer of any other length (the rate or the layout changed meanwhile)
    // is not read.
    const double rate = processor.preparedSampleRate.load();
    const int fftSize = SpectrumAnalyser::getFftSizeFor (rate);
    const int numBins = fftSize / 2 + 1;

    // With a frame of 4096 there are 2049 bins, so two channels need 4098 values and the second
    // starts at index 2049. The zero test matters because a size of 0 would give one bin and let a
    // single value pass.
    if (fftSize == 0 || powers->size() != (twoChannels ? 2 * numBins : numBins))
        return {};

    // Already powers |X_k|^2: the two channels are averaged, nothing is squared.
    std::vector<double> binPowers ((size_t) numBins);

    for (int k = 0; k < numBins; ++k)
    {
        const double first = powers->getReference (k);
        binPowers[(size_t) k] = twoChannels ? 0.5 * (first + (double) powers->getReference (numBins + k)) : first;
    }

    // Smoothing works in place on linear powers, so it has to come before the conversion to dB
    // below.
    smoothPowerFractionalOctave (binPowers.data(), numBins, fftSize, fineSmoothingWidth, rate, fineInputSmoother);

    // The floor joins the curve without a step, since 10 * log10 (1e-10) is -100, and it keeps
    // zero away from the logarithm.
    for (auto& p : binPowers)
        p = p < powerFloor ? powerFloorDb : 10.0 * std::log10 (p);

    return binPowers;
}

void SarnivoTemplateLearnController::pollLearnStatus (int operation)
{
    LearnLevels snapshot;

    // Without a new snapshot the counters and flags stay as they are, so the limits count fresh
    // snapshots rather than calls.
    if (learning.load() && ! learnedInputAvailable.load()
        && learndata::copyIfNew (processor, learnedSpectrumData, snapshot.data(), numLearnPoints))
    {
        const auto previous = copyLearnedInput().levels;
        double change = 0.0;
        double level = -200.0; // of the previous snapshot

        // change is the largest move of a single point, so one restless point is enough to make
        // the poll unsteady. level is the previous snapshot's peak.
        for (size_t i = 0; i < previous.size(); ++i)
        {
            change = std::max (change, std::abs (snapshot[i] - previous[i]));
            level = std::max (level, previous[i]);
        }

        setLearnedInput (snapshot);

        if (level > LearnedInput::tooLowLevel && change < stableChangeDb)
        {
            // The count is compared before it is incremented: 60 steady polls bring it from 0 to
            // 60, and the 61st raises the flag.
            if (stableCount++ >= stablePolls)
                learnStable = true;
        }
        else if (level <= LearnedInput::tooLowLevel)
        {
            stableCount = 0;

            // Same counting: the 12th quiet poll raises the flag. The count then restarts while
            // the flag stays up.
            if (noAudioCount++ >= noAudioPolls)
            {
                noAudioDetected = true;
                noAudioCount = 0;
            }
        }
        else
        {
            // Loud enough but still moving, for instance by 0.5 dB at one point: the only outcome
            // of a poll that withdraws both flags.
            stableCount = 0;
            noAudioCount = 0;
            learnStable = false;
            noAudioDetected = false;
        }
    }

    processor.markRequested (displaySpectrumData);
    processor.markRequested (learnedSpectrumData);

    // Only this operation has a processed input to show, and getProcessedLearnedInput reads this
    // curve for it.
    if (operation == smartOperationMatchReference)
        processor.markRequested (learnGridCurveData);
}

//==============================================================================
bool SarnivoTemplateLearnController::readDisplaySpectrum (double* out)
{
    return learndata::copyIfNew (processor, displaySpectrumData, out, numDisplayPoints);
}

bool SarnivoTemplateLearnController::readDisplayFrequencies (double* out)
{
    return learndata::fetch (processor, displayGridFrequenciesData, out, numDisplayPoints);
}

bool SarnivoTemplateLearnController::readLiveLearnSpectrum (double* out)
{
    return learndata::copyIfNew (processor, learnedSpectrumData, out, numLearnPoints);
}

bool SarnivoTemplateLearnController::readLearnFrequencies (double* out)
{
    // Unlike fetchLearnFrequencies, this reports a failed fetch instead of falling back to the
    // fixed grid.
    return learndata::fetch (processor, learnGridFrequenciesData, out, numLearnPoints);
}

void SarnivoTemplateLearnController::getLearnedInput (double* out)
{
    const auto copy = copyLearnedInput();
    std::copy (copy.levels.begin(), copy.levels.end(), out);
}

void SarnivoTemplateLearnController::suggestHpLpFrequencies (double* low, double* high)
{
    const auto frequencies = fetchLearnFrequencies();
    const auto learned = copyLearnedInput();
    std::vector<CurvePoint> points ((size_t) numLearnPoints);

    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { frequencies[i], learned.levels[i] };

    const auto estimate = estimateHpLpSettings (points, false);
    *low = estimate.hpFrequency;
    *high = estimate.lpFrequency;
}

//==============================================================================
bool SarnivoTemplateLearnController::useLearnedInputAsReference()
{
    const auto usable = [this] { return learnedInputAvailable.load() && ! inputTooLow.load(); };

    if (usable())
    {
        const RecursiveMutex::ScopedLock sl (controllerMutex);
        // The levels are passed by reference to the member itself, so the mutex is held across the
        // call to keep them from changing meanwhile.
        setReference (learnedInput.levels, true);
    }

    return usable();
}

// Sets the fields itself, because setReference would mark the curve as not the flat default, and
// getDefaultOperationControls relies on that flag.
void SarnivoTemplateLearnController::resetReference()
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    reference = ReferenceCurve::flatDefault();
    referenceAvailable = true;
    referenceIsFlatDefault = true;
    referenceHasChanged = true;
    clearResultCache();
}

bool SarnivoTemplateLearnController::setReferenceAsLearnedInput()
{
    if (! referenceAvailable.load())
        return false;

    const RecursiveMutex::ScopedLock sl (controllerMutex);
    learnedInput.levels = reference.levels;
    // The fine curve was measured from the input just replaced, so it no longer belongs to these
    // levels.
    fineInput.levels.clear();
    // With learning false, pollLearnStatus takes no further snapshot that would overwrite the
    // copied levels.
    learning = false;
    learnedInputAvailable = true;
    inputTooLow = false;
    clearResultCache();
    return true;
}

// Copies whatever is stored, even after clearReference, which only lowers the flag; hasReference
// tells whether it counts. The caller provides room for numLearnPoints values.
void SarnivoTemplateLearnController::getReference (double* out)
{
    const RecursiveMutex::ScopedLock sl (controllerMutex);
    std::copy (reference.levels.begin(), reference.levels.end(), out);
}

bool SarnivoTemplateLearnController::referenceChanged (bool reset)
{
    // exchange reads and clears in one step, so a change marked by the analysis or another thread
    // in between is not lost.
    return reset ? referenceHasChanged.exchange (false) : referenceHasChanged.load();
}

bool SarnivoTemplateLearnController::showsProcessedInput (int operation)
{
    return operation == smartOperationMatchReference;
}

bool SarnivoTemplateLearnController::getProcessedLearnedInput (int operation, double* out)
{
    LearnLevels curve;

    // The operation is tested first, so other operations never reach the copy. On false, out is
    // left untouched.
    if (operation != smartOperationMatchReference
        || ! learndata::copyIfNew (processor, learnGridCurveData, curve.data(), numLearnPoints))
        return false;

    const auto learned = copyLearnedInput();

    // The curve is added to the learned levels point by point: 3 over a level of -20 gives -17.
    for (size_t i = 0; i < curve.size(); ++i)
        out[i] = curve[i] + learned.levels[i];

    return true;
}
