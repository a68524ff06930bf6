#pragma once

#include "dsp/engine/SampleTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

/** A fade between two signals, carrying its own length and position.

    The position runs from 0 (only the other signal is heard) to the length (only the block is
    heard); each frame's weight r = position / length (through a raised cosine for a curved fade)
    is taken before the position moves one frame towards the end the fade runs to. A reversal in mid-fade simply continues from where
    the position stands, so a switch turned back before its fade has ended never jumps.

    Each side may be heard at a gain of its own while the fade runs: where the gain after the
    fade (auto gain) changes with the design the fade hands over, the side it leaves keeps the
    gain it was heard at (carryGain). The mix may also hand the level of its two gains on to the
    gain stage after it (a track of per-frame factors the stage multiplies by), so that what lies
    in between (saturation, filters) hears each design at its own level, moving smoothly from the
    one to the other. At rest both gains are 1, and a fade mixes exactly as one without them.

    Every switch of the sound path (on/off, a mode, a design handed over, the bypass, a channel
    mode or a quality handed over) is one of these: nothing in the engine fades any other way.
    Plain data: copied with the object that holds it; nothing allocates. */
class SwitchFade
{
public:
    /** How long the engine's fades last: a switch (on/off, a mode) 50 ms, a design handed over
        to another (a far move, a band or the tilt switched, a "Live" network taken over) 20 ms. */
    static constexpr double switchSeconds = 0.05, handOverSeconds = 0.02;

    SwitchFade() noexcept = default;

    /** A fade of `frames` frames (at least one), at rest at the end `atBlock` selects. */
    explicit SwitchFade (uint32_t frames, bool atBlock = true) noexcept { setLength (frames, atBlock); }

    /** A curved fade (setCurved) of `frames` frames, at rest at the end `atBlock` selects. */
    static SwitchFade curvedFade (uint32_t frames, bool atBlock) noexcept
    {
        SwitchFade fade (frames, atBlock);
        fade.setCurved (true);
        return fade;
    }

    /** The number of frames in `seconds` at `rate`, rounded, at least one. */
    static uint32_t framesFor (double seconds, double rate) noexcept
    {
        return std::max (1u, (uint32_t) std::floor (seconds * validRate (rate) + 0.5));
    }

    /** A switch's length at `rate`: 50 ms, rounded. */
    static uint32_t switchFrames (double rate) noexcept { return framesFor (switchSeconds, rate); }

    /** A hand-over's length at `rate`: 20 ms, rounded up. */
    static uint32_t handOverFrames (double rate) noexcept
    {
        return std::max (1u, (uint32_t) std::ceil (handOverSeconds * validRate (rate)));
    }

    /** A new length (at least one frame), at rest at the end `atBlock` selects. */
    void setLength (uint32_t frames, bool atBlock) noexcept
    {
        length = std::max (1u, frames);
        restAt (atBlock);
    }

    /** Another length for a fade that stands at its start (just restarted, or nothing of it
        heard yet): its place and gains stay. */
    void setLengthFromStart (uint32_t frames) noexcept
    {
        length = std::max (1u, frames);
        position = std::min (position, length);
    }

    /** Holds the position where it stands for the next `frames` frames the fade is run for (a
        design from rest settling unheard before its hand-over), then moves on as before. */
    void holdFor (uint32_t frames) noexcept { held = frames; }

    /** Frames the position still stands still for. */
    uint32_t framesHeld() const noexcept { return held; }

    /** The length for `seconds` at `rate`, at rest at the end `atBlock` selects. */
    void prepare (double seconds, double rate, bool atBlock) noexcept { setLength (framesFor (seconds, rate), atBlock); }

    uint32_t getLength() const noexcept { return length; }
    uint32_t getPosition() const noexcept { return position; }

    /** The weight of the block for the next frame. */
    double weight() const noexcept { return shape ((double) position / (double) length, curved); }

    /** The weight at a fraction r of the way: linear, or curved as a raised cosine, which leaves
        either end flat. */
    static double shape (double r, bool curved) noexcept { return curved ? 0.5 - 0.5 * std::cos (3.141592653589793 * r) : r; }

    /** A hand-over from one design to another runs curved: a design that starts from rest rings
        in its first frames, which the flat start of the curve keeps from being heard. Switches
        and glides run linearly. */
    void setCurved (bool shouldCurve) noexcept { curved = shouldCurve; }

    /** At the end `atBlock` selects: only the block (true) or only the other signal (false). */
    void restAt (bool atBlock) noexcept
    {
        position = atBlock ? length : 0u;
        blockGain = otherGain = 1.0;
        held = 0;
    }

    bool restsAt (bool atBlock) const noexcept { return position == (atBlock ? length : 0u); }

    /** Starts over from the other signal alone, towards the block. */
    void restart() noexcept
    {
        position = 0;
        blockGain = otherGain = 1.0;
        held = 0;
    }

    /** The two sides change places (the block becomes the other signal): the fade runs back from
        where it stands, each side heard as before. */
    void reverse() noexcept
    {
        position = length - std::min (position, length);
        std::swap (blockGain, otherGain);
        held = 0;
    }

    /** The gain after the fade has changed by 1 / ratio with the design it hands over: the side
        the fade runs towards is heard at that gain, the side it leaves keeps the gain it was heard
        at. */
    void carryGain (double ratio, bool towardsBlock) noexcept
    {
        (towardsBlock ? otherGain : blockGain) *= ratio;
        (towardsBlock ? blockGain : otherGain) = 1.0;
    }

    /** Takes over another fade's position and gains when the lengths agree (a fade in progress
        runs on), else rests at the end `atBlock` selects. */
    void follow (const SwitchFade& other, bool atBlock) noexcept
    {
        if (other.length == length)
        {
            position = std::min (other.position, length);
            blockGain = other.blockGain;
            otherGain = other.otherGain;
            held = other.held;
        }
        else
        {
            restAt (atBlock);
        }
    }

    /** The gains each side is heard at (1 at rest). */
    double getBlockGain() const noexcept { return blockGain; }
    double getOtherGain() const noexcept { return otherGain; }

    /** True while a side is heard at a gain of its own. */
    bool carriesGain() const noexcept { return blockGain != 1.0 || otherGain != 1.0; }

    /** Mixes block = r * block + (1 - r) * other frame by frame, each at its gain, the position
        stepping towards the block when towardsBlock, else towards the other signal. With a gain
        track (one factor per frame of the block) the mix is divided by the level of its gains,
        n = r * blockGain + (1 - r) * otherGain, and the track multiplied by it. */
    template <typename T>
    void mix (SampleBlock<T>& block, const SampleBlock<T>& other, bool towardsBlock, double* gainTrack = nullptr) noexcept
    {
        if (gainTrack == nullptr || ! carriesGain())
        {
            if (held == 0)
            {
                mixFrames (block, other, length, position, towardsBlock, blockGain, otherGain, curved);
                return;
            }

            for (int i = 0; i < block.count; ++i)
            {
                const double r = weight();
                block[i] = block[i] * (r * blockGain) + other[i] * ((1.0 - r) * otherGain);
                advance (1, towardsBlock);
            }

            return;
        }

        for (int i = 0; i < block.count; ++i)
        {
            const double r = weight();
            const double toBlock = r * blockGain, toOther = (1.0 - r) * otherGain, level = toBlock + toOther;
            block[i] = (block[i] * toBlock + other[i] * toOther) * (1.0 / level);
            gainTrack[i] *= level;
            advance (1, towardsBlock);
        }
    }

    /** The mix over a length and position held elsewhere. */
    template <typename T>
    static void mixFrames (SampleBlock<T>& block,
                           const SampleBlock<T>& other,
                           uint32_t length,
                           uint32_t& position,
                           bool towardsBlock,
                           double blockGain = 1.0,
                           double otherGain = 1.0,
                           bool curved = false) noexcept
    {
        uint32_t p = position;
        const double l = (double) length;

        for (int i = 0; i < block.count; ++i)
        {
            const double r = shape ((double) p / l, curved);
            block[i] = block[i] * (r * blockGain) + other[i] * ((1.0 - r) * otherGain);

            if (towardsBlock)
            {
                if (p < length)
                    ++p;
            }
            else if (p > 0)
            {
                --p;
            }
        }

        position = p;
    }

    /** Moves the position by `frames` towards the end the fade runs to, mixing nothing (a path
        that is not heard keeps its fade in step). */
    void advance (int frames, bool towardsBlock) noexcept
    {
        uint32_t n = (uint32_t) std::max (0, frames);
        const uint32_t standing = std::min (n, held);
        held -= standing;
        n -= standing;

        if (towardsBlock)
            position = std::min (length, position + n);
        else
            position = position > n ? position - n : 0u;
    }

private:
    static double validRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0 ? rate : 44100.0; }

    uint32_t length = 1, position = 1;
    uint32_t held = 0; // frames the position stands still for
    double blockGain = 1.0, otherGain = 1.0;
    bool curved = false;
};
