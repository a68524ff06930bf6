#include "analysis/FftAnalyser.h"

#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using testenv::pi;

std::vector<float> sine (double frequency, double amplitude, double rate, int count, int offset = 0)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2 * pi * frequency * (i + offset) / rate));
    return x;
}

// Pushes in chunks of 32, as the engine does.
void pushMono (SpectrumAnalyser& analyser, const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); i += 32)
        analyser.pushMono (x.data() + i, (int) std::min<size_t> (32, x.size() - i));
}

void pushStereo (SpectrumAnalyser& analyser, const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); i += 32)
        analyser.pushStereo (left.data() + i, right.data() + i, (int) std::min<size_t> (32, left.size() - i));
}

std::vector<double> learned (const SpectrumAnalyser& analyser)
{
    std::vector<double> out ((size_t) SpectrumAnalyser::numLearnPoints);
    analyser.getLearnedSpectrum (out.data());
    return out;
}

// The calibrated band level of a steady sine of this amplitude: the windowed sine's power over
// its main lobe, normalised as the analyser does, plus the fixed +37.184 dB offset.
double expectedSineLevelDb (double amplitude, int n)
{
    double sum = 0, sumSquares = 0;
    for (int i = 0; i < n; ++i)
    {
        const double x = (double) i / (n - 1);
        const double w = 0.358750287312166 - 0.4882901074726 * std::cos (2 * pi * x)
                       + 0.141279712970519 * std::cos (4 * pi * x) - 0.011679892244715 * std::cos (6 * pi * x);
        sum += w;
        sumSquares += w * w;
    }
    return 20 * std::log10 (amplitude) + 10 * std::log10 (sumSquares / sum) + 37.184;
}
} // namespace

TEST (SpectrumAnalyser, FrameSizeAndHopFollowTheRate)
{
    struct Case
    {
        double rate;
        int fftSize, hop;
    };
    const Case cases[] = {
        { 44100, 5120, 512 },    { 48000, 5760, 480 },    { 88200, 10240, 1024 },
        { 96000, 11520, 960 },   { 176400, 20000, 2000 }, { 192000, 21600, 2160 },
        { 8000, 960, 80 },       { 768000, 86400, 8640 },
    };
    for (const auto& c : cases)
    {
        SpectrumAnalyser analyser;
        ASSERT_TRUE (analyser.prepare (c.rate)) << c.rate;
        EXPECT_EQ (analyser.getFftSize(), c.fftSize) << c.rate;
        EXPECT_EQ (analyser.getHopSize(), c.hop) << c.rate;
        EXPECT_EQ ((analyser.getFftSize() / 2) % analyser.getHopSize(), 0) << c.rate;
    }
}

TEST (SpectrumAnalyser, RefusesRatesOutsideTheSupportedRange)
{
    SpectrumAnalyser analyser;
    EXPECT_FALSE (analyser.isPrepared());

    // Unprepared, it takes samples and answers read-outs without touching anything it lacks.
    const std::vector<float> x (100, 0.5f);
    analyser.pushMono (x.data(), 100);
    EXPECT_FALSE (analyser.takeFrameCompleted());
    EXPECT_EQ (learned (analyser), std::vector<double> (63, -200.0));

    ASSERT_TRUE (analyser.prepare (48000));
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -48000.0,
                        7999.0, 768001.0, 1e12 })
    {
        EXPECT_FALSE (analyser.prepare (bad)) << bad;
        EXPECT_EQ (analyser.getSampleRate(), 48000) << bad;
        EXPECT_EQ (analyser.getFftSize(), 5760) << bad;
        EXPECT_EQ (analyser.getHopSize(), 480) << bad;
    }
}

TEST (SpectrumAnalyser, SilenceReadsAsFloorAndNoData)
{
    SpectrumAnalyser analyser;
    ASSERT_TRUE (analyser.prepare (44100));
    pushMono (analyser, std::vector<float> (44100, 0.0f));

    std::vector<double> display (400);
    analyser.getDisplaySpectrumDb (display.data());
    EXPECT_EQ (display, std::vector<double> (400, -100.0));
    EXPECT_EQ (learned (analyser), std::vector<double> (63, -200.0));
    EXPECT_EQ (analyser.getLearnedFrameCount (30), 0u) << "frames of digital zero are not counted";
    analyser.getLearnedSpectrum (nullptr);
}

TEST (SpectrumAnalyser, SteadySineLearnsItsCalibratedLevel)
{
    const double rate = 48000;
    SpectrumAnalyser analyser;
    ASSERT_TRUE (analyser.prepare (rate));

    const int band = 30;
    const double frequency = LearnGrid::shared().getFrequency (band); // about 641 Hz
    const double amplitude = 0.25;
    pushMono (analyser, sine (frequency, amplitude, rate, 3 * 48000));

    const auto levels = learned (analyser);
    const double bandLevel = 10 * std::log10 (analyser.getLearnBandPowers()[band]);
    EXPECT_NEAR (levels[band], bandLevel, 0.05) << "the histogram rounds to the nearest 0.1 dB";
    EXPECT_NEAR (bandLevel, expectedSineLevelDb (amplitude, analyser.getFftSize()), 0.02);
    EXPECT_GT (analyser.getLearnedFrameCount (band), 40u);

    // Far from the tone the learned bands stay empty; above half the rate they always do.
    EXPECT_EQ (levels[5], -200.0);
    EXPECT_EQ (levels[62], -200.0);

    // The display shows the same level at the tone, once its smoothing has settled.
    const auto& grid = DisplayGrid::shared();
    std::vector<double> display (400);
    analyser.getDisplaySpectrumDb (display.data());
    int peak = 0;
    for (int i = 1; i < 400; ++i)
        if (display[(size_t) i] > display[(size_t) peak])
            peak = i;
    EXPECT_NEAR (grid.getFrequency (peak), frequency, frequency * 0.03);
    EXPECT_LT (display[(size_t) peak], expectedSineLevelDb (amplitude, analyser.getFftSize()));
    EXPECT_GT (display[(size_t) peak], expectedSineLevelDb (amplitude, analyser.getFftSize()) - 3.0);
    EXPECT_EQ (display.back(), -100.0);
}

TEST (SpectrumAnalyser, SignalInOneStereoChannelReadsThreeDecibelsDown)
{
    const double rate = 44100;
    const auto tone = sine (1000, 0.5, rate, 2 * 44100);
    const std::vector<float> silence (tone.size(), 0.0f);

    SpectrumAnalyser both, one;
    for (auto* a : { &both, &one })
    {
        ASSERT_TRUE (a->prepare (rate));
        a->setRawDisplay (true);
    }
    pushStereo (both, tone, tone);
    pushStereo (one, silence, tone);

    const auto& learnGrid = LearnGrid::shared();
    int nearest = 0;
    for (int i = 0; i < learnGrid.size(); ++i)
        if (std::abs (std::log (learnGrid.getFrequency (i) / 1000)) < std::abs (std::log (learnGrid.getFrequency (nearest) / 1000)))
            nearest = i;

    for (int i = 0; i < 400; ++i)
        ASSERT_NEAR (one.getDisplayPowers()[i], 0.5 * both.getDisplayPowers()[i], 1e-12 * both.getDisplayPowers()[i] + 1e-300);
    EXPECT_NEAR (learned (both)[(size_t) nearest] - learned (one)[(size_t) nearest], 3.01, 0.1);

    // The latest raw frames: both channels in stereo; a mono push drops the second.
    std::vector<float> frame ((size_t) one.getFftSize());
    EXPECT_TRUE (one.copyLatestFrame (frame.data(), 1));
    one.pushMono (tone.data(), (int) tone.size());
    EXPECT_FALSE (one.copyLatestFrame (frame.data(), 1));
    EXPECT_TRUE (one.copyLatestFrame (frame.data(), 0));
}

TEST (SpectrumAnalyser, LatestFrameIsTheLastCompletedWindowedTransform)
{
    const double rate = 48000;
    SpectrumAnalyser analyser;
    ASSERT_TRUE (analyser.prepare (rate));
    analyser.setRawDisplay (true);
    const int n = analyser.getFftSize();

    // One push of three frames: a 5 kHz tone, then 1 kHz for the last frame only. Frames
    // complete at N, 1.5N, 2N, 2.5N and 3N samples; only the last one is used.
    auto x = sine (5000, 0.5, rate, 3 * n);
    const auto last = sine (1000, 0.5, rate, n);
    std::copy (last.begin(), last.end(), x.begin() + 2 * n);
    analyser.pushMono (x.data(), (int) x.size());
    EXPECT_TRUE (analyser.takeFrameCompleted());
    EXPECT_FALSE (analyser.takeFrameCompleted()) << "reading clears the flag";

    // The same transform made here from the window and the last N samples.
    std::vector<float> windowed ((size_t) n), expected ((size_t) n), frame ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / (n - 1);
        const auto w = (float) (0.358750287312166 - 0.4882901074726 * std::cos (2 * pi * t)
                                + 0.141279712970519 * std::cos (4 * pi * t) - 0.011679892244715 * std::cos (6 * pi * t));
        windowed[(size_t) i] = last[(size_t) i] * w;
    }
    RealFft<float> fft (n);
    fft.forwardOrdered (windowed.data(), expected.data());
    ASSERT_TRUE (analyser.copyLatestFrame (frame.data(), 0));
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (frame[(size_t) i], expected[(size_t) i], 1e-4f * n) << i;
    EXPECT_FALSE (analyser.copyLatestFrame (frame.data(), 1)) << "a mono stream has no second channel";

    std::vector<float> accumulator ((size_t) n, 1.0f);
    ASSERT_TRUE (analyser.addLatestFrameTo (accumulator.data(), 0));
    EXPECT_FLOAT_EQ (accumulator[2], 1.0f + frame[2]);

    // The power form: |X_k|^2 at bins 0 ... N/2, DC and Nyquist from their own slots.
    std::vector<float> powers ((size_t) n / 2 + 1, 0.5f);
    ASSERT_TRUE (analyser.addLatestFramePowerTo (powers.data(), 0));
    EXPECT_FLOAT_EQ (powers[0], 0.5f + frame[0] * frame[0]);
    EXPECT_FLOAT_EQ (powers[(size_t) n / 2], 0.5f + frame[1] * frame[1]);
    const size_t k1000 = (size_t) std::lround (1000.0 * n / rate);
    EXPECT_FLOAT_EQ (powers[k1000], 0.5f + frame[2 * k1000] * frame[2 * k1000] + frame[2 * k1000 + 1] * frame[2 * k1000 + 1]);
    EXPECT_FALSE (analyser.addLatestFramePowerTo (powers.data(), 1));

    // The display saw only the last frame: 1 kHz present, 5 kHz absent.
    const auto& grid = DisplayGrid::shared();
    double at1k = 0, at5k = 0;
    for (int i = 0; i < 400; ++i)
    {
        if (std::abs (grid.getFrequency (i) - 1000) < 15)
            at1k = std::max (at1k, analyser.getDisplayPowers()[i]);
        if (std::abs (grid.getFrequency (i) - 5000) < 80)
            at5k = std::max (at5k, analyser.getDisplayPowers()[i]);
    }
    EXPECT_GT (10 * std::log10 (at1k), 20.0);
    EXPECT_LT (at5k, at1k * 1e-8);
}

TEST (SpectrumAnalyser, FramesOverlapByHalfAndEachIsLearnedOnce)
{
    // 44.1 kHz: N = 5120, hop 512, so five display updates per new frame.
    SpectrumAnalyser analyser;
    ASSERT_TRUE (analyser.prepare (44100));
    const int n = analyser.getFftSize();
    const auto tone = sine (2000, 0.5, 44100, 4 * n);
    const int band = 38; // 2.0 kHz lies in it

    std::vector<float> chunk (tone.begin(), tone.begin() + n - 32);
    pushMono (analyser, chunk);
    EXPECT_FALSE (analyser.takeFrameCompleted());
    EXPECT_EQ (analyser.getLearnedFrameCount (band), 0u);

    analyser.pushMono (tone.data() + n - 32, 32); // sample N completes the first frame
    EXPECT_TRUE (analyser.takeFrameCompleted());
    EXPECT_EQ (analyser.getLearnedFrameCount (band), 1u);

    // Then one frame every N/2 samples, each accumulated once although five updates pass.
    std::vector<float> rest (tone.begin() + n, tone.begin() + 3 * n);
    pushMono (analyser, rest);
    EXPECT_EQ (analyser.getLearnedFrameCount (band), 5u);

    analyser.setLearnAccumulation (false);
    pushMono (analyser, std::vector<float> (tone.begin() + 3 * n, tone.end()));
    EXPECT_EQ (analyser.getLearnedFrameCount (band), 5u) << "accumulation off counts nothing";
}

TEST (SpectrumAnalyser, LoudPassagesOutweighQuietOnes)
{
    // Equal time at a level and 20 dB below: the power mean lies about 3 dB under the loud
    // level, so the gate 10 dB under the mean drops the quiet frames and the loud level is learned.
    const double rate = 48000;
    SpectrumAnalyser analyser;
    ASSERT_TRUE (analyser.prepare (rate));
    const int band = 30;
    const double frequency = LearnGrid::shared().getFrequency (band);

    for (int round = 0; round < 4; ++round)
    {
        const int offset = round * 2 * 96000;
        pushMono (analyser, sine (frequency, 0.5, rate, 96000, offset));
        pushMono (analyser, sine (frequency, 0.05, rate, 96000, offset + 96000));
    }

    EXPECT_NEAR (learned (analyser)[band], expectedSineLevelDb (0.5, analyser.getFftSize()), 0.15);
}

TEST (SpectrumAnalyser, PrepareKeepsWhatWasLearnedAndResetClearsIt)
{
    SpectrumAnalyser analyser;
    ASSERT_TRUE (analyser.prepare (48000));
    pushMono (analyser, sine (641, 0.5, 48000, 48000));
    const auto before = learned (analyser);
    ASSERT_GT (before[30], -200.0);

    ASSERT_TRUE (analyser.prepare (96000));
    EXPECT_EQ (learned (analyser), before);
    ASSERT_TRUE (analyser.prepare (96000));
    EXPECT_EQ (learned (analyser), before);

    pushMono (analyser, sine (641, 0.5, 96000, 96000));
    EXPECT_NEAR (learned (analyser)[30], before[30], 0.1) << "the calibration holds across rates";

    analyser.reset();
    EXPECT_EQ (learned (analyser), std::vector<double> (63, -200.0));
    EXPECT_FALSE (analyser.takeFrameCompleted());
    std::vector<double> display (400);
    analyser.getDisplaySpectrumDb (display.data());
    EXPECT_EQ (display, std::vector<double> (400, -100.0));

    // Learning again after the reset learns what a new analyser learns: nothing of the louder
    // passage is left in any band, and a reset with nothing learned since changes nothing.
    analyser.reset();
    SpectrumAnalyser fresh;
    ASSERT_TRUE (fresh.prepare (96000));

    for (auto* a : { &analyser, &fresh })
        pushMono (*a, sine (641, 0.05, 96000, 96000));

    EXPECT_EQ (learned (analyser), learned (fresh));
}

TEST (SpectrumAnalyser, DisplaySmoothingSettlesOnTheRawLevel)
{
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> x (48000 * 6);
    for (auto& v : x)
        v = noise (rng);

    SpectrumAnalyser smooth, raw;
    for (auto* a : { &smooth, &raw })
        ASSERT_TRUE (a->prepare (48000));
    raw.setRawDisplay (true);

    // After a second the smoothed display has barely started; after six it sits near the
    // level of the raw frames (white noise: compare the mean over the mid bands).
    std::vector<float> first (x.begin(), x.begin() + 4800);
    pushMono (smooth, first);
    pushMono (raw, first);
    const int mid = 250; // about 1.8 kHz
    EXPECT_EQ (smooth.getDisplayPowers()[mid], 0.0) << "no frame has completed yet";

    std::vector<float> rest (x.begin() + 4800, x.end());
    pushMono (smooth, rest);
    pushMono (raw, rest);
    double smoothSum = 0, rawSum = 0;
    for (int i = mid - 20; i < mid + 20; ++i)
    {
        smoothSum += smooth.getDisplayPowers()[i];
        rawSum += raw.getDisplayPowers()[i];
    }
    EXPECT_NEAR (10 * std::log10 (smoothSum / rawSum), 0.0, 1.0);
}

TEST (SpectrumAnalyser, PushingAndReadingAllocateNothing)
{
    auto analyser = std::make_unique<SpectrumAnalyser>();
    ASSERT_TRUE (analyser->prepare (48000));

    SampleBlock<S_Sample> stereo;
    SampleBlock<double> mono;
    stereo.count = mono.count = 32;
    std::vector<double> out (400);
    std::vector<float> accumulator ((size_t) analyser->getFftSize() * 2);

    testenv::ScopedAllocationCounter counter;
    for (int block = 0; block < 48000 / 32; ++block)
    {
        for (int i = 0; i < 32; ++i)
        {
            const double v = std::sin (0.05 * (block * 32 + i));
            stereo.frames[i] = S_Sample (v, -v);
            mono.frames[i] = v;
        }
        analyser->pushStereoBlock (stereo);
        if (analyser->takeFrameCompleted())
        {
            analyser->addLatestFrameTo (accumulator.data(), 0);
            analyser->addLatestFrameTo (accumulator.data() + analyser->getFftSize(), 1);
        }
    }
    analyser->pushMonoBlock (mono);
    analyser->pushStereoSample (0.1, 0.2);
    analyser->getLearnedSpectrum (out.data());
    analyser->getDisplaySpectrumDb (out.data());
    analyser->reset();
    EXPECT_EQ (counter.count(), 0u);
}

TEST (FractionalOctaveSmoothing, LeavesLowBinsAndDcAloneAndKeepsALevelFlat)
{
    const int n = 5760, numBins = n / 2 + 1;
    const double width = LearnGrid::shared().getStep() / 4;
    FractionalOctaveSmoother cache;

    std::mt19937 rng (1);
    std::uniform_real_distribution<double> dist (0.0, 1.0);
    std::vector<double> p ((size_t) numBins);
    for (auto& v : p)
        v = dist (rng);
    const auto original = p;
    smoothPowerFractionalOctave (p.data(), numBins, n, width, 48000, cache);

    // Bins below 1 / width (27.6) are too narrow to smooth.
    for (int k = 0; k <= 27; ++k)
        EXPECT_EQ (p[(size_t) k], original[(size_t) k]) << k;
    EXPECT_NE (p[28], original[28]);

    // A flat spectrum stays flat, except where the backward pass starts from zero at the top.
    std::vector<double> flat ((size_t) numBins, 2.0);
    smoothPowerFractionalOctave (flat.data(), numBins, n, width, 48000, cache);
    for (int k = 0; k < numBins / 2; ++k)
        ASSERT_NEAR (flat[(size_t) k], 2.0, 1e-9) << k;
    EXPECT_LT (flat.back(), 2.0);
}
