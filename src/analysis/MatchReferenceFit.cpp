/*
 * Searches for the equaliser setting whose curve lies closest to a target correction, and returns
 * it as parameter text with an optional output gain that evens out loudness.
 * MatchReferenceFit::run drives it: it takes the bands' start frequencies from the target's
 * turning points, then under each model walks first towards the whole correction and then towards
 * the scaled one, keeping the cheapest state. FitSearch makes the neighbouring states and sums
 * their squared errors, and FitEvaluator supplies their curves; the model and the goal must be set
 * before a step phase runs. Frequencies are log10 of Hz within the search and become Hz only for
 * designs and for the result.
 */
#include "analysis/MatchReferenceFit.h"
#include "dsp/design/Angles.h"

#include "analysis/SteepestDescent.h"
#include "dsp/design/EQFilterNetwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
using angles::twoPi;

/** The bands' windows (log10 of Hz): the search bounds of their frequencies. */
constexpr double bandLowest[3] = { 1.4771212547196624, 2.0, 2.6989700043360187 }; // 30, 100, 500 Hz
constexpr double bandHighest[3] = { 3.0, 4.0, 4.6020599913279625 };              // 1, 10, 40 kHz
// The same windows in Hz, for comparison with the target's frequencies. Both forms must change
// together: bandLowest[0] is log10 of 30, and so on.
constexpr double bandWindowLowHz[3] = { 30.0, 100.0, 500.0 };
constexpr double bandWindowHighHz[3] = { 1000.0, 10000.0, 40000.0 };
constexpr const char* bandPrefixes[3] = { "lowBand", "midBand", "highBand" };

constexpr double tiltLowest = 2.4771212547196626;  // 300 Hz
constexpr double tiltHighest = 3.4771212547196626; // 3 kHz

// In dB. It bounds the gain of each band and also the output gain that matchLoudness returns.
constexpr double gainLimit = 18.0;
constexpr double tiltGainLimit = 4.0; // second phase only
constexpr int maxPassesPerStepPhase = 10000;

struct Steps
{
    // Gains step in dB and the frequency in decades, so a frequency step is a fixed ratio wherever
    // the band sits: 0.09375 multiplies it by about 1.24, taking 1000 Hz to 1241 Hz.
    double gain, tiltGain, frequency;
};

constexpr Steps coarseSteps { 0.5, 0.25, 0.09375 };
constexpr Steps fineSteps { 0.25, 0.125, 0.046875 };

double decibelsToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}

/** A targeted band's design inputs as the search holds them. */
struct BandSetting
{
    double frequency, gain;
    int shape;

    // The comparison is exact on purpose: a frequency that rounds differently on its way back
    // counts as a new setting and is designed again, so a kept response never stands in for a
    // neighbouring one.
    bool operator== (const BandSetting& o) const noexcept
    {
        return frequency == o.frequency && gain == o.gain && shape == o.shape;
    }
};

BandSetting bandSettingOf (const FitState& s, int band) noexcept
{
    return { s.bandFrequency[band], s.bandGain[band], s.bandShape[band] };
}

// The tilt's type goes into the shape field, so the same setting type and the same memo serve both
// the bands and the tilt.
BandSetting tiltSettingOf (const FitState& s) noexcept
{
    return { s.tiltFrequency, s.tiltGain, s.tiltType };
}

/** Evaluates the equaliser's curve of a state at the target frequencies on one private network.

    Designs go into the network as the state asks. With reuse, the response of every band and of
    the tilt cascade is kept for the settings last seen (a few dozen per section: a pass looks at
    eight neighbours per section, and most come back in the next pass), and the curve is the
    product of the kept responses in the order the network's own evaluation multiplies them, so
    both ways give the same bits. */
class FitEvaluator
{
public:
    FitEvaluator (const std::vector<CurvePoint>& target,
                  const OperationTargets& targets,
                  MatchReferenceFit::Evaluation mode,
                  MatchReferenceFit::Statistics& stats)
        : reuse (mode == MatchReferenceFit::Evaluation::reusingSectionResponses),
          statistics (stats),
          networkStorage (std::make_unique<EQFilterNetwork<double>>()),
          network (*networkStorage)
    {
        network.prepare (1, 1, fitSampleRate);
        network.deferResponseUpdate = true;
        // The search compares the bare curve of the sections with its goal. Auto gain comes in
        // only afterwards, in matchLoudness, on a network of its own.
        network.autoGainOn = false;
        buildFitFrequencyGrid (grid, target);
        response.resize (grid.size());

        for (int b = 0; b < 3; ++b)
            bandTargeted[b] = targets[(size_t) b];

        tiltTargeted = targets[operationTargetTilt];

        // The response vectors get their full length here, so claiming an entry during the search
        // allocates nothing.
        for (auto& memo : bandMemos)
            memo.setSize (grid.size());

        tiltMemo.setSize (grid.size());
    }

    // Must be called before the first evaluation under a model. Without the clearing below, a
    // band's setting seen under the previous model would be found again and give that model's
    // curve.
    void setModel (int model)
    {
        network.model = model;

        // The bands' designs depend on the model; the tilt's do not.
        for (auto& memo : bandMemos)
            memo.clear();

        for (auto& d : bandDesigned)
            d = false;
    }

    size_t size() const noexcept { return grid.size(); }

    /** levels[i] = 20 log10 |H_i| of the state's bands and tilt (the offset is not added). */
    void computeLevels (const FitState& state, double* levels)
    {
        ++statistics.evaluations;

        if (reuse)
            computeByReuse (state, levels);
        else
            computeOnNetwork (state, levels);
    }

private:
    struct SectionResponse
    {
        // The key of the entry: values and identity belong to exactly this setting under the
        // current model.
        BandSetting setting;
        bool identity = false;
        std::vector<Complex> values;
    };

    /** The responses last computed for one section, replaced in turn once full. */
    struct ResponseMemo
    {
        static constexpr size_t capacity = 32;
        std::array<SectionResponse, capacity> entries;
        // used counts the valid entries from the front, next is the slot to write. Once 32 are in
        // use, the 33rd claim overwrites entry 0, the oldest one.
        size_t used = 0, next = 0;

        void setSize (size_t n)
        {
            for (auto& e : entries)
                e.values.resize (n);
        }

        // The old entries stay in memory, but find looks only at the first used ones and so cannot
        // reach them. The vectors keep their length for the next claims.
        void clear() noexcept { used = next = 0; }

        const SectionResponse* find (const BandSetting& s) const noexcept
        {
            for (size_t i = 0; i < used; ++i)
                if (entries[i].setting == s)
                    return &entries[i];

            return nullptr;
        }

        // The entry already carries the new setting but still holds the old values. The caller
        // must fill all of them before anything looks the setting up again.
        SectionResponse& claim (const BandSetting& s) noexcept
        {
            auto& e = entries[next];
            e.setting = s;
            next = (next + 1) % capacity;
            used = std::min (used + 1, capacity);
            return e;
        }
    };

    // Both ways of evaluating design through here, so statistics.sectionDesigns compares their
    // work directly. The network gets the frequency as a fraction of the sample rate and the gain
    // as a linear factor: 6 dB becomes about 1.995.
    void designBand (int band, const BandSetting& s)
    {
        ++statistics.sectionDesigns;
        network.designBand (band, s.shape, false, std::pow (10.0, s.frequency) / fitSampleRate, decibelsToGain (s.gain));
    }

    void designTilt (const BandSetting& s)
    {
        ++statistics.sectionDesigns;
        network.designTilt (true, s.shape, std::pow (10.0, s.frequency) / fitSampleRate, decibelsToGain (s.gain));
    }

    // On a miss the band is designed into the shared network and its section is read out at once.
    // Afterwards the network holds whichever setting was designed last, which is why the reuse
    // path never takes the whole curve from it.
    const SectionResponse& bandResponse (int band, const BandSetting& s)
    {
        auto& memo = bandMemos[band];

        if (const auto* found = memo.find (s))
            return *found;

        designBand (band, s);
        auto& entry = memo.claim (s);
        const auto& section = network.bandSections.sections[(size_t) band];
        // Bit b of the mask belongs to band b. It is valid only just after this design, so it is
        // stored with the response.
        entry.identity = (network.bandIdentityMask & (1u << band)) != 0;

        for (size_t i = 0; i < grid.size(); ++i)
            entry.values[i] = biquadResponseAt (section, grid.z[i]);

        return entry;
    }

    const SectionResponse& tiltResponse (const BandSetting& s)
    {
        if (const auto* found = tiltMemo.find (s))
            return *found;

        designTilt (s);
        auto& entry = tiltMemo.claim (s);
        const auto& cascade = network.tiltSections;

        for (size_t i = 0; i < grid.size(); ++i)
        {
            // Starting from one makes the product right for any number of sections; a cascade with
            // none gives a flat response.
            Complex tilt { 1.0, 0.0 };

            for (int j = 0; j < cascade.count; ++j)
                tilt *= biquadResponseAt (cascade.sections[(size_t) j], grid.z[i]);

            entry.values[i] = tilt;
        }

        return entry;
    }

    void computeByReuse (const FitState& state, double* levels)
    {
        // The pointers stay valid through the loop below: each band has its own memo and claims at
        // most one entry per evaluation, so no claim can overwrite a response already collected.
        const Complex* factors[4];
        int count = 0;

        for (int b = 0; b < 3; ++b)
        {
            if (! bandTargeted[b])
                continue;

            const auto& r = bandResponse (b, bandSettingOf (state, b));

            // An identity band is left out of the product, yet its entry stays in the memo, so the
            // next look at this setting needs no design.
            if (! r.identity)
                factors[count++] = r.values.data();
        }

        const Complex* tilt = tiltTargeted ? tiltResponse (tiltSettingOf (state)).values.data() : nullptr;

        for (size_t i = 0; i < grid.size(); ++i)
        {
            Complex h { 1.0, 0.0 };

            for (int k = 0; k < count; ++k)
                h *= factors[k][i];

            if (tilt != nullptr)
                h *= tilt[i];

            // The logarithm of the squared magnitude times 10 equals 20 log10 of the magnitude and
            // saves a square root: a response of 2 has the norm 4 and gives 6.02 dB.
            levels[i] = 10.0 * std::log10 (std::norm (h));
        }
    }

    void computeOnNetwork (const FitState& state, double* levels)
    {
        for (int b = 0; b < 3; ++b)
        {
            if (! bandTargeted[b])
                continue;

            const auto s = bandSettingOf (state, b);

            // A band is designed again only when its setting differs from the one the network
            // holds. The flag covers the first use and a change of model, when lastBand says
            // nothing about the network's contents.
            if (! bandDesigned[b] || ! (lastBand[b] == s))
            {
                designBand (b, s);
                lastBand[b] = s;
                bandDesigned[b] = true;
            }
        }

        if (tiltTargeted)
        {
            const auto s = tiltSettingOf (state);

            if (! tiltDesigned || ! (lastTilt == s))
            {
                designTilt (s);
                lastTilt = s;
                tiltDesigned = true;
            }
        }

        network.computeResponse (grid, response.data(), nullptr, grid.size(), true, false);

        for (size_t i = 0; i < grid.size(); ++i)
            levels[i] = 10.0 * std::log10 (std::norm (response[i]));
    }

    const bool reuse;
    MatchReferenceFit::Statistics& statistics;
    // Must stay declared before network: members are initialised in the order of declaration, and
    // the reference is bound to the object this pointer owns.
    std::unique_ptr<EQFilterNetwork<double>> networkStorage;
    EQFilterNetwork<double>& network;
    FrequencyGrid grid;
    std::vector<Complex> response;
    bool bandTargeted[3] {};
    bool tiltTargeted = false;

    ResponseMemo bandMemos[3];
    ResponseMemo tiltMemo;

    // What the network currently holds, used only by computeOnNetwork; the reuse path keeps its
    // settings in the memos instead.
    BandSetting lastBand[3] {};
    bool bandDesigned[3] {};
    BandSetting lastTilt {};
    bool tiltDesigned = false;
};

/** One greedy search: the state, the neighbours it tries and the cost it minimises. */
class FitSearch
{
public:
    FitSearch (FitEvaluator& e, const OperationTargets& t, MatchReferenceFit::Statistics& stats)
        : evaluator (e), statistics (stats), levels (e.size())
    {
        for (int b = 0; b < 3; ++b)
            bandTargeted[b] = t[(size_t) b];

        tiltTargeted = t[operationTargetTilt];
    }

    /** The curve the cost measures against; the cost is the sum of squared differences. */
    void setGoal (std::vector<double> newGoal) { goal = std::move (newGoal); }

    /** Runs one step phase from state; returns its best cost and leaves the best state in state. */
    double runStepPhase (FitState& state, const Steps& steps, bool choosesTypeAndShape)
    {
        // The cost is computed afresh at the start of every step phase, because the goal, the
        // model or the scaled gains may have changed since the last one.
        double bestCost = cost (state);
        const int passes = descendSteepest (
            state, bestCost, numMoves, maxPassesPerStepPhase,
            [&] (const FitState& start, int move, FitState& candidate) { return makeMove (start, move, steps, choosesTypeAndShape, candidate); },
            [this] (const FitState& candidate) { return cost (candidate); });

        statistics.passes += passes;
        statistics.longestStepPhase = std::max (statistics.longestStepPhase, passes);
        return bestCost;
    }

private:
    static constexpr int numMoves = 34; // 2 offset, 8 tilt, 8 per band

    // Overwrites the levels buffer on each call. The goal must have one value per target point, as
    // levels does. A level of 3 dB with an offset of -1 against a goal of 4 gives an error of -2
    // and adds 4.
    double cost (const FitState& state)
    {
        evaluator.computeLevels (state, levels.data());
        double sum = 0.0;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const double e = (levels[i] + state.offset) - goal[i];
            sum += e * e;
        }

        return sum;
    }

    /** The neighbour of s that a move makes, in the order of the search; false when the move
        does not apply. Tilt moves alternate the types (0, 1) and band moves run four per shape;
        where the step phase does not choose them, a move of another type or shape is skipped
        (the mid band chooses its shape in every step phase). */
    bool makeMove (const FitState& s, int move, const Steps& steps, bool choosesTypeAndShape, FitState& out) const
    {
        // Everything starts as a copy of s, so a move changes only its own one value, and for the
        // tilt or a band also the type or shape.
        out = s;

        if (move < 2)
        {
            out.offset = move == 0 ? s.offset + steps.gain : s.offset - steps.gain;
            return true;
        }

        if (move < 10)
        {
            if (! tiltTargeted)
                return false;

            // Move 7, for example, gives kind 2 and type 1: the frequency goes up with tilt type
            // 1. A type never changes alone, but together with a gain or frequency step.
            const int kind = (move - 2) / 2; // gain up, gain down, frequency up, frequency down
            const int type = (move - 2) % 2;

            if (! choosesTypeAndShape && type != s.tiltType)
                return false;

            out.tiltType = type;
            return moveValue (kind, s.tiltGain, out.tiltGain, s.tiltFrequency, out.tiltFrequency,
                              steps.tiltGain, steps.frequency, tiltLowest, tiltHighest, tiltGainBound);
        }

        // Move 23, for example, is 13 past the first band move: band 1, shape 1, kind 1, so the
        // mid band's gain goes down with its second shape.
        const int band = (move - 10) / 8;

        if (! bandTargeted[band])
            return false;

        const int shape = ((move - 10) % 8) / 4;
        const int kind = (move - 10) % 4;

        if (! (choosesTypeAndShape || band == 1) && shape != s.bandShape[band])
            return false;

        out.bandShape[band] = shape;
        return moveValue (kind, s.bandGain[band], out.bandGain[band], s.bandFrequency[band], out.bandFrequency[band],
                          steps.gain, steps.frequency, bandLowest[band], bandHighest[band], gainLimit);
    }

    /** One gain or frequency move of a band or the tilt. Gains stop at ±gainBound and a move at
        the bound is skipped; frequencies stop at the window's ends, a move from the end it goes
        to is skipped, and they move only while the gain is not 0. */
    static bool moveValue (int kind, double gain, double& newGain, double frequency, double& newFrequency,
                           double gainStep, double frequencyStep, double lowest, double highest, double gainBound)
    {
        switch (kind)
        {
            case 0:
                if (gain >= gainBound)
                    return false;
                // The last step is shortened to land exactly on the bound: from 17.75 dB a step of
                // 0.5 gives 18, and the next move up is refused.
                newGain = std::min (gain + gainStep, gainBound);
                return true;

            case 1:
                if (gain <= -gainBound)
                    return false;
                newGain = std::max (gain - gainStep, -gainBound);
                return true;

            case 2:
                // The exact comparison works because std::min below puts the frequency on the
                // bound itself. At a gain of 0 the frequency does not shape the curve, so such a
                // move would only cost an evaluation.
                if (gain == 0.0 || frequency == highest)
                    return false;
                newFrequency = std::min (frequency + frequencyStep, highest);
                return true;

            default:
                if (gain == 0.0 || frequency == lowest)
                    return false;
                newFrequency = std::max (frequency - frequencyStep, lowest);
                return true;
        }
    }

public:
    /** The tilt's gain bound: none in the first phase, ±4 dB in the second. */
    double tiltGainBound = HUGE_VAL;

private:
    FitEvaluator& evaluator;
    MatchReferenceFit::Statistics& statistics;
    std::vector<double> levels;
    // Set through setGoal before each pair of step phases; cost reads it at every index of levels.
    std::vector<double> goal;
    bool bandTargeted[3] {};
    bool tiltTargeted = false;
};

/** Where each targeted band starts: on the target's most prominent turning point in its window
    (parabolically refined, each turning point used by one band at most), else at the window's
    geometric centre. Frequencies as log10 of Hz. */
void findStartFrequencies (const std::vector<CurvePoint>& target, const OperationTargets& targets, double start[3])
{
    struct Extremum
    {
        double frequency, value;
    };

    std::vector<Extremum> extrema;
    const size_t n = target.size();

    // The first and last points have only one neighbour and cannot be turning points.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double y0 = target[i - 1].level, y1 = target[i].level, y2 = target[i + 1].level;

        // The slopes on both sides must have opposite signs; a flat step beside the point gives 0
        // and does not count. This also keeps the denominator below from being 0, since it is the
        // difference of the two slopes.
        if ((y2 - y1) * (y1 - y0) < 0.0)
        {
            // The vertex of the parabola through the three levels, as a fraction of the point
            // spacing between -0.5 and 0.5. Levels 0, 2, 1 give 0.5 * (-1) / (-3), about 0.17, so
            // the peak lies slightly towards the next point.
            const double p = 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
            const double x = std::log10 (target[i].frequency);
            const double d = p >= 0.0 ? std::log10 (target[i + 1].frequency) - x
                                      : x - std::log10 (target[i - 1].frequency);
            extrema.push_back ({ std::pow (10.0, x + p * d), y1 });
        }
    }

    for (int b = 0; b < 3; ++b)
    {
        const double low = bandWindowLowHz[b], high = bandWindowHighHz[b];
        // The middle of the window on the logarithmic axis: about 173 Hz for the low band, 1000 Hz
        // for the mid band and 4472 Hz for the high band.
        start[b] = 0.5 * std::log10 (low * high);

        if (! targets[(size_t) b])
            continue;

        double sum = 0.0;
        int count = 0;

        for (const auto& p : target)
        {
            if (p.frequency >= low && p.frequency <= high)
            {
                sum += p.level;
                ++count;
            }
        }

        // Prominence is measured from the mean level in this band's own window, so one turning
        // point can rank differently for two bands.
        const double windowMean = count > 0 ? sum / count : 0.0;
        double largest = 0.0;
        auto chosen = extrema.end();

        for (auto it = extrema.begin(); it != extrema.end(); ++it)
        {
            const double deviation = std::abs (it->value - windowMean);

            // The strict comparison gives a tie to the lower frequency, and a turning point
            // exactly at the mean is never chosen.
            if (it->frequency >= low && it->frequency < high && deviation > largest)
            {
                largest = deviation;
                chosen = it;
            }
        }

        if (chosen != extrema.end())
        {
            start[b] = std::log10 (chosen->frequency);
            // The windows overlap, so the point is removed to keep a later band from starting on
            // it; the lower band chooses first. The erase comes last because it invalidates the
            // iterator.
            extrema.erase (chosen);
        }
    }
}

/** Designs a state's bands and tilt, as targeted, into a network under a model. */
void designState (EQFilterNetwork<double>& network, const FitState& s, int model, const OperationTargets& targets)
{
    // The model has to be set before the bands are designed, since their designs depend on it.
    network.model = model;

    for (int b = 0; b < 3; ++b)
        if (targets[(size_t) b])
            network.designBand (b, s.bandShape[b], false, std::pow (10.0, s.bandFrequency[b]) / fitSampleRate, decibelsToGain (s.bandGain[b]));

    if (targets[operationTargetTilt])
        network.designTilt (true, s.tiltType, std::pow (10.0, s.tiltFrequency) / fitSampleRate, decibelsToGain (s.tiltGain));
}

/** The output gain that brings the weighted loudness of the learned input, as the chosen setting
    (with its auto gain) processes it, to that of the reference; within ±18 dB. */
double matchLoudness (const FitState& s, int model, const OperationTargets& targets, const std::vector<OperationRecord>& entries)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    network->prepare (1, 1, fitSampleRate);
    network->deferResponseUpdate = true;
    designState (*network, s, model, targets);
    // Switched on after the designs and before updateResponse, so that the response used below
    // includes the auto gain of the finished setting.
    network->autoGainOn = true;
    network->updateResponse();

    std::vector<CurvePoint> reference, processed;

    for (const auto& e : entries)
    {
        // weightedLevel squares its levels as amplitudes, so the dB values are made linear first;
        // -20 dB becomes 0.1.
        reference.push_back ({ e.frequency, decibelsToGain (e.reference) });
        processed.push_back ({ e.frequency, decibelsToGain (e.learned) });
    }

    FrequencyGrid grid;
    buildFitFrequencyGrid (grid, processed);
    std::vector<Complex> h (grid.size());
    network->computeResponse (grid, h, nullptr, false, false);

    for (size_t i = 0; i < processed.size(); ++i)
        processed[i].level *= std::abs (h[i]);

    const double processedLevel = weightedLevel (processed);

    // Happens with fewer than two entries or with silence, and avoids a division by zero.
    if (processedLevel == 0.0)
        return 0.0;

    // Both levels are amplitudes, hence the factor 20: a reference of 0.2 against 0.1 gives +6.02
    // dB. A reference level of 0 gives minus infinity, which the next line turns into no gain.
    const double gain = 20.0 * std::log10 (weightedLevel (reference) / processedLevel);
    return std::isfinite (gain) ? std::clamp (gain, -gainLimit, gainLimit) : 0.0;
}

// The state's offset is not written out: it only lets the search fit the shape of the curve
// regardless of its overall level. The level itself is left to auto gain and outGain.
juce::String renderFitResult (const FitState& s, int model, double outGain, const OperationTargets& targets)
{
    OperationResultWriter result;

    for (int b = 0; b < 3; ++b)
    {
        const juce::String prefix (bandPrefixes[b]);

        if (! targets[(size_t) b])
        {
            result.addBypass (prefix + "BypassParam", true);
            continue;
        }

        // The same shape number means different things per band: 0 is a bell in the mid band but a
        // shelf in the outer two. putBellsInAscendingOrder relies on this.
        const char* shape = b == 1 ? (s.bandShape[b] == 0 ? "Bell" : "Narrow Bell")
                                   : (s.bandShape[b] == 0 ? "Shelf" : "Bell");
        result.addNumber (prefix + "GainParam", s.bandGain[b]);
        result.addNumber (prefix + "FreqParam", std::pow (10.0, s.bandFrequency[b]));
        result.addText (prefix + "ShapeParam", shape);
        // A band that ended near 0 dB keeps its values but is bypassed: 0.04 dB is bypassed, 0.25
        // dB is not.
        result.addBypass (prefix + "BypassParam", std::abs (s.bandGain[b]) < 0.05);
    }

    if (! targets[operationTargetTilt])
    {
        result.addBypass ("tiltBypassParam", true);
    }
    else
    {
        result.addNumber ("tiltFreqParam", std::pow (10.0, s.tiltFrequency));
        result.addNumber ("tiltValueParam", s.tiltGain);
        result.addText ("tiltTypeParam", s.tiltType == 0 ? "Normal" : "V-shape");
        result.addBypass ("tiltBypassParam", std::abs (s.tiltGain) < 0.05);
    }

    result.addText ("eqModelParam", getEqModelName (model));
    result.addText ("autoGainParam", "On");
    result.addNumber ("outGainParam", outGain);
    return result.toString();
}
} // namespace

MatchReferenceFit::MatchReferenceFit (Evaluation e) : evaluation (e)
{
}

juce::String MatchReferenceFit::run (double amount,
                                     const std::vector<CurvePoint>& target,
                                     const std::vector<OperationRecord>& entries,
                                     bool withLoudnessMatch,
                                     const OperationTargets& targets)
{
    // Clears the results of an earlier run first, so the early return below leaves no old choice
    // behind.
    statistics = {};
    chosenModel = 0;
    chosenState = {};
    chosenCost = 0.0;
    outputGain = 0.0;

    const size_t n = target.size();

    if (n < 2)
        return {};

    FitState state;

    for (const auto& p : target)
        state.offset += p.level;

    state.offset /= (double) n;
    // The middle of the target's range on the logarithmic axis: a target from 20 Hz to 20 kHz
    // starts the tilt at about 632 Hz.
    state.tiltFrequency = 0.5 * (std::log10 (target.front().frequency) + std::log10 (target.back().frequency));

    double startFrequency[3];
    findStartFrequencies (target, targets, startFrequency);

    // The first phase fits the whole correction, the second the correction times the amount.
    std::vector<double> wholeGoal (n), scaledGoal (n);

    for (size_t i = 0; i < n; ++i)
    {
        // Only the sign of the amount enters the first goal. With an amount of -0.5, a level of 6
        // dB gives a whole goal of -6 and a scaled goal of -3.
        wholeGoal[i] = amount < 0.0 ? -target[i].level : target[i].level;
        scaledGoal[i] = amount * target[i].level;
    }

    // A smaller amount gets finer steps, down to a tenth: 0.5 makes the coarse gain step 0.25 dB.
    // Without the lower limit an amount of 0 would make every step 0 and no move would change
    // anything.
    const double stepScale = std::max (std::abs (amount), 0.1);
    const Steps scaledCoarse { coarseSteps.gain * stepScale, coarseSteps.tiltGain * stepScale, coarseSteps.frequency * stepScale };
    const Steps scaledFine { fineSteps.gain * stepScale, fineSteps.tiltGain * stepScale, fineSteps.frequency * stepScale };

    FitEvaluator evaluator (target, targets, evaluation, statistics);
    FitSearch search (evaluator, targets, statistics);

    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
    {
        evaluator.setModel (model);

        // The bands start afresh under each model; the offset and the tilt go on from where the
        // previous model left them.
        for (int b = 0; b < 3; ++b)
        {
            if (targets[(size_t) b])
            {
                state.bandFrequency[b] = startFrequency[b];
                state.bandGain[b] = 0.0;
                state.bandShape[b] = 0;
            }
        }

        search.setGoal (wholeGoal);
        // Has to be lifted again for each model, because the second phase of the previous one left
        // the 4 dB bound in place.
        search.tiltGainBound = HUGE_VAL;
        search.runStepPhase (state, coarseSteps, true);
        search.runStepPhase (state, fineSteps, false);

        // The gains take only the size of the amount, since the first goal already carried its
        // sign. This starts the second phase close to its own goal.
        const double scale = std::abs (amount);

        for (int b = 0; b < 3; ++b)
            if (targets[(size_t) b])
                state.bandGain[b] = std::clamp (state.bandGain[b] * scale, -gainLimit, gainLimit);

        // The first phase may have gone past the bound, so the tilt is brought inside it before
        // the second phase: 6 dB at an amount of 1 becomes 4 dB.
        if (targets[operationTargetTilt])
            state.tiltGain = std::clamp (state.tiltGain * scale, -tiltGainLimit, tiltGainLimit);

        search.setGoal (scaledGoal);
        search.tiltGainBound = tiltGainLimit;
        search.runStepPhase (state, scaledCoarse, false);
        const double cost = search.runStepPhase (state, scaledFine, false);

        // The first model is always taken, because chosenCost still holds 0 and no sum of squares
        // could beat that. On equal costs the earlier model stays.
        if (model == eqModelAmerican || cost < chosenCost)
        {
            chosenModel = model;
            chosenState = state;
            chosenCost = cost;
        }
    }

    if (withLoudnessMatch && ! entries.empty())
        outputGain = matchLoudness (chosenState, chosenModel, targets, entries);

    putBellsInAscendingOrder (chosenState, targets);
    return renderFitResult (chosenState, chosenModel, outputGain, targets);
}

// Compares the pairs 0-1, 0-2 and 1-2 in that order, which sorts three bells completely. It swaps
// only where both bands are plain bells and each frequency fits the other band's window, so
// shelves and narrow bells stay put. A low bell at 800 Hz and a mid bell at 200 Hz end up as 200
// and 800.
void MatchReferenceFit::putBellsInAscendingOrder (FitState& s, const OperationTargets& targets)
{
    auto within = [] (double x, int band) { return x >= bandLowest[band] && x <= bandHighest[band]; };

    // The shapes are not swapped: the callers require plain bells on both sides, and the numbers
    // for that differ between the mid band and the outer ones.
    auto swapBands = [&s] (int a, int b)
    {
        std::swap (s.bandFrequency[a], s.bandFrequency[b]);
        std::swap (s.bandGain[a], s.bandGain[b]);
    };

    if (targets[0] && targets[1] && s.bandFrequency[1] < s.bandFrequency[0] && within (s.bandFrequency[1], 0)
        && within (s.bandFrequency[0], 1) && s.bandShape[0] == 1 && s.bandShape[1] == 0)
        swapBands (0, 1);

    if (targets[0] && targets[2] && s.bandFrequency[2] < s.bandFrequency[0] && within (s.bandFrequency[2], 0)
        && within (s.bandFrequency[0], 2) && s.bandShape[0] == 1 && s.bandShape[2] == 1)
        swapBands (0, 2);

    if (targets[1] && targets[2] && s.bandFrequency[2] < s.bandFrequency[1] && within (s.bandFrequency[2], 1)
        && within (s.bandFrequency[1], 2) && s.bandShape[1] == 0 && s.bandShape[2] == 1)
        swapBands (1, 2);
}

// The curve in dB at any frequencies, on a network of its own, so it can be called without a run.
// The state's offset is not added.
std::vector<double> MatchReferenceFit::curveOfState (const FitState& state,
                                                     int model,
                                                     const OperationTargets& targets,
                                                     const std::vector<double>& frequencies)
{
    auto network = std::make_unique<EQFilterNetwork<double>>();
    network->prepare (1, 1, fitSampleRate);
    designState (*network, state, model, targets);

    FrequencyGrid grid;
    grid.build (frequencies, fitSampleRate);
    std::vector<Complex> h (grid.size());
    network->computeResponse (grid, h, nullptr, true, false);

    std::vector<double> levels (h.size());

    for (size_t i = 0; i < h.size(); ++i)
        levels[i] = 10.0 * std::log10 (std::norm (h[i]));

    return levels;
}

juce::String fitEqToReference (double amount,
                               const std::vector<CurvePoint>& target,
                               const std::vector<OperationRecord>& entries,
                               bool matchLoudness,
                               const OperationTargets& targets)
{
    MatchReferenceFit fit;
    return fit.run (amount, target, entries, matchLoudness, targets);
}

// Takes only the frequencies, so points in dB and points with linear levels serve equally. The
// grid keeps their order, which lets callers use one index for both.
void buildFitFrequencyGrid (FrequencyGrid& grid, const std::vector<CurvePoint>& points)
{
    std::vector<double> frequencies;
    frequencies.reserve (points.size());

    for (const auto& p : points)
        frequencies.push_back (p.frequency);

    grid.build (frequencies, fitSampleRate);
}

namespace
{
/** The two sections of the loudness weighting at the fit's rate. */
struct LoudnessWeighting
{
    BiquadCoefficients highShelf, highPass;

    LoudnessWeighting()
    {
        // A +4 dB high shelf near 1504 Hz, Q = 1/sqrt 2, in the audio-cookbook form.
        const double a = std::sqrt (std::pow (10.0, 4.0 / 20.0));
        // This value and alpha are computed for one sample rate, as are the high-pass coefficients
        // below; a different fitSampleRate would need all of them worked out again.
        const double cosW0 = 0.9987891469499055;
        const double alpha = 0.034786778631256676;
        const double rootA = std::sqrt (a);
        const double a0 = (a + 1.0) - (a - 1.0) * cosW0 + 2.0 * rootA * alpha;

        highShelf.b0 = a * ((a + 1.0) + (a - 1.0) * cosW0 + 2.0 * rootA * alpha) / a0;
        highShelf.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW0) / a0;
        highShelf.b2 = a * ((a + 1.0) + (a - 1.0) * cosW0 - 2.0 * rootA * alpha) / a0;
        // The feedback coefficients are stored negated, which is why these two lines carry a
        // leading minus and the high-pass has a positive minusA1.
        highShelf.minusA1 = -(2.0 * ((a - 1.0) - (a + 1.0) * cosW0)) / a0;
        highShelf.minusA2 = -((a + 1.0) - (a - 1.0) * cosW0 - 2.0 * rootA * alpha) / a0;

        // A second-order high-pass near 38 Hz, Q 0.5.
        highPass.b0 = highPass.b2 = 0.9987565870569799;
        highPass.b1 = -1.9975131741139598;
        highPass.minusA1 = 1.99751240059511;
        highPass.minusA2 = -0.9975139476328096;
    }

    double magnitudeAt (double frequency) const noexcept
    {
        const Complex z = std::polar (1.0, -twoPi * (frequency / fitSampleRate));
        return std::abs (biquadResponseAt (highShelf, z) * biquadResponseAt (highPass, z));
    }
};
} // namespace

// The levels must be linear amplitudes, and the points need ascending frequencies above 0, because
// density divides by the frequency and the sum uses the distance between neighbours.
double weightedLevel (const std::vector<CurvePoint>& points)
{
    if (points.size() < 2)
        return 0.0;

    static const LoudnessWeighting weighting;

    auto density = [] (const CurvePoint& p)
    {
        const double a = p.level * weighting.magnitudeAt (p.frequency);
        // Dividing by the frequency makes the sum over Hz weigh equal ratios equally, so an octave
        // in the bass counts as much as one in the treble.
        return a * a / p.frequency;
    };

    double sum = 0.0;
    double previous = density (points[0]);

    for (size_t i = 1; i < points.size(); ++i)
    {
        const double current = density (points[i]);
        // The trapezoid rule. With a weighted amplitude of 1 at 100 and 200 Hz the densities are
        // 0.01 and 0.005, the area is 0.75 and the returned level about 0.87.
        sum += (previous + current) / 2.0 * (points[i].frequency - points[i - 1].frequency);
        previous = current;
    }

    return std::sqrt (sum);
}
