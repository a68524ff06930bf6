#include "dsp/engine/EQEngine.h"
#include "platform/InstructionForms.h"

#include "dsp/engine/EngineTestBlocks.h"
#include "support/SampleSignals.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

/*  What each quality plays once nothing changes any more: the laws, the latency and the "Live"
    kernel, with every stage in use. The fades that hide a change must leave this exactly as it
    was: the recorded digests below were taken from the engine before any of them ran through the
    stages, in the portable instruction form (the wide one rounds its fused multiply-adds once,
    which the digests would see). FERROWIN_PRINT_STEADY_DIGESTS=1 prints them anew. The second
    setting's were taken again when its boosting band came to run before the others without the
    EQ saturation as well: the sections commute, and only the rounding moved (up to 1e-11 of the
    weighted sum). "Live"'s were taken again when the responses its kernel is made from came to
    divide through the conjugate: its kernel moved by rounding only (up to 1.3e-11 of the weighted
    sum; the other qualities by at most 2e-15). */

namespace
{
class PortableForm
{
public:
    PortableForm() { chooseInstructionForm (InstructionForm::portable); }
    ~PortableForm() { chooseInstructionForm (InstructionForm::wide); }
};

struct Setting
{
    int model, lowType, highType, hpMode, lpMode, tiltType, outputModel;
    double lowDb, midDb, highDb, tiltDb;
    bool eqSaturation, autoGain, lag;
};

const Setting settings[] = {
    { eqModelBritish, 0, 0, highPassNormal, lowPassSteep, tiltNormal, saturationSilky, 6.0, -4.0, 3.0, 2.0, true, true, true },
    { eqModelGerman, 1, 1, highPassBump, lowPassSmooth, tiltVShape, saturationExcited, -5.0, 7.0, -2.0, -3.0, false, true, false },
};

/** The engine of the quality at the rate with the setting designed through its setters, reset. */
template <typename T>
std::unique_ptr<EQEngine<T>> steadyEngine (QualityMode quality, double rate, const Setting& s)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (rate);

    const auto gain = [] (double db) { return std::pow (10.0, db / 20.0); };
    engine->setModel (s.model, {});
    engine->setLagOn (s.lag);
    engine->setBand (0, s.lowType, false, 120.0 / rate, gain (s.lowDb));
    engine->setBand (1, 0, false, 900.0 / rate, gain (s.midDb));
    engine->setBand (2, s.highType, false, 7000.0 / rate, gain (s.highDb));
    engine->setTilt (true, s.tiltType, 650.0 / rate, gain (s.tiltDb));
    engine->setHighPass (true, s.hpMode, 40.0 / rate);
    engine->setLowPass (true, s.lpMode, 12000.0 / rate);
    engine->setEqSaturation (s.eqSaturation);
    engine->setOutputStage (s.outputModel);
    engine->setOutputDrive (NetworkSaturation<T>::driveForDecibels (9.0));
    engine->setAutoGain (s.autoGain);

    if (quality == qualityLive)
        engine->liveEngine.rebuild();

    engine->reset();
    return engine;
}

/** Energy, a weighted sum and the last sample of the output, per channel summed. */
struct Digest
{
    double energy = 0.0, weighted = 0.0, last = 0.0;
};

template <typename T>
Digest digestOf (QualityMode quality, double rate, const Setting& s)
{
    auto engine = steadyEngine<T> (quality, rate, s);
    const auto input = testenv::noiseSignal<T> (6000, 17);
    const auto output = runInBlocks<T> (input, 32, [&engine] (SampleBlock<T>& b, size_t) { engine->process (b, false, analyserFeedNothing); });

    Digest d;
    uint32_t weight = 1;

    for (const auto& frame : output)
    {
        for (int ch = 0; ch < SampleTraits<T>::numChannels; ++ch)
        {
            const double x = SampleTraits<T>::channel (frame, ch);
            weight = weight * 1664525u + 1013904223u;
            d.energy += x * x;
            d.weighted += x * ((double) (weight >> 8) / 16777216.0 - 0.5);
        }
    }

    d.last = SampleTraits<T>::channel (output.back(), 0);
    return d;
}

struct Case
{
    QualityMode quality;
    double rate;
    int setting;
    bool stereo;
    Digest recorded;
};

// clang-format off
const Case cases[] = {
    { qualityFull, 44100.0, 0, false, { 1755.6028186587657, -18.916215487198997, 1.0568195732579537 } },
    { qualityFull, 44100.0, 1, false, { 740.97336644293, -2.432034687254192, -0.10938880525404443 } },
    { qualityFull, 96000.0, 0, false, { 860.86771478752155, -16.614952585337271, 0.3322308999172694 } },
    { qualityFull, 96000.0, 1, false, { 529.63094997606277, -9.5022037079712494, -0.22905084457086039 } },
    { qualityFull, 192000.0, 0, false, { 445.6114779098516, -5.5450872694334485, -0.27333226952237744 } },
    { qualityFull, 192000.0, 1, false, { 4393.5878153175927, 5.8805328974303617, 1.2940914841061362 } },
    { qualityFull, 48000.0, 0, true, { 3307.2606117377627, 17.313046193145418, 0.99086300221979906 } },
    { qualityEco, 44100.0, 0, false, { 1680.7337293460205, 6.1533804053327579, 0.75911683710436828 } },
    { qualityEco, 44100.0, 1, false, { 738.24265393050325, 4.0196094381735374, 0.61319566923655699 } },
    { qualityEco, 96000.0, 0, false, { 869.29840445181276, 0.70823687286443116, 0.68853294049699409 } },
    { qualityEco, 96000.0, 1, false, { 386.38600785651266, 6.5729993134144333, 0.51764659906712573 } },
    { qualityEco, 192000.0, 0, false, { 442.84344929722363, -5.9837259126122326, -0.070653501583132647 } },
    { qualityEco, 192000.0, 1, false, { 193.03127561254655, -1.9622434843493461, 0.080213457802444668 } },
    { qualityEco, 48000.0, 0, true, { 3194.1665273695171, -0.56865663953729451, 0.77615069472364251 } },
    { qualityLive, 44100.0, 0, false, { 1806.8776931252776, 4.0377895729656395, 0.098146424857023101 } },
    { qualityLive, 44100.0, 1, false, { 735.43524782038162, -10.326276142058065, -0.22593157589382118 } },
    { qualityLive, 96000.0, 0, false, { 882.3706028635421, -8.3277668142782293, 0.15347422618616038 } },
    { qualityLive, 96000.0, 1, false, { 376.14829793474001, -6.6606282445656557, -0.0017363644068226032 } },
    { qualityLive, 192000.0, 0, false, { 441.86452588550009, -7.080861294283026, -0.16506829513160523 } },
    { qualityLive, 192000.0, 1, false, { 198.62236569236887, -1.2514773825842784, 0.058446673776675458 } },
    { qualityLive, 48000.0, 0, true, { 3392.8046241755133, 0.31098799702685814, 0.11637671992322694 } },
};
// clang-format on
} // namespace

TEST (SteadyOutput, EachQualityPlaysWhatItPlayedBeforeItsFadesRanThroughTheStages)
{
    PortableForm portable;
    const bool print = std::getenv ("FERROWIN_PRINT_STEADY_DIGESTS") != nullptr;

    for (const auto& c : cases)
    {
        const auto& s = settings[c.setting];
        const Digest d = c.stereo ? digestOf<S_Sample> (c.quality, c.rate, s) : digestOf<double> (c.quality, c.rate, s);
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << " at " << c.rate << " Hz, setting " << c.setting << (c.stereo ? ", stereo" : ", mono"));

        if (print)
            std::printf ("    { %s, %.1f, %d, %s, { %.17g, %.17g, %.17g } },\n",
                         c.quality == qualityFull ? "qualityFull" : (c.quality == qualityEco ? "qualityEco" : "qualityLive"),
                         c.rate, c.setting, c.stereo ? "true" : "false", d.energy, d.weighted, d.last);

        const auto near = [] (double a, double b) { return std::abs (a - b) <= 1e-12 * std::max (1.0, std::abs (b)); };
        EXPECT_GT (d.energy, 1.0);
        EXPECT_TRUE (near (d.energy, c.recorded.energy)) << d.energy << " against " << c.recorded.energy;
        EXPECT_TRUE (near (d.weighted, c.recorded.weighted)) << d.weighted << " against " << c.recorded.weighted;
        EXPECT_TRUE (near (d.last, c.recorded.last)) << d.last << " against " << c.recorded.last;
    }
}
