#pragma once

#include "analysis/FftAnalyser.h"
#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/EQTypes.h"
#include "dsp/design/LiveEngine.h"
#include "dsp/engine/DelayLine.h"
#include "dsp/engine/EcoDecimator.h"
#include "dsp/engine/EngineCurves.h"
#include "dsp/engine/HalfBandFir.h"
#include "dsp/engine/OversampledBlock.h"
#include "dsp/engine/OversamplerX4.h"
#include "dsp/engine/SwitchFade.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** One processing engine on sample type T (`double` for the mono engines, `S_Sample` for the
    stereo engine): everything one signal path needs at one sample rate and quality.

    "Full" runs the network at 1, 2 or 4 times the host rate and oversamples only what the network
    changes; "Eco" runs a lighter network, zero-stuffed and decimated by a short kernel; "Live"
    runs at the host rate with a correction kernel and no latency. The factor and the latency
    follow from the quality and the host rate at each preparation:

        quality   below 50 kHz     50 to 100 kHz    100 kHz and above
        "Full"    x4, 183 samples  x2, 171 samples  x1, 0
        "Eco"     x4, 16           x2, 16           x1, 0
        "Live"    x1, 0            x1, 0            x1, 0

    Construction and prepare() allocate; processing never does. The quality is written into
    every engine of a set before the set is prepared (EQDsp::EngineSet); the engine has no quality
    setter of its own.

    Threads: preparation runs on the thread that prepares the processor, under its refresh lock,
    or on the thread that builds a set for a new quality, before anything else sees the set.
    The setters run where parameters are applied (the audio thread at a block start, or another
    thread while the audio callback is held off). In "Full" and "Eco" they design the main
    network in place; in "Live" they go through the "Live" path's design lock, which the "eq"
    thread holds only for the short snapshot of a rebuild.
*/
template <typename T>
class EQEngine
{
public:
    /** Quality "Full", factor 1 at 44100 Hz; every oversampling filter designed; the "Live" path
        prepared at 44100 Hz with a kernel; bypassed, with the bypass ramp at 0. */
    EQEngine();
    ~EQEngine();

    EQEngine (const EQEngine&) = delete;
    EQEngine& operator= (const EQEngine&) = delete;

    /** Prepares for the host rate fs at the current quality: factor, latency and delay lengths;
        the main network at the processing rate ("Full", "Eco") or the "Live" path at fs; the
        analyser at fs; the curve grids; the learn accumulator's size; the bypass ramp's length
        with the ramp at the end of its current state. A rate that is not finite and positive
        counts as 44100 Hz. Allocates. */
    void prepare (double fs);

    /** Back to an all-zero state, as after preparation: every oversampling history and delay
        line zeroed, the main network reset, the "Live" path rebuilt (a waiting design becomes
        the pending slot, taken over at the next block) and its slots, kernels and cascades at
        rest, no cross-fade running, the bypass ramp at the end of its state, the analyser reset.
        The learn accumulator, quality, factor, latency, output gain, forced bypass, curves and
        designs are kept. Runs between blocks, never on the audio thread (it may rebuild). */
    void reset();

    //==============================================================================================
    // Processing, on the audio thread: no allocation; the only lock is the "Live" path's
    // handover mutex, tried at a take-over.

    /** One block of 0 to 32 frames, in place: the analyser fed with the input (feed 1 or 3, the
        learn accumulator growing by each completed frame's power spectrum) or the output (feed 2);
        the bypass state taken from the forced bypass or `bypass`; fully bypassed, the input
        delayed by the latency; otherwise the path of the quality and factor, the output gain and
        the 36 ms bypass cross-fade against the input delayed by the latency. A path that stood
        still while fully bypassed starts from rest as the bypass is let go of (restartPath): it
        never plays what it held from before, and the fade back in waits for its first output to
        come through the latency (bypassHold). The output is
        limited to +-operatingLimits::outputCeiling. A block in which a sample on the way out or
        into a delay was not a number or ran away (operatingLimits::runawayLevel) comes out
        silent, and the path's state is cleared at its end, so the next block is sound again. */
    void process (SampleBlock<T>& block, bool bypass, int32_t feed) noexcept;

    /** The factor-4 part of process() ("Full" and "Eco"): the dry copy, the oversampled path, the
        output gain and the bypass fade. */
    void process4x (SampleBlock<T>& block) noexcept;

    /** The output gain on `block`, then the bypass cross-fade between the processed block and
        `dry` (never scaled by the gain): fully bypassed the block becomes dry; fading, each frame
        is w x block + (1 - w) x dry with w = position / length taken before the position moves
        one step towards its state's end. A new output gain glides in linearly over 20 ms from
        the gain heard, rather than stepping; a gain that is not finite is applied at once. */
    void applyOutputGain (const SampleBlock<T>& dry, SampleBlock<T>& block) noexcept;

    /** The path of the quality back to rest, on the audio thread: "Full" and "Eco" their
        oversampling filters, main network and alignment delay, "Live" its running slots,
        kernel histories and cascades (no cross-fade running). Designs stay; the dry and base
        delays, which keep receiving the input while bypassed, stay too. */
    void restartPath() noexcept;

    /** The whole engine back to rest on the audio thread before it is heard again, as it comes
        into use: restartPath, the dry and base delays zeroed, and the bypass fade at rest in the
        state given (no fade). In "Live" a rebuild waiting for the audio thread is taken over
        first, without a cross-fade. */
    void restartFromRest (bool bypassed) noexcept;

    /** Whether the engine's path holds the design last set: always in "Full" and "Eco"; in
        "Live" once the design has been rebuilt, the rebuild being taken over here when it waits
        (false while it is being installed). An engine that restarts from rest before it runs
        again takes it without a hand-over from what it played (restartsFromRest). Audio thread. */
    bool takeCurrentDesign (bool restartsFromRest = false) noexcept;

    /** A "Live" rebuild waits to be taken over (takeCurrentDesign would take it). */
    bool hasDesignToTake() const noexcept { return quality == qualityLive && liveEngine.ready.load (std::memory_order_acquire); }

    /** How long the path, started from rest with the designs it holds, takes to settle, in
        host-rate frames (EQFilterNetwork::hostFramesToSettleFromRest): what it must run unheard
        when it comes in from rest while another path is heard. */
    uint32_t framesToSettleFromRest() const noexcept
    {
        return quality == qualityLive ? liveEngine.currentNetwork.hostFramesToSettleFromRest() : mainNetwork.hostFramesToSettleFromRest();
    }

    /** The processing rate of the main network: the host rate times the factor. */
    double getProcessingRate() const noexcept { return sampleRate * (double) factor; }

    /** The learn accumulator's values per channel: the power bins 0 ... N/2 of the analyser's
        frame size N (0 before preparation). */
    size_t getLearnBinsPerChannel() const noexcept { return learnBinsPerChannel; }

    //==============================================================================================
    // Filter setters. f is normalised to the host rate; the setters divide it by the oversampling
    // factor. "Live" stores and designs through the "Live" path, the other qualities design the
    // main design and the main network. Each raises both curve flags. They allocate nothing.

    void setHighPass (bool on, int mode, double f);
    void setLowPass (bool on, int mode, double f);
    void setTilt (bool on, int type, double f, double gain);

    /** Band 0 low, 1 mid, 2 high; type is the position in the band's shape texts. In "Live" a band
        on at 0.39 of the rate or above is left to the correction kernel. */
    void setBand (int band, int type, bool off, double f, double gain);

    /** The EQ model (0 to 4) and that model's custom text, empty when it has none: the custom
        model when the text compiles, else the built-in one, whose parse error then waits for
        takeExpressionError(). "Live" designs its bands again at once; the main network's bands
        follow at their next design. Allocates only to compile a text the network does not hold. */
    void setModel (int model, const juce::String& text);

    /** setModel with the custom text compiled elsewhere (none: the built-in model): nothing is
        compiled here, for the audio thread. Allocates only to make room for an expression larger
        than the network has held and reserveRoomForModel has not made room for. */
    void setCompiledModel (int model, const CompiledExpression::Ptr& custom);

    /** Makes room in every network that may run a custom model (either quality's) for the
        compiled expression, so that a setCompiledModel of it allocates nothing; the model in use
        stays. Allocates: never on the audio thread. */
    void reserveRoomForModel (const CompiledExpression& custom);

    /** Whether a setCompiledModel of the compiled expression would allocate nothing in this
        engine's quality (EQBandExpression::hasRoomFor: false while a network's scope is busy).
        For the audio thread; allocates nothing. */
    bool hasRoomForModel (const CompiledExpression& custom) noexcept;

    //==============================================================================================
    // Settings without a frequency; the same routing by quality. Only the auto gain changes the
    // curves.

    /** The low band's lag switch; the low band must be designed again for it to take effect
        ("Live" does so at once from its stored values). */
    void setLagOn (bool on);

    void setEqSaturation (bool on);
    void setOutputStage (int model);   // SaturationModel
    void setOutputDrive (double drive); // linear: 1.995 x the "OUT Drive" gain

    /** The auto-gain switch, then the main network's factor measured anew ("Live": by the next
        rebuild), and both curve flags raised. The same state again does nothing. */
    void setAutoGain (bool on);

    /** For an engine not heard yet that takes a whole round of settings: while held, the main
        networks' designs leave their auto-gain measure (a response on the C-weighting grid, most
        of a band's design) for measureHeldResponses, which takes it once for the round. "Live"
        measures in its rebuild and holds nothing. Flags only; allocates nothing. */
    void holdResponses (bool hold) noexcept;

    /** Lifts a hold and takes the measure the held designs left, if any. The engine's start
        from rest and every block do so first, so none is heard without it. */
    void measureHeldResponses() noexcept;

    /** Whether a held design left a measure to take: auto gain on, in a network not held. */
    bool holdsAMeasure() const noexcept;

    /** measureHeldResponses for one network that holdsAMeasure; false when none does. */
    bool measureOneHeldResponse() noexcept;

    /** The Bypass parameter: bypassed from the next block on, through the 36 ms cross-fade. */
    void setForcedBypass (bool on) noexcept;

    /** The custom model's error text of the design in use (the "Live" design network in "Live",
        else the main design), which is then cleared; empty when there is none. */
    juce::String takeExpressionError();

    /** Both curve flags: the display curves and the learn-grid curve are out of date. Counted
        in designsTaken. */
    void raiseCurveFlags() noexcept;

    /** Counts what changed the engine's designs (every setter raises the curve flags) and its
        preparations: what was worked out from the designs holds while this stays the same. */
    uint32_t designsTaken() const noexcept { return designCount; }

    //==============================================================================================
    // Display curves and learned data (EngineDisplayCurves.cpp), read where the processor answers
    // its data queries, with its callback lock held so that no block runs. Nothing allocates.

    /** Both levels in dB at each point of the requested curve grid, at most maxPoints of them:
        out[2i] the whole response, out[2i + 1] the response without high- and low-pass, each with
        the auto-gain factor and the output gain, 10 log10 of the squared magnitude floored at
        1e-7 (-70 dB; a point that is not finite counts as infinite). "Live" evaluates the design
        network's prototypes under its design lock, the others the main design as it evaluates
        itself. Returns the number of points written. */
    size_t getResponseCurves (double* out, size_t maxPoints);

    /** The whole response in dB, as above, on the learn grid's points (at most maxPoints). */
    size_t getMagnitudeCurveDb (double* out, size_t maxPoints);

    /** The mean of the accumulated learn spectra as doubles: the accumulator scaled by the
        single-precision 1 / count, all zeros before the first spectrum. Returns the accumulator's
        size, or 0 (writing nothing) when it exceeds capacity. */
    size_t getAccumulatedSpectrum (double* out, size_t capacity) const noexcept;

    /** takeExpressionError without writing the text out: for the audio thread. */
    ExpressionError takeExpressionErrorRecord() noexcept;

    /** The network that processes audio: the "Live" path's current slot, else the main network. */
    const EQFilterNetwork<T>& getProcessingNetwork() const noexcept;

    //==============================================================================================
    int32_t quality = qualityFull; // QualityMode, written by the processor before preparation
    uint32_t factor = 1;           // oversampling factor of the main network: 1, 2 or 4
    double sampleRate = 44100.0;   // the host rate of the last preparation

    // "Full": the interpolators, and the decimators of the network's difference signal.
    HalfBandFir<T> x2Interpolator;         // 345 taps, gain 2
    HalfBandDecimator<T> x2Decimator;      // 345 taps: while a saturation stage is active
    HalfBandDecimator<T> shortX2Decimator; // 47 taps: while the network is linear
    UpsamplerX4<T> x4Upsampler;
    DownsamplerX4<T> x4Downsampler;

    // "Eco": the decimation kernels of the zero-stuffed signal.
    EcoDecimator<T> ecoX2Decimator; // 64 taps
    EcoDecimator<T> ecoX4Decimator; // 128 taps

    // "Full" x2 and x4: the network hears the zero-stuffed block while it is linear (its images
    // leave with its difference through the decimator) and the interpolated one while a
    // saturation stage runs (it would fold the images down). Between the two the images fade over
    // 2 ms: cut in one block, the share of them that the filters shaped ends in a click. At rest
    // at the block (only the zero-stuffed input) while the network is linear.
    SwitchFade imageFade = SwitchFade::curvedFade (96, true);
    bool inputStuffed = true;  // the last block took the zero-stuffing path
    bool imagesFromRest = true; // the path was reset: the first block takes its input at rest
    int imageHold = 0;         // x4: frames left before the interpolated outputs can be heard

    DelayLine<T> baseDelay;      // latency long: the low-band lag output of "Full" x2 and x4
    DelayLine<T> alignmentDelay; // "Full" x2: brings the short decimator's delay up to the long one's
    DelayLine<T> dryDelay;       // latency long: the unprocessed input for the bypass cross-fade
    uint32_t latency = 0;        // host-rate samples

    EQFilterNetwork<T> mainNetwork; // "Full" and "Eco"

    // "Full" and "Eco": every design as asked, at once, for the curves and the expression errors.
    // The main network follows it through its fades, a design asked for during a fade waiting
    // for the fade's end; the curves show where the sound is going, even while no audio runs.
    EQFilterNetwork<T> mainDesign;
    LiveEngine<T> liveEngine;       // "Live"

    // The bypass cross-fade towards the processed block: at rest at 0 fully bypassed, at its
    // length fully active. The state is the forced bypass (the Bypass parameter) or the caller's
    // request, taken at every block.
    bool forcedBypass = false;
    SwitchFade bypassFade { 1600, false };
    bool bypassState = true;

    // Back from a full bypass the path restarts from rest, and its first output takes the latency
    // to come through: the fade back in holds still (the dry signal alone) for these frames, so
    // that it starts where that output does rather than meet it partway in.
    uint32_t bypassHold = 0;

    SpectrumAnalyser analyser; // at the host rate

    // Sum of the power spectra |X_k|^2 (k = 0 ... N/2) of the analyser's input frames since the
    // last reset of the analysis; the stereo engine holds the left channel's bins, then the
    // right's. Read and cleared by the processor's data queries and commands.
    std::vector<float> learnAccumulator;
    uint32_t accumulatedFrames = 0;

    double outputGain = 1.0; // linear, applied before the bypass cross-fade; a new one glides in over 20 ms

    // Raised by every filter setter and by the parameter application; read and cleared by the
    // data queries.
    std::atomic<bool> responseCurvesOutOfDate { false };
    std::atomic<bool> learnCurveOutOfDate { false };

    EngineCurves curves;

private:
    uint32_t designCount = 0; // designsTaken

    /** A held design left this network a measure to take (auto gain on, the hold lifted). */
    static bool awaitsMeasure (const EQFilterNetwork<T>& n) noexcept { return n.responseHeld && n.autoGainOn && ! n.deferResponseUpdate; }

    /** The "Live" path's setter in "Live", else the main design's and the main network's; then the curve flags. */
    template <typename... Args>
    void designByQuality (void (LiveEngine<T>::*live) (Args...), void (EQFilterNetwork<T>::*main) (Args...), Args... args);

    /** The whole response (and, when beforeFilters, the one before the high- and low-pass) of
        the network the quality designs into, on n points of grid, into the curve scratch. */
    size_t evaluateDesign (const FrequencyGrid& grid, size_t maxPoints, bool beforeFilters);

    /** The dry copy, the path of the quality and factor, the output gain and the bypass fade. */
    void processPath (SampleBlock<T>& block) noexcept;

    void feedAnalyser (const SampleBlock<T>& block) noexcept;
    void accumulateLearnFrame() noexcept;

    /** "Eco" at factor f: the bands, high- and low-pass on the zero-stuffed block, decimated, then
        the tilt section and the auto-gain factor at the host rate. */
    void processEco (SampleBlock<T>& block, uint32_t f) noexcept;

    /** "Full" at factor 2 or 4: the lag at the host rate, the chain on the interpolated block, its
        difference decimated and added to the lag output delayed by the latency. */
    void processFullOversampled (SampleBlock<T>& block) noexcept;

    /** "Full" x2 and x4: the network's input for n host-rate frames into `out`, by zero-stuffing
        or interpolation, mixed while the images fade. True when it is the zero-stuffed block
        alone. */
    bool interpolateInput (const T* input, T* out, int n, bool linear) noexcept;

    /** "Full" x2: the difference decimated by the long or, while the network is linear, the short
        half-band, the other one standing by, kept current. */
    void decimateTwice (const T* difference, SampleBlock<T>& block, bool inputIsStuffed) noexcept;

    /** Neither saturation stage active: the chain is linear and time-invariant. */
    bool networkIsLinear() const noexcept;

    /** The "Full" and "Eco" path at rest: the oversampling filters, the main network and the
        alignment delay. With onlyFiltersInUse, only the oversampling filters of the engine's
        quality and factor: the others have not run since the reset that followed the last
        preparation (neither changes without one), and a restart on the audio thread spares
        clearing them (several microseconds at 192 kHz, where none is in use). */
    void resetMainPath (bool onlyFiltersInUse = false) noexcept;

    /** After a faulty block, on the audio thread: the path restarted (restartPath), and the dry
        and base delays cleared too where they hold a fault. Designs stay. */
    void recover() noexcept;

    size_t learnBinsPerChannel = 0;

    // The output gain heard: while the glide runs, from the gain heard when outputGain last
    // changed to the new one; at rest, outputGain itself.
    double formerOutputGain = 1.0, glideTarget = 1.0;
    SwitchFade outputGainGlide;

    /** The output glide at rest on outputGain. */
    void settleOutputGain() noexcept;

    // Set by the oversampled paths when a signal headed for a delay or a filter history of theirs
    // holds a fault; read and cleared at the end of each block.
    bool faultInPath = false;

    // Working storage of the block path. Members rather than locals, so that a block does not
    // spend its time clearing kilobytes of stack samples that are overwritten anyway.
    struct PathBuffers
    {
        SampleBlock<T> dry, base;
        T interpolated[OversampledBlock<T>::maxSamples];
        T difference[OversampledBlock<T>::maxSamples];
        OversampledBlock<T> oversampled;
        T shortDecimated[SampleBlock<T>::maxFrames]; // "Full" x2: the short decimator standing by
    };

    PathBuffers buffers;
};

extern template class EQEngine<double>;
extern template class EQEngine<S_Sample>;
