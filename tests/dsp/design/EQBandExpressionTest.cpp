#include "DesignProbes.h"

#include "dsp/design/FilterDesign.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

// The probes by their plain names in this file only, not in files batched after it.
namespace eqBandExpressionTest
{
using namespace probe;

namespace
{
struct Evaluation
{
    double value;
    juce::String error;
};

/** A network at 48 kHz whose three bands carry distinct settings for expressions to read. */
std::unique_ptr<EQFilterNetwork<double>> scopeNetwork()
{
    auto n = network (48000.0);
    n->scope.bandParams[0] = { 0, 100.0 / 48000.0, 2.0 };
    n->scope.bandParams[1] = { 1, 1000.0 / 48000.0, 0.5 };
    n->scope.bandParams[2] = { 0, 0.2, 4.0 };
    return n;
}

/** One evaluation of text for a band, as the band design runs it (compiled program). */
template <typename T>
Evaluation runProgram (EQFilterNetwork<T>& n, const juce::String& text, int band)
{
    n.scope.compile (text);
    n.scope.currentBand = band;
    n.scope.beginEvaluation();
    const double value = n.scope.evaluate();
    return { value, n.scope.takeError() };
}

/** The same through the framework's own evaluation of the parsed text, which resolves every name
    through the scope's interface; the language's own errors arrive in the evaluation's output. */
Evaluation runFramework (EQFilterNetwork<double>& n, const juce::String& text, int band)
{
    n.scope.compile (text);
    n.scope.currentBand = band;
    n.scope.beginEvaluation();
    juce::String languageError;
    const double value = n.scope.expression->parsed.evaluate (n.scope, languageError);
    const auto error = n.scope.takeError();
    return { value, languageError.isNotEmpty() ? languageError : error };
}

bool sameValue (double a, double b)
{
    return std::abs (a - b) <= 1e-12 * std::abs (b) || (std::isnan (a) && std::isnan (b));
}
} // namespace

TEST (ExpressionScope, SymbolsFunctionsAndTheirErrors)
{
    struct Case
    {
        const char* text;
        int band;
        double value;
        const char* error;
    };

    const double nan = std::nan ("");
    const Case cases[] = {
        // Symbols, for the band being designed or a named one.
        { "gain_1", 0, 0.5, "" },
        { "gain_3", 0, 0.0, "Invalid band 3" },
        { "gain_1_2", 0, 0.0, "Invalid symbol format: gain_1_2" },
        { "gain_", 1, 2.0, "" },  // an empty band token reads as band 0
        { "gain_x", 1, 2.0, "" }, // so does a token without a number
        { "gain_99999999999999", 0, 0.0, "Invalid band 2147483647" },
        { "gain", 1, 0.5, "" },
        { "freq_2", 0, 0.2 * 48000.0, "" },
        { "Nyquist", 0, 24000.0, "" },
        { "PI", 0, 3.141592653589793, "" },
        { "band", 2, 2.0, "" },
        { "type_1", 0, 1.0, "" },
        { "typeBell", 0, 0.0, "" },
        { "typeBell", 1, 1.0, "" },
        { "typeBellNarrow", 1, 1.0, "" },
        { "typeBellNarrow_0", 1, 0.0, "" },
        { "typeLowShelf", 0, 1.0, "" },
        { "typeHighShelf", 2, 1.0, "" },
        { "typeHighShelf", 0, 0.0, "" },
        { "foo", 0, 0.0, "foo: symbol not found" },
        { "a.b", 0, 0.0, "Unknown symbol: a" },

        // Variables: visible after they are set, ahead of the built-in names, once per evaluation.
        { "seq(set_band(7), band)", 2, 7.0, "" },
        { "seq(set_x(1), set_x(2), x)", 0, 2.0, "Variable x redefinition (side effects!)" },
        { "x", 0, 0.0, "x: symbol not found" },

        // Functions.
        { "if(0, 1)", 0, 1.0, "" },
        { "if(0, 1, 1, 2, 3)", 0, 2.0, "" },
        { "if(0, 1, 0, 2, 3)", 0, 3.0, "" },
        { "case(2, 1, 10, 2, 20, 0)", 0, 20.0, "" },
        { "case(5, 1, 10, 2, 20, 0)", 0, 0.0, "" },
        { "case(5, 7)", 0, 7.0, "" },
        { "pwl(5, 0, 0, 10, 100)", 0, 50.0, "" },
        { "pwl(20, 0, 0, 10, 100)", 0, 100.0, "" },
        { "pwl(-1, 0, 7, 10, 100)", 0, 7.0, "" },
        { "pwl(5, 0, 0, 10, 100, 20)", 0, 50.0, "" }, // an incomplete last pair is ignored
        { "pwl(5, 5, 1, 5, 2)", 0, 0.0, "" },         // a segment without width
        { "pwl(0/0, 0, 7, 10, 100)", 0, 0.0, "" },
        { "pwl(5, 0)", 0, 0.0, "" },
        { "greater(2, 1) + greater_equal(1, 1) + less(2, 1) + less_equal(2, 1)", 0, 2.0, "" },
        { "eq(1, 1) + equal(1, 2) + not_equal(0/0, 0/0)", 0, 2.0, "" },
        { "and() + or() + and(1, 0/0) + or(0, 0)", 0, 2.0, "" },
        { "not(0) + not(5) + in(3, 1, 2, 3) + in(3)", 0, 2.0, "" },
        { "seq() + seq(1, 2, 3)", 0, 3.0, "" },
        { "min(3, 1, 2) + max(3, 1, 2) + min(4)", 0, 8.0, "" },
        { "db2lin(20) + lin2db(100) + exp2(3) + log(exp(2)) + log10(1000) + sqrt(16) + abs(-3)", 0, 70.0, "" },
        { "pow(2, 10) + tanh(0) + sin(0) + cos(0) + tan(0)", 0, 1025.0, "" },
        { "sin()", 0, -1.0, "Unknown function: \"sin\"" },
        { "pow(2)", 0, -1.0, "Unknown function: \"pow\"" },
        { "biquad(1, 0, 1, 1, 1, 1)", 0, -1.0, "Unknown function: \"biquad\"" },
        { "min()", 0, -1.0, "Unknown function: \"min\"" },
        { "frobnicate(1)", 0, -1.0, "Unknown function: \"frobnicate\"" },
        { "1 / 0 - 1 / 0", 0, nan, "" },

        // Builders and "filter".
        { "peak(2, 1, 1000)", 0, 1000.0, "" },
        { "seq(unity(), peak(2, 1, 1000))", 0, 1001.0, "" },
        { "filter(band, 0)", 1, 0.0, "" },
        { "filter(5, 1000)", 0, -1.0, "filter: Invalid EQ band 5" },
        { "filter(-1, 0)", 0, -1.0, "filter: Invalid EQ band -1" },
        { "filter(0, 999)", 0, -1.0, "filter: Invalid filter handle 999" },
        { "filter(0, -1)", 0, -1.0, "filter: Invalid filter handle -1" },
        { "filter(0, 4294967295)", 0, -1.0, "filter: Invalid filter handle -1" },
        { "filter(0, 1001 + 0 * unity())", 0, -1.0, "filter: Invalid filter handle 1001" },
        { "filter(2.9, unity())", 0, 2.9, "" }, // the band argument comes back unchanged
        { "filter(-0.5, 0.5)", 0, 0.0, "" },    // both truncate to 0
    };

    auto n = scopeNetwork();

    for (const auto& c : cases)
    {
        const auto program = runProgram (*n, c.text, c.band);
        EXPECT_TRUE (sameValue (program.value, c.value)) << c.text << " gave " << program.value;
        EXPECT_EQ (program.error, juce::String (c.error)) << c.text;

        // The framework's own evaluation through the scope's interface agrees.
        const auto framework = runFramework (*n, c.text, c.band);
        EXPECT_TRUE (sameValue (framework.value, c.value)) << c.text << " gave " << framework.value;
        EXPECT_EQ (framework.error, juce::String (c.error)) << c.text;
    }
}

TEST (ExpressionScope, OperandsAreEvaluatedFromLeftToRight)
{
    // The order shows where an operand has a side effect. The framework leaves it to the compiler
    // (GCC takes the right operand first); the compiled program keeps the written order.
    auto n = scopeNetwork();
    const auto result = runProgram (*n, "set_x(3) * x + seq(set_y(2), 2) * y", 0);
    EXPECT_EQ (result.value, 13.0);
    EXPECT_TRUE (result.error.isEmpty());
}

TEST (ExpressionScope, ArgumentsBeyondEveryIntegerAreRefusedNotConverted)
{
    auto n = scopeNetwork();

    for (const char* text : { "filter(0/0, 1000)", "filter(1e300, 1000)", "filter(-1e300, 1000)", "filter(1/0, 0)" })
    {
        const auto result = runProgram (*n, text, 0);
        EXPECT_EQ (result.value, -1.0) << text;
        EXPECT_TRUE (result.error.startsWith ("filter: Invalid EQ band ")) << text;
    }

    for (const char* text : { "filter(0, 0/0)", "filter(0, 1e300)", "filter(0, -1/0)" })
    {
        const auto result = runProgram (*n, text, 0);
        EXPECT_EQ (result.value, -1.0) << text;
        EXPECT_TRUE (result.error.startsWith ("filter: Invalid filter handle ")) << text;
    }
}

TEST (ExpressionScope, FilterInstallsBuiltFiltersIntoAnyBand)
{
    auto n = scopeNetwork();
    const double rate = 48000.0;

    // Designing band 0, the expression installs a bell into band 2 as well.
    n->model = eqModelCustom;
    ASSERT_TRUE (n->scope.compile ("seq(filter(band, lowshelf(gain, 0.7, freq)), filter(2, peak(3, 2, 5000)))"));
    n->designBand (0, 0, false, 100.0 / rate, 2.0);

    BiquadCoefficients shelf, bell;
    AnalogSection shelfPrototype, bellPrototype;
    designLowShelf (shelf, shelfPrototype, 2.0, 0.7, 100.0 / rate, rate);
    designPeak (bell, bellPrototype, 3.0, 2.0, 5000.0 / rate, rate);

    EXPECT_EQ (n->bandSections.sections[0].b1, shelf.b1);
    EXPECT_EQ (n->bandAnalog[0].num1, shelfPrototype.num1);
    EXPECT_EQ (n->bandSections.sections[2].minusA1, bell.minusA1);
    EXPECT_EQ (n->bandAnalog[2].den1, bellPrototype.den1);
    EXPECT_EQ (n->bandIdentityMask, 2u); // only the mid band, never designed, is identity
    EXPECT_TRUE (n->scope.takeError().isEmpty());

    // The other builders, through the same install.
    ASSERT_TRUE (n->scope.compile ("seq(filter(0, highshelf(2, 0.7, 8000)), filter(1, biquad(0, 1, 0, 1, 1.4, 1, 2000)))"));
    n->designBand (0, 0, false, 100.0 / rate, 2.0);
    designHighShelf (shelf, shelfPrototype, 2.0, 0.7, 8000.0 / rate, rate);
    designFromPrototype (bell, bellPrototype, 0.0, 1.0, 0.0, 1.0, 1.4, 1.0, 2000.0 / rate, rate);
    EXPECT_EQ (n->bandSections.sections[0].b0, shelf.b0);
    EXPECT_EQ (n->bandSections.sections[1].b2, bell.b2);
    EXPECT_EQ (n->bandAnalog[1].den2, bellPrototype.den2);
}

TEST (ExpressionScope, ParallelIsTheSumOfItsTwoBranches)
{
    // A first-order high-pass at 1 kHz beside a first-order low-pass at 5 kHz.
    auto n = scopeNetwork();
    const double rate = 48000.0;
    ASSERT_TRUE (n->scope.compile ("filter(0, parallel(1, 0, 1, 1, 0, 1, 1, 1, 1000, 5000))"));
    n->model = eqModelCustom;
    n->designBand (0, 0, false, 0.01, 1.0);
    ASSERT_TRUE (n->scope.takeError().isEmpty());

    BiquadCoefficients high, low;
    AnalogSection highPrototype, lowPrototype;
    designFromPrototype (high, highPrototype, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1000.0 / rate, rate);
    designFromPrototype (low, lowPrototype, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 5000.0 / rate, rate);

    for (double hz : { 50.0, 1000.0, 3000.0, 12000.0, 23000.0 })
    {
        const Complex digitalSum = digital (high, hz, rate) + digital (low, hz, rate);
        const Complex analogSum = analog (highPrototype, hz) + analog (lowPrototype, hz);
        EXPECT_NEAR (std::abs (digital (n->bandSections.sections[0], hz, rate) - digitalSum), 0.0, 1e-12) << hz;
        EXPECT_NEAR (std::abs (analog (n->bandAnalog[0], hz) - analogSum), 0.0, 1e-12) << hz;
    }

    // A branch at or above half the rate is its plain gain: no pole on the unit circle.
    ASSERT_TRUE (n->scope.compile ("filter(0, parallel(0, 1, 1, 1, 0, 1, 1, 1, 30000, 1000))"));
    n->designBand (0, 0, false, 0.01, 1.0);
    EXPECT_TRUE (n->scope.takeError().isEmpty());
    EXPECT_LT (std::abs (n->bandSections.sections[0].minusA1), 1.0);
}

TEST (ExpressionScope, FilterRefusesUnstableNonFiniteOrOverloudFilters)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    const Case cases[] = {
        // Poles in the right half plane map outside the unit circle.
        { "filter(0, biquad(1, 0, 1, 1, -1, 1, 1000))", "filter: Filter is not stable, handle 1000" },
        { "filter(0, seq(unity(), biquad(0, 0, 1, 0, -1, 1, 1000)))", "filter: Filter is not stable, handle 1001" },
        { "filter(0, peak(0/0, 1, 1000))", "filter: Filter is not finite, handle 1000" },
        { "filter(0, lowshelf(1e300 * 1e300, 1, 1000))", "filter: Filter is not finite, handle 1000" },
        // Both branches degenerate to a constant, but the prototype's denominator vanishes.
        { "filter(0, parallel(0, 1, 0, 0, 0, 1, 0, 0, 1000, 1000))", "filter: Filter is not finite, handle 1000" },
        // Finite and stable, but far louder than any control reaches: at DC, at a resonance,
        // and at the top of the range.
        { "filter(0, biquad(0, 0, 1e300, 0, 0, 1, 1000))", "filter: Filter gain is too large, handle 1000" },
        { "filter(0, biquad(0, 0, 1001, 0, 0, 1, 1000))", "filter: Filter gain is too large, handle 1000" },
        { "filter(0, peak(2000, 1, 3000))", "filter: Filter gain is too large, handle 1000" },
        { "filter(0, seq(unity(), highshelf(1e4, 1, 1000)))", "filter: Filter gain is too large, handle 1001" },
    };

    for (const auto& c : cases)
    {
        auto n = scopeNetwork();
        n->model = eqModelCustom;
        n->designBand (0, 0, false, 0.01, 2.0); // nothing installed: stays the identity
        ASSERT_TRUE (n->scope.compile (c.text)) << c.text;
        n->designBand (0, 0, false, 0.01, 2.0);

        EXPECT_EQ (n->scope.takeError(), juce::String (c.error)) << c.text;
        EXPECT_TRUE (n->bandSections.sections[0].isIdentity()) << c.text;
        EXPECT_TRUE (n->bandAnalog[0].isIdentity()) << c.text;
    }

    // Just inside the gain limit, and any cut, are installed.
    for (const char* text : { "filter(0, peak(990, 1, 3000))", "filter(0, biquad(0, 0, 999, 0, 0, 1, 1000))", "filter(0, lowshelf(1e-6, 1, 100))" })
    {
        auto n = scopeNetwork();
        n->model = eqModelCustom;
        ASSERT_TRUE (n->scope.compile (text)) << text;
        n->designBand (0, 0, false, 0.01, 2.0);

        EXPECT_TRUE (n->scope.takeError().isEmpty()) << text;
        EXPECT_FALSE (n->bandSections.sections[0].isIdentity()) << text;
    }
}

TEST (ExpressionScope, GainLimitIsOneBoundAtEveryRate)
{
    // A project's custom model works at every rate or at none. The shelves at 10 Hz put their
    // peak next to a pole near z = 1, where the section's own response is mostly rounding.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {
        { "filter(0, lowshelf(988.55, 0.7, 10))", true },   // +59.9 dB
        { "filter(0, lowshelf(999.9, 0.7, 10))", true },    // +60.0 dB
        { "filter(0, lowshelf(1000.5, 0.7, 10))", false },
        { "filter(0, lowshelf(1001, 0.7, 20))", false },
        { "filter(0, highshelf(995, 0.7, 30000))", true },   // above half of the lower rates
        { "filter(0, highshelf(1010, 0.7, 30000))", false },
        { "filter(0, peak(998, 2, 18000))", true },
        { "filter(0, peak(1002, 2, 18000))", false },
        { "filter(0, peak(1002, 8, 100000))", false },     // above half of every rate
    };

    for (const auto& c : cases)
    {
        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 })
        {
            auto n = network (rate);
            n->model = eqModelCustom;
            ASSERT_TRUE (n->scope.compile (c.text)) << c.text;
            n->designBand (0, 0, false, 1000.0 / rate, 2.0);

            const auto error = n->scope.takeError();
            EXPECT_EQ (error.isEmpty(), c.accepted) << c.text << " at " << rate << " Hz: " << error;

            if (! c.accepted)
            {
                EXPECT_EQ (error, juce::String ("filter: Filter gain is too large, handle 1000")) << c.text << " at " << rate;
            }
        }
    }
}

TEST (ExpressionScope, UntrustedTextsAreCappedBeforeParsing)
{
    auto repeat = [] (const char* piece, int times)
    {
        juce::String s;
        for (int i = 0; i < times; ++i)
            s << piece;
        return s;
    };

    struct Case
    {
        juce::String text;
        bool parses;
        double value;
    };

    const Case cases[] = {
        { "1" + repeat ("+1", 2047), true, 2048.0 },             // 4095 characters
        { "1" + repeat ("+1", 2048), false, 0.0 },                // 4097
        { repeat ("(", 64) + "1" + repeat (")", 64), true, 1.0 }, // nested 64 deep
        { repeat ("(", 65) + "1" + repeat (")", 65), false, 0.0 },
        { repeat ("(", 3000), false, 0.0 },
        { repeat ("abs(", 65) + "-1" + repeat (")", 65), false, 0.0 },
        { repeat ("- ", 64) + "1", true, 1.0 },
        { repeat ("-", 65) + "1", false, 0.0 },
        { "a" + repeat (".a", 70), false, 0.0 },
        { "", true, 0.0 },
        { "foo(", false, 0.0 },
        { "1 +", false, 0.0 },
        { "(1", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto n = scopeNetwork();
        EXPECT_EQ (n->scope.compile (c.text), c.parses) << c.text.substring (0, 40);
        const auto error = n->scope.takeError();
        EXPECT_EQ (error.startsWith ("parse error: "), ! c.parses) << error;

        n->scope.beginEvaluation();
        EXPECT_EQ (n->scope.evaluate(), c.value) << c.text.substring (0, 40);
    }
}

TEST (ExpressionScope, TextsThatAreNotWellFormedUtf8AreRefusedBeforeParsing)
{
    // The framework's parser copies pieces of the text into buffers sized by decoding it: on
    // these it wrote past the end of the copy (the first was found by fuzzing).
    const std::string texts[] = {
        "\xe0\x90\x98\xe0\x90\x98" "a\xe0\x90\x98" "a\xe0\x90\x98\xe0\x90\x98\xe0\x90\x98\xe0\x90\x98\xe0\x90\x98" "s", // overlong forms
        "peak(1, 2, \xc0\xb1)",            // "1" in two bytes
        "1 + \xed\xa0\x80",                // a surrogate
        "filter(band, unity()) \xe2\x82", // cut in the middle of a character
        "lfitLse\xc0\x80(banlf(gain",      // NUL in two bytes: a decoded count of the text stops there
    };

    for (const auto& bytes : texts)
    {
        auto n = scopeNetwork();
        EXPECT_FALSE (n->scope.compile (juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()))));
        EXPECT_EQ (n->scope.takeError(), "parse error: Expression is not well-formed UTF-8 text");

        n->scope.beginEvaluation();
        EXPECT_EQ (n->scope.evaluate(), 0.0);
    }

    // Well-formed text outside ASCII reaches the parser, which says what it thinks of it.
    auto n = scopeNetwork();
    EXPECT_FALSE (n->scope.compile (juce::CharPointer_UTF8 ("1 + \xc3\xa9\xe2\x82\xac(")));
    const auto error = n->scope.takeError();
    EXPECT_TRUE (error.startsWith ("parse error: ")) << error;
    EXPECT_FALSE (error.contains ("UTF-8")) << error;
}

TEST (ExpressionScope, RandomTextsNeverInstallAnythingUnsafe)
{
    // Fragments of the language put together at random: whatever parses is evaluated, and no band
    // ever receives a section that is not finite and stable.
    const char* const pieces[] = { "filter(", "band", ",", ")", "peak(", "biquad(", "parallel(", "lowshelf(",
                                   "highshelf(", "unity()", "gain", "freq", "1e300", "-", "+", "*", "/",
                                   "0", "1", "1000", "0.5", "set_x(", "x", "if(", "pwl(", "(", "Nyquist", "." };
    std::mt19937 random (1234);
    std::uniform_int_distribution<size_t> pick (0, std::size (pieces) - 1);
    std::uniform_int_distribution<int> length (1, 40);

    auto n = scopeNetwork();
    n->model = eqModelCustom;

    for (int i = 0; i < 3000; ++i)
    {
        juce::String text;
        for (int k = length (random); --k >= 0;)
            text << pieces[pick (random)];

        n->scope.compile (text);
        n->designBand (i % 3, i % 2, false, 0.01 + 0.001 * (i % 7), 2.0);

        for (const auto& s : n->bandSections.sections)
        {
            ASSERT_TRUE (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)) << text;
            ASSERT_TRUE (std::abs (s.minusA2) < 1.0 && std::abs (s.minusA1) < 1.0 - s.minusA2) << text;
        }
    }
}

TEST (ExpressionScope, BandDesignOnTheAudioThreadAllocatesNothing)
{
    const juce::String model (
        "filter(band, if(typeLowShelf, lowshelf(gain, set_q(pwl(lin2db(gain), -18, 0.5, 0, 0.7, 18, 0.5)), freq),"
        " typeHighShelf, highshelf(gain, 0.7, min(freq, Nyquist * 0.8)),"
        " peak(gain, if(typeBellNarrow, 1.4, 0.7) * db2lin(gain_1 - 1), freq)))"
        " + filter(7, 1000) + nothing + frobnicate()");

    auto check = [&] (auto n)
    {
        ASSERT_TRUE (n->selectModel (eqModelAmerican, model));

        testenv::ScopedAllocationCounter counter;
        for (int band = 0; band < 3; ++band)
            n->designBand (band, band == 1 ? 1 : 0, false, 0.001 * (band + 1), 2.0);
        EXPECT_EQ (counter.count(), 0u);

        EXPECT_FALSE (n->bandSections.sections[1].isIdentity()); // installed despite later errors
        EXPECT_EQ (n->scope.takeError(), "Unknown function: \"frobnicate\"");
    };

    check (network<double> (192000.0));
    check (network<S_Sample> (192000.0));
}

TEST (ExpressionScope, RoomReservedAheadLetsALargerExpressionBeTakenWithoutAllocating)
{
    // Beyond the room a scope holds from the start: 30 variables, 40 filters built and a value
    // stack of over 90.
    juce::String text ("seq(set_v0(gain)");

    for (int i = 1; i < 30; ++i)
        text << ", set_v" << i << "(v" << (i - 1) << " * 1)";

    for (int i = 0; i < 40; ++i)
        text << ", peak(v29, 0.7, freq)";

    for (int i = 0; i < 30; ++i)
        text << ", 0";

    text << ", filter(band, peak(v29, 0.7, freq)))";

    const auto compiled = CompiledExpression::compile (text);
    ASSERT_TRUE (compiled->parseError.isEmpty()) << compiled->parseError;
    ASSERT_GT (compiled->stackSize, 90);

    auto designs = network<double> (48000.0);
    auto plays = network<double> (48000.0);
    ASSERT_TRUE (designs->selectModel (eqModelAmerican, "filter(band, peak(gain, 0.7, freq))"));
    plays->selectModelOf (*designs);
    const auto* inUse = designs->scope.expression.get();
    EXPECT_FALSE (designs->scope.hasRoomFor (*compiled));

    // Made ahead, off the audio thread: the expression in use stays, and designs as before.
    designs->scope.reserveRoomFor (*compiled);
    plays->scope.reserveRoomFor (*compiled);
    EXPECT_TRUE (designs->scope.hasRoomFor (*compiled));
    EXPECT_TRUE (plays->scope.hasRoomFor (*compiled));
    EXPECT_EQ (designs->scope.expression.get(), inUse);
    EXPECT_EQ (designs->model, eqModelCustom);

    {
        // Taken, shared and run as a block would.
        testenv::ScopedAllocationCounter counter;
        ASSERT_TRUE (designs->selectCompiledModel (eqModelAmerican, compiled));
        plays->selectModelOf (*designs);

        for (auto* n : { designs.get(), plays.get() })
            n->designBand (1, 0, false, 1000.0 / 48000.0, 2.0);

        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (plays->scope.expression, compiled);
    EXPECT_EQ (designs->scope.takeError(), juce::String());
    EXPECT_FALSE (plays->bandSections.sections[1].isIdentity());
}

TEST (ExpressionScope, HandingNetworksOverNeverFreesACompiledExpression)
{
    // A design network compiles; a rebuild copies it on; the audio thread takes the copies over.
    CompiledExpression::releaseUnused(); // nothing left over from other tests
    auto design = network<S_Sample> (48000.0);
    auto pending = network<S_Sample> (48000.0);
    auto current = network<S_Sample> (48000.0);
    auto previous = network<S_Sample> (48000.0);

    ASSERT_TRUE (design->selectModel (eqModelAmerican, "filter(band, peak(gain, 1, freq))"));
    pending->copyFrom (*design);
    current->copyFrom (*pending);
    const CompiledExpression* first = design->scope.expression.get();

    ASSERT_TRUE (design->selectModel (eqModelAmerican, "filter(band, unity())"));
    pending->copyFrom (*design);
    const int aliveBefore = CompiledExpression::numAlive();

    {
        // Two take-overs: the first expression's last network reference goes here. Frees are not
        // counted by the allocation counter, so the count of live expressions shows them.
        testenv::ScopedAllocationCounter counter;
        previous->copyFrom (*current);
        current->copyFrom (*pending);
        previous->copyFrom (*current);
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (CompiledExpression::numAlive(), aliveBefore);
    EXPECT_EQ (first->source, "filter(band, peak(gain, 1, freq))"); // still alive

    // The next compilation, off the audio thread, frees what no network refers to.
    ASSERT_TRUE (design->selectModel (eqModelAmerican, "filter(band, unity()) + 0"));
    EXPECT_EQ (CompiledExpression::numAlive(), aliveBefore);   // one freed, one made
    CompiledExpression::releaseUnused();
    EXPECT_EQ (CompiledExpression::numAlive(), aliveBefore); // the rest are all in use
}

TEST (ExpressionScope, TheSameTextIsNotParsedAgain)
{
    auto n = scopeNetwork();
    ASSERT_TRUE (n->scope.compile ("peak(2, 1, 1000)"));
    const auto* compiled = n->scope.expression.get();

    ASSERT_TRUE (n->scope.compile ("peak(2, 1, 1000)"));
    EXPECT_EQ (n->scope.expression.get(), compiled);

    // A failing text reports its error again each time it is applied.
    EXPECT_FALSE (n->scope.compile ("peak("));
    EXPECT_TRUE (n->scope.takeError().startsWith ("parse error: "));
    EXPECT_FALSE (n->scope.compile ("peak("));
    EXPECT_TRUE (n->scope.takeError().startsWith ("parse error: "));

    // A failed parse still replaces the expression: it evaluates to 0 and builds nothing.
    n->scope.beginEvaluation();
    EXPECT_EQ (n->scope.evaluate(), 0.0);
    EXPECT_TRUE (n->scope.entries.empty());
}
} // namespace eqBandExpressionTest
