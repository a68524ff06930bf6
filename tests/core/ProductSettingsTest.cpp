/*
 * Checks how the XML settings file, the copy of it held in memory and the parameters' snap maps
 * stay in step. A test usually puts raw text on disk, builds a bare controller or a whole
 * processor, and then compares what the controller returns with a fresh parse of the file. The
 * loaded document, its change counter and its lock are shared by the controllers of the process,
 * so the order of steps matters. Text written after a load stays unseen by plain reads until a
 * write, a reload or a release of the document. Several tests also set the file's modification
 * time by hand, because that time takes part in noticing foreign writes.
 */
#include "FreshSettingsTest.h"
#include "core/ParamController.h"
#include "core/ProductParameters.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/FileTimes.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
using namespace ProductParams;

// Adds the product's settings file and its instances to the fresh settings folder of the base
// fixture. As members of the derived class, the instances are destroyed before the base fixture's
// own members.
class ProductSettingsTest : public FreshSettingsTest
{
protected:
    // A controller without a processor around it neither loads the document nor writes default
    // keys or snap maps when it is built. Tests that count changes or expect no file at all depend
    // on that.
    std::unique_ptr<ParamController> makeController()
    {
        return std::make_unique<ParamController> (createParameters(), "Ferrowin.conf");
    }

    /** An instance of the product: the base processor writes its own keys, then the product
        installs its snap maps. The instance lives until the end of the test. */
    ParamController* constructInstance()
    {
        // The pointer returned below points into the processor, which sits on the heap, so later
        // growth of the vector does not move it. Clearing the vector does invalidate it.
        instances.push_back (std::make_unique<SarnivoTemplateAudioProcessor>());
        return &instances.back()->paramController;
    }

    juce::File settingsFile() const { return config.getMakerFolder().getChildFile ("Ferrowin.conf"); }

    void writeSettingsFile (const juce::String& text)
    {
        // The text can't be written until the folder exists. A failed assertion below leaves this
        // helper but not the calling test, since it returns from the current function.
        config.getMakerFolder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    /** Moves the file's time away from every earlier load, as another process's write would. */
    void touchLater (int64_t offsetMs = 5000)
    {
        // The shift counts from the file's present time, not from now. A negative offset puts the
        // file into the past, so a later rewrite shows up as a clearly different time.
        settingsFile().setLastModificationTime (juce::Time (settingsFile().getLastModificationTime().toMilliseconds() + offsetMs));
    }

    // Parses what is on disk, past the loaded document, so it shows what was really written. The
    // result is null when the file can't be parsed, hence the assertions before most uses.
    std::unique_ptr<juce::XmlElement> readBack() const { return SafeXml::parseFile (settingsFile()); }

    std::vector<std::unique_ptr<SarnivoTemplateAudioProcessor>> instances;
};

TEST_F (ProductSettingsTest, FirstRunWritesTheSectionsAndEverySnapMap)
{
    constructInstance();

    // The declaration and its line ending are checked on the raw text, because the parsed tree no
    // longer holds them.
    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    auto root = readBack();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Sarnivo");
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "rendering");
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("always_highest_quality"), "no");
    EXPECT_EQ (root->getChildElement (1)->getTagName(), "on_load");
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("AAX_stepped_force_old_behavior"), "0");
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("AAX_useLegacyPluginID"), "0");

    const auto* snap = root->getChildElement (2);
    ASSERT_EQ (snap->getTagName(), "snap");

    const juce::String gains = "-18.0,-16.0,-14.0,-12.0,-10.0,-8.0,-6.0,-4.0,-2.0,0.0,2.0,4.0,6.0,8.0,10.0,12.0,14.0,16.0,18.0";
    // The order counts here: the loop below compares by index, so the attributes must be written
    // in this sequence and with these exact number formats.
    const std::pair<const char*, juce::String> expected[] = {
        { "lowBandGainParam", gains },
        { "lowBandFreqParam", "30,40,60,85,120,175,250,350,500,700,1000" },
        { "midBandGainParam", gains },
        { "midBandFreqParam", "100,150,250,400,650,1000,1500,2500,4000,6300,10000" },
        { "highBandGainParam", gains },
        { "highBandFreqParam", "500,750,1200,1800,2800,4400,7000,10000,16000,25000,40000" },
        { "lpFreqParam", "2500,3200,4300,5700,7500,10000,13000,17000,22000,30000,40000" },
        { "hpFreqParam", "10,15,20,30,40,60,85,120,170,250,350" },
        { "tiltFreqParam", "300,356,422,500,593,704,835,990,1174,1392,1651,1959,2323,2800,3000" },
        { "tiltValueParam", "-4.00,-3.50,-3.00,-2.50,-2.00,-1.50,-1.00,-0.50,0.00,0.50,1.00,1.50,2.00,2.50,3.00,3.50,4.00" },
        { "outSatDriveParam", "0.0,2.0,4.0,6.0,8.0,10.0,12.0,14.0,16.0,18.0" },
        { "outGainParam", gains },
    };

    ASSERT_EQ (snap->getNumAttributes(), 12);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (snap->getAttributeName (i), expected[i].first);
        EXPECT_EQ (snap->getAttributeValue (i), expected[i].second) << expected[i].first;
    }
}

TEST_F (ProductSettingsTest, ASecondConstructionDoesNotRewriteTheFile)
{
    constructInstance();
    // A minute in the past is far enough that a rewrite during the second construction could not
    // leave the same time behind.
    touchLater (-60000);
    const auto time = settingsFile().getLastModificationTime();
    const auto text = settingsFile().loadFileAsString();

    // Dropping the loaded copy makes the second construction read the file. The counter is taken
    // after this, so that whatever the release does to it is left out of the difference.
    releaseProductSettingsDocument();
    const int32_t counter = productSettingsChangeCounter;
    constructInstance();

    EXPECT_EQ (settingsFile().getLastModificationTime(), time);
    EXPECT_EQ (settingsFile().loadFileAsString(), text);
    EXPECT_EQ (productSettingsChangeCounter, counter + 1); // the one reload, no write
}

TEST_F (ProductSettingsTest, SnapEntriesOfTheFileReplaceTheStandardMaps)
{
    // The section is upper case on purpose: it is still found as the snap section, while the upper
    // case attribute is not taken for the low-pass entry.
    writeSettingsFile ("<Sarnivo><SNAP lowBandFreqParam=\"40,500\" hpFreqParam=\"\" LPFREQPARAM=\"3k\"/></Sarnivo>");
    auto controller = constructInstance();
    auto& m = controller->getParamManager();

    // A list gets the minimum in front and the maximum behind; an empty list is the maximum.
    EXPECT_EQ (m.getParameter (lowBandFreqParam).getSnapValues(), (std::vector<double> { 30.0, 40.0, 500.0, 1000.0 }));
    EXPECT_EQ (m.getParameter (hpFreqParam).getSnapValues(), (std::vector<double> { 350.0 }));

    // Attribute names are exact: the standard map stays for the low-pass.
    EXPECT_EQ (m.getParameter (lpFreqParam).getSnapValues().size(), 11u);

    // The entries the file had stay as they were; the missing ones were added.
    auto root = readBack();
    ASSERT_NE (root, nullptr);
    // The existing section is reused rather than doubled: it stays first, and the two sections of
    // the base processor make three.
    ASSERT_EQ (root->getNumChildElements(), 3);
    const auto* snap = root->getChildElement (0);
    EXPECT_EQ (snap->getStringAttribute ("lowBandFreqParam"), "40,500");
    EXPECT_EQ (snap->getStringAttribute ("hpFreqParam"), "");
    EXPECT_EQ (snap->getStringAttribute ("lpFreqParam"), "2500,3200,4300,5700,7500,10000,13000,17000,22000,30000,40000");
    // Twelve standard entries plus the unmatched upper case one, which is kept in the file.
    EXPECT_EQ (snap->getNumAttributes(), 13);

    // Without allowOverride the given map is taken as it is.
    controller->setSnapMapFromSettings (lowBandFreqParam, "100", false);
    EXPECT_EQ (m.getParameter (lowBandFreqParam).getSnapValues(), (std::vector<double> { 30.0, 100.0, 1000.0 }));
}

TEST_F (ProductSettingsTest, KeysAreReadOnceAndWritesKeepOtherWriters)
{
    writeSettingsFile ("<Sarnivo><UI scale=\"100\" theme=\"dark\"/></Sarnivo>");
    auto controller = makeController();

    juce::String value;
    EXPECT_TRUE (controller->getSetting ("ui", "scale", {}, value));
    EXPECT_EQ (value, "100");
    // Section names match without regard to case, but keys do not: "Scale" misses "scale".
    EXPECT_FALSE (controller->getSetting ("ui", "Scale", {}, value));
    // The third argument is a second key, tried when the first is absent: "zoom" is missing, so
    // "theme" supplies the value.
    EXPECT_TRUE (controller->getSetting ("ui", "zoom", "theme", value));
    EXPECT_EQ (value, "dark");
    EXPECT_FALSE (controller->getSetting ("missing", "scale", {}, value));
    // A failed lookup leaves the caller's value as it was.
    EXPECT_EQ (value, "dark");

    // Another process writes the file: a read keeps the loaded copy, a write reloads first.
    writeSettingsFile ("<Sarnivo><UI scale=\"150\" theme=\"dark\"/><presets><preset _No_=\"1000\"/></presets></Sarnivo>");
    touchLater();
    EXPECT_TRUE (controller->getSetting ("ui", "scale", {}, value));
    EXPECT_EQ (value, "100");

    // The write must start from the file's present content. Built on the old copy, it would put
    // scale back to 100 and lose the presets section.
    controller->setSetting ("ui", "fps", "25");
    EXPECT_TRUE (controller->getSetting ("ui", "scale", {}, value));
    EXPECT_EQ (value, "150");

    auto root = readBack();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("UI")->getStringAttribute ("scale"), "150");
    EXPECT_EQ (root->getChildByName ("UI")->getStringAttribute ("fps"), "25");
    EXPECT_NE (root->getChildByName ("presets"), nullptr);
}

TEST_F (ProductSettingsTest, AValueAnotherProgramChangedWithinTheSameMillisecondIsWrittenAgain)
{
    auto controller = makeController();
    controller->setSetting ("ui", "scale", "1.25");
    const auto time = settingsFile().getLastModificationTime().toMilliseconds();

    // Another program stores another value; the file's time stays as it was.
    ASSERT_TRUE (settingsFile().replaceWithText (settingsFile().loadFileAsString().replace ("1.25", "1.50")));
    ASSERT_TRUE (setModificationTimeMs (settingsFile(), time));

    controller->setSetting ("ui", "scale", "1.25");
    EXPECT_EQ (readBack()->getChildByName ("ui")->getStringAttribute ("scale"), "1.25");
}

TEST_F (ProductSettingsTest, SettingTheSameValueWritesNothing)
{
    auto controller = makeController();
    const int32_t start = productSettingsChangeCounter;

    controller->setSetting ("ui", "scale", "125");
    EXPECT_EQ (productSettingsChangeCounter, start + 2); // the first load and the write
    touchLater (-60000);
    const auto time = settingsFile().getLastModificationTime();

    controller->setSetting ("ui", "scale", "125");
    // The moved time by itself causes neither a write nor a counted change, as the content is
    // still the same.
    EXPECT_EQ (settingsFile().getLastModificationTime(), time);
    EXPECT_EQ (productSettingsChangeCounter, start + 2);

    controller->setSetting ("ui", "scale", "150");
    EXPECT_NE (settingsFile().getLastModificationTime(), time);
    EXPECT_GT (productSettingsChangeCounter, start + 2);
}

TEST_F (ProductSettingsTest, AFileThatCannotBeReadIsNeitherUsedNorWrittenIntoAndIsCopiedOnce)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool copied;
    };

    // A file larger than a settings file may be is kept without a copy.
    const Case cases[] = {
        { "cut short", "<Sarnivo><ui scale=\"1\"", true },
        { "a document type", "<!DOCTYPE x [<!ENTITY e \"v\">]><Sarnivo><ui scale=\"&e;\"/></Sarnivo>", true },
        { "another root", "<Other><ui scale=\"3\"/></Other>", true },
        { "over the readers' limit",
          "<Sarnivo><ui scale=\"3\"/><pad v=\"" + juce::String::repeatedString ("x", (int) SafeXml::maxDocumentBytes) + "\"/></Sarnivo>", false },
    };

    const auto copy = settingsFile().getSiblingFile ("Ferrowin.conf.unreadable");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts without instances, loaded document or folder, so that no copy from the
        // case before can satisfy the checks.
        instances.clear();
        releaseProductSettingsDocument();
        config.getMakerFolder().deleteRecursively();
        writeSettingsFile (c.text);

        auto controller = constructInstance();
        EXPECT_TRUE (controller->isSettingsFileUnreadable());
        EXPECT_EQ (controller->getUnreadableSettingsCopy(), c.copied ? copy : juce::File());

        juce::String value;
        // This holds even for the well-formed file with another root, where a scale of 3 could be
        // found if the root's name were ignored.
        EXPECT_FALSE (controller->getSetting ("ui", "scale", {}, value));
        controller->setSetting ("ui", "scale", "2");
        controller->exportSnapMapsToSettings();
        EXPECT_EQ (settingsFile().loadFileAsString(), c.text);

        // The standard maps still apply.
        EXPECT_EQ (controller->getParamManager().getParameter (lowBandFreqParam).getSnapValues().size(), 11u);

        // The next session finds the file as it was, and the copy it made then.
        instances.clear();
        releaseProductSettingsDocument();
        auto next = constructInstance();
        EXPECT_TRUE (next->isSettingsFileUnreadable());
        EXPECT_EQ (next->getUnreadableSettingsCopy(), c.copied ? copy : juce::File());
        // A copy that doesn't exist loads as an empty string, which covers the oversized case.
        EXPECT_EQ (copy.loadFileAsString(), c.copied ? c.text : juce::String());
        // The pattern matches the settings file and whatever is named after it: two files show
        // that the second session added no further copy.
        EXPECT_EQ (config.getMakerFolder().findChildFiles (juce::File::findFiles, false, "Ferrowin.conf*").size(), c.copied ? 2 : 1);
        EXPECT_EQ (settingsFile().loadFileAsString(), c.text);
    }
}

TEST_F (ProductSettingsTest, AMakerFolderThatCannotBeCreatedLeavesEverythingAlone)
{
    // A plain file in the folder's place makes creating the folder fail.
    ASSERT_TRUE (config.getMakerFolder().replaceWithText ("not a folder"));
    auto controller = constructInstance();

    juce::String value;
    EXPECT_FALSE (controller->getSetting ("rendering", "always_highest_quality", {}, value));
    EXPECT_TRUE (config.getMakerFolder().existsAsFile());
    EXPECT_EQ (controller->getParamManager().getParameter (hpFreqParam).getSnapValues().size(), 11u);
}

TEST_F (ProductSettingsTest, InvalidNamesAreNotWritten)
{
    auto controller = makeController();
    // A space inside a name and a digit at its start are both invalid in XML. Not even an empty
    // document may be created for them.
    controller->setSetting ("ui", "bad key", "1");
    controller->setSetting ("1section", "key", "1");

    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (ProductSettingsTest, SnapOverridesNeverWaitForTheDocument)
{
    writeSettingsFile ("<Sarnivo><snap lowBandGainParam=\"-6,6\"/></Sarnivo>");
    auto controller = constructInstance();
    auto& gain = controller->getParamManager().getParameter (lowBandGainParam);

    // Another thread holds the document (as a write across file I/O would) while another
    // instance has changed it: the override must neither wait nor read the file.
    std::promise<void> held, release;
    std::thread holder ([&]
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        held.set_value();
        release.get_future().wait();
    });

    // Waits until the other thread really owns the lock; otherwise the override could run before
    // it and prove nothing.
    held.get_future().wait();
    ++productSettingsChangeCounter;
    // With the file gone and the counter raised, an override that reloaded would lose the entry
    // -6,6 and end up with the given 0 instead.
    settingsFile().deleteFile();

    auto done = std::async (std::launch::async, [&] { controller->setSnapMapFromSettings (lowBandGainParam, "0", true); });
    const bool finished = done.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    // The lock is released whatever the outcome, and the result is checked after the join. A
    // blocked override can then still finish, and no early exit destroys a running thread.
    release.set_value();
    holder.join();
    done.wait();

    EXPECT_TRUE (finished);
    EXPECT_EQ (gain.getSnapValues(), (std::vector<double> { -18.0, -6.0, 6.0, 18.0 }));
}

TEST_F (ProductSettingsTest, AFileRewrittenWithinTheSameSecondIsReadAgain)
{
    writeSettingsFile ("<Sarnivo><ui scale=\"1\"/></Sarnivo>");
    auto controller = makeController();
    const juce::int64 second = 1700000000000;
    // Both times, 100 and 700 milliseconds, fall within one whole second, so a comparison cut to
    // seconds would take the second text for the first. They are set after each write because
    // writing stamps the current time.
    ASSERT_TRUE (setModificationTimeMs (settingsFile(), second + 100));
    controller->reloadSettingsDocument();

    // Another process writes the file six tenths of a second later.
    writeSettingsFile ("<Sarnivo><ui scale=\"2\"/></Sarnivo>");
    ASSERT_TRUE (setModificationTimeMs (settingsFile(), second + 700));
    controller->reloadSettingsDocument();

    juce::String value;
    EXPECT_TRUE (controller->getSetting ("ui", "scale", {}, value));
    EXPECT_EQ (value, "2");
}

TEST_F (ProductSettingsTest, ReleasingTheDocumentReadsTheFileAgain)
{
    writeSettingsFile ("<Sarnivo><ui scale=\"1\"/></Sarnivo>");
    auto controller = makeController();
    juce::String value;
    // The result is not needed; the call loads the document, so that there is an old copy for the
    // release to drop.
    controller->getSetting ("ui", "scale", {}, value);

    writeSettingsFile ("<Sarnivo><ui scale=\"2\"/></Sarnivo>");
    releaseProductSettingsDocument();
    EXPECT_TRUE (controller->getSetting ("ui", "scale", {}, value));
    EXPECT_EQ (value, "2");
}
} // namespace
