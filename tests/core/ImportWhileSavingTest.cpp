// A local-data import while another instance keeps saving presets: the import replaces the
// folder under the same locks as every writer, so no save puts the replaced file back, and a
// save made after it goes into the imported file.

#include "FreshSettingsTest.h"
#include "core/LocalDataManager.h"
#include "core/ParamController.h"
#include "core/ProductParameters.h"
#include "core/SafeXml.h"
#include "support/Sanitizers.h"

#include <atomic>
#include <deque>
#include <set>
#include <thread>

namespace importWhileSavingTest
{
namespace
{
constexpr int importedCount = 5;
constexpr int roundCount = 20;

/** A package holding the maker-wide file and five user presets, made by the product's export. */
juce::File makePackage (const juce::File& scratch)
{
    const auto source = LocalDataFolders::in (scratch.getChildFile ("source"));
    source.maker.createDirectory();
    source.maker.getChildFile ("global.conf").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sarnivo/>\n");

    juce::String presets;

    for (int i = 0; i < importedCount; ++i)
        presets << "<preset _No_=\"" << 1000 + i << "\" _Name_=\"Imported " << i << "\"/>";

    source.maker.getChildFile ("Ferrowin.conf")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sarnivo><presets>" + presets + "</presets></Sarnivo>\n");

    const auto package = scratch.getChildFile ("package.zip");
    EXPECT_TRUE (exportLocalData (source, package).succeeded);
    return package;
}

std::set<juce::String> storedNames (const juce::File& settingsFile)
{
    std::set<juce::String> names;

    if (const auto root = SafeXml::parseFile (settingsFile))
        if (auto* presets = root->getChildByName ("presets"))
            for (auto* entry : presets->getChildIterator())
                if (! entry->getBoolAttribute ("_Deleted_"))
                    names.insert (entry->getStringAttribute ("_Name_"));

    return names;
}

class ImportWhileSavingTest : public FreshSettingsTest
{
};

TEST_F (ImportWhileSavingTest, NoPresetOfTheImportOrSavedAfterItIsLost)
{
    const auto scratch = config.getFolder().getChildFile ("scratch");
    scratch.createDirectory();
    const auto package = makePackage (scratch);
    const auto settingsFile = config.getMakerFolder().getChildFile ("Ferrowin.conf");

    for (int round = 0; round < roundCount; ++round)
    {
        // Each round's saves read and write the large file many times over: under a sanitizer
        // (some thirty times slower here) a quarter of the rounds, with their spread of timings.
        if (! testenv::takesCase ((unsigned long) round))
            continue;

        SCOPED_TRACE ("round " + juce::String (round));
        ASSERT_TRUE (deleteLocalData (LocalDataFolders::current()).succeeded);
        releaseProductSettingsDocument();

        // Settings of some size before the import: each save's read, change and write then takes a
        // while, as on a user's machine, and the import's swap falls within one. Under the thread
        // sanitizer a round at this size took 90-150 s, and at a tenth of it 0.26 s, about what a
        // round at the whole size takes here; under the address sanitizer 9 s, and 44 s in all.
        juce::String padding;

        for (int i = 0; i < (FERROWIN_ANY_SANITIZER ? 400 : 4000); ++i)
            padding << " k" << i << "=\"" << juce::String::repeatedString ("v", 100) << "\"";

        config.getMakerFolder().createDirectory();
        ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sarnivo><padding" + padding + "/></Sarnivo>\n"));

        ParamController saver (createParameters(), "Ferrowin.conf");
        saver.loadStoredPresets();

        std::atomic<bool> importDone { false }, stop { false };
        std::set<juce::String> savedAfterImport; // what the saver was told it saved, once the import was done
        std::deque<std::pair<int, juce::String>> own;

        std::thread saving ([&]
        {
            int savesAfter = 0;

            for (int i = 0; ! stop && savesAfter < 10; ++i)
            {
                const bool after = importDone;
                const auto name = "Saved " + juce::String (i);
                const int free = saver.findFreeUserPresetSlot();

                if (free >= 0 && saver.saveAsUserPreset (free, name))
                {
                    own.emplace_back (saver.getParamManager().currentSlot, name);

                    if (after)
                        savedAfterImport.insert (name);
                }

                savesAfter += after ? 1 : 0;

                // Its own oldest goes once it holds a few; one the import replaced is not its own
                // any more and is refused.
                if (own.size() > 3)
                {
                    const auto [slot, oldest] = own.front();
                    own.pop_front();
                    saver.selectPreset (slot);

                    if (saver.getPresetName (slot) == oldest && saver.deleteUserPreset())
                        savedAfterImport.erase (oldest);
                }
            }
        });

        juce::Thread::sleep (round % 7);
        const auto outcome = importLocalData (LocalDataFolders::current(), package);
        importDone = true;
        saving.join();

        ASSERT_TRUE (outcome.succeeded) << outcome.fullText();

        const auto stored = storedNames (settingsFile);

        for (int i = 0; i < importedCount; ++i)
            EXPECT_EQ (stored.count ("Imported " + juce::String (i)), 1u) << "an imported preset was lost";

        for (const auto& name : savedAfterImport)
            EXPECT_EQ (stored.count (name), 1u) << name << ", saved after the import, was lost";
    }
}
} // namespace
} // namespace importWhileSavingTest
