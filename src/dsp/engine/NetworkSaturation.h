#pragma once

#include <cstdint>

/** The saturation stages of one filter network: the output stage and the EQ saturation.

    Here are the settings the parameter application writes; the stages' fixed filters, fades,
    envelope follower, meters and running state join them with the stages themselves.
    copySettingsFrom takes over settings and fixed-filter coefficients, never running state.
*/
template <typename T>
struct NetworkSaturation
{
    int32_t outputModel = 0;    // SaturationModel of the output stage, 0 "Linear"
    double outputDrive = 1.0;   // linear
    bool eqSaturationOn = false;

    void copySettingsFrom (const NetworkSaturation& other) noexcept
    {
        outputModel = other.outputModel;
        outputDrive = other.outputDrive;
        eqSaturationOn = other.eqSaturationOn;
    }
};
