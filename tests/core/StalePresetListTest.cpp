// Two instances whose preset lists differ: one deletes a preset and stores another in the slot it
// freed, the other still shows the deleted one and deletes it, saves over it or renames it. The
// other instance's preset survives every time, the user is told why nothing happened, and the
// list shows what the file holds. Both instances in one process, and in two processes.

#include "FreshSettingsTest.h"
#include "core/ParamController.h"
#include "core/ProductParameters.h"
#include "core/SafeXml.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <cstdlib>

namespace stalePresetListTest
{
namespace
{
enum class StaleAction
{
    deleteIt,
    saveOverIt,
    renameIt
};

constexpr StaleAction staleActions[] = { StaleAction::deleteIt, StaleAction::saveOverIt, StaleAction::renameIt };
constexpr int roundsPerAction = 20;

const char* describe (StaleAction action)
{
    switch (action)
    {
        case StaleAction::deleteIt: return "delete";
        case StaleAction::saveOverIt: return "save over";
        case StaleAction::renameIt: return "rename";
    }

    return "";
}

std::unique_ptr<ParamController> makeInstance()
{
    auto controller = std::make_unique<ParamController> (createParameters(), "Ferrowin.conf");
    controller->loadStoredPresets();
    return controller;
}

int slotNamed (ParamController& controller, const juce::String& name)
{
    const RecursiveMutex::ScopedLock sl (controller.getLock());
    const auto& m = controller.getParamManager();

    for (int slot = m.factoryCount; slot < (int) m.slots.size(); ++slot)
        if (m.slots[(size_t) slot].used && m.slots[(size_t) slot].name == name)
            return slot;

    return -1;
}

/** The names of the live user presets the next session reads from the file. */
juce::StringArray storedNames()
{
    releaseProductSettingsDocument();
    auto next = makeInstance();
    juce::StringArray names;
    const auto& m = next->getParamManager();

    for (int slot = m.factoryCount; slot < (int) m.slots.size(); ++slot)
        if (m.slots[(size_t) slot].used)
            names.add (m.slots[(size_t) slot].name);

    return names;
}

/** The other instance's part of a round: it sees "A", deletes it and stores "C" in the slot that
    freed. Returns that slot, or -1 with the reason in why. */
int replaceWithOwnPreset (ParamController& other, const juce::String& a, const juce::String& c, juce::String& why)
{
    other.followStoredPresets();
    const int slot = slotNamed (other, a);

    if (slot < 0)
        return (why = "the other instance does not list " + a), -1;

    other.selectPreset (slot);

    if (! other.deleteUserPreset())
        return (why = "the other instance could not delete " + a), -1;

    const int free = other.findFreeUserPresetSlot();

    if (free != slot || ! other.saveAsUserPreset (free, c))
        return (why = "the other instance could not store " + c + " in slot " + juce::String (slot)), -1;

    return slot;
}

/** The stale instance's part: it acts on "A", which it still lists. */
bool actOnStalePreset (ParamController& stale, StaleAction action, int slot, const juce::String& a)
{
    stale.selectPreset (slot);
    stale.setNormalisedValue (ProductParams::lowBandGainParam, 0.8f);

    switch (action)
    {
        case StaleAction::deleteIt: return stale.deleteUserPreset();
        case StaleAction::saveOverIt: return stale.saveUserPreset();
        case StaleAction::renameIt: return stale.overwriteUserPreset (slot, a + " renamed");
    }

    return false;
}

/** One round's checks after the stale instance acted: refused, told why, list read again, and the
    file holds the other instance's preset. Then the stale instance, now up to date, deletes it. */
void checkRound (ParamController& stale, bool acted, int slot, const juce::String& c, const juce::String& context)
{
    EXPECT_FALSE (acted) << context;
    EXPECT_EQ (stale.getParamManager().storeFault, SettingsFileFault::changedElsewhere) << context;
    EXPECT_EQ (slotNamed (stale, c), slot) << context << ": the list was not read again";

    const auto root = SafeXml::parseFile (juce::File (stale.getSettingsFilePath()));
    ASSERT_NE (root, nullptr) << context;
    int live = 0;

    for (auto* entry : root->getChildByName ("presets")->getChildIterator())
        if (entry->getStringAttribute ("_Name_") == c && ! entry->getBoolAttribute ("_Deleted_"))
            ++live;

    EXPECT_EQ (live, 1) << context << ": the other instance's preset was lost";

    // Up to date now, the same operation goes through: the list it shows is the file's.
    stale.selectPreset (slot);
    EXPECT_TRUE (stale.deleteUserPreset()) << context;
}

class StalePresetListTest : public FreshSettingsTest
{
};

TEST_F (StalePresetListTest, TwoInstancesInOneProcessNeverDestroyTheOthersPreset)
{
    auto stale = makeInstance();
    auto other = makeInstance();
    int round = 0;

    for (const auto action : staleActions)
    {
        for (int r = 0; r < roundsPerAction; ++r, ++round)
        {
            const auto a = "A " + juce::String (round), c = "C " + juce::String (round);
            const auto context = juce::String (describe (action)) + " round " + juce::String (r);

            ASSERT_TRUE (stale->saveAsUserPreset (stale->findFreeUserPresetSlot(), a)) << context;
            const int slot = stale->getParamManager().currentSlot;

            juce::String why;
            ASSERT_EQ (replaceWithOwnPreset (*other, a, c, why), slot) << context << ": " << why;

            checkRound (*stale, actOnStalePreset (*stale, action, slot, a), slot, c, context);
        }
    }

    EXPECT_TRUE (storedNames().isEmpty()) << storedNames().joinIntoString (", ");
}

TEST_F (StalePresetListTest, TheListFollowsPresetsAnotherInstanceStoresAndDeletes)
{
    auto mine = makeInstance();
    auto other = makeInstance();

    ASSERT_TRUE (other->saveAsUserPreset (other->findFreeUserPresetSlot(), "Made elsewhere"));
    const int slot = other->getParamManager().currentSlot;
    EXPECT_TRUE (mine->followStoredPresets());
    EXPECT_EQ (slotNamed (*mine, "Made elsewhere"), slot);

    // Nothing changed since: nothing to follow.
    EXPECT_FALSE (mine->followStoredPresets());

    ASSERT_TRUE (other->deleteUserPreset());
    EXPECT_TRUE (mine->followStoredPresets());
    EXPECT_EQ (slotNamed (*mine, "Made elsewhere"), -1);
    EXPECT_FALSE (mine->getParamManager().slots[(size_t) slot].used);
}

TEST_F (StalePresetListTest, TheHostsProgramNamesFollowAnotherInstanceWithNoEditorOpen)
{
    // Two processors in one host, neither with an editor: the names the host lists for its
    // program menu are what the file holds.
    SarnivoTemplateAudioProcessor mine, other;
    auto& controller = other.paramController;

    ASSERT_TRUE (controller.saveAsUserPreset (controller.findFreeUserPresetSlot(), "Made elsewhere"));
    const int slot = controller.getParamManager().currentSlot;
    EXPECT_EQ (mine.getProgramName (slot), "Made elsewhere");

    ASSERT_TRUE (controller.deleteUserPreset());
    EXPECT_NE (mine.getProgramName (slot), "Made elsewhere");
    EXPECT_FALSE (mine.paramController.getParamManager().slots[(size_t) slot].used);
}

TEST_F (StalePresetListTest, AFollowedListKeepsTheEditsOfPresetsThatDidNotChange)
{
    auto mine = makeInstance();
    auto other = makeInstance();

    ASSERT_TRUE (mine->saveAsUserPreset (mine->findFreeUserPresetSlot(), "Mine"));
    const int own = mine->getParamManager().currentSlot;
    mine->setNormalisedValue (ProductParams::lowBandGainParam, 0.9f);

    ASSERT_TRUE (other->saveAsUserPreset (other->findFreeUserPresetSlot(), "Theirs"));
    EXPECT_TRUE (mine->followStoredPresets());

    // The preset being edited stays current with its edits; the new one is listed.
    EXPECT_EQ ((int) mine->getParamManager().currentSlot, own);
    EXPECT_NEAR (mine->getParamManager().getParameter (ProductParams::lowBandGainParam).getNormalisedValue(), 0.9, 1e-6);
    EXPECT_TRUE (mine->isPresetModified());
    EXPECT_GE (slotNamed (*mine, "Theirs"), 0);
    EXPECT_TRUE (mine->saveUserPreset());
}

//==============================================================================
// The other instance in a process of its own, driven round by round through files: it waits for
// "step-N", does its part of round N and answers in "done-N" with the slot or the reason.

int replaceInWorker (const juce::StringArray& args)
{
    setenv ("XDG_CONFIG_HOME", args[0].toRawUTF8(), 1);
    const juce::File folder (args[1]);
    const int rounds = args[2].getIntValue();
    auto other = makeInstance();

    for (int round = 0; round < rounds; ++round)
    {
        const auto step = folder.getChildFile ("step-" + juce::String (round));

        if (! testenv::waitUntil ([&step] { return step.exists(); }, 30000))
            return 3;

        juce::String why;
        const int slot = replaceWithOwnPreset (*other, "A " + juce::String (round), "C " + juce::String (round), why);

        if (! folder.getChildFile ("done-" + juce::String (round)).replaceWithText (slot >= 0 ? juce::String (slot) : "fail " + why))
            return 4;
    }

    return 0;
}

const testenv::WorkerRegistration replaceWorker ("replacePresetsElsewhere", replaceInWorker);

TEST_F (StalePresetListTest, AnInstanceInAnotherProcessNeverHasItsPresetDestroyed)
{
    const auto handshake = config.getFolder().getChildFile ("handshake");
    ASSERT_TRUE (handshake.createDirectory().wasOk());
    const int rounds = roundsPerAction * (int) std::size (staleActions);

    auto worker = testenv::startWorker ("replacePresetsElsewhere",
                                        { config.getFolder().getFullPathName(), handshake.getFullPathName(), juce::String (rounds) });
    ASSERT_NE (worker, nullptr);

    auto stale = makeInstance();
    int round = 0;

    for (const auto action : staleActions)
    {
        for (int r = 0; r < roundsPerAction; ++r, ++round)
        {
            const auto a = "A " + juce::String (round), c = "C " + juce::String (round);
            const auto context = juce::String (describe (action)) + " round " + juce::String (r);

            ASSERT_TRUE (stale->saveAsUserPreset (stale->findFreeUserPresetSlot(), a)) << context;
            const int slot = stale->getParamManager().currentSlot;

            ASSERT_TRUE (handshake.getChildFile ("step-" + juce::String (round)).create().wasOk());
            const auto done = handshake.getChildFile ("done-" + juce::String (round));
            ASSERT_TRUE (testenv::waitUntil ([&done] { return done.existsAsFile() && done.getSize() > 0; }, 30000)) << context;
            ASSERT_EQ (done.loadFileAsString(), juce::String (slot)) << context;

            checkRound (*stale, actOnStalePreset (*stale, action, slot, a), slot, c, context);
        }
    }

    juce::String output;
    EXPECT_TRUE (testenv::finishWorker (*worker, 30000, output)) << output;
    EXPECT_TRUE (storedNames().isEmpty()) << storedNames().joinIntoString (", ");
}
} // namespace
} // namespace stalePresetListTest
