#pragma once

#include "core/SettingsFileChange.h"
#include "platform/RecursiveMutex.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The process-wide parsed copy of the product's settings file ("Ferrowin.conf"), shared by every
    instance in the host process. The parameter controller reads, writes and reloads it
    (ParamController::getSetting and friends); these are the shared pieces.

    Lock order: productSettingsAccessLock before productSettingsFileLock, and the controller's own
    lock before productSettingsFileLock; the controller's lock is never requested while either
    of these is held. Innermost, inside productSettingsFileLock, each change of the file takes the
    lock that other processes respect (ScopedProductSettingsChange); never on the audio thread. */

/** Held by every read and write of the document. */
extern RecursiveMutex productSettingsAccessLock;

/** Held while the document is reloaded, and by the preset operations around every access to the
    user-preset entries of the file. */
extern RecursiveMutex productSettingsFileLock;

/** The lock file beside the settings file that other processes respect; entered only with
    productSettingsFileLock held (ScopedProductSettingsChange). */
InterProcessFileLock& productSettingsProcessLock();

/** Held around each read-change-write of the settings file at filePath: productSettingsFileLock,
    then, innermost, the lock that other processes respect. */
class ScopedProductSettingsChange : public ScopedSettingsFileChange
{
public:
    explicit ScopedProductSettingsChange (const juce::String& filePath, bool waitForOthers = true)
        : ScopedSettingsFileChange (productSettingsFileLock, productSettingsProcessLock(), filePath, waitForOthers)
    {
    }
};

/** Raised by one after every successful reload and every write; readable without a lock. */
extern std::atomic<int32_t> productSettingsChangeCounter;

/** The section holding the per-parameter snap-map overrides. */
extern const char* const snapSectionName;

/** The parsed document (root element "Sarnivo"), or nullptr when none is loaded. Only with
    productSettingsAccessLock held; replaced only with both locks held. */
std::unique_ptr<juce::XmlElement>& productSettingsDocument();

/** Modification time (ms) of the file when it was last loaded, 0 when unreadable. */
std::atomic<int64_t>& productSettingsFileTime();

/** What the document was last loaded from or written as: a stamp of the file's bytes (its size
    and a hash of them), missingSettingsFileStamp for no file, 0 when unknown. A reload that finds
    the same bytes keeps the document as it is. */
std::atomic<uint64_t>& productSettingsContentStamp();
constexpr uint64_t missingSettingsFileStamp = 1;
uint64_t settingsContentStamp (const void* data, size_t size);

/** Code that writes the settings file directly (the user-preset store) calls this afterwards, so
    that the next reload reads the file even when the file system's clock did not move on. */
void markProductSettingsFileChanged();

/** Drops the parsed document (the base processor does this when the last instance goes); the
    next access parses the file again. Takes productSettingsAccessLock. */
void releaseProductSettingsDocument();

/** In an element whose children are sections: the first section whose tag equals section
    ignoring case, in it the attribute named key, else the one named fallbackKey (names compared
    exactly). True and out := its value when found; otherwise out is left as it was. */
bool findSectionAttribute (const juce::XmlElement& root,
                           const juce::String& section,
                           const juce::String& key,
                           const juce::String& fallbackKey,
                           juce::String& out);

/** The first section whose tag equals section ignoring case, or a new last child of that name,
    gets attribute key := value. False, changing nothing, when section or key is no valid XML
    name (the written file would not parse again). */
bool setSectionAttribute (juce::XmlElement& root,
                          const juce::String& section,
                          const juce::String& key,
                          const juce::String& value);
