// Instances made while another program holds the settings file's lock (another host saving, a
// program stuck while it holds it): reading needs no lock, so making one waits for nobody and
// tells of no save the user never asked for; a save the user asks for waits and says why it
// was not made.

#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "platform/InterProcessFileLock.h"
#include "support/HostStateBlock.h"
#include "support/Sanitizers.h"
#include "support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>

namespace constructionUnderLockTest
{
namespace
{
/** args: the settings file, a file to create once the lock is held, a file whose appearance
    lets it go; holds it at most 10 s. */
int holdSettingsLock (const juce::StringArray& args)
{
    InterProcessFileLock lock;
    const InterProcessFileLock::Scoped held (lock, args[0], 5000);

    if (held.getState() != InterProcessFileLock::State::held || ! juce::File (args[1]).create().wasOk())
        return 3;

    const juce::File release (args[2]);
    testenv::waitUntil ([&release] { return release.exists(); }, 10000);
    return 0;
}

const testenv::WorkerRegistration holdWorker ("holdSettingsLock", holdSettingsLock);

class ConstructionUnderLockTest : public FreshSettingsTest
{
protected:
    juce::File settingsFile() const { return config.getMakerFolder().getChildFile ("Ferrowin.conf"); }

    std::unique_ptr<juce::ChildProcess> holdLock()
    {
        config.getMakerFolder().createDirectory();
        auto worker = testenv::startWorker ("holdSettingsLock", { settingsFile().getFullPathName(), ready.getFullPathName(), release.getFullPathName() });

        if (worker != nullptr)
        {
            EXPECT_TRUE (testenv::waitUntil ([this] { return ready.exists(); }));
        }

        return worker;
    }

    void letGo (juce::ChildProcess& worker)
    {
        ASSERT_TRUE (release.create().wasOk());
        juce::String output;
        EXPECT_TRUE (testenv::finishWorker (worker, 20000, output)) << output;
    }

    juce::File ready = config.getFolder().getChildFile ("ready");
    juce::File release = config.getFolder().getChildFile ("release");
};

TEST_F (ConstructionUnderLockTest, AnInstanceIsMadeWithoutWaitingForTheLockAndTellsOfNoSave)
{
    struct Case
    {
        const char* what;
        bool fileThere;
    };

    for (const auto& c : { Case { "settings stored before", true }, Case { "no settings file yet", false } })
    {
        SCOPED_TRACE (c.what);
        settingsFile().deleteFile();
        ready.deleteFile();
        release.deleteFile();
        releaseProductSettingsDocument();

        // A user preset of an earlier session, and every default already in the file.
        if (c.fileThere)
        {
            SarnivoTemplateAudioProcessor earlier;
            ASSERT_TRUE (earlier.paramController.saveAsUserPreset (earlier.paramController.findFreeUserPresetSlot(), "Earlier"));
        }

        releaseProductSettingsDocument();
        const auto before = settingsFile().loadFileAsString();
        auto worker = holdLock();
        ASSERT_NE (worker, nullptr);

        // Waiting for the lock would take the whole lock wait for each of the writes a new
        // instance used to make; reading needs none.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto instance = std::make_unique<SarnivoTemplateAudioProcessor>();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        // Half a second, as a host loading a project with several instances may wait; the
        // sanitizers slow the construction itself several times over.
        EXPECT_LT (elapsed, FERROWIN_ANY_SANITIZER ? settingsFileLockTimeoutMs / 2 : 500) << "the instance waited for the lock";
        std::printf ("an instance made in %.0f ms while another process held the lock\n", elapsed);

        auto& controller = instance->paramController;
        EXPECT_EQ (controller.takeSettingFault(), SettingsFileFault::none) << "a save nobody asked for was told of";
        EXPECT_EQ (settingsFile().loadFileAsString(), before);

        if (c.fileThere)
        {
            const RecursiveMutex::ScopedLock sl (controller.getLock());
            EXPECT_TRUE (controller.getParamManager().slots[(size_t) controller.getParamManager().factoryCount].used);
        }

        // A save the user asks for waits for the lock and then says why it was not made.
        controller.setSetting ("asked", "key", "value");
        EXPECT_EQ (controller.takeSettingFault(), SettingsFileFault::locked);

        // So does a preset a restored project names: its settings are in use, and the user is
        // told why the preset was not made.
        if (c.fileThere)
        {
            juce::XmlElement state ("Ferrowin");
            state.setAttribute ("_preset_name", "From the project");
            state.setAttribute ("lowBandGainParam", "3.0");
            testenv::restore (*instance, testenv::hostStateBlock (state.toString (juce::XmlElement::TextFormat().singleLine())));

            const auto unsaved = controller.takeUnsavedStatePreset();
            EXPECT_EQ (unsaved.name, "From the project");
            EXPECT_EQ (unsaved.fault, SettingsFileFault::locked);
            EXPECT_TRUE (controller.takeUnsavedStatePreset().name.isEmpty()) << "told twice";
        }

        letGo (*worker);
        instance.reset();

        // Once free, the next instance stores what was left out.
        releaseProductSettingsDocument();
        SarnivoTemplateAudioProcessor next;
        EXPECT_EQ (next.paramController.takeSettingFault(), SettingsFileFault::none);
        juce::String stored;
        EXPECT_TRUE (next.paramController.getSetting ("rendering", "always_highest_quality", {}, stored));
        EXPECT_EQ (stored, "no");
    }
}
} // namespace
} // namespace constructionUnderLockTest
