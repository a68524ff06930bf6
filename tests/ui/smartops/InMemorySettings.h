#pragma once

// Puts a fresh settings document in place of the product settings file's parsed copy for the life
// of the object, so panel tests read and write settings without a file behind them. The file's
// time is kept, so the controller does not reload over it.

#include "core/ProductSettings.h"

namespace smartopstest
{
class InMemorySettings
{
public:
    InMemorySettings()
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        previous = std::move (productSettingsDocument());
        productSettingsDocument() = std::make_unique<juce::XmlElement> ("Sarnivo");
    }

    ~InMemorySettings()
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        productSettingsDocument() = std::move (previous);
    }

    void set (const juce::String& section, const juce::String& key, const juce::String& value)
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        setSectionAttribute (*productSettingsDocument(), section, key, value);
    }

    /** The stored value, or the empty text when there is none. */
    juce::String get (const juce::String& section, const juce::String& key) const
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        juce::String out;
        if (auto& doc = productSettingsDocument())
            findSectionAttribute (*doc, section, key, {}, out);
        return out;
    }

private:
    std::unique_ptr<juce::XmlElement> previous;

    JUCE_DECLARE_NON_COPYABLE (InMemorySettings)
};
} // namespace smartopstest
