// Presets and settings that two processes of the product (two hosts, a sandboxed host) change at
// once, through the product's own functions: the next session holds every one that each process
// was told it saved, and none it deleted.

#include "FreshSettingsTest.h"
#include "core/GlobalParamList.h"
#include "core/ParamController.h"
#include "core/ProductParameters.h"
#include "platform/InterProcessFileLock.h"
#include "support/TestEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

// The file's own names stay its own when it is compiled in a batch with others.
namespace settingsAcrossProcessesTest
{
namespace
{
/** What one process was told it saved: the presets it holds at the end (by name), and the last
    value of each setting it wrote. */
struct Saved
{
    std::set<juce::String> presets;
    std::map<juce::String, juce::String> settings; // "section key" -> value
    std::map<juce::String, juce::String> globals;  // id -> value text

    juce::String toText() const
    {
        juce::StringArray lines;

        for (const auto& name : presets)
            lines.add ("preset\t" + name);
        for (const auto& [key, value] : settings)
            lines.add ("setting\t" + key + "\t" + value);
        for (const auto& [id, value] : globals)
            lines.add ("global\t" + id + "\t" + value);

        return lines.joinIntoString ("\n");
    }

    static Saved fromText (const juce::String& text)
    {
        Saved saved;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields[0] == "preset")
                saved.presets.insert (fields[1]);
            else if (fields[0] == "setting")
                saved.settings[fields[1]] = fields[2];
            else if (fields[0] == "global")
                saved.globals[fields[1]] = fields[2];
        }

        return saved;
    }
};

/** One instance's session of changes at full speed, as a user would make them: each round saves
    a new preset into a slot found free, renames its oldest preset every third round, deletes its
    oldest once it holds more than four, writes a product setting of a key of its own and changes
    one maker-wide setting. Only what each call reported as done counts. */
Saved runRounds (const juce::String& tag, int rounds, int globalIndex)
{
    ParamController controller (createParameters(), "Ferrowin.conf");
    controller.loadStoredPresets();
    GlobalParamList globals;
    auto& manager = controller.getParamManager();

    Saved saved;
    std::vector<int> own; // oldest first
    std::map<int, juce::String> names;
    const auto section = "rounds" + tag;

    for (int round = 0; round < rounds; ++round)
    {
        const auto name = tag + " " + juce::String (round);
        const int free = controller.findFreeUserPresetSlot();

        if (free >= 0 && controller.saveAsUserPreset (free, name))
        {
            const int slot = manager.currentSlot;
            own.push_back (slot);
            names[slot] = name;
        }

        if (round % 3 == 1 && ! own.empty())
        {
            const int slot = own.front();
            controller.selectPreset (slot);

            if (controller.overwriteUserPreset (slot, names[slot] + " renamed"))
                names[slot] = names[slot] + " renamed";
        }

        if (own.size() > 4)
        {
            const int slot = own.front();
            controller.selectPreset (slot);

            if (controller.deleteUserPreset())
            {
                own.erase (own.begin());
                names.erase (slot);
            }
        }

        const auto key = "k" + juce::String (round);
        controller.setSetting (section, key, juce::String (round));

        if (controller.takeSettingFault() == SettingsFileFault::none)
            saved.settings[section + " " + key] = juce::String (round);

        auto& setting = globals.getParameter (globalIndex);
        setting.setValue (true, setting.getMinimum() + round % (int) (setting.getMaximum() - setting.getMinimum() + 1));

        if (globals.writeSettings ({ globalIndex }))
            saved.globals[setting.getId()] = setting.getText();
    }

    for (const int slot : own)
        saved.presets.insert (names[slot]);

    return saved;
}

constexpr int roundCount = 60;

/** What a file system without flock answers (NFS without a lock manager, some FUSE file systems). */
int refuseFlock (int, int)
{
    errno = ENOLCK;
    return -1;
}

/** The second process: args are the config folder, its tag, the maker-wide setting it changes,
    a file to create when it is ready, one to wait for before it starts, the report file, and
    "flockRefused" when its file system is to have no flock. */
int runRoundsInWorker (const juce::StringArray& args)
{
    setenv ("XDG_CONFIG_HOME", args[0].toRawUTF8(), 1);

    if (args[6] == "flockRefused")
        InterProcessFileLock::setFlockCall (refuseFlock);

    const juce::File ready (args[3]), go (args[4]), report (args[5]);

    if (! ready.create().wasOk() || ! testenv::waitUntil ([&go] { return go.exists(); }, 20000))
        return 3;

    const auto saved = runRounds (args[1], roundCount, args[2].getIntValue());
    return report.replaceWithText (saved.toText()) ? 0 : 4;
}

const testenv::WorkerRegistration roundsWorker ("settingsRounds", runRoundsInWorker);

class SettingsAcrossProcessesTest : public FreshSettingsTest
{
protected:
    ~SettingsAcrossProcessesTest() override { InterProcessFileLock::setFlockCall (nullptr); }

    void runTwoProcesses (bool flockRefused);
};

TEST_F (SettingsAcrossProcessesTest, PresetsAndSettingsChangedByTwoProcessesAtOnceAreAllKept)
{
    runTwoProcesses (false);
}

TEST_F (SettingsAcrossProcessesTest, WithoutFlockTwoProcessesStillLoseNothing)
{
    InterProcessFileLock::setFlockCall (refuseFlock);
    runTwoProcesses (true);

    // The portable lock's owner files go with their owners.
    EXPECT_FALSE (config.getMakerFolder().getChildFile ("Ferrowin.conf.lock.owner").exists());
    EXPECT_FALSE (config.getMakerFolder().getChildFile ("global.conf.lock.owner").exists());
}

void SettingsAcrossProcessesTest::runTwoProcesses (bool flockRefused)
{
    const auto ready = config.getFolder().getChildFile ("ready");
    const auto go = config.getFolder().getChildFile ("go");
    const auto report = config.getFolder().getChildFile ("report");

    auto worker = testenv::startWorker ("settingsRounds",
                                        { config.getFolder().getFullPathName(), "B", juce::String ((int) GlobalParamList::sliderModeIndex),
                                          ready.getFullPathName(), go.getFullPathName(), report.getFullPathName(),
                                          flockRefused ? "flockRefused" : "" });
    ASSERT_NE (worker, nullptr);
    ASSERT_TRUE (testenv::waitUntil ([&ready] { return ready.exists(); }));
    ASSERT_TRUE (go.create().wasOk());

    const auto mine = runRounds ("A", roundCount, GlobalParamList::mouseSensitivityIndex);

    juce::String output;
    ASSERT_TRUE (testenv::finishWorker (*worker, 60000, output)) << output;
    const auto theirs = Saved::fromText (report.loadFileAsString());

    // Each process saved most of its rounds (the file was free enough to take them).
    ASSERT_GT (mine.settings.size(), (size_t) roundCount / 2);
    ASSERT_GT (theirs.settings.size(), (size_t) roundCount / 2);

    // The next session.
    releaseProductSettingsDocument();
    ParamController next (createParameters(), "Ferrowin.conf");
    next.loadStoredPresets();
    GlobalParamList nextGlobals;

    std::set<juce::String> listed;
    const auto& manager = next.getParamManager();

    for (int slot = manager.factoryCount; slot < (int) manager.slots.size(); ++slot)
        if (manager.slots[(size_t) slot].used)
            listed.insert (manager.slots[(size_t) slot].name);

    int lostPresets = 0, lostSettings = 0, lostGlobals = 0, extraPresets = 0;
    juce::StringArray lost;

    for (const auto* saved : { &mine, &theirs })
    {
        for (const auto& name : saved->presets)
        {
            if (listed.count (name) == 0)
            {
                ++lostPresets;
                lost.add ("preset " + name);
            }
        }

        for (const auto& [key, value] : saved->settings)
        {
            juce::String stored;
            const auto parts = juce::StringArray::fromTokens (key, " ", {});

            if (! next.getSetting (parts[0], parts[1], {}, stored) || stored != value)
            {
                ++lostSettings;
                lost.add ("setting " + key);
            }
        }

        for (const auto& [id, value] : saved->globals)
        {
            for (int i = 0; i < nextGlobals.getParameterCount(); ++i)
            {
                if (nextGlobals.getParameter (i).getId() == id && nextGlobals.getParameter (i).getText() != value)
                {
                    ++lostGlobals;
                    lost.add ("global " + id + " " + value + " (" + nextGlobals.getParameter (i).getText() + ")");
                }
            }
        }
    }

    for (const auto& name : listed)
        if (mine.presets.count (name) == 0 && theirs.presets.count (name) == 0)
            ++extraPresets;

    EXPECT_EQ (lostPresets, 0);
    EXPECT_EQ (lostSettings, 0);
    EXPECT_EQ (lostGlobals, 0);
    EXPECT_EQ (extraPresets, 0) << "presets deleted, or overwritten, came back";
    EXPECT_EQ (lost.size(), 0) << lost.joinIntoString (", ");
    std::cout << "presets held " << mine.presets.size() + theirs.presets.size() << ", listed " << listed.size() << "; settings saved "
              << mine.settings.size() + theirs.settings.size() << ", maker-wide " << mine.globals.size() + theirs.globals.size() << "; lost: presets "
              << lostPresets << ", settings " << lostSettings << ", maker-wide " << lostGlobals << "; back after delete " << extraPresets
              << "\n";
}
} // namespace
} // namespace settingsAcrossProcessesTest
