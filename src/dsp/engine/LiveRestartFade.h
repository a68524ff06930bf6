#pragma once

#include "dsp/engine/SampleTypes.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

/** Carries the output across a restart of the "Live" paths (EQDsp::restartLivePaths: a state
    restored while they play).

    The restart resets the paths: they start from rest, while what they played is gone. To go
    from the old sound to the new one without a gap or a step, the output of the last moments is
    kept while "Live" plays; after the restart the old sound is continued by that output played backwards from the
    last frame heard (so the first frame repeats it), and once the paths' latency has passed their
    output fades in over fadeSeconds while the old one fades out. Every frame is a weighted mean
    of the two sounds, so nothing peaks above the louder of them.

    Threads: prepare() allocates and runs where the engines are prepared; start() and clear() run
    between blocks; process() runs on the audio thread and allocates nothing.
*/
class LiveRestartFade
{
public:
    /** Long enough that the fade's own slope stays small beside a low tone's, as for the quality
        hand-over (EQDsp::qualityFadeSeconds). */
    static constexpr double fadeSeconds = 0.01;

    /** Any engine's latency fits: "Full" delays by 183 host-rate samples at most. */
    static constexpr uint32_t longestLatency = 256;

    /** Room for the longest hand-over at host rate fs; the kept output stays when the size does. */
    void prepare (double fs)
    {
        if (! std::isfinite (fs) || fs <= 0.0)
            fs = 44100.0;

        fade.setLength ((uint32_t) std::ceil (fadeSeconds * fs), true);
        waiting = 0;

        // What is read backwards and what is written meanwhile never meet.
        const size_t size = 2 * ((size_t) longestLatency + fade.getLength()) + 1;

        if (history.size() != size)
        {
            history.assign (size, S_Sample());
            writePosition = 0;
        }
    }

    /** No hand-over running and nothing kept: after a preparation for playback. */
    void clear() noexcept
    {
        std::fill (history.begin(), history.end(), S_Sample());
        writePosition = 0;
        waiting = 0;
        fade.restAt (true);
    }

    /** The engines have just restarted with this latency: the next blocks hand over to them. */
    void start (uint32_t latency) noexcept
    {
        if (history.empty())
            return;

        waiting = std::min (latency, longestLatency);
        fade.restart();
        readPosition = writePosition;
    }

    bool isRunning() const noexcept { return waiting > 0 || ! fade.restsAt (true); }

    /** Mixes the old sound into the new engine's block while a hand-over runs, and keeps the
        block's output. */
    template <typename T>
    void process (SampleBlock<T>& block) noexcept
    {
        if (history.empty())
            return;

        const size_t size = history.size();

        if (! isRunning())
        {
            for (int i = 0; i < block.count; ++i)
            {
                history[writePosition] = toStereo (block[i]);
                writePosition = writePosition + 1 == size ? 0 : writePosition + 1;
            }

            return;
        }

        for (int i = 0; i < block.count; ++i)
        {
            if (isRunning())
            {
                readPosition = readPosition == 0 ? size - 1 : readPosition - 1;
                const T old = fromStereo (history[readPosition], block[i]);

                // The old sound alone while the new engine is still silent, then the fade.
                if (waiting > 0)
                {
                    block[i] = old;
                    --waiting;
                }
                else
                {
                    const double w = fade.weight();
                    block[i] = block[i] * w + old * (1.0 - w);
                    fade.advance (1, true);
                }
            }

            history[writePosition] = toStereo (block[i]);
            writePosition = writePosition + 1 == size ? 0 : writePosition + 1;
        }
    }

private:
    static S_Sample toStereo (S_Sample x) noexcept { return x; }
    static S_Sample toStereo (double x) noexcept { return S_Sample (x); }
    static S_Sample fromStereo (S_Sample x, S_Sample) noexcept { return x; }
    static double fromStereo (S_Sample x, double) noexcept { return x.left(); }

    std::vector<S_Sample> history; // the latest output frames, a ring
    size_t writePosition = 0, readPosition = 0;
    uint32_t waiting = 0; // frames of the old sound alone before the fade
    SwitchFade fade;      // towards the new engine's output, at rest at its end when none runs
};
