#pragma once

#include "core/Parameter.h"

#include <memory>
#include <vector>

/** The placeholder that every list hands out for an index it does not hold: id "invalid", range
    0..1, reads 0 and carries no change bits. It refuses every change, so a caller with a bad index
    cannot disturb another instance through it. */
extern Parameter& invalidParameter;

/** The format of every settings and preset file the system writes: the XML declaration with
    encoding "UTF-8", attributes wrapped at 60 columns, "\r\n" line ends. */
juce::XmlElement::TextFormat settingsXmlFormat();

/** An owning list of parameters, addressed by index. Index i addresses entry i for
    0 <= i < getParameterCount(); any other index, and an entry not yet set, addresses
    invalidParameter. */
class ParamList
{
public:
    explicit ParamList (int count);

    /** Deletes the parameters from the last entry to the first. */
    virtual ~ParamList();

    /** Takes the parameter into entry index, deleting the one held there; with a bad index the
        parameter given is deleted and the list stays as it was. */
    virtual void setParameter (int index, std::unique_ptr<Parameter> parameter);

    Parameter& getParameter (int index) const noexcept;
    int getParameterCount() const noexcept { return parameterCount; }

    /** Run once by the list's builder after every entry is set: each continuous parameter gets
        its default snap map, in index order, up to the first entry that is missing. */
    void completeList();

    /** Writes each parameter not flagged 0x400 as a child element of root named by its id
        (matched ignoring case) holding its value text; other children and attributes stay. */
    void writeToSettingsXml (juce::XmlElement& root) const;

    /** The same for the one parameter of index. */
    void writeToSettingsXml (juce::XmlElement& root, int index) const;

    /** Reads each parameter but those of the indexes in except from the child element of root
        named by its id (matched ignoring case); a missing element or a value that does not read
        leaves the parameter as it is. */
    void readFromSettingsXml (const juce::XmlElement& root, const std::vector<int>& except);

    /** Writes the list into a settings file of the maker's data folder, merging into the
        document there, or making a new one when there is none. A file there that does not parse
        or is not ours is left as it is. True when written. */
    bool writeSettingsFile (const juce::String& fileName) const;

    /** Reads the list from a settings file of the maker's data folder. A missing file is created
        from the current values. A file that does not parse or is not ours changes nothing, is
        not rewritten, and gives false. */
    bool readSettingsFile (const juce::String& fileName);

    /** The document of a settings file when it is one of ours; a new one when there is no file;
        nullptr when something is there that does not parse, has another root or is no regular
        file. */
    static std::unique_ptr<juce::XmlElement> readOwnSettingsDocument (const juce::File& file);

private:
    std::vector<std::unique_ptr<Parameter>> parameters;
    const int parameterCount;

    JUCE_DECLARE_NON_COPYABLE (ParamList)
};
