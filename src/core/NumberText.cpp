/*
 * Formats and parses numbers independently of the process locale. The formatters write through
 * std::to_chars into a stack buffer, and toString turns the result into a string, empty on
 * failure. The double reader first copies just the characters it accepts, then converts them in a
 * fixed "C" locale, while the integer reader adds up the digits itself. Both readers set their
 * output only on success.
 */
#include "core/NumberText.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

#if JUCE_MAC || JUCE_IOS
    #include <xlocale.h>
#endif

namespace NumberText
{
namespace
{
// The widest "%.*f" text: 309 integer digits of DBL_MAX, a sign, a point and the decimals.
constexpr int maxDecimals = 100;
using TextBuffer = std::array<char, 512>;

// std::to_chars writes no terminator, so the length comes from the end pointer it returns.
juce::String toString (const TextBuffer& buffer, const std::to_chars_result& result)
{
    if (result.ec != std::errc())
        return {};

    return juce::String (buffer.data(), (size_t) (result.ptr - buffer.data()));
}

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The "C" locale, created once, so that the conversion never follows setlocale.
locale_t classicLocale()
{
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    return locale;
}
} // namespace

juce::String formatFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        return {};

    if (decimals < 0)
        decimals = 6;

    TextBuffer buffer;
    const auto result = std::to_chars (buffer.data(),
                                       buffer.data() + buffer.size(),
                                       value,
                                       std::chars_format::fixed,
                                       juce::jmin (decimals, maxDecimals));
    return toString (buffer, result);
}

juce::String formatRounded (double value)
{
    // Halves go towards positive infinity: 2.5 gives "3" and -2.5 gives "-2". The sum stays a
    // double, so no integer cast can overflow, and formatFixed turns NaN or infinity into an empty
    // text.
    return formatFixed (std::floor (value + 0.5), 0);
}

juce::String formatGeneral (double value, int significantDigits)
{
    if (! std::isfinite (value))
        return {};

    TextBuffer buffer;
    const auto result = std::to_chars (buffer.data(),
                                       buffer.data() + buffer.size(),
                                       value,
                                       std::chars_format::general,
                                       juce::jlimit (0, maxDecimals, significantDigits));
    return toString (buffer, result);
}

bool readLeadingDouble (const juce::String& text, double& out, int* consumed)
{
    const std::string utf8 = text.toStdString();
    // The terminating zero is neither blank, digit, sign nor point, so the scans below stop there
    // without a bounds check.
    const char* const begin = utf8.c_str();
    const char* p = begin;

    while (isBlank (*p))
        ++p;

    // Only the characters of a plain decimal number are taken, so that the C library never sees
    // "nan", "inf" or a hexadecimal form.
    std::string number;

    if (*p == '+' || *p == '-')
        number += *p++;

    int digits = 0;

    while (isDigit (*p))
    {
        number += *p++;
        ++digits;
    }

    if (*p == '.')
    {
        const char* afterPoint = p + 1;
        int fractionDigits = 0;

        while (isDigit (afterPoint[fractionDigits]))
            ++fractionDigits;

        // A point needs a digit on at least one side: "5." and ".5" are read, a lone "." is not.
        if (digits + fractionDigits > 0)
        {
            number.append (p, (size_t) (1 + fractionDigits));
            digits += fractionDigits;
            p = afterPoint + fractionDigits;
        }
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;

        if (*q == '+' || *q == '-')
            ++q;

        // An exponent without digits stays unread: "3em" gives 3 with one character consumed.
        if (isDigit (*q))
        {
            while (isDigit (*q))
                ++q;

            number.append (p, (size_t) (q - p));
            p = q;
        }
    }

    const double value = strtod_l (number.c_str(), nullptr, classicLocale());

    // A number too large for a double, such as "1e999", converts to infinity and is refused here.
    if (! std::isfinite (value))
        return false;

    out = value;

    // Everything consumed is ASCII, so this byte difference is also the character count.
    if (consumed != nullptr)
        *consumed = (int) (p - begin);

    return true;
}

bool readLeadingInt (const juce::String& text, int& out)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');

    if (! (*p >= '0' && *p <= '9'))
        return false;

    long long magnitude = 0;

    // The magnitude sticks at 2147483648, so a digit string of any length cannot overflow. That is
    // one more than INT_MAX because its negative is exactly INT_MIN; a positive value is brought
    // down to INT_MAX below.
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = juce::jmin ((long long) INT_MAX + 1, magnitude * 10 + (long long) (*p - '0'));

    const long long value = negative ? -magnitude : magnitude;
    out = (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
    return true;
}

int roundHalfUpToInt (double x) noexcept
{
    const double r = std::floor (x + 0.5);

    // Only NaN differs from itself; it would pass both limit checks below and reach the cast,
    // which is undefined for it as for values outside the int range.
    if (! (r == r))
        return 0;

    if (r >= (double) INT_MAX)
        return INT_MAX;

    if (r <= (double) INT_MIN)
        return INT_MIN;

    return (int) r;
}
} // namespace NumberText
