/*
 * Holds parameters in a fixed-length owning array and carries their value texts to and from XML
 * settings files. Lookups by index give a reference in all cases, with one shared placeholder
 * standing in for a bad index or an empty entry. Saving starts from the document already on disk
 * and replaces the text of the list's own elements; loading hands each element's text to its
 * parameter to interpret.
 */
#include "core/ParamList.h"

#include "core/MakerDataFolder.h"
#include "core/SafeXml.h"

#include <algorithm>

namespace
{
// One instance serves every list, so these setters have empty bodies: a value that got through
// would show up at each other holder of a bad index.
class InvalidParameter final : public Parameter
{
public:
    InvalidParameter()
        : Parameter ("invalid", "", "", 0, "", 0, 0.0, 1.0, 0.0)
    {
    }

    void setNormalisedValue (bool, uint32_t, float) override {}
    void setRange (int, bool, double, double, double) override {}
    void setVisibleRange (int, double, double, double) override {}
    void setLimits (double, double) override {}
    void setValue (bool, double) override {}
    void setDefaultNormalised (float) override {}
    void setDefaultValue (double) override {}
    bool setValueFromText (const juce::String&) override { return false; }
    void setChanged (uint32_t) override {}
    void createDefaultSnapMap() override {}
    void setSnapMap (const juce::String&) override {}
};

InvalidParameter invalidParameterInstance;
} // namespace

Parameter& invalidParameter = invalidParameterInstance;

//==============================================================================
ParamList::ParamList (int count)
    : parameterCount (juce::jmax (0, count))
{
    // Sized in the body because parameters is declared ahead of parameterCount and so is
    // initialised first; in the initialiser list it would read a count not yet set.
    parameters.resize ((size_t) parameterCount);
}

ParamList::~ParamList()
{
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
        it->reset();
}

void ParamList::setParameter (int index, std::unique_ptr<Parameter> parameter)
{
    if (index >= 0 && index < parameterCount)
        parameters[(size_t) index] = std::move (parameter);
}

Parameter& ParamList::getParameter (int index) const noexcept
{
    if (index >= 0 && index < parameterCount && parameters[(size_t) index] != nullptr)
        return *parameters[(size_t) index];

    return invalidParameter;
}

void ParamList::completeList()
{
    for (const auto& parameter : parameters)
    {
        // With entries 0, 1 and 3 filled, 0 and 1 are handled and 3 is not.
        if (parameter == nullptr)
            return;

        if (parameter->getNumSteps() == 0)
            parameter->createDefaultSnapMap();
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> ParamList::readOwnSettingsDocument (const juce::File& file)
{
    // exists() is true for a folder as well, so a folder of this name does not pass for a missing
    // file.
    if (! file.exists())
        return std::make_unique<juce::XmlElement> (makerName);

    auto root = SafeXml::parseFile (file);
    return root != nullptr && root->getTagName().equalsIgnoreCase (makerName) ? std::move (root) : nullptr;
}

void ParamList::writeToSettingsXml (juce::XmlElement& root) const
{
    for (int index = 0; index < parameterCount; ++index)
        writeToSettingsXml (root, index);
}

void ParamList::writeToSettingsXml (juce::XmlElement& root, int index) const
{
    if (index < 0 || index >= parameterCount)
        return;

    // Reads the array itself, not getParameter: the placeholder's id "invalid" is a valid XML
    // name, so an empty entry could end up as an element in the file.
    const auto& parameter = parameters[(size_t) index];

    if (parameter == nullptr || (parameter->getFlags() & Parameter::notSaved) != 0)
        return;

    const auto id = parameter->getId();

    if (! juce::XmlElement::isValidXmlName (id))
        return;

    const auto text = parameter->getText();

    if (auto* element = SafeXml::findChildIgnoringCase (root, id))
    {
        // Runs backwards because a removal moves the later children down by one. Nested elements
        // stay; only text is replaced.
        for (int i = element->getNumChildElements(); --i >= 0;)
            if (auto* child = element->getChildElement (i); child->isTextElement())
                element->removeChildElement (child, true);

        element->addTextElement (text);
    }
    else
    {
        root.createNewChildElement (id)->addTextElement (text);
    }
}

void ParamList::readFromSettingsXml (const juce::XmlElement& root, const std::vector<int>& except)
{
    for (int index = 0; index < parameterCount; ++index)
    {
        const auto& parameter = parameters[(size_t) index];

        // The notSaved flag is not consulted here: if the document has an element for such a
        // parameter, it is read.
        if (parameter == nullptr || std::find (except.begin(), except.end(), index) != except.end())
            continue;

        if (auto* element = SafeXml::findChildIgnoringCase (root, parameter->getId()))
            parameter->setValueFromText (element->getAllSubText());
    }
}

bool ParamList::writeSettingsFile (const juce::String& fileName) const
{
    if (! createMakerDataFolder())
        return false;

    const juce::File file (getMakerDataFile (fileName));
    const auto root = readOwnSettingsDocument (file);

    // A file that cannot be read as ours is left as it is: writing over it would lose whatever it
    // holds, perhaps another product's settings.
    if (root == nullptr)
        return false;

    writeToSettingsXml (*root);
    return SafeXml::writeFileAtomically (file, *root, settingsXmlFormat());
}

bool ParamList::readSettingsFile (const juce::String& fileName)
{
    const auto path = getMakerDataFile (fileName);

    // An empty path counts as a missing file. The current values then stand, and the result is
    // true whether or not a file could be made.
    if (path.isEmpty() || ! juce::File (path).exists())
    {
        writeSettingsFile (fileName);
        return true;
    }

    const auto root = readOwnSettingsDocument (juce::File (path));

    if (root == nullptr)
        return false;

    readFromSettingsXml (*root, {});
    return true;
}
