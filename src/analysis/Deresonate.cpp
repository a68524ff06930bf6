/*
 * Turns a level curve into EQ settings in one pass without kept state. The curve's turning points
 * become candidates with a prominence and a Q, sorted strongest first, and each is offered in turn
 * to three overlapping frequency windows. The picks then fix the gains, the deepest cut's gain and
 * Q choose one bell model for the whole EQ, and that model decides the middle band's shape. The
 * order matters: each stage reads what the one before has settled.
 */
#include "analysis/Deresonate.h"

#include "dsp/design/EQFilterNetwork.h"

#include <algorithm>
#include <cmath>

namespace
{
/** One band of the search: where its cut goes (log10 of Hz), how deep (the prominence, later the
    gain in dB) and how wide; a band takes at most one candidate. */
struct BandPick
{
    double x;
    double value;
    double q;
    bool taken;
};

// The index of a band is also its target number in isTargeted, and index 1 is the one that may get
// the narrow shape, so the order of the rows must stay.
struct DeresonateBand
{
    const char* prefix;
    double lowestX, highestX, centreX; // the band's window and its middle, log10 of Hz
    double initialX;                   // where an untaken band stays
};

const DeresonateBand bands[3] = {
    { "lowBand", 1.4771212547196624, 3.0, 2.2385606273598313, 1.9294189257142926 },               // 30 Hz - 1 kHz, 85 Hz
    { "midBand", 2.0, 4.0, 3.0, 3.3979400086720375 },                                            // 100 Hz - 10 kHz, 2.5 kHz
    { "highBand", 2.6989700043360187, 4.6020599913279625, 3.6505149978319906, 4.0 } };           // 500 Hz - 40 kHz, 10 kHz

constexpr double sqrt2 = 1.4142135623730951;

// The cap on Q stops a very narrow but low peak from winning: 3 dB at Q 12 weighs 18, as at Q 6,
// and loses to 10 dB at Q 2, which weighs 20.
double weightedProminence (const ResonanceCandidate& c) noexcept
{
    return std::min (c.q, 6.0) * c.prominence;
}

std::vector<ResonanceCandidate> findCandidates (int operation, const std::vector<CurvePoint>& points)
{
    const size_t n = points.size();
    std::vector<int> turning;

    // Only a strict change of slope sign counts; two equal neighbouring levels give a product of 0
    // and no turning point. Writing i + 1 < n keeps an empty curve from wrapping the unsigned
    // size.
    for (size_t i = 1; i + 1 < n; ++i)
        if ((points[i].level - points[i - 1].level) * (points[i + 1].level - points[i].level) < 0.0)
            turning.push_back ((int) i);

    std::vector<ResonanceCandidate> candidates;
    const size_t m = turning.size();

    auto level = [&] (size_t k) { return points[(size_t) turning[k]].level; };
    auto frequency = [&] (size_t k) { return points[(size_t) turning[k]].frequency; };

    if (m == 1)
    {
        double mean = 0.0;

        for (const auto& p : points)
            mean += p.level;

        // A lone turning point has no neighbours to measure against, so the mean of the whole
        // curve is its base and its Q is fixed at 1.
        candidates.push_back ({ turning[0], level (0) - mean / (double) n, 1.0 });
    }
    else if (m >= 2)
    {
        for (size_t k = 0; k < m; ++k)
        {
            const double v = level (k);
            // The first and last turning points have one neighbour, used for both sides, so their
            // base is that neighbour's level in either operation.
            const double prev = k == 0 ? level (1) : level (k - 1);
            const double next = k + 1 == m ? level (k - 1) : level (k + 1);
            const double middle = (prev + next) / 2.0;
            // For a 6 dB peak between turning points at 0 and 4 dB the base is 2 and the
            // prominence 4; by reference the base is 0 and the prominence 6.
            double base = middle;

            // By reference a peak counts from its lower side, a dip from its higher side.
            if (operation == smartOperationDeresonateByReference)
                base = v >= middle ? std::min (prev, next) : std::max (prev, next);

            const double f = frequency (k);
            // Q is the frequency over the distance between the midpoints to both neighbours: 1000
            // Hz between 800 and 1400 Hz spans 900 to 1200, so Q is 3.33. An end point doubles its
            // one half-width instead.
            double q;

            if (k == 0)
                q = f / (2.0 * ((f + frequency (1)) / 2.0 - f));
            else if (k + 1 == m)
                q = f / (2.0 * (f - (f + frequency (k - 1)) / 2.0));
            else
                q = f / ((f + frequency (k + 1)) / 2.0 - (f + frequency (k - 1)) / 2.0);

            candidates.push_back ({ turning[k], v - base, q });
        }
    }

    // Resonances only, not dips.
    candidates.erase (std::remove_if (candidates.begin(),
                                      candidates.end(),
                                      [] (const ResonanceCandidate& c) { return ! (c.prominence > 0.0); }),
                      candidates.end());

    // Stable, so candidates of equal weight stay in curve order and the result is repeatable.
    std::stable_sort (candidates.begin(), candidates.end(), ResonanceCandidate::byWeightedProminence);
    return candidates;
}
} // namespace

bool ResonanceCandidate::byWeightedProminence (const ResonanceCandidate& a, const ResonanceCandidate& b) noexcept
{
    return weightedProminence (a) > weightedProminence (b);
}

juce::String deresonate (int operation, const std::vector<CurvePoint>& points, const OperationParams& params)
{
    if (points.size() < 2)
        return {};

    const double lowest = params.lowestFrequency();
    const double highest = params.highestFrequency();
    const double amount = params.amount();

    BandPick picks[3];
    bool enabled[3];
    int enabledCount = 0;

    for (int b = 0; b < 3; ++b)
    {
        // A targeted band that finds no candidate keeps these values and is written as a 0 dB bell
        // at its initial frequency.
        picks[b] = { bands[b].initialX, 0.0, 1.0, false };
        enabled[b] = params.isTargeted (b);
        enabledCount += enabled[b] ? 1 : 0;
    }

    // Each candidate, strongest first, goes to the nearest free band whose window holds it;
    // among equally near bands the lower one.
    int takenCount = 0;

    for (const auto& candidate : findCandidates (operation, points))
    {
        if (takenCount >= enabledCount)
            break;

        const double f = points[(size_t) candidate.index].frequency;

        if (f < lowest || f > highest)
            continue;

        const double x = std::log10 (f);
        int chosen = -1;
        double nearest = 0.0;

        // Nearness is measured in log frequency: 700 Hz (x = 2.845) lies 0.607, 0.155 and 0.805
        // from the three centres, so it goes to the middle band, or to the low one if the middle
        // is taken.
        for (int b = 0; b < 3; ++b)
        {
            if (! enabled[b] || picks[b].taken || x < bands[b].lowestX || x > bands[b].highestX)
                continue;

            const double distance = std::abs (bands[b].centreX - x);

            if (chosen < 0 || distance < nearest)
            {
                chosen = b;
                nearest = distance;
            }
        }

        if (chosen < 0)
            continue;

        picks[chosen] = { x, candidate.prominence, candidate.q, true };
        ++takenCount;
    }

    double gains[3] = {};

    // Prominences are positive, so a positive amount gives cuts: 8 dB at an amount of 0.5 becomes
    // -4 dB.
    for (int b = 0; b < 3; ++b)
        if (enabled[b])
            gains[b] = std::clamp (-(picks[b].value) * amount, -18.0, 18.0);

    // The model whose bell width at the strongest cut's gain is nearest to that cut's width.
    int strongest = -1;
    // Starting at 1 dB means that gains of 1 dB or less never choose the model, and the default
    // below stands.
    double strongestGain = 1.0;

    for (int b = 0; b < 3; ++b)
    {
        if (enabled[b] && std::abs (gains[b]) > strongestGain)
        {
            strongest = b;
            strongestGain = std::abs (gains[b]);
        }
    }

    int model = eqModelJapanese;

    if (strongest >= 0)
    {
        const double g = std::pow (10.0, gains[strongest] / 20.0);
        const double inverseQ = 1.0 / picks[strongest].q;
        double nearest = 0.0;

        // Widths are compared as 1 / Q, which is proportional to bandwidth. The loop needs the
        // model constants to be consecutive; the first one seeds the nearest distance.
        for (int m = eqModelAmerican; m <= eqModelJapanese; ++m)
        {
            const double distance = std::abs (1.0 / EQFilterNetwork<double>::bellQ (m, g) - inverseQ);

            if (m == eqModelAmerican || distance < nearest)
            {
                model = m;
                nearest = distance;
            }
        }
    }

    bool narrowMid = false;

    // The narrow bell is taken as having sqrt2 times the model's Q. With a bell Q of 1 and a
    // wanted Q of 1.5, the inverse widths 0.707 and 1 are compared with 0.667, and the narrow one
    // wins.
    if (enabled[1])
    {
        const double q = EQFilterNetwork<double>::bellQ (model, std::pow (10.0, gains[1] / 20.0));
        const double inverseQ = 1.0 / picks[1].q;
        narrowMid = std::abs (1.0 / (q * sqrt2) - inverseQ) < std::abs (1.0 / q - inverseQ);
    }

    OperationResultWriter result;

    for (int b = 0; b < 3; ++b)
    {
        const juce::String prefix (bands[b].prefix);

        if (! enabled[b])
        {
            result.addBypass (prefix + "BypassParam", true);
            continue;
        }

        result.addBypass (prefix + "BypassParam", false);
        result.addNumber (prefix + "GainParam", gains[b]);
        result.addNumber (prefix + "FreqParam", std::pow (10.0, picks[b].x));
        result.addText (prefix + "ShapeParam", b == 1 && narrowMid ? "Narrow Bell" : "Bell");
    }

    result.addBypass ("tiltBypassParam", true);
    result.addText ("eqModelParam", getEqModelName (model));
    result.addText ("autoGainParam", "On");
    result.addNumber ("outGainParam", 0.0);
    return result.toString();
}
