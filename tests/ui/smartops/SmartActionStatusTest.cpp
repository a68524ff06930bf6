// The panel's periodic refresh: the status lines for each learn state, the file analysis with its
// progress and its end (naming, the analysis cache and what may never be written), busy
// computations, and the controls each operation shows.

#include "PanelFixture.h"

#include "analysis/ReferenceFile.h"
#include "core/GlobalParamList.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace smartActionStatusTest
{

using smartopstest::PanelFixture;

namespace
{
// Starts with every flag on and clears only what operation 3 lacks: flags 0 to 7 go false and the
// rest stay true. Operations 0, 1 and 2 keep the full set, so a test can switch from one of them
// to 3 and see controls disappear.
OperationControls controlsFor (int operation)
{
    OperationControls c;
    c.flags.fill (true);
    if (operation == 3) // "Auto HP/LP": only the HP and LP targets
        for (int i = 0; i <= 7; ++i)
            c.flags[(size_t) i] = false;
    return c;
}

// Tests here follow one pattern: set plain fields on learn, call updateStatus() on the panel, then
// check the widgets and the number of calls that learn recorded under a name. Googletest builds a
// new fixture for each test, so nothing carries over between tests, but the rows of a loop inside
// one test share the same learn, history and alerts.
class SmartActionStatusTest : public PanelFixture
{
public:
    SmartActionStatusTest()
    {
        // The index is the same number the tests put in selectedOperation. The value -1, no
        // operation, has no entry in this table.
        for (int op = 0; op < 4; ++op)
            learn.fullOperationControls[op] = controlsFor (op);
    }

    void setCaching (bool on)
    {
        auto& setting = processor.globalParamList.getParameter (GlobalParamList::cacheAnalyzedAudioFilesIndex);
        // The parameter takes normalised values, so the plain 1.0 or 0.0 is converted first
        // instead of being passed on directly.
        setting.setNormalisedValue (true, 0xffff, setting.convertToNormalised (on ? 1.0 : 0.0));
    }

    /** Starts the analysis of the file through the panel, then lets the controller report its end. */
    void analyseToTheEnd (SmartActionComponent& panel, const juce::File& audio)
    {
        // A failed ASSERT leaves only this helper, not the test that called it: finishAnalysis()
        // is then skipped, but the caller carries on with its own checks.
        ASSERT_TRUE (panel.openReferenceFile (audio));
        finishAnalysis (panel);
    }

    /** The controller reports the end of the analysis; the panel's next refresh sees it. */
    void finishAnalysis (SmartActionComponent& panel)
    {
        // All three fields are set before the single refresh, so the panel meets the finished
        // state as a whole. Progress 100 alone is not the end, as the progress test shows.
        learn.analysisProgress = 100;
        learn.analysisFinished = true;
        learn.referenceAvailable = true;
        panel.updateStatus();
    }

    // One row of the caching tests: where the audio lies, what the surroundings allow, and where
    // the cache is expected.
    struct CachingCase
    {
        // Also becomes the case's folder name, with spaces turned into hyphens and commas dropped:
        // "no extension, dotted folder" gives "no-extension-dotted-folder". Names must therefore
        // stay distinct after that change, or two cases would share a folder and find each other's
        // cache.
        const char* name;
        const char* audio;   // under the case's folder
        // Relative to the case's folder, like the audio path, so the expected cache can be named
        // in a subfolder too.
        const char* cache;   // expected cache file, or empty for none
        bool caching;
        // The file system type reported to the panel for this case, such as "ext4" or "smbfs"; no
        // real volume of that type is needed.
        const char* volume;
        bool readOnlyFolder;
    };

    /** Analyses a file in the case's folder to the end and checks where the cache went. */
    void analyseAndCheckTheCache (const CachingCase& c)
    {
        const auto base = folder (juce::String (c.name).replaceCharacter (' ', '-').removeCharacters (","));
        const auto audio = makeFile (base.getChildFile (c.audio));
        setCaching (c.caching);
        volumeType = c.volume;
        // Cases run one after another on the same fixture, so the history is emptied first.
        // Otherwise the path stored by an earlier case would still be there when this one expects
        // an empty history.
        store ("reference_history", "files", "");
        // Done only after the audio file has been created, because the folder takes no new files
        // from here on.
        if (c.readOnlyFolder)
            audio.getParentDirectory().setReadOnly (true);

        auto panel = makePanel();
        analyseToTheEnd (*panel, audio);

        // Write access returns before the checks below, as the ASSERT among them could leave the
        // function early. A failed ASSERT inside analyseToTheEnd() does not skip this line, since
        // it only ends that helper.
        if (c.readOnlyFolder)
            audio.getParentDirectory().setReadOnly (false);

        EXPECT_EQ (panel->referenceButton.getButtonText(), "song") << c.name;
        EXPECT_EQ (learn.panelState["reference_name"], "song") << c.name;
        // Looks for any file with the cache extension next to the audio instead of testing one
        // path, so a cache written under a wrong name is noticed as well. Subfolders are not
        // searched.
        const auto files = audio.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.ferrowinref");
        if (juce::String (c.cache).isEmpty())
        {
            // Both traces must be missing: no file on disk and no entry in the history.
            EXPECT_TRUE (files.isEmpty()) << c.name;
            EXPECT_EQ (history(), "") << c.name;
        }
        else
        {
            const auto cache = base.getChildFile (c.cache);
            // Exactly one file is required before files[0] is read, which also rules out a second
            // cache beside the expected one.
            ASSERT_EQ (files.size(), 1) << c.name;
            EXPECT_EQ (files[0], cache) << c.name;
            // Loading the file shows that its content is usable, not just that something with the
            // right name exists.
            EXPECT_TRUE (ReferenceFile::load (cache).ok) << c.name;
            EXPECT_EQ (history(), cache.getFullPathName()) << c.name;
        }
    }
};
} // namespace

TEST_F (SmartActionStatusTest, EachLearnStateHasItsLinesAndCaption)
{
    // The first five flags and the operation are the input; the three strings are the expected
    // status line, detail line and caption of the learn button.
    struct Case
    {
        bool learned, tooLow, learning, silent, stable;
        // -1 means that no operation is chosen.
        int operation;
        const char *line, *detail, *caption;
    };
    // The rows also fix which state wins when several hold. A chosen operation blanks both lines,
    // but input that was too low still brings its message up over operation 1. In the last row
    // learned and learning are both set, and the panel shows LEARNED with RE-LEARN, not STOP.
    const Case cases[] = {
        { false, false, false, false, false, -1, "READY TO LEARN", "Press \"Learn\" to analyze incoming audio", "LEARN" },
        { false, false, true, false, false, -1, "ANALYZING...", "Press \"Stop\" anytime", "STOP" },
        { false, false, true, false, true, -1, "ANALYZING...", "Low variance detected", "STOP" },
        { false, false, true, true, true, -1, "ANALYZING...", "Warning: Input too low", "STOP" }, // silence first
        { true, false, false, false, false, -1, "LEARNED", "Ready for operation!", "RE-LEARN" },
        { true, false, false, false, false, 1, "", "", "RE-LEARN" },
        { true, true, false, false, false, 1, "NO AUDIO DETECTED", "Maybe a routing problem?", "LEARN" },
        { true, false, true, false, false, -1, "LEARNED", "Ready for operation!", "RE-LEARN" },
    };

    auto panel = makePanel();
    // One panel goes through all the rows, so each refresh must also undo what the row before it
    // left on screen. Every row sets all six inputs for that reason.
    for (const auto& c : cases)
    {
        learn.learnedInputAvailable = c.learned;
        learn.learnedInputTooLow = c.tooLow;
        learn.learning = c.learning;
        learn.noAudio = c.silent;
        learn.stable = c.stable;
        panel->selectedOperation = c.operation;
        panel->updateStatus();

        const auto name = juce::String (c.line) + "/" + c.detail + " op " + juce::String (c.operation);
        EXPECT_EQ (panel->statusLabel.getText(), c.line) << name;
        EXPECT_EQ (panel->statusDetailLabel.getText(), c.detail) << name;
        EXPECT_EQ (panel->learnButton.getButtonText(), c.caption) << name;
        EXPECT_EQ (panel->operationButton.isEnabled(), c.learned && ! c.tooLow) << name;
        // APPLY depends on the chosen operation alone. In the NO AUDIO row it is enabled while the
        // operation button is not.
        EXPECT_EQ (panel->applyButton.isEnabled(), c.operation != -1) << name;
        // Only the row with learned input, operation 1 and no other flag meets all four
        // conditions; in the other seven the target buttons must be hidden.
        for (auto* toggle : panel->targetButtons)
            EXPECT_EQ (toggle->isVisible(), c.operation != -1 && ! c.tooLow && ! c.silent && ! c.learning) << name;
    }

    // Choosing "None" after an operation brings the learned lines back and disables APPLY.
    learn.learnedInputAvailable = true;
    // The last row left learning switched on, so the flags are put back to a plain learned state
    // before an operation is chosen.
    learn.learnedInputTooLow = false;
    learn.learning = false;
    panel->selectedOperation = 1;
    panel->updateStatus();
    // The menu choice is followed by a refresh, and only then are the labels and the button
    // checked.
    panel->handleMenuResult (6000);
    panel->updateStatus();
    EXPECT_EQ (panel->statusLabel.getText(), "LEARNED");
    EXPECT_FALSE (panel->applyButton.isEnabled());
}

TEST_F (SmartActionStatusTest, AnalysisProgressMovesInStepsOfFiveAndRedrawsTheReferenceOnlyThen)
{
    learn.learnedInputAvailable = true;
    auto panel = makePanel();

    struct Step
    {
        int progress;
        const char* text;
        // Whether this refresh is expected to fetch the reference curve, counted as one call of
        // getReference.
        bool redrawn;
    };
    // The shown value is the progress rounded down to a multiple of five: 37 and 39 both give 35.
    // Going from 37 to 39 therefore changes nothing and must not fetch the curve again, while the
    // very first refresh at 0 does, as no step has been shown yet.
    const Step steps[] = { { 0, "Progress 0%", true },  { 4, "Progress 0%", false },  { 5, "Progress 5%", true },
                           { 37, "Progress 35%", true }, { 39, "Progress 35%", false }, { 100, "Progress 100%", true } };
    for (const auto& s : steps)
    {
        learn.analysisProgress = s.progress;
        // The counter keeps growing over the whole test, so each step compares it with its value
        // just before the refresh.
        const int before = learn.countOf ("getReference");
        panel->updateStatus();
        EXPECT_EQ (panel->statusLabel.getText(), "ANALYZING FILE");
        EXPECT_EQ (panel->statusDetailLabel.getText(), s.text) << s.progress;
        EXPECT_EQ (panel->learnButton.getButtonText(), "STOP");
        EXPECT_EQ (learn.countOf ("getReference") - before, s.redrawn ? 1 : 0) << s.progress;
        // The learned input is not usable while the file is analysed.
        EXPECT_FALSE (panel->operationButton.isEnabled());
    }
    EXPECT_TRUE (panel->referenceLayer.isVisible());
    // The loop got to 100 without ever setting analysisFinished, so the panel must not have
    // treated the analysis as over and released it.
    EXPECT_EQ (learn.countOf ("releaseFinishedAnalysis"), 0);
}

TEST_F (SmartActionStatusTest, BusyDisablesApplyAndCancelShowsTheSpinnerAndDimsThePlot)
{
    learn.learnedInputAvailable = true;
    auto panel = makePanel();

    // The second pass, with no operation chosen, shows that the end of the busy state does not
    // simply enable APPLY: it returns to what the operation allows. Cancel comes back in both
    // passes.
    for (const int operation : { 1, -1 })
    {
        panel->selectedOperation = operation;
        learn.setBusy (true);
        panel->updateStatus();
        EXPECT_TRUE (panel->busySpinner.isVisible());
        EXPECT_FALSE (panel->applyButton.isEnabled());
        EXPECT_FALSE (panel->cancelButton.isEnabled());
        EXPECT_FALSE (panel->lowestFreqMarker.isEnabled());
        // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back as about 0.498 or 0.502 and
        // needs a tolerance. Full opacity is 255 of 255 and can be compared exactly further down.
        EXPECT_NEAR (panel->plot.getAlpha(), 0.5f, 0.01f);

        learn.setBusy (false);
        panel->updateStatus();
        EXPECT_FALSE (panel->busySpinner.isVisible());
        EXPECT_EQ (panel->applyButton.isEnabled(), operation != -1);
        EXPECT_TRUE (panel->cancelButton.isEnabled());
        EXPECT_EQ (panel->plot.getAlpha(), 1.0f);
    }
}

TEST_F (SmartActionStatusTest, AutoHpLpHidesTheKnobsAndMatchLoudnessAndHighlightsTheWholeWidth)
{
    learn.learnedInputAvailable = true;
    auto panel = makePanel();

    // Operation 0 comes first to prove that the controls are visible at all; the later checks then
    // show that the switch to operation 3 hid them.
    panel->selectedOperation = 0;
    panel->updateStatus();
    for (auto* c : std::initializer_list<juce::Component*> { &panel->lowestFreqSlider, &panel->highestFreqSlider,
                                                             &panel->amountSlider, &panel->matchLoudnessButton,
                                                             &panel->lowestFreqMarker, &panel->highestFreqMarker })
        EXPECT_TRUE (c->isVisible());

    panel->selectedOperation = 3;
    panel->updateStatus();
    for (auto* c : std::initializer_list<juce::Component*> { &panel->lowestFreqSlider, &panel->highestFreqSlider,
                                                             &panel->amountSlider, &panel->matchLoudnessButton,
                                                             &panel->fromLabel, &panel->toLabel, &panel->rangeLabel,
                                                             &panel->lowestFreqMarker, &panel->highestFreqMarker })
        EXPECT_FALSE (c->isVisible());

    // Sections LF, MF, HF, Tilt, HP, LP: only the filters.
    ASSERT_EQ (panel->targetButtons.size(), 6);
    // The target buttons stay in place but are disabled: k from 0 to 3 is off, and 4 and 5, the
    // two filters, are on. This matches controlsFor(), which clears the flags 0 to 7 for operation
    // 3.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (panel->targetButtons[k]->isEnabled(), k >= 4) << k;

    EXPECT_TRUE (panel->learnedInputLayer.hasAccent (juce::Colour (0xFF0099FFu), 0, 0, 16, 16));
    EXPECT_TRUE (panel->referenceLayer.hasAccent (juce::Colour (0xFF999999u), 0, 0, 16, 16));
    EXPECT_TRUE (panel->processedInputLayer.hasAccent (juce::Colour (0xFFCC0066u), 0, 0, 16, 16));
}

TEST_F (SmartActionStatusTest, RangeMarkersMeetInTheMiddleWhenTheLowestIsAboveTheHighest)
{
    learn.learnedInputAvailable = true;
    auto panel = makePanel();
    panel->selectedOperation = 0;

    // Slider values run from 0 to 1 and are mapped to frequencies. The two ranges overlap, 10 Hz
    // to 10 kHz and 500 Hz to 40 kHz, which is why the lowest can end up above the highest. With
    // notifications off, updateStatus() has to place the markers by itself.
    panel->lowestFreqSlider.setValue (0.0, juce::dontSendNotification);  // 10 Hz
    panel->highestFreqSlider.setValue (1.0, juce::dontSendNotification); // 40 kHz
    panel->updateStatus();
    const int apart = panel->highestFreqMarker.getX() - panel->lowestFreqMarker.getX();
    EXPECT_GT (apart, 250);
    EXPECT_EQ (panel->lowestFreqMarker.getWidth(), 2);
    EXPECT_EQ (panel->lowestFreqMarker.getBounds().getVerticalRange(), panel->plot.getBounds().getVerticalRange());

    panel->lowestFreqSlider.setValue (1.0, juce::dontSendNotification);  // 10 kHz
    panel->highestFreqSlider.setValue (0.0, juce::dontSendNotification); // 500 Hz
    panel->updateStatus();
    // With 10 kHz as lowest and 500 Hz as highest the markers would change sides; instead both
    // must land on one position.
    EXPECT_EQ (panel->lowestFreqMarker.getX(), panel->highestFreqMarker.getX());
    // Marker and plot positions are both relative to the panel, so subtracting the plot's left
    // edge gives the position inside the plot.
    const int middle = panel->lowestFreqMarker.getX() - panel->plot.getX();
    EXPECT_GT (middle, 150);
    EXPECT_LT (middle, 280);
}

//==============================================================================
TEST_F (SmartActionStatusTest, AFinishedAnalysisNamesTheReferenceAndCachesItOnlyWhereAllowed)
{
    // The second row guards the way the extension is replaced: the audio name has no dot but its
    // folder does. Cutting the whole path at its last dot would turn a.b/song into a.ferrowinref,
    // outside the folder that is searched. The other empty results each change one condition,
    // either the setting or the volume type.
    const CachingCase cases[] = {
        { "local disk", "song.wav", "song.ferrowinref", true, "ext4", false },
        { "no extension, dotted folder", "a.b/song", "a.b/song.ferrowinref", true, "ext4", false },
        { "caching off", "song.wav", "", false, "ext4", false },
        { "network share", "song.wav", "", true, "smbfs", false },
        { "optical disc", "song.wav", "", true, "UDF", false },
        { "memory", "song.wav", "", true, "tmpfs", false },
    };

    for (const auto& c : cases)
        analyseAndCheckTheCache (c);
}

TEST_F (SmartActionStatusTest, NoCacheGoesIntoAFolderWithoutWriteAccess)
{
    if (! testenv::writePermissionsApply())
        GTEST_SKIP() << "the superuser writes anywhere";

    // Caching is on and the volume is a local one, so the folder's missing write access is the
    // only thing left that can prevent the cache.
    analyseAndCheckTheCache ({ "read-only folder", "song.wav", "", true, "ext4", true });
}

TEST_F (SmartActionStatusTest, NoCacheGoesOntoANetworkShareThroughALinkToALocalAudioFile)
{
    setCaching (true);
    const auto base = folder ("linked");
    const auto local = makeFile (base.getChildFile ("local/song.wav"));
    const auto share = base.getChildFile ("share");
    share.createDirectory();
    const auto link = share.getChildFile ("song.wav");
    // Called on the link's target, with the link to create as argument; true replaces a link left
    // over at that place.
    ASSERT_TRUE (local.createSymbolicLink (link, true));

    auto panel = makePanel();
    // As the mount table answers: a link counts for the volume it leads to.
    panel->fileSystemTypeOf = [share] (const juce::String& path)
    {
        // A question about share/song.wav resolves to the local file and is answered "ext4", while
        // one about the share folder itself gives "nfs4". Asking only about the audio file would
        // thus allow a cache that lands on the share, so the test passes only if the place of the
        // cache is judged.
        const auto resolved = juce::File (path).getLinkedTarget();
        return juce::String (resolved == share || resolved.isAChildOf (share) ? "nfs4" : "ext4");
    };
    analyseToTheEnd (*panel, link);

    EXPECT_EQ (panel->referenceButton.getButtonText(), "song");
    EXPECT_FALSE (share.getChildFile ("song.ferrowinref").exists());
    EXPECT_EQ (history(), "");
}

TEST_F (SmartActionStatusTest, AUsersOwnFileNamedLikeTheCacheSurvivesByteForByte)
{
    setCaching (true);
    const auto base = folder ("own-file");
    const auto audio = makeFile (base.getChildFile ("song.wav"));
    // The content has the outer tag of a reference but was not written by saveCache(), so the name
    // and the tag together must not be enough for the panel to overwrite it.
    const auto own = makeFile (base.getChildFile ("song.ferrowinref"), "<Reference>\r\n  my own curve, kept by hand\r\n</Reference>\r\n");
    // Dated an hour before the audio, so it cannot pass for an up-to-date cache that replaces the
    // analysis. The panel has to run through to the point where it would write to this very path.
    own.setLastModificationTime (audio.getLastModificationTime() - juce::RelativeTime::hours (1));
    juce::MemoryBlock before;
    own.loadFileAsData (before);

    auto panel = makePanel();
    analyseToTheEnd (*panel, audio);

    juce::MemoryBlock after;
    own.loadFileAsData (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "song");
    EXPECT_EQ (history(), "");

    // An earlier cache of ours is replaced.
    ASSERT_TRUE (own.deleteFile());
    ASSERT_TRUE (ReferenceFile::saveCache (own, learn.reference.data()));
    // The new cache is made an hour older than the audio again, for the same reason as above and
    // so that a rewrite shows in its date.
    own.setLastModificationTime (audio.getLastModificationTime() - juce::RelativeTime::hours (1));
    analyseToTheEnd (*panel, audio);
    // The old date was a full hour behind the audio, so anything within a minute of it proves that
    // the file was written anew. The minute leaves room for coarse file times.
    EXPECT_GT (own.getLastModificationTime(), audio.getLastModificationTime() - juce::RelativeTime::minutes (1));
    EXPECT_EQ (history(), own.getFullPathName());
}

TEST_F (SmartActionStatusTest, AnAnalysisStoppedWithLearnIsNamedButNotCached)
{
    setCaching (true);
    const auto audio = makeFile (folder ("stopped").getChildFile ("song.wav"));
    auto panel = makePanel();
    ASSERT_TRUE (panel->openReferenceFile (audio));
    learn.analysisProgress = 40;
    panel->updateStatus();

    // While a file is being analysed the learn button acts as STOP, so this call must cancel the
    // analysis instead of starting to learn.
    panel->toggleLearning();
    EXPECT_EQ (learn.countOf ("cancelAudioFileAnalysis"), 1);
    // The controller reports this end with the same fields as a complete analysis. The panel
    // itself must remember that it was stopped.
    finishAnalysis (*panel);

    EXPECT_EQ (panel->referenceButton.getButtonText(), "song");
    EXPECT_FALSE (audio.withFileExtension ("ferrowinref").exists());
    // Calls are counted under the method's name followed by its path, so this checks that saving
    // was not even requested, in addition to the missing file.
    EXPECT_EQ (learn.countOf ("saveAnalysisCache " + audio.withFileExtension ("ferrowinref").getFullPathName()), 0);
}

TEST_F (SmartActionStatusTest, AnAnalysisThatReadNothingKeepsTheReferenceItsNameAndWritesNoCache)
{
    setCaching (true);
    const auto audio = makeFile (folder ("read-nothing").getChildFile ("song.wav"));
    const auto cache = audio.withFileExtension ("ferrowinref");
    auto panel = makePanel();
    panel->setReferenceName ("Pink Noise");
    // From here on the controller reports an end for which no audio data was read.
    learn.analysisHadData = false;

    // Both passes use the same panel: the first analysis ends by itself, the second is stopped by
    // the user. The alerts add up over the two, and the final check accepts exactly one message.
    for (const bool stopped : { false, true })
    {
        ASSERT_TRUE (panel->openReferenceFile (audio));
        learn.analysisProgress = 0;
        panel->updateStatus();
        if (stopped)
            panel->toggleLearning();
        finishAnalysis (*panel);

        EXPECT_EQ (panel->referenceButton.getButtonText(), "Pink Noise") << stopped;
        EXPECT_EQ (learn.panelState["reference_name"], "Pink Noise") << stopped;
        EXPECT_EQ (learn.countOf ("saveAnalysisCache " + cache.getFullPathName()), 0) << stopped;
        EXPECT_EQ (history(), "") << stopped;
    }
    // Told once: a stop the user asked for needs no message.
    EXPECT_EQ (alerts, juce::StringArray ("Invalid file format\nsong.wav"));
}

TEST_F (SmartActionStatusTest, AnotherReferenceChosenDuringAnAnalysisEndsItAndKeepsItsName)
{
    setCaching (true);
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    // Gives the reference menu an entry for the row that picks another instance.
    learn.otherInstances = { "Bass Bus" };
    const auto base = folder ("chosen-during-analysis");
    const auto audio = makeFile (base.getChildFile ("song.wav"));
    std::array<double, ReferenceFile::numPoints> flat {};
    flat.fill (-12.0);
    const auto goodFile = base.getChildFile ("good.ferrowinref");
    ASSERT_TRUE (ReferenceFile::save (goodFile, flat.data()));
    // The XML breaks off inside a tag, so it cannot be parsed.
    const auto badFile = makeFile (base.getChildFile ("bad.ferrowinref"), "<Reference><Entry");

    struct Case
    {
        const char* name;
        std::function<void (SmartActionComponent&)> choose;
        // Compared with the reference button when the analysis ends, but with the status line when
        // it goes on.
        const char* shownAfter;
        bool analysisEnds;
    };
    const Case cases[] = {
        { "Pink Noise", [] (SmartActionComponent& p) { p.handleMenuResult (4); }, "Pink Noise", true },
        { "learned input", [] (SmartActionComponent& p) { p.handleMenuResult (3); }, "Learned Input", true },
        { "another instance", [] (SmartActionComponent& p)
          {
              // The menu is built before its result is handled, because the result 1000 refers to
              // an instance listed in it.
              p.buildReferenceMenu();
              p.handleMenuResult (1000);
          },
          "Bass Bus", true },
        { "a reference file", [goodFile] (SmartActionComponent& p) { p.openReferenceFile (goodFile); }, "good", true },
        // A file that does not load changes nothing: the analysis goes on under its own name.
        { "a file that does not load", [this, badFile] (SmartActionComponent& p)
          {
              // The controller refuses the file only during this one call; the flag is switched
              // back at once so that it does not affect anything later.
              learn.fileResult = false;
              p.openReferenceFile (badFile);
              learn.fileResult = true;
          },
          "ANALYZING FILE", false },
    };

    for (const auto& c : cases)
    {
        // Each row gets a new panel but the same controller, so progress and the finished flag are
        // set again and the discard count is taken as a difference.
        auto panel = makePanel();
        ASSERT_TRUE (panel->openReferenceFile (audio));
        learn.analysisProgress = 40;
        learn.analysisFinished = false;
        panel->updateStatus();
        const int discardsBefore = learn.countOf ("discardAudioFileAnalysis");

        c.choose (*panel);
        panel->updateStatus();
        EXPECT_EQ (learn.countOf ("discardAudioFileAnalysis") - discardsBefore, c.analysisEnds ? 1 : 0) << c.name;

        if (c.analysisEnds)
        {
            EXPECT_EQ (panel->referenceButton.getButtonText(), c.shownAfter) << c.name;
            EXPECT_NE (panel->statusLabel.getText(), "ANALYZING FILE") << c.name;
            // The controller must forget the audio file as well, or the dropped analysis would
            // still have a name attached to it.
            EXPECT_TRUE (learn.analysedAudioFile.path.isEmpty()) << c.name;
        }
        else
        {
            EXPECT_EQ (panel->statusLabel.getText(), c.shownAfter) << c.name;
            EXPECT_EQ (learn.analysedAudioFile.path, audio.getFullPathName()) << c.name;
        }
        EXPECT_EQ (learn.countOf ("saveAnalysisCache " + audio.withFileExtension ("ferrowinref").getFullPathName()), 0)
            << c.name;
        // -1 stands for no analysis running, so the next row's panel does not start in the middle
        // of this one.
        learn.analysisProgress = -1;
    }
}

TEST_F (SmartActionStatusTest, AFailedStartLeavesTheRunningAnalysisItsNameAndCache)
{
    setCaching (true);
    const auto base = folder ("failed-start");
    const auto first = makeFile (base.getChildFile ("first.wav"));
    const auto second = makeFile (base.getChildFile ("second.xyz"));

    auto panel = makePanel();
    ASSERT_TRUE (panel->openReferenceFile (first));
    learn.analysisProgress = 20;
    // The first analysis is running when the controller refuses the second file. The panel may
    // take over a new name and cache path only after a successful start; doing it earlier would
    // later file the first result under "second".
    learn.analyseResult = false;
    EXPECT_FALSE (panel->openReferenceFile (second));
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "Invalid file format\nsecond.xyz");

    finishAnalysis (*panel);
    EXPECT_EQ (panel->referenceButton.getButtonText(), "first");
    EXPECT_TRUE (base.getChildFile ("first.ferrowinref").existsAsFile());
    EXPECT_FALSE (base.getChildFile ("second.ferrowinref").exists());
}

TEST_F (SmartActionStatusTest, AReopenedEditorTakesOverTheAnalysisUnderItsName)
{
    setCaching (true);
    const auto audio = makeFile (folder ("reopened").getChildFile ("song.wav"));
    {
        // The first panel is destroyed at the end of this block while the analysis is still
        // running in the controller.
        auto first = makePanel();
        ASSERT_TRUE (first->openReferenceFile (audio));
    }

    // This panel never opened a file, so the name and the cache path can only come from what was
    // kept outside the first panel.
    auto panel = makePanel();
    finishAnalysis (*panel);

    EXPECT_EQ (panel->referenceButton.getButtonText(), "song");
    EXPECT_TRUE (audio.withFileExtension ("ferrowinref").existsAsFile());
    // A cache path built without a file name would look like this.
    EXPECT_EQ (learn.countOf ("saveAnalysisCache /.ferrowinref"), 0);

    // Taken over once: the next refresh names nothing again.
    const int names = learn.countOf ("getReference");
    panel->updateStatus();
    EXPECT_EQ (learn.countOf ("getReference"), names);
}

//==============================================================================
namespace
{
/** Whether the rectangle of the picture holds near-white text pixels. */
bool hasBrightText (const juce::Image& image, juce::Rectangle<int> area)
{
    // Right and bottom edges are exclusive, and the search stops at the first hit. JUCE's
    // brightness is the largest of the three colour channels, so 0.8 asks for a channel above 204
    // of 255.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                return true;
    return false;
}
} // namespace

TEST_F (SmartActionStatusTest, EachStatusIsDrawnOverThePlot)
{
    // A gently falling curve with a ripple of 3 either way, so that the pictures show a
    // recognisable line: point 0 is -22.0 and point 10 is -22 - 1.2 + 0.42, about -22.8.
    for (size_t i = 0; i < learn.reference.size(); ++i)
        learn.reference[i] = -22.0 - 0.12 * (double) i + 3.0 * std::sin ((double) i * 0.3);

    struct Picture
    {
        const char* name;
        // Applied to the controller before the panel is made, on top of the idle state that the
        // loop restores.
        std::function<void()> state;
        const char* line;
        const char* detail;
    };
    const Picture pictures[] = {
        { "status-ready-to-learn", [] {}, "READY TO LEARN", "Press \"Learn\" to analyze incoming audio" },
        { "status-analyzing-file", [this] { learn.analysisProgress = 37; }, "ANALYZING FILE", "Progress 35%" },
        { "status-no-audio", [this]
          {
              learn.learnedInputAvailable = true;
              learn.learnedInputTooLow = true;
          },
          "NO AUDIO DETECTED", "Maybe a routing problem?" },
    };

    for (const auto& p : pictures)
    {
        // Undoes the previous picture's state; the first picture, with its empty function, shows
        // exactly this idle state.
        learn.analysisProgress = -1;
        learn.learnedInputAvailable = learn.learnedInputTooLow = false;
        p.state();
        auto panel = makePanel();
        panel->updateStatus();
        EXPECT_EQ (panel->statusLabel.getText(), p.line);
        EXPECT_EQ (panel->statusDetailLabel.getText(), p.detail);

        // At scale 1.0 a pixel of the image matches a panel coordinate, so component bounds can be
        // used directly as areas of the picture.
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
        smartopstest::writePicture (image, p.name);

        // Both lines drawn inside the plot's screen, centred; the screen stays dark beside them.
        EXPECT_TRUE (hasBrightText (image, panel->statusLabel.getBounds().reduced (0, 4))) << p.name;
        EXPECT_TRUE (hasBrightText (image, panel->statusDetailLabel.getBounds().reduced (0, 4))) << p.name;
        EXPECT_TRUE (panel->plot.getBounds().contains (panel->statusDetailLabel.getBounds().getCentre()));
        // An 8 by 8 patch just inside the plot's left edge, at the height of the status line.
        // Centred text does not reach it, so a bright pixel here means shifted text or a missing
        // dark background.
        EXPECT_FALSE (hasBrightText (image, { panel->plot.getX() + 2, panel->statusLabel.getY() + 8, 8, 8 })) << p.name;
        EXPECT_EQ (panel->learnButton.getButtonText(), juce::String (p.line) == "ANALYZING FILE" ? "STOP" : "LEARN");
    }
}

//==============================================================================
TEST_F (SmartActionStatusTest, TheProductsControllerAnalysesAWaveFileAndCachesItBesideIt)
{
    setCaching (true);
    const auto audio = folder ("real-analysis").getChildFile ("noise take.wav");
    {
        // The writer lives only inside this block. Its destructor completes the WAV header and
        // closes the file, which must happen before the analysis opens it.
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (audio);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream only once it was created successfully. Releasing it after the
        // check avoids a double delete on success and a leak on failure.
        stream.release();
        juce::AudioBuffer<float> noise (1, 48000);
        // The fixed seed gives the same second of noise on each run, 48000 samples at 48 kHz with
        // values between -0.25 and 0.25.
        juce::Random random (7);
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (0, i, random.nextFloat() * 0.5f - 0.25f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }

    auto& real = processor.learnController;
    // Built directly on the processor's own controller instead of through makePanel(), so the
    // size, the alert recording and the volume type have to be set up by hand.
    SmartActionComponent panel (&real, &processor.paramController);
    panel.setBounds (0, 0, 383, 602);
    recordAlerts (panel);
    // A fixed answer keeps the result independent of the disk on which the test happens to run.
    panel.fileSystemTypeOf = [] (const juce::String&) { return juce::String ("ext4"); };

    ASSERT_TRUE (panel.openReferenceFile (audio));
    // The panel handles the end of an analysis in its refresh, so the wait has to call
    // updateStatus() itself on each try. Progress going back to -1 marks that the analysis is
    // over.
    ASSERT_TRUE (testenv::waitUntil ([&]
                                     {
                                         panel.updateStatus();
                                         return real.getAnalysisProgress() == -1;
                                     }));

    const auto cache = audio.withFileExtension ("ferrowinref");
    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_EQ (panel.referenceButton.getButtonText(), "noise take");
    EXPECT_TRUE (ReferenceFile::isCacheFile (cache));
    const auto read = ReferenceFile::load (cache);
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_GT (read.curve.levels[40], -100.0); // white noise fills the audible bands
    EXPECT_EQ (history(), cache.getFullPathName());

    // Opened again, the newer cache stands in for the analysis (the recording is an hour older).
    audio.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    EXPECT_TRUE (panel.openReferenceFile (audio));
    // Read straight after opening, with no wait: still -1 means that no analysis was started.
    EXPECT_EQ (real.getAnalysisProgress(), -1);
    // Opening the audio adds its own path in front of the cache path stored by the first run, so
    // the newest entry comes first, separated by "|".
    EXPECT_EQ (history(), audio.getFullPathName() + "|" + cache.getFullPathName());
}
} // namespace smartActionStatusTest
