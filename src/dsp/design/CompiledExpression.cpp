/*
 * Turns a model text into a flat stack program in three passes: the text is checked and parsed,
 * the tree is walked into instructions, and the user variables are bound to slots. The passes run
 * once, in that order, inside compile(), because each reads what the one before left in the
 * object. A text that is refused still goes through the later passes, as the constant 0. The
 * finished object is then entered in a locked, process-wide list, which is swept at the start of
 * the next compilation.
 */
#include "dsp/design/CompiledExpression.h"

#include "platform/RecursiveMutex.h"
#include "platform/WellFormedUtf8.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<int> alive { 0 };
std::atomic<uint64_t> nextSerial { 1 };

/** Holds a reference to every compiled expression, so that only releaseUnused() frees them. */
struct Keeper
{
    // Guards kept, which compile() appends to and releaseUnused() erases from.
    RecursiveMutex lock;
    std::vector<CompiledExpression::Ptr> kept;
};

Keeper& keeper()
{
    static Keeper instance;
    return instance;
}

bool isIdentifierCharacter (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

/** How deep the parser would descend: open parentheses, plus a run of signs (each a unary
    operator the parser reads by descending), plus a run of dots inside one name ("a.b.c"). */
int nestingOf (const juce::String& text) noexcept
{
    int parentheses = 0, signs = 0, dots = 0, deepest = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool space = juce::CharacterFunctions::isWhitespace (c);

        // A stray closing parenthesis stops at 0; going negative would hide later levels. For
        // ")((" the count goes 0, 1, 2.
        if (c == '(')
            ++parentheses;
        else if (c == ')')
            parentheses = std::max (0, parentheses - 1);

        // White space does not end a run, so "- - a" counts 2 signs, while an operand or a
        // parenthesis does.
        if (c == '+' || c == '-')
            ++signs;
        else if (! space)
            signs = 0;

        // Name characters and spaces keep the run going: "a.b.c" reaches 2. In "1.5 + 2.5" the
        // plus resets it, so it stays at 1.
        if (c == '.')
            ++dots;
        else if (! space && ! isIdentifierCharacter (c))
            dots = 0;

        // The three counts add up because they nest in each other: "((--a" gives 2 + 2 = 4.
        deepest = std::max (deepest, parentheses + signs + dots);
    }

    return deepest;
}
} // namespace

CompiledExpression::CompiledExpression (const juce::String& text)
    : source (text), serial (nextSerial.fetch_add (1))
{
    ++alive;
}

CompiledExpression::~CompiledExpression()
{
    --alive;
}

int CompiledExpression::numAlive() noexcept
{
    return alive.load();
}

CompiledExpression::Ptr CompiledExpression::compile (const juce::String& text)
{
    releaseUnused();

    Ptr compiled (new CompiledExpression (text));
    compiled->parse();
    compiled->buildProgram();

    auto& k = keeper();
    const RecursiveMutex::ScopedLock hold (k.lock);
    k.kept.push_back (compiled);
    return compiled;
}

void CompiledExpression::releaseUnused()
{
    auto& k = keeper();
    const RecursiveMutex::ScopedLock hold (k.lock);

    // A count of one is the keeper's own reference: no network can reach it any more.
    k.kept.erase (std::remove_if (k.kept.begin(), k.kept.end(), [] (const Ptr& p) { return p->getReferenceCount() == 1; }),
                  k.kept.end());
}

void CompiledExpression::parse()
{
    // The framework's parser sizes its copies of the text by decoding it and then copies bytes:
    // on an overlong or broken sequence it writes past the end of the copy.
    if (! WellFormedUtf8::isWellFormed (source.toRawUTF8(), WellFormedUtf8::storedSize (source.toRawUTF8())))
    {
        parseError = "parse error: Expression is not well-formed UTF-8 text";
        return;
    }

    if (source.length() > maximumLength)
    {
        parseError = "parse error: Expression longer than " + juce::String (maximumLength) + " characters";
        return;
    }

    if (nestingOf (source) > maximumNesting)
    {
        parseError = "parse error: Expression nested deeper than " + juce::String (maximumNesting) + " levels";
        return;
    }

    juce::String message;
    juce::Expression result (source, message);

    // On an error parsed keeps its default, so buildProgram() still has a valid tree to walk.
    if (message.isNotEmpty())
        parseError = "parse error: " + message;
    else
        parsed = result;
}

void CompiledExpression::buildProgram()
{
    using Type = juce::Expression::Type;

    std::vector<juce::String> symbolNames;
    int height = 0;

    // Tracks the height the stack will have at run time. "a - b * 2" becomes a, b, 2, multiply,
    // subtract with heights 1, 2, 3, 2, 1, so stackSize is 3.
    auto emit = [this, &height] (Op op, size_t index, int numArguments, int change)
    {
        code.push_back ({ op, (int32_t) index, (int32_t) numArguments });
        height += change;
        stackSize = std::max (stackSize, height);
    };

    // Post-order walk with a stack of its own: chains of operators may be thousands deep.
    struct Pending
    {
        juce::Expression node;
        int nextInput;
    };

    std::vector<Pending> pending { { parsed, 0 } };

    while (! pending.empty())
    {
        const size_t top = pending.size() - 1;
        // A copy, not a reference: the push_back below may move the elements of pending.
        const juce::Expression node = pending[top].node;
        const Type type = node.getType();

        if (type == Type::constantType)
        {
            constants.push_back (node.evaluate());
            emit (Op::constant, constants.size() - 1, 0, 1);
            pending.pop_back();
            continue;
        }

        const juce::String name = node.getSymbolOrFunction();

        if (type == Type::symbolType)
        {
            symbols.push_back (bindSymbol (name));
            symbolNames.push_back (name);
            emit (Op::symbol, symbols.size() - 1, 0, 1);
            pending.pop_back();
            continue;
        }

        if (type == Type::operatorType && name == ".")
        {
            // The language looks "a.b" up in a relative scope "a"; this scope has none.
            failures.push_back ("Unknown symbol: " + node.getInput (0).getSymbolOrFunction());
            // Counted as one pushed value, so the heights of the enclosing operators still add up.
            // The operands of the dot are never visited.
            emit (Op::fail, failures.size() - 1, 0, 1);
            pending.pop_back();
            continue;
        }

        const int numInputs = node.getNumInputs();

        // A node stays on the stack until all its inputs have been emitted, left to right, so its
        // right operand ends up on top.
        if (pending[top].nextInput < numInputs)
        {
            const int input = pending[top].nextInput++;
            pending.push_back ({ node.getInput (input), 0 });
            continue;
        }

        if (type == Type::functionType)
        {
            calls.push_back (bindFunction (name, numInputs));
            // The program has no jumps, so each call runs at most once and this count is an upper
            // bound.
            builderCalls += isFilterBuilder (calls.back().function) ? 1 : 0;
            // Three arguments lower the height by 2; a call without arguments raises it by 1.
            emit (Op::call, calls.size() - 1, numInputs, 1 - numInputs);
        }
        else if (numInputs == 1)
        {
            emit (Op::negate, 0, 1, 0);
        }
        else
        {
            const Op op = name == "+" ? Op::add : name == "-" ? Op::subtract : name == "*" ? Op::multiply : Op::divide;
            emit (op, 0, 2, -1);
        }

        pending.pop_back();
    }

    bindVariables (symbolNames);
}

void CompiledExpression::bindVariables (const std::vector<juce::String>& symbolNames)
{
    auto slotOf = [this] (const juce::String& name)
    {
        // A name not in the list yields the list's size, which is also the slot it gets if
        // appended next.
        const auto found = std::find (variableNames.begin(), variableNames.end(), name);
        return (int) (found - variableNames.begin());
    };

    // Every assigned name gets its slot before any symbol is looked up, so a symbol that stands
    // ahead of the assignment in the text is bound too. Repeated assignments to one name share a
    // slot.
    for (auto& call : calls)
    {
        if (call.function != ExpressionFunction::setVariable)
            continue;

        call.variableSlot = slotOf (call.variable);

        if (call.variableSlot == (int) variableNames.size())
            variableNames.push_back (call.variable);
    }

    for (size_t i = 0; i < symbols.size(); ++i)
    {
        const int slot = slotOf (symbolNames[i]);
        // -1 marks a name that no call in this expression assigns.
        symbols[i].variableSlot = slot < (int) variableNames.size() ? slot : -1;
    }
}
