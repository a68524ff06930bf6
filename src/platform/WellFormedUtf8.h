#pragma once

#include <cstddef>
#include <cstring>

/** UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF.

    The framework decodes and re-encodes characters in some places and copies bytes in others;
    the two agree only on well-formed text, so text from outside is checked (or repaired) with
    these before the framework's parsers see it. */
namespace WellFormedUtf8
{
/** The length of the well-formed sequence that starts at p (at most `available` bytes may be
    read), or 0 when none starts there. */
inline size_t sequenceLength (const unsigned char* p, size_t available) noexcept
{
    const unsigned char c = p[0];

    if (c < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // range of the second byte

    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        low = c == 0xe0 ? 0xa0 : 0x80;
        high = c == 0xed ? 0x9f : 0xbf;
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        low = c == 0xf0 ? 0x90 : 0x80;
        high = c == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    if (available < length || p[1] < low || p[1] > high)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if ((p[k] & 0xc0) != 0x80)
            return 0;

    return length;
}

/** True when all `size` bytes of text are well-formed UTF-8. */
inline bool isWellFormed (const char* text, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < size;)
    {
        const size_t length = sequenceLength (p + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

/** The number of bytes before the terminator of a text kept with one (a framework string's raw
    storage). The string's own byte count decodes its characters and ends at the first one that
    decodes as NUL, which an overlong form (0xC0 0x80) does: the bytes after it would go
    unchecked. */
inline size_t storedSize (const char* nulTerminated) noexcept
{
    return std::strlen (nulTerminated);
}
} // namespace WellFormedUtf8
