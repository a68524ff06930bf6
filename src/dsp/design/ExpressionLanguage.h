#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/*  The symbols and functions of the custom EQ models' expression language.

    A name is bound once, when a model compiles: what a symbol stands for (and which band it
    reads), which function a call names with its number of arguments, and the error text either
    raises. Evaluating a bound symbol or function then takes no text work at all, so a band design
    on the audio thread allocates nothing. The framework's own scope interface binds the same way
    at each call.
*/

/** What the band design of a custom model passes to its expression, per band. */
struct BandParams
{
    int type = 0;           // the band's shape
    double frequency = 0.0; // normalised to the network's processing rate
    double gain = 1.0;      // linear
};

//==================================================================================================
enum class ExpressionSymbol : uint8_t
{
    band,    // the band being designed
    nyquist, // half the processing rate, Hz
    pi,
    type,
    frequency, // "freq", in Hz
    gain,      // linear
    typeBell,
    typeBellNarrow,
    typeLowShelf,
    typeHighShelf,
    invalid // reads 0 and raises the binding's error
};

struct SymbolBinding
{
    ExpressionSymbol symbol = ExpressionSymbol::invalid;
    int band = -1;         // the band read; -1 for the band being designed
    juce::String error;    // raised on every read, empty for a valid name
    int variableSlot = -1; // a user variable of the same name shadows the symbol once set
};

/** Binds a symbol name (user variables aside): "band", "Nyquist", "PI", then base names with an
    optional "_" and band number ("gain_1"). */
SymbolBinding bindSymbol (const juce::String& name);

/** The value of a bound symbol for the band being designed. */
double readSymbol (const SymbolBinding& binding, int currentBand, double sampleRate, const BandParams* bands) noexcept;

//==================================================================================================
enum class ExpressionFunction : uint8_t
{
    greater,
    greaterEqual,
    less,
    lessEqual,
    equal,
    notEqual,
    allOf,  // "and"
    anyOf,  // "or"
    negate, // "not"
    in,
    choose, // "if"
    select, // "case"
    sequence,
    minimum,
    maximum,
    sin,
    cos,
    tan,
    tanh,
    exp,
    exp2,
    log,
    log10,
    sqrt,
    pow,
    abs,
    dbToLinear,
    linearToDb,
    piecewiseLinear,
    setVariable,
    lowShelf,
    highShelf,
    peak,
    biquad,
    parallel,
    unity,
    filter,
    unknown // returns -1 and raises the binding's error
};

struct FunctionBinding
{
    ExpressionFunction function = ExpressionFunction::unknown;
    juce::String variable; // the name a "set_" call stores to
    juce::String error;    // "Unknown function: ..." or, for "set_", the redefinition warning
    int variableSlot = -1;
};

/** Binds a call by its name and its number of arguments: a known name called with fewer
    arguments than it needs is an unknown function. */
FunctionBinding bindFunction (const juce::String& name, int numArguments);

/** True for the functions that build a filter entry. */
bool isFilterBuilder (ExpressionFunction function) noexcept;

/** Every function whose result depends on its arguments alone (all but "set_", the builders,
    "filter" and unknown names). Arguments a[0 ... n-1]; truth values are 1 and 0, and any value
    other than 0 (NaN included) counts as true. */
double evaluatePlainFunction (ExpressionFunction function, const double* a, int n) noexcept;
