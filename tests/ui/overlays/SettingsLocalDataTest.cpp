// The settings dialog's page "Local Data": which questions and message boxes its buttons bring,
// with the file chooser and the desktop's opener replaced.

#include "core/LocalDataManager.h"
#include "platform/UserAccounts.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/overlays/DialogTestSupport.h"
#include "ui/overlays/LocalDataDesktop.h"
#include "ui/overlays/SettingsOverlay.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace settingsLocalDataTest
{
using namespace editortest;

namespace
{
constexpr int standalone = (int) juce::AudioProcessor::wrapperType_Standalone;

// triggerClick() only posts the click, so the messages have to be delivered here before a test may
// look at what the button brought.
void click (juce::Button& button)
{
    button.triggerClick();
    dialogtest::deliverPostedMessages();
}

// Gives null when nothing is modal and also when the foremost modal component is not an
// AlertWindow, so the tests use it to check that no box is open as well.
juce::AlertWindow* openAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** Answers the open alert with the button of this text and waits until it has gone. */
void answer (const juce::String& buttonText)
{
    // A failing ASSERT leaves only this helper: the calling test is marked as failed but runs on.
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    auto* button = dialogtest::findButton (*alert, buttonText);
    ASSERT_NE (button, nullptr) << buttonText;
    click (*button);
    // The old pointer is only compared, never dereferenced, because the alert may already be
    // deleted. A following alert counts as the old one having gone, which the two-step deletion
    // needs.
    ASSERT_TRUE (testenv::pumpMessagesUntil ([alert] { return openAlert() != alert; }));
}

class SettingsLocalDataTest : public SarnivoEditorTest
{
public:
    // The file chooser is a static hook, so the fixture puts its own in place for the length of
    // one test and answers from its members.
    SettingsLocalDataTest()
    {
        LocalDataDesktop::fileAsker = [this] (bool saving, std::function<void (const juce::File&)> chosen)
        {
            // Noted before the answer is looked at, so a cancelled chooser is recorded too.
            questions.add (saving ? "save" : "open");

            // A default File stands for a cancelled chooser: the callback is then not called at
            // all. Otherwise it runs straight away, within the click.
            if (answerFile != juce::File())
                chosen (answerFile);
        };
    }

    ~SettingsLocalDataTest() override
    {
        // A failed test may leave alerts open, and closing one can bring another to the front,
        // hence the loop.
        while (auto* alert = openAlert())
            alert->exitModalState (0);

        testenv::pumpMessagesUntil ([] { return openAlert() == nullptr; });
        // The hook captures this and would outlive the fixture, so it must be cleared here.
        LocalDataDesktop::fileAsker = nullptr;
    }

    // Writes exactly two files; the export test counts them again as the entries of its archive.
    void makeLocalData()
    {
        ASSERT_TRUE (folders.maker.createDirectory().wasOk());
        ASSERT_TRUE (folders.maker.getChildFile ("global.conf").replaceWithText ("<Sarnivo/>"));
        ASSERT_TRUE (folders.maker.getChildFile ("Ferrowin.conf").replaceWithText ("<Sarnivo/>"));
    }

    LocalDataFolders folders = LocalDataFolders::current();
    // Grows over the whole test and is never cleared, so a comparison covers all clicks up to that
    // point.
    juce::StringArray questions;
    juce::File answerFile;
};
} // namespace

TEST_F (SettingsLocalDataTest, ExportAsksForTheFileOnlyWhenThereIsLocalData)
{
    SettingsOverlay dialog ("SETTINGS", standalone, &processor.paramController, nullptr);
    folders.maker.deleteRecursively();

    click (dialog.exportZipButton);
    EXPECT_TRUE (questions.isEmpty());
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_EQ (openAlert()->getName(), "Can't find local data");
    answer ("Ok");

    makeLocalData();
    answerFile = config.getFolder().getChildFile ("exported.zip");
    click (dialog.exportZipButton);
    // A single "save" after two clicks also proves that the first one, without local data, asked
    // for no file.
    EXPECT_EQ (questions, juce::StringArray ("save"));
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_EQ (openAlert()->getName(), "Local data export complete");
    answer ("Ok");
    EXPECT_EQ (juce::ZipFile (answerFile).getNumEntries(), 2);
}

TEST_F (SettingsLocalDataTest, RefusedImportSaysSoAndChangesNothing)
{
    SettingsOverlay dialog ("SETTINGS", standalone, &processor.paramController, nullptr);
    makeLocalData();

    answerFile = config.getFolder().getChildFile ("not a package.zip");
    ASSERT_TRUE (answerFile.replaceWithText ("plain text"));

    click (dialog.importZipButton);
    EXPECT_EQ (questions, juce::StringArray ("open"));
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_EQ (openAlert()->getName(), "Invalid local data package");
    EXPECT_TRUE (openAlert()->getDescription().contains ("Only packages created via the export function can be imported.\n\n"
                                                         "The file is no ZIP archive: it has no end record."))
        << openAlert()->getDescription();
    answer ("Ok");

    EXPECT_EQ (folders.maker.getChildFile ("global.conf").loadFileAsString(), "<Sarnivo/>");
    // Neither folder may appear: the refusal has to come before any existing data is moved or
    // anything is unpacked.
    EXPECT_FALSE (folders.old.exists());
    EXPECT_FALSE (folders.temp.exists());

    // A cancelled chooser does nothing at all.
    answerFile = juce::File();
    click (dialog.importZipButton);
    EXPECT_EQ (openAlert(), nullptr);
}

TEST_F (SettingsLocalDataTest, DeleteNeedsBothConfirmations)
{
    SettingsOverlay dialog ("SETTINGS", standalone, &processor.paramController, nullptr);
    makeLocalData();
    // create() also makes the missing parent folder, so the old data exists beside the current
    // data and deletion has to remove both.
    ASSERT_TRUE (folders.old.getChildFile ("global.conf").create().wasOk());

    struct Case
    {
        const char* first;
        // Null means that the first answer already ends the matter and no second question is
        // expected.
        const char* second;
        bool deletes;
    };

    // The deleting case must stay last: the folders are made once, before the loop, and the two
    // cancelled rounds need them still there to show that nothing was removed.
    const Case cases[] = { { "Cancel", nullptr, false }, { "Yes", "Cancel", false }, { "Yes", "Yes, totally!", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " / " + (c.second != nullptr ? c.second : "-"));
        click (dialog.deleteLocalDataButton);

        auto* first = openAlert();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getName(), "Deletion of local data");
        EXPECT_TRUE (first->getDescription().contains ("\"" + userAccounts::fullName() + "\".\n\nDo you really want to proceed?"));
        answer (c.first);

        if (c.second != nullptr)
        {
            ASSERT_NE (openAlert(), nullptr);
            EXPECT_EQ (openAlert()->getName(), "Confirm deletion of local data");
            EXPECT_TRUE (openAlert()->getDescription().contains ("You are absolutely sure?"));
            answer (c.second);
        }

        EXPECT_EQ (folders.maker.exists(), ! c.deletes);
        EXPECT_EQ (folders.old.exists(), ! c.deletes);

        if (c.deletes)
        {
            ASSERT_NE (openAlert(), nullptr);
            EXPECT_EQ (openAlert()->getName(), "Local data deleted");
            EXPECT_TRUE (openAlert()->getDescription().contains ("Local data has been deleted."));
            // The button of this box is spelled "OK", unlike the "Ok" of the export and import
            // messages.
            answer ("OK");
        }

        // Holds after a cancelled round as well, and lets the next round start without a leftover
        // box.
        EXPECT_EQ (openAlert(), nullptr);
    }
}

TEST_F (SettingsLocalDataTest, ViewOpensTheFolderOnlyWhenItIsOne)
{
    juce::Array<juce::StringArray> launched;
    // The launcher records the command line instead of starting a program, and the former launcher
    // is kept to be put back.
    const auto previous = setLinkLauncher ([&launched] (const juce::StringArray& arguments)
                                           {
                                               launched.add (arguments);
                                               return true;
                                           });

    SettingsOverlay dialog ("SETTINGS", standalone, &processor.paramController, nullptr);
    makeLocalData();
    click (dialog.viewLocalDataButton);

    folders.maker.deleteRecursively();
    // Three clicks meet three states of the same path: a folder, a plain file and nothing. Only
    // the first may launch, which gives the one entry expected below.
    ASSERT_TRUE (folders.maker.replaceWithText ("a file, not the folder"));
    click (dialog.viewLocalDataButton);
    folders.maker.deleteFile();
    click (dialog.viewLocalDataButton);

    // Put back before the results are checked, because a failing ASSERT returns at once and the
    // launcher refers to the local array.
    setLinkLauncher (previous);

    ASSERT_EQ (launched.size(), 1);
    EXPECT_EQ (launched[0], juce::StringArray ("xdg-open", folders.maker.getFullPathName()));
}

TEST (PrivilegedCommand, ReportsTheEndWithoutWaitingForIt)
{
    // Neither needs rights: what is tested is that the message thread goes on meanwhile and hears
    // of the end, also of a command that could not start.
    for (const auto* program : { "true", "ferrowin-no-such-program" })
    {
        SCOPED_TRACE (program);
        bool finished = false;
        runPrivilegedCommand (juce::StringArray (program), [&finished] { finished = true; });
        // The callback may not run inside the call itself, not even for the program that can't
        // start; it has to arrive through the message loop.
        EXPECT_FALSE (finished);
        // Waiting here also keeps the captured flag alive until the callback has set it.
        EXPECT_TRUE (testenv::pumpMessagesUntil ([&finished] { return finished; }));
    }
}
} // namespace settingsLocalDataTest
