/*
 * Fits a skirt, a straight middle and another skirt to a measured curve, then writes the corners
 * found as filter settings. estimateHpLpSettings drops the silent top end, puts the points on a
 * log10 axis and starts from a flat line at their mean level; descendSteepest then varies that
 * model through makeMove and judges it by costOf. renderHpLpAttributes takes the widened corners,
 * moves them further out, limits them and writes the attributes of each side.
 */
#include "analysis/HpLpEstimate.h"

#include "analysis/SteepestDescent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double log10Of2 = 0.3010299956639812;

// Corners are log10 of Hz. The highest lower corner stays below the lowest upper one, so the
// search never makes lpX - hpX zero in levelAt.
constexpr double hpLowest = 1.0;                 // 10 Hz
constexpr double hpHighest = 2.5440680443502757; // 350 Hz
constexpr double lpLowest = 3.9030899869919438;  // 8 kHz
constexpr double lpHighest = 4.6020599913279625; // 40 kHz
constexpr double cornerStep = 0.046875;          // 3/64 of a decade
constexpr double levelStep = 0.25;               // dB
constexpr int maxPasses = 1000;

/** Points at or below this level at the top end are an empty tail, not a skirt. */
constexpr double silentLevel = -60.0;

struct CornerModel
{
    double hpX = 1.3010299956639813; // 20 Hz
    double lpX = 4.301029995663981;  // 20 kHz
    double levelHp = 0.0;
    double levelLp = 0.0;
    int hpClass = 1;
    int lpClass = 1;

    // The three pieces meet at the corners, so the curve has no jumps. One octave (0.30103) below
    // hpX, class 1 gives levelHp - 18 dB.
    double levelAt (double x) const noexcept
    {
        if (x < hpX)
            return levelHp + (x - hpX) / log10Of2 * HpLpEstimate::lowerSkirtSlope (hpClass);

        if (x > lpX)
            return levelLp - (x - lpX) / log10Of2 * HpLpEstimate::upperSkirtSlope (lpClass);

        return levelHp + (x - hpX) / (lpX - hpX) * (levelLp - levelHp);
    }
};

// Holds the logarithm ready, so that costOf need not recompute it for every model tried.
struct LogPoint
{
    double x, level;
};

double costOf (const CornerModel& m, const std::vector<LogPoint>& points) noexcept
{
    double sum = 0.0;

    for (const auto& p : points)
    {
        const double e = m.levelAt (p.x) - p.level;
        sum += e * e;
    }

    return sum;
}

/** The neighbour of s that move k (0 ... 11) makes, or false when that move does not apply. */
bool makeMove (const CornerModel& s, int k, CornerModel& out) noexcept
{
    // out is overwritten even when the move is refused, so it means something only after true.
    out = s;

    switch (k)
    {
        case 0: out.levelHp += levelStep; return true;
        case 1: out.levelHp -= levelStep; return true;
        // The exact comparison works because std::min stores the limit itself: from 2.52 a step
        // lands on hpHighest, and the next such move is refused.
        case 2: out.hpX = std::min (s.hpX + cornerStep, hpHighest); return s.hpX != hpHighest;
        case 3: out.hpX = std::max (s.hpX - cornerStep, hpLowest); return s.hpX != hpLowest;
        // Refusing the step up from 1 and the step down from 0 keeps the class at 0 or 1.
        case 4: out.hpClass = s.hpClass + 1; return s.hpClass != 1;
        case 5: out.hpClass = s.hpClass - 1; return s.hpClass != 0;
        case 6: out.levelLp += levelStep; return true;
        case 7: out.levelLp -= levelStep; return true;
        case 8: out.lpX = std::min (s.lpX + cornerStep, lpHighest); return s.lpX != lpHighest;
        case 9: out.lpX = std::max (s.lpX - cornerStep, lpLowest); return s.lpX != lpLowest;
        case 10: out.lpClass = s.lpClass + 1; return s.lpClass != 1;
        case 11: out.lpClass = s.lpClass - 1; return s.lpClass != 0;
        default: return false;
    }
}
} // namespace

HpLpEstimate estimateHpLpSettings (const std::vector<CurvePoint>& points, bool widen)
{
    size_t used = points.size();

    // Trims from the top only: of the levels -20, -70, -30, -65 the last is dropped, while the -70
    // stays in the fit.
    while (used > 0 && points[used - 1].level <= silentLevel)
        --used;

    // Leaves before the mean would be divided by zero.
    if (used == 0)
        return {};

    std::vector<LogPoint> fitted;
    fitted.reserve (used);
    double mean = 0.0;

    for (size_t i = 0; i < used; ++i)
    {
        fitted.push_back ({ std::log10 (points[i].frequency), points[i].level });
        mean += points[i].level;
    }

    mean /= (double) used;

    CornerModel current;
    current.levelHp = current.levelLp = mean;
    double best = costOf (current, fitted);

    // Twelve moves: level, corner and class of each side, up and down.
    descendSteepest (current, best, 12, maxPasses, makeMove, [&fitted] (const CornerModel& m) { return costOf (m, fitted); });

    if (widen)
    {
        // At 18 dB per octave 3 dB is a sixth of an octave, so 20 Hz becomes about 17.8 Hz. The
        // result may leave the search range.
        current.hpX -= 3.0 * log10Of2 / HpLpEstimate::lowerSkirtSlope (current.hpClass);
        current.lpX += 3.0 * log10Of2 / HpLpEstimate::upperSkirtSlope (current.lpClass);
    }

    HpLpEstimate result;
    result.hpFrequency = std::pow (10.0, current.hpX);
    result.hpClass = current.hpClass;
    result.lpFrequency = std::pow (10.0, current.lpX);
    result.lpClass = current.lpClass;
    return result;
}

juce::String renderHpLpAttributes (const std::vector<CurvePoint>& points, const OperationTargets& targets)
{
    const auto estimate = estimateHpLpSettings (points, true);

    // One octave further out on each side.
    const double hpFrequency = std::max (estimate.hpFrequency * 0.5, 10.0);
    // The limit often decides: a steep corner fitted at 20 kHz widens to about 22.4 kHz, doubles
    // to 44.9 kHz and is written as 40 kHz.
    const double lpFrequency = std::min (estimate.lpFrequency * 2.0, 40000.0);

    OperationResultWriter result;

    // An untargeted side is only switched off: its mode and frequency keep their values.
    auto addSide = [&result] (const juce::String& filter, bool targeted, const char* mode, double frequency)
    {
        result.addBypass (filter + "BypassParam", ! targeted);

        if (targeted)
        {
            result.addText (filter + "ModeParam", mode);
            result.addNumber (filter + "FreqParam", frequency);
        }
    };

    addSide ("hp", targets[operationTargetHP], estimate.hpClass == 0 ? "Bump" : "Normal", hpFrequency);
    addSide ("lp", targets[operationTargetLP], estimate.lpClass == 0 ? "Smooth" : "Steep", lpFrequency);
    return result.toString();
}
