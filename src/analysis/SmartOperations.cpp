/*
 * Builds the curves of one request, looks its result up in the cache and, on a miss, works the
 * text out and stores it. runSmartOperation drives this: makeOperationCurves supplies points and
 * records, computeOperationResult picks the algorithm by operation id, and the records also go
 * into the cache key. The matching path is the longest: makeMatchReferenceTarget derives a
 * correction curve, the equaliser fit turns it into an element's text, and filter attributes are
 * spliced in before the closing. Turning the text into XML is a separate step, left to the caller
 * through parseOperationResult.
 */
#include "analysis/SmartOperations.h"

#include "analysis/Deresonate.h"
#include "analysis/HpLpEstimate.h"
#include "analysis/MatchReferenceFit.h"
#include "core/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <mutex>

OperationInputs::OperationInputs()
{
    const auto& grid = LearnGrid::shared();

    for (int i = 0; i < LearnGrid::numPoints; ++i)
        learnFrequencies[(size_t) i] = grid.getFrequency (i);
}

OperationCurves makeOperationCurves (int operation, const OperationInputs& inputs)
{
    OperationCurves curves;
    curves.referenceIsFlatDefault = inputs.referenceIsFlatDefault;

    if (operation == smartOperationDeresonate && ! inputs.fineInput.empty())
    {
        const auto& fine = inputs.fineInput;
        curves.points.reserve (fine.size());
        curves.records.reserve (fine.size());

        for (size_t i = 0; i < fine.size(); ++i)
        {
            const double f = fine.getFrequency (i, inputs.sampleRate);
            curves.points.push_back ({ f, fine.levels[i] });
            // This path reads no reference, so a constant 0 fills the field.
            curves.records.push_back ({ f, fine.levels[i], 0.0 });
        }

        return curves;
    }

    const bool onReference = operation == smartOperationDeresonateByReference;

    for (size_t i = 0; i < inputs.learnFrequencies.size(); ++i)
    {
        const double f = inputs.learnFrequencies[i];
        const double learned = inputs.learnedInput.levels[i];
        const double reference = inputs.reference.levels[i];
        curves.points.push_back ({ f, onReference ? reference : learned });
        // Both curves are recorded whichever one the operation works on, so a change in either
        // gives a different cache key.
        curves.records.push_back ({ f, learned, reference });
    }

    return curves;
}

std::vector<CurvePoint> makeMatchReferenceTarget (const OperationParams& params, const OperationCurves& curves)
{
    const double lowest = params.lowestFrequency();
    const double highest = params.highestFrequency();
    const auto& records = curves.records;

    std::vector<CurvePoint> learned;

    for (const auto& r : records)
        learned.push_back ({ r.frequency, r.learned });

    // The corners are estimated from the learned levels as recorded, before the flat-default
    // rewrite below, so the raised top end cannot shift them.
    const auto corners = estimateHpLpSettings (learned, false);
    const double hpF = corners.hpFrequency, lpF = corners.lpFrequency;
    auto inPassBand = [=] (double f) { return hpF <= f && f <= lpF; };

    // Against the flat default, a learned input that falls away above its upper corner is taken
    // as rising 6 dB per octave from the last point at the corner.
    auto working = records;

    if (curves.referenceIsFlatDefault)
    {
        // These starting values hold if no point lies at or below the corner; a frequency of 1
        // keeps the division below defined.
        double lastFrequency = 1.0, lastLevel = 0.0;

        for (auto& r : working)
        {
            if (r.frequency <= lpF)
            {
                lastFrequency = r.frequency;
                lastLevel = r.learned;
            }
            else
            {
                // With the last point at 10000 Hz and -20 dB, the point at 20000 Hz becomes -20 +
                // 6 * log2 (2) = -14 dB. This relies on the records rising in frequency.
                r.learned = lastLevel + 6.0 * std::log2 (r.frequency / lastFrequency);
            }
        }
    }

    double meanL = 0.0, meanR = 0.0;
    int count = 0;

    for (const auto& r : working)
    {
        if (inPassBand (r.frequency))
        {
            meanL += r.learned;
            meanR += r.reference;
            ++count;
        }
    }

    // With no point in the pass band both means stay 0 and the raw levels are compared.
    if (count > 0)
    {
        meanL /= count;
        meanR /= count;
    }

    std::vector<CurvePoint> target;

    // A reference of -30 dB around a mean of -40 and a learned level of -50 around a mean of -44
    // give 10 - (-6) = +16 dB.
    for (const auto& r : working)
        target.push_back ({ r.frequency, (r.reference - meanR) - (r.learned - meanL) });

    // Beyond the outermost plausible points of the range (within 18 dB of the mean correction)
    // the correction is held level.
    double meanD = 0.0;
    // Both curves were centred over these same points, so this mean comes out at about zero, apart
    // from rounding.
    count = 0;

    for (const auto& p : target)
    {
        if (inPassBand (p.frequency))
        {
            meanD += p.level;
            ++count;
        }
    }

    if (count > 0)
    {
        meanD /= count;
        auto plausible = [meanD] (const CurvePoint& p) { return std::abs (p.level - meanD) < 18.0; };

        // Walks up to the first plausible point inside the range and copies its level down over
        // everything before it. With a mean of 0, levels of 25, 20 and 12 dB become 12, 12 and 12.
        // If no point qualifies, the curve stays as it is.
        for (size_t i = 0; i < target.size(); ++i)
        {
            if (target[i].frequency >= lowest && plausible (target[i]))
            {
                for (size_t j = 0; j < i; ++j)
                    target[j].level = target[i].level;

                break;
            }
        }

        // The same from the top downwards; testing before decrementing lets the unsigned index
        // reach 0 without wrapping.
        for (size_t i = target.size(); i-- > 0;)
        {
            if (target[i].frequency <= highest && plausible (target[i]))
            {
                for (size_t j = i + 1; j < target.size(); ++j)
                    target[j].level = target[i].level;

                break;
            }
        }
    }

    // The cut comes last because the means above also use pass-band points outside the chosen
    // range.
    target.erase (std::remove_if (target.begin(),
                                  target.end(),
                                  [=] (const CurvePoint& p) { return p.frequency < lowest || p.frequency > highest; }),
                  target.end());

    return target;
}

juce::String matchReference (const OperationParams& params, const OperationCurves& curves)
{
    const auto targets = params.targets();
    const auto& records = curves.records;
    const auto target = makeMatchReferenceTarget (params, curves);
    const auto fitText = fitEqToReference (params.amount(), target, records, params.matchLoudness(), targets);

    // Without a fit there is no element at all, rather than a text that does not parse.
    if (fitText.length() <= 2)
        return {};

    // Takes off the closing "/>" so that the filter attributes can join the same element. No space
    // is added at the join, so the fit text has to leave one before its closing.
    auto text = fitText.dropLastCharacters (2);

    if (targets[operationTargetHP] || targets[operationTargetLP])
    {
        std::vector<CurvePoint> reference;

        for (const auto& r : records)
            reference.push_back ({ r.frequency, r.reference });

        // Keeps just the attributes of the rendered filter element: what precedes the first space,
        // its name included, and the closing "/>" are dropped.
        text << renderHpLpAttributes (reference, targets).fromFirstOccurrenceOf (" ", false, false).dropLastCharacters (2);
    }
    else
    {
        text << "hpBypassParam=\"On\" lpBypassParam=\"On\" ";
    }

    return text + "/>";
}

juce::String computeOperationResult (int operation, const OperationParams& params, const OperationCurves& curves)
{
    switch (operation)
    {
        case smartOperationMatchReference:
            return matchReference (params, curves);

        case smartOperationDeresonate:
        case smartOperationDeresonateByReference:
            return deresonate (operation, curves.points, params);

        case smartOperationAutoHpLp:
            return renderHpLpAttributes (curves.points, params.targets());

        default:
            return {};
    }
}

juce::String runSmartOperation (int operation,
                                const OperationParams& params,
                                const OperationInputs& inputs,
                                OperationResultCache& cache,
                                RecursiveMutex* cacheGuard)
{
    auto curves = makeOperationCurves (operation, inputs);
    const OperationCacheKey key { operation, params, curves.records };
    juce::String text;

    // Without a mutex this returns an empty lock that holds nothing, so both cache accesses below
    // read the same either way.
    const auto guardCache = [cacheGuard]
    {
        return cacheGuard != nullptr ? std::unique_lock<RecursiveMutex> (*cacheGuard) : std::unique_lock<RecursiveMutex>();
    };

    {
        // The inner block releases the lock before the computation starts.
        const auto guarded = guardCache();

        if (cache.findOrReserve (key, text))
            return text;
    }

    text = computeOperationResult (operation, params, curves);

    // The cache may have changed since the lookup, for instance by being cleared, so the store
    // uses the full key again.
    const auto guarded = guardCache();
    cache.store (key, text);
    return text;
}

std::unique_ptr<juce::XmlElement> parseOperationResult (const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;

    return SafeXml::parse (text, SafeXml::maxSmallDocumentBytes);
}
