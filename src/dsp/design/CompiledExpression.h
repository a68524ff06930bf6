#pragma once

#include "dsp/design/ExpressionLanguage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** A custom EQ model's text as the expression language parses it, and the same expression as a
    flat program on a value stack, with every symbol and function bound in advance, so that a band
    design runs it without allocating and without recursion.

    Texts arrive in presets, host state and pasted text, so they are checked before the parser
    sees them: well-formed UTF-8, at most maximumLength characters and maximumNesting levels of
    parentheses, signs and dots in a row (the parser descends once per level).

    Lifetime: networks share a compiled expression by reference and copy the reference when a
    design is handed from one network to another. Every compiled expression is also held by a
    process-wide keeper, so a network that lets go of one (a "Live" take-over on the audio thread,
    a new compilation) never frees it there; the keeper frees the ones no network refers to any
    more whenever a text is compiled, or on releaseUnused(). Immutable once compiled: any thread
    may run it. The framework's parsed expression is kept for the framework's own evaluation,
    which shares its nodes without atomic counts and must stay on one thread.
*/
class CompiledExpression : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CompiledExpression>;

    static constexpr int maximumLength = 4096;
    static constexpr int maximumNesting = 64;

    /** Parses and compiles a model text. Never null: a text that does not parse gives an
        expression that evaluates to 0 and builds nothing, with its parseError set. */
    static Ptr compile (const juce::String& text);

    /** Frees the compiled expressions that no network refers to any more. */
    static void releaseUnused();

    /** Compiled expressions alive in the process, kept ones included. */
    static int numAlive() noexcept;

    ~CompiledExpression() override;

    enum class Op : uint8_t
    {
        constant, // push constants[index]
        symbol,   // push the value of symbols[index]
        add,
        subtract,
        multiply,
        divide,
        negate,
        call, // pop numArguments values, push the result of calls[index]
        fail  // end the evaluation with the error failures[index]
    };

    struct Instruction
    {
        Op op;
        int32_t index;
        int32_t numArguments;
    };

    const juce::String source;
    juce::String parseError; // "parse error: " and the parser's message; empty when it parsed
    juce::Expression parsed; // the constant 0 when the text did not parse

    std::vector<Instruction> code;
    std::vector<double> constants;
    std::vector<SymbolBinding> symbols;
    std::vector<FunctionBinding> calls;
    std::vector<juce::String> variableNames; // slot i of an evaluation's user variables
    std::vector<juce::String> failures;      // errors the language raises itself
    int stackSize = 0;                       // deepest value stack the program needs
    int builderCalls = 0;                    // the most filters one evaluation can build
    const uint64_t serial;                   // distinct for every compilation of the process

private:
    explicit CompiledExpression (const juce::String& text);

    void parse();
    void buildProgram();
    void bindVariables (const std::vector<juce::String>& symbolNames);

    JUCE_DECLARE_NON_COPYABLE (CompiledExpression)
};
