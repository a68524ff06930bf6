#pragma once

#include "core/Parameter.h"

/** Whole numbers from minimum to maximum, optionally with a name per value ("Full|Eco|Live"
    names 0, 1 and 2 of a 0..2 parameter). */
class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter (const juce::String& idSpec,
                       const juce::String& name,
                       const juce::String& label,
                       int minimum,
                       int maximum,
                       int defaultValue,
                       const juce::String& valueNames,
                       int flags);

    juce::String getTypeName() const override { return "DiscreteParameter"; }
    int getNumSteps() const override;

    /** The value itself, not rounded. */
    double getProcessingValue() const override;

    /** The name of the nearest value (empty outside the names), or the whole number. */
    juce::String valueToText (double x) const override;

    /** A leading number, then the value names ignoring case; a name wins over a number. */
    bool textToValue (const juce::String& text, double& out) const override;

    const juce::StringArray& getValueNames() const noexcept { return aliasTexts; }
};
