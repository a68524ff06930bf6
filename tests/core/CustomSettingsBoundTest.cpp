// The live custom-model settings never hold more than a state carries, on the paths that add
// settings of two sources together: so that whatever the product saves, a state or a preset,
// comes back whole in a new instance and in the next session.

#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SafeXml.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/HostStateBlock.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace ProductParams;

/** Four settings of 15 000 characters: any two fit in a state, three do not. */
const CustomSettings& firstPair()
{
    static const CustomSettings pair { { "CUSTOM_MODEL_Japanese_NAME", juce::String::repeatedString ("n", 15000) },
                                       { "CUSTOM_MODEL_Japanese_EXPRESSION", juce::String::repeatedString ("e", 15000) } };
    return pair;
}

const CustomSettings& secondPair()
{
    static const CustomSettings pair { { "CUSTOM_MODEL_Japanese_LOW_FREQ_SNAPMAP", juce::String::repeatedString ("1", 15000) },
                                       { "CUSTOM_MODEL_Japanese_MID_FREQ_SNAPMAP", juce::String::repeatedString ("2", 15000) } };
    return pair;
}

/** A partial state element carrying the settings, as a pasted text or an operation result. */
std::unique_ptr<juce::XmlElement> partialState (const CustomSettings& settings)
{
    auto element = std::make_unique<juce::XmlElement> ("Ferrowin");
    element->setAttribute ("_Partial_", 1);

    for (const auto& [key, value] : settings)
        element->setAttribute (key, value);

    return element;
}

/** The keys with the sizes of their values: what a failure shows of settings this long. */
juce::String describe (const CustomSettings& settings)
{
    juce::StringArray items;

    for (const auto& [key, value] : settings)
        items.add (key + " (" + juce::String (value.length()) + ")");

    return items.joinIntoString (", ");
}

class CustomSettingsBoundTest : public FreshSettingsTest
{
protected:
    static ParamManager& manager (SarnivoAudioProcessor& p) { return p.paramController.getParamManager(); }

    static CustomSettings liveSettings (SarnivoAudioProcessor& p)
    {
        const RecursiveMutex::ScopedLock sl (p.paramController.getLock());
        return manager (p).customSettings;
    }

    /** The live settings are exactly these; a failure shows them as describe does. */
    static ::testing::AssertionResult holds (SarnivoAudioProcessor& p, const CustomSettings& expected)
    {
        const auto settings = liveSettings (p);

        if (settings == expected)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "live: " << describe (settings) << "; expected: " << describe (expected);
    }

    static void give (SarnivoAudioProcessor& p, const CustomSettings& settings)
    {
        p.paramController.applyPresetXml (*partialState (settings), false);
    }

    /** What a session leaves behind is read whole: its state by a new instance, and a user preset
        saved from it by the next session. */
    void expectCarriedWhole (SarnivoAudioProcessor& p, const CustomSettings& expected)
    {
        EXPECT_TRUE (holds (p, expected));
        EXPECT_TRUE (customSettingsFit (liveSettings (p)));

        juce::MemoryBlock state;
        p.getStateInformation (state);
        {
            SarnivoTemplateAudioProcessor restored;
            testenv::restore (restored, state);
            EXPECT_TRUE (holds (restored, expected)) << "restored in a new instance (" << state.getSize() << " bytes)";
        }

        const int slot = p.paramController.findFreeUserPresetSlot();
        ASSERT_GE (slot, 0);
        ASSERT_TRUE (p.paramController.saveAsUserPreset (slot, "Carried"));

        releaseProductSettingsDocument();
        SarnivoTemplateAudioProcessor nextSession;
        ASSERT_EQ (nextSession.getProgramName (slot), "Carried");
        nextSession.setCurrentProgram (slot);
        EXPECT_TRUE (holds (nextSession, expected)) << "its preset in the next session";
    }
};

TEST_F (CustomSettingsBoundTest, UndoOfACopyOverTheLiveRecordGivesItBackItsOwnSettings)
{
    SarnivoTemplateAudioProcessor p;
    auto& c = p.paramController;

    // B holds one pair, A the other.
    c.copyAToB();
    c.selectB();
    give (p, secondPair());
    c.selectA();
    give (p, firstPair());
    c.selectB();
    ASSERT_TRUE (holds (p, secondPair()));

    // An edit of B that its record has not taken in yet.
    auto& outGain = manager (p).getParameter (outGainParam);
    c.setNormalisedValue (outGainParam, outGain.convertToNormalised (4.0));

    c.copyAToB();
    ASSERT_TRUE (holds (p, firstPair()));

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (c.undo());
        EXPECT_TRUE (holds (p, secondPair())) << "B as it was before the copy, round " << round;
        EXPECT_EQ (outGain.getText(), "4.0");
        ASSERT_TRUE (c.redo());
        EXPECT_TRUE (holds (p, firstPair()));
        EXPECT_EQ (outGain.getText(), "0.0");
    }

    ASSERT_TRUE (c.undo());

    c.selectA();
    EXPECT_TRUE (holds (p, firstPair())) << "A untouched";
    c.selectB();
    expectCarriedWhole (p, secondPair());
}

TEST_F (CustomSettingsBoundTest, APartialPresetThatWouldOverfillTheLiveSettingsIsNotSelected)
{
    // A partial user preset, as a local-data package may bring one.
    const int partialSlot = 22;
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sarnivo><presets>"
                           "<preset _No_=\"1000\" _Name_=\"Partial\" _Partial_=\"1\" outGainParam=\"3.0\"");

        for (const auto& [key, value] : secondPair())
            text << " " << key << "=\"" << value << "\"";

        config.getMakerFolder().createDirectory();
        ASSERT_TRUE (config.getMakerFolder().getChildFile ("Ferrowin.conf").replaceWithText (text + "/></presets></Sarnivo>"));
    }

    SarnivoTemplateAudioProcessor p;
    auto& c = p.paramController;
    auto& outGain = manager (p).getParameter (outGainParam);
    ASSERT_EQ (p.getProgramName (partialSlot), "Partial");

    // With nothing of its own live, the partial preset adds its settings.
    p.setCurrentProgram (partialSlot);
    EXPECT_EQ (p.getCurrentProgram(), partialSlot);
    EXPECT_TRUE (holds (p, secondPair()));
    EXPECT_EQ (outGain.getValue(), 3.0);

    // Beside two other settings of that size it would leave more than a state carries: neither
    // the host's program change nor the next-preset step takes it.
    p.setCurrentProgram (partialSlot - 1);
    give (p, firstPair());
    ASSERT_TRUE (holds (p, firstPair()));
    const auto outGainBefore = outGain.getValue();
    const auto undoTextBefore = c.getUndoText();

    for (const auto& [what, select] : { std::pair<const char*, std::function<void()>> { "host", [&] { p.setCurrentProgram (partialSlot); } },
                                        { "next", [&] { EXPECT_FALSE (c.selectNextPreset()); } } })
    {
        SCOPED_TRACE (what);
        manager (p).customSettingsRefused = false;
        select();
        EXPECT_EQ (p.getCurrentProgram(), partialSlot - 1);
        EXPECT_TRUE (holds (p, firstPair()));
        EXPECT_EQ (outGain.getValue(), outGainBefore);
        EXPECT_EQ (c.getUndoText(), undoTextBefore) << "nothing recorded";
        EXPECT_TRUE (manager (p).customSettingsRefused) << "the user is told";
    }

    expectCarriedWhole (p, firstPair());
}

TEST_F (CustomSettingsBoundTest, AStateThatWouldOverfillTheLiveSettingsChangesNothing)
{
    SarnivoTemplateAudioProcessor p;
    auto& c = p.paramController;
    give (p, firstPair());

    auto element = partialState (secondPair());
    element->setAttribute ("outGainParam", "5.0");
    element->setAttribute ("_preset_name", "Too Much");
    const auto undoTextBefore = c.getUndoText();

    EXPECT_EQ (c.applyStateXml (*element, false), -1);
    EXPECT_TRUE (holds (p, firstPair()));
    EXPECT_EQ (manager (p).getParameter (outGainParam).getText(), "0.0");
    EXPECT_EQ (c.getUndoText(), undoTextBefore);
    EXPECT_EQ (c.findFreeUserPresetSlot(), 22) << "no preset made";

    expectCarriedWhole (p, firstPair());
}
} // namespace
