#include "analysis/MatchReferenceFit.h"
#include "analysis/FrequencyGrids.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The "Match Reference" fit on fixed synthetic targets: the curve of a known setting with a
// little ripple, on the learn grid from 20 Hz to 20 kHz, all four band/tilt targets on. The
// target is at most 1 s per fit in the common case. Counters: evaluations (costs computed),
// passes, section designs and the longest step phase, per fit.
namespace
{
struct Scenario
{
    FitState setting;
    int model;
    double ripple; // dB
};

FitState makeSetting (double low, double mid, double high, double tilt)
{
    FitState s;
    s.bandFrequency[0] = std::log10 (120.0);
    s.bandGain[0] = low;
    s.bandShape[0] = 0;
    s.bandFrequency[1] = std::log10 (900.0);
    s.bandGain[1] = mid;
    s.bandShape[1] = 0;
    s.bandFrequency[2] = std::log10 (7000.0);
    s.bandGain[2] = high;
    s.bandShape[2] = 0;
    s.tiltFrequency = std::log10 (1000.0);
    s.tiltGain = tilt;
    return s;
}

std::vector<CurvePoint> makeTarget (const Scenario& scenario)
{
    std::vector<double> frequencies;

    for (double f : LearnGrid::shared().getFrequencies())
        if (f >= 20.0 && f <= 20000.0)
            frequencies.push_back (f);

    const OperationTargets all { true, true, true, true, false, false };
    const auto curve = MatchReferenceFit::curveOfState (scenario.setting, scenario.model, all, frequencies);
    std::vector<CurvePoint> target;

    for (size_t i = 0; i < frequencies.size(); ++i)
        target.push_back ({ frequencies[i], curve[i] + scenario.ripple * std::sin (1.7 * (double) i) });

    return target;
}

std::vector<OperationRecord> makeRecords (const std::vector<CurvePoint>& target)
{
    std::vector<OperationRecord> records;

    for (size_t i = 0; i < target.size(); ++i)
        records.push_back ({ target[i].frequency, -30.0, -30.0 + target[i].level });

    return records;
}

const Scenario scenarios[] = {
    { makeSetting (3.0, -4.0, 2.0, 1.0), 1, 0.5 },    // 0: moderate British setting
    { makeSetting (12.0, -15.0, 10.0, 3.0), 0, 1.0 }, // 1: large gains, American
    { makeSetting (-6.0, 6.0, -6.0, -2.0), 4, 2.0 },  // 2: Japanese, strong ripple
    { makeSetting (18.0, -18.0, 18.0, 4.0), 2, 8.0 }, // 3: extreme gains and ripple (the slowest found)
};

void matchFit (benchmark::State& state)
{
    const auto& scenario = scenarios[state.range (0)];
    const double amount = (double) state.range (1) / 100.0;
    const auto evaluation = state.range (2) == 0 ? MatchReferenceFit::Evaluation::reusingSectionResponses
                                                 : MatchReferenceFit::Evaluation::wholeNetwork;
    const auto target = makeTarget (scenario);
    const auto records = makeRecords (target);
    const OperationTargets targets { true, true, true, true, false, false };

    MatchReferenceFit fit (evaluation);

    for (auto _ : state)
        benchmark::DoNotOptimize (fit.run (amount, target, records, true, targets));

    const auto& s = fit.getStatistics();
    state.counters["evaluations"] = (double) s.evaluations;
    state.counters["passes"] = (double) s.passes;
    state.counters["designs"] = (double) s.sectionDesigns;
    state.counters["longest_phase"] = s.longestStepPhase;
}
} // namespace

// Arguments: scenario, amount in percent, evaluation (0 reusing section responses, 1 whole network).
BENCHMARK (matchFit)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 100, 50, 10, -100 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
