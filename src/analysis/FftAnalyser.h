#pragma once

#include "analysis/FrequencyGrids.h"
#include "dsp/engine/SampleTypes.h"
#include "platform/AlignedBuffer.h"
#include "platform/RealFft.h"
#include "platform/RecursiveMutex.h"

#include <array>
#include <cstdint>
#include <vector>

/** Coefficients of the frequency-dependent smoother of smoothPowerFractionalOctave, kept between
    calls and recomputed only when the transform or the width changes. */
struct FractionalOctaveSmoother
{
    int numBins = 0;
    int fftSize = 0;
    double width = 0.0;
    double sampleRate = 0.0;
    std::vector<double> gain;     // b0 = b1 per bin; 0 where the bin is not smoothed
    std::vector<double> feedback; // c per bin

    /** Allocates; call before the audio thread uses the smoother with these arguments. */
    void prepare (int numBins, int fftSize, double width, double sampleRate);
    bool matches (int numBins, int fftSize, double width, double sampleRate) const noexcept;
};

/** Smooths bin powers over a band that widens with frequency (about `width` natural-log units,
    a fraction of an octave): a zero-phase first-order recursive filter, run forward and then
    backward over bins 1 .. numBins - 1. Bin 0 is never changed; bins too low to be smoothed keep
    their value. Recomputes the cached coefficients when the arguments differ from theirs. */
void smoothPowerFractionalOctave (double* binPowers,
                                  int numBins,
                                  int fftSize,
                                  double width,
                                  double sampleRate,
                                  FractionalOctaveSmoother& cache);

/** Power spectrum of a mono or stereo stream from overlapping (50 %) Blackman-Harris FFT frames,
    delivered three ways: a smoothed 400-point display spectrum on the DisplayGrid, a 63-point
    learned spectrum on the LearnGrid built from per-band level histograms, and the latest raw
    FFT frames for the engine's learn accumulator.

    Single precision for windowing and transforms, double for powers. prepare() allocates; pushing,
    updating, reading frames and reset() allocate nothing, so they may run on the audio thread.
    One thread at a time pushes, updates and resets (the audio thread for an engine's analyser).

    Levels are calibrated: every bin power carries a fixed offset of +37.184 dB over the plain
    periodogram of the windowed signal normalised to the window's coherent gain. */
class SpectrumAnalyser
{
public:
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    static constexpr int numDisplayPoints = DisplayGrid::numPoints;
    static constexpr int numLearnPoints = LearnGrid::numPoints;

    /** Display levels below this power read as this level. */
    static constexpr double displayFloorDb = -100.0;
    /** A band with no data. */
    static constexpr double noDataDb = -200.0;

    SpectrumAnalyser();
    ~SpectrumAnalyser();

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    /** Sizes and restarts frames, display and hop for a sample rate; learned histograms survive.
        A rate that is not finite or lies outside 8 kHz .. 768 kHz is refused: false, nothing
        changes. */
    bool prepare (double sampleRate);

    bool isPrepared() const noexcept { return fftSize > 0; }

    /** The frame size prepare() chooses for a sample rate (the learn accumulator holds half of it
        plus one bin per channel); 0 for a rate prepare() refuses. */
    static int getFftSizeFor (double sampleRate) noexcept;

    /** Clears frames, display smoothing and learned histograms (sizes stay). */
    void reset() noexcept;

    //==============================================================================
    void pushMonoBlock (const SampleBlock<double>& block) noexcept;
    /** Left into the first channel, right into the second. */
    void pushStereoBlock (const SampleBlock<S_Sample>& block) noexcept;
    void pushStereoSample (double left, double right) noexcept;
    void pushMonoSample (double sample) noexcept;

    /** Any number of samples (a block longer than half a frame uses only its last frame). */
    void pushMono (const float* samples, int count) noexcept;
    void pushStereo (const float* left, const float* right, int count) noexcept;

    //==============================================================================
    /** The 63 learned levels in dB (-200 dB where a band has no data); nothing when out is null. */
    void getLearnedSpectrum (double* out) const noexcept;

    /** 10 log10 of each smoothed display power, -100 dB below 1e-10; 400 values. */
    void getDisplaySpectrumDb (double* out) const noexcept;

    /** Linear smoothed display powers, one per DisplayGrid point. */
    const double* getDisplayPowers() const noexcept { return smoothedDisplayPowers.data(); }
    const std::vector<double>& getDisplayFrequencies() const noexcept { return displayGrid.getFrequencies(); }
    const std::vector<double>& getLearnFrequencies() const noexcept { return learnGrid.getFrequencies(); }

    /** How many frames a learn band has counted since the last reset. */
    uint32_t getLearnedFrameCount (int band) const noexcept
    {
        return band >= 0 && band < (int) histograms.size() ? histograms[(size_t) band].total : 0u;
    }

    /** The learn band powers of the last accumulated frame (63 linear values). */
    const double* getLearnBandPowers() const noexcept { return learnBandPowers.data(); }

    /** True once a frame completed since the last call (which clears it). */
    bool takeFrameCompleted() noexcept;

    /** Adds the latest raw frame of a channel (0 first, 1 second) to `destination`: getFftSize()
        floats in the transform's ordered layout ([0] DC, [1] Nyquist, then re/im pairs),
        unscaled. False (nothing added) when there is no such channel. */
    bool addLatestFrameTo (float* destination, int channel) noexcept;
    /** Adds the power spectrum of the latest raw frame of a channel to `destination`:
        getFftSize() / 2 + 1 floats, |X_k|^2 for k = 0 (DC) ... N/2 (Nyquist), unscaled. False
        (nothing added) when there is no such channel. */
    bool addLatestFramePowerTo (float* destination, int channel) noexcept;
    /** As addLatestFrameTo, but copies. */
    bool copyLatestFrame (float* destination, int channel) noexcept;

    /** Learned histograms grow only while this is on (the engine sets it before each push). */
    void setLearnAccumulation (bool shouldAccumulate) noexcept { learnAccumulation = shouldAccumulate; }
    bool isLearnAccumulationOn() const noexcept { return learnAccumulation; }

    /** Shows each update unsmoothed (for an analyser nobody watches). */
    void setRawDisplay (bool shouldBeRaw) noexcept { rawDisplay = shouldBeRaw; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getFftSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    double getScaleFactor() const noexcept { return scaleFactor; }

private:
    // One windowed stage: collects N windowed samples, then transforms them.
    struct FftFrame
    {
        AlignedBuffer<float> samples;
        int position = 0;
    };

    // Two stages fed alike, B half a frame behind A.
    struct StagePair
    {
        FftFrame stages[2];
        int countdown = 0; // samples stage B still lets pass before it starts
    };

    // Per LearnGrid band: how often each level (-60 .. +60 dB in 0.1 dB steps) was seen. The
    // bands' counts lie in one block (a third of a megabyte for every engine's analyser).
    struct LevelHistogram
    {
        static constexpr int numBins = 1201;
        std::array<uint32_t, numBins> counts {};
        uint32_t total = 0;
        double sum = 0.0; // of the quantised powers of every counted entry

        void clear() noexcept;
    };

    // Whether a channel (0 or 1) has a latest frame to read; call with frameMutex held.
    bool hasLatestFrame (int channel) const noexcept;
    bool pushPair (StagePair& pair, AlignedBuffer<float>& latestFrame, const float* samples, int count) noexcept;
    void finishPush (bool frameCompleted, int count) noexcept;
    void restartFrames() noexcept;

    void updateSpectrum() noexcept;
    void accumulateLearnFrame() noexcept;
    void computeLearnBandPowers() noexcept;

    // Stage pairs: the first channel (mono, or left) and the second (right).
    StagePair pairs[2];
    RealFft<float> fft;

    AlignedBuffer<float> window;
    double sampleRate = 44100.0;
    // Frames resolve at least this many Hz per bin.
    static constexpr double resolution = 4.5;
    double scaleFactor = 1.0;
    int fftSize = 0;

    // Latest completed frames, guarded by frameMutex with the two flags below.
    AlignedBuffer<float> latestFrames[2];
    bool newFrame = false;
    bool secondChannelPresent = false;
    RecursiveMutex frameMutex;

    std::vector<double> binPowers; // N/2 + 1

    DisplayGrid displayGrid;
    std::vector<double> displayBandPowers;
    std::vector<double> smoothedDisplayPowers;
    struct SmoothingState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::vector<SmoothingState> displaySmoothing;
    double smoothB0 = 1, smoothB1 = 0, smoothB2 = 0, smoothC1 = 0, smoothC2 = 0;
    bool rawDisplay = false;
    double displaySmoothingTime = 0.409;
    double updateRate = 100.0;

    int hopSize = 0;
    int samplesSinceUpdate = 0;
    double updatePeriod = 0.01;

    LearnGrid learnGrid;
    std::vector<double> learnBandPowers;
    std::vector<double> learnScratch; // N/2 + 1
    FractionalOctaveSmoother learnSmoother;
    bool learnAccumulation = true;
    std::vector<LevelHistogram> histograms;

    bool frameCompleted = false;
};
