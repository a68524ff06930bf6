#pragma once

#include "dsp/design/FrequencyResponse.h"

#include <cstdint>
#include <vector>

/** The third-octave points from 20 Hz to 20480 Hz with their C-weighting, on which the auto gain
    measures a network's loudness change. */
struct CWeightingGrid
{
    CWeightingGrid();

    std::vector<double> frequencies; // 20 * 2^(i/3) Hz, i = 0 ... 30
    uint32_t count = 0;              // 31
    std::vector<double> weights;     // |C(j 2 pi f)|^2 / f, so that integrating over f weighs octaves alike
    double norm = 1.0;               // the weighted RMS of a flat response of 1

    /** The C-weighted RMS of a response given at the count frequencies, relative to a flat response
        (a flat 1 gives exactly 1), never below 1e-6. A response whose weighted sum is not finite
        (a pole on the grid, or NaN) is no measurement and gives 1. */
    double weightedRms (const Complex* response) const noexcept;
};
