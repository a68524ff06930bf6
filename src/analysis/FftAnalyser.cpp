#include "analysis/FftAnalyser.h"
#include "dsp/design/Angles.h"
#include "platform/SharedTables.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
using angles::pi;

// Histogram entry threshold on band power: -120 dB as a linear gain, i.e. 1e-6 (-60 dB power).
const double histogramThreshold = std::exp (std::log (10.0) / 20.0 * -120.0);

constexpr int histogramTopBin = 1200;

// Level of histogram bin j: -60 dB + j / 10 dB, as a power.
const double* histogramBinPowers()
{
    static const auto table = [] {
        std::array<double, histogramTopBin + 1> powers {};
        for (int j = 0; j <= histogramTopBin; ++j)
            powers[(size_t) j] = std::pow (10.0, (-60.0 + j / 10.0) / 10.0);
        return powers;
    }();
    return table.data();
}

// The bin of a level in dB, rounded to the nearest 0.1 dB, clamped to the histogram.
int histogramBinOf (double levelDb) noexcept
{
    const double position = std::floor ((std::min (levelDb, 60.0) + 60.0) * 10.0 + 0.5);
    return (int) std::clamp (position, 0.0, (double) histogramTopBin);
}

// The 4-term Blackman-Harris window, symmetric over N points.
void fillBlackmanHarris (float* w, int n)
{
    // Symmetric: the second half mirrors the first. The second and third harmonics follow from
    // the first by the multiple-angle formulas (a cosine is most of a point's cost; they differ
    // from the cosines by rounding far below the window's single precision).
    for (int i = 0; i < (n + 1) / 2; ++i)
    {
        const double x = n > 1 ? (double) i / (double) (n - 1) : 0.0;
        const double c = std::cos (2.0 * pi * x);
        const double c2 = 2.0 * c * c - 1.0;
        const double c3 = (4.0 * c * c - 3.0) * c;
        w[i] = w[n - 1 - i] = (float) (0.358750287312166 - 0.4882901074726 * c + 0.141279712970519 * c2 - 0.011679892244715 * c3);
    }
}
} // namespace

//==============================================================================
bool FractionalOctaveSmoother::matches (int m, int n, double w, double rate) const noexcept
{
    return numBins == m && fftSize == n && width == w && sampleRate == rate;
}

void FractionalOctaveSmoother::prepare (int m, int n, double w, double rate)
{
    numBins = m;
    fftSize = n;
    width = w;
    sampleRate = rate;

    // Every engine's analyser asks for the same few, a tangent a bin: the process makes each once.
    using Coefficients = std::pair<std::vector<double>, std::vector<double>>;
    static SharedTables<std::tuple<int, int, double, double>, Coefficients> tables;

    const auto table = tables.get ({ m, n, w, rate }, [m, n, w, rate]
    {
        Coefficients c { std::vector<double> ((size_t) std::max (0, m), 0.0), std::vector<double> ((size_t) std::max (0, m), 0.0) };

        for (int k = 1; k < m; ++k)
        {
            // Cut-off in cycles per bin: 1 / (2 k width), so the smoothing widens with frequency.
            const double fc = (rate / n) / (((double) k / n) * rate * w) / 2.0;
            if (fc < 0.5)
            {
                const double K = 1.0 / std::tan (pi * fc);
                c.first[(size_t) k] = 1.0 / (1.0 + K);
                c.second[(size_t) k] = (K - 1.0) / (K + 1.0);
            }
        }

        return c;
    });

    gain = table->first;
    feedback = table->second;
}

void smoothPowerFractionalOctave (double* p,
                                  int numBins,
                                  int fftSize,
                                  double width,
                                  double sampleRate,
                                  FractionalOctaveSmoother& cache)
{
    if (! cache.matches (numBins, fftSize, width, sampleRate))
        cache.prepare (numBins, fftSize, width, sampleRate);

    const double* g = cache.gain.data();
    const double* c = cache.feedback.data();

    auto step = [&] (int k, double& x1, double& y1) {
        if (g[k] > 0.0)
        {
            const double y = g[k] * p[k] + g[k] * x1 + c[k] * y1;
            x1 = p[k];
            y1 = y;
            p[k] = y;
        }
        else
        {
            x1 = y1 = p[k];
        }
    };

    if (numBins < 2)
        return;

    double x1 = p[0], y1 = p[0];
    for (int k = 1; k < numBins; ++k)
        step (k, x1, y1);

    x1 = y1 = 0.0;
    for (int k = numBins - 1; k >= 1; --k)
        step (k, x1, y1);
}

//==============================================================================
void SpectrumAnalyser::LevelHistogram::clear() noexcept
{
    // Every count is counted in the total too: a band that counted nothing is clear already
    // (an engine's reset, on the audio thread when the host resets, mostly finds none counted).
    if (total == 0)
        return;

    std::fill (counts.begin(), counts.end(), 0u);
    total = 0;
    sum = 0.0;
}

SpectrumAnalyser::SpectrumAnalyser()
    : displayBandPowers ((size_t) numDisplayPoints, 0.0)
    , smoothedDisplayPowers ((size_t) numDisplayPoints, 0.0)
    , displaySmoothing ((size_t) numDisplayPoints)
    , learnBandPowers ((size_t) numLearnPoints, 0.0)
    , histograms ((size_t) numLearnPoints)
{
    histogramBinPowers(); // builds the shared table here rather than on the audio thread
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

int SpectrumAnalyser::getFftSizeFor (double rate) noexcept
{
    // Refused: a rate outside this range would divide by zero or ask for absurd frame sizes.
    if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
        return 0;

    // Frames of at least half the rate / resolution samples, of a size the transform is quick at.
    return nextFftSize ((int) std::ceil (rate / 2.0 / resolution));
}

bool SpectrumAnalyser::prepare (double newSampleRate)
{
    const int n = getFftSizeFor (newSampleRate);

    if (n == 0)
        return false;

    const int numBins = n / 2 + 1;

    if (n != fftSize)
    {
        fftSize = 0; // unprepared until everything below is in place
        bool ok = fft.prepare (n) && window.allocate ((size_t) n);
        for (auto& pair : pairs)
            for (auto& stage : pair.stages)
                ok = ok && stage.samples.allocate ((size_t) n);
        for (auto& frame : latestFrames)
            ok = ok && frame.allocate ((size_t) n);
        if (! ok)
            return false;

        binPowers.assign ((size_t) numBins, 0.0);
        learnScratch.assign ((size_t) numBins, 0.0);

        // The same few sizes in every engine's analyser: the process makes each window once.
        static SharedTables<int, std::vector<float>> windows;
        const auto made = windows.get (n, [n]
        {
            std::vector<float> w ((size_t) n);
            fillBlackmanHarris (w.data(), n);
            return w;
        });
        std::copy (made->begin(), made->end(), window.data());
    }
    else
    {
        for (auto& pair : pairs)
            for (auto& stage : pair.stages)
                stage.samples.clear();
        for (auto& frame : latestFrames)
            frame.clear();
    }

    sampleRate = newSampleRate;
    fftSize = n;

    // Bin powers are normalised to the window's sum and carry a fixed calibration offset.
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
        windowSum += window[(size_t) i];
    scaleFactor = (2.0 / n) / (double) std::sqrt ((float) (windowSum / n)) * std::pow (10.0, 37.184 / 20.0);

    // Display updates about updateRate times a second, on a hop that divides half a frame evenly.
    const int half = n / 2;
    const int idealHop = std::max (1, (int) (newSampleRate / updateRate));
    hopSize = idealHop < half ? half / (half / idealHop) : half;
    updatePeriod = hopSize / newSampleRate;

    // Critically damped second-order low-pass per display point (bilinear transform).
    const double fc = updatePeriod / displaySmoothingTime;
    if (fc < 0.5)
    {
        const double K = 1.0 / std::tan (pi * fc);
        const double g = 1.0 / ((K + 1.0) * (K + 1.0));
        const double r = (K - 1.0) / (K + 1.0);
        smoothB0 = smoothB2 = g;
        smoothB1 = 2.0 * g;
        smoothC1 = 2.0 * r;
        smoothC2 = -r * r;
    }
    else
    {
        smoothB0 = 1.0;
        smoothB1 = smoothB2 = smoothC1 = smoothC2 = 0.0;
    }

    learnSmoother.prepare (numBins, n, learnGrid.getStep() / 4.0, newSampleRate);

    std::fill (displayBandPowers.begin(), displayBandPowers.end(), 0.0);
    std::fill (smoothedDisplayPowers.begin(), smoothedDisplayPowers.end(), 0.0);
    std::fill (displaySmoothing.begin(), displaySmoothing.end(), SmoothingState());

    restartFrames();
    {
        const RecursiveMutex::ScopedLock lock (frameMutex);
        newFrame = false;
        secondChannelPresent = false;
    }
    frameCompleted = false;
    return true;
}

void SpectrumAnalyser::restartFrames() noexcept
{
    for (auto& pair : pairs)
    {
        pair.stages[0].position = 0;
        pair.stages[1].position = 0;
        pair.countdown = fftSize / 2;
    }
    samplesSinceUpdate = 0;
}

void SpectrumAnalyser::reset() noexcept
{
    restartFrames();
    std::fill (displayBandPowers.begin(), displayBandPowers.end(), 0.0);
    std::fill (smoothedDisplayPowers.begin(), smoothedDisplayPowers.end(), 0.0);
    std::fill (displaySmoothing.begin(), displaySmoothing.end(), SmoothingState());
    for (auto& histogram : histograms)
        histogram.clear();
    frameCompleted = false;
}

//==============================================================================
void SpectrumAnalyser::pushMonoBlock (const SampleBlock<double>& block) noexcept
{
    float samples[SampleBlock<double>::maxFrames + 1];
    const int count = std::clamp (block.count, 0, SampleBlock<double>::maxFrames + 1);
    for (int i = 0; i < count; ++i)
        samples[i] = (float) block.frames[i];
    pushMono (samples, count);
}

void SpectrumAnalyser::pushStereoBlock (const SampleBlock<S_Sample>& block) noexcept
{
    float left[SampleBlock<S_Sample>::maxFrames + 1], right[SampleBlock<S_Sample>::maxFrames + 1];
    const int count = std::clamp (block.count, 0, SampleBlock<S_Sample>::maxFrames + 1);
    for (int i = 0; i < count; ++i)
    {
        left[i] = (float) block.frames[i].left();
        right[i] = (float) block.frames[i].right();
    }
    pushStereo (left, right, count);
}

void SpectrumAnalyser::pushStereoSample (double left, double right) noexcept
{
    const float l = (float) left, r = (float) right;
    pushStereo (&l, &r, 1);
}

void SpectrumAnalyser::pushMonoSample (double sample) noexcept
{
    const float s = (float) sample;
    pushMono (&s, 1);
}

void SpectrumAnalyser::pushMono (const float* samples, int count) noexcept
{
    if (! isPrepared() || count <= 0)
        return;

    const bool completed = pushPair (pairs[0], latestFrames[0], samples, count);
    if (completed)
    {
        const RecursiveMutex::ScopedLock lock (frameMutex);
        secondChannelPresent = false;
        newFrame = true;
    }
    finishPush (completed, count);
}

void SpectrumAnalyser::pushStereo (const float* left, const float* right, int count) noexcept
{
    if (! isPrepared() || count <= 0)
        return;

    const bool completed = pushPair (pairs[0], latestFrames[0], left, count);
    pushPair (pairs[1], latestFrames[1], right, count);
    if (completed)
    {
        const RecursiveMutex::ScopedLock lock (frameMutex);
        secondChannelPresent = true;
        newFrame = true;
    }
    finishPush (completed, count);
}

// Feeds both stages of a pair in time order, so that when several frames complete in one push
// the latest frame holds the one that completed last. Each completed stage is transformed
// straight into the pair's latest-frame copy.
bool SpectrumAnalyser::pushPair (StagePair& pair, AlignedBuffer<float>& latestFrame, const float* samples, int count) noexcept
{
    const int n = fftSize;
    const float* w = window.data();
    FftFrame& a = pair.stages[0];
    FftFrame& b = pair.stages[1];
    bool completed = false;

    auto take = [w] (FftFrame& stage, const float* source, int length) {
        float* destination = stage.samples.data() + stage.position;
        const float* windowPart = w + stage.position;
        for (int i = 0; i < length; ++i)
            destination[i] = source[i] * windowPart[i];
        stage.position += length;
    };

    auto completeIfFull = [&] (FftFrame& stage) {
        if (stage.position < n)
            return;
        const RecursiveMutex::ScopedLock lock (frameMutex);
        fft.forwardOrdered (stage.samples.data(), latestFrame.data());
        stage.position = 0;
        completed = true;
    };

    for (int i = 0; i < count;)
    {
        const int untilB = pair.countdown > 0 ? pair.countdown : n - b.position;
        const int chunk = std::min ({ count - i, n - a.position, untilB });

        take (a, samples + i, chunk);
        if (pair.countdown > 0)
            pair.countdown -= chunk;
        else
            take (b, samples + i, chunk);
        i += chunk;

        // A and B run half a frame apart, so at most one of them completes here.
        completeIfFull (a);
        completeIfFull (b);
    }

    return completed;
}

void SpectrumAnalyser::finishPush (bool completed, int count) noexcept
{
    if (completed)
        frameCompleted = true;

    samplesSinceUpdate += count;
    while (samplesSinceUpdate >= hopSize)
    {
        const bool hadNewFrame = newFrame;
        updateSpectrum();
        samplesSinceUpdate -= hopSize;
        if (hadNewFrame && learnAccumulation)
            accumulateLearnFrame();
    }
}

//==============================================================================
void SpectrumAnalyser::updateSpectrum() noexcept
{
    const int half = fftSize / 2;

    if (newFrame)
    {
        {
            const RecursiveMutex::ScopedLock lock (frameMutex);
            const double s = scaleFactor;

            const float* x = latestFrames[0].data();
            double* p = binPowers.data();
            p[0] = (s * x[0]) * (s * x[0]);
            p[half] = (s * x[1]) * (s * x[1]);
            for (int k = 1; k < half; ++k)
            {
                const double re = s * x[2 * k], im = s * x[2 * k + 1];
                p[k] = re * re + im * im;
            }

            if (secondChannelPresent)
            {
                // The mean of the two channels' powers.
                const float* y = latestFrames[1].data();
                p[0] = 0.5 * (p[0] + (s * y[0]) * (s * y[0]));
                p[half] = 0.5 * (p[half] + (s * y[1]) * (s * y[1]));
                for (int k = 1; k < half; ++k)
                {
                    const double re = s * y[2 * k], im = s * y[2 * k + 1];
                    p[k] = 0.5 * (p[k] + re * re + im * im);
                }
            }

            p[0] *= 0.5;
            p[half] *= 0.5;
            newFrame = false;
        }

        integratePowerOverLogBands (binPowers.data(), half + 1, displayGrid, sampleRate, displayBandPowers.data());
    }

    if (rawDisplay)
    {
        std::copy (displayBandPowers.begin(), displayBandPowers.end(), smoothedDisplayPowers.begin());
        return;
    }

    for (size_t i = 0; i < displayBandPowers.size(); ++i)
    {
        auto& f = displaySmoothing[i];
        const double x = displayBandPowers[i];
        const double y = smoothB0 * x + smoothB1 * f.x1 + smoothB2 * f.x2 + smoothC1 * f.y1 + smoothC2 * f.y2;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        smoothedDisplayPowers[i] = y;
    }
}

void SpectrumAnalyser::computeLearnBandPowers() noexcept
{
    const int numBins = fftSize / 2 + 1;
    std::copy (binPowers.begin(), binPowers.end(), learnScratch.begin());
    smoothPowerFractionalOctave (learnScratch.data(), numBins, fftSize, learnGrid.getStep() / 4.0, sampleRate, learnSmoother);
    integratePowerOverLogBands (learnScratch.data(), numBins, learnGrid, sampleRate, learnBandPowers.data());
}

void SpectrumAnalyser::accumulateLearnFrame() noexcept
{
    computeLearnBandPowers();
    const double* binPower = histogramBinPowers();

    for (size_t band = 0; band < histograms.size(); ++band)
    {
        const double power = learnBandPowers[band];
        if (! (power >= histogramThreshold))
            continue; // silence and bands below -60 dB are not counted at all

        const int j = histogramBinOf (10.0 * std::log10 (power));
        auto& histogram = histograms[band];
        ++histogram.counts[(size_t) j];
        ++histogram.total;
        histogram.sum += binPower[j];
    }
}

void SpectrumAnalyser::getLearnedSpectrum (double* out) const noexcept
{
    if (out == nullptr)
        return;

    const double* binPower = histogramBinPowers();

    for (size_t band = 0; band < (size_t) numLearnPoints; ++band)
    {
        out[band] = noDataDb;
        if (band >= histograms.size() || histograms[band].total == 0)
            continue;

        // The power mean of the frames no more than 10 dB below the band's overall power mean,
        // so that quiet passages do not pull the learned level down.
        const auto& histogram = histograms[band];
        const double mean = histogram.sum / histogram.total;
        const int gate = histogramBinOf (10.0 * std::log10 (mean) - 10.0);

        double count = 0.0, sum = 0.0;
        for (int j = gate; j <= histogramTopBin; ++j)
        {
            count += histogram.counts[(size_t) j];
            sum += histogram.counts[(size_t) j] * binPower[j];
        }

        if (count > 0.0)
            out[band] = 10.0 * std::log10 (sum / count);
    }
}

void SpectrumAnalyser::getDisplaySpectrumDb (double* out) const noexcept
{
    if (out == nullptr)
        return;

    for (size_t i = 0; i < smoothedDisplayPowers.size(); ++i)
    {
        const double p = smoothedDisplayPowers[i];
        out[i] = p < 1e-10 ? displayFloorDb : 10.0 * std::log10 (p);
    }
}

//==============================================================================
bool SpectrumAnalyser::takeFrameCompleted() noexcept
{
    return std::exchange (frameCompleted, false);
}

bool SpectrumAnalyser::hasLatestFrame (int channel) const noexcept
{
    return isPrepared() && (channel == 0 || (channel == 1 && secondChannelPresent));
}

bool SpectrumAnalyser::addLatestFrameTo (float* destination, int channel) noexcept
{
    const RecursiveMutex::ScopedLock lock (frameMutex);
    if (destination == nullptr || ! hasLatestFrame (channel))
        return false;

    const float* frame = latestFrames[channel].data();
    for (int i = 0; i < fftSize; ++i)
        destination[i] += frame[i];
    return true;
}

bool SpectrumAnalyser::addLatestFramePowerTo (float* destination, int channel) noexcept
{
    const RecursiveMutex::ScopedLock lock (frameMutex);
    if (destination == nullptr || ! hasLatestFrame (channel))
        return false;

    // The ordered layout: [0] DC, [1] Nyquist, then the re/im pairs of bins 1 ... N/2 - 1.
    const float* frame = latestFrames[channel].data();
    const int half = fftSize / 2;
    destination[0] += frame[0] * frame[0];
    destination[half] += frame[1] * frame[1];

    for (int k = 1; k < half; ++k)
        destination[k] += frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];

    return true;
}

bool SpectrumAnalyser::copyLatestFrame (float* destination, int channel) noexcept
{
    const RecursiveMutex::ScopedLock lock (frameMutex);
    if (destination == nullptr || ! hasLatestFrame (channel))
        return false;

    std::copy (latestFrames[channel].data(), latestFrames[channel].data() + fftSize, destination);
    return true;
}
