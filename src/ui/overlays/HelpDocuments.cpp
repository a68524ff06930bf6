#include "ui/overlays/HelpDocuments.h"

#include "FerrowinBinaryData.h"
#include "core/MakerDataFolder.h"
#include "core/ProductIdentity.h"
#include "core/SafeXml.h"
#include "platform/RegularFile.h"

namespace
{
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
{
    // Our own documents, compiled in: the framework's parser is fine for them (the guarded one
    // refuses the CDATA sections they hold).
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

juce::String embedded (const char* data, int size)
{
    return juce::String::fromUTF8 (data, size);
}

/** The first entry whose tag is the key in any letter case (the framework's own look-up asserts
    on a case difference). */
const juce::XmlElement* findEntry (const juce::XmlElement* document, const juce::String& key)
{
    if (document != nullptr)
        for (auto* entry : document->getChildIterator())
            if (entry->getTagName().equalsIgnoreCase (key))
                return entry;

    return nullptr;
}

/** True when arrays and objects nest no deeper than the limit (brackets inside strings do not
    count). */
bool nestsWithin (const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }

    return true;
}
} // namespace

HelpDocuments::HelpDocuments()
    : HelpDocuments (embedded (FerrowinBinaryData::help_xml, FerrowinBinaryData::help_xmlSize),
                     embedded (FerrowinBinaryData::defaultHelp_xml, FerrowinBinaryData::defaultHelp_xmlSize))
{
}

HelpDocuments::HelpDocuments (const juce::String& productText, const juce::String& defaultText)
    : productDocument (parseDocument (productText)), defaultDocument (parseDocument (defaultText))
{
}

HelpDocuments::~HelpDocuments() = default;

juce::File HelpDocuments::getUserFile()
{
    return juce::File (getMakerDataFile (juce::String (productDisplayName) + "_help.json"));
}

juce::String HelpDocuments::loadUserFile (const juce::File& file)
{
    userHelp = juce::var();

    juce::MemoryBlock bytes;

    // An unreadable file reads as empty text, which holds no entries; so does anything but a
    // regular file (a pipe would hold the message thread for ever, a device never ends).
    if (RegularFile::read (file.getFullPathName(), (size_t) maximumUserFileBytes, bytes) != RegularFile::ReadResult::ok)
        return {};

    return setUserText (SafeXml::textOfBytes (bytes.getData(), bytes.getSize()));
}

juce::String HelpDocuments::setUserText (const juce::String& text)
{
    userHelp = juce::var();
    const auto wellFormed = SafeXml::withWellFormedUtf8 (text);

    if (! nestsWithin (wellFormed, maximumUserFileNesting))
        return "The help file nests deeper than " + juce::String (maximumUserFileNesting) + " levels.";

    juce::var parsed;
    const auto result = juce::JSON::parse (wellFormed, parsed);

    if (result.failed())
        return result.getErrorMessage();

    userHelp = parsed;
    return {};
}

HelpText HelpDocuments::lookUp (const juce::String& key) const
{
    HelpText text;

    if (key.isEmpty())
        return text;

    if (auto* entry = findEntry (productDocument.get(), key))
        text = { entry->getStringAttribute ("title", "Warning: Missing headline"), entry->getAllSubText() };

    if (auto* entry = findEntry (defaultDocument.get(), key))
    {
        auto* first = entry->getFirstChildElement();
        text = { entry->getStringAttribute ("title", "Warning: Missing headline"),
                 first != nullptr && first->isTextElement() ? first->getText() : juce::String() };
    }

    if (auto* help = userHelp.getProperty ("help", {}).getDynamicObject())
        if (auto* entry = help->getProperty (key).getDynamicObject())
        {
            const auto title = entry->getProperty ("title");
            const auto description = entry->getProperty ("description");
            text = { title.isVoid() ? juce::String ("Error: title") : title.toString(),
                     description.isVoid() ? juce::String ("Error: description") : description.toString() };
        }

    return text;
}
