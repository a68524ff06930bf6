#pragma once

#include "dsp/design/EQTypes.h"
#include "dsp/engine/DelayLine.h"
#include "dsp/engine/EQEngine.h"
#include "dsp/engine/QualitySwitchFade.h"
#include "dsp/engine/SampleTypes.h"

#include <atomic>
#include <cstdint>

/** The processor's DSP object: one stereo engine, two mono engines and the delay of the
    unprocessed half, routed by the channel mode.

        "Stereo"      both channels through the stereo engine
        "Dual Mono*"  left through mono #1, right through mono #2
        "Mono"        left through mono #1, on both outputs
        "Sum"/"Diff"  the mid (side) signal through mono #1, the other one delayed
        "Left"/"Right" that channel through mono #1, the other one delayed
    With mono input the processor runs mono #1 alone.

    All three engines always share one quality and rate, so they share one latency, and the delay
    of the unprocessed half is exactly as long.

    Threads: prepare() runs where the processor prepares, under its refresh lock. The processor
    writes the channel mode and the mono-input flag between blocks; the "eq" thread reads them, so
    they are atomic.
*/
class EQDsp
{
public:
    EQDsp();
    ~EQDsp();

    EQDsp (const EQDsp&) = delete;
    EQDsp& operator= (const EQDsp&) = delete;

    /** Prepares the stereo engine, mono #1 and mono #2 at the host rate, in this order, then sizes
        the unprocessed-half delay to mono #1's latency and the quality hand-over. Allocates. */
    void prepare (double sampleRate);

    /** One chunk of 1 to 32 stereo frames, in place, routed by the channel mode; every engine
        called gets the same bypass and analyser feed. Raises *peak to the largest absolute output
        sample of the chunk when that is greater (a value that is not a number never raises it).
        A mode outside the seven passes the chunk unchanged. While a quality hand-over runs, the
        old sound is mixed in (switchFade). Audio thread; allocates nothing. */
    void process (SampleBlock<S_Sample>& block, bool bypass, int32_t feed, double* peak) noexcept;

    /** Rebuilds the "Live" path of the engines the channel mode uses, where their quality is
        "Live": mono #2 then mono #1 in "Dual Mono*", the stereo engine in "Stereo", otherwise (and
        with mono input) mono #1. With mayWait false (the audio thread's inline refresh) a rebuild
        that would wait for another one of the same engine is skipped; the next refresh makes it. */
    void refresh (bool mayWait = true);

    /** The auto-gain factor of the "Live" design network of each engine in use whose quality is
        "Live" measured anew, under its design lock (main networks keep theirs current). */
    void updateDisplayResponse();

    /** All three engines and the unprocessed-half delay back to an all-zero state (EQEngine::reset),
        the "Live" paths rebuilt, no quality hand-over and no output kept. Runs after every
        preparation, between blocks. */
    void reset();

    /** The reset after a quality change while audio may be playing: the engines and the
        unprocessed-half delay as in reset(), and the output handed over from the last output to
        the restarted engines, whose latency it waits for. Between blocks. */
    void restartForQuality();

    /** After a state restore: each engine in "Live" takes its design at once, from rest
        (LiveEngine::reset), and the output is handed over from the last output as at a change of
        quality. Nothing when no engine is in "Live". Between blocks; it may rebuild. */
    void restartLivePaths();

    /** Calls apply (engine) for each engine the channel mode and the input use, in this order:
        the stereo engine in "Stereo" with a stereo input; mono #2, then mono #1 in "Dual Mono*"
        with a stereo input; otherwise mono #1. */
    template <typename Apply>
    void forEachEngineInUse (Apply&& apply)
    {
        const bool mono = monoInput.load();
        const int32_t mode = channelMode.load();

        if (! mono && mode == channelStereo)
        {
            apply (stereoEngine);
        }
        else if (! mono && mode == channelDualMono)
        {
            apply (mono2);
            apply (mono1);
        }
        else
        {
            apply (mono1);
        }
    }

    /** The latency the processor reports: mono #1's with mono input or in every mode but
        "Stereo", else the stereo engine's. */
    uint32_t getLatency() const noexcept;

    //==============================================================================================
    EQEngine<S_Sample> stereoEngine;
    EQEngine<double> mono1;
    EQEngine<double> mono2;
    DelayLine<double> unprocessedDelay; // the half that mono #1 does not process, as long as its latency
    QualitySwitchFade switchFade;       // the output across a quality change; the mono path runs it too

    std::atomic<int32_t> channelMode { channelMono }; // ChannelMode
    std::atomic<bool> monoInput { false };             // the host feeds a single channel

private:
    void resetEngines();

    // The two halves of a derived-signal mode: what mono #1 (or, in "Dual Mono*", mono #1 and
    // mono #2) processes and what passes the delay.
    SampleBlock<double> processedHalf, delayedHalf;
};
