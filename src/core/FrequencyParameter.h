#pragma once

#include "core/Parameter.h"

/** A frequency in Hz on a logarithmic normalised scale. Stored texts are whole Hz (100 Hz steps
    above 2500 Hz); texts with the unit switch to kHz above 2500 Hz. */
class FrequencyParameter : public Parameter
{
public:
    /** Label "Hz", no decimals, flag 0x8 (designed anew when the sample rate changes). */
    FrequencyParameter (const juce::String& idSpec,
                        const juce::String& name,
                        const juce::String& aliasSpec,
                        double minimum,
                        double maximum,
                        double defaultValue);

    juce::String getTypeName() const override { return "FrequencyParameter"; }

    /** Whole Hz up to 2500 Hz, steps of 100 Hz above. */
    double getProcessingValue() const override;
    double roundToTextStep (double x) const override;

    double convertFromNormalised (float normalised) const override;
    float convertToNormalised (double x) const override;

    juce::String valueToText (double x) const override;
    juce::String valueToTextWithLabel (double x) const override;

    /** A number ("k" anywhere in the text multiplies it by 1000), else the alias texts. */
    bool textToValue (const juce::String& text, double& out) const override;

    /** As textToValue; besides, a typed number below the range whose thousandfold lies in the
        range is read in kHz (a typed 2 on 20..20000 Hz is 2000 Hz). */
    bool userTextToValue (const juce::String& text, double& out) const override;

    bool hasLinearSnapSteps() const override { return false; }

    /** The value's text: in kHz with one decimal above 2500 Hz when scaled, otherwise in Hz. */
    virtual juce::String valueToScaledText (double x, bool scaled) const;

private:
    bool readFrequency (const juce::String& text, double& out, bool typed) const;
};
