/*
 * Checks how the settings list shared between products is read from, written to and kept in step
 * with its file. Each test has a configuration folder of its own, puts a file there or lets the
 * first list write one, and then compares the values in memory with the file parsed anew. Several
 * lists in one test stand for several running products or sessions, which meet only through the
 * file. Times are passed in or set on the file, so no test has to wait.
 */
#include "core/GlobalParamList.h"
#include "core/SafeXml.h"

#include "ScopedConfigFolder.h"
#include "support/FileTimes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
class GlobalParamListTest : public ::testing::Test
{
protected:
    juce::File globalFile() const { return config.getMakerFolder().getChildFile ("global.conf"); }

    // A failed ASSERT in here ends only this helper, not the test that called it. The folder has
    // to be made first, as a test may write its file before any list exists.
    void writeGlobalFile (const juce::String& text) const
    {
        ASSERT_TRUE (config.getMakerFolder().createDirectory());
        ASSERT_TRUE (globalFile().replaceWithText (text));
    }

    // Parses the file anew at each call, so a check sees what is on disk and not what a list holds
    // in memory. The element belongs to the returned pointer: children taken from it are valid
    // only as long as that is kept.
    std::unique_ptr<juce::XmlElement> readGlobalFile() const { return SafeXml::parseFile (globalFile()); }

    // As a member it exists before the test body makes its first list and outlives the last one.
    ScopedConfigFolder config;
};

TEST_F (GlobalParamListTest, FirstRunWritesTheDefaultsAndARandomId)
{
    GlobalParamList settings;
    ASSERT_TRUE (globalFile().existsAsFile());
    EXPECT_EQ (settings.filePath, globalFile().getFullPathName());
    EXPECT_NE (settings.fileTimeMs, 0);

    const auto text = globalFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once the pairs are taken out, a remaining \n would be one that had no \r before it.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in \\r\\n";

    auto root = readGlobalFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Sarnivo");
    // The six settings checked below plus the id.
    ASSERT_EQ (root->getNumChildElements(), 7);

    const std::pair<const char*, const char*> expected[] = {
        { "sliderMode", "velocity" },    { "mouseSensitivity", "100" },        { "useOpenGL", "no" },
        { "checkForUpdate", "no" },      { "showUpdateNotifications", "no" }, { "cacheAnalyzedAudioFiles", "no" },
    };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (root->getChildElement (i)->getTagName(), expected[i].first);
        EXPECT_EQ (root->getChildElement (i)->getAllSubText(), expected[i].second);
    }

    const auto* idElement = root->getChildElement (6);
    EXPECT_EQ (idElement->getTagName(), "id");
    const auto idText = idElement->getAllSubText();
    EXPECT_TRUE (idText.containsOnly ("0123456789")) << idText;
    // The id has at most eight digits: 99999999 is the largest that passes.
    EXPECT_LT (idText.getLargeIntValue(), 100000000);
    EXPECT_EQ (idText, settings.getParameter (GlobalParamList::idIndex).getText());

    // A second construction reads the stored id instead of drawing a new one.
    GlobalParamList again;
    EXPECT_EQ (again.getParameter (GlobalParamList::idIndex).getText(), idText);
    EXPECT_EQ (readGlobalFile()->getChildByName ("id")->getAllSubText(), idText);
}

TEST_F (GlobalParamListTest, ReadsTagsAndNamesIgnoringCase)
{
    // The tag and the value differ in case from what the list writes itself, and the last value is
    // split by a child element: the text of "b" and the text after it join to "yes".
    writeGlobalFile ("<Sarnivo><SLIDERMODE>Linear</SLIDERMODE><mouseSensitivity>150</mouseSensitivity>"
                     "<useOpenGL><b>y</b>es</useOpenGL><id>87654321</id></Sarnivo>");
    GlobalParamList settings;

    EXPECT_EQ (settings.getParameter (GlobalParamList::sliderModeIndex).getIntValue(), 1);
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 150);
    EXPECT_EQ (settings.getParameter (GlobalParamList::useOpenGLIndex).getText(), "yes");
    EXPECT_EQ (settings.getParameter (GlobalParamList::idIndex).getText(), "87654321");
}

TEST_F (GlobalParamListTest, UnreadableOrMissingValuesKeepTheirCurrentValue)
{
    // "sideways" is none of the slider modes and "nan" is no usable number, so both parameters
    // stay at the defaults they had before the file was read.
    writeGlobalFile ("<Sarnivo><sliderMode>sideways</sliderMode><mouseSensitivity>nan</mouseSensitivity></Sarnivo>");
    GlobalParamList settings;

    EXPECT_EQ (settings.getParameter (GlobalParamList::sliderModeIndex).getText(), "velocity");
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivityIndex).getText(), "100");

    // The id was missing: the drawn one is kept and the next write stores it.
    const auto id = settings.getParameter (GlobalParamList::idIndex).getText();
    // Reading alone does not add the missing id to an existing file; only the write below does.
    EXPECT_EQ (readGlobalFile()->getChildByName ("id"), nullptr);
    ASSERT_TRUE (settings.writeSettingsFile ("global.conf"));
    EXPECT_EQ (readGlobalFile()->getChildByName ("id")->getAllSubText(), id);
}

TEST_F (GlobalParamListTest, WritingKeepsForeignChildrenAndAttributes)
{
    // The known tag is spelled with a capital M and has a child of its own, so a write that
    // replaced the element instead of its text would lose both.
    writeGlobalFile ("<Sarnivo version=\"3\"><otherProduct a=\"1\"/><MouseSensitivity>42<note/></MouseSensitivity></Sarnivo>");
    GlobalParamList settings;
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 42);

    settings.getParameter (GlobalParamList::mouseSensitivityIndex).setValueFromText ("77");
    ASSERT_TRUE (settings.writeSettingsFile ("global.conf"));

    auto root = readGlobalFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("version"), "3");
    EXPECT_NE (root->getChildByName ("otherProduct"), nullptr);

    auto* sensitivity = root->getChildByName ("MouseSensitivity");
    ASSERT_NE (sensitivity, nullptr);
    EXPECT_EQ (sensitivity->getAllSubText(), "77");
    EXPECT_NE (sensitivity->getChildByName ("note"), nullptr);
    // The two children that were there plus the six settings that were missing. A ninth would mean
    // that mouseSensitivity had been added again under its usual spelling.
    EXPECT_EQ (root->getNumChildElements(), 8);
}

TEST_F (GlobalParamListTest, AFileThatCannotBeReadIsKeptCopiedAndNeverWrittenOver)
{
    const juce::String settings = "<mouseSensitivity>150</mouseSensitivity><otherProduct a=\"1\"/>";

    // One way for a file to be unreadable, and whether a copy of it is expected beside it.
    struct Case
    {
        const char* what;
        juce::String text;
        bool copied;
    };

    // A file larger than a settings file may be is kept as it is, without a copy: copying any
    // amount would fill a small disk.
    const Case cases[] = {
        { "over the readers' limit",
          "<Sarnivo>" + settings + "<pad>" + juce::String::repeatedString ("x", (int) SafeXml::maxDocumentBytes) + "</pad></Sarnivo>", false },
        { "cut short", "<Sarnivo>" + settings, true },
        { "another root", "<Other>" + settings + "</Other>", true },
        { "a document type", "<!DOCTYPE Sarnivo [<!ENTITY v \"150\">]><Sarnivo><mouseSensitivity>&v;</mouseSensitivity></Sarnivo>", true },
    };

    // The copy keeps the whole file name and adds a suffix, so it lies in the same folder and
    // counts among the files there.
    const auto copyName = globalFile().getSiblingFile ("global.conf.unreadable");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Takes away the copy left by the case before, which would otherwise be found in place of
        // a new one.
        config.getMakerFolder().deleteRecursively();
        writeGlobalFile (c.text);

        {
            GlobalParamList session;
            EXPECT_TRUE (session.isFileUnreadable());
            // The default, although each text holds 150: nothing is taken from a file that is
            // refused, not even the part before the place where it was cut short.
            EXPECT_EQ (session.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 100);
            EXPECT_EQ (session.getUnreadableCopy(), c.copied ? copyName : juce::File());
            // Loading a file that does not exist gives an empty string, so this also checks that
            // the oversized file has no copy.
            EXPECT_EQ (copyName.loadFileAsString(), c.copied ? c.text : juce::String());

            // A setting changed, by this list or by another product's, is not written over it,
            // and not told as a failed write: the file's own notice tells of it.
            session.getParameter (GlobalParamList::sliderModeIndex).setValueFromText ("linear");
            // The refusal leaves no write fault behind, unlike a lock held by another program,
            // which is reported as one.
            EXPECT_FALSE (session.writeSettings ({ GlobalParamList::sliderModeIndex }));
            EXPECT_EQ (session.takeWriteFault(), SettingsFileFault::none);
            EXPECT_FALSE (session.writeSettingsFile ("global.conf"));
            // Both the file's time and the time given to the check move on by 5 s, so the check
            // can be put off neither by an unchanged time nor by the limit of one look a second.
            ASSERT_TRUE (globalFile().setLastModificationTime (juce::Time (session.fileTimeMs + 5000)));
            session.checkForFileChange (juce::Time::currentTimeMillis() + 5000);
            EXPECT_TRUE (session.isFileUnreadable());
            EXPECT_EQ (globalFile().loadFileAsString(), c.text);
        }

        // The next session finds the same copy and makes no other.
        GlobalParamList next;
        EXPECT_TRUE (next.isFileUnreadable());
        EXPECT_EQ (next.getUnreadableCopy(), c.copied ? copyName : juce::File());
        // The file and its copy, or the file alone. The count would also show a second copy under
        // another name or a lock file left behind.
        EXPECT_EQ (config.getMakerFolder().getNumberOfChildFiles (juce::File::findFiles), c.copied ? 2 : 1);
        EXPECT_EQ (globalFile().loadFileAsString(), c.text);
    }

    // Once it reads again, it is used and written as before; the copy stays.
    writeGlobalFile ("<Sarnivo>" + settings + "</Sarnivo>");
    // The list decides at construction whether the file can be read, so a new session is needed to
    // see the repaired text.
    GlobalParamList repaired;
    EXPECT_FALSE (repaired.isFileUnreadable());
    EXPECT_EQ (repaired.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 150);
    EXPECT_TRUE (repaired.writeSettings ({ GlobalParamList::sliderModeIndex }));
    // The write goes into the document as it was read, so the other product's element is still
    // there.
    EXPECT_NE (readGlobalFile()->getChildByName ("otherProduct"), nullptr);
    EXPECT_TRUE (copyName.existsAsFile());
}

TEST_F (GlobalParamListTest, ChangeCheckReReadsAFileChangedElsewhereAtMostOnceASecond)
{
    // The list writes the file itself here, and the check at start finds it unchanged. That check
    // still counts as a look at the file, so the next one is due at start + 1000.
    GlobalParamList settings;
    const auto start = juce::Time::currentTimeMillis();
    EXPECT_FALSE (settings.checkForFileChange (start));

    // Another product writes the file.
    GlobalParamList other;
    other.getParameter (GlobalParamList::mouseSensitivityIndex).setValueFromText ("150");
    ASSERT_TRUE (other.writeSettingsFile ("global.conf"));
    // Two writes in quick succession could carry the same time; 5 s more makes the difference
    // certain.
    ASSERT_TRUE (globalFile().setLastModificationTime (juce::Time (settings.fileTimeMs + 5000)));

    // Only 500 ms after the last look, the check returns false without taking in the new value,
    // although the file has changed.
    EXPECT_FALSE (settings.checkForFileChange (start + 500));
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 100);

    // Exactly one second later is late enough.
    EXPECT_TRUE (settings.checkForFileChange (start + 1000));
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 150);
    // The time of the file just read is remembered; without that the check at start + 3000 would
    // take the same change for a new one.
    EXPECT_EQ (settings.fileTimeMs, globalFile().getLastModificationTime().toMilliseconds());

    EXPECT_FALSE (settings.checkForFileChange (start + 3000));
}

TEST_F (GlobalParamListTest, AFileRewrittenWithinTheSameSecondIsReadAgain)
{
    GlobalParamList settings;
    // A whole second in milliseconds, so that + 100 and + 700 differ only in the part below a
    // second. A comparison in whole seconds would miss the second write.
    const juce::int64 second = 1700000000000;
    ASSERT_TRUE (setModificationTimeMs (globalFile(), second + 100));
    const auto start = juce::Time::currentTimeMillis();
    // The file's time has moved back, not forward, and its text is the same: a time that differs
    // is enough for it to be read again.
    ASSERT_TRUE (settings.checkForFileChange (start));

    // Another product writes the file six tenths of a second later.
    GlobalParamList other;
    other.getParameter (GlobalParamList::mouseSensitivityIndex).setValueFromText ("150");
    ASSERT_TRUE (other.writeSettingsFile ("global.conf"));
    // Set after the write, which gives the file the current time.
    ASSERT_TRUE (setModificationTimeMs (globalFile(), second + 700));

    EXPECT_TRUE (settings.checkForFileChange (start + 1000));
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 150);
}

TEST_F (GlobalParamListTest, TwoInstancesChangingTwoSettingsWithinASecondKeepBoth)
{
    // Both lists read the same file before either changes it, so the second still holds the old
    // slider mode when it writes.
    GlobalParamList first, second;

    first.getParameter (GlobalParamList::sliderModeIndex).setValueFromText ("linear");
    ASSERT_TRUE (first.writeSettings ({ GlobalParamList::sliderModeIndex }));

    // Before its change check has seen the first's change, the second stores another setting.
    second.getParameter (GlobalParamList::mouseSensitivityIndex).setValueFromText ("150");
    // Names the one setting that this list has changed. Storing all its values would put the old
    // slider mode back over the first's change.
    ASSERT_TRUE (second.writeSettings ({ GlobalParamList::mouseSensitivityIndex }));

    GlobalParamList next;
    EXPECT_EQ (next.getParameter (GlobalParamList::sliderModeIndex).getIntValue(), 1);
    EXPECT_EQ (next.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue(), 150);

    // The write brought the first's change into the second.
    EXPECT_EQ (second.getParameter (GlobalParamList::sliderModeIndex).getIntValue(), 1);
}

TEST_F (GlobalParamListTest, AChangeWhileAnotherProgramHoldsTheFilesLockIsRefusedOnceAndLeavesTheFile)
{
    GlobalParamList settings;
    const auto before = globalFile().loadFileAsString();
    const auto lockFile = globalFile().getFullPathName() + ".lock";

    // Another program's lock: its own opening of the lock file, locked.
    const int other = ::open (lockFile.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (other, 0);
    // flock belongs to the opening of the file, not to the process, so this lock shuts out the
    // list's own opening although both are in one process.
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    settings.getParameter (GlobalParamList::sliderModeIndex).setValueFromText ("linear");
    EXPECT_FALSE (settings.writeSettings ({ GlobalParamList::sliderModeIndex }));
    // Taking the fault also clears it, so the same refusal is reported once.
    EXPECT_EQ (settings.takeWriteFault(), SettingsFileFault::locked);
    EXPECT_EQ (settings.takeWriteFault(), SettingsFileFault::none);
    EXPECT_EQ (globalFile().loadFileAsString(), before);

    // Once it is given up, the change goes in, and the lock file goes with the lock.
    ::close (other);
    // The refused change is still held in the list, so the same call stores it without the value
    // being set again.
    EXPECT_TRUE (settings.writeSettings ({ GlobalParamList::sliderModeIndex }));
    EXPECT_EQ (GlobalParamList().getParameter (GlobalParamList::sliderModeIndex).getIntValue(), 1);
    EXPECT_FALSE (juce::File (lockFile).exists());
}

TEST_F (GlobalParamListTest, WritingFailsWhenTheMakerFolderCannotBeMade)
{
    // The maker's folder would have to be made inside a plain file.
    const auto blocker = config.getFolder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Has to be set before the list is made, as its constructor already looks for the file and
    // tries to write the defaults.
    setenv ("XDG_CONFIG_HOME", blocker.getFullPathName().toRawUTF8(), 1);

    GlobalParamList settings;
    EXPECT_FALSE (settings.writeSettingsFile ("global.conf"));
    // Zero means that no file has been read or written; in the first-run test the same field is
    // not zero.
    EXPECT_EQ (settings.fileTimeMs, 0);
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}
} // namespace
