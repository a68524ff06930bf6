#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string_view>

/** Reading XML that came from outside (settings and preset files, host state, pasted or shared
    text, reference files) and writing the plug-in's own XML files.

    Untrusted text is parsed from a string after these checks: its size; the absence of
    "<!DOCTYPE" and "<!ENTITY" (no entity expansion, no external resources); well-formed UTF-8
    (bytes that start no well-formed sequence are replaced by U+FFFD first); plain markup as our
    own writers produce it (no processing instructions after the prolog, only the five named
    and well-formed numeric entity references, tags of names and quoted values only), because
    the framework's parser loops for ever or reads past the end of the text on some other
    forms; and a limit on how deeply elements nest (the parser recurses once per level).
    Anything that fails gives nullptr. */
namespace SafeXml
{
/** State, presets and settings files. */
constexpr size_t maxDocumentBytes = 1024 * 1024;

/** Reference files and shared text. */
constexpr size_t maxSmallDocumentBytes = 64 * 1024;

// What the writers may put in, bounded so that every text the plug-in writes stays within what
// its reader above accepts. Sizes are of the written text (writtenAttributeBytes): the writer
// escapes ">" as "&gt;", a line break as "&#10;" and a character outside its plain ASCII set as
// a numeric reference of up to ten bytes, so a count of characters says little.

/** One custom-model setting's value as written: room for the longest expression a model
    accepts (4096 characters) with its operators escaped. */
constexpr size_t maxCustomValueBytes = 16 * 1024;

/** All custom-model settings of one state or preset as written (names, values, quotes). */
constexpr size_t maxCustomSettingsBytes = 40 * 1024;

/** Unknown attributes a restored host state hands on to the next save, as written. */
constexpr size_t maxExtraStateBytes = 16 * 1024;

/** Everything of a state or a user-preset entry but its custom settings and extras: the tag, the
    parameters' ids and values (and an entry's numeric copy of them), a preset name. */
constexpr size_t maxStateRemainderBytes = 8 * 1024;

static_assert (maxStateRemainderBytes + maxCustomSettingsBytes <= maxSmallDocumentBytes,
               "a copied state must paste back");
static_assert (maxStateRemainderBytes + maxCustomSettingsBytes + maxExtraStateBytes <= maxDocumentBytes,
               "a host state must restore");
static_assert (20 * (maxStateRemainderBytes + maxCustomSettingsBytes) + 64 * 1024 <= maxDocumentBytes,
               "the settings file must hold twenty user presets and the other settings");

/** The bytes of one attribute, a blank, name="value", in a document of the framework's writer. */
size_t writtenAttributeBytes (const juce::String& name, const juce::String& value);

/** Deepest element nesting accepted; the system's own documents use fewer than ten levels. */
constexpr int maxNestingDepth = 64;

/** The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD. Text
    from outside (a clipboard, a file) can hold malformed UTF-8, which the framework's character
    walks (trim, case changes, byte counts) read past the end of, so it is repaired before any of
    them sees it. */
juce::String withWellFormedUtf8 (const juce::String& text);

/** The text of bytes from outside, decoded as the framework decodes UTF-8 but without its debug
    check that they are well-formed: what is not well-formed stays for the caller to refuse or
    repair (withWellFormedUtf8). */
inline juce::String textOfBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    return size == 0 ? juce::String() : juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));
}

/** Parses untrusted XML text; nullptr when it is too large (UTF-8 bytes), declares a document
    type or an entity, nests deeper than maxDepth or does not parse. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                         size_t maxBytes = maxDocumentBytes,
                                         int maxDepth = maxNestingDepth);

/** As parse, but of the root element's attributes only those whose name keep accepts reach the
    result, each once (its first occurrence; keep is asked once per name it has not yet kept).
    The framework's parser pools every attribute name in a sorted list, which takes time growing
    with the square of the number of names, so a text carrying very many is thinned out first
    in one linear walk. */
std::unique_ptr<juce::XmlElement> parseKeepingRootAttributes (const juce::String& text,
                                                              const std::function<bool (std::string_view name)>& keep,
                                                              size_t maxBytes = maxDocumentBytes,
                                                              int maxDepth = maxNestingDepth);

/** Reads a whole file (refusing one larger than maxBytes before loading it) and parses it as
    above; nullptr when the file is missing, unreadable or refused. Only a regular file is read:
    a pipe, a device, a socket or a folder in its place (or a link to one) is never opened. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                             size_t maxBytes = maxDocumentBytes,
                                             int maxDepth = maxNestingDepth);

/** True when text has no "<!DOCTYPE" or "<!ENTITY" (in any case), is well-formed UTF-8 in
    plain markup (see above) and no element nests deeper than maxDepth. */
bool isAcceptable (const juce::String& text, int maxDepth = maxNestingDepth);

/** Writes text as the whole file: into a temporary file beside it, which then replaces the
    target, so a reader never sees half a file and a failed write leaves the old file as it was.
    A text of more than maxBytes (UTF-8) is refused before anything is written: its reader would
    refuse the file and lose everything in it. So is a path that names anything but a regular
    file (a folder in its place is left as it is, at once). */
bool writeFileAtomically (const juce::File& file, const juce::String& text, size_t maxBytes = maxDocumentBytes);

/** Writes an element as a whole document in the given format, through a temporary file and a
    rename as above. */
bool writeFileAtomically (const juce::File& file,
                          const juce::XmlElement& element,
                          const juce::XmlElement::TextFormat& format,
                          size_t maxBytes = maxDocumentBytes);

/** The first child element whose tag equals tagName ignoring case (the system's XML files
    match tags that way), or nullptr. */
juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tagName);

/** The system's reading of a boolean attribute: true when its first non-blank character is
    "1", "t", "T", "y" or "Y". */
bool readBoolText (const juce::String& text);
} // namespace SafeXml
