#pragma once

#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/FilterDesign.h"

/** The benchmark scenario's bands, designed straight into a network at its own rate: +6 dB low
    shelf at 100 Hz, +4 dB bell at 1 kHz, +6 dB high shelf at 10 kHz, all three boosting. */
template <typename T>
void designScenarioBands (EQFilterNetwork<T>& network)
{
    const double rate = network.sampleRate;
    auto& bands = network.bandSections.sections;
    designLowShelf (bands[0], network.bandAnalog[0], 2.0, 0.47, 100.0 / rate, rate);
    designPeak (bands[1], network.bandAnalog[1], 1.585, 0.6, 1000.0 / rate, rate);
    designHighShelf (bands[2], network.bandAnalog[2], 2.0, 0.5, 10000.0 / rate, rate);
    network.bandEnableMask = network.bandAnalogMask = network.bandBoostMask = 7u;
}

/** A tilt cascade of three gentle boosting shelves, switched on. */
template <typename T>
void designScenarioTilt (EQFilterNetwork<T>& network)
{
    const double rate = network.sampleRate;
    network.tiltOn = true;
    network.tiltBoostMask = 7u;

    for (int i = 0; i < 3; ++i)
        designHighShelf (network.tiltSections.sections[(size_t) i], network.tiltAnalog[(size_t) i], 1.2, 0.43, 0.002 * (i + 1), rate);
}

/** The scenario's high-pass: "Normal" at 30 Hz, switched on and at rest. */
template <typename T>
void designScenarioHighPass (EQFilterNetwork<T>& network)
{
    network.designHighPass (true, highPassNormal, 30.0 / network.sampleRate);
    network.hpFadePosition = network.hpFadeLength;
}
