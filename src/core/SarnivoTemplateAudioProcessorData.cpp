// The data interface's commands and queries, answered from the engines the channel mode and the
// input layout use. Every call holds the callback lock, so no block runs meanwhile. An answer is
// first written into storage sized at preparation (fillAnswer), which lets the audio thread serve
// a waiting client without allocating; its juce::var is made on the client's thread.

#include "core/SarnivoTemplateAudioProcessor.h"

#include "core/ProductParameters.h"

#include <algorithm>

namespace
{
// Which engines answer a query. fillAnswer picks one value per call, and the cases below branch on
// it instead of testing the mode themselves.
enum class Answering
{
    stereo,   // the stereo engine
    bothMono, // mono #1 (left) and mono #2 (right)
    // Mono #1 alone: with mono input whatever the mode, or in a mode other than channelStereo and
    // channelDualMono.
    mono1
};

constexpr size_t curvePairs = ProcessorDataAnswers::curvePairs;

/** A saturation meter of the network that processes audio, 0 while its stage is off. */
template <typename T>
double meterOf (const EQEngine<T>& engine, bool outputStage)
{
    const auto& saturation = engine.getProcessingNetwork().saturation;
    const bool on = outputStage ? saturation.outputModel != saturationLinear : saturation.eqSaturationOn;
    const double* meter = outputStage ? saturation.outputStageMeter : saturation.eqSaturationMeter;

    // A stage that is off reports 0 here, so a reading its meter still holds from before is not
    // shown.
    if (! on)
        return 0.0;

    // A two-channel sample type carries one meter per channel, and their mean is reported: 0.25
    // and 0.75 give 0.5. With a single channel only the first entry is read.
    return SampleTraits<T>::numChannels == 2 ? 0.5 * (meter[0] + meter[1]) : meter[0];
}

/** Takes an engine's curve flag; a flag of mono #2 is cleared along with mono #1's. */
bool takeFlag (std::atomic<bool>& flag) noexcept
{
    // Reading and clearing are one atomic step, so a flag raised just after it stays set for the
    // next query instead of being wiped.
    return flag.exchange (false);
}
} // namespace

//==============================================================================
juce::var SarnivoTemplateAudioProcessor::getData (int id)
{
    // A void var stands for an unknown id, for missing room and for "nothing new", such as curves
    // whose flag has not been raised since the last query.
    return fillAnswer (id, directAnswers) ? directAnswers.build (id) : juce::var();
}

// First half of a split query. It fills storage separate from getData's, so a direct query in
// between leaves the captured values alone.
bool SarnivoTemplateAudioProcessor::captureData (int id)
{
    return fillAnswer (id, capturedAnswers);
}

// Second half: it reads the stored values and does not touch the engines. Call it with the id
// captureData was given, and only after that returned true, since a refused capture may leave
// older values in place.
juce::var SarnivoTemplateAudioProcessor::buildCapturedData (int id)
{
    return capturedAnswers.build (id);
}

// The sizes come from the engines' accumulators, so these must have their final length before this
// runs, and it has to run again when they grow. With 2050 bins in the stereo engine and 1025 in a
// mono one, both sides of the maximum are 2050.
void SarnivoTemplateAudioProcessor::reserveDataAnswers()
{
    // Two channels of power bins, from the stereo engine or from both mono engines.
    const size_t spectrum = std::max (eqDsp.stereoEngine().learnAccumulator.size(),
                                      2 * eqDsp.monoEngines()[0].learnAccumulator.size());

    const RecursiveMutex::ScopedLock sl (capturedAnswersLock);
    capturedAnswers.reserve (spectrum, true);
    directAnswers.reserve (spectrum, false);
}

// Returns true when the storage holds an answer to this id. Some queries consume what they report:
// the curve queries clear the out-of-date flags and the error query takes the record, so asking
// twice in a row can give an answer first and false after.
bool SarnivoTemplateAudioProcessor::fillAnswer (int id, ProcessorDataAnswers& answers)
{
    // A remote client's "req0" names ids from outside the process.
    if (! juce::isPositiveAndBelow (id, (int) processorDataCount))
        return false;

    const bool monoInput = mainInputIsMono;
    const int32_t mode = eqDsp.modeInUse();
    const Answering answering = ! monoInput && mode == channelStereo     ? Answering::stereo
                              : ! monoInput && mode == channelDualMono ? Answering::bothMono
                                                                       : Answering::mono1;

    auto& stereo = eqDsp.stereoEngine();
    auto& mono1 = eqDsp.mono1();
    auto& mono2 = eqDsp.mono2();
    // For a dual mono answer this is mono #1's analyser, whose grids then stand for both channels;
    // mono #2's spectrum is averaged in further down.
    const auto& analyser = answering == Answering::stereo ? stereo.analyser : mono1.analyser;
    // The id is used as an index here, so the range check has to stay ahead of this line.
    auto& number = answers.numbers[(size_t) id];

    // Copies a list of values into the answer.
    const auto copyValues = [&answers, id] (const std::vector<double>& list)
    {
        double* out = answers.values (id, list.size());

        if (out != nullptr)
            std::copy (list.begin(), list.end(), out);

        return out != nullptr;
    };

    // Point-wise mean of the first n values of out and other.
    const auto averageInto = [] (double* out, const double* other, size_t n)
    {
        // The mean is taken of the values as they are, so decibels are averaged as decibels: -20
        // and -10 give -15, not the level of the mean power.
        for (size_t i = 0; i < n; ++i)
            out[i] = 0.5 * (out[i] + other[i]);
    };

    switch (id)
    {
        case mainInputIsMonoData: number = mainInputIsMono ? 1.0 : 0.0; return true;
        case lastBlockBypassedData: number = lastBlockBypassed ? 1.0 : 0.0; return true;
        case analyserModeData: number = analyserMode; return true;
        case learningActiveData: number = learningActive ? 1.0 : 0.0; return true;
        case outputPeakData: number = outputPeak; return true;

        case displayGridFrequenciesData:
            return copyValues (analyser.getDisplayFrequencies());

        case learnGridFrequenciesData:
        {
            const auto& learn = analyser.getLearnFrequencies();
            // An empty learn grid, or one just as long as the display grid, is answered with the
            // display grid.
            const bool usable = ! learn.empty() && learn.size() != analyser.getDisplayFrequencies().size();
            return copyValues (usable ? learn : analyser.getDisplayFrequencies());
        }

        case displaySpectrumData:
        case learnedSpectrumData:
        {
            const bool display = id == displaySpectrumData;
            const size_t n = display ? analyser.getDisplayFrequencies().size() : analyser.getLearnFrequencies().size();
            double* out = answers.values (id, n);

            // The scratch room is checked before anything is read, so that the resize for mono #2
            // stays within the reserved capacity and does not allocate.
            if (out == nullptr || n > answers.scratch.capacity())
                return false;

            const auto read = [display] (const SpectrumAnalyser& a, double* into)
            {
                if (display)
                    a.getDisplaySpectrumDb (into);
                else
                    a.getLearnedSpectrum (into);
            };

            read (analyser, out);

            if (answering == Answering::bothMono)
            {
                // The length is that of mono #1's grid, yet mono #2 writes here: both analysers
                // must keep grids of equal length.
                answers.scratch.resize (n);
                read (mono2.analyser, answers.scratch.data());
                averageInto (out, answers.scratch.data(), n);
            }

            return true;
        }

        case responseCurvesData:
        case learnGridCurveData:
        {
            const bool curves = id == responseCurvesData;
            const auto flagOf = [curves] (auto& engine) -> std::atomic<bool>& { return curves ? engine.responseCurvesOutOfDate : engine.learnCurveOutOfDate; };

            bool outOfDate = false;

            if (answering == Answering::stereo)
            {
                outOfDate = takeFlag (flagOf (stereo));
            }
            else
            {
                if (answering == Answering::bothMono)
                    takeFlag (flagOf (mono2));

                // Mono #1's flag decides for the pair. Code that alters a curve of mono #2 alone
                // must raise mono #1's flag too, or this query goes on answering false.
                outOfDate = takeFlag (flagOf (mono1));
            }

            if (! outOfDate)
                return false;

            // Brought up to date before the curves are read below, and only once a flag was found
            // raised, so a client that polls without changes does not pay for it.
            eqDsp.updateDisplayResponse();

            // The response curves always come as 512 pairs, zeros beyond the curve grid.
            const size_t width = curves ? 2 : 1;
            // Counted in points, not values: a response curve point takes two doubles, so 512
            // pairs need 1024, while a learn grid point takes one.
            const size_t capacity = curves ? curvePairs : mono1.curves.learnGrid.size();
            double* out = answers.values (id, width * capacity);

            if (out == nullptr || width * capacity > answers.scratch.capacity())
                return false;

            std::fill (out, out + width * capacity, 0.0);

            const auto evaluate = [curves, capacity] (auto& engine, double* into)
            {
                return curves ? engine.getResponseCurves (into, capacity) : engine.getMagnitudeCurveDb (into, capacity);
            };

            if (answering == Answering::stereo)
            {
                evaluate (stereo, out);
            }
            else
            {
                const size_t n = evaluate (mono1, out);

                if (answering == Answering::bothMono)
                {
                    answers.scratch.resize (width * capacity);
                    evaluate (mono2, answers.scratch.data());
                    // Only the points mono #1 wrote are averaged: 300 pairs make 600 values. The
                    // scratch is not cleared first, so going further would mix old values into the
                    // zeros behind the curve.
                    averageInto (out, answers.scratch.data(), width * n);
                }
            }

            return true;
        }

        case outputSaturationMeterData:
        case eqSaturationMeterData:
        {
            const bool outputStage = id == outputSaturationMeterData;
            double value = answering == Answering::stereo     ? meterOf (stereo, outputStage)
                         : answering == Answering::bothMono ? 0.5 * (meterOf (mono1, outputStage) + meterOf (mono2, outputStage))
                                                             : meterOf (mono1, outputStage);

            // The comparison is also false for NaN, which therefore becomes 0 like a negative
            // value; 1.3 becomes 1.
            number = value > 0.0 ? std::min (value, 1.0) : 0.0;
            return true;
        }

        case learnAccumulatorData:
        {
            // Dual mono channels are laid end to end here, not averaged: two accumulators of 1025
            // bins make 2050 values, mono #1's first.
            const size_t n = answering == Answering::stereo     ? stereo.learnAccumulator.size()
                           : answering == Answering::bothMono ? mono1.learnAccumulator.size() + mono2.learnAccumulator.size()
                                                               : mono1.learnAccumulator.size();
            double* out = answers.values (id, n);

            if (out == nullptr)
                return false;

            if (answering == Answering::stereo)
                return stereo.getAccumulatedSpectrum (out, n) == n;

            const size_t first = mono1.getAccumulatedSpectrum (out, n);

            // Mono #2 continues right where mono #1 stopped writing, with what is left of the
            // room.
            if (answering == Answering::bothMono)
                mono2.getAccumulatedSpectrum (out + first, n - first);

            return true;
        }

        case expressionErrorData:
        {
            if (answering == Answering::stereo)
            {
                answers.error = stereo.takeExpressionErrorRecord();
            }
            else
            {
                if (answering == Answering::bothMono)
                    mono2.takeExpressionErrorRecord(); // reported once, by mono #1

                answers.error = mono1.takeExpressionErrorRecord();
            }

            return ! answers.error.isEmpty();
        }

        default:
            return false;
    }
}

//==============================================================================
void SarnivoTemplateAudioProcessor::setData (int id, const juce::var& value)
{

    // Only the learning and curve frequency commands read the value; the others accept an empty
    // one, as parameterChanged sends. Unknown ids are ignored.
    switch (id)
    {
        case resetAnalysisCommand:
            eqDsp.forEachEngine ([] (auto& engine) { engine.analyser.reset(); });
            eqDsp.forEachEngine ([] (auto& engine)
            {
                std::fill (engine.learnAccumulator.begin(), engine.learnAccumulator.end(), 0.0f);
                engine.accumulatedFrames = 0;
            });
            break;

        case learningCommand:
            learningActive = (bool) value;
            break;

        case responseCurvesOutOfDateCommand:
            // Raised beyond the engines answering now, so the curves are also sent anew if the
            // mode changes before the next query.
            eqDsp.forEachEngine ([] (auto& engine) { engine.responseCurvesOutOfDate = true; });
            break;

        case learnGridCurveOutOfDateCommand:
            eqDsp.forEachEngine ([] (auto& engine) { engine.learnCurveOutOfDate = true; });
            break;

        case curveFrequenciesCommand:
        {
            const auto* frequencies = value.getArray();

            // A value that is no array leaves the earlier request standing, whereas an empty array
            // is a valid request and clears the list.
            if (frequencies == nullptr)
                break;

            // Entries past the maximum are dropped from the end.
            const size_t n = std::min ((size_t) frequencies->size(), EngineCurves::maxRequestedFrequencies);
            auto& kept = engineExtras.requestedFrequencies;
            kept.resize (n);

            for (size_t i = 0; i < n; ++i)
                kept[i] = (double) frequencies->getReference ((int) i);

            const auto request = [frequencies, n] (auto& engine)
            {
                auto& list = engine.curves.requestedFrequencies;
                list.resize (n);

                for (size_t i = 0; i < n; ++i)
                    list[i] = (double) frequencies->getReference ((int) i);

                // Built per engine rather than once and copied, because the grid depends on the
                // engine's own processing rate.
                engine.curves.requestedGrid.build (list, engine.getProcessingRate());
            };

            eqDsp.forEachEngine (request);
            // Spare engines get the list too, so one taken into use later has the same
            // frequencies.
            eqDsp.forEachSpareEngine (request);
            break;
        }

        case resetOutputPeakCommand:
            outputPeak = 0.0;
            break;

        case newDualMonoSeedCommand:
            drawDualMonoSeed();
            // The marks follow the draw because calibratedPair reads the seed while bands and
            // filters are applied: in dual mono their settings change only once the parameters are
            // applied again.
            markAllParametersChanged (Parameter::engineChange);
            break;

        default:
            break;
    }
}
