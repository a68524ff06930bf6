#pragma once

#include "core/ParamManager.h"

/** Completes the parameter descriptions in the LV2 manifest that the framework writes at build
    time. The framework gives each parameter its label and its range (minimum, maximum and
    default in the parameter's own unit), but no unit and no scale, and it numbers the scale
    points of a stepped parameter 0..1 whatever its range. Hosts build their generic controls
    and automation lanes from these statements, so they are made to say what the editor shows. */
namespace Lv2ParameterTurtle
{
/** The statements that follow a parameter's "lv2:maximum" number, up to its closing " .":
    the unit (dB, Hz, or a unit of the parameter's own label) and, for frequencies, the
    logarithmic scale; for a stepped parameter its whole-number, enumeration (and toggle for two
    states) properties and a scale point with the value text of each whole number. */
juce::String statementsAfterMaximum (const Parameter& parameter);

/** Replaces, in a manifest text, what follows the "lv2:maximum" number of every parameter of
    the manager with statementsAfterMaximum. False, with the manifest unchanged and the reason
    in error, when a parameter's description is not found in the form the framework writes. */
bool completeManifest (juce::String& manifest, const ParamManager& manager, juce::String& error);
} // namespace Lv2ParameterTurtle
