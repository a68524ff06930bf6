#pragma once

#include "dsp/design/CompiledExpression.h"
#include "dsp/design/ExpressionLanguage.h"
#include "dsp/design/FilterSections.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The last error of an expression scope.

    Its texts are prepared when a model compiles and belong to that compiled expression, which the
    error keeps alive while it shows one of them: recording or clearing an error during a band
    design (on the audio thread in "Full" and "Eco") therefore never allocates or frees. A number
    known only during the evaluation (the band or handle given to `filter`) is kept apart and
    written at the end of its text when the text is read.
*/
class ExpressionError
{
public:
    void set (const juce::String& text, const CompiledExpression* owner = nullptr) noexcept;
    void setWithNumber (const juce::String& text, double number) noexcept;
    void clear() noexcept;

    bool isEmpty() const noexcept { return text.isEmpty(); }

    /** The whole text, with its number written as an integer (a 32-bit one where it fits). */
    juce::String toString() const;

private:
    juce::String text;
    CompiledExpression::Ptr owner; // keeps text alive; released only after text lets go of it
    bool hasNumber = false;
    double number = 0.0;
};

/** A user variable of one evaluation. */
struct ExpressionVariable
{
    juce::String name;
    double value = 0.0;
    bool isSet = false; // set during the current evaluation
};

/** The scope in which a custom EQ model's expression designs a band of one network.

    The network's band design writes the band's settings here and runs the compiled expression,
    which reads them through symbols ("gain", "freq_1", "Nyquist", ...), computes with the
    language's functions, builds filters ("peak", "biquad", ...) into the entry list and installs
    them into the network's bands with "filter". Handles and variables live for one evaluation.

    Two ways in: the band design runs the compiled program (evaluate / evaluateForBand), which
    allocates nothing once the model has been compiled into this scope; the framework's own
    evaluation of the parsed expression resolves names through getSymbolValue and
    evaluateFunction, to the same results (binding names at each call, so it allocates).

    Thread safety: the lock guards evaluation, the error text and the compiled expression; every
    evaluation, compilation and error fetch holds it. The network's other holders take their own
    locks first (a "Live" design lock, then this one). Copies of a network share the compiled
    expression; the lock, the entries, the variables and the error belong to one network alone.
*/
template <typename T>
class EQBandExpression : public juce::Expression::Scope
{
public:
    EQBandExpression();
    ~EQBandExpression() override;

    EQBandExpression (const EQBandExpression&) = delete;
    EQBandExpression& operator= (const EQBandExpression&) = delete;

    /** A symbol's value as a constant: a variable set in this evaluation, then the built-in
        names. Never fails: an unknown name gives 0 and an error text. */
    juce::Expression getSymbolValue (const juce::String& symbol) const override;

    /** A function's value; builders and "filter" act on this scope. Never throws: an unknown
        name (or too few arguments) gives -1 and an error text. */
    double evaluateFunction (const juce::String& functionName, const double* parameters, int numParameters) const override;

    /** Parses and compiles a model text under the lock. The result replaces the compiled
        expression in every case (a text that does not parse evaluates to 0). Returns false and
        leaves "parse error: " with the parser's message in the error text when it does not parse;
        on success the error text is left as it was. Allocates (parsing); the same text as the
        current one is taken over without parsing again. */
    bool compile (const juce::String& text);

    /** Takes over another scope's compiled expression, without parsing it again: its error stays
        with the scope that compiled it. Allocates only to make room for an expression not yet
        held here. */
    void use (const CompiledExpression::Ptr& compiled);

    /** Takes a text compiled elsewhere as this scope's own, as compile() would have made it: false
        with its parse error in the error text when it did not parse. Allocates only to make room
        for more than this scope has held (reserveRoomFor); the error keeps the expression's own
        text. */
    bool take (const CompiledExpression::Ptr& compiled);

    /** Grows the value stack and the room for filters and variables to what the compiled
        expression needs, under the lock, leaving the expression in use and everything held as it
        is: a later take() or use() of it (on the audio thread) then allocates nothing. Allocates;
        never on the audio thread. */
    void reserveRoomFor (const CompiledExpression& compiled);

    /** Whether a take() or use() of the compiled expression would allocate nothing. Only tries
        the lock: false while it is busy. For the audio thread; allocates nothing. */
    bool hasRoomFor (const CompiledExpression& compiled) noexcept;

    /** One band's evaluation as the band design runs it, under the lock: points "filter" at the
        network's bands, empties the entries, variables and error, and runs the compiled
        expression (its value is not used). Allocates nothing once the expression was compiled
        here. */
    void evaluateForBand (BiquadCascade<T>& sections, std::vector<AnalogSection>& prototypes, uint32_t& prototypeOnlyMask);

    /** Runs the compiled expression with the entries, variables and error as they stand and
        returns its value. The caller holds the lock (or owns the scope outright). */
    double evaluate();

    /** Empties the entries, the variables and the error. */
    void beginEvaluation() noexcept;

    /** The error text, which is then cleared; empty when there is none. Under the lock. */
    juce::String takeError();

    /** The error as it stands, which is then cleared; its text is written out only when the copy
        is read, so this neither allocates nor frees (for the audio thread). Under the lock. */
    ExpressionError takeErrorRecord() noexcept;

    //==============================================================================================
    CompiledExpression::Ptr expression; // the compiled model text; none evaluates to 0
    int currentBand = 0;
    double sampleRate = 44100.0;
    BandParams bandParams[3];
    RecursiveMutex lock; // guards evaluation, the error text and the compiled expression

    // Where "filter" installs into: the network's bands, set by the network.
    BiquadCascade<T>* bandSections = nullptr;
    std::vector<AnalogSection>* bandAnalog = nullptr;
    uint32_t* bandPrototypeOnlyMask = nullptr; // an installed band follows the identity rule alone

    std::vector<FilterEntry<T>> entries;          // built during the current evaluation
    std::vector<ExpressionVariable> variables;    // one slot per name the expression sets
    ExpressionError error;                        // the last error message, empty when none

private:
    void makeRoomFor (const CompiledExpression& compiled);
    double symbolValue (const SymbolBinding& binding, const CompiledExpression* owner) noexcept;
    double callFunction (const FunctionBinding& binding, const double* a, int n, const CompiledExpression* owner);
    double setVariable (const FunctionBinding& binding, double value, const CompiledExpression* owner) noexcept;
    double buildFilter (ExpressionFunction builder, const double* a);
    double installFilter (const double* a) noexcept;

    std::vector<double> stack; // the program's value stack
    uint64_t roomMadeFor = 0;  // serial of the compiled expression the stack and slots fit
};

extern template class EQBandExpression<double>;
extern template class EQBandExpression<S_Sample>;
