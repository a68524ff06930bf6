#include "dsp/engine/EQDsp.h"

#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SignalChecks.h"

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
{
    current.first = &monoEngines[0];
    current.second = &monoEngines[1];
    current.delay = &unprocessedDelays[0];
    incoming = current;
    publishEnginesInUse();
}

EQDsp::~EQDsp() = default;

void EQDsp::prepare (double sampleRate)
{
    stereoEngine.prepare (sampleRate);

    for (auto& engine : monoEngines)
        engine.prepare (sampleRate);

    for (auto& delay : unprocessedDelays)
        delay.setLength (monoEngines[0].latency);

    routingFade.prepare (routingFadeSeconds, sampleRate, true);
    switchFade.prepare (sampleRate);
}

uint32_t EQDsp::getLatency() const noexcept
{
    const bool stereoInUse = ! monoInput.load() && channelMode.load() == channelStereo;
    return stereoInUse ? stereoEngine.latency : monoEngines[0].latency;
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

    // Mono #1's engine first, so that a role moves only when its engine is still playing.
    for (auto* engine : { current.first, current.second, &monoEngines[0], &monoEngines[1], &monoEngines[2] })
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
        next.delay = current.delay == &unprocessedDelays[0] ? &unprocessedDelays[1] : &unprocessedDelays[0];

    return next;
}

bool EQDsp::beginRoutingChange() noexcept
{
    // Called before every block: nothing to do while the mode in use is the one asked for.
    if (handOver == HandOver::none && ! settingsMoved && channelMode.load (std::memory_order_relaxed) == current.mode)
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

void EQDsp::settleRouting() noexcept
{
    if (handOver == HandOver::none)
        return;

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

    // Mono #1 serves a mono input in every mode.
    const auto restart = [bypass] (auto& engine) { engine.restartFromRest (engine.forcedBypass || bypass); };
    restart (*current.first);

    if (current.mode == channelStereo || current.mode == channelDualMono)
        forEachEngineOf (current, restart);

    current.delay->reset();
    switchFade.clear();
    publishEnginesInUse();
}

//==================================================================================================
void EQDsp::processMono (SampleBlock<double>& block, bool bypass, int32_t feed) noexcept
{
    atRest = false;
    current.first->process (block, bypass, feed);
    switchFade.process (block);
}

void EQDsp::process (SampleBlock<S_Sample>& block, bool bypass, int32_t feed, double* peak) noexcept
{
    if (atRest)
    {
        if (handOver == HandOver::none && channelMode.load (std::memory_order_relaxed) != current.mode)
            settingsMoved = beginRoutingChange() || settingsMoved;

        atRest = false;
    }

    if (handOver == HandOver::none)
        run (current, block, bypass, feed);
    else
        runHandOver (block, bypass, feed);

    switchFade.process (block);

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
        bool ready = true;
        forEachEngineOf (incoming, [&ready] (auto& engine) { ready = engine.takeCurrentDesign() && ready; });

        if (! ready)
        {
            run (current, block, bypass, feed);
            return;
        }

        // From rest, in the bypass state the next block asks for; heard once its latency passed.
        forEachEngineOf (incoming, [bypass] (auto& engine) { engine.restartFromRest (engine.forcedBypass || bypass); });
        incoming.delay->reset();
        fillRemaining = incoming.mode == channelStereo ? stereoEngine.latency : incoming.first->latency;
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
            stereoEngine.process (block, bypass, feed);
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
            bits |= 2u << (uint32_t) (&engine - monoEngines.data());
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

    enginesInUse.store (bits, std::memory_order_release);
}

void EQDsp::refresh (bool mayWait)
{
    const uint32_t bits = enginesInUse.load (std::memory_order_acquire);

    const auto rebuild = [mayWait] (auto& engine)
    {
        if (engine.quality != qualityLive)
            return;

        if (mayWait)
            engine.liveEngine.rebuild();
        else
            engine.liveEngine.tryRebuild();
    };

    if ((bits & 1u) != 0)
        rebuild (stereoEngine);

    for (size_t i = monoEngines.size(); i-- > 0;)
        if ((bits & (2u << i)) != 0)
            rebuild (monoEngines[i]);
}

void EQDsp::resetEngines()
{
    settleRouting();
    forEachEngine ([] (auto& engine) { engine.reset(); });

    for (auto& delay : unprocessedDelays)
        delay.reset();

    atRest = true;
    publishEnginesInUse();
}

void EQDsp::reset()
{
    resetEngines();
    switchFade.clear();
}

void EQDsp::restartForQuality()
{
    resetEngines();
    switchFade.start (getLatency());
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
        switchFade.start (getLatency());
}
