#include "core/ParamController.h"

#include "core/MakerDataFolder.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"
#include "platform/FileTime.h"
#include "platform/RegularFile.h"

namespace
{
/** 32-bit float comparison in which a NaN on either side counts as different. */
bool differs (float a, float b) noexcept
{
    return ! (a == b);
}
} // namespace

ParamController::ParamController (std::unique_ptr<ParamManager> manager, const juce::String& fileName)
    : paramManager (std::move (manager))
    , parameterCount (paramManager != nullptr ? paramManager->getParameterCount() : 0)
    , settingsFileName (fileName)
    , settingsFilePath (getMakerDataFile (fileName))
    , gestureActive ((size_t) parameterCount, false)
    , undoHistory (parameterCount)
    , clock ([] { return juce::Time::getMillisecondCounter(); })
{
    jassert (paramManager != nullptr);

    if (paramManager == nullptr)
        paramManager = std::make_unique<ParamManager> (0, 0, 0);
}

ParamController::~ParamController() = default;

void ParamController::setMillisecondClock (std::function<uint32_t()> newClock)
{
    const RecursiveMutex::ScopedLock sl (lock);
    clock = newClock != nullptr ? std::move (newClock) : [] { return juce::Time::getMillisecondCounter(); };
}

bool ParamController::isGestureActive (int index) const
{
    const RecursiveMutex::ScopedLock sl (lock);
    return isValidIndex (index) && gestureActive[(size_t) index];
}

//==============================================================================
void ParamController::beginChangeGesture (int index)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (! isValidIndex (index))
        return;

    const auto& parameter = paramManager->getParameter (index);

    if (undoEnabled && (parameter.getFlags() & Parameter::noUndo) == 0)
    {
        UndoStep step;
        step.type = parameterUndoStep;
        step.parameterIndex = index;
        step.normalisedValue = parameter.getNormalisedValue();
        step.timeMs = now();
        undoHistory.push (step);
        historyChanged = true;
    }

    gestureActive[(size_t) index] = true;
}

void ParamController::setNormalisedValue (int index, float normalised)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (! isValidIndex (index))
        return;

    auto& parameter = paramManager->getParameter (index);
    const float oldValue = parameter.getNormalisedValue();

    if (! gestureActive[(size_t) index] && undoEnabled && (parameter.getFlags() & Parameter::noUndo) == 0
        && differs (oldValue, normalised))
    {
        if (undoHistory.recordValueChange (index, oldValue, now()))
            historyChanged = true;
    }

    parameter.setNormalisedValue (true, Parameter::valueChange, normalised);
    paramManager->followRangesAfterEdit (index);
    abEqual = false;
    presetModified = true;
}

bool ParamController::setNormalisedValueFromHost (int index, float normalised) noexcept
{
    if (! isValidIndex (index))
        return false;

    // Not forced: hosts resend unchanged values (LV2 hosts the bypass every block), and an
    // unchanged value must not make the engine design it again.
    auto& parameter = paramManager->getParameter (index);
    const double before = parameter.getStoredValue();
    parameter.setNormalisedValue (false, Parameter::valueChange, normalised);

    if (parameter.getStoredValue() == before)
        return false;

    abEqual = false;
    presetModified = true;
    return true;
}

void ParamController::endChangeGesture (int index)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (! isValidIndex (index))
        return;

    const auto& parameter = paramManager->getParameter (index);

    if (undoEnabled && undoHistory.canUndo())
    {
        const auto& newest = undoHistory.newestUndoable();

        if (newest.type == parameterUndoStep && newest.parameterIndex == index
            && ! differs (newest.normalisedValue, parameter.getNormalisedValue())
            && (parameter.getFlags() & Parameter::noUndo) == 0)
        {
            undoHistory.removeNewest();
            abEqual = paramManager->abStatesEqual();
            historyChanged = true;
        }
    }

    gestureActive[(size_t) index] = false;
}

void ParamController::beginChangeGesture (int firstIndex, int secondIndex)
{
    const RecursiveMutex::ScopedLock sl (lock);

    std::map<int32_t, float> startValues;

    for (const int index : { firstIndex, secondIndex })
    {
        if (! isValidIndex (index))
            continue;

        const auto& parameter = paramManager->getParameter (index);

        if ((parameter.getFlags() & Parameter::noUndo) == 0)
            startValues.emplace (index, parameter.getNormalisedValue());

        gestureActive[(size_t) index] = true;
    }

    if (! undoEnabled || startValues.empty())
        return;

    UndoStep step;
    step.timeMs = now();

    if (startValues.size() == 1)
    {
        step.type = parameterUndoStep;
        step.parameterIndex = startValues.begin()->first;
        step.normalisedValue = startValues.begin()->second;
    }
    else
    {
        step.type = gestureUndoStep;
        step.gestureValues = std::move (startValues);
    }

    undoHistory.push (step);
    historyChanged = true;
}

void ParamController::endChangeGesture (int firstIndex, int secondIndex)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (undoEnabled && undoHistory.canUndo())
    {
        const auto& newest = undoHistory.newestUndoable();

        if (newest.type == gestureUndoStep && newest.gestureValues.size() == 2
            && newest.gestureValues.count (firstIndex) != 0 && newest.gestureValues.count (secondIndex) != 0)
        {
            bool moved = false;

            for (const auto& [index, value] : newest.gestureValues)
                moved = moved || differs (value, paramManager->getParameter (index).getNormalisedValue());

            if (! moved)
            {
                undoHistory.removeNewest();
                abEqual = paramManager->abStatesEqual();
                historyChanged = true;
            }
        }
        else if (newest.type == parameterUndoStep)
        {
            // Only one of the two records undo; the single-parameter rule applies to it.
            for (const int index : { firstIndex, secondIndex })
                if (newest.parameterIndex == index && isValidIndex (index))
                {
                    endChangeGesture (index);
                    break;
                }
        }
    }

    for (const int index : { firstIndex, secondIndex })
        if (isValidIndex (index))
            gestureActive[(size_t) index] = false;
}

//==============================================================================
void ParamController::setHostIndexRemap (const std::vector<int32_t>& remap)
{
    const RecursiveMutex::ScopedLock sl (lock);

    hostToParamIndex.resize ((size_t) parameterCount, 0);
    paramToHostIndex.resize ((size_t) parameterCount, 0);

    for (size_t j = 0; j < hostToParamIndex.size() && j < remap.size(); ++j)
        hostToParamIndex[j] = remap[j];

    for (int i = 0; i < parameterCount; ++i)
    {
        const auto found = std::find (remap.begin(), remap.end(), i);

        if (found != remap.end())
            paramToHostIndex[(size_t) i] = (int32_t) std::distance (remap.begin(), found);
    }

    hostIndexRemapActive = true;
}

int ParamController::getParamIndexForHost (int hostIndex) const noexcept
{
    if (! hostIndexRemapActive)
        return hostIndex;

    return hostIndex >= 0 && hostIndex < (int) hostToParamIndex.size() ? hostToParamIndex[(size_t) hostIndex] : -1;
}

int ParamController::getHostIndexForParam (int paramIndex) const noexcept
{
    if (! hostIndexRemapActive)
        return paramIndex;

    return paramIndex >= 0 && paramIndex < (int) paramToHostIndex.size() ? paramToHostIndex[(size_t) paramIndex] : -1;
}

//==============================================================================
juce::String ParamController::getSettingsFilePath() const
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    return settingsFilePath;
}

void ParamController::reloadSettingsDocument()
{
    readSettingsFile (false);
}

void ParamController::readSettingsFile (bool evenWhenUnchanged)
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    auto& document = productSettingsDocument();

    if (! evenWhenUnchanged && document != nullptr && settingsFilePath.isNotEmpty()
        && RegularFile::kindOf (settingsFilePath) == RegularFile::Kind::regular
        && FileTime::modificationMs (settingsFilePath) == productSettingsFileTime())
        return;

    const RecursiveMutex::ScopedLock fileLock (productSettingsFileLock);

    if (! createMakerDataFolder())
        return;

    settingsFilePath = getMakerDataFile (settingsFileName);
    auto& stamp = productSettingsContentStamp();
    juce::MemoryBlock bytes;
    uint64_t readStamp = 0;

    // A folder, a pipe or a device in the file's place cannot be read (and is never opened), as a
    // file that does not parse: the document stays null and nothing is written over it.
    switch (RegularFile::read (settingsFilePath, SafeXml::maxDocumentBytes, bytes))
    {
        case RegularFile::ReadResult::missing: readStamp = missingSettingsFileStamp; break;
        case RegularFile::ReadResult::ok: readStamp = settingsContentStamp (bytes.getData(), bytes.getSize()); break;
        case RegularFile::ReadResult::notRegular:
        case RegularFile::ReadResult::tooLarge:
        case RegularFile::ReadResult::failed: break;
    }

    if (readStamp == 0)
    {
        document.reset();
        stamp = 0;
        return;
    }

    // The same bytes as the document was read from or written as: nothing to read again.
    if (document != nullptr && readStamp == stamp)
    {
        productSettingsFileTime() = FileTime::modificationMs (settingsFilePath);
        return;
    }

    if (readStamp == missingSettingsFileStamp)
    {
        document = std::make_unique<juce::XmlElement> (makerName);
    }
    else
    {
        document = SafeXml::parse (SafeXml::textOfBytes (bytes.getData(), bytes.getSize()));

        // Another root is not ours to use or to write into, as a file that does not parse.
        if (document != nullptr && ! document->getTagName().equalsIgnoreCase (makerName))
            document.reset();
    }

    if (document == nullptr)
    {
        stamp = 0;
        return;
    }

    stamp = readStamp;
    productSettingsFileTime() = FileTime::modificationMs (settingsFilePath);
    ++productSettingsChangeCounter;
}

bool ParamController::getSetting (const juce::String& section, const juce::String& key, const juce::String& fallbackKey, juce::String& out)
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    auto& document = productSettingsDocument();

    if (document == nullptr)
        reloadSettingsDocument();

    refreshSnapOverrides (false);
    return document != nullptr && findSectionAttribute (*document, section, key, fallbackKey, out);
}

void ParamController::setSetting (const juce::String& section, const juce::String& key, const juce::String& value)
{
    writeSetting (section, key, value, true);
}

void ParamController::storeDefaultSetting (const juce::String& section, const juce::String& key, const juce::String& value)
{
    writeSetting (section, key, value, false);
}

void ParamController::writeSetting (const juce::String& section, const juce::String& key, const juce::String& value, bool userAsked)
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    auto& document = productSettingsDocument();

    const auto holdsValue = [&]
    {
        juce::String current;
        return document != nullptr && findSectionAttribute (*document, section, key, {}, current) && current == value;
    };

    // What the file holds now, other instances' and programs' changes included: a value already
    // there is not written again, and needs no lock.
    readSettingsFile (true);

    // A file that cannot be read is never written; its own notice tells of it.
    if (document == nullptr || holdsValue())
        return;

    // Read once more under the lock: the one change goes into what the file holds then. A default
    // nobody asked to save waits for no one and is never told of: a later instance stores it.
    const ScopedProductSettingsChange change (settingsFilePath, userAsked);

    if (! change.mayChange())
    {
        if (userAsked)
            settingFault = change.getFault();

        return;
    }

    readSettingsFile (true);

    if (document == nullptr || holdsValue() || ! setSectionAttribute (*document, section, key, value))
        return;

    if (writeSettingsDocument (userAsked))
        ++productSettingsChangeCounter;
    else
        readSettingsFile (true); // back to what the file holds: the value is not kept

    refreshSnapOverrides (false);
}

bool ParamController::writeSettingsDocument (bool noteFault)
{
    const auto& document = productSettingsDocument();

    if (document == nullptr || settingsFilePath.isEmpty())
        return false;

    const auto text = document->toString (settingsXmlFormat());
    const auto size = text.getNumBytesAsUTF8();

    // Refused rather than written past what its reader takes, which would lose the whole file.
    const auto fault = size > SafeXml::maxDocumentBytes ? SettingsFileFault::tooLarge
                       : ! SafeXml::writeFileAtomically (juce::File (settingsFilePath), text) ? SettingsFileFault::notWritten
                                                                                               : SettingsFileFault::none;

    if (fault != SettingsFileFault::none)
    {
        // The document holds what the file does not: the next read parses the file again.
        productSettingsContentStamp() = 0;

        if (noteFault)
            settingFault = fault;

        return false;
    }

    productSettingsContentStamp() = settingsContentStamp (text.toRawUTF8(), size);
    productSettingsFileTime() = FileTime::modificationMs (settingsFilePath);
    return true;
}

//==============================================================================
void ParamController::refreshSnapOverrides (bool mayLoad)
{
    auto& document = productSettingsDocument();

    if (document == nullptr && mayLoad)
        reloadSettingsDocument();

    const int32_t counter = productSettingsChangeCounter;

    if (snapOverridesCounter == counter)
        return;

    // Built aside and swapped in, so the lock is held for no allocation.
    std::vector<juce::String> texts ((size_t) parameterCount);
    std::vector<char> present ((size_t) parameterCount, 0);

    if (document != nullptr)
    {
        for (int i = 0; i < parameterCount; ++i)
        {
            // The parameter's id only: an empty value is an override too.
            const auto id = paramManager->getParameter (i).getId();
            present[(size_t) i] = findSectionAttribute (*document, snapSectionName, id, {}, texts[(size_t) i]) ? 1 : 0;
        }
    }

    {
        const RecursiveMutex::ScopedLock sl (snapOverrideLock);
        snapOverrideTexts.swap (texts);
        hasSnapOverride.swap (present);
    }

    snapOverridesCounter = counter;
}

void ParamController::setSnapMapFromSettings (int index, const juce::String& snapMap, bool allowOverride)
{
    auto& parameter = paramManager->getParameter (index);

    if (! allowOverride)
    {
        parameter.setSnapMap (snapMap);
        return;
    }

    if (snapOverridesCounter < 0)
    {
        // First use (the product's construction): the file may have to be read.
        const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
        refreshSnapOverrides (true);
    }
    else if (snapOverridesCounter != productSettingsChangeCounter)
    {
        // Another instance reloaded or wrote the document: take its entries from memory when the
        // document is free this moment, otherwise keep the ones read last.
        const RecursiveMutex::ScopedTryLock access (productSettingsAccessLock);

        if (access.isLocked())
            refreshSnapOverrides (false);
    }

    juce::String text = snapMap;

    {
        const RecursiveMutex::ScopedLock sl (snapOverrideLock);

        if (isValidIndex (index) && (size_t) index < hasSnapOverride.size() && hasSnapOverride[(size_t) index] != 0)
            text = snapOverrideTexts[(size_t) index];
    }

    parameter.setSnapMap (text);
}

bool ParamController::addMissingSnapEntries (juce::XmlElement& document, bool change) const
{
    bool missing = false;

    for (int i = 0; i < parameterCount; ++i)
    {
        const auto& parameter = paramManager->getParameter (i);
        const auto& snapValues = parameter.getSnapValues();

        if (snapValues.empty())
            continue;

        juce::String existing;

        if (findSectionAttribute (document, snapSectionName, parameter.getId(), {}, existing)
            || (parameter.hasShortName() && findSectionAttribute (document, snapSectionName, parameter.getShortName(), {}, existing)))
            continue;

        if (! change)
        {
            // An id that cannot be a key is never written, so it is never missing either.
            if (juce::XmlElement::isValidXmlName (parameter.getId()))
                return true;

            continue;
        }

        juce::StringArray texts;

        for (const double v : snapValues)
            texts.add (parameter.valueToText (v));

        missing = setSectionAttribute (document, snapSectionName, parameter.getId(), texts.joinIntoString (",")) || missing;
    }

    return missing;
}

void ParamController::exportSnapMapsToSettings()
{
    const RecursiveMutex::ScopedLock access (productSettingsAccessLock);
    reloadSettingsDocument();

    auto& document = productSettingsDocument();

    // Every instance does this as it is made: only when an entry is missing is the file locked,
    // and then only when nobody holds it this moment. Nobody asked for this write, so a failure
    // is never told of; the next instance made writes the entries.
    if (document == nullptr || ! addMissingSnapEntries (*document, false))
    {
        refreshSnapOverrides (false);
        return;
    }

    const ScopedProductSettingsChange change (settingsFilePath, false);

    if (! change.mayChange())
    {
        refreshSnapOverrides (false);
        return;
    }

    readSettingsFile (true);

    if (document == nullptr)
        return;

    const bool stored = addMissingSnapEntries (*document, true);

    if (stored && writeSettingsDocument (false))
        ++productSettingsChangeCounter;
    else if (stored)
        readSettingsFile (true);

    refreshSnapOverrides (false);
}
