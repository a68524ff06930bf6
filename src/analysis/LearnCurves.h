#pragma once

#include "analysis/FrequencyGrids.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

/*  The curves the smart operations read: what was learned from the plug-in's input, and the
    reference it is matched against. Plain values; the learn controller guards them and hands
    copies to its "learn" thread. */

/** The spectrum learned from the plug-in's own input: one level in dB per LearnGrid point. */
struct LearnedInput
{
    static constexpr int numPoints = LearnGrid::numPoints;

    /** A finished learned input whose loudest point lies below this level is too low to work on
        (exactly -40 dB is not too low). */
    static constexpr double tooLowLevel = -40.0;

    std::array<double, numPoints> levels {};

    bool isTooLow() const noexcept
    {
        return *std::max_element (levels.begin(), levels.end()) < tooLowLevel;
    }
};

/** The learned input at the resolution of the analyser's FFT, for "Deresonate": M = N/2 + 1
    levels in dB (-100 dB for powers below 1e-10) on a linear axis, point i standing for
    i / (M - 1) of half the sample rate. Empty unless learning built it. */
struct FineInputCurve
{
    std::vector<double> levels;

    size_t size() const noexcept { return levels.size(); }
    bool empty() const noexcept { return levels.empty(); }

    /** The frequency of point i in Hz at the processor's sample rate (0 for a single point). */
    double getFrequency (size_t i, double sampleRate) const noexcept
    {
        if (levels.size() < 2)
            return 0.0;

        return (double) i / (double) (levels.size() - 1) * 0.5 * sampleRate;
    }
};

/** The curve the operations match against: one level in dB per LearnGrid point. */
struct ReferenceCurve
{
    static constexpr int numPoints = LearnGrid::numPoints;

    /** The level of every point of the flat default reference. */
    static constexpr double flatDefaultLevel = -16.317;

    std::array<double, numPoints> levels {};

    static ReferenceCurve flatDefault() noexcept
    {
        ReferenceCurve curve;
        curve.levels.fill (flatDefaultLevel);
        return curve;
    }
};
