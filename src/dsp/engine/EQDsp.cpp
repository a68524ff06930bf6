#include "dsp/engine/EQDsp.h"

#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SignalChecks.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace
{
/** The modes that pass one half of the signal through the unprocessed-half delay. */
bool usesDelay (int32_t mode) noexcept
{
    return mode == channelSum || mode == channelDiff || mode == channelLeft || mode == channelRight;
}
} // namespace

EQDsp::EQDsp()
    : engines (std::make_unique<EngineSet>())
{
    current.first = &engines->mono[0];
    current.second = &engines->mono[1];
    current.delay = &engines->unprocessedDelays[0];
    current.set = engines.get();
    incoming = current;
    publishEnginesInUse();
}

EQDsp::~EQDsp()
{
    delete outgoing;
}

void EQDsp::prepare (double sampleRate)
{
    endQualityHandOver();
    sets.dropAll();
    sets.setQualityPrepared (engines->stereo.quality);

    engines->prepare (sampleRate);
    engines->touchEngines();
    sets.setPreparedRate (engines->stereo.sampleRate);
    routingFade.prepare (routingFadeSeconds, sampleRate, true);
    qualityFade.prepare (qualityFadeSeconds, sampleRate, true);
    arrivalFade.prepare (arrivalFadeSeconds, sampleRate, true);
    arrivalHold = 0;

    // Read backwards while the new output is written: twice the fade keeps the two apart. A
    // preparation while playing at the same rate keeps what was heard last.
    const size_t departureSize = 2 * (size_t) SwitchFade::framesFor (departureFadeSeconds, sampleRate) + 1;

    if (departure.size() != departureSize)
    {
        departure.assign (departureSize, S_Sample());
        departureWrite = 0;
    }

    departureLeft = 0;
    liveRestartFade.prepare (sampleRate);
}

void EQDsp::setQualityForPreparation (int32_t quality)
{
    endQualityHandOver();
    sets.dropOffered();
    engines->setQuality (quality);
    sets.setQualityPrepared (quality);
}

uint32_t EQDsp::getLatency() const noexcept
{
    return latencyOf (*engines);
}

int64_t EQDsp::getOfferedLatency() const noexcept
{
    const auto* set = sets.offeredSet();
    return set != nullptr ? (int64_t) latencyOf (*set) : -1;
}

uint32_t EQDsp::latencyOf (const EngineSet& set) const noexcept
{
    const bool stereoInUse = ! monoInput.load() && channelMode.load() == channelStereo;
    return stereoInUse ? set.stereo.latency : set.mono[0].latency;
}

//==================================================================================================
EQDsp::Routing EQDsp::sameRoutingOn (const Routing& routing, EngineSet& from, EngineSet& to) noexcept
{
    Routing moved = routing;
    moved.first = &to.mono[(size_t) (routing.first - from.mono.data())];
    moved.second = &to.mono[(size_t) (routing.second - from.mono.data())];
    moved.delay = routing.delay == &from.unprocessedDelays[0] ? &to.unprocessedDelays[0] : &to.unprocessedDelays[1];
    moved.set = &to;
    return moved;
}

bool EQDsp::takeOfferedSet (bool bypassed, bool designsAtOnce) noexcept
{
    // One hand-over at a time; the set heard last must have been freed before another retires.
    if (! mayTakeOfferedSet())
        return false;

    EngineSet* next = sets.takeOffered();

    if (next == nullptr)
        return false;

    // What the engines learned goes on growing in the new ones: the analyser runs at the host
    // rate in every quality, so the spectra have the same size.
    const auto carryLearning = [] (auto& to, const auto& from)
    {
        // The new set's spectra are zero: only what was learned is copied.
        if (from.accumulatedFrames > 0 && to.learnAccumulator.size() == from.learnAccumulator.size())
        {
            std::copy (from.learnAccumulator.begin(), from.learnAccumulator.end(), to.learnAccumulator.begin());
            to.accumulatedFrames = from.accumulatedFrames;
        }
    };

    carryLearning (next->stereo, engines->stereo);

    for (size_t i = 0; i < next->mono.size(); ++i)
        carryLearning (next->mono[i], engines->mono[i]);

    const Routing routing = sameRoutingOn (current, *engines, *next);
    EngineSet* previous = engines.release();
    engines.reset (next);
    sets.setQualityInUse (next->stereo.quality);

    if (atRest && designsAtOnce)
    {
        current = incoming = routing;
        forEachEngineRunning ([bypassed] (auto& engine) { engine.restartFromRest (engine.forcedBypass || bypassed); });

        // Nothing of it was heard: it stays ready for a change back before the first block.
        sets.keepAsSpare (previous);
    }
    else
    {
        outgoing = previous;
        outgoingRouting = current;
        current = incoming = routing;
        qualityPhase = QualityPhase::waiting;
        settingsArrived = false;
        ++settingsWaits;
    }

    publishEnginesInUse();
    return true;
}

void EQDsp::takeLiveDesignsAtOnce()
{
    forEachEngineRunning ([] (auto& engine)
    {
        if (engine.quality == qualityLive)
            engine.liveEngine.reset();
    });
}

void EQDsp::startFromRestWithDesigns (bool bypassed, bool rebuildLive) noexcept
{
    forEachEngineRunning ([bypassed, rebuildLive] (auto& engine)
    {
        if (rebuildLive && engine.quality == qualityLive)
            engine.liveEngine.tryRebuild();

        engine.restartFromRest (engine.forcedBypass || bypassed);
    });
}

bool EQDsp::takeMovedLiveDesignsAtRest (bool bypassed) noexcept
{
    if (! atRest)
        return true;

    bool allTaken = true;

    forEachEngineRunning ([bypassed, &allTaken] (auto& engine)
    {
        auto& live = engine.liveEngine;

        if (engine.quality != qualityLive
            || ! (live.dirty.load (std::memory_order_acquire) || live.ready.load (std::memory_order_acquire)))
            return;

        // Another rebuild of this engine under way leaves the design to it, and to a hand-over.
        if (! live.tryRebuild())
        {
            allTaken = false;
            return;
        }

        engine.restartFromRest (engine.forcedBypass || bypassed);
    });

    return allTaken;
}

void EQDsp::endQualityHandOver() noexcept
{
    if (outgoing == nullptr)
        return;

    // The retired slot was empty when the hand-over began, and only a hand-over fills it.
    sets.retire (outgoing);
    outgoing = nullptr;
}

uint32_t EQDsp::settleFramesOf (const Routing& routing) noexcept
{
    // The filters a deep cut or a low boost holds ring for longer than the least the outputs
    // settle for; heard before, their start rises over both sounds.
    uint32_t frames = SwitchFade::framesFor (settleSeconds, current.first->sampleRate);
    const auto longest = [&frames] (auto& engine) { frames = std::max (frames, engine.framesToSettleFromRest()); };

    if (monoInput.load (std::memory_order_relaxed))
        longest (*routing.first);
    else
        forEachEngineOf (routing, longest);

    return frames;
}

EQDsp::SettleKey EQDsp::settleKeyOf (const Routing& routing) noexcept
{
    SettleKey key { routing.set, routing.mode, monoInput.load (std::memory_order_relaxed), 0, settingsWaits };
    forEachEngineOf (routing, [&key] (const auto& engine) { key.designs += engine.designsTaken(); });
    return key;
}

bool EQDsp::workOutSettleTimeOfWaitingEngines() noexcept
{
    // Every wait counts from 1: the key worked out before any has the wait 0.
    if (! isWaitingForSettings() || engines->stereo.quality == qualityLive || settleWorkedOutFor.wait == settingsWaits)
        return false;

    const auto& routing = waitingRouting();
    settleWorkedOut = settleFramesOf (routing);
    settleWorkedOutFor = settleKeyOf (routing);
    return true;
}

uint32_t EQDsp::settleFramesOfWaiting (const Routing& routing) noexcept
{
    return settleWorkedOutFor == settleKeyOf (routing) ? settleWorkedOut : settleFramesOf (routing);
}

template <typename ForEach>
void EQDsp::startFromRest (ForEach&& forEach, DelayLine<double>& delay, bool bypass) noexcept
{
    forEach ([bypass] (auto& engine) { engine.restartFromRest (engine.forcedBypass || bypass); });
    delay.reset();
}

template <typename ForEach>
void EQDsp::startFromRestUnlessStarted (ForEach&& forEach, DelayLine<double>& delay, bool bypass) noexcept
{
    if (! waitingEnginesStarted())
        startFromRest (forEach, delay, bypass);

    startedFromRest = false;
}

template <typename ForEach>
bool EQDsp::waitingEnginesMayRun (ForEach&& forEach, const Routing& routing, DelayLine<double>& delay, bool bypass) noexcept
{
    const bool live = engines->stereo.quality == qualityLive;

    // Once "Live" engines hold a design with every setting of the wait, a later one reaches them
    // as it reaches engines that play: they take it over themselves once they run.
    if (! live || ! designsHeld || designsHeldInWait != settingsWaits)
    {
        bool ready = true, took = false;

        forEach ([&ready, &took] (auto& engine)
        {
            took = took || engine.hasDesignToTake();
            ready = engine.takeCurrentDesign (true) && ready;
        });

        // The other qualities' engines started and worked out their settle time in the round.
        if (! ready || ! live)
            return ready;

        designsHeld = true;
        designsHeldInWait = settingsWaits;

        // Taking the designs, the start from rest on them and their settle time each cost about
        // as much as the first run: in one block they came to several times a block that
        // carries a gain change.
        if (took)
            return false;
    }

    if (! waitingEnginesStarted())
    {
        startFromRest (forEach, delay, bypass);
        startedFromRest = true;
        startedInWait = settingsWaits;
        return false;
    }

    if (settleWorkedOutFor.wait == settingsWaits)
    {
        designsHeld = false; // used up, as the start is
        return true;
    }

    settleWorkedOut = settleFramesOf (routing);
    settleWorkedOutFor = settleKeyOf (routing);
    return false;
}

bool EQDsp::newSetReady (bool bypass) noexcept
{
    if (qualityPhase != QualityPhase::waiting)
        return true;

    if (! settingsArrived)
        return false;

    const auto forEachRunning = [this] (auto&& apply) { forEachEngineRunning (apply); };

    if (! waitingEnginesMayRun (forEachRunning, current, *current.delay, bypass))
        return false;

    // From rest, in the bypass state the next block asks for; heard once it has settled.
    startFromRestUnlessStarted (forEachRunning, *current.delay, bypass);

    const bool stereoInUse = ! monoInput.load (std::memory_order_relaxed) && current.mode == channelStereo;
    const uint32_t latency = stereoInUse ? engines->stereo.latency : current.first->latency;
    settleRemaining = latency + settleFramesOfWaiting (current);
    qualityFade.restAt (false);
    qualityPhase = QualityPhase::settling;
    return true;
}

template <typename Block>
void EQDsp::keepOutput (Block& block) noexcept
{
    // Only the "Live" paths restart from the kept output (restartLivePaths): in the other
    // qualities nothing is kept, and what was kept before is stale once "Live" comes back.
    const bool keeps = engines->stereo.quality == qualityLive;

    if (keeps && ! keepingOutput)
        liveRestartFade.clear();

    keepingOutput = keeps;

    if (keeps || liveRestartFade.isRunning())
        liveRestartFade.process (block);
}

template <typename Block>
void EQDsp::mixQualityHandOver (Block& block, const Block& old) noexcept
{
    for (int i = 0; i < block.count; ++i)
    {
        if (qualityPhase == QualityPhase::settling)
        {
            if (settleRemaining > 0)
            {
                --settleRemaining;
                block[i] = old[i];
                continue;
            }

            qualityPhase = QualityPhase::fading;
        }

        const double r = qualityFade.weight();
        block[i] = block[i] * r + old[i] * (1.0 - r);
        qualityFade.advance (1, true);
    }

    if (qualityPhase == QualityPhase::fading && qualityFade.restsAt (true))
    {
        endQualityHandOver();
        publishEnginesInUse();
    }
}

//==================================================================================================
EQDsp::Routing EQDsp::routingFor (int32_t mode, const Routing* busy) noexcept
{
    const auto isBusy = [busy] (const EQEngine<double>* engine)
    {
        if (busy == nullptr || busy->mode == channelStereo)
            return false;

        return engine == busy->first || (busy->mode == channelDualMono && engine == busy->second);
    };

    Routing next;
    next.mode = mode;
    next.set = engines.get();

    // Mono #1's engine first, so that a role moves only when its engine is still playing.
    for (auto* engine : { current.first, current.second, &engines->mono[0], &engines->mono[1], &engines->mono[2] })
    {
        if (isBusy (engine))
            continue;

        if (next.first == nullptr)
            next.first = engine;
        else if (next.second == nullptr && engine != next.first)
            next.second = engine;
    }

    // Out of "Dual Mono*" two engines play on; the new routing runs one, and mono #2 only names one.
    if (next.second == nullptr)
        next.second = next.first == current.first ? current.second : current.first;

    next.delay = current.delay;

    if (busy != nullptr && usesDelay (busy->mode))
        next.delay = current.delay == &engines->unprocessedDelays[0] ? &engines->unprocessedDelays[1] : &engines->unprocessedDelays[0];

    return next;
}

bool EQDsp::beginRoutingChange() noexcept
{
    // Called before every block: nothing to do while the mode in use is the one asked for, and
    // nothing until a quality hand-over has ended.
    if (handOver == HandOver::none && ! settingsMoved && channelMode.load (std::memory_order_relaxed) == current.mode)
        return false;

    if (outgoing != nullptr)
        return false;

    const bool moved = followChannelMode();
    publishEnginesInUse();
    return moved;
}

bool EQDsp::followChannelMode() noexcept
{
    const int32_t wanted = channelMode.load();

    // The single channel of a mono input always goes through mono #1; only "Dual Mono*" gives it
    // other settings (the mean of its calibrated pair).
    if (monoInput.load())
    {
        settleRouting();
        const bool calibrationChanges = (current.mode == channelDualMono) != (wanted == channelDualMono);
        current.mode = wanted;
        return calibrationChanges || std::exchange (settingsMoved, false);
    }

    switch (handOver)
    {
        case HandOver::none:
            if (wanted == current.mode)
                return std::exchange (settingsMoved, false);

            if (atRest)
            {
                current = routingFor (wanted, nullptr);
                return true;
            }

            incoming = routingFor (wanted, &current);
            handOver = HandOver::waiting;
            return true;

        case HandOver::waiting:
        case HandOver::filling:
            // Not heard yet: replaced, or dropped when the mode in use is asked for again (its
            // engines missed what was applied meanwhile).
            if (wanted == incoming.mode)
                return false;

            if (wanted == current.mode)
            {
                handOver = HandOver::none;
                settingsArrived = true;
                return true;
            }

            incoming = routingFor (wanted, &current);
            handOver = HandOver::waiting;
            return true;

        case HandOver::fading:
            break;
    }

    // The fade runs to its end (or back, runHandOver); the next change begins after it.
    return false;
}

void EQDsp::newSetHasItsSettings() noexcept
{
    forEachEngineInUse ([] (auto& engine) { engine.measureHeldResponses(); });
    settingsArrived = true;
}

bool EQDsp::startWaitingEnginesFromRest (bool bypass) noexcept
{
    if (! isWaitingForSettings() || waitingEnginesStarted() || engines->stereo.quality == qualityLive)
        return false;

    if (outgoing != nullptr)
        startFromRest ([this] (auto&& apply) { forEachEngineRunning (apply); }, *current.delay, bypass);
    else
        startFromRest ([this] (auto&& apply) { forEachEngineOf (incoming, apply); }, *incoming.delay, bypass);

    startedFromRest = true;
    startedInWait = settingsWaits;
    return true;
}

void EQDsp::holdResponsesOfWaitingEngines (bool hold) noexcept
{
    if (! hold)
        forEachEngine ([] (auto& engine) { engine.holdResponses (false); });
    else if (isWaitingForSettings())
        forEachEngineInUse ([] (auto& engine) { engine.holdResponses (true); });
}

bool EQDsp::holdsAMeasure() noexcept
{
    bool holds = false;
    forEachEngineInUse ([&holds] (const auto& engine) { holds = holds || engine.holdsAMeasure(); });
    return holds;
}

void EQDsp::measureOneHeldResponse() noexcept
{
    bool measured = false;
    forEachEngineInUse ([&measured] (auto& engine) { measured = measured || engine.measureOneHeldResponse(); });
}

bool EQDsp::holdRoutingForSettings() noexcept
{
    if (handOver != HandOver::waiting)
        return false;

    settingsArrived = false;
    ++settingsWaits;
    return true;
}

void EQDsp::settleRouting() noexcept
{
    if (handOver == HandOver::none)
        return;

    // A routing still waiting for its settings takes the rest as any later change.
    if (handOver == HandOver::waiting)
        settingsArrived = true;

    // Mid-fade back towards the routing in use, that one stays; its engines missed settings.
    if (handOver == HandOver::fading && channelMode.load() == current.mode)
        settingsMoved = true;
    else
        current = incoming;

    handOver = HandOver::none;
    publishEnginesInUse();
}

void EQDsp::restartFromRest (bool bypass) noexcept
{
    settleRouting();
    endQualityHandOver();

    // Mono #1 serves a mono input in every mode.
    const auto restart = [bypass] (auto& engine) { engine.restartFromRest (engine.forcedBypass || bypass); };
    restart (*current.first);

    if (current.mode == channelStereo || current.mode == channelDualMono)
        forEachEngineOf (current, restart);

    current.delay->reset();
    liveRestartFade.clear();
    publishEnginesInUse();
}

//==================================================================================================
void EQDsp::processMono (SampleBlock<double>& block, bool bypass, int32_t feed) noexcept
{
    if (atRest)
        sets.retireSpareSets();

    atRest = false;

    if (outgoing == nullptr)
    {
        current.first->process (block, bypass, feed);
    }
    else if (! newSetReady (bypass))
    {
        outgoingRouting.first->process (block, bypass, feed);
    }
    else
    {
        outgoingMono.copyFrom (block);
        current.first->process (block, bypass, feed);
        outgoingRouting.first->process (outgoingMono, bypass, analyserFeedNothing);
        mixQualityHandOver (block, outgoingMono);
    }

    fadeInArrival (block);
    keepDeparture (block);
    keepOutput (block);
}

template <typename Block>
void EQDsp::keepDeparture (const Block& block) noexcept
{
    const size_t size = departure.size();

    if (size == 0)
        return;

    for (int i = 0; i < block.count; ++i)
    {
        departure[departureWrite] = toStereoFrame (block[i]);
        departureWrite = departureWrite + 1 == size ? 0 : departureWrite + 1;
    }
}

std::vector<S_Sample> EQDsp::departingOutput() const
{
    // The ring's oldest frame is the one written next.
    std::vector<S_Sample> frames (departure.begin() + (long) departureWrite, departure.end());
    frames.insert (frames.end(), departure.begin(), departure.begin() + (long) departureWrite);
    return frames;
}

bool EQDsp::takeDepartingOutput (const std::vector<S_Sample>& frames) noexcept
{
    if (frames.size() != departure.size())
        return false;

    std::copy (frames.begin(), frames.end(), departure.begin());
    departureWrite = 0;
    return true;
}

void EQDsp::forgetDepartingOutput() noexcept
{
    std::fill (departure.begin(), departure.end(), S_Sample());
}

template <typename Block>
void EQDsp::fadeInArrival (Block& block) noexcept
{
    using Frame = std::decay_t<decltype (block[0])>;

    if (std::exchange (arrivalPending, false))
    {
        arrivalHold = getLatency() + settleFramesOf (current);
        arrivalFade.restAt (false);

        // What was heard last goes on, backwards from its last frame, and fades out.
        departureRead = departureWrite;
        departureLeft = (uint32_t) (departure.size() / 2);
    }

    if (arrivalHold == 0 && arrivalFade.restsAt (true))
        return;

    const size_t size = departure.size();

    for (int i = 0; i < block.count; ++i)
    {
        if (arrivalHold > 0)
        {
            // What the filters let through before the delayed input arrives is their start-up.
            block[i] = Frame();
            --arrivalHold;

            if (departureLeft > 0 && size > 0)
            {
                departureRead = departureRead == 0 ? size - 1 : departureRead - 1;
                const double w = SwitchFade::shape ((double) departureLeft / (double) (size / 2), true);
                block[i] = fromStereoFrame (departure[departureRead], block[i]) * w;
                --departureLeft;
            }
        }
        else
        {
            block[i] = block[i] * arrivalFade.weight();
            arrivalFade.advance (1, true);
        }
    }
}

void EQDsp::process (SampleBlock<S_Sample>& block, bool bypass, int32_t feed, double* peak) noexcept
{
    if (atRest)
    {
        if (handOver == HandOver::none && channelMode.load (std::memory_order_relaxed) != current.mode)
            settingsMoved = beginRoutingChange() || settingsMoved;

        sets.retireSpareSets();
        atRest = false;
    }

    if (outgoing != nullptr)
    {
        if (! newSetReady (bypass))
        {
            run (outgoingRouting, block, bypass, feed);
        }
        else
        {
            outgoingBlock.copyFrom (block);
            run (current, block, bypass, feed);
            run (outgoingRouting, outgoingBlock, bypass, analyserFeedNothing);
            mixQualityHandOver (block, outgoingBlock);
        }
    }
    else if (handOver == HandOver::none)
    {
        run (current, block, bypass, feed);
    }
    else
    {
        runHandOver (block, bypass, feed);
    }

    fadeInArrival (block);
    keepDeparture (block);
    keepOutput (block);

    if (peak == nullptr)
        return;

    // Both channels at once; a sample that is not a number never wins a comparison.
    const int n = block.count;
    S_Sample largestPair;

    for (int i = 0; i < n; ++i)
        largestPair = largerOf (absOf (block[i]), largestPair);

    const double largest = largerOf (largestPair.left(), largestPair.right());

    if (largest > *peak)
        *peak = largest;
}

void EQDsp::runHandOver (SampleBlock<S_Sample>& block, bool bypass, int32_t feed) noexcept
{
    if (handOver == HandOver::waiting)
    {
        // Until then the new routing's engines would run on settings partly left from before.
        const auto forEachIncoming = [this] (auto&& apply) { forEachEngineOf (incoming, apply); };

        if (! settingsArrived || ! waitingEnginesMayRun (forEachIncoming, incoming, *incoming.delay, bypass))
        {
            run (current, block, bypass, feed);
            return;
        }

        // From rest, in the bypass state the next block asks for; heard once its latency passed.
        startFromRestUnlessStarted (forEachIncoming, *incoming.delay, bypass);
        fillRemaining = (incoming.mode == channelStereo ? engines->stereo.latency : incoming.first->latency) + settleFramesOfWaiting (incoming);
        routingFade.restAt (false);
        handOver = HandOver::filling;
    }

    auto& next = incomingBlock;
    next.copyFrom (block);
    run (current, block, bypass, feed);
    run (incoming, next, bypass, feed);

    // Back towards the routing in use when its mode is asked for again.
    const bool towardsIncoming = channelMode.load (std::memory_order_relaxed) != current.mode;

    for (int i = 0; i < block.count; ++i)
    {
        if (handOver == HandOver::filling)
        {
            if (fillRemaining > 0)
            {
                --fillRemaining;
                continue;
            }

            handOver = HandOver::fading;
        }

        const double r = routingFade.weight();
        block[i] = next[i] * r + block[i] * (1.0 - r);
        routingFade.advance (1, towardsIncoming);
    }

    if (handOver != HandOver::fading)
        return;

    if (routingFade.restsAt (true))
    {
        current = incoming;
        handOver = HandOver::none;
        publishEnginesInUse();
    }
    else if (routingFade.restsAt (false))
    {
        handOver = HandOver::none;
        settingsMoved = true;
        publishEnginesInUse();
    }
}

void EQDsp::run (const Routing& routing, SampleBlock<S_Sample>& block, bool bypass, int32_t feed) noexcept
{
    const int n = block.count;
    auto& processed = processedHalf;
    auto& delayed = delayedHalf;
    auto& mono1 = *routing.first;
    processed.count = delayed.count = n;

    // Splits each frame into the two halves, runs them, and puts the frame back together.
    const auto throughMono1 = [&] (auto&& split, auto&& join) noexcept
    {
        for (int i = 0; i < n; ++i)
            split (block[i].left(), block[i].right(), processed[i], delayed[i]);

        mono1.process (processed, bypass, feed);
        routing.delay->process (delayed);

        // The delayed half is the input: the recombined output is held to the engine's ceiling too.
        for (int i = 0; i < n; ++i)
            block[i] = join (processed[i], delayed[i]);

        limitToCeiling (block);
    };

    switch (routing.mode)
    {
        case channelMono:
            for (int i = 0; i < n; ++i)
                processed[i] = block[i].left();

            mono1.process (processed, bypass, feed);

            for (int i = 0; i < n; ++i)
                block[i] = S_Sample (processed[i]);
            break;

        case channelStereo:
            routing.set->stereo.process (block, bypass, feed);
            break;

        case channelSum:
            throughMono1 ([] (double l, double r, double& mid, double& side) { mid = (l + r) * 0.5; side = (l - r) * 0.5; },
                          [] (double mid, double side) { return S_Sample (mid + side, mid - side); });
            break;

        case channelDiff:
            throughMono1 ([] (double l, double r, double& side, double& mid) { mid = (l + r) * 0.5; side = (l - r) * 0.5; },
                          [] (double side, double mid) { return S_Sample (mid + side, mid - side); });
            break;

        case channelLeft:
            throughMono1 ([] (double l, double r, double& a, double& b) { a = l; b = r; },
                          [] (double a, double b) { return S_Sample (a, b); });
            break;

        case channelRight:
            throughMono1 ([] (double l, double r, double& b, double& a) { a = l; b = r; },
                          [] (double b, double a) { return S_Sample (a, b); });
            break;

        case channelDualMono:
            for (int i = 0; i < n; ++i)
            {
                processed[i] = block[i].left();
                delayed[i] = block[i].right();
            }

            mono1.process (processed, bypass, feed);
            routing.second->process (delayed, bypass, feed);

            for (int i = 0; i < n; ++i)
                block[i] = S_Sample (processed[i], delayed[i]);
            break;

        default:
            break;
    }
}

//==================================================================================================
void EQDsp::publishEnginesInUse() noexcept
{
    uint32_t bits = 0;
    const auto add = [this, &bits] (const auto& engine)
    {
        if constexpr (std::is_same<std::decay_t<decltype (engine)>, EQEngine<S_Sample>>::value)
            bits |= 1u;
        else
            bits |= 2u << (uint32_t) (&engine - engines->mono.data());
    };

    if (monoInput.load())
    {
        add (*current.first);
    }
    else
    {
        forEachEngineOf (current, add);

        if (handOver != HandOver::none)
            forEachEngineOf (incoming, add);
    }

    sets.publishEnginesInUse (*engines, bits);
}

void EQDsp::refresh (bool mayWait)
{
    const auto rebuild = [mayWait] (auto& engine)
    {
        if (engine.quality != qualityLive)
            return;

        if (mayWait)
            engine.liveEngine.rebuild();
        else
            engine.liveEngine.tryRebuild();
    };

    // The set stays while the caller holds the refresh lock: a set is only freed under it.
    sets.forEachPublishedEngine (rebuild);
}

void EQDsp::resetEngines()
{
    settleRouting();
    endQualityHandOver();
    forEachEngine ([] (auto& engine) { engine.reset(); });

    for (auto& delay : engines->unprocessedDelays)
        delay.reset();

    atRest = true;
    publishEnginesInUse();
}

void EQDsp::reset()
{
    resetEngines();
    liveRestartFade.clear();
    arrivalPending = false;
    arrivalHold = 0;
    arrivalFade.restAt (true);
}


void EQDsp::restartLivePaths()
{
    bool restarted = false;

    const auto restart = [&restarted] (auto& engine)
    {
        if (engine.quality != qualityLive)
            return;

        engine.liveEngine.reset();
        restarted = true;
    };

    forEachEngine (restart);

    if (restarted)
        liveRestartFade.start (getLatency());
}
