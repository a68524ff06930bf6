/*
 * Rewrites the parameter blocks of an LV2 manifest text so that units, scales and scale points
 * follow the plug-in's own parameters. completeManifest finds each block by the parameter's id,
 * cuts the text after the maximum's number and puts in what statementsAfterMaximum builds from the
 * Parameter object. The work is done on a copy, which is handed back only after the last parameter
 * has succeeded.
 */
#include "core/Lv2ParameterTurtle.h"

#include "core/FrequencyParameter.h"

namespace
{
juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first; in the other order the ones just added before quotation marks
    // would be doubled too, and the string would end early.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::String unitStatement (const juce::String& label)
{
    if (label == "dB")
        return "units:unit units:db";

    if (label == "Hz")
        return "units:unit units:hz";

    return "units:unit [\n\t\ta units:Unit ;\n\t\trdfs:label " + quoted (label) + " ;\n\t\tunits:symbol "
           + quoted (label) + " ;\n\t\tunits:render " + quoted ("%f " + label) + " ;\n\t]";
}
} // namespace

namespace Lv2ParameterTurtle
{
juce::String statementsAfterMaximum (const Parameter& parameter)
{
    juce::String text;

    if (parameter.getNumSteps() != 0)
    {
        text << " ;\n\tlv2:portProperty lv2:integer , lv2:enumeration"
             << (parameter.getNumSteps() == 2 ? " , lv2:toggled" : "") << " ;\n\tlv2:scalePoint ";

        for (int value = parameter.getMinimumInt(); value <= parameter.getMaximumInt(); ++value)
            text << (value != parameter.getMinimumInt() ? ", " : "") << "[\n\t\trdfs:label "
                 << quoted (parameter.valueToText (value)) << " ;\n\t\trdf:value " << value << " ;\n\t]";
    }
    else
    {
        if (parameter.getLabel().isNotEmpty())
            text << " ;\n\t" << unitStatement (parameter.getLabel());

        if (dynamic_cast<const FrequencyParameter*> (&parameter) != nullptr)
            text << " ;\n\tlv2:portProperty pprop:logarithmic";
    }

    // The closing dot is part of this text because completeManifest cuts the old one away.
    return text + " .\n";
}

bool completeManifest (juce::String& manifest, const ParamManager& manager, juce::String& error)
{
    juce::String result = manifest;

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        const auto& parameter = manager.getParameter (i);
        // The line break after the id keeps "gain" from matching the block of "gain2".
        const auto header = "plug:" + parameter.getId() + "\n\ta lv2:Parameter ;\n";
        const int start = result.indexOf (header);
        const int next = start < 0 ? -1 : result.indexOf (start + header.length(), "\nplug:");
        const int limit = next < 0 ? result.length() : next;
        const int maximum = start < 0 ? -1 : result.indexOf (start, "\tlv2:maximum ");
        const int end = maximum < 0 ? -1 : result.indexOf (maximum, " .\n");

        // An end beyond the next block's start means that the maximum or the closing dot found
        // belongs to another parameter.
        if (start < 0 || maximum < 0 || end < 0 || end > limit)
        {
            error = "no description of the form expected for " + parameter.getId();
            return false;
        }

        // The number ends at the first blank or statement separator after it.
        int numberEnd = maximum + (int) juce::String ("\tlv2:maximum ").length();

        while (numberEnd < end && ! juce::CharacterFunctions::isWhitespace (result[numberEnd])
               && result[numberEnd] != ';')
            ++numberEnd;

        // Adding 3 skips the old closing blank, dot and line break. The text changes length here,
        // so each round searches it afresh.
        result = result.substring (0, numberEnd) + statementsAfterMaximum (parameter) + result.substring (end + 3);
    }

    manifest = result;
    return true;
}
} // namespace Lv2ParameterTurtle
