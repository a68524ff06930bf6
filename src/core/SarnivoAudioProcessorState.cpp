// What the host sees of presets and of the project's state: its programs are the preset slots,
// and the state block is the state element in the framework's binary XML wrapping.

#include "core/SarnivoAudioProcessor.h"

#include "core/ProductIdentity.h"
#include "core/SafeXml.h"

#include <string>
#include <unordered_set>

namespace
{
// "VC2!" read as a 32-bit little-endian number.
constexpr uint32_t stateMagic = 0x21324356;
constexpr int stateHeaderBytes = 8;

const char* const partialAttribute = "_Partial_";

/** Attribute names a state element carries for the controller: parameter ids and short names,
    custom-setting keys and the two markers. */
std::unordered_set<std::string> controllerAttributeNames (const ParamManager& manager)
{
    std::unordered_set<std::string> names { partialAttribute, presetNameAttribute };

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        const auto& parameter = manager.getParameter (i);
        names.insert (parameter.getId().toStdString());

        if (parameter.hasShortName())
            names.insert (parameter.getShortName().toStdString());
    }

    for (const auto& key : manager.customKeys)
        names.insert (key.toStdString());

    return names;
}

/** The state element of a block, or nullptr when the block is not one: too short, another
    magic, a length of 0 or below, text that is too large, not UTF-8 or refused by SafeXml. A
    stored length beyond the block is cut to the bytes present. Of the attributes the controller
    does not read, those named in extraNames are kept, and of the others only the first ones, at
    most maxUnknown of them and SafeXml::maxExtraStateBytes as written. */
std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes, const ParamManager& manager,
                                                    const juce::StringArray& extraNames, int maxUnknown)
{
    if (data == nullptr || sizeInBytes < stateHeaderBytes + 1)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return nullptr;

    const auto storedLength = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (storedLength <= 0)
        return nullptr;

    const auto length = (size_t) std::min (storedLength, sizeInBytes - stateHeaderBytes);
    const auto* text = bytes + stateHeaderBytes;

    // Checked before anything is converted: a block can claim any size.
    if (length > SafeXml::maxDocumentBytes || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return nullptr;

    auto known = controllerAttributeNames (manager);

    for (const auto& name : extraNames)
        known.insert (name.toStdString());

    int unknownKept = 0;

    auto keep = [&] (std::string_view name)
    {
        if (known.count (std::string (name)) != 0)
            return true;

        if (unknownKept == maxUnknown)
            return false;

        ++unknownKept;
        return true;
    };

    auto element = SafeXml::parseKeepingRootAttributes (SafeXml::textOfBytes (text, (size_t) length), keep);

    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (productStateTagName()))
        return nullptr;

    // Their values can be long: what is handed on to the next save stays within its share of it.
    size_t unknownBytes = 0;

    for (int i = 0; i < element->getNumAttributes();)
    {
        const auto name = element->getAttributeName (i);

        if (known.count (name.toStdString()) == 0)
        {
            unknownBytes += SafeXml::writtenAttributeBytes (name, element->getAttributeValue (i));

            if (unknownBytes > SafeXml::maxExtraStateBytes)
            {
                element->removeAttribute (name);
                continue;
            }
        }

        ++i;
    }

    return element;
}
} // namespace

//==============================================================================
int SarnivoAudioProcessor::getNumPrograms()
{
    // Fixed at construction.
    const auto& manager = paramController.getParamManager();
    return manager.factoryCount + manager.userCount;
}

int SarnivoAudioProcessor::getCurrentProgram()
{
    return paramController.getParamManager().currentSlot;
}

void SarnivoAudioProcessor::setCurrentProgram (int index)
{
    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        const auto& manager = paramController.getParamManager();
        const bool selectable = juce::isPositiveAndBelow (index, (int) manager.slots.size())
                                && (index < manager.factoryCount || manager.slots[(size_t) index].used);

        if (selectable)
            paramController.selectPreset (index);
    }

    tryDispatchParameterChanges();
    notifyHostOfParameterValues (hostHearsOnlyAnnouncedValues());
}

const juce::String SarnivoAudioProcessor::getProgramName (int index)
{
    // The host's own program menu follows what other instances and programs stored, as the
    // editor's menus do; the follow never waits for a lock.
    paramController.followStoredPresets();
    return paramController.getPresetName (index);
}

void SarnivoAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    paramController.renamePreset (index, newName);
}

//==============================================================================
void SarnivoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    syncInstanceNameFromHost();

    juce::XmlElement state (productStateTagName());
    paramController.writeCurrentValuesToXml (state);

    // The extra attributes are written from their own element by the same writer and joined in
    // as text: setting them on the state one by one would walk its whole list for each.
    const auto format = juce::XmlElement::TextFormat().singleLine();
    auto text = state.toString (format).dropLastCharacters (2); // "/>"

    if (extraStateElement.getNumAttributes() > 0)
    {
        const auto extras = extraStateElement.toString (format.withoutHeader());
        text << extras.substring (extras.indexOfChar (' '), extras.length() - 2);
    }

    text << "/>";

    // Replaces the block's contents: magic, length, the one-line text, a zero byte.
    const auto length = text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out (destData, false);
    out.writeInt ((int) stateMagic);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), length);
    out.writeByte (0);
}

void SarnivoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    syncInstanceNameFromHost();

    const auto element = readStateElement (data, sizeInBytes, paramController.getParamManager(),
                                           namedExtraStateAttributes(), maxExtraStateAttributes);

    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());

        // A project's state is not an edit: neither the reset nor the apply is an undo step.
        const bool recording = paramController.isUndoEnabled();
        paramController.setUndoEnabled (false);
        paramController.resetToFactoryState();

        if (element != nullptr)
        {
            // The element names each attribute once: the extras are all it holds but the
            // parameters, the custom settings and the markers (found by name, not by position,
            // which the framework finds by walking its list from the start).
            const auto& manager = paramController.getParamManager();
            juce::XmlElement extras (*element);
            extras.deleteAllChildElements();
            extras.setTagName (extraStateElement.getTagName());

            for (int i = 0; i < manager.getParameterCount(); ++i)
                extras.removeAttribute (manager.getParameter (i).getId());

            for (const auto& key : manager.customKeys)
                extras.removeAttribute (key);

            for (const char* marker : { partialAttribute, presetNameAttribute })
                extras.removeAttribute (marker);

            extraStateElement = std::move (extras);

            // Parameters the element does not name keep the factory values just set.
            juce::XmlElement partial (*element);
            partial.setAttribute (partialAttribute, 1);
            paramController.applyStateXml (partial, false);
        }

        paramController.setUndoEnabled (recording);
    }

    notifyHostOfParameterValues (hostHearsOnlyAnnouncedValues());
}
