#pragma once

#include "dsp/design/EQTypes.h"
#include "dsp/engine/DelayLine.h"
#include "dsp/engine/EQEngine.h"
#include "dsp/engine/EngineSet.h"
#include "dsp/engine/EngineSetExchange.h"
#include "dsp/engine/LiveRestartFade.h"
#include "dsp/engine/SampleTypes.h"
#include "dsp/engine/SwitchFade.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The processor's DSP object: one stereo engine, mono engines and the delay of the unprocessed
    half, routed by the channel mode.

        "Stereo"      both channels through the stereo engine
        "Dual Mono*"  left through mono #1, right through mono #2
        "Mono"        left through mono #1, on both outputs
        "Sum"/"Diff"  the mid (side) signal through mono #1, the other one delayed
        "Left"/"Right" that channel through mono #1, the other one delayed
    With mono input the processor runs mono #1 alone.

    A change of channel mode hands over from the routing in use to the new one: the engines and
    the delay the new mode brings in start from rest and take the current settings while the old
    routing still plays; once their latency has passed, the output cross-fades from the old
    routing to the new one. The new routing never shares an engine or a delay with the old one, so
    modes that process different signals through mono #1 (say "Sum" and "Diff") can both run: mono
    #1 and #2 are roles, played by three mono engines, one of them free for the next routing. A
    mode asked for while the cross-fade runs waits for its end (the old mode asked for again turns
    the fade back); before the new routing is heard it is simply replaced.

    The engines and the delays of the unprocessed half form one set (EngineSet). A change of
    quality builds and prepares a new set away from the audio thread and offers it (sets, an
    EngineSetExchange, which holds every set not in use); the set is taken between two blocks
    without waiting for anything (takeOfferedSet) and takes the settings from then on. While
    audio plays, the set it replaces goes on being heard until the new one has run long enough to
    have settled on the same input, then the output cross-fades from the one to the other over
    qualityFadeSeconds, and the old set is retired, to be freed off the audio thread. A routing
    hand-over and a quality hand-over never run at once: each waits for the other's end.

    Threads: prepare() runs where the processor prepares, under its refresh lock. The processor
    writes the channel mode and the mono-input flag, and calls beginRoutingChange(), between
    blocks; the "eq" thread reads the flags, so they are atomic, and never looks at the routing:
    it refreshes the engines published for it (EngineSetExchange::publishEnginesInUse).
*/
class EQDsp
{
public:
    EQDsp();
    ~EQDsp();

    EQDsp (const EQDsp&) = delete;
    EQDsp& operator= (const EQDsp&) = delete;

    using EngineSet = ::EngineSet;
    using EngineExtras = ::EngineExtras;

    /** EngineSet::make: a set for `quality` at the host rate, prepared, at rest, with the
        extras. Allocates: never on the audio thread. */
    static std::unique_ptr<EngineSet> makeEngineSet (int32_t quality, double sampleRate, const EngineExtras& extras)
    {
        return EngineSet::make (quality, sampleRate, extras);
    }

    /** Prepares the set in use at the host rate (EngineSet::prepare) and runs each engine once
        (touchEngines), and prepares the routing hand-over and the quality hand-overs. A quality
        hand-over still running ends on the set in use; a set offered and not taken, or retired
        and not freed, is freed. Allocates. */
    void prepare (double sampleRate);

    /** The quality of every engine of the set in use, taking effect at the next preparation,
        which follows; a set offered and not taken is dropped. Between preparations only. */
    void setQualityForPreparation (int32_t quality);

    /** Keeps sets built for the qualities not in use, at the rate just prepared, while nothing
        has been processed since the preparation: a quality asked for before the first block is
        then taken over at once (offerSpareSet) whatever the host's pace, as nothing of the old
        one has been heard. The first block retires the sets left; the "eq" thread frees them
        (releaseRetiredSet). Sets for the quality in use or another rate are dropped. After
        prepare() and reset(), under the same locks. */
    void keepSpareSets (std::vector<std::unique_ptr<EngineSet>> spareSets) { sets.keepSpareSets (std::move (spareSets)); }

    /** While nothing has been processed since the preparation and no set is offered: the spare
        set for `quality` is offered (as offerEngineSet does) and true. The caller holds the
        callback lock and the refresh lock. Allocates nothing. */
    bool offerSpareSet (int32_t quality) noexcept { return atRest && sets.offerSpareSet (quality); }

    /** Calls apply (engine) for every engine of the spare sets (keepSpareSets): what the engines
        keep besides the parameters (EngineExtras) must reach them too. Under the callback lock. */
    template <typename Apply>
    void forEachSpareEngine (Apply&& apply)
    {
        sets.forEachSpareEngine (apply);
    }

    /** Spare sets wait for the first block (keepSpareSets): until it has run, the "eq" thread
        leaves the refresh lock to the block, which only tries it to take one. Any thread. */
    bool keepsSpareSets() const noexcept { return sets.keepsSpareSets(); }

    /** A spare set for `quality` waits (keepSpareSets). Under the callback lock. */
    bool hasSpareSet (int32_t quality) const noexcept { return atRest && sets.hasSpareSet (quality); }

    /** Nothing has been processed since the last reset (a preparation). */
    bool isAtRest() const noexcept { return atRest; }

    /** Offers a set for another quality, or none (EngineSetExchange::offer). The caller holds the
        refresh lock and is not the audio thread. */
    void offerEngineSet (std::unique_ptr<EngineSet> set) { sets.offer (std::move (set)); }

    /** Between blocks: the set offered takes over the settings from the next block on, unless a
        routing or quality hand-over is running or a retired set still waits to be freed (it then
        stays offered; false). The learn spectra carry over. While audio plays, the set in use
        goes on being heard: the new one is heard once it holds its design ("Live": rebuilt) and
        has run for its latency and settleSeconds, then the output cross-fades over
        qualityFadeSeconds. At rest, when the caller gives "Live" its design before
        the next block (designsAtOnce, takeLiveDesignsAtOnce), it takes over at once, and the
        set it replaces, never heard, becomes the spare set for its quality (keepSpareSets). True
        when taken: every parameter must then be applied again, before the next block at rest, else
        over the next blocks (newSetHasItsSettings). The caller holds the refresh lock, as for an
        offer: an offer withdrawn during a take would write the quality asked from the quality in
        use before the take has changed it. Allocates nothing. */
    bool takeOfferedSet (bool bypassed, bool designsAtOnce) noexcept;

    /** The processor has applied every parameter to the set taken last, or to the routing
        held for its settings (holdRoutingForSettings): until then the hand-over goes on playing
        the old set or routing alone. Any measure still held for the round is taken here, before
        the engines start. Between blocks. */
    void newSetHasItsSettings() noexcept;

    /** Once every setting and measure has reached the engines that wait, they start from rest
        (in the bypass state given) a block before they first run: starting them and running
        them for the first time, each about a block's run, would otherwise fall in one block. Not
        for "Live" engines, whose design comes from the "eq" thread: they start where they first
        run, as soon as it is there. False when nothing was started. Between blocks. */
    bool startWaitingEnginesFromRest (bool bypass) noexcept;

    /** Once every setting and measure has reached the engines that wait, how long they take to
        settle from rest is worked out a block before they first run, where it would otherwise
        fall beside that run (a pole radius and a few responses for every section: several
        microseconds); their first run takes it unless a design has reached them since. Once a
        wait; not for "Live" engines, whose design comes from the "eq" thread when they first run.
        False when nothing was worked out. Between blocks. */
    bool workOutSettleTimeOfWaitingEngines() noexcept;

    /** startWaitingEnginesFromRest has started the engines of the present wait. */
    bool waitingEnginesStarted() const noexcept { return startedFromRest && startedInWait == settingsWaits; }

    /** While settings are awaited, the engines that wait (those the settings reach) hold their
        auto-gain measure with hold true (EQEngine::holdResponses): not heard, they need it only
        when they start, and newSetHasItsSettings takes it once for the whole round. With hold
        false every engine of the set is released, whatever the settings changed meanwhile (a
        mode asked for again, another routing); call it before the block runs. */
    void holdResponsesOfWaitingEngines (bool hold) noexcept;

    /** Whether the engines the settings reach hold a measure (EQEngine::holdsAMeasure). */
    bool holdsAMeasure() noexcept;

    /** One such measure (a network's) taken. */
    void measureOneHeldResponse() noexcept;

    /** A quality or routing hand-over waits for the processor to apply the parameters to the
        new engines. */
    bool isWaitingForSettings() const noexcept
    {
        return ! settingsArrived && (outgoing != nullptr || handOver == HandOver::waiting);
    }

    /** Counts the waits for settings begun: a new count means the processor starts applying
        every parameter anew, to other engines. */
    uint32_t settingsWaitCount() const noexcept { return settingsWaits; }

    /** After beginRoutingChange(): the routing handed over to is not run until the processor
        has applied every parameter to it (newSetHasItsSettings), over as many blocks as it
        takes. False, and nothing held, when no routing waits to be heard (the change was taken
        at once: at rest, with mono input, or back to the routing in use). Between blocks. */
    bool holdRoutingForSettings() noexcept;

    /** Calls apply (engine) for every engine of the set offered and not taken, if any. The
        caller holds the refresh lock, under which sets are offered and taken. */
    template <typename Apply>
    void forEachOfferedEngine (Apply&& apply)
    {
        sets.forEachOfferedEngine (apply);
    }

    /** Whether a set waits to be taken. */
    bool hasOfferedSet() const noexcept { return sets.hasOffered(); }

    /** A set waits to be taken, and nothing holds it back here (takeOfferedSet). */
    bool mayTakeOfferedSet() const noexcept
    {
        return sets.hasOffered() && handOver == HandOver::none && outgoing == nullptr && ! sets.hasRetired();
    }

    /** The quality of the set offered and not taken, or of the set in use when there is none. */
    int32_t qualityAsked() const noexcept { return sets.qualityAsked(); }

    /** The quality of the set that takes the settings. */
    int32_t qualityInUse() const noexcept { return sets.qualityInUse(); }

    /** Each engine the input runs through in "Live" takes its design at once, from rest (its
        path rebuilt, LiveEngine::reset). Between blocks, under the refresh lock; it rebuilds. */
    void takeLiveDesignsAtOnce();

    /** At rest, after a set taken at once got the settings it missed: each engine the input runs
        through starts from rest on its designs, in the bypass state given, so that its first
        block plays them as a preparation would have (a design set after the restart of the take
        would hand over from the one before). With rebuildLive (under the refresh lock) a "Live"
        engine whose design changed is rebuilt first (LiveEngine::tryRebuild): one that another
        rebuild holds keeps the design it has and takes the new one at a later block, as any
        change. Allocates nothing and waits for nothing. */
    void startFromRestWithDesigns (bool bypassed, bool rebuildLive) noexcept;

    /** While nothing has been processed since the last reset: each "Live" engine the input runs
        through whose design moved since it was last built (or waits to be taken over) is rebuilt
        here and starts from rest on it, so the next block plays the settings in full, however
        fast the host runs, as the other qualities do. False when another rebuild held one of
        them (it then hands over as any change does). The caller holds the refresh lock. Allocates
        nothing. */
    bool takeMovedLiveDesignsAtRest (bool bypassed) noexcept;

    /** Frees the set retired by the last quality hand-over, if any, and the spare sets the first
        block retired (keepSpareSets); true when it freed any. The caller holds the refresh lock
        and is not the audio thread. */
    bool releaseRetiredSet() { return sets.releaseRetired(); }

    /** Whether a set has been freed since the last call (EngineSetExchange::takeSetFreed). */
    bool takeSetFreed() noexcept { return sets.takeSetFreed(); }

    /** EngineSetExchange::giveFreedMemoryBack: never on the audio thread. */
    static void giveFreedMemoryBack() noexcept { EngineSetExchange::giveFreedMemoryBack(); }

    /** A quality hand-over is running: the old set is still heard. */
    bool isChangingQuality() const noexcept { return outgoing != nullptr; }

    /** How long a new set runs on the input, after its latency, before it is heard, so that a
        low boost has settled to its steady level: started from rest and heard at once, +18 dB
        at 100 Hz overshot by up to 2.6 dB on a tone; 20 ms already keep every change within
        1 dB, and this is twice that. */
    static constexpr double settleSeconds = 0.04;

    /** How long the output takes to cross-fade from the old set to the new one at a change of
        quality. Long enough that the fade's own slope stays small beside a low tone's: at 4 ms
        the hand-over stepped up to twice as far as either sound on a 100 Hz tone. */
    static constexpr double qualityFadeSeconds = 0.01;

    /** One chunk of 1 to 32 stereo frames, in place, routed by the channel mode; every engine
        called gets the same bypass and analyser feed. Raises *peak to the largest absolute output
        sample of the chunk when that is greater (a value that is not a number never raises it).
        A mode outside the seven passes the chunk unchanged. While a routing hand-over runs, both
        routings run; while a quality hand-over runs, the old set's sound is mixed in. A
        mode written while the engines are at rest (since the last reset nothing was processed)
        takes effect at once. Audio thread; allocates nothing. */
    void process (SampleBlock<S_Sample>& block, bool bypass, int32_t feed, double* peak) noexcept;

    /** Follows the channel mode written last, between blocks: with a stereo input and audio
        played since the last reset, the new mode's routing is chosen and hands over as the class
        says; at rest, or with mono input (where mono #1 serves every mode), it takes over at once.
        True when the engines that take the settings (forEachEngineInUse) changed, or now differ
        in what they carry: every parameter must then be applied again, before the next block. */
    bool beginRoutingChange() noexcept;

    /** Rebuilds the "Live" path of the engines the routing runs, where their quality is "Live":
        mono #2 then mono #1 in "Dual Mono*", the stereo engine in "Stereo", otherwise (and with
        mono input) mono #1; during a routing hand-over the new routing's engines as well. With
        mayWait false (the audio thread's inline refresh) a rebuild that would wait for another one
        of the same engine is skipped; the next refresh makes it. */
    void refresh (bool mayWait = true);

    /** The auto-gain factor of the "Live" design network of each engine in use whose quality is
        "Live" measured anew, under its design lock (main networks keep theirs current). */
    void updateDisplayResponse();

    /** All engines and the unprocessed-half delays back to an all-zero state (EQEngine::reset),
        the "Live" paths rebuilt, a routing hand-over completed at once, no quality hand-over and
        no output kept. Runs after every preparation, between blocks. */
    void reset();

    /** The single channel of a mono input, 1 to 32 frames in place, through mono #1 with the
        quality hand-over mixed in. Audio thread; allocates nothing. */
    void processMono (SampleBlock<double>& block, bool bypass, int32_t feed) noexcept;

    /** Between blocks, on the audio thread, after the host reset the processor or changed the
        input layout: a routing hand-over ends at once on the new routing (its engines carry the
        settings); the routing's engines and delay start from rest, at rest in the bypass state
        the next block asks for; no quality hand-over runs and no output is kept. */
    void restartFromRest (bool bypass) noexcept;

    /** After a state restore: each engine in "Live" takes its design at once, from rest
        (LiveEngine::reset), and the output is handed over from the last output as at a change of
        quality. Nothing when no engine is in "Live". Between blocks; it may rebuild. */
    void restartLivePaths();

    /** Calls apply (engine) for each engine that takes the settings, in this order: the stereo
        engine in "Stereo" with a stereo input; mono #2, then mono #1 in "Dual Mono*" with a
        stereo input; otherwise mono #1. During a routing hand-over these are the new routing's. */
    template <typename Apply>
    void forEachEngineInUse (Apply&& apply)
    {
        const auto& routing = settingsRouting();

        if (monoInput.load())
            apply (*routing.first);
        else
            forEachEngineOf (routing, apply);
    }

    /** Calls apply (engine) for the stereo engine and every mono engine of the set that takes
        the settings, in use or not. */
    template <typename Apply>
    void forEachEngine (Apply&& apply)
    {
        engines->forEachEngine (apply);
    }

    /** The set that takes the settings held them before it was offered (EngineSet::holdsSettings). */
    bool setInUseCameWithSettings() const noexcept { return engines->holdsSettings; }

    /** The set that takes the settings: its EngineSet::settingsRound. */
    uint32_t settingsRoundOfSetInUse() const noexcept { return engines->settingsRound; }

    /** The engines of the set that takes the settings. */
    EQEngine<S_Sample>& stereoEngine() noexcept { return engines->stereo; }
    const EQEngine<S_Sample>& stereoEngine() const noexcept { return engines->stereo; }
    std::array<EQEngine<double>, 3>& monoEngines() noexcept { return engines->mono; }
    const std::array<EQEngine<double>, 3>& monoEngines() const noexcept { return engines->mono; }

    /** The engines in the roles of mono #1 and mono #2 of the routing that takes the settings
        (mono #2 only runs in "Dual Mono*"). */
    EQEngine<double>& mono1() noexcept { return *settingsRouting().first; }
    EQEngine<double>& mono2() noexcept { return *settingsRouting().second; }
    const EQEngine<double>& mono1() const noexcept { return *settingsRouting().first; }
    const EQEngine<double>& mono2() const noexcept { return *settingsRouting().second; }

    /** The delay of the unprocessed half of the routing that takes the settings. */
    DelayLine<double>& unprocessedDelay() noexcept { return *settingsRouting().delay; }

    /** The channel mode whose engines take the settings: the mode handed over to while a routing
        hand-over runs, else the mode in use. */
    int32_t modeInUse() const noexcept { return settingsRouting().mode; }

    bool isHandingOver() const noexcept { return handOver != HandOver::none; }

    /** The latency the processor reports. All engines share one quality and rate. */
    uint32_t getLatency() const noexcept;

    /** The latency the set offered will have once taken, or -1 when none is offered. The caller
        holds the refresh lock, under which sets are offered and taken. */
    int64_t getOfferedLatency() const noexcept;

    /** How long the output takes to cross-fade from one routing to the next. */
    static constexpr double routingFadeSeconds = 0.036;

    /** How long the output takes to come back after a restart from silence (arrivalFade). */
    static constexpr double arrivalFadeSeconds = 0.036;

    /** How long the output heard before a restart while playing goes on fading out, played
        backwards from its last frame: cut off, it would click. */
    static constexpr double departureFadeSeconds = 0.01;

    /** The output fades in from silence: it stays silent until the path's first output has come
        through its latency and the filters have run for settleSeconds on the input (a low boost
        started from rest rings above its steady level), then fades in over arrivalFadeSeconds.
        The processor arms it after every restart from rest it makes while a host may be
        playing (its reset, a preparation, another input layout), whose delay lines hold
        nothing: the path would otherwise start at full level after the latency. reset() leaves
        none running. The latency is taken at the next block, after a quality chosen at rest.
        Between blocks. */
    void fadeInFromSilence() noexcept { arrivalPending = true; }

    /** The output heard last, oldest frame first: what a restart while playing fades out. A host
        that replaces this instance with a new one while it plays hands it to that one
        (takeDepartingOutput). Between blocks. */
    std::vector<S_Sample> departingOutput() const;

    /** Takes the output another instance heard last (its departingOutput, at the rate prepared
        here) as this one's own: the next fade from silence fades it out first. False, and
        nothing changed, when its length does not fit the rate. Allocates nothing. Between
        blocks. */
    bool takeDepartingOutput (const std::vector<S_Sample>& frames) noexcept;

    /** Nothing heard before: the next fade from silence starts from silence. Between blocks. */
    void forgetDepartingOutput() noexcept;

    //==============================================================================================
    std::atomic<int32_t> channelMode { channelMono }; // ChannelMode asked for
    std::atomic<bool> monoInput { false };             // the host feeds a single channel

private:
    /** What serves one channel mode: the engines in the roles of mono #1 and #2 (both always
        set, mono #2 run only in "Dual Mono*") and the delay of the unprocessed half. */
    struct Routing
    {
        int32_t mode = channelMono;
        EQEngine<double>* first = nullptr;
        EQEngine<double>* second = nullptr;
        DelayLine<double>* delay = nullptr;
        EngineSet* set = nullptr; // whose engines and delay these are
    };

    enum class HandOver
    {
        none,
        waiting, // the new routing takes its settings ("Live": until rebuilt); not run
        filling, // both run, the old one heard, until the new one's latency has passed
        fading   // the output cross-fades
    };

    /** beginRoutingChange() without publishing the engines in use. */
    bool followChannelMode() noexcept;

    /** A routing hand-over in progress ends at once: on the new routing, or on the old one
        while the fade runs back to it. */
    void settleRouting() noexcept;

    const Routing& settingsRouting() const noexcept { return handOver == HandOver::none ? current : incoming; }

    /** The routing for a mode on engines and a delay that `busy` does not run, mono #1's role
        staying on its engine where it can. */
    Routing routingFor (int32_t mode, const Routing* busy) noexcept;

    template <typename Apply>
    void forEachEngineOf (const Routing& routing, Apply&& apply)
    {
        if (routing.mode == channelStereo)
        {
            apply (routing.set->stereo);
        }
        else if (routing.mode == channelDualMono)
        {
            apply (*routing.second);
            apply (*routing.first);
        }
        else if (routing.mode >= channelMono && routing.mode <= channelDualMono)
        {
            apply (*routing.first);
        }
    }

    /** One chunk through one routing, in place. */
    void run (const Routing& routing, SampleBlock<S_Sample>& block, bool bypass, int32_t feed) noexcept;

    /** One chunk while a routing hand-over runs. */
    void runHandOver (SampleBlock<S_Sample>& block, bool bypass, int32_t feed) noexcept;

    /** Calls apply (engine) for each engine of the set in use that the input runs through. */
    template <typename Apply>
    void forEachEngineRunning (Apply&& apply)
    {
        if (monoInput.load (std::memory_order_relaxed))
            apply (*current.first);
        else
            forEachEngineOf (current, apply);
    }

    /** While a quality hand-over waits: true once the new set's engines hold their design, which
        then start from rest (unless they started already) and run towards being heard. */
    bool newSetReady (bool bypass) noexcept;

    /** The engines forEach (apply) calls apply for, and `delay`, from rest in the bypass state
        given (their own forced bypass kept). */
    template <typename ForEach>
    static void startFromRest (ForEach&& forEach, DelayLine<double>& delay, bool bypass) noexcept;

    /** startFromRest, unless startWaitingEnginesFromRest started them in the present wait;
        either way that start is used up. */
    template <typename ForEach>
    void startFromRestUnlessStarted (ForEach&& forEach, DelayLine<double>& delay, bool bypass) noexcept;

    /** Whether the engines that wait, those forEach (apply) calls apply for (`routing`'s), may
        run from this block: they hold their designs, and in "Live", whose designs come from the
        "eq" thread, the first design with every setting of the wait taken, their start from rest
        on it (with `delay`) and how long they take to settle from it have each had a block of
        their own before it. False leaves them unheard and unrun for this block. */
    template <typename ForEach>
    bool waitingEnginesMayRun (ForEach&& forEach, const Routing& routing, DelayLine<double>& delay, bool bypass) noexcept;

    /** How long the engines of a routing coming in from rest run unheard after their latency:
        settleSeconds, or longer where their designs take longer to settle. */
    uint32_t settleFramesOf (const Routing& routing) noexcept;

    /** settleFramesOf for the engines that waited, as workOutSettleTimeOfWaitingEngines found it
        when nothing has changed since, else worked out now. */
    uint32_t settleFramesOfWaiting (const Routing& routing) noexcept;

    /** The routing whose engines wait for their settings: the new set's or the new mode's. */
    const Routing& waitingRouting() const noexcept { return outgoing != nullptr ? current : incoming; }

    /** What settleFramesOf depends on besides the designs' values: the routing's engines, whether
        the input is mono, and how many designs those engines have taken; and the wait it was
        worked out in (settingsWaits). */
    struct SettleKey
    {
        const EngineSet* set = nullptr;
        int32_t mode = -1;
        bool mono = false;
        uint32_t designs = 0, wait = 0;

        bool operator== (const SettleKey& other) const noexcept
        {
            return set == other.set && mode == other.mode && mono == other.mono && designs == other.designs && wait == other.wait;
        }
    };

    SettleKey settleKeyOf (const Routing& routing) noexcept;

    /** The output kept for a restart of the "Live" paths (liveRestartFade), and mixed in while
        one hands over. */
    template <typename Block>
    void keepOutput (Block& block) noexcept;

    /** The latest output frames, for a restart while playing (departure). */
    template <typename Block>
    void keepDeparture (const Block& block) noexcept;

    static S_Sample toStereoFrame (S_Sample x) noexcept { return x; }
    static S_Sample toStereoFrame (double x) noexcept { return S_Sample (x); }
    static S_Sample fromStereoFrame (S_Sample x, S_Sample) noexcept { return x; }
    static double fromStereoFrame (S_Sample x, double) noexcept { return x.left(); }

    /** The fade from silence after a restart (fadeInFromSilence), on the chunk about to go out. */
    template <typename Block>
    void fadeInArrival (Block& block) noexcept;

    /** Mixes the outgoing set's chunk into the new set's while a quality hand-over runs. */
    template <typename Block>
    void mixQualityHandOver (Block& block, const Block& old) noexcept;

    /** A quality hand-over ends at once on the set in use; the outgoing set is retired. */
    void endQualityHandOver() noexcept;

    /** The same roles and delay as `routing` on the engines of `to`, where `routing` runs on
        `from`'s. */
    static Routing sameRoutingOn (const Routing& routing, EngineSet& from, EngineSet& to) noexcept;

    /** The latency of a set under the routing in force. */
    uint32_t latencyOf (const EngineSet& set) const noexcept;

    void resetEngines();

    /** The engines the routings run, for the "eq" thread (refresh), which must not read the
        routings themselves. */
    void publishEnginesInUse() noexcept;

    Routing current, incoming;
    HandOver handOver = HandOver::none;
    SwitchFade routingFade;       // towards the incoming routing
    uint32_t fillRemaining = 0;   // frames until the incoming routing's latency has passed
    bool atRest = true;           // nothing processed since the last reset
    bool settingsMoved = false;   // the engines in use went back to ones that missed settings
    bool keepingOutput = false;   // liveRestartFade holds the latest output
    LiveRestartFade liveRestartFade; // the output across a restart of the "Live" paths, in both process paths

    std::unique_ptr<EngineSet> engines; // the set that takes the settings
    EngineSetExchange sets;             // the sets offered, retired and spare; the engines published

    // A quality hand-over: the set that goes on being heard, owned, and its routing.
    enum class QualityPhase
    {
        waiting,  // the new set takes its settings (and "Live" is rebuilt); not run
        settling, // both run, the old one heard, for the new one's latency and settleSeconds
        fading    // the output cross-fades
    };

    EngineSet* outgoing = nullptr;
    Routing outgoingRouting;
    QualityPhase qualityPhase = QualityPhase::waiting;
    bool settingsArrived = true; // the processor has applied every parameter to the new set or routing
    uint32_t settingsWaits = 0;
    bool startedFromRest = false; // the waiting engines started from rest ahead of their first run,
    uint32_t startedInWait = 0;   // in this wait (settingsWaits)
    bool designsHeld = false;       // the "Live" engines that wait took a design with every setting
    uint32_t designsHeldInWait = 0; // of this wait (settingsWaits)
    uint32_t settleWorkedOut = 0; // frames, by workOutSettleTimeOfWaitingEngines,
    SettleKey settleWorkedOutFor; // for these engines, designs and wait (none before the first)
    uint32_t settleRemaining = 0;
    SwitchFade qualityFade; // towards the new set

    // After a restart from rest: silent until the first output has passed the latency and the
    // filters have settled, then towards the output. Curved: the path's filters ring in their first frames, which the flat
    // start of the curve keeps from being heard.
    SwitchFade arrivalFade = SwitchFade::curvedFade (1, true);
    uint32_t arrivalHold = 0;    // frames of silence left before the fade

    // The output heard last, a ring written after every chunk; after a restart while playing it
    // is read backwards from the last frame heard, fading out over its first half.
    std::vector<S_Sample> departure;
    size_t departureWrite = 0, departureRead = 0;
    uint32_t departureLeft = 0;
    bool arrivalPending = false; // armed; the hold is taken at the next chunk

    // The incoming routing's copy of a chunk, and the two halves of a derived-signal mode: what
    // mono #1 (or, in "Dual Mono*", mono #1 and mono #2) processes and what passes the delay.
    SampleBlock<S_Sample> incomingBlock;
    SampleBlock<double> processedHalf, delayedHalf;

    // The outgoing set's copy of a chunk during a quality hand-over.
    SampleBlock<S_Sample> outgoingBlock;
    SampleBlock<double> outgoingMono;
};
