/*
 * Pins down which XML texts SafeXml accepts, what it gives back and how it reads and writes files.
 * Texts go in as literals, as raw bytes through textOfBytes or as files, and a null result means
 * refusal. Lists of bad input go through both parse and parseKeepingRootAttributes, so the two
 * entry points must refuse the same texts. Results are checked with ASSERT_NE before they are
 * read, because a null pointer would otherwise end the whole run. The file tests work in separate
 * folders under the test home folder, so no test relies on another having run.
 */
#include "core/SafeXml.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds depth open tags followed by as many close tags. The ">" inside the quoted value is legal
// XML, so a depth count that ended the tag at the first ">" would misread the text. A depth of 2
// gives two nested "a" elements, both with the value "1>2".
juce::String nested (int depth)
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < depth; ++i)
        text << "<a x=\"1>2\">";

    for (int i = 0; i < depth; ++i)
        text << "</a>";

    return text.toString();
}

TEST (SafeXml, ParsesAnOrdinaryDocument)
{
    // The "<b>" in the comment is never closed, so the document only parses if comment content is
    // not taken for tags.
    auto xml = SafeXml::parse ("<?xml version=\"1.0\"?>\n<!-- note <b> -->\n<Sarnivo a=\"1\"><x>text</x><y/></Sarnivo>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Sarnivo");
    EXPECT_EQ (xml->getNumChildElements(), 2);
}

TEST (SafeXml, RefusesDocumentTypesAndEntities)
{
    const char* texts[] = {
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\">]><lolz>&lol2;</lolz>",
        "<!ENTITY x \"y\"><a/>",
        "<!doctype a><a/>",
        "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a>&xxe;</a>",
    };

    for (auto* text : texts)
    {
        // EXPECT rather than ASSERT lets the loop go on after a failure, and the streamed text
        // shows which entry failed.
        EXPECT_EQ (SafeXml::parse (text), nullptr) << text;
        EXPECT_EQ (SafeXml::parseKeepingRootAttributes (text, [] (std::string_view) { return true; }), nullptr) << text;
    }
}

TEST (SafeXml, RefusesTextsAboveTheSizeCap)
{
    const juce::String small ("<a>" + juce::String::repeatedString ("x", 100) + "</a>");
    // The cap is inclusive: the text is 3 + 100 + 4 = 107 bytes, so a cap of 107 accepts it and
    // 106 refuses it.
    EXPECT_NE (SafeXml::parse (small, (size_t) small.getNumBytesAsUTF8()), nullptr);
    EXPECT_EQ (SafeXml::parse (small, (size_t) small.getNumBytesAsUTF8() - 1), nullptr);

    const juce::String large ("<a>" + juce::String::repeatedString ("x", (int) SafeXml::maxDocumentBytes) + "</a>");
    EXPECT_EQ (SafeXml::parse (large), nullptr);

    // Bytes after NUL written in two bytes count too.
    const std::string hidden = "<a>\xc0\x80" + std::string (200, 'x') + "</a>";
    // The text is 209 bytes against a cap of 100, but a count that stopped at the two-byte NUL
    // would see only the 3 bytes of "<a>".
    EXPECT_EQ (SafeXml::parse (juce::String::fromUTF8 (hidden.data(), (int) hidden.size()), 100), nullptr);
}

TEST (SafeXml, RefusesDeepNestingButNotSelfClosedOrCommentedElements)
{
    EXPECT_NE (SafeXml::parse (nested (SafeXml::maxNestingDepth)), nullptr);
    EXPECT_EQ (SafeXml::parse (nested (SafeXml::maxNestingDepth + 1)), nullptr);
    EXPECT_EQ (SafeXml::parse (nested (20000)), nullptr);

    // A caller may set a tighter limit (reference files accept 16 levels).
    EXPECT_NE (SafeXml::parse (nested (16), SafeXml::maxDocumentBytes, 16), nullptr);
    EXPECT_EQ (SafeXml::parse (nested (17), SafeXml::maxDocumentBytes, 16), nullptr);

    juce::String flat ("<root>");

    // The elements are siblings, so the depth must stay at 2. The "/>" in the quoted value must
    // not end the tag, and "<open>" in the comment and the CDATA section must not add a level, or
    // the count would climb with every pass.
    for (int i = 0; i < 500; ++i)
        flat << "<e v='/>'/><!-- <open> --><![CDATA[<open>]]>";

    flat << "</root>";
    EXPECT_NE (SafeXml::parse (flat), nullptr);
}

TEST (SafeXml, RefusesMalformedText)
{
    EXPECT_EQ (SafeXml::parse ("<a><b></a>"), nullptr);
    EXPECT_EQ (SafeXml::parse ("not xml"), nullptr);
    EXPECT_EQ (SafeXml::parse (""), nullptr);
}

TEST (SafeXml, RefusesFormsTheFrameworksParserMishandles)
{
    // Pairs a text with the reason it must be refused; the reason is printed on failure, since the
    // text alone seldom shows it.
    struct Case
    {
        const char* what;
        const char* text;
    };

    const Case cases[] = {
        // The parser loops for ever on a processing instruction followed by text in an element.
        { "instruction inside an element", "<r><?x </x><E v?>=\"1\"/></r>" },
        { "instruction after text", "<r>a<?x?>b</r>" },
        { "instruction after a comment in an element", "<r><!-- --><?p?>t</r>" },
        // It reads past the end of the text after a trailing "&#x".
        { "unfinished hexadecimal reference", "<r a=\"&#x" },
        { "unfinished hexadecimal reference in text", "<r>&#x1" },
        { "unknown entity", "<r>&nbsp;</r>" },
        { "reference without a name", "<r>a & b</r>" },
        { "reference to character 0", "<r>&#0;</r>" },
        { "reference beyond Unicode", "<r>&#x110000;</r>" },
        // Tags hold names and quoted values only, so both readers agree where a tag ends.
        { "comment inside a tag", "<r <!-- \" -->><a/></r>" },
        { "\"<\" in a value", "<r a=\"<b>\"/>" },
        { "unquoted value", "<r a=1/>" },
        { "space before a name", "< r/>" },
        // Names start with a letter, "_" or ":"; the framework holds other elements invalid.
        { "element name starting with a digit", "<r><1a/></r>" },
        { "attribute name starting with a dash", "<r -a=\"1\"/>" },
        { "attribute name starting with a full stop", "<r><a .b=\"1\"/></r>" },
        { "text beside the root", "x<r/>" },
        { "root not closed", "<r><a/>" },
        { "close without open", "</r>" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (SafeXml::parse (c.text), nullptr) << c.what;
        EXPECT_EQ (SafeXml::parseKeepingRootAttributes (c.text, [] (std::string_view) { return true; }), nullptr) << c.what;
    }
}

TEST (SafeXml, KeepsOnlyTheRootAttributesAskedForAndEachOnce)
{
    std::vector<std::string> asked;
    auto keep = [&asked] (std::string_view name)
    {
        // Copies the name into a string of its own, so the record does not depend on how long the
        // viewed text lives.
        asked.emplace_back (name);
        return name != "skip";
    };

    const auto xml = SafeXml::parseKeepingRootAttributes (
        "<?xml version=\"1.0\"?> <r a=\"1\" skip=\"x\" b = 'q&amp;&#x41;' a=\"2\" skip=\"y\" c=\"3\"><child a=\"7\" skip=\"z\"/>t</r>", keep);

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "r");
    // Of six root attributes three remain: both "skip" are turned down by the predicate and the
    // second "a" is a duplicate.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getStringAttribute ("a"), "1") << "the first of two";
    EXPECT_EQ (xml->getStringAttribute ("b"), "q&A");
    EXPECT_EQ (xml->getStringAttribute ("c"), "3");
    // The second "a" is not asked about because one is already kept, whereas "skip" is asked about
    // twice: a refused name is not remembered.
    EXPECT_EQ (asked, (std::vector<std::string> { "a", "skip", "b", "skip", "c" }));

    // Children and text are the parser's as ever.
    ASSERT_NE (xml->getChildByName ("child"), nullptr);
    // The child still has its "skip" attribute, as the predicate applies to the root alone.
    EXPECT_EQ (xml->getChildByName ("child")->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAllSubText(), "t");

    for (const char* empty : { "<r/>", "<r>x</r>", "\xef\xbb\xbf<r/>" })
    {
        const auto element = SafeXml::parseKeepingRootAttributes (juce::String::fromUTF8 (empty), keep);
        ASSERT_NE (element, nullptr) << empty;
        EXPECT_EQ (element->getNumAttributes(), 0);
    }
}

TEST (SafeXml, AcceptsWhatTheFrameworkWrites)
{
    juce::XmlElement root ("Sarnivo");
    root.setAttribute ("text", juce::String::fromUTF8 ("<tag> & \"quotes\" 'apostrophes'\r\n\ttabs \x01 \xc3\xa9\xe2\x82\xac"));
    root.setAttribute ("number", 1.5);
    auto* child = root.createNewChildElement ("child");
    child->addTextElement ("body <with> & markup\n");
    child->createNewChildElement ("empty");
    // "-", "." and digits are allowed after the first character of a name, though the refusal
    // table rejects them at the start. The empty value must survive the round trip too.
    root.createNewChildElement ("x-y.z_1")->setAttribute ("a:b", "");

    for (const bool oneLine : { false, true })
    {
        juce::XmlElement::TextFormat format;
        if (oneLine)
            format = format.singleLine();

        const auto text = root.toString (format);
        auto parsed = SafeXml::parse (text);
        ASSERT_NE (parsed, nullptr) << text;
        // Passing false makes the order of attributes count in the comparison.
        EXPECT_TRUE (parsed->isEquivalentTo (&root, false)) << text;
    }

    // A byte-order mark, instructions and comments before the root, CDATA: all fine; text after
    // the root is ignored.
    auto xml = SafeXml::parse (juce::String::fromUTF8 ("\xef\xbb\xbf<?xml version=\"1.0\"?><?app x?><!-- c --><r a='1' b = \"&#65;&#x42;\">"
                                                       "<![CDATA[<not> &an element]]><!-- <x> --></r> trailing <junk"));
    ASSERT_NE (xml, nullptr);
    // Covers both forms of reference: decimal 65 is "A" and hexadecimal 42, which is 66, is "B".
    EXPECT_EQ (xml->getStringAttribute ("b"), "AB");
}

TEST (SafeXml, ReplacesBytesThatAreNotUtf8)
{
    // Takes the bytes by reference to an array, so sizeof gives the full length and the
    // subtraction drops the closing NUL. A pointer passed here would give the size of the pointer
    // instead.
    const auto fromBytes = [] (const auto& bytes) { return SafeXml::textOfBytes (bytes, sizeof (bytes) - 1); };

    // A Latin-1 e-acute, and a sequence cut off by the end of the text.
    const char latin1[] = "<r a=\"caf\xe9\"><!-- --></r>\xe2";
    auto xml = SafeXml::parse (fromBytes (latin1));
    ASSERT_NE (xml, nullptr);
    // The byte E9 announces a three-byte sequence, yet the quote after it must still close the
    // value. Only the stray byte becomes U+FFFD, written EF BF BD.
    EXPECT_EQ (xml->getStringAttribute ("a"), juce::String::fromUTF8 ("caf\xef\xbf\xbd"));

    // A lead byte that would swallow the end of a comment.
    const char swallowing[] = "<r><!-- \xe2--></r>";
    // E2 announces two more bytes; taking "--" for them would leave the comment without an end.
    // The text is unacceptable as it stands, but parse repairs it first and so succeeds.
    EXPECT_FALSE (SafeXml::isAcceptable (fromBytes (swallowing)));
    EXPECT_NE (SafeXml::parse (fromBytes (swallowing)), nullptr);

    // NUL in two bytes, which a count of the text's decoded characters takes for its end: what
    // follows is checked and repaired all the same.
    const char overlongNul[] = "<r a=\"x\xc0\x80y\"><!-- \xe2--></r>";
    EXPECT_FALSE (SafeXml::isAcceptable (fromBytes (overlongNul)));
    xml = SafeXml::parse (fromBytes (overlongNul));
    ASSERT_NE (xml, nullptr);
    // Both bytes of the overlong NUL are replaced separately, hence two U+FFFD, and the "y" after
    // them is kept.
    EXPECT_EQ (xml->getStringAttribute ("a"), juce::String::fromUTF8 ("x\xef\xbf\xbd\xef\xbf\xbdy"));
}

TEST (SafeXml, ParsesFilesWithinTheCapOnly)
{
    const auto folder = testenv::homeFolder().getChildFile ("safexml");
    ASSERT_TRUE (folder.createDirectory());

    const auto file = folder.getChildFile ("doc.xml");
    ASSERT_TRUE (file.replaceWithText ("<doc v=\"1\"/>"));
    EXPECT_NE (SafeXml::parseFile (file), nullptr);
    // The file holds 12 bytes, over the cap of 5.
    EXPECT_EQ (SafeXml::parseFile (file, 5), nullptr);
    EXPECT_EQ (SafeXml::parseFile (folder.getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (SafeXml::parseFile (folder), nullptr);
}

TEST (SafeXml, WritesWholeFilesThroughATemporaryFile)
{
    const auto folder = testenv::homeFolder().getChildFile ("safexml-write");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("out.conf");

    // Existing content makes the next write replace a file rather than create one.
    ASSERT_TRUE (file.replaceWithText ("old"));
    ASSERT_TRUE (SafeXml::writeFileAtomically (file, juce::String ("new text")));
    EXPECT_EQ (file.loadFileAsString(), "new text");

    juce::XmlElement root ("Sarnivo");
    root.createNewChildElement ("x")->addTextElement ("1");
    ASSERT_TRUE (SafeXml::writeFileAtomically (file, root, {}));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // Nothing but the target is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_FALSE (SafeXml::writeFileAtomically (folder.getChildFile ("no/such/folder/x.conf"), juce::String ("x")));
}

TEST (SafeXml, FindsChildrenIgnoringCaseAndReadsBooleans)
{
    // The leading text is a child node as well, so the search has to step past it. Two names match
    // when case is ignored, and the first one wins.
    auto xml = SafeXml::parse ("<a>text<Logical v=\"1\"/><logical v=\"2\"/></a>");
    ASSERT_NE (xml, nullptr);
    auto* child = SafeXml::findChildIgnoringCase (*xml, "LOGICAL");
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getStringAttribute ("v"), "1");
    EXPECT_EQ (SafeXml::findChildIgnoringCase (*xml, "missing"), nullptr);

    // Case and a leading space do not matter, and words that are not recognised, such as "on",
    // read as false.
    for (const char* yes : { "1", "true", "T", " yes", "Y" })
        EXPECT_TRUE (SafeXml::readBoolText (yes)) << yes;

    for (const char* no : { "0", "false", "no", "", " ", "on" })
        EXPECT_FALSE (SafeXml::readBoolText (no)) << no;
}
} // namespace
