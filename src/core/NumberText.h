#pragma once

#include <juce_core/juce_core.h>

/** Numbers to text and back, always with "." as the decimal point and never through the C
    library's locale: a host that switched the process to a comma locale must not change what
    the plug-in writes into its files or reads back from them.

    Reading accepts only finite decimal numbers: "nan", "inf", "infinity", hexadecimal forms and
    numbers too large for a double are unreadable. */
namespace NumberText
{
/** "%.*f": the value with the given number of decimals, rounded as printf rounds the exact
    binary value. A negative count means 6, as in printf. A value that is not finite gives an
    empty text. */
juce::String formatFixed (double value, int decimals);

/** "%d" of floor (value + 0.5): the whole number nearest to value, halves rounded up; also
    correct for values beyond the range of an int. A value that is not finite gives an empty
    text. */
juce::String formatRounded (double value);

/** "%g" with the given number of significant digits (6 by default). A value that is not finite
    gives an empty text. */
juce::String formatGeneral (double value, int significantDigits = 6);

/** The "%lf" scan of the beginning of text: leading white space skipped, then the longest
    decimal number (sign, digits, a "." with digits, an exponent), trailing text ignored. Returns
    false and leaves out unchanged when no finite number starts the text. When consumed is given,
    it receives the number of characters read (white space included). */
bool readLeadingDouble (const juce::String& text, double& out, int* consumed = nullptr);

/** The leading whole number of text (leading white space and a sign allowed), as atoi reads it
    but limited to the range of an int. Returns false and leaves out unchanged when no digit
    starts the text. */
bool readLeadingInt (const juce::String& text, int& out);

/** floor (x + 0.5) as an int, limited to the range of an int (0 for NaN). */
int roundHalfUpToInt (double x) noexcept;
} // namespace NumberText
