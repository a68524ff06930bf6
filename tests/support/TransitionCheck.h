#pragma once

#include "support/TestMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

/*  How a change of the sound is judged: against the two settings it goes between, each measured
    alone on the same signal over the same window once settled.

    - Peak, on noise: the output stays within +1 dB of the larger steady peak (nothing old comes
      back, nothing overshoots).
    - Step, on a low tone: the largest sample-to-sample step stays within 1.5 times the larger
      steady step. A cut from one setting's output to the other's keeps within both peaks on
      noise, and only shows as a step on a tone whose own steps are small. */

namespace testenv
{
inline constexpr double peakAllowanceDb = 1.0;
inline constexpr double stepAllowance = 1.5;

/** The largest magnitude and the largest sample-to-sample step over a window, and where each
    lies (sample index). */
struct Extremes
{
    double peak = 0.0, step = 0.0;
    size_t peakAt = 0, stepAt = 0;

    void take (const Extremes& other)
    {
        if (other.peak > peak)
        {
            peak = other.peak;
            peakAt = other.peakAt;
        }

        if (other.step > step)
        {
            step = other.step;
            stepAt = other.stepAt;
        }
    }
};

/** Over samples [from, to) of one channel; the step into `from` counts when from > 0. */
template <typename Samples>
Extremes extremesOf (const Samples& x, size_t from, size_t to)
{
    Extremes e;
    to = std::min (to, (size_t) x.size());

    for (size_t i = from; i < to; ++i)
    {
        const double v = (double) x[i];

        if (std::abs (v) > e.peak || std::isnan (v))
        {
            e.peak = std::isnan (v) ? std::numeric_limits<double>::infinity() : std::abs (v);
            e.peakAt = i;
        }

        if (i > 0)
        {
            const double d = std::abs (v - (double) x[i - 1]);

            if (d > e.step || std::isnan (d))
            {
                e.step = std::isnan (d) ? std::numeric_limits<double>::infinity() : d;
                e.stepAt = i;
            }
        }
    }

    return e;
}

/** Over every channel. */
template <typename T>
Extremes extremesOf (const std::vector<std::vector<T>>& channels, size_t from, size_t to)
{
    Extremes e;

    for (const auto& channel : channels)
        e.take (extremesOf (channel, from, to));

    return e;
}

/** A change judged by peak (on noise), by step (on a tone), or both. */
struct TransitionVerdict
{
    bool peakJudged = false, stepJudged = false;
    Extremes peak, step;                      // of the change's output on the noise, the tone
    double steadyPeak = 0.0, steadyStep = 0.0; // the larger of the two settings' own
    size_t peakWindowStart = 0, stepWindowStart = 0;
    double rate = 0.0; // to say where, in ms after the change

    double peakRatio() const { return ratio (peak.peak, steadyPeak); }
    double stepRatio() const { return ratio (step.step, steadyStep); }

    bool peakHolds() const { return ! peakJudged || peak.peak <= steadyPeak * gainOf (peakAllowanceDb); }
    bool stepHolds() const { return ! stepJudged || step.step <= steadyStep * stepAllowance; }
    bool holds() const { return peakHolds() && stepHolds(); }

    /** What was measured, for a failure message: each judged side with its ratio and when it
        happened after the change. */
    std::string describe() const
    {
        std::ostringstream s;
        s.precision (3);

        if (peakJudged)
            s << "peak on noise " << peak.peak << " against steady " << steadyPeak << " (x" << peakRatio() << ", "
              << (peakRatio() > 0.0 ? decibels (peakRatio()) : -INFINITY) << " dB, allowed +" << peakAllowanceDb << " dB) at "
              << millisecondsAfter (peak.peakAt, peakWindowStart) << " ms";

        if (peakJudged && stepJudged)
            s << "; ";

        if (stepJudged)
            s << "step on tone " << step.step << " against steady " << steadyStep << " (x" << stepRatio() << ", allowed x"
              << stepAllowance << ") at " << millisecondsAfter (step.stepAt, stepWindowStart) << " ms";

        return s.str();
    }

private:
    static double ratio (double a, double b) { return b > 0.0 ? a / b : (a > 0.0 ? INFINITY : 1.0); }

    double millisecondsAfter (size_t at, size_t start) const
    {
        return rate > 0.0 ? 1000.0 * ((double) at - (double) start) / rate : (double) at - (double) start;
    }
};

/** The side of a change a signal shows. */
enum class Side
{
    peakOnNoise,
    stepOnTone
};

/** Judges one side: the change's output and the steady outputs of the settings it goes between
    (each alone), on the same signal, over [from, to). */
template <typename Output>
void judgeSide (TransitionVerdict& v, Side side, const Output& change, const std::vector<const Output*>& steady, size_t from, size_t to)
{
    Extremes largestSteady;

    for (const auto* output : steady)
        largestSteady.take (extremesOf (*output, from, to));

    const auto got = extremesOf (change, from, to);

    if (side == Side::peakOnNoise)
    {
        v.peakJudged = true;
        v.peak = got;
        v.steadyPeak = largestSteady.peak;
        v.peakWindowStart = from;
    }
    else
    {
        v.stepJudged = true;
        v.step = got;
        v.steadyStep = largestSteady.step;
        v.stepWindowStart = from;
    }
}

/** The peak side, on noise, between two settings. */
template <typename Output>
void judgePeak (TransitionVerdict& v, const Output& change, const Output& steadyA, const Output& steadyB, size_t from, size_t to)
{
    judgeSide (v, Side::peakOnNoise, change, std::vector<const Output*> { &steadyA, &steadyB }, from, to);
}

/** The step side, on a low tone, between two settings. */
template <typename Output>
void judgeStep (TransitionVerdict& v, const Output& change, const Output& steadyA, const Output& steadyB, size_t from, size_t to)
{
    judgeSide (v, Side::stepOnTone, change, std::vector<const Output*> { &steadyA, &steadyB }, from, to);
}

/** The bound on a sustained low tone: the peak within 1.12 times the larger steady peak. */
inline constexpr double tonePeakAllowance = 1.12;

/** A change on a sustained tone judged per channel and per moment: over each stretch of each
    channel, the change's peak and largest step against the larger of the steady outputs' own in
    the same stretch of the same channel, so that a click in a quieter channel, or while the
    sound is quieter, never hides behind a louder one. Keeps the worst ratios and where they
    lie. */
struct MomentVerdict
{
    double peakRatio = 0.0, stepRatio = 0.0;
    size_t peakAt = 0, stepAt = 0;
    int peakChannel = 0, stepChannel = 0;
    size_t windowStart = 0;
    double rate = 0.0; // to say where, in ms after the change

    bool peakHolds() const { return peakRatio <= tonePeakAllowance; }
    bool stepHolds() const { return stepRatio <= stepAllowance; }
    bool holds() const { return peakHolds() && stepHolds(); }

    std::string describe() const
    {
        std::ostringstream s;
        s.precision (3);
        s << "peak x" << peakRatio << " (allowed x" << tonePeakAllowance << ") in channel " << peakChannel << " at " << msAfter (peakAt)
          << " ms; step x" << stepRatio << " (allowed x" << stepAllowance << ") in channel " << stepChannel << " at " << msAfter (stepAt)
          << " ms";
        return s.str();
    }

private:
    double msAfter (size_t at) const { return rate > 0.0 ? 1000.0 * ((double) at - (double) windowStart) / rate : (double) at; }
};

/** judgeMoments over channels: `stretch` samples a moment (a period of the tone is enough for
    the steady outputs' own peak and step to show in each). */
template <typename T>
MomentVerdict judgeMoments (const std::vector<std::vector<T>>& change, const std::vector<const std::vector<std::vector<T>>*>& steady,
                            size_t from, size_t to, size_t stretch, double rate)
{
    MomentVerdict v;
    v.windowStart = from;
    v.rate = rate;
    stretch = std::max<size_t> (stretch, 1);

    for (size_t ch = 0; ch < change.size(); ++ch)
    {
        // A steady output quiet in one stretch still counts against a hundredth of its loudest:
        // the ratio stays finite where a setting lets next to nothing through.
        Extremes whole;

        for (const auto* s : steady)
            whole.take (extremesOf ((*s)[ch], from, to));

        for (size_t start = from; start < to; start += stretch)
        {
            const size_t end = std::min (to, start + stretch);
            Extremes largest;

            for (const auto* s : steady)
                largest.take (extremesOf ((*s)[ch], start, end));

            const auto got = extremesOf (change[ch], start, end);
            const double peak = got.peak / std::max (largest.peak, 0.01 * whole.peak + 1e-300);
            const double step = got.step / std::max (largest.step, 0.01 * whole.step + 1e-300);

            if (peak > v.peakRatio)
            {
                v.peakRatio = peak;
                v.peakAt = got.peakAt;
                v.peakChannel = (int) ch;
            }

            if (step > v.stepRatio)
            {
                v.stepRatio = step;
                v.stepAt = got.stepAt;
                v.stepChannel = (int) ch;
            }
        }
    }

    return v;
}

/** judgeMoments on one channel. */
inline MomentVerdict judgeMoments (const std::vector<double>& change, const std::vector<const std::vector<double>*>& steady, size_t from,
                                   size_t to, size_t stretch, double rate)
{
    const std::vector<std::vector<double>> one { change };
    std::vector<std::vector<std::vector<double>>> kept;

    for (const auto* s : steady)
        kept.push_back ({ *s });

    std::vector<const std::vector<std::vector<double>>*> list;

    for (const auto& k : kept)
        list.push_back (&k);

    return judgeMoments (one, list, from, to, stretch, rate);
}

/** The step of a change against the steady steps of the same channel at the same moment: at
    each sample of [from, to) the change's step over the larger of the steady outputs' steps
    within `reach` samples either side (an eighth of a low tone's period: a click near the tone's
    crest, or on a quieter channel, cannot hide behind the tone's larger steps elsewhere). The
    largest such ratio, where (sample index) and on which channel. */
struct LocalStep
{
    double ratio = 0.0;
    size_t at = 0;
    size_t channel = 0;
};

template <typename T>
LocalStep largestLocalStep (const std::vector<std::vector<T>>& change, const std::vector<const std::vector<std::vector<T>>*>& steady,
                            size_t from, size_t to, size_t reach)
{
    LocalStep worst;

    const auto stepOf = [] (const std::vector<T>& y, size_t i) { return i > 0 && i < y.size() ? std::abs ((double) y[i] - (double) y[i - 1]) : 0.0; };

    for (size_t ch = 0; ch < change.size(); ++ch)
    {
        const auto& x = change[ch];
        const size_t end = std::min (to, x.size());
        const size_t first = std::max<size_t> (from, 1);

        if (first >= end)
            continue;

        // The larger steady step at each sample of the window and `reach` either side of it, then
        // their maximum over each sample's neighbourhood (a sliding maximum).
        const size_t lo = first > reach ? first - reach : 1, hi = std::min (end + reach, x.size());
        std::vector<double> steadyStep (hi - lo);

        for (size_t j = lo; j < hi; ++j)
            for (const auto* output : steady)
                steadyStep[j - lo] = std::max (steadyStep[j - lo], stepOf ((*output)[ch], j));

        std::deque<size_t> window; // indices into steadyStep, their steps decreasing
        size_t next = lo;

        for (size_t i = first; i < end; ++i)
        {
            for (; next < hi && next <= i + reach; ++next)
            {
                while (! window.empty() && steadyStep[window.back()] <= steadyStep[next - lo])
                    window.pop_back();

                window.push_back (next - lo);
            }

            while (window.front() + lo + reach < i)
                window.pop_front();

            const double allowed = steadyStep[window.front()];
            const double step = stepOf (x, i);
            const double ratio = allowed > 0.0 ? step / allowed : (step > 0.0 ? INFINITY : 0.0);

            if (ratio > worst.ratio || std::isnan (step))
                worst = { std::isnan (step) ? INFINITY : ratio, i, ch };
        }
    }

    return worst;
}

/** A hard cut from one steady output to the other at `at`, with no hand-over at all: what each
    table must flag. */
template <typename Samples>
Samples splice (const Samples& before, const Samples& after, size_t at)
{
    Samples out = after;
    std::copy (before.begin(), before.begin() + (long) std::min (at, (size_t) before.size()), out.begin());
    return out;
}

template <typename T>
std::vector<std::vector<T>> splice (const std::vector<std::vector<T>>& before, const std::vector<std::vector<T>>& after, size_t at)
{
    std::vector<std::vector<T>> out (after.size());

    for (size_t ch = 0; ch < after.size(); ++ch)
        out[ch] = splice (before[ch], after[ch], at);

    return out;
}
} // namespace testenv
