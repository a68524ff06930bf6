#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SaturationConstants.h"
#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SaturationMeter.h"
#include "dsp/engine/SectionProcessing.h"

/*  The output stage: seven fixed analogue colours and the drive, at the saturation rate.

    "Over the block" steps run a filter over every frame before the next step; the feedback parts
    run frame by frame. On S_Sample every channel has its own histories, gains and hysteresis;
    drive and coefficients are shared, and left and right never influence each other. */

namespace
{
const double toastedOutputGain = gainFromDecibels (0.1071);

template <typename T>
SampleBlock<T> copyOf (const SampleBlock<T>& block) noexcept
{
    SampleBlock<T> copy;
    copy.copyFrom (block);
    return copy;
}

/** One frame of a gain unit: its level detector sees the signal after the gain of the previous
    frame (a feedback law), and the soft gain law of that level, smoothed, becomes the next gain.
    Returns the gain for this frame, the one computed from the frames before it. */
template <typename T>
T stepGainUnit (SaturationGainUnit<T>& unit, T detector, double levelCoefficient, double levelScale) noexcept
{
    const T gain = unit.gain;
    const T v = detector * gain;
    unit.meanSquare = unit.meanSquare + (v * v - unit.meanSquare) * levelCoefficient;
    const T u = squareRootOf (unit.meanSquare) * levelScale + T (1e-18);
    unit.gain = processSample (unit.smoothing, softGain (u));
    return gain;
}

/** Level-dependent second and third harmonics: x + k h^2 a + k h^3 b, with h the input above
    50 Hz and a, b its fast and slow RMS. */
template <typename T>
void silky (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    auto h = copyOf (block);
    processSection (s.silkyDetector, h);

    SampleBlock<T> fast, slow;
    fast.count = slow.count = block.count;

    for (int i = 0; i < block.count; ++i)
        fast[i] = slow[i] = h[i] * h[i];

    processSection (s.silkyFastLevel, fast);
    processSection (s.silkySlowLevel, slow);

    const double k = saturationGainConstants.minus80Db * drive;

    for (int i = 0; i < block.count; ++i)
    {
        const T a = squareRootOf (atLeast (fast[i], 0.0));
        const T b = squareRootOf (atLeast (slow[i], 0.0));
        const T h2 = h[i] * h[i];
        const T h3 = h2 * h[i];
        block[i] = block[i] + h2 * k * a + h3 * k * b;
    }
}

/** Smooth feedback compression by gain unit 1, its detector above 50 Hz. */
template <typename T>
void mellow (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    auto h = copyOf (block);
    processSection (s.mellowDetector, h);

    const double levelScale = saturationGainConstants.minus20Db * drive;

    for (int i = 0; i < block.count; ++i)
        block[i] = block[i] * stepGainUnit (s.mellowUnit, h[i], s.levelCoefficient, levelScale);
}

/** "Mellow" in two bands split at 1500 Hz, gain units 2 (low, detector above 50 Hz) and 3 (high). */
template <typename T>
void deep (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    auto lo = copyOf (block);
    processSection (s.deepSplitter, lo);

    SampleBlock<T> hi;
    hi.count = block.count;

    for (int i = 0; i < block.count; ++i)
        hi[i] = block[i] - lo[i];

    auto detector = copyOf (lo);
    processSection (s.deepDetector, detector);

    const double levelScale = saturationGainConstants.minus20Db * drive;

    for (int i = 0; i < block.count; ++i)
    {
        const T lowGain = stepGainUnit (s.deepLowUnit, detector[i], s.levelCoefficient, levelScale);
        const T highGain = stepGainUnit (s.deepHighUnit, hi[i], s.levelCoefficient, levelScale);
        block[i] = lowGain * lo[i] + highGain * hi[i];
    }
}

/** The asymmetric polynomial between emphasis filters that cancel at low level. */
template <typename T>
void excited (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    processSection (s.excitedEmphasisLow, block);
    processSection (s.excitedEmphasisHigh, block);

    const double k = saturationGainConstants.minus40Db * drive;

    for (auto& x : block)
        x = saturationPolynomial (x * k) / T (k);

    processSection (s.excitedDeEmphasisLow, block);
    processSection (s.excitedDeEmphasisHigh, block);
}

/** Two stages that each saturate the integrated (5.5 Hz low-passed) signal and take the
    integration out again above: low frequencies saturate first. */
template <typename T>
void toasted (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    for (auto& frame : block)
    {
        T x = frame;

        for (auto& stage : s.toasted)
        {
            const T e = processSample (stage.integrator, x);
            const T saturated = x + overflowSafeTanh (e * drive) * 2000.0 / T (drive);
            x = processSample (stage.highPass, saturated) * toastedOutputGain;
        }

        frame = x;
    }
}

/** Magnetic hysteresis on the input plus its scaled integral, then the output filters. */
template <typename T>
void funky (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    // One smoother step per block: a drive change settles over blocks, not frames.
    const double smoothedDrive = processSample (s.funkyDriveSmoother, drive);

    auto integral = copyOf (block);
    processSection (s.funkyIntegrator, integral);

    for (int i = 0; i < block.count; ++i)
        block[i] = block[i] + integral[i] * s.funkyIntegratorScale;

    const T scale (saturationGainConstants.plus38Db / smoothedDrive);
    const double a = s.funkyHysteresisScale;
    const T one (1.0);
    T wp = s.funkyLastInput, m = s.funkyMagnet;

    for (auto& v : block)
    {
        const T u = v / scale;
        const T w = limitedTo (u / T (a), -0.999, 0.999); // keeps 1 - delta wp at 0.001 or more
        const T delta = signOfDifference (w, wp);
        m = (m / (one - delta * wp) - (w - wp)) * (one - w * delta);
        wp = w;
        v = (m * a + u * 2.0) * scale;
    }

    s.funkyLastInput = wp;
    s.funkyMagnet = m;

    processSection (s.funkyOutputHighPass, block);

    for (auto& x : block)
        x *= s.funkyMakeUpGain;

    processSection (s.funkyDcBlocker, block);
}

/** Saturation modulated by the changes of the level: a steady tone adds almost nothing. */
template <typename T>
void seven (NetworkSaturation<T>& s, SampleBlock<T>& block, double drive) noexcept
{
    SampleBlock<T> envelope;
    envelope.count = block.count;

    for (int i = 0; i < block.count; ++i)
        envelope[i] = absOf (block[i]);

    processSection (s.sevenEnvelope, envelope);
    auto change = copyOf (envelope);
    processSection (s.sevenEnvelopeHighPass, change);

    const double tenth = saturationGainConstants.minus20Db;
    SampleBlock<T> added;
    added.count = block.count;

    for (int i = 0; i < block.count; ++i)
    {
        const T q = change[i] * block[i] * drive;
        const T level = atLeast (envelope[i], 0.001) * tenth;
        added[i] = saturationPolynomial (q / level) * level;
    }

    processSection (s.sevenOutputHighPass, added);

    for (int i = 0; i < block.count; ++i)
        block[i] = block[i] + added[i] * tenth;
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::processOutStage (SampleBlock<T>& block) noexcept
{
    auto& s = saturation;
    const double drive = s.outputDrive;

    if (s.outputModel <= saturationLinear || s.outputModel > saturationSeven || block.count <= 0)
        return;

    const auto input = copyOf (block);

    switch (s.outputModel)
    {
        case saturationSilky: silky (s, block, drive); break;
        case saturationMellow: mellow (s, block, drive); break;
        case saturationDeep: deep (s, block, drive); break;
        case saturationExcited: excited (s, block, drive); break;
        case saturationToasted: toasted (s, block, drive); break;
        case saturationFunky: funky (s, block, drive); break;
        case saturationSeven: seven (s, block, drive); break;
        default: break;
    }

    SampleBlock<T> residual;
    residual.count = block.count;

    for (int i = 0; i < block.count; ++i)
        residual[i] = block[i] - input[i];

    updateSaturationMeter (s.outputStageMeter, input, residual, s.meterRelease);
}

template void EQFilterNetwork<double>::processOutStage (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processOutStage (SampleBlock<S_Sample>&) noexcept;
