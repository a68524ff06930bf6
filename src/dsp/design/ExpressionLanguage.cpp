/*
 * Turns the names in an equaliser expression into enum values plus error text, and computes values
 * from those enums. Text is handled in the two binders, bindSymbol and bindFunction; readSymbol
 * and evaluatePlainFunction then switch on the enum, so binding has to come first. An error is
 * returned as a string inside the binding, and a failed binding keeps its invalid or unknown enum
 * value. The argument count is checked in bindFunction alone, and the evaluator relies on that
 * check when it indexes its arguments. Apart from constant tables nothing is kept between calls.
 */
#include "dsp/design/ExpressionLanguage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
/** The leading decimal number of a text, 0 when it has none; saturates instead of overflowing. */
int decimalPrefix (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    // A sign with no digit after it leaves the value at 0.
    if (*p == '-' || *p == '+')
        ++p;

    long long value = 0;

    // Clamping at each digit keeps value * 10 far inside long long however many digits follow. The
    // cap is one above INT_MAX so that "-2147483648" still reaches INT_MIN; the positive case is
    // cut to INT_MAX on return.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min ((long long) INT_MAX + 1, value * 10 + (long long) (*p - '0'));

    return (int) (negative ? std::max ((long long) INT_MIN, -value) : std::min ((long long) INT_MAX, value));
}

// One row of the function table. The argument count is a lower bound only: a call with more
// arguments still matches.
struct FunctionEntry
{
    const char* name;
    int minimumArguments;
    ExpressionFunction function;
};

// Looked up in this order; an entry applies when the name matches and enough arguments are given.
// "set_" is matched by its prefix.
const FunctionEntry functionTable[] = {
    { "greater", 2, ExpressionFunction::greater },
    { "greater_equal", 2, ExpressionFunction::greaterEqual },
    { "less", 2, ExpressionFunction::less },
    { "less_equal", 2, ExpressionFunction::lessEqual },
    { "eq", 2, ExpressionFunction::equal },
    { "equal", 2, ExpressionFunction::equal },
    { "not_equal", 2, ExpressionFunction::notEqual },
    { "and", 0, ExpressionFunction::allOf },
    { "or", 0, ExpressionFunction::anyOf },
    { "not", 1, ExpressionFunction::negate },
    { "in", 1, ExpressionFunction::in },
    { "if", 1, ExpressionFunction::choose },
    { "case", 1, ExpressionFunction::select },
    { "seq", 0, ExpressionFunction::sequence },
    { "min", 1, ExpressionFunction::minimum },
    { "max", 1, ExpressionFunction::maximum },
    { "sin", 1, ExpressionFunction::sin },
    { "cos", 1, ExpressionFunction::cos },
    { "tan", 1, ExpressionFunction::tan },
    { "tanh", 1, ExpressionFunction::tanh },
    { "exp", 1, ExpressionFunction::exp },
    { "exp2", 1, ExpressionFunction::exp2 },
    { "log", 1, ExpressionFunction::log },
    { "log10", 1, ExpressionFunction::log10 },
    { "sqrt", 1, ExpressionFunction::sqrt },
    { "pow", 2, ExpressionFunction::pow },
    { "abs", 1, ExpressionFunction::abs },
    { "db2lin", 1, ExpressionFunction::dbToLinear },
    { "lin2db", 1, ExpressionFunction::linearToDb },
    { "pwl", 1, ExpressionFunction::piecewiseLinear },
    { "set_", 1, ExpressionFunction::setVariable },
    { "lowshelf", 3, ExpressionFunction::lowShelf },
    { "highshelf", 3, ExpressionFunction::highShelf },
    { "peak", 3, ExpressionFunction::peak },
    { "biquad", 7, ExpressionFunction::biquad },
    { "parallel", 10, ExpressionFunction::parallel },
    { "unity", 0, ExpressionFunction::unity },
    { "filter", 2, ExpressionFunction::filter },
};

double truth (bool b) noexcept { return b ? 1.0 : 0.0; }

/** pwl (x, x0, y0, x1, y1, ...): linear between the points, the first point's y before them and
    the last complete point's y after them. */
double piecewiseLinear (const double* a, int n) noexcept
{
    // Fewer than three arguments hold no complete point. A NaN x would fail every comparison below
    // and come out as the last point's y, so it is caught here.
    if (n < 3 || std::isnan (a[0]))
        return 0.0;

    const double x = a[0];
    // With n = 6 this gives 2 points, in a[1] to a[4], and a[5] is left unread.
    const int points = (n - 1) / 2; // an incomplete last pair is ignored

    if (x < a[1])
        return a[2];

    // Walks neighbouring pairs of points, which are expected in ascending x. For pwl (5, 0, 0, 10,
    // 20) the single segment gives 0 + 5 * 20 / 10 = 10.
    for (int k = 0; k + 1 < points; ++k)
    {
        const double x0 = a[1 + 2 * k], y0 = a[2 + 2 * k];
        const double x1 = a[3 + 2 * k], y1 = a[4 + 2 * k];

        // Both ends are inclusive, so an x on a shared point is taken by the earlier segment. The
        // equality test keeps a zero-width segment from dividing 0 by 0.
        if (x0 <= x && x <= x1)
            return x1 == x0 ? 0.0 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }

    // Also the result for a single point, where the loop has no segment to visit. With 2 points
    // the index is 4, the second point's y.
    return a[2 * points];
}
} // namespace

// The three whole names are tested before any splitting and accept no band suffix: "PI_1" is
// split, its base "PI" is not in the base table, and it ends as not found. "gain_1" becomes base
// "gain" with band 1, while plain "gain" keeps band -1 and follows the band being designed.
SymbolBinding bindSymbol (const juce::String& name)
{
    SymbolBinding binding;

    if (name == "band")
    {
        binding.symbol = ExpressionSymbol::band;
        return binding;
    }

    if (name == "Nyquist")
    {
        binding.symbol = ExpressionSymbol::nyquist;
        return binding;
    }

    if (name == "PI")
    {
        binding.symbol = ExpressionSymbol::pi;
        return binding;
    }

    juce::String base = name;

    if (name.containsChar ('_'))
    {
        // Empty tokens count: "gain__1" has three.
        const int underscores = name.length() - name.removeCharacters ("_").length();

        if (underscores != 1)
        {
            binding.error = "Invalid symbol format: " + name;
            return binding;
        }

        // Only leading digits count, so "gain_1x" reads band 1, and a suffix without digits reads
        // band 0.
        const int b = decimalPrefix (name.fromFirstOccurrenceOf ("_", false, false));

        // Negative numbers have to be refused here because -1 in the binding means the current
        // band.
        if (b < 0 || b > 2)
        {
            binding.error = "Invalid band " + juce::String (b);
            return binding;
        }

        base = name.upToFirstOccurrenceOf ("_", false, false);
        binding.band = b;
    }

    static const std::pair<const char*, ExpressionSymbol> baseNames[] = {
        { "type", ExpressionSymbol::type },
        { "freq", ExpressionSymbol::frequency },
        { "gain", ExpressionSymbol::gain },
        { "typeBell", ExpressionSymbol::typeBell },
        { "typeBellNarrow", ExpressionSymbol::typeBellNarrow },
        { "typeLowShelf", ExpressionSymbol::typeLowShelf },
        { "typeHighShelf", ExpressionSymbol::typeHighShelf },
    };

    for (const auto& [text, symbol] : baseNames)
    {
        if (base == text)
        {
            binding.symbol = symbol;
            return binding;
        }
    }

    // The band may already have been set from the suffix, so it is put back to its default before
    // the failure is reported.
    binding.band = -1;
    binding.error = name + ": symbol not found";
    return binding;
}

// The bands pointer must refer to three entries, since the index below can be 0, 1 or 2.
double readSymbol (const SymbolBinding& binding, int currentBand, double sampleRate, const BandParams* bands) noexcept
{
    // An explicit band from the name wins over the current one. The clamp protects the array
    // access only; the "band" symbol returns currentBand unclamped.
    const int b = juce::jlimit (0, 2, binding.band < 0 ? currentBand : binding.band);
    const BandParams& p = bands[b];

    switch (binding.symbol)
    {
        case ExpressionSymbol::band: return (double) currentBand;
        case ExpressionSymbol::nyquist: return sampleRate * 0.5;
        case ExpressionSymbol::pi: return 3.141592653589793;
        case ExpressionSymbol::type: return (double) p.type;
        // A stored 0.25 at a rate of 48000 reads as 12000 Hz.
        case ExpressionSymbol::frequency: return p.frequency * sampleRate;
        case ExpressionSymbol::gain: return p.gain;
        // The middle band counts as a bell whatever its type; the outer bands do so only with type
        // 1.
        case ExpressionSymbol::typeBell: return truth (b == 1 || p.type == 1);
        case ExpressionSymbol::typeBellNarrow: return truth (b == 1 && bands[1].type == 1);
        // Type 0 means a shelf on the outer bands, low on band 0 and high on band 2, so these two
        // symbols depend on the band as well as the type.
        case ExpressionSymbol::typeLowShelf: return truth (b == 0 && bands[0].type == 0);
        case ExpressionSymbol::typeHighShelf: return truth (b == 2 && bands[2].type == 0);
        case ExpressionSymbol::invalid: break;
    }

    return 0.0;
}

// Takes the first row that fits both name and argument count. A row with too few arguments is
// passed over rather than reported, so "pow" with one argument ends in the same error as a
// misspelt name.
FunctionBinding bindFunction (const juce::String& name, int numArguments)
{
    FunctionBinding binding;

    for (const auto& entry : functionTable)
    {
        const bool isSet = entry.function == ExpressionFunction::setVariable;
        const bool matches = isSet ? name.startsWith (entry.name) : name == entry.name;

        if (matches && numArguments >= entry.minimumArguments)
        {
            binding.function = entry.function;

            // A "set_" call binds successfully and still carries error text, so callers must tell
            // failure by the unknown function value, not by a non-empty error. Dropping the four
            // characters of the prefix makes "set_x" store to "x".
            if (isSet)
            {
                binding.variable = name.substring (4);
                binding.error = "Variable " + binding.variable + " redefinition (side effects!)";
            }

            return binding;
        }
    }

    binding.error = "Unknown function: \"" + name + "\"";
    return binding;
}

bool isFilterBuilder (ExpressionFunction function) noexcept
{
    switch (function)
    {
        case ExpressionFunction::lowShelf:
        case ExpressionFunction::highShelf:
        case ExpressionFunction::peak:
        case ExpressionFunction::biquad:
        case ExpressionFunction::parallel:
        case ExpressionFunction::unity:
            return true;
        default:
            return false;
    }
}

// Requires n to be at least the minimum checked by bindFunction, as a[0] and a[1] are read without
// a test. All arguments arrive already computed, so "if", "and" and "or" pick among values and
// skip no evaluation.
double evaluatePlainFunction (ExpressionFunction function, const double* a, int n) noexcept
{
    switch (function)
    {
        case ExpressionFunction::greater: return truth (a[0] > a[1]);
        case ExpressionFunction::greaterEqual: return truth (a[0] >= a[1]);
        case ExpressionFunction::less: return truth (a[0] < a[1]);
        case ExpressionFunction::lessEqual: return truth (a[0] <= a[1]);
        case ExpressionFunction::equal: return truth (a[0] == a[1]);
        case ExpressionFunction::notEqual: return truth (a[0] != a[1]);

        // With no arguments "and" gives 1 and "or" gives 0.
        case ExpressionFunction::allOf:
            for (int i = 0; i < n; ++i)
                if (a[i] == 0.0)
                    return 0.0;
            return 1.0;

        case ExpressionFunction::anyOf:
            for (int i = 0; i < n; ++i)
                if (a[i] != 0.0)
                    return 1.0;
            return 0.0;

        case ExpressionFunction::negate: return truth (a[0] == 0.0);

        case ExpressionFunction::in:
            for (int i = 1; i < n; ++i)
                if (a[0] == a[i])
                    return 1.0;
            return 0.0;

        case ExpressionFunction::choose: // (cond1, val1, cond2, val2, ..., default)
            // With n = 5 the conditions sit at 0 and 2 and the default at 4. With an even n there
            // is no default, and the last value is returned even when its condition is 0.
            for (int i = 0; i < n - 1; i += 2)
                if (a[i] != 0.0)
                    return a[i + 1];
            return a[n - 1];

        case ExpressionFunction::select: // (x, key1, val1, key2, val2, ..., default)
            // With n = 6 the keys sit at 1 and 3 and the default at 5. A NaN x equals no key and
            // so takes the last argument.
            for (int i = 1; i < n - 1; i += 2)
                if (a[i] == a[0])
                    return a[i + 1];
            return a[n - 1];

        case ExpressionFunction::sequence: return n > 0 ? a[n - 1] : 0.0;

        case ExpressionFunction::minimum:
        {
            // A NaN in a later argument loses the comparison and is skipped, but a NaN in a[0]
            // stays to the end. The maximum below behaves the same way.
            double v = a[0];
            for (int i = 1; i < n; ++i)
                v = a[i] < v ? a[i] : v;
            return v;
        }

        case ExpressionFunction::maximum:
        {
            double v = a[0];
            for (int i = 1; i < n; ++i)
                v = v < a[i] ? a[i] : v;
            return v;
        }

        case ExpressionFunction::sin: return std::sin (a[0]);
        case ExpressionFunction::cos: return std::cos (a[0]);
        case ExpressionFunction::tan: return std::tan (a[0]);
        case ExpressionFunction::tanh: return std::tanh (a[0]);
        case ExpressionFunction::exp: return std::exp (a[0]);
        case ExpressionFunction::exp2: return std::exp2 (a[0]);
        case ExpressionFunction::log: return std::log (a[0]);
        case ExpressionFunction::log10: return std::log10 (a[0]);
        case ExpressionFunction::sqrt: return std::sqrt (a[0]);
        case ExpressionFunction::pow: return std::pow (a[0], a[1]);
        case ExpressionFunction::abs: return std::abs (a[0]);
        case ExpressionFunction::dbToLinear: return std::pow (10.0, a[0] / 20.0);
        // The inverse of the case above: 20 dB is a factor of 10. An input of 0 gives minus
        // infinity and a negative one NaN.
        case ExpressionFunction::linearToDb: return 20.0 * std::log10 (a[0]);
        case ExpressionFunction::piecewiseLinear: return piecewiseLinear (a, n);

        // "set_", the filter builders, "filter" and unknown names have no plain value and fall
        // through to 0.
        default: break;
    }

    return 0.0;
}
