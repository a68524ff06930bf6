/*
 * Builds the element's text by appending to one string: the constructor opens it, and numbers and
 * bypass states both go through addText, which alone sets the quoting.
 */
#include "analysis/OperationResult.h"

#include "core/NumberText.h"
#include "core/ProductIdentity.h"

const char* getEqModelName (int model) noexcept
{
    // An index outside 0 to 4 gives the empty string, not a null pointer.
    static const char* const names[] = { "American", "British", "German", "Soviet", "Japanese" };
    return model >= 0 && model < 5 ? names[model] : "";
}

juce::String formatResultNumber (double value)
{
    return NumberText::formatFixed (value, 2);
}

OperationResultWriter::OperationResultWriter()
    : text ("<" + juce::String (productDisplayName) + " ")
{
}

void OperationResultWriter::addText (const juce::String& parameterId, const juce::String& value)
{
    // The trailing blank keeps this attribute apart from the next one.
    text << parameterId << "=\"" << value << "\" ";
}

void OperationResultWriter::addNumber (const juce::String& parameterId, double value)
{
    addText (parameterId, formatResultNumber (value));
}

void OperationResultWriter::addBypass (const juce::String& parameterId, bool switchedOff)
{
    addText (parameterId, switchedOff ? "On" : "Off");
}
