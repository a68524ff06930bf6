#include "dsp/engine/NetworkSaturationStages.h"
#include "dsp/engine/SaturationConstants.h"
#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SaturationMeter.h"
#include "dsp/engine/SectionProcessing.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>

/*  The output stage (seven fixed analogue colours and the drive) and the EQ saturation, at the
    saturation rate.

    Each model is written as the step of one frame: its filters run sample by sample (the same
    arithmetic as over a block), its feedback parts see the frames before. A step works on copies
    of its filters that stay in registers for the block, and stores their states back at the end.
    The stages themselves are feedback loops, so a frame's work mostly waits on the frame before;
    running the output model and the EQ saturation in one loop lets the processor overlap them.

    On S_Sample every channel has its own histories, gains and hysteresis; drive and coefficients
    are shared, and left and right never influence each other. */

namespace
{
const double toastedOutputGain = gainFromDecibels (0.1071);

/** One of the gain units of "Mellow" and "Deep": its level detector sees the signal after the
    gain of the previous frame (a feedback law), and the soft gain law of that level, smoothed,
    becomes the next gain. */
template <typename Arith, typename T>
struct GainUnitSteps
{
    BiquadSection<T> smoothing;
    T gain, meanSquare;

    explicit GainUnitSteps (const SaturationGainUnit<T>& unit) noexcept
        : smoothing (unit.smoothing), gain (unit.gain), meanSquare (unit.meanSquare)
    {
    }

    /** The gain for this frame, the one computed from the frames before it. */
    T operator() (T detector, double levelCoefficient, double levelScale) noexcept
    {
        const T current = gain;
        const T v = detector * current;
        meanSquare = Arith::multiplyAdd (v * v - meanSquare, levelCoefficient, meanSquare);
        const T u = Arith::multiplyAdd (squareRootOf (meanSquare), levelScale, T (1e-18));
        gain = processSample<Arith> (smoothing, softGain<Arith> (u));
        return current;
    }

    void store (SaturationGainUnit<T>& unit) const noexcept
    {
        unit.smoothing.copyStateFrom (smoothing);
        unit.gain = gain;
        unit.meanSquare = meanSquare;
    }
};

/** Level-dependent second and third harmonics: x + k h^2 a + k h^3 b, with h the input above
    50 Hz and a, b its fast and slow RMS. */
template <typename Arith, typename T>
struct Silky
{
    BiquadSection<T> detector, fastLevel, slowLevel;
    double k;

    Silky (NetworkSaturation<T>& s, double drive) noexcept
        : detector (s.silkyDetector), fastLevel (s.silkyFastLevel), slowLevel (s.silkySlowLevel),
          k (saturationGainConstants.minus80Db * drive)
    {
    }

    T operator() (T x) noexcept
    {
        const T h = processSample<Arith> (detector, x);
        const T square = h * h;
        T a = atLeast (processSample<Arith> (fastLevel, square), 0.0);
        T b = atLeast (processSample<Arith> (slowLevel, square), 0.0);
        Arith::squareRoots (a, b);
        const T h2 = h * h;
        const T h3 = h2 * h;
        return Arith::multiplyAdd (h3 * k, b, Arith::multiplyAdd (h2 * k, a, x));
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.silkyDetector.copyStateFrom (detector);
        s.silkyFastLevel.copyStateFrom (fastLevel);
        s.silkySlowLevel.copyStateFrom (slowLevel);
    }
};

/** Smooth feedback compression by gain unit 1, its detector above 50 Hz. */
template <typename Arith, typename T>
struct Mellow
{
    BiquadSection<T> detector;
    GainUnitSteps<Arith, T> unit;
    double levelCoefficient, levelScale;

    Mellow (NetworkSaturation<T>& s, double drive) noexcept
        : detector (s.mellowDetector), unit (s.mellowUnit), levelCoefficient (s.levelCoefficient),
          levelScale (saturationGainConstants.minus20Db * drive)
    {
    }

    T operator() (T x) noexcept
    {
        const T h = processSample<Arith> (detector, x);
        return x * unit (h, levelCoefficient, levelScale);
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.mellowDetector.copyStateFrom (detector);
        unit.store (s.mellowUnit);
    }
};

/** "Mellow" in two bands split at 1500 Hz, gain units 2 (low, detector above 50 Hz) and 3 (high). */
template <typename Arith, typename T>
struct Deep
{
    FirstOrderSection<T> splitter;
    BiquadSection<T> detector;
    GainUnitSteps<Arith, T> low, high;
    double levelCoefficient, levelScale;

    Deep (NetworkSaturation<T>& s, double drive) noexcept
        : splitter (s.deepSplitter), detector (s.deepDetector), low (s.deepLowUnit), high (s.deepHighUnit),
          levelCoefficient (s.levelCoefficient), levelScale (saturationGainConstants.minus20Db * drive)
    {
    }

    T operator() (T x) noexcept
    {
        const T lo = processSample<Arith> (splitter, x);
        const T hi = x - lo;
        const T lowGain = low (processSample<Arith> (detector, lo), levelCoefficient, levelScale);
        const T highGain = high (hi, levelCoefficient, levelScale);
        return Arith::multiplyAdd (highGain, hi, lowGain * lo);
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.deepSplitter.copyStateFrom (splitter);
        s.deepDetector.copyStateFrom (detector);
        low.store (s.deepLowUnit);
        high.store (s.deepHighUnit);
    }
};

/** The asymmetric polynomial between emphasis filters that cancel at low level. */
template <typename Arith, typename T>
struct Excited
{
    BiquadSection<T> emphasisLow, emphasisHigh, deEmphasisLow, deEmphasisHigh;
    double k;

    Excited (NetworkSaturation<T>& s, double drive) noexcept
        : emphasisLow (s.excitedEmphasisLow), emphasisHigh (s.excitedEmphasisHigh),
          deEmphasisLow (s.excitedDeEmphasisLow), deEmphasisHigh (s.excitedDeEmphasisHigh),
          k (saturationGainConstants.minus40Db * drive)
    {
    }

    T operator() (T x) noexcept
    {
        const T emphasised = processSample<Arith> (emphasisHigh, processSample<Arith> (emphasisLow, x));
        const T shaped = saturationPolynomial<Arith> (emphasised * k) / T (k);
        return processSample<Arith> (deEmphasisHigh, processSample<Arith> (deEmphasisLow, shaped));
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.excitedEmphasisLow.copyStateFrom (emphasisLow);
        s.excitedEmphasisHigh.copyStateFrom (emphasisHigh);
        s.excitedDeEmphasisLow.copyStateFrom (deEmphasisLow);
        s.excitedDeEmphasisHigh.copyStateFrom (deEmphasisHigh);
    }
};

/** Two stages that each saturate the integrated (5.5 Hz low-passed) signal and take the
    integration out again above: low frequencies saturate first. */
template <typename Arith, typename T>
struct Toasted
{
    ToastedStage<T> stages[2];
    double drive;

    Toasted (NetworkSaturation<T>& s, double d) noexcept : stages { s.toasted[0], s.toasted[1] }, drive (d) {}

    T operator() (T x) noexcept
    {
        for (auto& stage : stages)
        {
            const T e = processSample<Arith> (stage.integrator, x);
            const T saturated = x + overflowSafeTanh (e * drive) * 2000.0 / T (drive);
            x = processSample<Arith> (stage.highPass, saturated) * toastedOutputGain;
        }

        return x;
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        for (int i = 0; i < 2; ++i)
        {
            s.toasted[i].integrator.copyStateFrom (stages[i].integrator);
            s.toasted[i].highPass.copyStateFrom (stages[i].highPass);
        }
    }
};

/** Magnetic hysteresis on the input plus its scaled integral, then the output filters. */
template <typename Arith, typename T>
struct Funky
{
    FirstOrderSection<T> integrator, outputHighPass, dcBlocker;
    double integratorScale, makeUpGain, a;
    T scale, lastInput, magnet;

    Funky (NetworkSaturation<T>& s, double drive) noexcept
        : integrator (s.funkyIntegrator), outputHighPass (s.funkyOutputHighPass), dcBlocker (s.funkyDcBlocker),
          integratorScale (s.funkyIntegratorScale), makeUpGain (s.funkyMakeUpGain), a (s.funkyHysteresisScale),
          // One smoother step per block: a drive change settles over blocks, not frames.
          scale (saturationGainConstants.plus38Db / processSample<Arith> (s.funkyDriveSmoother, drive)),
          lastInput (s.funkyLastInput), magnet (s.funkyMagnet)
    {
    }

    T operator() (T x) noexcept
    {
        const T one (1.0);
        const T withIntegral = Arith::multiplyAdd (processSample<Arith> (integrator, x), integratorScale, x);
        const T u = withIntegral / scale;
        const T w = limitedTo (u / T (a), -0.999, 0.999); // keeps 1 - delta wp at 0.001 or more
        const T delta = signOfDifference (w, lastInput);
        magnet = (magnet / (one - delta * lastInput) - (w - lastInput)) * (one - w * delta);
        lastInput = w;
        const T v = Arith::multiplyAdd (magnet, a, u * 2.0) * scale;
        return processSample<Arith> (dcBlocker, processSample<Arith> (outputHighPass, v) * makeUpGain);
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.funkyIntegrator.copyStateFrom (integrator);
        s.funkyOutputHighPass.copyStateFrom (outputHighPass);
        s.funkyDcBlocker.copyStateFrom (dcBlocker);
        s.funkyLastInput = lastInput;
        s.funkyMagnet = magnet;
    }
};

/** Saturation modulated by the changes of the level: a steady tone adds almost nothing. */
template <typename Arith, typename T>
struct Seven
{
    BiquadSection<T> envelope;
    FirstOrderSection<T> envelopeHighPass, outputHighPass;
    double drive;

    Seven (NetworkSaturation<T>& s, double d) noexcept
        : envelope (s.sevenEnvelope), envelopeHighPass (s.sevenEnvelopeHighPass), outputHighPass (s.sevenOutputHighPass), drive (d)
    {
    }

    T operator() (T x) noexcept
    {
        const double tenth = saturationGainConstants.minus20Db;
        const T level = processSample<Arith> (envelope, absOf (x));
        const T change = processSample<Arith> (envelopeHighPass, level);
        const T q = change * x * drive;
        const T scaled = atLeast (level, 0.001) * tenth;
        const T added = processSample<Arith> (outputHighPass, saturationPolynomial<Arith> (q / scaled) * scaled);
        return Arith::multiplyAdd (added, tenth, x);
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.sevenEnvelope.copyStateFrom (envelope);
        s.sevenEnvelopeHighPass.copyStateFrom (envelopeHighPass);
        s.sevenOutputHighPass.copyStateFrom (outputHighPass);
    }
};

/** "Linear": the output stage leaves the signal alone. */
template <typename Arith, typename T>
struct NoOutputModel
{
    NoOutputModel (NetworkSaturation<T>&, double) noexcept {}
    T operator() (T x) const noexcept { return x; }
    void store (NetworkSaturation<T>&) const noexcept {}
};

/** The EQ saturation: only what the boosting sections added to the signal (the boost difference)
    goes through the saturation polynomial, and only the distortion it makes, the residue, is
    added to the signal. Cuts and unboosted material pass linearly.

    The servo follows the slow part of the saturator's output, so the polynomial works on the
    difference without its content below about 2 Hz and its asymmetry makes no offset. */
template <typename Arith, typename T>
struct EqSaturation
{
    double k;
    T kk;
    double servoRate;
    T servo;
    FirstOrderSection<T> residueHighPass;

    explicit EqSaturation (const NetworkSaturation<T>& s) noexcept
        : k (s.outputDrive / saturationGainConstants.plus50Db), kk (k), servoRate (s.servoRate), servo (s.eqServo),
          residueHighPass (s.eqResidueHighPass)
    {
    }

    /** Another drive for the frames that follow. */
    void setDrive (double drive) noexcept
    {
        k = drive / saturationGainConstants.plus50Db;
        kk = T (k);
    }

    /** The residue this frame adds, from its boost difference. */
    T operator() (T boost) noexcept
    {
        const T u = boost * k;
        const T p = saturationPolynomial<Arith> (u - servo);
        servo = Arith::multiplyAdd (p, servoRate, servo);
        return processSample<Arith> (residueHighPass, (p - u) / kk);
    }

    void store (NetworkSaturation<T>& s) const noexcept
    {
        s.eqServo = servo;
        s.eqResidueHighPass.copyStateFrom (residueHighPass);
    }
};

/** The output model over all frames of the block and, with a boost difference, the EQ
    saturation over the frames both have, its residue added after the model; then the meters. */
template <typename Arith, typename T, typename Model, bool withEqSaturation>
void runStages (NetworkSaturation<T>& s, SampleBlock<T>& block, const SampleBlock<T>* boost) noexcept
{
    constexpr bool withModel = ! std::is_same<Model, NoOutputModel<Arith, T>>::value;

    const int frames = block.count;
    const int eqFrames = withEqSaturation ? std::min (frames, boost->count) : 0;

    Model model (s, s.outputDrive);
    SaturationPeaks<T> modelPeaks, eqPeaks;
    int i = 0;

    if constexpr (withEqSaturation)
    {
        EqSaturation<Arith, T> eq (s);

        // In the AVX2 form, the loop's state (a model's filters, the servo, four peaks) exceeds
        // the 16 vector registers, and the compiler would keep the servo's feedback chain on the
        // stack: there the peaks are taken before and after the loop instead (the same maxima in
        // the same order). The other forms run faster with them inside (measured).
        constexpr bool peaksOutside = Arith::loopForm == LoopForm::avx2;

        if constexpr (peaksOutside && withModel)
            for (int j = 0; j < eqFrames; ++j)
                modelPeaks.addInput (block[j]);

        for (; i < eqFrames; ++i)
        {
            const T x = block[i];
            const T y = model (x);

            if constexpr (peaksOutside)
            {
                if constexpr (withModel)
                    s.modelResiduals[i] = y - x;

                const T residue = eq ((*boost)[i]);
                s.eqResidues[i] = residue;
                block[i] = y + residue;
            }
            else
            {
                if constexpr (withModel)
                    modelPeaks.add (x, y - x);

                const T b = (*boost)[i];
                const T residue = eq (b);
                eqPeaks.add (b, residue);
                block[i] = y + residue;
            }
        }

        eq.store (s);

        if constexpr (peaksOutside)
        {
            if constexpr (withModel)
                for (int j = 0; j < eqFrames; ++j)
                    modelPeaks.addResidual (s.modelResiduals[j]);

            eqPeaks.addFrames (boost->frames, s.eqResidues.frames, 0, eqFrames);
        }

        // Frames of the boost difference beyond the block count towards its input peak only.
        for (int j = eqFrames; j < boost->count; ++j)
            eqPeaks.add ((*boost)[j], T());

        eqPeaks.updateMeter (s.eqSaturationMeter, boost->count, s.meterDecayOver (boost->count));
    }

    if constexpr (withModel)
    {
        for (; i < frames; ++i)
        {
            const T x = block[i];
            const T y = model (x);
            modelPeaks.add (x, y - x);
            block[i] = y;
        }

        model.store (s);
        modelPeaks.updateMeter (s.outputStageMeter, frames, s.meterDecayOver (frames));
    }
}

template <typename Arith, typename T, bool withEqSaturation>
void runWithOutputModel (NetworkSaturation<T>& s, int32_t outputModel, SampleBlock<T>& block, const SampleBlock<T>* boost) noexcept
{
    switch (outputModel)
    {
        case saturationSilky:   runStages<Arith, T, Silky<Arith, T>, withEqSaturation> (s, block, boost); break;
        case saturationMellow:  runStages<Arith, T, Mellow<Arith, T>, withEqSaturation> (s, block, boost); break;
        case saturationDeep:    runStages<Arith, T, Deep<Arith, T>, withEqSaturation> (s, block, boost); break;
        case saturationExcited: runStages<Arith, T, Excited<Arith, T>, withEqSaturation> (s, block, boost); break;
        case saturationToasted: runStages<Arith, T, Toasted<Arith, T>, withEqSaturation> (s, block, boost); break;
        case saturationFunky:   runStages<Arith, T, Funky<Arith, T>, withEqSaturation> (s, block, boost); break;
        case saturationSeven:   runStages<Arith, T, Seven<Arith, T>, withEqSaturation> (s, block, boost); break;
        default:
            if constexpr (withEqSaturation)
                runStages<Arith, T, NoOutputModel<Arith, T>, true> (s, block, boost);
            break;
    }
}

/** The stages while a former model fades out or the drive glides: kept apart from the steady
    path, which they would otherwise weigh down. */
template <typename Arith, typename T>
[[gnu::noinline]] void runWhileChanging (NetworkSaturation<T>& s, bool modelOn, int32_t model, SampleBlock<T>& block, const SampleBlock<T>* boost) noexcept
{
    const auto runBlock = [&s, modelOn, model] (SampleBlock<T>& b, const SampleBlock<T>* boostPart) {
        const bool fading = ! s.modelFade.restsAt (true);
        SampleBlock<T> outgoing;

        if (fading)
        {
            const double drive = s.outputDrive;
            s.outputDrive = s.fadingDrive;
            outgoing.copyFrom (b);
            runWithOutputModel<Arith, T, false> (s, s.fadingModel, outgoing, static_cast<const SampleBlock<T>*> (nullptr));
            s.outputDrive = drive;
        }

        if (! fading && boostPart != nullptr)
        {
            runWithOutputModel<Arith, T, true> (s, model, b, boostPart);
            return;
        }

        if (modelOn)
            runWithOutputModel<Arith, T, false> (s, model, b, static_cast<const SampleBlock<T>*> (nullptr));

        // The EQ saturation belongs to neither model: its residue joins after their fade.
        if (fading)
            s.modelFade.mix (b, outgoing, true);

        if (boostPart != nullptr)
            runWithOutputModel<Arith, T, true> (s, saturationLinear, b, boostPart);
    };

    if (s.driveGlide.restsAt (true))
    {
        runBlock (block, boost);
        return;
    }

    // Gliding: frame by frame, each at its drive.
    SampleBlock<T> frame, boostFrame;
    frame.count = 1;

    for (int i = 0; i < block.count; ++i)
    {
        s.outputDrive = s.heardDrive();
        frame[0] = block[i];
        const bool withBoost = boost != nullptr && i < boost->count;

        if (withBoost)
        {
            boostFrame.count = 1;
            boostFrame[0] = (*boost)[i];
        }

        runBlock (frame, withBoost ? &boostFrame : nullptr);
        block[i] = frame[0];
        s.driveGlide.advance (1, true);
    }

    s.outputDrive = s.driveTo;
}

/** What comes before the stages run: the model to run (one asked for while the former one still
    fades out, or while the stages before it hand over, waits), a new drive's glide and a new
    model's fade started. */
template <typename T>
int32_t takeModelAndDrive (NetworkSaturation<T>& s, bool withOutputModel) noexcept
{
    const auto isModel = [] (int32_t m) { return m > saturationLinear && m <= saturationSeven; };
    const int32_t asked = withOutputModel && isModel (s.outputModel) ? s.outputModel : (int32_t) saturationLinear;
    int32_t model = asked;

    // A model asked for while the former one still fades out waits for the fade's end: started
    // now, it would drop what remains of the former model in one sample.
    if (withOutputModel && model != s.runningModel && s.runningModel >= 0 && ! s.modelFade.restsAt (true))
        model = s.runningModel;

    // Another model while the bands or the tilt hand over goes by "Linear": the former model
    // fades out at once, on the settings it was heard with, and the new one comes in only once
    // they have ended, on the settings it will be heard with. Each model hears only its own
    // equalisation: a model that saturates hard, heard on the other setting or on the mix of the
    // two, clicks on a low tone where neither setting does.
    if (withOutputModel && model != s.runningModel && s.runningModel >= 0 && s.inputHandsOver)
        model = saturationLinear;

    // A new drive glides there from where it stands ("Funky" smooths its drive itself): at once,
    // a model that saturates an integral of the signal ("Toasted") turns the step into a click.
    // Before anything has been heard it applies at once.
    if (withOutputModel && s.outputDrive != s.driveTo)
    {
        s.driveFrom = s.runningModel < 0 ? s.outputDrive : s.heardDrive();
        s.driveTo = s.outputDrive;

        if (s.runningModel < 0)
            s.driveGlide.restAt (true);
        else
            s.driveGlide.restart();

        // "Toasted" takes its integration out again above, which turns a kink in the drive's
        // course into a step: its glide starts and ends flat. The others glide linearly, which
        // keeps their level between the two drives'. While "Linear" stands in, the glide is
        // heard on the model asked for.
        s.driveGlide.setCurved ((model == saturationLinear ? asked : model) == saturationToasted);
    }

    // A new model starts from rest and fades in while the former one runs on a copy, at the
    // drive it was heard at.
    if (withOutputModel && model != s.runningModel)
    {
        const bool handOver = s.runningModel >= 0;

        if (handOver)
        {
            s.fadingModel = s.runningModel;
            s.fadingDrive = s.heardDrive();
            s.modelFade.restart();
        }

        s.restModel (model);
        s.runningModel = model;

        // "Funky" switched in is heard at its drive from its first block. Its smoother, climbing
        // from where it last stood one step a block, would rescale the hysteresis every block,
        // and while the hysteresis, started from rest, is still off its loop (for several periods
        // of a low tone) each rescaling is a step in the output. As the network starts after a
        // reset it climbs from 0.
        if (handOver && model == saturationFunky)
            s.settleFunkyDrive();
    }

    if (model == saturationFunky)
        s.driveGlide.restAt (true);

    return model;
}

/** The output model when it is one of the seven and the block has frames, then the EQ
    saturation when there is a boost difference. */
template <typename Arith, typename T>
void runModelAndEqSaturation (NetworkSaturation<T>& s, bool withOutputModel, int32_t model, SampleBlock<T>& block,
                              const SampleBlock<T>* boost) noexcept
{
    const bool modelOn = withOutputModel && model > saturationLinear && model <= saturationSeven && block.count > 0;

    // Nothing fading, nothing gliding: the stages as they are.
    if (! withOutputModel || (s.modelFade.restsAt (true) && s.driveGlide.restsAt (true)))
    {
        if (boost != nullptr)
            runWithOutputModel<Arith, T, true> (s, model, block, boost);
        else if (modelOn)
            runWithOutputModel<Arith, T, false> (s, model, block, static_cast<const SampleBlock<T>*> (nullptr));

        return;
    }

    runWhileChanging<Arith, T> (s, modelOn, model, block, boost);
}

/** While the EQ saturation fades in or out: the output model alone, then each frame's residue at
    the fade's weight (the two are independent frame by frame, so this is the steady sum at
    either end), at the drive the output stage is heard at while it glides, as when steady.
    Kept apart from the steady path. */
template <typename Arith, typename T>
[[gnu::noinline]] void runWhileEqSaturationFades (NetworkSaturation<T>& s, bool withOutputModel, int32_t model, SampleBlock<T>& block,
                                                  const SampleBlock<T>& boost) noexcept
{
    // The glide as the output stage starts this block.
    SwitchFade glide = s.driveGlide;
    const double from = s.driveFrom, to = s.driveTo;
    const bool gliding = withOutputModel && ! glide.restsAt (true);

    runModelAndEqSaturation<Arith, T> (s, withOutputModel, model, block, nullptr);

    EqSaturation<Arith, T> eq (s);
    const int frames = std::min (block.count, boost.count);

    for (int i = 0; i < frames; ++i)
    {
        if (gliding)
        {
            eq.setDrive (NetworkSaturation<T>::driveAlong (glide, from, to));
            glide.advance (1, true);
        }

        block[i] = block[i] + eq (boost[i]) * s.eqFade.weight();
        s.eqFade.advance (1, s.eqSaturationOn && s.eqSaturationBoosts);
    }

    eq.store (s);
}

/** The output model, then the EQ saturation when the bands split off a boost difference. */
template <typename Arith, typename T>
void runSaturation (NetworkSaturation<T>& s, bool withOutputModel, SampleBlock<T>& block, const SampleBlock<T>* boost) noexcept
{
    const int32_t model = takeModelAndDrive (s, withOutputModel);

    // Steady only while switched on and at rest there: just switched off, the fade still stands
    // at that end and has yet to run out.
    if (boost != nullptr && ! (s.eqFade.restsAt (true) && s.eqSaturationOn))
        runWhileEqSaturationFades<Arith, T> (s, withOutputModel, model, block, *boost);
    else
        runModelAndEqSaturation<Arith, T> (s, withOutputModel, model, block, boost);
}
} // namespace

template <typename T>
void EQFilterNetwork<T>::processOutStage (SampleBlock<T>& block) noexcept
{
    runInChosenForm ([&] (auto arithmetic) {
        runSaturation<decltype (arithmetic), T> (saturation, true, block, nullptr);
    });
}

template <typename T>
void EQFilterNetwork<T>::processEqSaturation (SampleBlock<T>& block, const SampleBlock<T>& boostDifference, bool splitMade) noexcept
{
    if (splitMade)
        runInChosenForm ([&] (auto arithmetic) {
            runSaturation<decltype (arithmetic), T> (saturation, false, block, &boostDifference);
        });
}

template <typename T>
void processSaturationStages (EQFilterNetwork<T>& network, SampleBlock<T>& block, const SampleBlock<T>& boostDifference, bool splitMade) noexcept
{
    runInChosenForm ([&] (auto arithmetic) {
        runSaturation<decltype (arithmetic), T> (network.saturation, true, block, splitMade ? &boostDifference : nullptr);
    });
}

template void EQFilterNetwork<double>::processOutStage (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processOutStage (SampleBlock<S_Sample>&) noexcept;
template void EQFilterNetwork<double>::processEqSaturation (SampleBlock<double>&, const SampleBlock<double>&, bool) noexcept;
template void EQFilterNetwork<S_Sample>::processEqSaturation (SampleBlock<S_Sample>&, const SampleBlock<S_Sample>&, bool) noexcept;
template void processSaturationStages (EQFilterNetwork<double>&, SampleBlock<double>&, const SampleBlock<double>&, bool) noexcept;
template void processSaturationStages (EQFilterNetwork<S_Sample>&, SampleBlock<S_Sample>&, const SampleBlock<S_Sample>&, bool) noexcept;
