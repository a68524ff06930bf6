// The settings files' format, apart from the parameter lists so that code which only writes
// settings files (the local-data import) needs nothing else.

#include "core/ParamList.h"

juce::XmlElement::TextFormat settingsXmlFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.addDefaultHeader = true;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}
