#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The title and description of one help entry; an empty title means no source knows the key. */
struct HelpText
{
    juce::String title;
    juce::String description;
};

/** The texts of the hover help: the product's and the top bar's embedded documents, and the
    entries of the user's own help file, which override them key by key. */
class HelpDocuments
{
public:
    /** Parses the two embedded documents. */
    HelpDocuments();

    /** Documents given as text, in place of the embedded ones. */
    HelpDocuments (const juce::String& productText, const juce::String& defaultText);

    ~HelpDocuments();

    /** User files larger than this are not read at all: they count as absent. */
    static constexpr juce::int64 maximumUserFileBytes = 1 << 20;

    /** Deepest nesting of arrays and objects read from a user file. The JSON parser recurses once
        per level, so a file of brackets alone would otherwise overflow the stack. */
    static constexpr int maximumUserFileNesting = 64;

    /** "Ferrowin_help.json" in the maker's folder. */
    static juce::File getUserFile();

    /** Reads the user's help file. Returns the error to report, empty when the file was read,
        is absent, too large or holds only white space. On an error the user entries are
        absent. */
    juce::String loadUserFile (const juce::File& file);

    /** Parses user help text as loadUserFile does; the error text, or empty. */
    juce::String setUserText (const juce::String& text);

    /** The texts for a key: the product document, then the top bar's document, then the user
        file, each source that has the key replacing both texts. Document tags compare without
        letter case, user-file keys exactly. */
    HelpText lookUp (const juce::String& key) const;

    const juce::var& getUserHelp() const noexcept { return userHelp; }

private:
    std::unique_ptr<juce::XmlElement> productDocument, defaultDocument;
    juce::var userHelp;

    JUCE_DECLARE_NON_COPYABLE (HelpDocuments)
};
