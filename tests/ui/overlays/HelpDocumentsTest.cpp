// The hover help's texts: the embedded documents, the look-up order and its letter-case rules,
// and the user's help file as untrusted input.

#include "ui/overlays/HelpDocuments.h"

#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"
#include "ui/frame/FontStore.h"
#include "ui/overlays/DynamicHelpOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Checks that a help key leads to the right title and description, and that a user's own file can
// replace entries without harming the rest. Tests without the fixture look keys up in the embedded
// documents or in short XML strings made on the spot. The fixture writes a text to a temporary
// file and loads it into one HelpDocuments object, so a later load in the same test starts from
// what the earlier one left. The last test runs the overlay in worker processes, because a read
// that blocks or never ends would otherwise hang the test program itself.
juce::StringArray paragraphs (const juce::String& description)
{
    juce::StringArray parts;
    // The second argument is a set of single break characters, not a separator string.
    // "A\r\n\r\nB" therefore gives "A", three empty strings and "B", and only removing the empty
    // ones leaves the two paragraphs. A single CR LF would split a paragraph as well.
    parts.addTokens (description, "\r\n\r\n", {});
    parts.removeEmptyStrings();
    return parts;
}

// Every help key with its title: the top bar's, then the product's and its panel's.
const std::pair<const char*, const char*> titles[] = {
    { "abStates", "A/B States" }, { "help", "Dynamic help mode" }, { "presetManagement", "Preset management" },
    { "productPage", "Product page" }, { "settings", "Settings" }, { "undoRedo", "Undo/Redo" },
    { "autoGain", "Auto Gain" }, { "bypass", "Bypass" }, { "eqModel", "EQ Model" }, { "eqSat", "EQ Saturation" },
    { "frequencyMagnitude", "Show/Hide Magnitude Display" }, { "frequencyMagnitudeAnalyzer", "Analyzer On/Off" },
    { "frequencyMagnitudeDisplay", "Frequency Magnitude Display" }, { "leftRuler", "Equalizer Frequency Magnitude Ruler" },
    { "hideBottomBarButton", "Hide Bottom Section" }, { "highBandFreq", "High Band Frequency" },
    { "highBandGain", "High Band Gain" }, { "highBandOnOff", "High Band On/Off" }, { "highBandShape", "High Band Shape" },
    { "hpFreq", "Highpass Frequency" }, { "hpOnOff", "Highpass On/Off" }, { "hpShape", "Highpass Shape" },
    { "lowBandFreq", "Low Band Frequency" }, { "lowBandGain", "Low Band Gain" }, { "lowBandLag", "Low Frequency Lag" },
    { "lowBandOnOff", "Low Band On/Off" }, { "lowBandShape", "Low Band Shape" }, { "lpFreq", "Lowpass Frequency" },
    { "lpOnOff", "LowPass On/Off" }, { "lpShape", "Lowpass Shape" }, { "midBandFreq", "Mid Band Frequency" },
    { "midBandGain", "Mid Band Gain" }, { "midBandOnOff", "Mid Band On/Off" }, { "midBandShape", "Mid Band Shape" },
    { "outGain", "Output Gain" }, { "outGainTrim", "Output Gain Trim" }, { "outSat", "Output Stage" },
    { "outSatDrive", "Output Stage Calibration" }, { "processMode", "Process Mode" },
    { "tiltFreq", "Tilt-Filter Frequency" }, { "tiltGain", "Tilt-Filter Gain" }, { "tiltOnOff", "Tilt-Filter On/Off" },
    { "tiltShape", "Tilt-Filter Shape" }, { "qualityMode", "Quality Mode" }, { "learn", "Learn/Match" },
    { "SOlockedArea", "Blocked Area" }, { "SOLearnButton", "Learn Button" }, { "SOLearnAllButton", "Learn Target Menu" },
    { "SOApplyButton", "Apply" }, { "SOCancelButton", "Cancel" }, { "SOReferenceButton", "Reference" },
    { "SOSaveReferenceButton", "Save Learned Input/Reference" }, { "SOOperationButton", "Operation" },
    { "SORangeFrom", "Range From" }, { "SORangeTo", "Range To" }, { "SOAmount", "Amount" },
    { "SOMatchLoudness", "Match Loudness" }, { "SOBands", "Target Bands" },
};

/** A user help file in a folder of its own. */
class UserHelpFile : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, so the folder has to be made before a file can be
    // written into it.
    UserHelpFile() { folder.createDirectory(); }
    ~UserHelpFile() override { folder.deleteRecursively(); }

    // Writes the text as the user file, loads it and returns the error message, which is empty
    // when there is nothing to report.
    juce::String load (const juce::String& text)
    {
        // UTF-8 without a byte order mark and with line ends left as they are, so an ASCII text
        // takes exactly as many bytes as it has characters. The size limit test depends on this.
        file.replaceWithText (text, false, false, nullptr);
        return documents.loadUserFile (file);
    }

    juce::File folder = juce::File::createTempFile ("help");
    // Built from the folder, so it must stay declared after it.
    juce::File file = folder.getChildFile ("Ferrowin_help.json");
    HelpDocuments documents;
};
} // namespace

TEST (HelpDocuments, EveryKeyHasItsTitleAndADescriptionOfOneToFourParagraphs)
{
    // A change to the table has to change this number too, so that an entry can't drop out of the
    // loop below unnoticed.
    ASSERT_EQ (std::size (titles), 58u);

    const HelpDocuments documents;

    for (const auto& [key, title] : titles)
    {
        SCOPED_TRACE (key);
        const auto text = documents.lookUp (key);
        EXPECT_EQ (text.title, title);
        const auto parts = paragraphs (text.description);
        EXPECT_GE (parts.size(), 1);
        EXPECT_LE (parts.size(), 4);

        // Paragraphs are split by one empty line, CR LF throughout, with nothing around them.
        EXPECT_FALSE (text.description.replace ("\r\n", "").containsAnyOf ("\r\n"));
        EXPECT_EQ (text.description, text.description.trim());
    }
}

TEST (HelpDocuments, ANumberAndItsUnitAreNeverSplitAcrossLines)
{
    const HelpDocuments documents;
    const juce::StringArray units { "Hz", "kHz", "dB", "dBFS", "%", "ms" };
    constexpr juce::juce_wchar noBreakSpace = 0xa0;

    // A field that wraps words as the help tip's does, at the widths a tip can have.
    juce::TextEditor field;
    // The second flag turns on word wrap; without it no line would break at a space and the
    // position check below would prove nothing.
    field.setMultiLine (true, true);
    field.setFont (getRegularFont (14.0f));

    for (const auto& [key, title] : titles)
    {
        const auto description = documents.lookUp (key).description;

        // i is the last digit of a number, i + 1 the gap and i + 2 the first character of the
        // unit, so the loop ends while all three still exist.
        for (int i = 0; i + 2 < description.length(); ++i)
        {
            const auto gap = description[i + 1];

            // A plain space is let through here on purpose, so that the check further down can
            // report it.
            if (! juce::CharacterFunctions::isDigit (description[i]) || (gap != ' ' && gap != noBreakSpace))
                continue;

            // Takes the whole word after the gap, so "10 dB, then" gives "dB". Comparing whole
            // words keeps a longer word that merely begins like a unit from counting as one.
            const auto unit = description.substring (i + 2).initialSectionNotContaining (" .,;:)\r\n" + juce::String::charToString (noBreakSpace));

            if (! units.contains (unit))
                continue;

            EXPECT_EQ (gap, noBreakSpace) << key << ": " << description.substring (i - 10, i + 8);

            // Tries 43 widths, from 120 to 414, so that the line breaks fall in many different
            // places.
            for (int width = 120; width <= 420; width += 7)
            {
                field.setSize (width, 2000);
                field.setText (description, false);
                // Equal heights mean the same line. In "20 kHz" the digit 0 is at i = 1 and the z
                // at 1 + 2 + 3 - 1 = 5.
                EXPECT_EQ (field.getCaretRectangleForCharIndex (i).getY(),
                           field.getCaretRectangleForCharIndex (i + 2 + unit.length() - 1).getY())
                    << key << " at " << width << ": " << description.substring (i - 10, i + 8);
            }
        }
    }
}

TEST (HelpDocuments, TheGivenDescriptionsStandAsWritten)
{
    const HelpDocuments documents;
    const std::pair<const char*, juce::StringArray> given[] = {
        { "help",
          { "Shows detailed information tooltips for all elements of the user interface.",
            "Hover the mouse cursor over the control of interest to show additional information. Clicking the help button again hides the tooltips." } },
        { "SOlockedArea", { "Smart Operations take full control over the plugin. Clicking this area will cancel the operation and close the panel" } },
        { "frequencyMagnitudeDisplay", { "This display shows the EQs overall frequency response, and optionally, the spectrum at input or output." } },
        { "hideBottomBarButton", { "Shows/Hides the bottom section of Ferrowin (plugin resizes)." } },
        { "outGain", { "Adjusts output gain in decibel." } },
        { "SOBands", { "Restricts operations to specific bands." } },
    };

    for (const auto& [key, expected] : given)
    {
        // These stand whole: nothing may be added after them.
        EXPECT_EQ (paragraphs (documents.lookUp (key).description).joinIntoString (" | "), expected.joinIntoString (" | ")) << key;
    }

    // Only the first paragraph is fixed here; others may follow it.
    EXPECT_EQ (paragraphs (documents.lookUp ("abStates").description)[0],
               "A/B allows to switch between two parameter states, i.e. quickly compare alternative control settings.");
    EXPECT_EQ (paragraphs (documents.lookUp ("help").description).size(), 2);
}

TEST (HelpDocuments, LaterSourcesWinAndDocumentsIgnoreLetterCase)
{
    const juce::String product = "<?xml version=\"1.0\"?><helpResources>"
                                 "<shared title=\"From product\"><![CDATA[Product text]]></shared>"
                                 "<untitled><![CDATA[No title here]]></untitled>"
                                 "<outGain title=\"Output Gain\"><![CDATA[First]]></outGain>"
                                 "<OUTGAIN title=\"Second entry\"><![CDATA[Second]]></OUTGAIN>"
                                 "</helpResources>";
    const juce::String defaults = "<?xml version=\"1.0\"?><helpResources>"
                                  "<shared title=\"From default\"><![CDATA[Default text]]></shared>"
                                  "<empty title=\"Empty\"/>"
                                  "</helpResources>";
    // The second document takes precedence over the first, which is why "shared" below comes from
    // the defaults.
    HelpDocuments documents (product, defaults);

    EXPECT_EQ (documents.lookUp ("shared").title, "From default");
    EXPECT_EQ (documents.lookUp ("shared").description, "Default text");
    // An entry without a title gets this placeholder, while a key found nowhere gives an empty
    // title. The two cases stay distinguishable.
    EXPECT_EQ (documents.lookUp ("untitled").title, "Warning: Missing headline");
    EXPECT_EQ (documents.lookUp ("empty").title, "Empty");
    EXPECT_EQ (documents.lookUp ("empty").description, "");
    EXPECT_EQ (documents.lookUp ("nowhere").title, "");
    EXPECT_EQ (documents.lookUp ("").title, "");

    // The first entry whose tag matches in any case; the user file matches exactly.
    ASSERT_EQ (documents.setUserText (R"({ "help": { "outGain": { "title": "Mine", "description": "My text" } } })"), "");
    EXPECT_EQ (documents.lookUp ("outGain").title, "Mine");
    // The user's key "outGain" differs in case, so the look-up goes on to the documents. There
    // both outGain and OUTGAIN match, and the earlier one supplies the text.
    EXPECT_EQ (documents.lookUp ("OutGain").title, "Output Gain");
    EXPECT_EQ (documents.lookUp ("OutGain").description, "First");
}

TEST_F (UserHelpFile, UserEntriesOverrideByKeyAndMissingTextsSaySo)
{
    // One entry for each way to be incomplete: no description, no title, a value that is no
    // object, and an unknown extra property, which is ignored.
    ASSERT_EQ (load (R"({ "help": {
        "bypass": { "title": "My Bypass" },
        "outGain": { "description": "Only a text" },
        "autoGain": "not an object",
        "eqSat": { "title": "Both", "description": "Texts", "other": 1 } } })"),
               "");

    // A half-filled user entry replaces the embedded one completely. The missing half shows an
    // error text and is not filled in from the embedded document.
    const struct
    {
        const char* key;
        const char* title;
        const char* description;
    } cases[] = {
        { "bypass", "My Bypass", "Error: description" },
        { "outGain", "Error: title", "Only a text" },
        { "eqSat", "Both", "Texts" },
        { "autoGain", "Auto Gain", nullptr }, // the embedded entry stays
    };

    for (const auto& c : cases)
    {
        const auto text = documents.lookUp (c.key);
        EXPECT_EQ (text.title, c.title) << c.key;

        // A null description means that only the title is compared.
        if (c.description != nullptr)
        {
            EXPECT_EQ (text.description, c.description) << c.key;
        }
    }

    // "help" that is no object contributes nothing.
    ASSERT_EQ (load (R"({ "help": [ { "bypass": { "title": "X" } } ] })"), "");
    // The embedded title is back, so this load also dropped the "My Bypass" of the one before.
    EXPECT_EQ (documents.lookUp ("bypass").title, "Bypass");
}

TEST_F (UserHelpFile, BrokenFilesAreReportedAndContributeNothing)
{
    // Blank files pass silently, while cut-off text, a bare number and too deep nesting are
    // reported. The 70 nested objects are well-formed JSON and fail by depth alone. The last case
    // holds 204 brackets inside a string, where they must not count as nesting.
    const struct
    {
        juce::String text;
        bool reported;
    } cases[] = {
        { "", false },
        { " \r\n\t ", false },
        { R"({ "help": { "bypass": { "title": "Cut)", true },
        { "help = bypass", true },
        { "42", true },
        { juce::String::repeatedString ("[", 100000), true },
        { "{ \"help\": " + juce::String::repeatedString ("{\"a\":", 70) + "1" + juce::String::repeatedString ("}", 70) + "}", true },
        { "{ \"help\": { \"bypass\": { \"title\": \"[[[[" + juce::String::repeatedString ("[", 200) + "\" } } }", false },
    };

    for (const auto& c : cases)
    {
        const auto error = load (c.text);
        // The message is cut to 60 characters because one of the texts is 100000 long.
        EXPECT_EQ (error.isNotEmpty(), c.reported) << c.text.substring (0, 60);

        if (c.reported)
        {
            EXPECT_TRUE (documents.getUserHelp().isVoid());
        }
    }

    // Reads what the final case of the table left loaded, so that case has to stay last.
    EXPECT_EQ (documents.lookUp ("bypass").title, "[[[[" + juce::String::repeatedString ("[", 200));

    // Bytes that are no UTF-8 neither crash the parser nor end the help.
    const char raw[] = "{ \"help\": { \"bypass\": { \"title\": \"B\xff\xfe\xc3\" } } }";
    // Written as raw bytes, less the terminating zero, so that no string conversion alters them.
    // The byte c3 announces a two-byte character but is followed by the closing quote, which a
    // careless decoder would swallow.
    file.replaceWithData (raw, sizeof (raw) - 1);
    EXPECT_EQ (documents.loadUserFile (file), "");
    EXPECT_TRUE (documents.lookUp ("bypass").title.startsWith ("B"));
}

TEST_F (UserHelpFile, AFileOverOneMebibyteCountsAsAbsent)
{
    // 44 ASCII characters, so padding to 1048576 bytes adds 1048532 spaces, which are harmless
    // after the closing brace.
    const juce::String entry = R"({ "help": { "bypass": { "title": "Big" } } })";

    // Just within the limit it is read; one byte more and it is neither read nor reported.
    const auto padded = [&] (int size) { return entry + juce::String::repeatedString (" ", size - entry.length()); };

    ASSERT_EQ (load (padded (1 << 20)), "");
    EXPECT_EQ (documents.lookUp ("bypass").title, "Big");

    EXPECT_EQ (load (padded ((1 << 20) + 1)), "");
    // The "Big" entry from the load before is gone too: an oversized file clears the user's help
    // and doesn't leave the old one standing.
    EXPECT_TRUE (documents.getUserHelp().isVoid());
    EXPECT_EQ (documents.lookUp ("bypass").title, "Bypass");

    // Nor is a broken one that large.
    EXPECT_EQ (load (juce::String::repeatedString ("x", (1 << 20) + 10)), "");

    // A missing file and a folder in its place are absent too.
    file.deleteFile();
    EXPECT_EQ (documents.loadUserFile (file), "");
    // Possible only because the file of that name has just been deleted.
    file.createDirectory();
    EXPECT_EQ (documents.loadUserFile (file), "");
}

//==============================================================================
namespace helpFileKinds
{
/** args: the config folder. Opens the hover help, as the help button does, which reads the
    user's help file in the maker's folder, and writes the error it found: "error [<text>]". */
int openHelp (const juce::StringArray& args)
{
    // Must come before the overlay is built, since its constructor looks for the user's file. The
    // change stays within the worker process.
    setenv ("XDG_CONFIG_HOME", args[0].toRawUTF8(), 1);

#if ! FERROWIN_ANY_SANITIZER
    // A reader that never ends fails here instead of taking the machine's memory.
    const struct rlimit limit { (rlim_t) 4 << 30, (rlim_t) 4 << 30 };
    // Limits the address space to 4 GiB; the cast comes before the shift because 4 << 30 doesn't
    // fit an int. Sanitizer builds are left out as they reserve far more address space than that
    // for themselves.
    setrlimit (RLIMIT_AS, &limit);
#endif

    DynamicHelpOverlay overlay;
    // The brackets make an empty error visible as "error []", which differs from a worker that
    // printed nothing.
    std::cout << "error [" << overlay.userFileError << "]" << std::endl;
    return 0;
}

// Makes the function available under this name, which must match the one given to startWorker
// below.
const testenv::WorkerRegistration helpWorker ("openHelp", openHelp);

TEST (UserHelpFileKinds, APipeADeviceOrAFolderInItsPlaceIsNotReadAndNotWaitedOn)
{
    struct Case
    {
        const char* what;
        juce::File folder;
        // Makes the struct movable but not copyable, hence the std::move into the vector.
        std::unique_ptr<juce::ChildProcess> worker;
    };

    std::vector<Case> cases;

    for (const char* what : { "a pipe", "a link to /dev/zero", "a folder" })
    {
        // Only finds a free name. Creating the folder inside it also creates this one, so the next
        // round gets a different name.
        Case c { what, testenv::homeFolder().getNonexistentChildFile ("help", "", false), {} };
        // This folder and the file name below must be the ones the overlay looks for. Otherwise it
        // would find no file, which gives an empty error as well, and the test would pass without
        // touching the pipe or device.
        const auto maker = c.folder.getChildFile ("Sarnivo");
        ASSERT_TRUE (maker.createDirectory().wasOk());
        const auto path = maker.getChildFile ("Ferrowin_help.json").getFullPathName();

        // Opening a pipe for reading waits for a writer that never comes, and /dev/zero never
        // reaches an end. Both report a size of zero, so a size limit alone wouldn't keep them
        // out.
        if (juce::String (what) == "a pipe")
            ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0644), 0);
        else if (juce::String (what) == "a folder")
            ASSERT_TRUE (juce::File (path).createDirectory().wasOk());
        else
            ASSERT_EQ (::symlink ("/dev/zero", path.toRawUTF8()), 0);

        // All workers are started before the first is waited on, so they run side by side.
        c.worker = testenv::startWorker ("openHelp", { c.folder.getFullPathName() });
        ASSERT_NE (c.worker, nullptr);
        cases.push_back (std::move (c));
    }

    // A limit for them all; each takes well under a second.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String output;
        // The time left of the shared limit: after 5000 ms, 15000 remain. The 64-bit subtraction
        // goes negative past the deadline where an unsigned one would wrap to a huge wait, and the
        // lower bound turns that into 1 ms.
        const int left = (int) juce::jmax ((juce::int64) 1, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter());
        // Expectations rather than assertions, so that after a failure the folder is still removed
        // and the other workers are still checked.
        EXPECT_TRUE (testenv::finishWorker (*c.worker, left, output)) << "did not end in time: " << output;
        EXPECT_EQ (output.trim(), "error []");
        c.folder.deleteRecursively();
    }
}
} // namespace helpFileKinds
