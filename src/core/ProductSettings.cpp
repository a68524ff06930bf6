#include "core/ProductSettings.h"

#include "core/SafeXml.h"

#include <limits>

RecursiveMutex productSettingsAccessLock;
RecursiveMutex productSettingsFileLock;
std::atomic<int32_t> productSettingsChangeCounter { 0 };
const char* const snapSectionName = "snap";

std::unique_ptr<juce::XmlElement>& productSettingsDocument()
{
    static std::unique_ptr<juce::XmlElement> document;
    return document;
}

std::atomic<int64_t>& productSettingsFileTime()
{
    static std::atomic<int64_t> fileTime { 0 };
    return fileTime;
}

void markProductSettingsFileChanged()
{
    // No file carries this time, so the next reload's quick test fails.
    productSettingsFileTime() = std::numeric_limits<int64_t>::min();
}

void releaseProductSettingsDocument()
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    const RecursiveMutex::ScopedLock file (productSettingsFileLock);
    productSettingsDocument().reset();
}

bool findSectionAttribute (const juce::XmlElement& root,
                           const juce::String& section,
                           const juce::String& key,
                           const juce::String& fallbackKey,
                           juce::String& out)
{
    const auto* element = SafeXml::findChildIgnoringCase (root, section);

    if (element == nullptr)
        return false;

    for (const auto* name : { &key, &fallbackKey })
    {
        if (name->isNotEmpty() && element->hasAttribute (*name))
        {
            out = element->getStringAttribute (*name);
            return true;
        }
    }

    return false;
}

bool setSectionAttribute (juce::XmlElement& root, const juce::String& section, const juce::String& key, const juce::String& value)
{
    if (! juce::XmlElement::isValidXmlName (section) || ! juce::XmlElement::isValidXmlName (key))
        return false;

    auto* element = SafeXml::findChildIgnoringCase (root, section);

    if (element == nullptr)
        element = root.createNewChildElement (section);

    element->setAttribute (key, value);
    return true;
}
