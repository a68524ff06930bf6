#include "core/SafeXml.h"

namespace SafeXml
{
namespace
{
// Skips from p to just past the terminator; false when the text ends first.
bool skipPast (juce::String::CharPointerType& p, const char* terminator)
{
    const auto length = (int) std::strlen (terminator);

    for (; ! p.isEmpty(); ++p)
    {
        if (p.compareUpTo (juce::CharPointer_ASCII (terminator), length) == 0)
        {
            p += length;
            return true;
        }
    }

    return false;
}

bool startsWith (juce::String::CharPointerType p, const char* prefix)
{
    return p.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

// A rough walk over the markup that counts open elements, enough to bound the parser's
// recursion; malformed text is left for the parser to refuse.
bool nestsWithinLimit (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                return true;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return true;
        }
        else if (startsWith (p, "<?") || startsWith (p, "<!"))
        {
            if (! skipPast (p, ">"))
                return true;
        }
        else if (startsWith (p, "</"))
        {
            --depth;

            if (! skipPast (p, ">"))
                return true;
        }
        else
        {
            juce::juce_wchar quote = 0, previous = 0;

            for (++p; ! p.isEmpty(); ++p)
            {
                const auto c = *p;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }

                previous = c;
            }

            if (p.isEmpty())
                return true;

            ++p;

            if (previous != '/' && ++depth > maxNestingDepth)
                return false;
        }
    }

    return true;
}
} // namespace

bool isAcceptable (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return false;

    return nestsWithinLimit (text);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() > maxBytes || ! isAcceptable (text))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, size_t maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
        return nullptr;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return nullptr;

    // Read at most one byte past the limit, so a file that grew meanwhile is still refused.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if (bytes.getSize() > maxBytes)
        return nullptr;

    return parse (bytes.toString(), maxBytes);
}

bool writeFileAtomically (const juce::File& file, const juce::String& text)
{
    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool writeFileAtomically (const juce::File& file,
                          const juce::XmlElement& element,
                          const juce::XmlElement::TextFormat& format)
{
    return writeFileAtomically (file, element.toString (format));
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
