#pragma once

#include "dsp/design/FilterSections.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** What the band design of a custom model passes to its expression, per band. */
struct BandParams
{
    int type = 0;          // the band's shape
    double frequency = 0.0; // normalised to the network's processing rate
    double gain = 1.0;     // linear
};

/** The scope in which a custom EQ model's expression designs a band of one network.

    This is the record the network carries and copies; the symbol and function resolution (the
    `juce::Expression::Scope` side), compilation and the filter builders are added with the custom
    models. Copies of a network share the compiled expression's term; the lock, the entries built
    during an evaluation, the variables and the error text belong to one network alone.
*/
template <typename T>
class EQBandExpression
{
public:
    EQBandExpression() = default;
    EQBandExpression (const EQBandExpression&) = delete;
    EQBandExpression& operator= (const EQBandExpression&) = delete;

    juce::Expression expression; // the compiled model text; the constant 0 until one compiles
    int currentBand = 0;
    double sampleRate = 44100.0;
    BandParams bandParams[3];
    RecursiveMutex lock; // guards evaluation, the error text and the compiled expression

    // Where `filter` installs into, pointed at the network's bands before each evaluation.
    BiquadCascade<T>* bandSections = nullptr;
    std::vector<AnalogSection>* bandAnalog = nullptr;

    std::vector<FilterEntry<T>> entries;    // built during the current evaluation
    std::map<juce::String, double> variables; // set during the current evaluation
    juce::String error;                     // the last error message, empty when none
};
