// Settings changes made without waiting for a lock another program holds: refused at once, with
// nothing changed and, when the caller asks again later, nothing told; made once the lock comes.

#include "FreshSettingsTest.h"
#include "core/GlobalParamList.h"
#include "core/PluginFactory.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "platform/InterProcessFileLock.h"
#include "support/OtherProgramsLock.h"

#include <gtest/gtest.h>


namespace
{
// One processor, built anew for each test, makes settings changes while a second holder keeps the
// lock on the settings file, and again after that lock is released. The table of cases lets the
// first test put both settings files through the same steps: take the lock, note the file's text,
// change under a try-only scope, compare, release, change again. The other two tests use the
// product file alone, for a fault that is already pending and for a preset save.
class SettingsLockTryOnlyTest : public FreshSettingsTest
{
protected:
    SettingsLockTryOnlyTest()
        : owned (createFerrowinProcessor()), processor (dynamic_cast<SarnivoTemplateAudioProcessor&> (*owned))
    {
    }

    // Must stay declared before processor: members initialise in declaration order, and the
    // reference is bound to the object this pointer owns.
    std::unique_ptr<juce::AudioProcessor> owned;
    SarnivoTemplateAudioProcessor& processor;
};

/** A change of either settings file, its file and whether it was made. */
struct Case
{
    const char* name;
    // Plain function pointers, so the lambdas in the table can capture nothing and get the
    // processor as an argument.
    juce::String (*file) (SarnivoTemplateAudioProcessor&);
    /** Makes the change; true when it was refused for the lock alone. */
    bool (*change) (SarnivoTemplateAudioProcessor&);
    // Judges by what the file holds, since the processor's own values can differ from it after a
    // refusal.
    bool (*made) (SarnivoTemplateAudioProcessor&);
    /** Takes the fault kept for the editor. */
    SettingsFileFault (*takeFault) (SarnivoTemplateAudioProcessor&);
};

juce::String productFile (SarnivoTemplateAudioProcessor& p) { return p.paramController.getSettingsFilePath(); }
juce::String globalFile (SarnivoTemplateAudioProcessor& p) { return p.globalParamList.filePath; }

const Case cases[] = {
    { "product setting", productFile,
      [] (SarnivoTemplateAudioProcessor& p) { return p.paramController.setSettingUnlessLocked ("rendering", "always_highest_quality", "yes"); },
      [] (SarnivoTemplateAudioProcessor& p) { return juce::File (productFile (p)).loadFileAsString().contains ("always_highest_quality=\"yes\""); },
      [] (SarnivoTemplateAudioProcessor& p) { return p.paramController.takeSettingFault(); } },
    { "maker-wide setting", globalFile,
      [] (SarnivoTemplateAudioProcessor& p)
      {
          auto& setting = p.globalParamList.getParameter (GlobalParamList::mouseSensitivityIndex);
          // Sets the value in memory before the write is tried, so this list may already hold 37
          // when the file does not.
          setting.setNormalisedValue (true, 0xffff, setting.convertToNormalised (37.0));
          return p.globalParamList.writeSettingsUnlessLocked ({ GlobalParamList::mouseSensitivityIndex });
      },
      [] (SarnivoTemplateAudioProcessor& p)
      {
          // A list of its own, so that the 37 compared below does not come from the processor's
          // memory.
          GlobalParamList reread;
          // A missing file loads as empty text and counts as not made, whatever value the new list
          // holds.
          return juce::File (globalFile (p)).loadFileAsString().isNotEmpty()
                 && reread.getParameter (GlobalParamList::mouseSensitivityIndex).getIntValue() == 37;
      },
      [] (SarnivoTemplateAudioProcessor& p) { return p.globalParamList.takeWriteFault(); } },
};
} // namespace

TEST_F (SettingsLockTryOnlyTest, AChangeMeetingAHeldLockIsRefusedAtOnceUntoldAndMadeOnceTheLockComes)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OtherProgramsLock other (c.file (processor));
        ASSERT_TRUE (other.isHeld());
        const auto before = juce::File (c.file (processor)).loadFileAsString();

        {
            const ScopedSettingsLockTryOnly noWaiting;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (c.change (processor));
            // A quarter of the lock timeout leaves room for a slow machine, yet a change that sat
            // out the whole timeout would still fail.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, settingsFileLockTimeoutMs / 4.0) << "it waited for the lock";
        }

        EXPECT_EQ (juce::File (c.file (processor)).loadFileAsString(), before);
        EXPECT_EQ (c.takeFault (processor), SettingsFileFault::none) << "a refusal asked again was kept to be told";

        other.release();
        // Still try-only, so the second attempt succeeds because the lock is free and not because
        // it waited.
        const ScopedSettingsLockTryOnly noWaiting;
        // False says only that the lock did not refuse it; the next two checks show that the
        // change reached the file and left no fault.
        EXPECT_FALSE (c.change (processor));
        EXPECT_TRUE (c.made (processor));
        EXPECT_EQ (c.takeFault (processor), SettingsFileFault::none);
    }
}

TEST_F (SettingsLockTryOnlyTest, ARefusalAskedAgainLeavesAnEarlierChangesFaultToBeTold)
{
    // An earlier change was refused for good; one asked again after it keeps that refusal.
    OtherProgramsLock other (productFile (processor));
    ASSERT_TRUE (other.isHeld());
    const ScopedSettingsLockTryOnly noWaiting;
    // This plain call keeps its refusal as a fault; the try-again call after it is refused too and
    // must not clear it, or the last line would read none.
    processor.paramController.setSetting ("ui_scale", "scale", "1.25");
    EXPECT_TRUE (processor.paramController.setSettingUnlessLocked ("rendering", "always_highest_quality", "yes"));
    EXPECT_EQ (processor.paramController.takeSettingFault(), SettingsFileFault::locked);
}

TEST_F (SettingsLockTryOnlyTest, APresetSaveMeetingAHeldLockIsRefusedAtOnceWithNothingChanged)
{
    auto& controller = processor.paramController;
    const juce::File file (controller.getSettingsFilePath());
    OtherProgramsLock other (file.getFullPathName());
    ASSERT_TRUE (other.isHeld());
    const auto before = file.loadFileAsString();
    // User presets follow the factory ones, so this index is the first user slot.
    const int slot = controller.getParamManager().factoryCount;

    {
        const ScopedSettingsLockTryOnly noWaiting;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Here true means saved, the reverse of the table's change functions, where true means
        // refused.
        EXPECT_FALSE (controller.saveAsUserPreset (slot, "Mine"));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, settingsFileLockTimeoutMs / 4.0) << "it waited for the lock";
        EXPECT_EQ (controller.getParamManager().storeFault, SettingsFileFault::locked);
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    // The list in memory must not show the name either, or it would offer a preset the file lacks.
    EXPECT_FALSE (controller.presetNameExists ("Mine", false));

    other.release();
    const ScopedSettingsLockTryOnly noWaiting;
    // The same slot and name again: the refused attempt must have left neither of them taken.
    EXPECT_TRUE (controller.saveAsUserPreset (slot, "Mine"));
    EXPECT_TRUE (controller.presetNameExists ("Mine", false));
}
