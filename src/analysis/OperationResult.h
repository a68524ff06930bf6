#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  What the smart operations exchange and deliver.

    Their curves travel as CurvePoint vectors and OperationRecord vectors, in ascending frequency.
    Their result, the OperationResult, is the text of one XML element named after the product
    whose attributes are parameter ids with their values, e.g.
        <Ferrowin hpBypassParam="Off" hpModeParam="Bump" hpFreqParam="10.00" />
    The parameter controller applies it as a partial preset: a parameter the element does not
    name keeps its value. The empty text is no element and is never applied. */

/** One point of a curve: frequency in Hz, level in dB. */
struct CurvePoint
{
    double frequency = 0.0;
    double level = 0.0;
};

/** One point of the curves an operation read: frequency in Hz, learned and reference level in
    dB. The records are part of the result cache's key. */
struct OperationRecord
{
    double frequency = 0.0;
    double learned = 0.0;
    double reference = 0.0;
};

/** The built-in EQ models' value texts, by model 0 to 4. */
const char* getEqModelName (int model) noexcept;

/** Writes an OperationResult: "<Ferrowin ", each attribute as name="value" and one blank, "/>".
    Numbers are written with two decimals and a point, whatever the process's locale ("-0.00"
    for a negative zero, as the C format "%.2f" writes it). */
class OperationResultWriter
{
public:
    OperationResultWriter();

    void addText (const juce::String& parameterId, const juce::String& value);
    void addNumber (const juce::String& parameterId, double value);
    /** A bypass parameter: "On" when the section is switched off, else "Off". */
    void addBypass (const juce::String& parameterId, bool switchedOff);

    /** The attributes written so far after "<Ferrowin ", without the closing "/>". */
    const juce::String& getOpenText() const noexcept { return text; }

    /** The complete element. */
    juce::String toString() const { return text + "/>"; }

private:
    juce::String text;
};

/** Two decimals with a point as separator, as "%.2f" in the C locale. */
juce::String formatResultNumber (double value);
