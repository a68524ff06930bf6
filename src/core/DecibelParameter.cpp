/*
 * Turns the rounded dB value into linear gain: 20 dB gives 10.
 */
#include "core/DecibelParameter.h"

#include <cmath>

double DecibelParameter::getProcessingValue() const
{
    static const double decibelsToLog = std::log (10.0) / 20.0;
    return std::exp (roundToPrecision (getValue()) * decibelsToLog);
}
