#include "core/SafeXml.h"

#include "platform/RegularFile.h"
#include "platform/WellFormedUtf8.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace SafeXml
{
juce::String withWellFormedUtf8 (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const size_t size = WellFormedUtf8::storedSize (bytes);

    if (WellFormedUtf8::isWellFormed (bytes, size))
        return text;

    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    std::string repaired;
    repaired.reserve (size + 16);

    for (size_t i = 0; i < size;)
    {
        const size_t length = WellFormedUtf8::sequenceLength (p + i, size - i);

        if (length == 0)
        {
            repaired += "\xef\xbf\xbd";
            ++i;
        }
        else
        {
            repaired.append (bytes + i, length);
            i += length;
        }
    }

    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}

namespace
{
//==============================================================================
/*  Walks the markup the way the framework's parser (JUCE 7) will read it and accepts only
    the plain XML that our own writers produce, so that the parser is never given text it
    mishandles:
    - processing instructions only before the root element (one inside an element, followed by
      text, makes the parser loop for ever);
    - entity references only "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" and well-formed
      numeric ones (the parser reads past the end of the text after a trailing "&#x");
    - inside tags only names, "=", quoted values without "<", white space, ">" and "/>", so
      that where a tag ends is the same for this walk and for the parser;
    - elements nested at most maxDepth deep (the parser recurses once per level).
    Works on the UTF-8 bytes: every byte of a multi-byte sequence lies above 0x7f, so the
    markup characters are seen exactly where the parser sees them. */
class MarkupWalk
{
public:
    /** Where the root element's opening tag lies: its name ends at nameEnd, its attributes
        (each from the first character of its name to its closing quote) come before
        attributesEnd, where "/>" or ">" begins. */
    struct RootTag
    {
        struct Attribute
        {
            size_t start, nameLength, end;
        };

        size_t nameEnd = 0;
        size_t attributesEnd = 0;
        std::vector<Attribute> attributes;
    };

    MarkupWalk (const char* text, size_t size, RootTag* rootTagToFill = nullptr)
        : p (text), n (size), rootTag (rootTagToFill)
    {
    }

    bool accepts (int maxDepth)
    {
        if (! skipProlog())
            return false;

        int depth = 0;

        while (i < n)
        {
            if (p[i] != '<')
            {
                if (depth == 0)
                    return false; // text beside the root

                if (p[i] == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++i;
                }

                continue;
            }

            if (startsWith ("<!--"))
            {
                i += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                i += 9;
                if (depth == 0 || ! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (depth == 0 || ! skipPast (">"))
                    return false;

                if (--depth == 0)
                    return true; // the parser reads nothing after its root element
            }
            else
            {
                bool opened = false;

                if (! readTag (opened, depth == 0 ? rootTag : nullptr))
                    return false;

                if (! opened && depth == 0)
                    return true; // an empty root element

                if (opened && ++depth > maxDepth)
                    return false;
            }
        }

        return false; // the root element is not closed
    }

private:
    static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // The ASCII characters the parser takes for names; others end a name there.
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isNameStartChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isHexDigit (char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool startsWith (const char* prefix) const noexcept
    {
        const size_t length = std::strlen (prefix);
        return n - i >= length && std::memcmp (p + i, prefix, length) == 0;
    }

    // prefix in lower case
    bool startsWithIgnoringCase (const char* prefix) const noexcept
    {
        const size_t length = std::strlen (prefix);

        if (n - i < length)
            return false;

        for (size_t k = 0; k < length; ++k)
        {
            const char c = p[i + k];
            if ((c >= 'A' && c <= 'Z' ? (char) (c + 32) : c) != prefix[k])
                return false;
        }

        return true;
    }

    // Moves just past the terminator; false when the text ends first.
    bool skipPast (const char* terminator) noexcept
    {
        const size_t length = std::strlen (terminator);

        for (; i + length <= n; ++i)
        {
            if (std::memcmp (p + i, terminator, length) == 0)
            {
                i += length;
                return true;
            }
        }

        return false;
    }

    void skipSpaces() noexcept
    {
        while (i < n && isSpace (p[i]))
            ++i;
    }

    // White space, processing instructions (the declaration among them) and comments.
    bool skipProlog() noexcept
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<?"))
            {
                i += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                i += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else
            {
                return startsWith ("<");
            }
        }
    }

    // A name starts with a letter, "_" or ":", as XML has it: the parser takes "1a" or "-a" as a
    // name too, but makes an element or attribute of it that the framework holds invalid.
    bool skipName() noexcept
    {
        if (i >= n || ! isNameStartChar (p[i]))
            return false;

        while (i < n && isNameChar (p[i]))
            ++i;

        return true;
    }

    // At "&": one of the named references or a numeric one of a character 1 .. 0x10FFFF.
    bool skipEntity() noexcept
    {
        ++i;

        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (name))
            {
                i += std::strlen (name);
                return true;
            }
        }

        if (i >= n || p[i] != '#')
            return false;

        ++i;
        const bool hex = i < n && (p[i] == 'x' || p[i] == 'X');
        if (hex)
            ++i;

        juce::int64 code = 0;
        int digits = 0;

        for (; i < n && (hex ? isHexDigit (p[i]) : (p[i] >= '0' && p[i] <= '9')); ++i, ++digits)
        {
            if (digits >= 8)
                return false;

            code = code * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) p[i]);
        }

        if (digits == 0 || i >= n || p[i] != ';' || code < 1 || code > 0x10ffff)
            return false;

        ++i;
        return true;
    }

    // At "<" of an opening tag: the name, then attributes name="value" or name='value', then
    // ">" (opened) or "/>" (empty). Notes where the parts lie when tag is given.
    bool readTag (bool& opened, RootTag* tag)
    {
        ++i;

        if (! skipName())
            return false;

        if (tag != nullptr)
            tag->nameEnd = i;

        for (;;)
        {
            skipSpaces();

            if (tag != nullptr)
                tag->attributesEnd = i;

            if (startsWith ("/>"))
            {
                i += 2;
                opened = false;
                return true;
            }

            if (startsWith (">"))
            {
                ++i;
                opened = true;
                return true;
            }

            const size_t attributeStart = i;

            if (! skipName())
                return false;

            const size_t nameLength = i - attributeStart;

            skipSpaces();

            if (i >= n || p[i] != '=')
                return false;

            ++i;
            skipSpaces();

            if (i >= n || (p[i] != '"' && p[i] != '\''))
                return false;

            const char quote = p[i++];

            while (i < n && p[i] != quote)
            {
                if (p[i] == '<')
                    return false;

                if (p[i] == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++i;
                }
            }

            if (i >= n)
                return false;

            ++i;

            if (tag != nullptr)
                tag->attributes.push_back ({ attributeStart, nameLength, i });
        }
    }

    const char* const p;
    const size_t n;
    RootTag* const rootTag;
    size_t i = 0;
};

bool startsWithAsciiIgnoringCase (const char* text, const char* lowerCasePrefix) noexcept
{
    for (; *lowerCasePrefix != 0; ++text, ++lowerCasePrefix)
        if (*text == 0 || (*text >= 'A' && *text <= 'Z' ? (char) (*text + 32) : *text) != *lowerCasePrefix)
            return false;

    return true;
}

// "<!DOCTYPE" or "<!ENTITY" in any case; byte by byte, since a case-blind search through the
// framework's strings costs more than the parse itself.
bool hasDeclarations (const juce::String& text)
{
    for (const char* p = std::strstr (text.toRawUTF8(), "<!"); p != nullptr; p = std::strstr (p + 2, "<!"))
        if (startsWithAsciiIgnoringCase (p + 2, "doctype") || startsWithAsciiIgnoringCase (p + 2, "entity"))
            return true;

    return false;
}

/** The text with well-formed UTF-8 and without a leading byte-order mark, or nothing when it
    is larger than maxBytes. */
std::optional<juce::String> preparedText (const juce::String& untrustedText, size_t maxBytes)
{
    if (WellFormedUtf8::storedSize (untrustedText.toRawUTF8()) > maxBytes)
        return std::nullopt;

    auto text = withWellFormedUtf8 (untrustedText);

    // Editors on some systems begin UTF-8 files with a byte-order mark; the parser does not skip it.
    if (text[0] == 0xfeff)
        text = text.substring (1);

    return text;
}
} // namespace

bool isAcceptable (const juce::String& text, int maxDepth)
{
    if (hasDeclarations (text))
        return false;

    const char* bytes = text.toRawUTF8();
    const size_t size = WellFormedUtf8::storedSize (bytes);

    return WellFormedUtf8::isWellFormed (bytes, size) && MarkupWalk (bytes, size).accepts (maxDepth);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& untrustedText, size_t maxBytes, int maxDepth)
{
    const auto text = preparedText (untrustedText, maxBytes);

    if (! text || ! isAcceptable (*text, maxDepth))
        return nullptr;

    juce::XmlDocument document (*text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseKeepingRootAttributes (const juce::String& untrustedText,
                                                              const std::function<bool (std::string_view)>& keep,
                                                              size_t maxBytes,
                                                              int maxDepth)
{
    const auto text = preparedText (untrustedText, maxBytes);

    if (! text || hasDeclarations (*text))
        return nullptr;

    const char* bytes = text->toRawUTF8();
    const size_t size = WellFormedUtf8::storedSize (bytes);
    MarkupWalk::RootTag root;

    if (! WellFormedUtf8::isWellFormed (bytes, size) || ! MarkupWalk (bytes, size, &root).accepts (maxDepth))
        return nullptr;

    // The walk has checked the markup, so the kept attributes are copied as they stand.
    std::string filtered (bytes, root.nameEnd);
    std::unordered_set<std::string_view> kept;

    for (const auto& attribute : root.attributes)
    {
        const std::string_view name (bytes + attribute.start, attribute.nameLength);

        if (kept.count (name) != 0 || ! keep (name))
            continue;

        kept.insert (name);
        filtered += ' ';
        filtered.append (bytes + attribute.start, attribute.end - attribute.start);
    }

    filtered.append (bytes + root.attributesEnd, size - root.attributesEnd);

    juce::XmlDocument document (textOfBytes (filtered.data(), filtered.size()));
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, size_t maxBytes, int maxDepth)
{
    juce::MemoryBlock bytes;

    if (RegularFile::read (file.getFullPathName(), maxBytes, bytes) != RegularFile::ReadResult::ok)
        return nullptr;

    return parse (textOfBytes (bytes.getData(), bytes.getSize()), maxBytes, maxDepth);
}

size_t writtenAttributeBytes (const juce::String& name, const juce::String& value)
{
    // Measured by the writer itself, so that the count follows its escaping exactly.
    juce::XmlElement element ("a");
    element.setAttribute (name, value);
    const auto bare = std::string_view ("<a/>").size();
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() - bare;
}

bool writeFileAtomically (const juce::File& file, const juce::String& text, size_t maxBytes)
{
    const auto size = text.getNumBytesAsUTF8();
    return size <= maxBytes && RegularFile::replaceWhole (file.getFullPathName(), text.toRawUTF8(), size);
}

bool writeFileAtomically (const juce::File& file,
                          const juce::XmlElement& element,
                          const juce::XmlElement::TextFormat& format,
                          size_t maxBytes)
{
    return writeFileAtomically (file, element.toString (format), maxBytes);
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tagName)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tagName))
            return child;

    return nullptr;
}

bool readBoolText (const juce::String& text)
{
    const auto first = text.trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}
} // namespace SafeXml
