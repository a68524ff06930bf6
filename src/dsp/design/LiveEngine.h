#pragma once

#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/EQTypes.h"
#include "dsp/design/FrequencyResponse.h"
#include "dsp/design/KernelBuffer.h"
#include "dsp/engine/OversampledBlock.h"
#include "dsp/engine/SwitchFade.h"
#include "platform/AlignedBuffer.h"
#include "platform/RealFft.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** The values a "Live" design is made from, without the custom model's text (a serial stands
    for it), so that the audio thread can keep and compare them without touching a string.
    Band frequencies are normalised to the network's processing rate, the others as the setters
    receive them after dividing by the engine's oversampling factor; gains are linear. */
struct LiveDesignValues
{
    struct Band
    {
        bool off = true;
        int32_t type = 0;
        double frequency = 0.0;
        double gain = 1.0;
    };

    Band bands[3];

    bool tiltOn = false;
    int32_t tiltType = tiltNormal;
    double tiltFrequency = 0.0;
    double tiltGain = 1.0;

    bool lowPassOn = false;
    int32_t lowPassMode = lowPassSmooth;
    double lowPassFrequency = 0.0;

    bool highPassOn = false;
    int32_t highPassMode = highPassNormal;
    double highPassFrequency = 0.0;

    int32_t model = eqModelAmerican;
    uint32_t expressionSerial = 0; // counts the custom texts set
    bool lagOn = false;

    bool eqSaturationOn = false;
    int32_t outputModel = saturationLinear;
    double outputDrive = 1.0; // linear, as the network's output stage takes it
    bool autoGainOn = false;
};

/** Every value the "Live" setters store: what the design network was designed from. */
struct LiveParameterRecord : LiveDesignValues
{
    juce::String expression; // the custom model's text, empty when none
};

/** The zero-latency path of the "Live" quality for one engine, on sample type T.

    In "Live" the filter network runs at the host rate, where its bilinear sections bend away from
    the analog prototypes towards the top of the band. Each network is followed by a short
    minimum-phase FIR, the correction kernel, whose magnitude is the ratio of the network's analog
    response to its digital one; it also carries alone what the Live designs leave out of the
    digital network (the low-pass, and bands at 0.39 of the rate or above).

    Five slots, each a network with its kernel:
      design   where the setters design, under designMutex; its kernel stays empty
      pending  the newest rebuild, waiting for the audio thread (handoverMutex, `ready`)
      current  what the audio thread runs
      previous the former current slot while the audio thread cross-fades it out
      older    the former previous slot, while a hand-over that overtook another runs
    rebuild() turns the design slot into a new pending slot; the audio thread takes it over at the
    next block boundary (takeOverPending): a ramp's step in place, anything else as a hand-over
    from what is heard then (current -> previous, pending -> current, under handoverMutex), and
    cross-fades over networkFade.

    Threads: the setters and the take-over run on the audio thread and only ever wait for the short
    snapshot or install of a rebuild, never for its transforms. rebuild() runs on the "eq" thread,
    from the engine's reset, or inline on the audio thread for long or offline blocks; after
    prepare() it allocates nothing. Two rebuilds of one engine never overlap: each holds
    rebuildMutex, which the audio thread's inline refresh should take with tryRebuild() (or try-lock
    itself) so that it skips instead of waiting for the "eq" thread.
*/
template <typename T>
class LiveEngine
{
public:
    LiveEngine();
    ~LiveEngine();

    LiveEngine (const LiveEngine&) = delete;
    LiveEngine& operator= (const LiveEngine&) = delete;

    /** Readies the path for host rate fs: the saturation oversampling factor and the three
        cascades designed for it (their states kept), the current, design and pending networks at fs, no cross-fade running, the kernel FFT size and grid, and room in
        every kernel for the largest kernel of this rate. Marks the path dirty, so the next rebuild
        makes a kernel for the new rate. Allocates and plans: call it from preparation only. */
    void prepare (double fs);

    /** If the design changed since the last rebuild, builds a new network with its correction
        kernel and installs them as the pending slot. Returns at once, without taking a lock, when
        nothing changed. Waits while another rebuild of this engine runs. */
    void rebuild();

    /** rebuild() for the audio thread: when another rebuild of this engine is running it returns
        false at once and builds nothing (the running one, or the next refresh, picks the change
        up). True when the design was up to date or has been rebuilt. */
    bool tryRebuild();

    //==============================================================================================
    // The "Live" design setters (LiveEngineSetters.cpp). Each stores its values in `stored`,
    // designs them into the design network under designMutex (then the network's scope lock, for
    // a custom model) and marks the path dirty; the next rebuild turns the design into a network
    // with its correction kernel. Frequencies are normalised to the rate of the "Live" networks
    // (the host rate), gains linear. A band on at 0.39 of that rate or above, and the whole
    // low-pass, reach the audio through the correction kernel alone; a custom model's bands keep
    // their sections wherever they are set (only a constant one, made at or above half the rate,
    // is left to the kernel), and the kernel corrects each of them on its own, by at most the
    // bound a custom filter's gain has. Nothing here allocates, except compiling a custom model's
    // new text.

    /** Band 0 low, 1 mid, 2 high; other band numbers are ignored. */
    void setBand (int band, int type, bool off, double f, double gain);

    /** The EQ model (0 to 4) and that model's custom text, empty when it has none: the custom
        model when the text compiles, else the built-in one, whose parse error then waits for
        takeExpressionError(). The three bands are designed again from their stored values,
        as they stand when the design is next read (designWaitingBands): a band set meanwhile
        is designed once, under the new model, with its new values. */
    void setModelExpression (int model, const juce::String& text);

    /** setModelExpression with the custom text compiled elsewhere (none: the built-in model). */
    void setCompiledModelExpression (int model, const CompiledExpression::Ptr& custom);

    void setHighPass (bool on, int mode, double f);
    void setLowPass (bool on, int mode, double f);
    void setTilt (bool on, int type, double f, double gain);

    /** The low band's lag switch; the low band is designed again from its stored values, as
        after a model. */
    void setLagOn (bool on);

    /** The saturation settings of the design network: EQ saturation on or off, the output stage's
        SaturationModel and its linear drive. */
    void setEqSaturation (bool on);
    void setOutputStage (int model);
    void setOutputDrive (double drive);

    /** The auto-gain switch of the design network; its factor is left to the rebuild, which
        measures the new network's response. */
    void setAutoGain (bool on);

    /** The design network's expression error, which is then cleared; empty when none. */
    juce::String takeExpressionError();
    ExpressionError takeExpressionErrorRecord();

    /** Designs the bands a model or lag switch left to be designed again (under designMutex):
        before anything reads the design network. */
    void designWaitingBands();

    //==============================================================================================
    // Processing and reset (dsp/engine/LivePathProcessing.cpp). Processing runs on the audio
    // thread only and allocates nothing.

    /** One block of the "Live" quality, in place. At its start, when a rebuild is ready, the
        pending slot is taken over (takeOverPending); during the 20 ms cross-fade that follows a
        hand-over, the current and the previous slot (and the older one, when the hand-over
        overtook another) both run and the output moves from what went out to the current slot's,
        the first frame being what went out alone. */
    void process (SampleBlock<T>& block) noexcept;

    /** The take-over, under handoverMutex, `ready` cleared:
        - a ramp's step (isRampStep): the current slot takes the pending design and kernel in
          place and keeps its states, whether or not a cross-fade runs; with none running, the
          previous slot goes on with the design left for a cross-fade of rampStepSeconds; while
          such a cross-fade of a step before is heard, what is heard goes out (as below) and it
          starts again, and a further step while that one goes out waits for its end;
        - else with no cross-fade running, a hand-over: the previous slot becomes a copy of the
          current one (design, filter states, kernel with its history), the current slot takes
          the pending design and kernel and keeps its states, the cross-fade restarts;
        - else, while nothing of the current slot has been heard yet (it settles), the pending
          design takes its place;
        - else a hand-over from what is heard now: the previous slot goes on as the older one,
          the current as the previous, both at the weights they were heard at, and the
          cross-fade restarts towards the pending design. A further far design while such a
          hand-over runs waits for its end (false, nothing changes).
        The lock is only tried: while a rebuild installs its result, false, and nothing changes. */
    bool takeOverPending() noexcept;

    /** takeOverPending for a path that restarts from rest (clearRunningState) before it runs
        again: the pending design and kernel take the current slot's place, with no hand-over
        from what played, of which nothing is heard. The lock is only tried, as there. */
    bool takeOverPendingAtRest() noexcept;

    /** No more than one step of a host's ramp from `from` to `to`: every band, the tilt and both
        filters as they were or moved by at most a quarter dB and a 24th of an octave in the same
        shape, mode and model (EQFilterNetwork::isRampStep), a band staying on the same side of
        the frequency from which the kernel alone plays it, the output drive by at most a quarter
        dB, nothing else changed. Such a step needs no hand-over: it follows at once, its state
        carried. */
    static bool isRampStep (const LiveDesignValues& from, const LiveDesignValues& to) noexcept;

    /** Back to rest: a waiting design rebuilt now and installed at once as the current slot
        (no cross-fade, `ready` cleared), the current and pending slots' states and kernel
        histories zeroed, the previous slot a copy of the current one, no cross-fade running,
        the three cascades' states zeroed. The first block after a reset is the design in full.
        Not for the audio thread: it may rebuild. */
    void reset();

    /** For the audio thread after a fault: the current and previous slots' filter states and
        kernel histories and the three cascades' states zeroed, no cross-fade running. Designs,
        the pending slot and `ready` are left alone. */
    void clearRunningState() noexcept;

    /** Runs one slot (a network with its correction kernel) over a block at the host rate, in
        place: the low-band lag, the bands and tilt, the correction kernel, the two saturation
        stages, then the high-/low-pass and auto gain. The saturation stages run on a copy
        oversampled `factor` times by zero-stuffing and upFilter/feedFilter; only what they change
        is band-limited by downFilter and added back, so the linear signal never leaves the host
        rate. With EQ saturation off and the output stage "Linear" the oversampled steps are left
        out altogether and the cascades do not advance. Takes no lock. */
    void processNetwork (EQFilterNetwork<T>& network, KernelBuffer<T>& kernel, SampleBlock<T>& block) noexcept;

    //==============================================================================================
    // Members in the order of the "Live" path's record.

    LiveParameterRecord snapshot; // the values the last rebuild took over
    LiveParameterRecord stored;   // the values the setters stored since
    std::atomic<bool> dirty { false }; // the design network changed since the last snapshot
    uint32_t bandsToDesign = 0;        // bands to design again before the design is read (designMutex)

    EQFilterNetwork<T> designNetwork;
    KernelBuffer<T> designKernel;
    EQFilterNetwork<T> pendingNetwork;
    KernelBuffer<T> pendingKernel;
    EQFilterNetwork<T> currentNetwork;
    KernelBuffer<T> currentKernel;
    std::atomic<bool> ready { false }; // the pending slot holds a rebuild not yet taken over
    // A rebuild has taken its snapshot (dirty cleared) and not yet filled the pending slot: the
    // design is not current although nothing is dirty.
    std::atomic<bool> rebuilding { false };

    RecursiveMutex designMutex;   // snapshot, stored, dirty and the design slot
    RecursiveMutex handoverMutex; // the pending slot and `ready`

    EQFilterNetwork<T> previousNetwork;
    KernelBuffer<T> previousKernel;

    // The values of the pending slot's design (under handoverMutex) and of the current slot's
    // (the audio thread's).
    LiveDesignValues pendingValues, currentValues;

    // What went out when a hand-over was overtaken: the previous slot at olderShare beside this
    // one at 1 - olderShare, while olderRuns.
    EQFilterNetwork<T> olderNetwork;
    KernelBuffer<T> olderKernel;
    double olderShare = 1.0;
    bool olderRuns = false;

    SwitchFade networkFade; // from the previous slot to the current one: 20 ms, set by prepare,
                            // or rampStepSeconds for a ramp's step
    static constexpr double rampStepSeconds = 0.0005;
    uint32_t handOverFrames = 1, rampStepFrames = 1; // the two lengths at the prepared rate

    uint32_t halfFftSize = 0;  // N = M / 2, M the kernel FFT size
    FrequencyGrid kernelGrid;  // N + 1 points at k fs / M, k = 0 ... N
    RealFft<double> fftSetup;  // real transform of size M
    AlignedBuffer<double, 64> fftInput, fftOutput, fftWork; // M doubles each

    // The saturation stages' oversampling: factor 4 below 50 kHz, 2 below 100 kHz, else 1. The
    // three band-limiting cascades around them (one identity section until the first prepare)
    // are 8th-order Chebyshev low-passes at 20 kHz (factor 4) or 30 kHz of the oversampled rate.
    uint32_t factor = 4;
    BiquadCascade<T> upFilter, feedFilter, downFilter;

    /** The three cascades as the previous slot runs them during a cross-fade: taken over from the
        current slot's with their states at each take-over, so that each slot goes on from where
        the oversampled signal stood instead of filtering the block a second time. */
    struct OversamplingCascades
    {
        BiquadCascade<T> up, feed, down;
    };

    OversamplingCascades previousCascades, olderCascades;

    /** Held by each rebuild, and by prepare() while it replaces what rebuilds use. */
    RecursiveMutex rebuildMutex;

private:
    /** The model and its text into the stored values, counting a new text. */
    void storeModel (int model, const juce::String& text);

    /** The three bands designed again under a model just selected. */
    void designBandsUnderNewModel() noexcept;

    void designOversamplingFilters (double cutoff, double fs);

    /** processNetwork with the oversampling cascades given. */
    void processNetworkWith (EQFilterNetwork<T>& network,
                             KernelBuffer<T>& kernel,
                             SampleBlock<T>& block,
                             BiquadCascade<T>& up,
                             BiquadCascade<T>& feedCascade,
                             BiquadCascade<T>& down) noexcept;

    void addOversampledSaturation (EQFilterNetwork<T>& network,
                                   SampleBlock<T>& block,
                                   const SampleBlock<T>& feed,
                                   bool feedMade,
                                   BiquadCascade<T>& up,
                                   BiquadCascade<T>& feedCascade,
                                   BiquadCascade<T>& down) noexcept;
    /** Installs the pending design and kernel in the current slot, the bands, tilt and high-pass
        that start from rest cleared (noted in settlingParts); the frames they take to settle. */
    uint32_t installPending() noexcept;

    /** The current slot's bands (bits 0 to 2), tilt (tiltPart) and high-pass (highPassPart)
        that are on. */
    uint32_t partsOn() const noexcept;

    static constexpr uint32_t tiltPart = 8u, highPassPart = 16u;
    uint32_t settlingParts = 0; // the parts the last take-over started from rest

    /** The previous slot takes the current one's place with its states (and the older slot the
        previous one's, when `keepPrevious`). */
    void shiftSlots (bool keepPrevious) noexcept;

    void designStoredBand (int band);
    void leaveUnplayableCustomBandsToKernel() noexcept;
    void rebuildNow();
    void synthesiseKernel();
    void addCustomCorrections (uint32_t customBands, double* logCorrection) noexcept;

    // The rebuild's temporary network and kernel, and room for the two responses, kept between
    // rebuilds so a rebuild allocates nothing.
    EQFilterNetwork<T> rebuildNetwork;
    KernelBuffer<T> rebuildKernel;
    std::vector<Complex> digitalBins, analogBins;

    // Working storage of the audio thread's processing, kept as members so that a block does not
    // clear kilobytes of stack samples it overwrites anyway. One slot runs at a time.
    struct ProcessingBuffers
    {
        SampleBlock<T> previousSlotOutput; // the cross-fade's other copy
        SampleBlock<T> olderSlotOutput;    // the older slot's copy while it runs
        SampleBlock<T> feed;               // the saturation feed of the bands
        OversampledBlock<T> upsampled, added, feedStream;
    };

    ProcessingBuffers buffers;
};

extern template class LiveEngine<double>;
extern template class LiveEngine<S_Sample>;
