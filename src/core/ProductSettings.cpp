/*
 * Keeps the one parsed settings document with its file time and content stamp in function-local
 * statics, built on first use, beside the locks and the change counter. The two section helpers
 * work on whatever element they are given and take no lock, so a caller passing the shared
 * document must hold productSettingsAccessLock around the call.
 */
#include "core/ProductSettings.h"

#include "core/SafeXml.h"

#include <limits>
#include <string_view>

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

InterProcessFileLock& productSettingsProcessLock()
{
    static InterProcessFileLock lock;
    return lock;
}

std::atomic<uint64_t>& productSettingsContentStamp()
{
    static std::atomic<uint64_t> stamp { 0 };
    return stamp;
}

uint64_t settingsContentStamp (const void* data, size_t size)
{
    const auto hash = (uint64_t) std::hash<std::string_view>() (std::string_view (static_cast<const char*> (data), size));
    // Results 0 and 1 are moved to 2 and 3 below. std::hash promises equal values only within one
    // run of a program, so a stamp must not be stored or compared across processes.
    const auto stamp = hash ^ ((uint64_t) size * 0x9e3779b97f4a7c15ull);

    // Clear of "unknown" and of "no file".
    return stamp > missingSettingsFileStamp ? stamp : stamp + 2;
}

void markProductSettingsFileChanged()
{
    // No file carries this time or these bytes, so the next reload reads the file.
    // Without a lock: the store calls this with productSettingsFileLock held, which comes after
    // productSettingsAccessLock.
    productSettingsFileTime() = std::numeric_limits<int64_t>::min();
    productSettingsContentStamp() = 0;
}

void releaseProductSettingsDocument()
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    const RecursiveMutex::ScopedLock file (productSettingsFileLock);
    productSettingsDocument().reset();
    // The stamp goes with the document: if it stayed, a reload finding the same bytes would keep
    // the empty pointer.
    productSettingsContentStamp() = 0;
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
        // An attribute that is present but empty counts as found; an empty fallbackKey means no
        // fallback.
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
    // Checked before a section is created, so a refused name leaves the tree unchanged.
    if (! juce::XmlElement::isValidXmlName (section) || ! juce::XmlElement::isValidXmlName (key))
        return false;

    auto* element = SafeXml::findChildIgnoringCase (root, section);

    // An existing "Snap" serves for "snap", so no second section appears.
    if (element == nullptr)
        element = root.createNewChildElement (section);

    element->setAttribute (key, value);
    return true;
}
