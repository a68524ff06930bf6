/*
 * Evaluates three output-stage laws one sample at a time in double precision and checks that the
 * engine's output stays within 1e-9 of their peak. Small filter structs carry the running state:
 * mellow and deep use them to steer feedback gains, while funky feeds a hysteresis step whose
 * scale is refreshed once per block. The test runs a mono and a stereo network over the same
 * signals, each prepared, reset and configured before its first block, and compares channel by
 * channel. Loud cases additionally compare the reference with itself at a much lower level.
 */
#include "dsp/design/EQFilterNetwork.h"

#include "EngineTestBlocks.h"
#include "support/SampleSignals.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

/*  "Mellow", "Deep" and "Funky" against a plain, frame-by-frame evaluation of their laws, written
    here from the filter designs and the per-frame steps, with none of the engine's code: the
    engine's blocked and vectorised forms must give the same samples. */

namespace outputlaws
{
using testenv::channelOf;
using testenv::gainOf;
constexpr double pi = 3.141592653589793;

struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, c1 = 0.0, c2 = 0.0; // y = b x + c y (feedback negated)
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    // Direct form I: the output is formed from the old history first, then the older slots are
    // overwritten before the newer ones. Swapping x2 = x1 with x1 = x would lose a sample of
    // delay.
    double step (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** History at the response to a constant 1. */
    void restAtOne()
    {
        x1 = x2 = 1.0;
        // A constant input of 1 settles where y = (b0 + b1 + b2) + (c1 + c2) y, which is solved
        // here for y; c1 + c2 must not be 1. For lowPassQ both the numerator and the denominator
        // come to 4 / d, so its history rests at 1.
        y1 = y2 = (b0 + b1 + b2) / (1.0 - c1 - c2);
    }
};

struct FirstOrder
{
    double b0 = 1.0, b1 = 0.0, c1 = 0.0;
    double x1 = 0.0, y1 = 0.0;

    double step (double x)
    {
        const double y = b0 * x + b1 * x1 + c1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// The fixed designs at rate r.
Biquad highPass2 (double f, double r)
{
    // Dividing the sine by sqrt 2 is the usual sin (w) / (2 Q) with Q = 1 / sqrt 2. Below, b1 is
    // -2 b0, so the three forward coefficients cancel for a constant input.
    const double w = 2.0 * pi * f / r, cs = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0);
    Biquad s;
    s.b0 = s.b2 = (1.0 + cs) / 2.0 / (1.0 + alpha);
    s.b1 = -(1.0 + cs) / (1.0 + alpha);
    s.c1 = 2.0 * cs / (1.0 + alpha);
    s.c2 = -(1.0 - alpha) / (1.0 + alpha);
    return s;
}

Biquad lowPassQ (double f, double q, double r)
{
    // Bilinear design with k = 1 / tan (pi f / r), so f has to lie between 0 and r / 2. The
    // feedback terms already carry the negated sign that Biquad::step adds.
    const double k = 1.0 / std::tan (pi * f / r), d = k * k + k / q + 1.0;
    Biquad s;
    s.b0 = s.b2 = 1.0 / d;
    s.b1 = 2.0 / d;
    s.c1 = -2.0 * (1.0 - k * k) / d;
    s.c2 = -(k * k - k / q + 1.0) / d;
    return s;
}

FirstOrder lowPass1 (double f, double r)
{
    const double k = 1.0 / std::tan (pi * f / r);
    // Fills b0, b1 and c1 in declaration order, and the history keeps its zero defaults. The gain
    // for a constant input is 2 / (1 + k) divided by 2 / (1 + k), that is 1.
    return { 1.0 / (1.0 + k), 1.0 / (1.0 + k), (k - 1.0) / (k + 1.0) };
}

FirstOrder highPass1 (double f, double r)
{
    const double k = 1.0 / std::tan (pi * f / r);
    // Shares its pole with lowPass1 at the same frequency, and b1 = -b0 removes a constant input.
    return { k / (1.0 + k), -k / (1.0 + k), (k - 1.0) / (k + 1.0) };
}

/** tanh (u) / u by the rational approximation of tanh. */
double softGainLaw (double u)
{
    // Only even powers occur, so the sign of u does not matter and u = 0 gives exactly 1. At u = 1
    // it is 152839 / 200683 = 0.7616, which matches tanh (1).
    const double u2 = u * u, u4 = u2 * u2, u6 = u4 * u2;
    return (u6 + 378.0 * u4 + 17325.0 * u2 + 135135.0) / (28.0 * u6 + 3150.0 * u4 + 62370.0 * u2 + 135135.0);
}

/** A gain unit after a reset: gain 1, mean square 1, its 3 kHz smoothing at rest at 1. */
struct GainUnit
{
    Biquad smoothing;
    double gain = 1.0, meanSquare = 1.0, coefficient, levelScale;

    // The mean square closes 1 / (0.000375 r) of its distance to the new square per frame: at 48
    // kHz that is 1 / 18. The smoothing history must start at 1 to agree with gain; from zero, the
    // gain would dip right after the start.
    GainUnit (double r, double drive) : smoothing (lowPassQ (3000.0, 0.72, r)), coefficient (1.0 / (0.000375 * r)), levelScale (0.1 * drive)
    {
        smoothing.restAtOne();
    }

    /** The gain for this frame; the detector sees the signal after the previous gain. */
    double step (double detector)
    {
        // The gain is saved before the update, so a frame is scaled by what earlier frames
        // produced and the first frame passes at gain 1. Returning the new value instead would
        // shift the whole gain curve by one frame.
        const double applied = gain;
        const double v = detector * gain;
        meanSquare += coefficient * (v * v - meanSquare);
        gain = smoothing.step (softGainLaw (levelScale * std::sqrt (meanSquare) + 1e-18));
        return applied;
    }
};

std::vector<double> mellow (const std::vector<double>& x, double r, double drive)
{
    // The high-passed signal only steers the gain; the samples that get multiplied are the
    // unfiltered ones, so content below 50 Hz stays in the output.
    Biquad detector = highPass2 (50.0, r);
    GainUnit unit (r, drive);
    std::vector<double> y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        y[i] = unit.step (detector.step (x[i])) * x[i];

    return y;
}

std::vector<double> deep (const std::vector<double>& x, double r, double drive)
{
    FirstOrder splitter = lowPass1 (1500.0, r);
    Biquad detector = highPass2 (50.0, r);
    GainUnit low (r, drive), high (r, drive);
    std::vector<double> y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        // The high band is the remainder after the low-pass, so with both gains at 1 the two bands
        // add up to the input again.
        const double lo = splitter.step (x[i]), hi = x[i] - lo;
        // Only the low band passes through the 50 Hz detector filter; the high band steers its own
        // unit directly. The two units share no state.
        const double lowGain = low.step (detector.step (lo));
        y[i] = lowGain * lo + high.step (hi) * hi;
    }

    return y;
}

// The block size is part of this law: the drive smoother advances once per block, not once per
// frame, so another block size gives another output.
std::vector<double> funky (const std::vector<double>& x, double r, double drive, size_t blockSize)
{
    const bool lowRate = r <= 48000.0;
    const double k = lowRate ? 1000.0 : 2000.0;
    const double makeUpDb = (r == 44100.0 || r == 88200.0) ? 0.43 : (r == 48000.0 || r == 96000.0) ? 0.325 : 0.1;
    const double a = std::pow (10.0, 42.0 / 20.0);
    FirstOrder smoother = lowPass1 (32.0, r), integrator = lowPass1 (5.5, r);
    FirstOrder outputHighPass = highPass1 (lowRate ? 5500.0 : 11000.0, r), dcBlocker = highPass1 (5.0, r);
    double previous = 0.0, magnet = 0.0, scale = 1.0;
    std::vector<double> y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        // Frame 0 always enters here, so the initial scale of 1 is never used. The smoother starts
        // from zero and climbs towards drive, which makes the scale start large and fall; drive
        // must be non-zero for the division.
        if (i % blockSize == 0)
            scale = std::pow (10.0, 38.0 / 20.0) / smoother.step (drive);

        const double u = (x[i] + k * integrator.step (x[i])) / scale;
        // The limit of 0.999 keeps 1 - delta * previous at 0.001 or more, so the division in the
        // magnet step cannot reach zero.
        const double w = std::min (0.999, std::max (-0.999, u / a));
        const double delta = w > previous ? 1.0 : (w < previous ? -1.0 : 0.0);
        // Dividing by the old factor undoes the last multiplication while the direction holds,
        // then the new factor is applied. From rest, w = 0.5 gives (0 - 0.5) * 0.5 = -0.25, and w
        // = 0.6 next gives (-0.25 / 0.5 - 0.1) * 0.4 = -0.24. An unchanged w has delta 0 and
        // leaves magnet as it is. previous must be updated only afterwards.
        magnet = (magnet / (1.0 - delta * previous) - (w - previous)) * (1.0 - w * delta);
        previous = w;
        y[i] = dcBlocker.step (outputHighPass.step ((magnet * a + 2.0 * u) * scale) * gainOf (makeUpDb));
    }

    return y;
}

/** A tone with some noise over it, at the given peak level. */
std::vector<double> program (size_t n, double hz, double rate, double level, unsigned seed)
{
    // The tone takes 0.8 of the level and the noise 0.2, so the sum stays within the level if the
    // noise lies between -1 and 1. The seed makes a run repeatable.
    auto x = sineSignal (n, hz, rate, 0.8 * level);
    const auto noise = testenv::uniformNoise (n, seed);

    for (size_t i = 0; i < n; ++i)
        x[i] += 0.2 * level * noise[i];

    return x;
}


struct FormulaCase
{
    int model;
    double rate, driveDb, level, hz;
    int blockSize;
    bool loud; // far into the law's nonlinear range
};

// Values follow the field order: model, rate, drive in dB, level, tone frequency, block size,
// loud. Block sizes 17, 9 and 5 exercise lengths that are not a multiple of a power-of-two vector
// width.
const FormulaCase formulaCases[] = {
    { saturationMellow, 48000.0, 6.0, 0.05, 440.0, 32, false },
    { saturationMellow, 48000.0, 6.0, 4.0, 440.0, 32, true },
    { saturationMellow, 96000.0, 18.0, 2.0, 80.0, 17, true },
    { saturationMellow, 176400.0, 0.0, 6.0, 3000.0, 32, true },
    { saturationDeep, 44100.0, 6.0, 0.05, 440.0, 32, false },
    { saturationDeep, 48000.0, 6.0, 4.0, 200.0, 32, true },
    { saturationDeep, 88200.0, 12.0, 3.0, 5000.0, 9, true },
    { saturationDeep, 192000.0, 18.0, 2.0, 60.0, 32, true },
    { saturationFunky, 44100.0, 6.0, 0.5, 100.0, 32, false },
    { saturationFunky, 48000.0, 18.0, 20.0, 100.0, 32, true },
    { saturationFunky, 88200.0, 18.0, 20.0, 50.0, 5, true },
    { saturationFunky, 96000.0, 12.0, 10.0, 1000.0, 32, false },
    { saturationFunky, 176400.0, 18.0, 40.0, 200.0, 32, true },
};

std::vector<double> reference (const FormulaCase& c, const std::vector<double>& x, double drive)
{
    // A model that is neither Mellow nor Deep falls through to funky, the only law that needs the
    // block size.
    return c.model == saturationMellow ? mellow (x, c.rate, drive)
         : c.model == saturationDeep   ? deep (x, c.rate, drive)
                                       : funky (x, c.rate, drive, (size_t) c.blockSize);
}

/** The largest difference relative to the reference's peak, on one channel. */
double relativeError (const std::vector<double>& actual, const std::vector<double>& expected)
{
    // One peak is taken over the whole signal, so errors in quiet stretches are weighed against
    // the loudest sample. The result covers expected's length, and actual must be at least as
    // long; the 1e-300 floor avoids dividing by zero for a silent reference.
    double peak = 0.0, error = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        error = std::max (error, std::abs (actual[i] - expected[i]));
    }

    return error / std::max (peak, 1e-300);
}

TEST (OutputStageLaws, MellowDeepAndFunkyFollowTheirFormulasFrameByFrame)
{
    for (const auto& c : formulaCases)
    {
        SCOPED_TRACE (testing::Message() << "model " << c.model << " at " << c.rate << " Hz, drive " << c.driveDb
                                         << " dB, level " << c.level << ", blocks of " << c.blockSize);
        // The engine and the reference receive this same linear drive, held constant over the run.
        const double drive = 1.995 * gainOf (c.driveDb);
        const size_t n = (size_t) (0.25 * c.rate);

        // Left and right get different signals; each must be the reference on its own.
        const auto left = program (n, c.hz, c.rate, c.level, 31);
        const auto right = program (n, 1.7 * c.hz, c.rate, 0.5 * c.level, 32);

        auto mono = std::make_unique<EQFilterNetwork<double>>();
        auto stereo = std::make_unique<EQFilterNetwork<S_Sample>>();
        mono->prepare (1, 1, c.rate);
        stereo->prepare (1, 1, c.rate);
        // The reference begins with zero filter histories and gains at rest, so the networks are
        // reset before processing; the comparison includes the very first frame.
        mono->reset();
        stereo->reset();
        mono->saturation.outputModel = stereo->saturation.outputModel = c.model;
        mono->saturation.outputDrive = stereo->saturation.outputDrive = drive;

        std::vector<S_Sample> both (n);

        for (size_t i = 0; i < n; ++i)
            both[i] = S_Sample (left[i], right[i]);

        // The blocks must have the case's length, because funky's reference refreshes its scale at
        // multiples of it.
        const auto monoOut = runInBlocks<double> (left, c.blockSize, [&] (SampleBlock<double>& b, size_t) { mono->processOutStage (b); });
        const auto stereoOut = runInBlocks<S_Sample> (both, c.blockSize, [&] (SampleBlock<S_Sample>& b, size_t) { stereo->processOutStage (b); });

        const auto expectedLeft = reference (c, left, drive);
        const auto expectedRight = reference (c, right, drive);

        EXPECT_LT (relativeError (monoOut, expectedLeft), 1e-9);
        EXPECT_LT (relativeError (channelOf (stereoOut, 0), expectedLeft), 1e-9);
        EXPECT_LT (relativeError (channelOf (stereoOut, 1), expectedRight), 1e-9);

        // The loud cases must really be far from the law's small-signal form, or the comparison says
        // little: the same signal 60 dB down, scaled back up, differs by a tenth of the peak.
        if (c.loud)
        {
            auto quiet = left;

            for (auto& v : quiet)
                v *= 1e-3;

            // Were the law linear, scaling by 1e-3 before and 1e3 after would cancel and reproduce
            // expectedLeft up to rounding. The drive is left unchanged so that only the signal
            // level differs.
            auto linear = reference (c, quiet, drive);

            for (auto& v : linear)
                v *= 1e3;

            EXPECT_GT (relativeError (linear, expectedLeft), 0.1);
        }
    }
}
} // namespace outputlaws
