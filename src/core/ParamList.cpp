#include "core/ParamList.h"

#include "core/MakerDataFolder.h"
#include "core/SafeXml.h"

namespace
{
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
        if (parameter == nullptr)
            return;

        if (parameter->getNumSteps() == 0)
            parameter->createDefaultSnapMap();
    }
}

//==============================================================================
namespace
{
/** The document of a settings file when it is one of ours; a new one when there is no file;
    nullptr when the file is there but does not parse or has another root. */
std::unique_ptr<juce::XmlElement> readOwnSettingsDocument (const juce::File& file)
{
    if (! file.exists())
        return std::make_unique<juce::XmlElement> (makerName);

    auto root = SafeXml::parseFile (file);
    return root != nullptr && root->getTagName().equalsIgnoreCase (makerName) ? std::move (root) : nullptr;
}
} // namespace

bool ParamList::isReadableSettingsFile (const juce::String& fileName)
{
    const auto path = getMakerDataFile (fileName);
    return path.isEmpty() || readOwnSettingsDocument (juce::File (path)) != nullptr;
}

void ParamList::writeToSettingsXml (juce::XmlElement& root) const
{
    for (const auto& parameter : parameters)
    {
        if (parameter == nullptr || (parameter->getFlags() & Parameter::notSaved) != 0)
            continue;

        const auto id = parameter->getId();

        if (! juce::XmlElement::isValidXmlName (id))
            continue;

        const auto text = parameter->getText();

        if (auto* element = SafeXml::findChildIgnoringCase (root, id))
        {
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
}

bool ParamList::writeSettingsFile (const juce::String& fileName) const
{
    const auto folderPath = getMakerDataFile ({});

    if (folderPath.isEmpty())
        return false;

    const juce::File folder (folderPath);

    if (! folder.isDirectory())
        folder.createDirectory();

    if (! folder.isDirectory())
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

    if (path.isEmpty() || ! juce::File (path).exists())
    {
        writeSettingsFile (fileName);
        return true;
    }

    const auto root = readOwnSettingsDocument (juce::File (path));

    if (root == nullptr)
        return false;

    for (const auto& parameter : parameters)
    {
        if (parameter == nullptr)
            continue;

        if (auto* element = SafeXml::findChildIgnoringCase (*root, parameter->getId()))
            parameter->setValueFromText (element->getAllSubText());
    }

    return true;
}
