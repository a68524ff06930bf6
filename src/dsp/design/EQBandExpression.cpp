#include "dsp/design/EQBandExpression.h"
#include "dsp/design/Angles.h"

#include "dsp/design/FilterDesign.h"
#include "dsp/design/OperatingLimits.h"

#include <algorithm>
#include <cmath>

namespace
{
using angles::twoPi;
constexpr double firstHandle = 1000.0; // a builder's handle is 1000 + its entry's position

// Texts of the errors "filter" raises; the band or handle is written after them when read.
const juce::String invalidBandText ("filter: Invalid EQ band ");
const juce::String invalidHandleText ("filter: Invalid filter handle ");
const juce::String notFiniteText ("filter: Filter is not finite, handle ");
const juce::String notStableText ("filter: Filter is not stable, handle ");
const juce::String tooLoudText ("filter: Filter gain is too large, handle ");

juce::String numberText (double v)
{
    if (std::isfinite (v) && v >= -2147483648.0 && v <= 2147483647.0)
        return juce::String ((int) v);

    // A handle is an unsigned 32-bit number, shown as a signed one.
    if (std::isfinite (v) && v >= 0.0 && v < 4294967296.0)
        return juce::String ((int) ((int64_t) v - 4294967296LL));

    return juce::String (v);
}

/** Finite coefficients, and a prototype whose denominator is not zero everywhere. */
bool isFinite (const BiquadCoefficients& c, const AnalogSection& a) noexcept
{
    for (double v : { c.b0, c.b1, c.b2, c.a0, c.minusA1, c.minusA2, a.num2, a.num1, a.num0, a.den2, a.den1, a.den0 })
        if (! std::isfinite (v))
            return false;

    return a.den2 != 0.0 || a.den1 != 0.0 || a.den0 != 0.0;
}

/** Both poles strictly inside the unit circle (the stability triangle). */
bool isStable (const BiquadCoefficients& c) noexcept
{
    return std::abs (c.minusA2) < 1.0 && std::abs (c.minusA1) < 1.0 - c.minusA2;
}

/** The largest value of (n2 x^2 + n1 x + n0) / (d2 x^2 + d1 x + d0) for x from lo to hi (hi may
    be infinite): at the ends and where the derivative vanishes. Infinite where the denominator
    reaches 0 under a positive numerator; not a number where a value is not. */
double largestRatio (double n2, double n1, double n0, double d2, double d1, double d0, double lo, double hi) noexcept
{
    double largest = 0.0;

    const auto at = [&] (double x)
    {
        const double n = (n2 * x + n1) * x + n0, d = (d2 * x + d1) * x + d0;
        const double r = d > 0.0 ? n / d : (n > 0.0 ? INFINITY : 0.0);
        largest = std::isnan (r) || std::isnan (largest) ? NAN : std::max (largest, r);
    };

    at (lo);

    if (std::isfinite (hi))
        at (hi);
    else if (d2 > 0.0)
        largest = std::max (largest, n2 / d2);
    else if (n2 > 0.0 || (d2 == 0.0 && d1 == 0.0 && n1 > 0.0))
        largest = INFINITY;

    // Where n' d - n d' = 0, a quadratic.
    const double a = n2 * d1 - n1 * d2, b = 2.0 * (n2 * d0 - n0 * d2), c = n1 * d0 - n0 * d1;
    const auto inside = [&] (double x)
    {
        if (x > lo && x < hi)
            at (x);
    };

    if (a == 0.0)
    {
        if (b != 0.0)
            inside (-c / b);
    }
    else if (const double discriminant = b * b - 4.0 * a * c; discriminant >= 0.0)
    {
        const double root = std::sqrt (discriminant);
        inside ((-b + root) / (2.0 * a));
        inside ((-b - root) / (2.0 * a));
    }

    return largest;
}

/** The prototype's magnitude stays within the operating limit at every frequency: one bound at
    every rate. The bilinear transform maps the prototype's whole frequency axis onto the unit
    circle, so a section reaches its prototype's peak (a parallel pair, warped branch by branch,
    near it); judged on the section itself, a peak next to a pole near z = 1 drowns in rounding
    and the same filter passed at one rate and failed at another. The squared magnitude is a
    ratio of quadratics in omega^2. */
bool isWithinGainLimit (const AnalogSection& p) noexcept
{
    constexpr double limit = operatingLimits::largestFilterGain * operatingLimits::largestFilterGain;

    // |x0 - x2 u + j x1 omega|^2 = x2^2 u^2 + (x1^2 - 2 x0 x2) u + x0^2 with u = omega^2
    return largestRatio (p.num2 * p.num2, p.num1 * p.num1 - 2.0 * p.num0 * p.num2, p.num0 * p.num0,
                         p.den2 * p.den2, p.den1 * p.den1 - 2.0 * p.den0 * p.den2, p.den0 * p.den0,
                         0.0, INFINITY) <= limit;
}

/** A first-order branch (n1 s + n0) / (d1 s + d0), normalised at f, through the bilinear
    transform as (c0 + c1 z^-1) / (1 - p z^-1). */
struct Branch
{
    double c0 = 1.0, c1 = 0.0, p = 0.0;
};

Branch firstOrderBranch (double n1, double n0, double d1, double d0, double f) noexcept
{
    const double k = bilinearConstant (f);
    const double den = k * d1 + d0;
    Branch branch;

    if (den == 0.0)
        return branch;

    // At or above half the rate the branch's pole at z = -1 cancels with its zero: a plain gain.
    if (k == 0.0)
    {
        branch.c0 = n0 / d0;
        return branch;
    }

    branch.c0 = (k * n1 + n0) / den;
    branch.c1 = (n0 - k * n1) / den;
    branch.p = -(d0 - k * d1) / den;
    return branch;
}

/** "parallel": the sum of two first-order branches as one second-order section. */
void designParallel (BiquadCoefficients& section, AnalogSection& prototype, const double* a, double rate) noexcept
{
    const double na1 = a[0], na0 = a[1], da1 = a[2], da0 = a[3];
    const double nb1 = a[4], nb0 = a[5], db1 = a[6], db0 = a[7];
    const double hzA = a[8], hzB = a[9];

    const Branch x = firstOrderBranch (na1, na0, da1, da0, hzA / rate);
    const Branch y = firstOrderBranch (nb1, nb0, db1, db0, hzB / rate);

    section.b0 = x.c0 + y.c0;
    section.b1 = x.c1 + y.c1 - x.c0 * y.p - y.c0 * x.p;
    section.b2 = -(x.c1 * y.p + y.c1 * x.p);
    section.a0 = 1.0;
    section.minusA1 = x.p + y.p;
    section.minusA2 = -x.p * y.p;

    const double wA = twoPi * hzA, wB = twoPi * hzB;
    const double nA = na1 / wA, dA = da1 / wA, nB = nb1 / wB, dB = db1 / wB;
    prototype.num2 = nA * dB + nB * dA;
    prototype.num1 = nA * db0 + na0 * dB + nB * da0 + nb0 * dA;
    prototype.num0 = na0 * db0 + nb0 * da0;
    prototype.den2 = dA * dB;
    prototype.den1 = dA * db0 + da0 * dB;
    prototype.den0 = da0 * db0;
}
} // namespace

//==================================================================================================
void ExpressionError::set (const juce::String& newText, const CompiledExpression* newOwner) noexcept
{
    // The old text goes first, while its owner still holds it, so that neither is freed here.
    text = newText;
    hasNumber = false;
    owner = const_cast<CompiledExpression*> (newOwner);
}

void ExpressionError::setWithNumber (const juce::String& newText, double newNumber) noexcept
{
    set (newText);
    hasNumber = true;
    number = newNumber;
}

void ExpressionError::clear() noexcept
{
    set (juce::String());
}

juce::String ExpressionError::toString() const
{
    return hasNumber ? text + numberText (number) : text;
}

//==================================================================================================
template <typename T>
EQBandExpression<T>::EQBandExpression()
{
    // Room for the expressions a model is usually written with, so that taking one compiled
    // elsewhere (a host's automation of the model, on the audio thread) allocates nothing.
    stack.reserve (64);
    entries.reserve (16);
    variables.reserve (16);
}

template <typename T>
EQBandExpression<T>::~EQBandExpression() = default;

template <typename T>
bool EQBandExpression<T>::compile (const juce::String& text)
{
    const RecursiveMutex::ScopedLock hold (lock);

    // The same text compiles to the same program: keep it (and its error) without parsing again.
    return take (expression != nullptr && expression->source == text ? expression : CompiledExpression::compile (text));
}

template <typename T>
bool EQBandExpression<T>::take (const CompiledExpression::Ptr& compiled)
{
    const RecursiveMutex::ScopedLock hold (lock);
    expression = compiled;
    makeRoomFor (*compiled);

    if (compiled->parseError.isEmpty())
        return true;

    error.set (compiled->parseError, compiled.get());
    return false;
}

template <typename T>
void EQBandExpression<T>::use (const CompiledExpression::Ptr& compiled)
{
    const RecursiveMutex::ScopedLock hold (lock);
    expression = compiled;

    if (compiled != nullptr)
        makeRoomFor (*compiled);
}

template <typename T>
void EQBandExpression<T>::evaluateForBand (BiquadCascade<T>& sections,
                                          std::vector<AnalogSection>& prototypes,
                                          uint32_t& prototypeOnlyMask)
{
    const RecursiveMutex::ScopedLock hold (lock);
    bandSections = &sections;
    bandAnalog = &prototypes;
    bandPrototypeOnlyMask = &prototypeOnlyMask;
    beginEvaluation();
    evaluate();
}

template <typename T>
void EQBandExpression<T>::beginEvaluation() noexcept
{
    entries.clear();

    for (auto& v : variables)
        v.isSet = false;

    error.clear();
}

template <typename T>
juce::String EQBandExpression<T>::takeError()
{
    const RecursiveMutex::ScopedLock hold (lock);
    auto text = error.toString();
    error.clear();
    return text;
}

template <typename T>
ExpressionError EQBandExpression<T>::takeErrorRecord() noexcept
{
    const RecursiveMutex::ScopedLock hold (lock);
    auto record = error;
    error.clear();
    return record;
}

template <typename T>
void EQBandExpression<T>::reserveRoomFor (const CompiledExpression& compiled)
{
    const RecursiveMutex::ScopedLock hold (lock);

    // The stack's values mean nothing between evaluations; the entries and variables stay.
    if (stack.size() < (size_t) compiled.stackSize)
        stack.resize ((size_t) compiled.stackSize);

    entries.reserve ((size_t) compiled.builderCalls);
    variables.reserve (compiled.variableNames.size());
}

template <typename T>
bool EQBandExpression<T>::hasRoomFor (const CompiledExpression& compiled) noexcept
{
    const RecursiveMutex::ScopedTryLock hold (lock);

    return hold.isLocked()
           && (roomMadeFor == compiled.serial
               || (stack.size() >= (size_t) compiled.stackSize && entries.capacity() >= (size_t) compiled.builderCalls
                   && variables.capacity() >= compiled.variableNames.size()));
}

template <typename T>
void EQBandExpression<T>::makeRoomFor (const CompiledExpression& compiled)
{
    if (roomMadeFor == compiled.serial)
        return;

    if (stack.size() < (size_t) compiled.stackSize)
        stack.resize ((size_t) compiled.stackSize);

    entries.reserve ((size_t) compiled.builderCalls);

    variables.clear();
    variables.reserve (compiled.variableNames.size());

    for (const auto& name : compiled.variableNames)
        variables.push_back ({ name, 0.0, false });

    roomMadeFor = compiled.serial;
}

template <typename T>
double EQBandExpression<T>::evaluate()
{
    if (expression == nullptr)
        return 0.0;

    const CompiledExpression& compiled = *expression;
    makeRoomFor (compiled);

    using Op = CompiledExpression::Op;
    double* const s = stack.data();
    int top = 0;

    for (const auto& step : compiled.code)
    {
        switch (step.op)
        {
            case Op::constant:
                s[top++] = compiled.constants[(size_t) step.index];
                break;

            case Op::symbol:
                s[top++] = symbolValue (compiled.symbols[(size_t) step.index], &compiled);
                break;

            // Left operand first, as written.
            case Op::add: --top; s[top - 1] = s[top - 1] + s[top]; break;
            case Op::subtract: --top; s[top - 1] = s[top - 1] - s[top]; break;
            case Op::multiply: --top; s[top - 1] = s[top - 1] * s[top]; break;
            case Op::divide: --top; s[top - 1] = s[top - 1] / s[top]; break;
            case Op::negate: s[top - 1] = -s[top - 1]; break;

            case Op::call:
                top -= step.numArguments;
                s[top] = callFunction (compiled.calls[(size_t) step.index], s + top, step.numArguments, &compiled);
                ++top;
                break;

            case Op::fail:
                error.set (compiled.failures[(size_t) step.index], &compiled);
                return 0.0;
        }
    }

    return top > 0 ? s[top - 1] : 0.0;
}

//==================================================================================================
template <typename T>
juce::Expression EQBandExpression<T>::getSymbolValue (const juce::String& symbol) const
{
    // The framework's scope interface is const; evaluation records variables, entries and errors.
    auto& self = const_cast<EQBandExpression&> (*this);

    for (const auto& v : variables)
        if (v.isSet && v.name == symbol)
            return juce::Expression (v.value);

    return juce::Expression (self.symbolValue (bindSymbol (symbol), nullptr));
}

template <typename T>
double EQBandExpression<T>::evaluateFunction (const juce::String& functionName, const double* parameters, int numParameters) const
{
    auto& self = const_cast<EQBandExpression&> (*this);
    auto binding = bindFunction (functionName, numParameters);

    if (binding.function == ExpressionFunction::setVariable)
    {
        const auto found = std::find_if (variables.begin(), variables.end(), [&] (const auto& v) { return v.name == binding.variable; });
        binding.variableSlot = (int) (found - variables.begin());

        if (found == variables.end())
            self.variables.push_back ({ binding.variable, 0.0, false });
    }

    return self.callFunction (binding, parameters, numParameters, nullptr);
}

template <typename T>
double EQBandExpression<T>::symbolValue (const SymbolBinding& binding, const CompiledExpression* owner) noexcept
{
    if (binding.variableSlot >= 0)
    {
        const auto& v = variables[(size_t) binding.variableSlot];

        if (v.isSet)
            return v.value;
    }

    if (binding.error.isNotEmpty())
        error.set (binding.error, owner);

    return readSymbol (binding, currentBand, sampleRate, bandParams);
}

template <typename T>
double EQBandExpression<T>::callFunction (const FunctionBinding& binding, const double* a, int n, const CompiledExpression* owner)
{
    switch (binding.function)
    {
        case ExpressionFunction::setVariable:
            return setVariable (binding, a[0], owner);

        case ExpressionFunction::filter:
            return installFilter (a);

        case ExpressionFunction::unknown:
            error.set (binding.error, owner);
            return -1.0;

        default:
            break;
    }

    if (isFilterBuilder (binding.function))
        return buildFilter (binding.function, a);

    return evaluatePlainFunction (binding.function, a, n);
}

template <typename T>
double EQBandExpression<T>::setVariable (const FunctionBinding& binding, double value, const CompiledExpression* owner) noexcept
{
    auto& v = variables[(size_t) binding.variableSlot];

    if (v.isSet)
        error.set (binding.error, owner);

    v.value = value;
    v.isSet = true;
    return value;
}

template <typename T>
double EQBandExpression<T>::buildFilter (ExpressionFunction builder, const double* a)
{
    auto& entry = entries.emplace_back(); // the identity section and prototype
    auto& section = entry.section;
    auto& prototype = entry.prototype;
    const double rate = sampleRate;

    switch (builder)
    {
        case ExpressionFunction::lowShelf: designLowShelf (section, prototype, a[0], a[1], a[2] / rate, rate); break;
        case ExpressionFunction::highShelf: designHighShelf (section, prototype, a[0], a[1], a[2] / rate, rate); break;
        case ExpressionFunction::peak: designPeak (section, prototype, a[0], a[1], a[2] / rate, rate); break;
        case ExpressionFunction::biquad:
            designFromPrototype (section, prototype, a[0], a[1], a[2], a[3], a[4], a[5], a[6] / rate, rate);
            break;
        case ExpressionFunction::parallel: designParallel (section, prototype, a, rate); break;
        default: break; // "unity"
    }

    return firstHandle + (double) (entries.size() - 1);
}

template <typename T>
double EQBandExpression<T>::installFilter (const double* a) noexcept
{
    // Arguments are checked before any conversion to an integer: they may be NaN or 1e300.
    if (! (std::isfinite (a[0]) && a[0] > -1.0 && a[0] < 3.0))
    {
        error.setWithNumber (invalidBandText, std::trunc (a[0]));
        return -1.0;
    }

    const int band = (int) a[0];
    const double handle = std::trunc (a[1]);

    if (handle == 0.0)
        return 0.0;

    const double index = handle - firstHandle;

    if (! (std::isfinite (handle) && index >= 0.0 && index < (double) entries.size()))
    {
        error.setWithNumber (invalidHandleText, handle);
        return -1.0;
    }

    const auto& entry = entries[(size_t) index];

    // The band keeps what it had rather than run a filter that would blow up.
    if (! isFinite (entry.section, entry.prototype))
    {
        error.setWithNumber (notFiniteText, handle);
        return -1.0;
    }

    if (! isStable (entry.section))
    {
        error.setWithNumber (notStableText, handle);
        return -1.0;
    }

    if (! isWithinGainLimit (entry.prototype))
    {
        error.setWithNumber (tooLoudText, handle);
        return -1.0;
    }

    if (bandSections != nullptr && bandAnalog != nullptr)
    {
        bandSections->sections[(size_t) band].copyCoefficientsFrom (entry.section);
        (*bandAnalog)[(size_t) band] = entry.prototype;

        if (bandPrototypeOnlyMask != nullptr)
            *bandPrototypeOnlyMask &= ~(1u << band);
    }

    return a[0];
}

template class EQBandExpression<double>;
template class EQBandExpression<S_Sample>;
