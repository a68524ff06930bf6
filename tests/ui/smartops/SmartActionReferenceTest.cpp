// The panel's reference: both menus with their numbers, loading and saving through the file
// dialog, the alerts, the shared history of reference files, and audio files read from their
// analysis cache or analysed again.

#include "PanelFixture.h"

#include "analysis/AudioFileAnalysis.h"
#include "analysis/AudioTestFiles.h"
#include "analysis/ReferenceFile.h"
#include "core/GlobalParamList.h"
#include "core/MakerDataFolder.h"
#include "support/ChunkedAudioFiles.h"
#include "support/ProcessCounters.h"
#include "support/Sanitizers.h"
#include "support/StreamedAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The file's own names stay its own when it is compiled in a batch with others.
namespace smartActionReferenceTest
{

using smartopstest::PanelFixture;

namespace
{
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked, header, subMenu;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                             item.subMenu != nullptr });
    }
    return out;
}

class SmartActionReferenceTest : public PanelFixture
{
public:
    /** Pumps the panel's refresh until the analysis it started has been taken over. */
    bool refreshUntilTheAnalysisEnds (SmartActionComponent& panel, int timeoutMs)
    {
        return testenv::pumpMessagesUntil ([&]
        {
            panel.updateStatus();
            return processor.learnController.getAnalysisProgress() == -1;
        }, timeoutMs);
    }

    /** Existing files named 0.ferrowinref .. n-1.ferrowinref, in that order. */
    juce::StringArray makeReferenceFiles (int n)
    {
        const auto base = folder ("history");
        juce::StringArray paths;
        for (int i = 0; i < n; ++i)
            paths.add (makeFile (base.getChildFile (juce::String (i) + ".ferrowinref")).getFullPathName());
        return paths;
    }
};
} // namespace

TEST_F (SmartActionReferenceTest, TheReferenceMenuHasItsNumbersAndTheHistoryAsStored)
{
    learn.otherInstances = { "Bass", "Vocals" };
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = false;
    store ("reference_history", "files", "/a/Mix one.ferrowinref|/b/song.wav|/a/Mix one.ferrowinref|/gone/x.y.wav");

    auto panel = makePanel();
    const auto entries = entriesOf (panel->buildReferenceMenu());

    const std::vector<std::pair<int, juce::String>> expected {
        { 2, "From File..." },
        { 0, "From Plugin Instance" },
        { 1000, "Bass" },
        { 1001, "Vocals" },
        { 4, "Pink Noise" },
        { 3, "Use Learned Input As Reference" },
        { 5, "Set Reference As Learned Input" },
        { 7, "Show Reference On The Main Display" },
        { 0, "Last References" },
        { 2000, "Mix one" },
        { 2001, "song" },
        { 2002, "x.y" },
    };
    ASSERT_EQ (entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (entries[i].id, expected[i].first) << i;
        EXPECT_EQ (entries[i].text, expected[i].second) << i;
        EXPECT_EQ (entries[i].ticked, false) << i;
    }
    EXPECT_TRUE (entries[1].subMenu);
    EXPECT_TRUE (entries[8].header);
    EXPECT_TRUE (entries[5].enabled);  // a usable learned input
    EXPECT_FALSE (entries[6].enabled); // no reference
    EXPECT_EQ (panel->referenceHistory.size(), 3);

    // The main-display entry is ticked while the switch is on.
    panel->handleMenuResult (7);
    EXPECT_TRUE (panel->showReferenceOnMainDisplay);
    EXPECT_TRUE (panel->referenceCurveChanged);
    EXPECT_TRUE (entriesOf (panel->buildReferenceMenu())[7].ticked);

    // A hand-edited history of thousands of entries still gives a menu of sixteen.
    juce::StringArray many;
    for (int i = 0; i < 5000; ++i)
        many.add ("/a/" + juce::String (i) + ".ferrowinref");
    store ("reference_history", "files", many.joinIntoString ("|"));
    const auto capped = entriesOf (panel->buildReferenceMenu());
    EXPECT_EQ (capped.back().id, 2015);
    EXPECT_EQ (panel->referenceHistory.size(), 16);

    // Empty entries of a hand-edited history ("||", a separator at either end) are no rows.
    store ("reference_history", "files", "|/a/one.ferrowinref||/b/two.wav|");
    const auto gaps = entriesOf (panel->buildReferenceMenu());
    EXPECT_EQ (gaps.back().id, 2001);
    EXPECT_EQ (gaps.back().text, "two");
    EXPECT_EQ (panel->referenceHistory.joinIntoString ("|"), "/a/one.ferrowinref|/b/two.wav");

    // Without other instances the sub-menu is there but disabled.
    learn.otherInstances.clear();
    const auto none = entriesOf (panel->buildReferenceMenu());
    EXPECT_EQ (none[1].text, "From Plugin Instance");
    EXPECT_FALSE (none[1].enabled);
}

TEST_F (SmartActionReferenceTest, TheReferenceFileMenuHasItsNumbersAndTheCachingPreference)
{
    learn.learnedInputAvailable = true;
    learn.learnedInputTooLow = true;
    learn.referenceAvailable = true;
    auto panel = makePanel();

    auto entries = entriesOf (panel->buildReferenceFileMenu());
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Create reference file from:");
    EXPECT_EQ (entries[1].id, 7001);
    EXPECT_EQ (entries[1].text, "Learned Curve");
    EXPECT_FALSE (entries[1].enabled); // too low
    EXPECT_EQ (entries[2].id, 7002);
    EXPECT_EQ (entries[2].text, "Active Reference");
    EXPECT_TRUE (entries[2].enabled);
    EXPECT_EQ (entries[3].text, "Preferences");
    EXPECT_EQ (entries[4].id, 7003);
    EXPECT_EQ (entries[4].text, "Automatically cache analyzed audio files");
    EXPECT_FALSE (entries[4].ticked);

    // Toggled twice: the setting and the maker-wide file follow each time.
    auto& globals = processor.globalParamList;
    const juce::File file (globals.filePath);
    for (const bool expectedOn : { true, false })
    {
        panel->handleMenuResult (7003);
        EXPECT_EQ (globals.getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex).getIntValue(), expectedOn ? 1 : 0);
        EXPECT_EQ (entriesOf (panel->buildReferenceFileMenu())[4].ticked, expectedOn);
        EXPECT_TRUE (file.loadFileAsString().contains (expectedOn ? ">yes<" : ">no<")) << file.loadFileAsString();
        EXPECT_EQ (globals.fileTimeMs, GlobalParamList::getModificationTimeMs (globals.filePath));
    }
    EXPECT_TRUE (alerts.isEmpty());

    // A file that cannot be written (a folder stands in its place) is not passed over in silence.
    const auto timeBefore = globals.fileTimeMs;
    const auto blocked = juce::File (getMakerDataFile ("blocked.conf"));
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    const auto realName = std::exchange (globals.fileName, "blocked.conf");
    panel->handleMenuResult (7003);
    globals.fileName = realName;
    EXPECT_EQ (alerts, juce::StringArray ("Can't create file.\nblocked.conf"));
    EXPECT_EQ (globals.fileTimeMs, timeBefore);
}

TEST_F (SmartActionReferenceTest, MenuChoicesNameTheReference)
{
    learn.learnedInputAvailable = true;
    learn.otherInstances = { "Bass" };
    auto panel = makePanel();

    panel->handleMenuResult (4);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Pink Noise");
    EXPECT_EQ (learn.panelState["reference_name"], "Pink Noise");
    EXPECT_TRUE (panel->referenceLayer.isVisible());
    EXPECT_DOUBLE_EQ (panel->referenceCurve[30], -16.317);

    panel->handleMenuResult (3);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Learned Input");

    // An instance closed after the menu was built is no longer found: nothing changes.
    panel->buildReferenceMenu();
    learn.otherInstances.clear();
    panel->handleMenuResult (1000);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Learned Input");
    panel->handleMenuResult (1005); // beyond the list
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Learned Input");

    learn.otherInstances = { "Bass" };
    panel->buildReferenceMenu();
    panel->handleMenuResult (1000);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Bass");

    // The reference moves into the learned input: no reference, "None", the stored name kept.
    panel->handleMenuResult (5);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "None");
    EXPECT_FALSE (learn.referenceAvailable);
    EXPECT_FALSE (panel->referenceLayer.isVisible());
    EXPECT_EQ (learn.panelState["reference_name"], "Bass");
}

TEST_F (SmartActionReferenceTest, TheResultHandlerIgnoresAGonePanelAndLaysOutAfterEveryNumber)
{
    SmartActionComponent::onReferenceMenuResult (4, nullptr);
    juce::Component other;
    SmartActionComponent::onReferenceMenuResult (4, &other);
    EXPECT_EQ (learn.countOf ("resetReference"), 0);

    auto panel = makePanel();
    for (const int result : { 0, 9, 4 })
    {
        panel->learnButton.setBounds ({});
        SmartActionComponent::onReferenceMenuResult (result, panel.get());
        EXPECT_FALSE (panel->learnButton.getBounds().isEmpty()) << result;
    }
    EXPECT_EQ (learn.countOf ("resetReference"), 1);
}

//==============================================================================
TEST_F (SmartActionReferenceTest, LoadingGoesThroughTheDialogAndRemembersItsFolder)
{
    auto panel = makePanel();
    const auto file = makeFile (folder ("load").getChildFile ("Warm master.ferrowinref"));

    answers.push_back ({}); // cancelled
    panel->handleMenuResult (2);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Load Reference from File");
    EXPECT_FALSE (requests[0].saving);
    EXPECT_TRUE (requests[0].patterns.startsWith ("*.ferrowinref;"));
    EXPECT_TRUE (requests[0].patterns.contains ("*.wav"));
    EXPECT_EQ (learn.countOf ("loadReferenceFile " + file.getFullPathName()), 0);

    const juce::File startFolder (SmartActionComponent::lastChooserFolder);
    answers.push_back (file);
    panel->handleMenuResult (2);
    EXPECT_EQ (requests[1].initialFile, startFolder);
    EXPECT_EQ (SmartActionComponent::lastChooserFolder, file.getParentDirectory().getFullPathName());
    EXPECT_EQ (panel->referenceButton.getButtonText(), "Warm master");
    EXPECT_EQ (history(), file.getFullPathName());
    EXPECT_TRUE (alerts.isEmpty());
}

TEST_F (SmartActionReferenceTest, AReferenceFileThatDoesNotLoadAlertsAndChangesNothing)
{
    // The product's controller reading real files: hostile texts get the reader's message.
    auto& real = processor.learnController;
    SmartActionComponent panel (&real, &processor.paramController);
    recordAlerts (panel);
    const auto base = folder ("bad");

    juce::String huge ("<Reference>");
    while (huge.length() < 70000)
        huge << "<Entry freq=\"8.27\" value=\"-16.317\"/>";
    struct Case
    {
        const char* name;
        juce::String text;
        const char* message;
    };
    const Case cases[] = {
        { "missing", {}, "File doesn't exist\nmissing.ferrowinref" },
        { "not-xml", "just text", "Invalid file format\nnot-xml.ferrowinref" },
        { "entity", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><Reference>&a;</Reference>",
          "Invalid file format\nentity.ferrowinref" },
        { "huge", huge + "</Reference>", "Invalid file format\nhuge.ferrowinref" },
        { "no-attributes", "<Reference><Entry freq=\"8.27\"/></Reference>", "No frequency/value attributes\nno-attributes.ferrowinref" },
    };

    store ("reference_history", "files", "");
    panel.handleMenuResult (4);
    const auto storedName = real.panelState["reference_name"];
    for (const auto& c : cases)
    {
        const auto file = base.getChildFile (juce::String (c.name) + ".ferrowinref");
        if (c.text.isNotEmpty())
            file.replaceWithText (c.text);
        alerts.clear();
        EXPECT_FALSE (panel.openReferenceFile (file)) << c.name;
        ASSERT_EQ (alerts.size(), 1) << c.name;
        EXPECT_EQ (alerts[0], c.message) << c.name;
        EXPECT_EQ (panel.referenceButton.getButtonText(), "Pink Noise") << c.name;
        EXPECT_EQ (real.panelState["reference_name"], storedName) << c.name;
        EXPECT_EQ (history(), "") << c.name;
    }
}

TEST_F (SmartActionReferenceTest, SavingSuggestsASafeNameAndReportsAFailedWrite)
{
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    processor.setInstanceName ("My.Inst/1:*", false);
    auto panel = makePanel();
    panel->referenceButton.setButtonText ("Kick ../../etc");
    const auto base = folder ("save");
    SmartActionComponent::lastChooserFolder = base.getFullPathName();

    answers.push_back (base.getChildFile ("learned.ferrowinref"));
    panel->handleMenuResult (7001);
    EXPECT_EQ (requests.back().title, "Save Learned Curve");
    EXPECT_TRUE (requests.back().saving);
    EXPECT_EQ (requests.back().patterns, "*.ferrowinref");
    EXPECT_EQ (requests.back().initialFile, base.getChildFile ("MyInst1"));
    EXPECT_EQ (learn.countOf ("saveLearnedInputToFile " + base.getChildFile ("learned.ferrowinref").getFullPathName()), 1);

    answers.push_back (base.getChildFile ("ref"));
    panel->handleMenuResult (7002);
    EXPECT_EQ (requests.back().title, "Save Reference File");
    EXPECT_EQ (requests.back().initialFile, base.getChildFile ("Kick etc"));
    EXPECT_EQ (panel->referenceButton.getButtonText(), "ref");

    learn.fileResult = false;
    answers.push_back (base.getChildFile ("nowhere.ferrowinref"));
    panel->handleMenuResult (7002);
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "Can't create file.\nnowhere.ferrowinref");
    EXPECT_EQ (alertTitles[0], "Ferrowin");
    EXPECT_EQ (panel->referenceButton.getButtonText(), "ref");

    struct Name
    {
        const char* text;
        const char* suggested;
    };
    for (const auto& n : { Name { "My.Inst/1:*", "MyInst1" }, Name { "a\\b?c%d|e\"f<g>h", "abcdefgh" },
                           Name { "..", "" }, Name { "Plain Name", "Plain Name" } })
        EXPECT_EQ (SmartActionComponent::makeSuggestedFileName (n.text), n.suggested) << n.text;
}

TEST_F (SmartActionReferenceTest, ANameTypedWithoutExtensionReplacesAFileOnlyWhenTheUserAgrees)
{
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    auto panel = makePanel();
    const auto base = folder ("save-extension");
    SmartActionComponent::lastChooserFolder = base.getFullPathName();
    const auto mine = makeFile (base.getChildFile ("mine.ferrowinref"), "<Reference/>");
    const auto saveOfMine = "saveReferenceToFile " + mine.getFullPathName();

    struct Case
    {
        const char* typed;
        bool replace;
        int questionsAfter, savesOfMineAfter;
    };
    // The dialog warned about "mine" only; "mine.ferrowinref" is another file.
    for (const auto& c : { Case { "mine", false, 1, 0 }, Case { "mine", true, 2, 1 },
                           Case { "mine.ferrowinref", false, 2, 2 }, Case { "fresh", false, 2, 2 } })
    {
        replaceAnswer = c.replace;
        answers.push_back (base.getChildFile (c.typed));
        panel->handleMenuResult (7002);
        EXPECT_EQ (questions.size(), c.questionsAfter) << c.typed;
        EXPECT_EQ (learn.countOf (saveOfMine), c.savesOfMineAfter) << c.typed;
    }
    EXPECT_EQ (questions[0], "mine.ferrowinref already exists.\nDo you want to replace it?");
    EXPECT_EQ (learn.countOf ("saveReferenceToFile " + base.getChildFile ("fresh.ferrowinref").getFullPathName()), 1);
    EXPECT_EQ (mine.loadFileAsString(), "<Reference/>");
    EXPECT_TRUE (alerts.isEmpty());

    // A name with a full stop of its own still gets the extension that opens it as a reference
    // file later, not a file that reads as audio.
    for (const auto* typed : { "Mix v1.2", "take.wav", "mine.FERROWINREF" })
    {
        answers.push_back (base.getChildFile (typed));
        panel->handleMenuResult (7002);
        EXPECT_EQ (learn.countOf ("saveReferenceToFile " + base.getChildFile (typed).getFullPathName() + ".ferrowinref"), 1)
            << typed;
    }
    EXPECT_EQ (panel->referenceButton.getButtonText(), "mine.FERROWINREF");
}

//==============================================================================
TEST_F (SmartActionReferenceTest, TheHistoryKeepsSixteenNewestExistingFilesWithoutDuplicates)
{
    const auto files = makeReferenceFiles (18);
    auto panel = makePanel();

    struct Case
    {
        const char* name;
        juce::String storedBefore;
        juce::String added;
        juce::String expected;
    };
    juce::StringArray sixteen, seventeenth, reopened, missingThenNew;
    for (int i = 15; i >= 0; --i)
        sixteen.add (files[i]);
    seventeenth = sixteen;
    seventeenth.insert (0, files[16]);
    seventeenth.remove (16);
    reopened = sixteen;
    reopened.move (5, 0);
    missingThenNew = sixteen;
    missingThenNew.set (3, files[0] + ".deleted");
    juce::StringArray fifteen = missingThenNew;
    fifteen.insert (0, files[17]);
    fifteen.remove (4);  // the missing one
    fifteen.remove (15); // the oldest existing one, past the sixteenth place

    const auto upper = files[2].replace ("history", "HISTORY");
    const Case cases[] = {
        { "a 17th file", sixteen.joinIntoString ("|"), files[16], seventeenth.joinIntoString ("|") },
        { "opened again", sixteen.joinIntoString ("|"), sixteen[5], reopened.joinIntoString ("|") },
        { "letter case differs", files[2], upper, files[2] }, // the other spelling names no file
        { "a missing file and a new one", missingThenNew.joinIntoString ("|"), files[17], fifteen.joinIntoString ("|") },
        { "clean-up only", files[1] + "||" + files[0] + ".deleted|" + files[1], {}, files[1] },
        { "empty", {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        store ("reference_history", "files", c.storedBefore);
        panel->addToReferenceHistory (c.added.isEmpty() ? juce::File() : juce::File (c.added));
        EXPECT_EQ (history(), c.expected) << c.name;
    }
    EXPECT_EQ (juce::StringArray::fromTokens (fifteen.joinIntoString ("|"), "|", {}).size(), 15);

    // Letter case counts: two existing spellings are two entries.
    const auto a = makeFile (folder ("case").getChildFile ("Take.ferrowinref"));
    const auto b = makeFile (a.getSiblingFile ("take.ferrowinref"));
    store ("reference_history", "files", a.getFullPathName());
    panel->addToReferenceHistory (b);
    EXPECT_EQ (history(), b.getFullPathName() + "|" + a.getFullPathName());
}

TEST_F (SmartActionReferenceTest, AHistoryAsLongAsTheSettingsFileMayHoldIsReadInOnePass)
{
    // A hand-edited or damaged settings file: close to its size limit in short, distinct
    // entries. Only the first sixteen distinct ones can matter to the menu or the clean-up, and
    // nothing past them is even looked at: the duplicate search over all of them took half a
    // minute.
    const auto files = makeReferenceFiles (2);
    juce::StringArray many { files[1], files[1] };
    for (int i = 0; i < 90000; ++i)
        many.add ("/h/" + juce::String (i));
    many.add (files[0]);
    store ("reference_history", "files", many.joinIntoString ("|"));
    auto panel = makePanel();

    const auto menu = panel->buildReferenceMenu();
    ASSERT_EQ (panel->referenceHistory.size(), 16);
    EXPECT_EQ (panel->referenceHistory[0], files[1]);
    EXPECT_EQ (panel->referenceHistory[15], "/h/14");
    EXPECT_EQ (panel->historyEntriesRead, 17) << "the sixteen shown and the duplicate among them";

    // The file added comes first: fifteen stored entries are wanted, the duplicate read on the way.
    panel->addToReferenceHistory (juce::File (files[0]));
    EXPECT_EQ (history(), files[0] + "|" + files[1]);
    EXPECT_EQ (panel->historyEntriesRead, 16);
}

TEST_F (SmartActionReferenceTest, TheHistoryKeepsWhatAnInstanceInAnotherProcessAdded)
{
    const auto files = makeReferenceFiles (3);
    auto panel = makePanel();
    panel->addToReferenceHistory (juce::File (files[0]));
    ASSERT_EQ (history(), files[0]);

    // Another process writes the shared settings file; this one still holds the document it read.
    const juce::File settings (processor.paramController.getSettingsFilePath());
    const auto before = settings.loadFileAsString();
    ASSERT_TRUE (before.contains (files[0]));
    ASSERT_TRUE (settings.replaceWithText (before.replace (files[0], files[1] + "|" + files[0])));
    settings.setLastModificationTime (settings.getLastModificationTime() + juce::RelativeTime::seconds (5));

    const auto menu = panel->buildReferenceMenu();
    EXPECT_EQ (panel->referenceHistory.joinIntoString ("|"), files[1] + "|" + files[0]);

    panel->addToReferenceHistory (juce::File (files[2]));
    EXPECT_EQ (history(), files[2] + "|" + files[1] + "|" + files[0]);
}

TEST_F (SmartActionReferenceTest, LastReferencesOpensTheEntryTheMenuShowed)
{
    const auto files = makeReferenceFiles (3);
    store ("reference_history", "files", files[0] + "|" + files[1]);
    auto panel = makePanel();
    panel->buildReferenceMenu();

    // Another instance puts a file first while the menu is open.
    store ("reference_history", "files", files[2] + "|" + files[0] + "|" + files[1]);
    panel->handleMenuResult (2001);
    EXPECT_EQ (learn.countOf ("loadReferenceFile " + files[1]), 1);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "1");
    EXPECT_EQ (history(), files[1] + "|" + files[2] + "|" + files[0]);
}

TEST_F (SmartActionReferenceTest, AHistoryEntryThatNoLongerOpensAlertsAndIsDropped)
{
    const auto files = makeReferenceFiles (2);
    const auto gone = files[0].replace ("0.ferrowinref", "gone.wav");
    store ("reference_history", "files", gone + "|" + files[1]);
    auto panel = makePanel();
    panel->buildReferenceMenu();

    panel->handleMenuResult (2000);
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "File doesn't exist\ngone.wav");
    EXPECT_EQ (history(), files[1]);
    EXPECT_EQ (learn.countOf ("analyseAudioFile " + gone), 0);

    // Beyond the list shown: nothing opens, the history is only cleaned.
    panel->handleMenuResult (2050);
    EXPECT_EQ (history(), files[1]);
}

//==============================================================================
TEST_F (SmartActionReferenceTest, AnAudioFileIsReadFromItsCacheOnlyWhenTheCacheIsNewer)
{
    struct Case
    {
        const char* name;
        const char* audio;
        const char* cache;
        int cacheAgeSeconds; // relative to the audio file; negative: newer
        bool analysed;
    };
    const Case cases[] = {
        { "newer cache", "song.wav", "song.ferrowinref", -60, false },
        { "equal times", "song.wav", "song.ferrowinref", 0, true },
        { "older cache", "song.wav", "song.ferrowinref", 60, true },
        { "no extension in a dotted folder", "a.b/song", "a.b/song.ferrowinref", -60, false },
        { "extension of another letter case", "song.FerrowinRef", "song.ferrowinref", -60, false },
    };

    for (const auto& c : cases)
    {
        const auto base = folder (juce::String (c.name).replaceCharacter (' ', '-'));
        const auto audio = makeFile (base.getChildFile (c.audio));
        const auto cache = makeFile (base.getChildFile (c.cache));
        const auto audioTime = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
        audio.setLastModificationTime (audioTime);
        cache.setLastModificationTime (audioTime - juce::RelativeTime::seconds (c.cacheAgeSeconds));
        store ("reference_history", "files", "");
        learn.calls.clear();

        auto panel = makePanel();
        EXPECT_TRUE (panel->openReferenceFile (audio)) << c.name;
        // An out-of-date cache is not even read: the reference stays as it was until the analysis.
        EXPECT_EQ (learn.countOf ("loadReferenceFile " + cache.getFullPathName()), c.analysed ? 0 : 1) << c.name;
        EXPECT_EQ (learn.countOf ("analyseAudioFile " + audio.getFullPathName()), c.analysed ? 1 : 0) << c.name;
        if (c.analysed)
        {
            EXPECT_EQ (history(), "") << c.name;
            EXPECT_EQ (learn.analysedAudioFile.path, audio.getFullPathName()) << c.name;
        }
        else
        {
            EXPECT_EQ (panel->referenceButton.getButtonText(), "song") << c.name;
            EXPECT_EQ (history(), audio.getFullPathName()) << c.name;
        }
    }

    // A deleted audio file whose cache is still there: read from the cache, and its entry is
    // dropped by the same history update.
    const auto base = folder ("deleted-audio");
    makeFile (base.getChildFile ("song.ferrowinref"));
    store ("reference_history", "files", "");
    auto panel = makePanel();
    EXPECT_TRUE (panel->openReferenceFile (base.getChildFile ("song.wav")));
    EXPECT_EQ (panel->referenceButton.getButtonText(), "song");
    EXPECT_EQ (history(), "");
    EXPECT_TRUE (alerts.isEmpty());
}

//==============================================================================
TEST_F (SmartActionReferenceTest, ALongAudioFileOpensWithoutItsAudioBeingReadWhereItIsOpened)
{
    if (testenv::bytesReadByThisThread() < 0)
        GTEST_SKIP() << "no count of a thread's reads on this system";

    // An hour at 8 kHz as a streaming encoder writes it, without a length, and ten minutes of
    // each other kind: several megabytes each, of which opening may read the headers only.
    const auto base = folder ("long-audio");
    const auto hour = base.getChildFile ("hour.flac");
    ASSERT_TRUE (streamedaudio::writeStreamedFlac (hour, 8000.0, 3600 * 8000));
    const auto tone = [] (juce::int64 i) { return 0.3f * (float) std::sin (0.05 * (double) i); };
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const std::pair<juce::AudioFormat*, juce::File> others[] = { { &flac, base.getChildFile ("minutes.flac") },
                                                                 { &wav, base.getChildFile ("minutes.wav") },
                                                                 { &aiff, base.getChildFile ("minutes.aiff") } };

    auto& controller = processor.learnController;
    auto panel = makePanel (&controller);
    constexpr juce::int64 headerBytes = 256 * 1024;

    // Through the file dialog: each one replaces the analysis before it.
    for (const auto& [format, file] : others)
    {
        ASSERT_TRUE (streamedaudio::writeMono (*format, file, 8000.0, 600 * 8000, tone));
        ASSERT_GT (file.getSize(), 4 * headerBytes) << file.getFileName();
        answers.push_back (file);
        const auto before = testenv::bytesReadByThisThread();
        panel->handleMenuResult (2);
        EXPECT_LT (testenv::bytesReadByThisThread() - before, headerBytes) << file.getFileName();
        EXPECT_NE (controller.getAnalysisProgress(), -1) << file.getFileName();
    }

    // The hour through the history, the way it opens again later.
    ASSERT_GT (hour.getSize(), 8 * headerBytes);
    store ("reference_history", "files", hour.getFullPathName());
    panel->buildReferenceMenu();
    const auto before = testenv::bytesReadByThisThread();
    panel->handleMenuResult (2000);
    EXPECT_LT (testenv::bytesReadByThisThread() - before, headerBytes);
    ASSERT_NE (controller.getAnalysisProgress(), -1);

    // Measured and read on the "analyzer" thread, to its end: the reference is the file's.
    ASSERT_TRUE (refreshUntilTheAnalysisEnds (*panel, 120000));
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString (" / ");
    EXPECT_EQ (panel->referenceButton.getButtonText(), "hour");
    std::vector<double> reference ((size_t) controller.getLearnPointCount());
    controller.getReference (reference.data());
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), -60.0);
}

TEST_F (SmartActionReferenceTest, MetadataOfAnySizeIsNotReadWhereAnAudioFileIsOpened)
{
    if (testenv::bytesReadByThisThread() < 0)
        GTEST_SKIP() << "no count of a thread's reads on this system";

    // A second of a tone after metadata the framework's readers read whole while the file opens
    // (seconds each, and as much memory): a text of 500 MB, 64,000 sampler loops, instrument data
    // of 500 MB. Sparse files: no disk.
    const int frames = 44100;
    const auto tone = [&] (bool bigEndian)
    {
        chunkfiles::Bytes b (bigEndian);
        for (int i = 0; i < frames; ++i)
        {
            const auto v = (unsigned) (juce::uint16) (short) (8000.0 * std::sin (0.05 * i));
            b.u16 (v).u16 (v);
        }
        return b.block();
    };
    const std::int64_t halfAGigabyte = 500'000'000;
    const int loops = 64000;

    const auto base = folder ("metadata");
    const auto text = base.getChildFile ("text.wav");
    const auto sampler = base.getChildFile ("sampler.wav");
    const auto instrument = base.getChildFile ("instrument.aiff");
    using chunkfiles::Bytes;
    using chunkfiles::Container;
    ASSERT_TRUE (chunkfiles::write (text, Container::riff,
                                    { chunkfiles::wavFormat (2, 44100.0, 16),
                                      { "LIST", Bytes().text ("INFO").text ("INAM").u32 (halfAGigabyte - 12).block(), halfAGigabyte },
                                      { "data", tone (false) } }));
    ASSERT_TRUE (chunkfiles::write (sampler, Container::riff,
                                    { chunkfiles::wavFormat (2, 44100.0, 16),
                                      { "smpl", Bytes().u32 (0).u32 (0).u32 (0).u32 (60).u32 (0).u32 (0).u32 (0).u32 (loops).u32 (0).block(), 36 + 24 * loops },
                                      { "data", tone (false) } }));
    ASSERT_TRUE (chunkfiles::write (instrument, Container::aiff,
                                    { chunkfiles::aiffCommon (2, frames, 44100.0, 16),
                                      { "INST", {}, halfAGigabyte },
                                      chunkfiles::aiffSound (tone (true)) }));

    auto& controller = processor.learnController;
    auto panel = makePanel (&controller);

    // Through the file dialog, on the message thread: opened at once, then analysed to the end.
    for (const auto& file : { text, sampler, instrument })
    {
        SCOPED_TRACE (file.getFileName());
        answers.push_back (file);
        const auto before = testenv::bytesReadByThisThread();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        panel->handleMenuResult (2);

        // A guard against the old seconds, not a speed target.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        EXPECT_LT (testenv::bytesReadByThisThread() - before, 256 * 1024);
        ASSERT_NE (controller.getAnalysisProgress(), -1);

        ASSERT_TRUE (refreshUntilTheAnalysisEnds (*panel, 20000));
        EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString (" / ");
        EXPECT_EQ (panel->referenceButton.getButtonText(), file.getFileNameWithoutExtension());
        std::vector<double> reference ((size_t) controller.getLearnPointCount());
        controller.getReference (reference.data());
        EXPECT_GT (*std::max_element (reference.begin(), reference.end()), -60.0);
    }

    // Comments of 33 MiB in an Ogg Vorbis file: it opens on its first page; they are too large to
    // be metadata, so the analysis finds no audio, and the user is told. The sanitizers' builds
    // read the 32 MiB that are looked through for longer than a test waits; the main tree checks it.
    if (FERROWIN_ANY_SANITIZER)
        return;

    juce::OggVorbisAudioFormat ogg;
    const auto source = testfiles::writeAudio (ogg, "source.ogg", 44100.0, { std::vector<float> (44100, 0.1f) }, 16);
    const auto comments = base.getChildFile ("comments.ogg");
    ASSERT_TRUE (chunkfiles::writeVorbisWithLongTitle (source, comments, 33 << 20));
    answers.push_back (comments);
    const auto before = testenv::bytesReadByThisThread();
    panel->handleMenuResult (2);
    EXPECT_LT (testenv::bytesReadByThisThread() - before, 256 * 1024);
    ASSERT_TRUE (refreshUntilTheAnalysisEnds (*panel, 60000)); // a hang guard: the sanitizers' builds read the comments slowly
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "Invalid file format\ncomments.ogg");
    EXPECT_EQ (panel->referenceButton.getButtonText(), "instrument");
}

TEST_F (SmartActionReferenceTest, AFileWithoutALengthFromWhichNothingDecodesEndsWithTheError)
{
    // A header without a length, then bytes that are no audio frames: no length can be measured.
    const auto base = folder ("unmeasurable");
    const auto file = base.getChildFile ("broken.flac");
    ASSERT_TRUE (streamedaudio::writeStreamedFlac (file, 8000.0, 8000));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto audioStart = testfiles::flacAudioStart (bytes);
    juce::MemoryBlock broken (bytes.getData(), audioStart);
    std::vector<unsigned char> junk (bytes.getSize() - audioStart, 0x5a);
    broken.append (junk.data(), junk.size());
    ASSERT_TRUE (file.replaceWithData (broken.getData(), broken.getSize()));

    auto panel = makePanel (&processor.learnController);
    const auto name = panel->referenceButton.getButtonText();
    if (panel->openReferenceFile (file))
    {
        ASSERT_TRUE (refreshUntilTheAnalysisEnds (*panel, 20000));
    }

    // Never a silent end: the user is told, and the reference keeps its name.
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "Invalid file format\nbroken.flac");
    EXPECT_EQ (panel->referenceButton.getButtonText(), name);
}

TEST_F (SmartActionReferenceTest, AudioTooShortToAnalyseIsRefusedWithItsReasonAndKeepsTheReference)
{
    // Shorter than one analysis frame: there is no spectrum to take, so no reference of every
    // band at -200 dB under the file's name.
    const auto base = folder ("short");
    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    const auto shortWav = testfiles::writeAudio (wav, "short.wav", 44100.0, { std::vector<float> (2205, 0.1f) });
    const auto shortOgg = testfiles::writeAudio (ogg, "short.ogg", 44100.0, { std::vector<float> (2205, 0.1f) }, 16);

    auto panel = makePanel (&processor.learnController);
    const auto name = panel->referenceButton.getButtonText();

    for (const auto& file : { shortWav, shortOgg })
    {
        SCOPED_TRACE (file.getFileName());
        alerts.clear();

        // The WAV is refused where it is chosen; the Ogg Vorbis file, whose length only decoding
        // finds, when its analysis ends.
        if (panel->openReferenceFile (file))
        {
            ASSERT_TRUE (refreshUntilTheAnalysisEnds (*panel, 20000));
        }

        ASSERT_EQ (alerts.size(), 1);
        EXPECT_EQ (alerts[0], AudioFileAnalysis::tooShortText (44100.0) + "\n" + file.getFileName());
        EXPECT_TRUE (alerts[0].startsWith ("Audio too short to analyse")) << alerts[0];
        EXPECT_EQ (panel->referenceButton.getButtonText(), name);
    }
}

//==============================================================================
TEST_F (SmartActionReferenceTest, TheReferenceMenuWithAFilledHistoryIsDrawnWhole)
{
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    learn.otherInstances = { "Bass Bus", "Lead Vocal" };
    const auto base = folder ("picture");
    juce::StringArray paths;
    for (const auto* name : { "Album master.ferrowinref", "Warm pop mix.wav", "Kick reference.ferrowinref",
                              "Podcast voice.flac", "Mastered single v3.ferrowinref", "Live room.aiff" })
        paths.add (makeFile (base.getChildFile (name)).getFullPathName());
    store ("reference_history", "files", paths.joinIntoString ("|"));

    auto panel = makePanel();
    panel->referenceButton.setButtonText ("Album master");
    panel->addToDesktop (0);
    panel->setVisible (true);
    panel->buttonClicked (&panel->referenceButton);
    ASSERT_TRUE (testenv::pumpMessagesUntil ([]
                                             {
                                                 auto* w = smartopstest::findMenuWindow();
                                                 return w != nullptr && ! w->getLocalBounds().isEmpty();
                                             },
                                             2000));
    auto* window = smartopstest::findMenuWindow();

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    smartopstest::writePicture (image, "reference-menu");

    // As wide as the reference button at least, and tall enough for 11 rows, 4 separators and
    // the header: nothing clipped.
    EXPECT_GE (window->getWidth(), panel->referenceButton.getWidth());
    EXPECT_GE (window->getHeight(), 12 * panel->getMenuItemHeight());
    EXPECT_EQ (panel->referenceHistory.size(), 6);

    juce::PopupMenu::dismissAllActiveMenus();
    testenv::pumpMessagesUntil ([] { return smartopstest::findMenuWindow() == nullptr; }, 2000);
    panel->removeFromDesktop();
}
} // namespace smartActionReferenceTest
