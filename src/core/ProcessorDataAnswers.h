#pragma once

#include "core/AudioProcessorRemoteDSP.h"
#include "dsp/design/EQBandExpression.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The answers to the processor's data queries, in storage sized beforehand: the audio thread
    writes answers here without allocating when it serves a waiting client, and the client makes
    the juce::var values from them on its own thread.

    Numbers and flags (ids 0 to 3, 10 to 12) are kept as doubles; curves and spectra (ids 4 to 9
    and 13) as arrays of doubles, the response curves (id 8) as 512 pairs one after the other; the
    expression error (id 14) as the record its network kept. */
struct ProcessorDataAnswers
{
    static constexpr size_t curvePairs = 512;

    /** Room for every answer, the accumulated spectrum (id 13) up to spectrumValues values. With
        fixed set, an answer that would not fit is refused instead of growing the storage. */
    void reserve (size_t spectrumValues, bool fixed);

    /** The array of id resized to n values; nullptr when it would have to grow while fixed. */
    double* values (int id, size_t n);

    /** The value of a filled answer, as the data interface hands it on: flags as bool, the
        analyser mode as int, levels as double, curves as arrays of doubles, the response curves
        as 512 arrays of two doubles, the error as its text. Clears the error it reports. */
    juce::var build (int id);

    /** count numbers as a juce::var array of doubles. Allocates. */
    static juce::var arrayOf (const double* values, size_t count);

    std::array<double, processorDataCount> numbers {};
    std::array<std::vector<double>, processorDataCount> arrays;
    ExpressionError error;
    std::vector<double> scratch; // the second engine's values where two are combined
    bool fixedCapacity = false;
};
