/*
 * Pins a switch's range and picks its text by value.
 */
#include "core/BooleanParameter.h"

void BooleanParameter::setLimits (double, double)
{
    Parameter::setLimits (0.0, 1.0);
}

juce::String BooleanParameter::valueToText (double x) const
{
    return x < 0.5 ? minText : maxText;
}
