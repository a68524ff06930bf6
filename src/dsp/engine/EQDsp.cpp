#include "dsp/engine/EQDsp.h"

#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SignalChecks.h"

EQDsp::EQDsp() = default;

EQDsp::~EQDsp() = default;

void EQDsp::prepare (double sampleRate)
{
    stereoEngine.prepare (sampleRate);
    mono1.prepare (sampleRate);
    mono2.prepare (sampleRate);
    unprocessedDelay.setLength (mono1.latency);
    switchFade.prepare (sampleRate);
}

uint32_t EQDsp::getLatency() const noexcept
{
    const bool stereoInUse = ! monoInput.load() && channelMode.load() == channelStereo;
    return stereoInUse ? stereoEngine.latency : mono1.latency;
}

void EQDsp::process (SampleBlock<S_Sample>& block, bool bypass, int32_t feed, double* peak) noexcept
{
    const int n = block.count;
    auto& processed = processedHalf;
    auto& delayed = delayedHalf;
    processed.count = delayed.count = n;

    // Splits each frame into the two halves, runs them, and puts the frame back together.
    const auto throughMono1 = [&] (auto&& split, auto&& join) noexcept
    {
        for (int i = 0; i < n; ++i)
            split (block[i].left(), block[i].right(), processed[i], delayed[i]);

        mono1.process (processed, bypass, feed);
        unprocessedDelay.process (delayed);

        // The delayed half is the input: the recombined output is held to the engine's ceiling too.
        for (int i = 0; i < n; ++i)
            block[i] = join (processed[i], delayed[i]);

        limitToCeiling (block);
    };

    switch (channelMode.load (std::memory_order_relaxed))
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
            mono2.process (delayed, bypass, feed);

            for (int i = 0; i < n; ++i)
                block[i] = S_Sample (processed[i], delayed[i]);
            break;

        default:
            break;
    }

    switchFade.process (block);

    if (peak == nullptr)
        return;

    // Both channels at once; a sample that is not a number never wins a comparison.
    S_Sample largestPair;

    for (int i = 0; i < n; ++i)
        largestPair = largerOf (absOf (block[i]), largestPair);

    const double largest = largerOf (largestPair.left(), largestPair.right());

    if (largest > *peak)
        *peak = largest;
}

void EQDsp::refresh (bool mayWait)
{
    forEachEngineInUse ([mayWait] (auto& engine)
    {
        if (engine.quality != qualityLive)
            return;

        if (mayWait)
            engine.liveEngine.rebuild();
        else
            engine.liveEngine.tryRebuild();
    });
}

void EQDsp::resetEngines()
{
    stereoEngine.reset();
    mono1.reset();
    mono2.reset();
    unprocessedDelay.reset();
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

    restart (stereoEngine);
    restart (mono1);
    restart (mono2);

    if (restarted)
        switchFade.start (getLatency());
}
