#include "core/ProductSettings.h"
#include "support/OtherProgramsLock.h"
#include "support/Sanitizers.h"
#include "support/Screenshots.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/AddUserPresetOverlay.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/SettingsOverlay.h"

#include <gtest/gtest.h>

#include <thread>


using namespace editortest;

namespace
{
/** The product's editor on the screen, refreshing from its own clock, whose changes of the settings meet a
    lock another program holds. */
class EditorLockWaitTest : public SarnivoEditorTest
{
public:
    EditorLockWaitTest() { openEditor(); }

    /** Opens the editor on the screen, noting each notice its refreshes see. */
    void openEditor()
    {
        editor = std::make_unique<ProductEditor> (processor);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (100, 100);
        editor->setVisible (true);
        editor->onTick = [this]
        {
            editor->repaint();
            noteNotice();
        };
    }

    ~EditorLockWaitTest() override
    {
        if (editor != nullptr)
            editor->stopTimerThread();

        editor.reset();
    }

    juce::File settingsFile() const { return juce::File (processor.paramController.getSettingsFilePath()); }

    /** Asks for a setting, a new user preset and the default preset's save as the settings
        dialog and the preset dialogs do; true when each was asked and all three still wait: had
        the message thread waited for the lock, each would have been refused by then. */
    bool askForASettingAndPresetSaves()
    {
        editor->settingsButton.setToggleState (true, juce::dontSendNotification);
        editor->buttonClicked (&editor->settingsButton);
        auto* settings = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());

        if (settings == nullptr)
            return false;

        settings->highestQualityToggle.setToggleState (true, juce::dontSendNotification);
        editor->actionListenerCallback ("changeSettings_useHighestQualityRendering");
        editor->closeDialog();

        editor->showOverlay (new AddUserPresetOverlay ("CREATE USER PRESET", processor.paramController));
        auto* add = dynamic_cast<AddUserPresetOverlay*> (editor->getCurrentOverlay());

        if (add == nullptr)
            return false;

        add->presetName = newPresetName;
        editor->actionListenerCallback ("addUserPresetOverlay_add");
        editor->closeDialog();

        editor->actionListenerCallback ("overwriteDefaultPresetOverlay_overwrite");

        return editor->getNumSettingsChangesWaiting() >= 3;
    }

    /** Handles messages until no change waits any more, at most the given time; the refreshes
        made meanwhile. */
    int pumpWhileWaiting (int milliseconds)
    {
        const int before = editor->ticks;
        testenv::pumpMessagesUntil ([this]
        {
            noteNotice();
            return editor->getNumSettingsChangesWaiting() == 0;
        }, milliseconds);
        return editor->ticks - before;
    }

    /** Notes the notice shown now; a new one is pictured when pictures are asked for. */
    void noteNotice()
    {
        // A notice under the opening's curtain is noted once the curtain is gone.
        if (editor->banner == nullptr || editor->curtain.getParentComponent() != nullptr
            || ! noticesShown.addIfNotAlreadyThere (editor->banner->getText()))
            return;

        if (const auto folder = screenshots::folder(); folder != juce::File())
        {
            folder.createDirectory();
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const auto name = "notice-while-locked-" + juce::String (test != nullptr ? test->name() : "") + "-"
                            + juce::String (noticesShown.size()) + ".png";
            EXPECT_TRUE (screenshots::writePng (editor->createComponentSnapshot (editor->getLocalBounds()), folder.getChildFile (name)));
        }
    }

    /** Both refusals were told, and neither the default nor the new preset was stored. */
    void expectBothRefusedAndNothingStored()
    {
        noticesShown.sort (false);
        EXPECT_EQ (noticesShown.joinIntoString ("\n"),
                   "Preset not saved: \"Ferrowin.conf\" stayed locked by another program for 2 seconds. Nothing has been changed.\n"
                   "Setting not saved: \"Ferrowin.conf\" stayed locked by another program for 2 seconds.");
        EXPECT_FALSE (processor.paramController.getParamManager().defaultStored);
        EXPECT_FALSE (processor.paramController.presetNameExists (newPresetName, false));
    }

    /** The fewest refreshes that show the window drew on over the given time: a third of what the
        clock asks for, a tenth under the sanitizers (a busy machine's thread sanitizer drew 6 of
        the 10 a sixth asked for). A window that stopped drawing shows none. */
    int fewestTicksFor (int milliseconds) const
    {
        return milliseconds * editor->getFramesPerSecond() / 1000 / (FERROWIN_ANY_SANITIZER ? 10 : 3);
    }

    const juce::String newPresetName { "Asked while locked" };
    std::unique_ptr<ProductEditor> editor;
    /** Every notice the refreshes saw. */
    juce::StringArray noticesShown;
};
} // namespace

TEST_F (EditorLockWaitTest, ChangesAskedWhileAnotherProgramHoldsTheLockAreMadeWhenItComesAndTheWindowDrawsMeanwhile)
{
    editor->restartTimerThread();
    OtherProgramsLock other (settingsFile());
    ASSERT_TRUE (other.isHeld());
    const auto before = settingsFile().loadFileAsString();
    const auto asked = juce::Time::getMillisecondCounterHiRes();

    ASSERT_TRUE (askForASettingAndPresetSaves()) << "the message thread waited for the lock";
    EXPECT_GE (editor->getNumSettingsChangesWaiting(), 3u);

    // The other program keeps the lock for most of the wait: the window refreshes all along.
    const int ticksWhileHeld = pumpWhileWaiting (1500);

    // The lock must come back within the wait. Under a sanitizer on a busy machine a single
    // message (the window's first paint) has taken longer than the whole wait; the main tree
    // judges this case, the sanitizers' run has looked for its races up to here.
    if (FERROWIN_ANY_SANITIZER && juce::Time::getMillisecondCounterHiRes() - asked > settingsFileLockTimeoutMs - 300)
        GTEST_SKIP() << "the messages took longer than the lock wait itself";

    EXPECT_GE (ticksWhileHeld, fewestTicksFor (1500)) << "the refresh stopped while the lock was held";
    EXPECT_GE (editor->getNumSettingsChangesWaiting(), 3u);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    EXPECT_FALSE (processor.paramController.getParamManager().defaultStored);

    other.release();
    pumpWhileWaiting (1000);
    EXPECT_EQ (editor->getNumSettingsChangesWaiting(), 0u);

    // All made, in the file, and nothing told of.
    juce::String stored;
    processor.paramController.getSetting ("rendering", "always_highest_quality", {}, stored);
    EXPECT_EQ (stored, "yes");
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("always_highest_quality=\"yes\""));
    EXPECT_TRUE (processor.paramController.getParamManager().defaultStored);
    EXPECT_TRUE (processor.paramController.presetNameExists (newPresetName, false));
    EXPECT_TRUE (settingsFile().loadFileAsString().contains (newPresetName));
    pump (100);
    EXPECT_EQ (editor->banner, nullptr) << editor->banner->getText();
}

TEST_F (EditorLockWaitTest, ChangesStillLockedOutAfterTheWaitAreRefusedWithTheNoticeWhileTheWindowDraws)
{
    editor->restartTimerThread();
    OtherProgramsLock other (settingsFile());
    ASSERT_TRUE (other.isHeld());
    const auto before = settingsFile().loadFileAsString();

    ASSERT_TRUE (askForASettingAndPresetSaves()) << "the message thread waited for the lock";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const int ticksWhileHeld = pumpWhileWaiting (3000);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (editor->getNumSettingsChangesWaiting(), 0u);
    EXPECT_GE (waited, settingsFileLockTimeoutMs - 300);
    EXPECT_GE (ticksWhileHeld, fewestTicksFor ((int) waited)) << "the refresh stopped while the lock was held";

    // Each refusal is told, the one after the other once the first is closed.
    ASSERT_NE (editor->banner, nullptr);
    pump (200);

    for (int closed = 0; closed < 2 && editor->banner != nullptr; ++closed)
    {
        editor->banner->getCloseButton().triggerClick();
        pump (300);
        noteNotice();
    }

    expectBothRefusedAndNothingStored();
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (EditorLockWaitTest, ChangesStillWaitingWhenTheEditorClosesAreMadeWhenTheLockComes)
{
    // The editor closed while its changes wait: they wait on, as a change away from the editor
    // does, and are made once the other program lets go.
    OtherProgramsLock other (settingsFile());
    ASSERT_TRUE (other.isHeld());
    ASSERT_TRUE (askForASettingAndPresetSaves()) << "the message thread waited for the lock";
    ASSERT_GE (editor->getNumSettingsChangesWaiting(), 3u);

    std::thread letGo ([&other] {
        juce::Thread::sleep (500);
        other.release();
    });

    editor.reset();
    letGo.join();

    juce::String stored;
    processor.paramController.getSetting ("rendering", "always_highest_quality", {}, stored);
    EXPECT_EQ (stored, "yes");
    EXPECT_TRUE (processor.paramController.getParamManager().defaultStored);
    EXPECT_TRUE (settingsFile().loadFileAsString().contains (newPresetName));
}

TEST_F (EditorLockWaitTest, ChangesStillLockedOutAfterTheWaitAsTheEditorClosesAreToldByTheNextEditor)
{
    // The other program keeps the lock beyond the wait the closing editor gives its changes: none
    // is made, and none vanishes untold.
    OtherProgramsLock other (settingsFile());
    ASSERT_TRUE (other.isHeld());
    const auto before = settingsFile().loadFileAsString();
    ASSERT_TRUE (askForASettingAndPresetSaves()) << "the message thread waited for the lock";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2 * settingsFileLockTimeoutMs) << "more than one wait";
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    other.release();

    // The next editor tells each refusal once its opening is over, the one after the other.
    openEditor();

    for (int shown = 0; shown < 3; ++shown)
    {
        testenv::pumpMessagesUntil ([this] { return editor->banner != nullptr && editor->curtain.getParentComponent() == nullptr; }, 1000);

        if (editor->banner == nullptr)
            break;

        noteNotice();
        editor->banner->getCloseButton().triggerClick();
        pump (200);
    }

    expectBothRefusedAndNothingStored();
}
