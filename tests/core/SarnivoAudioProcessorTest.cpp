/*
 * Checks what a processor sets up when it is built and what the last one gives back when it goes.
 * The tests build a TestProcessor, which writes the product's settings file, creates one host
 * adaptor per parameter and enters the instance registry, and then read the result through the
 * settings file, the adaptors and the registries. The parsed settings document, the font store
 * hook and the instance registry are shared by the whole process, so the tests read the shared
 * objects under their locks and reset what they changed. Small hand-made parameter lists stand in
 * for the product's table where flags or host positions matter.
 */
#include "FreshSettingsTest.h"
#include "TestProcessor.h"
#include "core/ProcessRegistries.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"
#include "core/SarnivoAudioProcessorParameter.h"

#include <gtest/gtest.h>

namespace
{
using namespace ProductParams;

class SarnivoAudioProcessorTest : public FreshSettingsTest
{
protected:
    juce::File settingsFile() const { return config.getMakerFolder().getChildFile ("Ferrowin.conf"); }

    std::unique_ptr<juce::XmlElement> readSettings() const { return SafeXml::parseFile (settingsFile()); }

    // The parsed settings document is cached for the process, so it has to be dropped after the
    // file is replaced; otherwise the next processor would go by the earlier content. An ASSERT in
    // here ends only this helper, not the test that called it.
    void writeSettings (const juce::String& text)
    {
        config.getMakerFolder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        releaseProductSettingsDocument();
    }
};

/** Three plain parameters; flags as given. */
std::unique_ptr<ParamManager> makeSmallManager (int flags0, int flags1, int flags2)
{
    // The list is filled first, then completed, and the preset slots are made last from the
    // finished list. Each parameter has the range 0 to 1 and differs from the others only in its
    // flags and its number.
    auto manager = std::make_unique<ParamManager> (3, 1, 1);
    const int flags[] = { flags0, flags1, flags2 };

    for (int i = 0; i < 3; ++i)
        manager->setParameter (i, std::make_unique<Parameter> ("p" + juce::String (i), "P" + juce::String (i), "", 2, "", flags[i], 0.0, 1.0, 0.25));

    manager->completeList();
    manager->createPresetSlots();
    return manager;
}

TEST_F (SarnivoAudioProcessorTest, ConstructionBuildsHostParametersSettingsAndTheRegistryEntry)
{
    TestProcessor processor;

    // One adaptor per parameter, host position = parameter index, addressed by the table's ids.
    ASSERT_EQ (processor.hostParameters.size(), (size_t) parameterCount);
    ASSERT_EQ (processor.getParameters().size(), (int) parameterCount);

    for (int i = 0; i < parameterCount; ++i)
    {
        auto* adaptor = processor.hostParameters[(size_t) i];
        ASSERT_EQ (adaptor, processor.getParameters()[i]);
        EXPECT_EQ (adaptor->getIndex(), i);
        EXPECT_EQ (adaptor->getParameterIndex(), i);
        EXPECT_EQ (adaptor->getParameterID(), processor.paramController.getParamManager().getParameter (i).getId());
    }

    EXPECT_EQ (processor.hostParameters[lowBandFreqParam]->getParameterID(), "lowBandFreqParam");
    // Pointer equality: the host is given the adaptor from the same list, not a second object for
    // the same parameter.
    EXPECT_EQ (processor.getBypassParameter(), processor.hostParameters[bypassParam]);
    EXPECT_EQ (processor.priorityParameterIndices, (std::vector<int32_t> { eqModelParam }));

    EXPECT_EQ (processor.preparedSampleRate.load(), 44100.0);
    EXPECT_FALSE (processor.isPrepared);
    EXPECT_FALSE (processor.editorOpenAtPrepare);
    EXPECT_EQ (processor.processorVersion, "1.3.8");
    EXPECT_EQ (processor.extraStateElement.getTagName(), "param");
    EXPECT_EQ (processor.extraStateElement.getNumAttributes(), 0);
    EXPECT_EQ (processor.getReaperExtension(), nullptr);
    EXPECT_EQ (processor.getPlayHead(), nullptr) << "published at the first hand-over";
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);

    // The settings written at construction.
    EXPECT_FALSE (processor.alwaysHighestQuality);
    // Parsed again from disk, so these checks see what was really written and not the document
    // held in memory.
    auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    auto* rendering = SafeXml::findChildIgnoringCase (*settings, "rendering");
    ASSERT_NE (rendering, nullptr);
    EXPECT_EQ (rendering->getStringAttribute ("always_highest_quality"), "no");
    auto* onLoad = SafeXml::findChildIgnoringCase (*settings, "on_load");
    ASSERT_NE (onLoad, nullptr);
    EXPECT_EQ (onLoad->getStringAttribute ("AAX_stepped_force_old_behavior"), "0");
    EXPECT_EQ (onLoad->getStringAttribute ("AAX_useLegacyPluginID"), "0");

    // The maker-wide settings, read or created.
    auto global = SafeXml::parseFile (config.getMakerFolder().getChildFile ("global.conf"));
    ASSERT_NE (global, nullptr);
    auto* id = SafeXml::findChildIgnoringCase (*global, "id");
    ASSERT_NE (id, nullptr);
    EXPECT_EQ (id->getAllSubText(),
               processor.globalParamList.getParameter (GlobalParamList::idIndex).getText());

    // Declared after the processor, so the lock is released before the processor is destroyed and
    // leaves the registry.
    const RecursiveMutex::ScopedLock sl (registryLock);
    EXPECT_EQ (instanceRegistry.count (&processor), 1u);
}

TEST_F (SarnivoAudioProcessorTest, AlwaysHighestQualityIsOnlyAnExactYes)
{
    // Only the exact text "yes" switches the option on. An absent or empty attribute, or an absent
    // element, is written back as "no", while other text such as "Yes" counts as off but stays in
    // the file as the user left it.
    const struct
    {
        const char* rendering;
        bool expected;
        const char* stored;
    } cases[] = {
        { "<rendering always_highest_quality=\"yes\"/>", true, "yes" },
        { "<rendering always_highest_quality=\"Yes\"/>", false, "Yes" },
        { "<rendering always_highest_quality=\"\"/>", false, "no" },
        { "<rendering other=\"1\"/>", false, "no" },
        { "", false, "no" },
    };

    for (const auto& c : cases)
    {
        // The file must be in place before the processor is built, since the option is read at
        // construction.
        writeSettings (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Sarnivo>") + c.rendering + "</Sarnivo>");
        TestProcessor processor;

        EXPECT_EQ (processor.alwaysHighestQuality.load(), c.expected) << c.rendering;
        auto settings = readSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (SafeXml::findChildIgnoringCase (*settings, "rendering")->getStringAttribute ("always_highest_quality"), c.stored) << c.rendering;
    }
}

TEST_F (SarnivoAudioProcessorTest, HostIndexRemapChoosesTheParameterOfEachPosition)
{
    // The second argument maps host position to parameter index: position 0 shows parameter 2, the
    // bypass, position 1 shows parameter 0, the priority one, and position 2 asks for 7, which a
    // list of three does not have. That last position still gets an adaptor, bound to the shared
    // invalid parameter and carrying its own position, 2, as index.
    TestProcessor processor (makeSmallManager (Parameter::priority, 0, Parameter::hostBypass), { 2, 0, 7 });

    ASSERT_EQ (processor.hostParameters.size(), 3u);
    EXPECT_EQ (processor.hostParameters[0]->getIndex(), 2);
    EXPECT_EQ (processor.hostParameters[1]->getIndex(), 0);
    EXPECT_EQ (&processor.hostParameters[2]->getParameter(), &invalidParameter) << "a remap outside the list";
    EXPECT_EQ (processor.hostParameters[2]->getParameterIndex(), 2);

    EXPECT_EQ (processor.getBypassParameter(), processor.hostParameters[0]);
    EXPECT_EQ (processor.priorityParameterIndices, (std::vector<int32_t> { 0 })) << "by parameter index, not host position";
}

TEST_F (SarnivoAudioProcessorTest, WithoutAHostBypassFlagThereIsNoBypassParameter)
{
    TestProcessor processor (makeSmallManager (0, 0, 0));

    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_TRUE (processor.priorityParameterIndices.empty());
}

TEST_F (SarnivoAudioProcessorTest, AHostWriteReachesTheEngineButIsNotReportedBack)
{
    TestProcessor processor;
    auto* adaptor = processor.hostParameters[highBandFreqParam];
    auto& parameter = adaptor->getParameter();
    // Construction leaves changes pending. They are dispatched and the record is emptied, and the
    // parameter's own flags are cleared below, so that whatever is seen afterwards comes from the
    // one host write.
    processor.tryDispatchParameterChanges(); // what construction marked
    processor.dispatched.clear();
    parameter.checkAndClearChanged (Parameter::valueChange);

    // The write dispatches to the engine within this call, so the engine flag is already consumed
    // when it returns. The editor flag stays set until the editor collects it, and no host flag is
    // raised, as the host would otherwise be told of its own change.
    adaptor->setValue (0.75f);

    EXPECT_FLOAT_EQ (adaptor->getValue(), 0.75f);
    EXPECT_EQ (processor.dispatched, std::vector<int> { highBandFreqParam }) << "the callback lock was free";
    EXPECT_FALSE (parameter.hasChanged (Parameter::engineChange));
    EXPECT_TRUE (parameter.hasChanged (Parameter::editorChange));
    EXPECT_FALSE (parameter.hasChanged (Parameter::hostChange));
    EXPECT_EQ (adaptor->getName (4), parameter.getName()) << "never shortened";
    // Normalised values lie between 0 and 1, so -1 cannot be mistaken for a parsed one.
    EXPECT_EQ (adaptor->getValueForText ("not a frequency"), -1.0f);
}

//==============================================================================
int fontStoreReleases = 0;

TEST_F (SarnivoAudioProcessorTest, TheLastProcessorReleasesTheProcessWideObjects)
{
    // The counter lives at namespace scope so that the hook can be a lambda without captures.
    fontStoreReleases = 0;
    setFontStoreRelease ([] { ++fontStoreReleases; });

    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();

    // One instance is still registered, so neither the font store nor the settings document may go
    // yet.
    first.reset();
    EXPECT_EQ (fontStoreReleases, 0);
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        EXPECT_NE (productSettingsDocument(), nullptr);
    }

    second.reset();
    EXPECT_EQ (fontStoreReleases, 1);
    {
        const RecursiveMutex::ScopedLock sl (productSettingsAccessLock);
        EXPECT_EQ (productSettingsDocument(), nullptr);
    }

    // Everything is made again on next use.
    TestProcessor third;
    juce::String value;
    EXPECT_TRUE (third.paramController.getSetting ("rendering", "always_highest_quality", {}, value));
    EXPECT_EQ (value, "no");
    // Numbering starts again at 1, although two instances came before this one.
    EXPECT_EQ (third.getInstanceName(), "Ferrowin (1)");

    // Leaving by hand has the same effect as destruction: the registry becomes empty and the
    // release runs. The second call finds nothing to remove and must not release again.
    third.leaveInstanceRegistry();
    EXPECT_EQ (fontStoreReleases, 2);
    third.leaveInstanceRegistry();
    EXPECT_EQ (fontStoreReleases, 2) << "leaving twice releases once";

    // Cleared while the third processor is still alive; its destructor runs after this line, and
    // later tests must not reach this counter.
    setFontStoreRelease (nullptr);
}

TEST_F (SarnivoAudioProcessorTest, BroadcastReachesEveryInstanceStillRegistered)
{
    TestProcessor a, b, c;
    // This instance still exists but is no longer registered, which shows that the broadcast goes
    // by the registry and not by lifetime.
    b.leaveInstanceRegistry();

    broadcastControlToInstances (true);

    for (auto* processor : { &a, &c })
    {
        const auto commands = processor->getCommands();
        ASSERT_EQ (commands.size(), 1u);
        EXPECT_EQ (commands[0].first, learningCommand);
        EXPECT_TRUE ((bool) commands[0].second);
    }

    EXPECT_TRUE (b.getCommands().empty());
}
} // namespace
