#include "dsp/design/CalibrationCurves.h"

#include <cmath>

namespace
{
//==================================================================================================
// The step lists.

const std::vector<double> gainSteps { -15.0, -12.0, -6.0, -3.0, 0.0, 3.0, 6.0, 12.0, 15.0 };
const std::vector<double> lowFrequencySteps { 50.0, 100.0, 200.0, 300.0, 450.0 };
const std::vector<double> midFrequencySteps { 1500.0, 3000.0, 4500.0, 6000.0, 7000.0, 21000.0 };
const std::vector<double> highFrequencySteps { 5000.0, 8000.0, 10000.0, 14000.0, 16000.0 };
const std::vector<double> highPassSteps { 20.0, 70.0, 120.0, 200.0, 350.0 };
const std::vector<double> lowPassSteps { 3000.0, 3500.0, 5000.0, 8000.0, 12000.0 };

/** One set as measured: its step list, its number of curves, the lowest and highest value any of
    its curves takes at each step, and its first curve. */
struct MeasuredSet
{
    const std::vector<double>* steps;
    int curveCount;
    std::vector<double> lowest, highest, firstCurve;
};

//==================================================================================================
// The curves of each set.
//
// The first curve of every set is kept exactly as measured, and so are the lowest and highest
// value the set's curves take at each step. The other curves are made by one fixed rule, the same
// for every set, that places them evenly between those bounds in a different order at each step:
//
//     with m = (number of curves) - 1, generated curve j = 0 ... m - 1 (the set's curve j + 1)
//     takes at step k the level
//         L(j, k) = (7 j + 3 k) mod m,   t = L / (m - 1),
//         value   = (1 - t) x lowest(k) + t x highest(k).
//
// 7 is prime to every m of the product (10, 11, 12, 15, 16, 18), so at each step the generated
// curves take every level 0 ... m - 1 exactly once: the lowest and highest values are reached
// exactly and the rest lie evenly between them; the 3 k shifts the order from step to step, so
// the curves differ in shape, not only in scale. Both bounds rise from step to step, so every
// curve rises too; where two neighbouring steps' ranges overlap (the high-pass set's first two),
// the rule never pairs a level near the top at the first step with the bottom level at the next
// (tests check that every curve is strictly increasing and inside its ranges).

const std::array<MeasuredSet, calibrationSetCount>& measuredSets()
{
    static const std::array<MeasuredSet, calibrationSetCount> sets { {
        { &gainSteps, 12,
          { -15.206299, -12.939778, -5.816804, -3.147552, -0.100736, 0.653513, 3.340508, 11.628944, 14.96842 },
          { -14.434289, -11.037683, -3.637657, -1.868144, 0.061803, 1.604507, 4.569249, 13.622344, 15.581123 },
          { -14.77449, -11.373313, -3.637657, -1.868144, 0.00353, 1.375628, 4.006136, 11.846645, 15.221545 } },
        { &lowFrequencySteps, 12,
          { 105.0, 135.0, 355.0, 465.0, 755.0 },
          { 125.0, 165.0, 395.0, 505.0, 795.0 },
          { 115.0, 145.0, 385.0, 505.0, 785.0 } },
        { &gainSteps, 11,
          { -21.037227, -18.369223, -8.596283, -5.472868, -0.01321, 3.08988, 7.801841, 17.692702, 21.204302 },
          { -20.338065, -17.053714, -7.82631, -3.954936, 0.069911, 4.351532, 9.074312, 19.398367, 22.102411 },
          { -20.722531, -17.69287, -8.287098, -4.36966, 0.018969, 3.391554, 8.181823, 18.131165, 21.644603 } },
        { &midFrequencySteps, 19,
          { 1040.0, 3030.0, 3910.0, 4570.0, 6130.0, 17650.0 },
          { 1420.0, 3330.0, 4230.0, 4890.0, 6430.0, 19450.0 },
          { 1040.0, 3150.0, 3970.0, 4710.0, 6390.0, 18220.0 } },
        { &gainSteps, 12,
          { -18.175929, -14.675385, -4.771235, -2.336596, -0.01507, 1.112248, 3.661961, 12.169394, 18.287549 },
          { -17.863289, -12.594491, -3.880319, -1.510828, 0.014806, 1.852657, 4.154003, 14.477405, 18.669365 },
          { -17.973844, -14.675385, -4.771235, -2.279234, -0.01507, 1.384224, 3.802817, 12.753135, 18.669365 } },
        { &highFrequencySteps, 13,
          { 1375.0, 3535.0, 4785.0, 5495.0, 6885.0 },
          { 1645.0, 3935.0, 5115.0, 5865.0, 7125.0 },
          { 1535.0, 3885.0, 5105.0, 5865.0, 7035.0 } },
        { &highPassSteps, 16,
          { 13.577244, 18.59058, 87.785497, 131.645981, 405.464287 },
          { 18.977616, 34.507783, 120.358291, 177.489353, 435.946195 },
          { 13.577244, 24.527543, 93.698076, 145.203688, 409.411497 } },
        { &lowPassSteps, 17,
          { 2895.0, 3495.0, 6055.0, 11975.0, 23085.0 },
          { 3355.0, 4155.0, 7615.0, 15315.0, 30705.0 },
          { 2895.0, 3495.0, 6055.0, 13585.0, 27235.0 } },
    } };

    return sets;
}

constexpr int generatedOrderStride = 7;
constexpr int generatedStepShift = 3;

std::vector<std::vector<double>> curvesOf (const MeasuredSet& measured)
{
    const size_t stepCount = measured.steps->size();
    const int generated = measured.curveCount - 1;

    std::vector<std::vector<double>> curves;
    curves.reserve ((size_t) measured.curveCount);
    curves.push_back (measured.firstCurve);

    for (int j = 0; j < generated; ++j)
    {
        std::vector<double> curve (stepCount);

        for (size_t k = 0; k < stepCount; ++k)
        {
            const int level = (generatedOrderStride * j + generatedStepShift * (int) k) % generated;
            const double t = generated > 1 ? (double) level / (double) (generated - 1) : 0.0;
            curve[k] = (1.0 - t) * measured.lowest[k] + t * measured.highest[k];
        }

        curves.push_back (std::move (curve));
    }

    return curves;
}
} // namespace

//==================================================================================================
CalibrationSpline::CalibrationSpline()
    : x (1, 0.0), y (1, 0.0), slopes (1, 0.0)
{
}

CalibrationSpline::CalibrationSpline (const std::vector<double>& steps, const double* values)
    : x (steps), y (values, values + steps.size()), slopes (steps.size(), 0.0)
{
    const size_t n = x.size();

    if (n < 2)
        return;

    const auto secant = [this] (size_t k) { return (y[k + 1] - y[k]) / (x[k + 1] - x[k]); };

    slopes[0] = secant (0);

    for (size_t k = 1; k + 1 < n; ++k)
        slopes[k] = (secant (k - 1) + secant (k)) / 2.0;

    slopes[n - 1] = secant (n - 2);
}

double CalibrationSpline::evaluate (double u) const noexcept
{
    const size_t n = x.size();

    if (n < 2)
        return 0.0;

    size_t k = 0;

    while (k + 2 < n && u >= x[k + 1])
        ++k;

    const double h = x[k + 1] - x[k];
    const double t = u - x[k];
    const double dy = y[k + 1] - y[k];
    const double m0 = slopes[k];
    const double m1 = slopes[k + 1];

    return y[k] + t * (m0 + (t / (h * h)) * (3.0 * dy + t * (m0 + m1 - 2.0 * dy / h) - h * (2.0 * m0 + m1)));
}

//==================================================================================================
CalibrationCurves::CalibrationCurves()
{
    for (size_t s = 0; s < sets.size(); ++s)
    {
        const auto& measured = measuredSets()[s];
        sets[s].steps = measured.steps;
        sets[s].curves = curvesOf (measured);
    }
}

const CalibrationCurves& CalibrationCurves::get()
{
    static const CalibrationCurves curves;
    return curves;
}

void buildCalibrationSplines (const std::vector<double>& steps,
                              const std::vector<double>* curves,
                              size_t count,
                              std::vector<CalibrationSpline>& out)
{
    out.clear();
    out.reserve (count);

    for (size_t i = 0; i < count; ++i)
        out.emplace_back (steps, curves[i].data());
}

void buildProductCalibrationSets (CalibrationSets& sets)
{
    const auto& tables = CalibrationCurves::get();

    for (size_t s = 0; s < sets.size(); ++s)
    {
        const auto& table = tables.sets[s];
        buildCalibrationSplines (*table.steps, table.curves.data(), table.curves.size(), sets[s]);
    }
}

//==================================================================================================
int32_t reduceDualMonoSeed (int64_t seed) noexcept
{
    const int64_t remainder = seed % dualMonoSeedRange;
    return (int32_t) (remainder < 0 ? remainder + dualMonoSeedRange : remainder);
}

CalibrationPair chooseCalibrationPair (int curveCount, int64_t seed) noexcept
{
    if (curveCount < 2)
        return { 0, 0 };

    const int64_t s = reduceDualMonoSeed (seed);
    CalibrationPair pair;
    pair.first = (int) (s % curveCount);
    pair.second = (int) ((s / curveCount) % curveCount);

    if (pair.second == pair.first)
        pair.second = (pair.first + 1) % curveCount;

    return pair;
}

void evaluateCalibrationPair (double& first,
                              double& second,
                              const CalibrationSpline& a,
                              const CalibrationSpline& b,
                              bool logarithmic,
                              double value,
                              double minimum,
                              double maximum) noexcept
{
    const double x0 = a.x.front();
    const double xN = a.x.back();

    const double u = logarithmic
                         ? std::exp (std::log (x0) + (std::log (xN) - std::log (x0)) * (std::log (value) - std::log (minimum))
                                                         / (std::log (maximum) - std::log (minimum)))
                         : x0 + (xN - x0) * (value - minimum) / (maximum - minimum);

    const double ya = a.evaluate (u);
    const double yb = b.evaluate (u);
    const double yLo = (a.y.front() + b.y.front()) / 2.0;
    const double yHi = (a.y.back() + b.y.back()) / 2.0;

    if (! logarithmic)
    {
        first = minimum + (maximum - minimum) * (ya - yLo) / (yHi - yLo);
        second = minimum + (maximum - minimum) * (yb - yLo) / (yHi - yLo);
        return;
    }

    const double logSpan = std::log (maximum) - std::log (minimum);
    const double referenceSpan = std::log (yHi) - std::log (yLo);
    const double la = std::log (minimum) + (std::log (ya) - std::log (yLo)) / referenceSpan * logSpan;
    const double lb = std::log (minimum) + (std::log (yb) - std::log (yLo)) / referenceSpan * logSpan;
    const double spread = std::abs (la - lb) / 2.0;
    const double centre = std::log (value);

    first = std::exp (yb > ya ? centre - spread : centre + spread);
    second = std::exp (yb > ya ? centre + spread : centre - spread);
}

void evaluateCalibrationSet (double& first,
                             double& second,
                             const std::vector<CalibrationSpline>& set,
                             int64_t seed,
                             bool logarithmic,
                             double value,
                             double minimum,
                             double maximum) noexcept
{
    if (set.size() < 2)
    {
        first = second = value;
        return;
    }

    const auto pair = chooseCalibrationPair ((int) set.size(), seed);
    evaluateCalibrationPair (first, second, set[(size_t) pair.first], set[(size_t) pair.second],
                             logarithmic, value, minimum, maximum);
}
