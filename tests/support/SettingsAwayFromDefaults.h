#pragma once

#include "core/ProductParameters.h"

#include <array>
#include <utility>

/** Every kind of setting away from its default (parameter index, value): the three bands (the
    low band's lag, the high band in its other shape), the model, the EQ saturation, both filters,
    the tilt, the output stage, drive and gain, the channel mode and the quality given. */
inline std::array<std::pair<int, double>, 18> settingsAwayFromDefaults (int mode, int quality)
{
    using namespace ProductParams;

    return { { { lowBandGainParam, 4.0 },    { lowBandLagParam, 1.0 },    { midBandGainParam, -7.0 },
               { midBandFreqParam, 1200.0 }, { highBandGainParam, 5.0 },  { highBandShapeParam, 1.0 },
               { eqModelParam, 2.0 },        { eqSatParam, 1.0 },         { hpBypassParam, 0.0 },
               { hpFreqParam, 60.0 },        { lpBypassParam, 0.0 },      { lpFreqParam, 12000.0 },
               { tiltValueParam, 2.5 },      { outSatModelParam, 3.0 },   { outSatDriveParam, 9.0 },
               { outGainParam, -3.0 },       { modeParam, (double) mode }, { qualityParam, (double) quality } } };
}
