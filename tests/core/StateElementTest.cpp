/*
 * Tests how the controller writes its state into one XML element and applies such elements back,
 * as plain values, as a new user preset or as a preview. An element holds display texts under
 * parameter ids, custom settings, and the control names _Partial_ and _preset_name. applyPresetXml
 * takes the values, while applyStateXml also stores a preset if the name is usable and returns its
 * slot or -1. PreviewSession brackets such calls: open comes first, then apply or cancel.
 */
#include "PresetControllerFixture.h"
#include "core/PresetNameRule.h"
#include "core/PreviewSession.h"

namespace
{
using namespace ProductParams;

class StateElementTest : public PresetControllerFixture
{
protected:
    std::unique_ptr<juce::XmlElement> stateElement()
    {
        auto element = std::make_unique<juce::XmlElement> ("Ferrowin");
        controller->writeCurrentValuesToXml (*element);
        return element;
    }

    // A text that fails to parse is reported with its source, but the null pointer is still
    // returned. Callers dereference it at once, so the literals passed in must be well formed.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        auto element = SafeXml::parse (text);
        EXPECT_NE (element, nullptr) << text;
        return element;
    }

    std::vector<double> allValues()
    {
        std::vector<double> values;

        for (int i = 0; i < parameterCount; ++i)
            values.push_back (value (i));

        return values;
    }
};

TEST_F (StateElementTest, TheStateElementNamesEveryParameterInOrderAndAppliesBackUnchanged)
{
    manager().customSettings["CUSTOM_MODEL_Soviet_NAME"] = "Rocket";
    auto element = stateElement();

    EXPECT_EQ (element->getNumChildElements(), 0);
    // Stops the test on a wrong count, because the loop below finds each parameter's attribute by
    // position.
    ASSERT_EQ (element->getNumAttributes(), parameterCount + 1);

    for (int i = 0; i < parameterCount; ++i)
    {
        EXPECT_EQ (element->getAttributeName (i), p (i).getId());
        EXPECT_EQ (element->getAttributeValue (i), p (i).getText());
    }

    EXPECT_EQ (element->getAttributeName (parameterCount), "CUSTOM_MODEL_Soviet_NAME");
    EXPECT_TRUE (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                     .startsWith ("<Ferrowin lowBandGainParam=\"0.0\" lowBandFreqParam=\"85\" "));

    const auto before = allValues();
    // The element names every parameter, so even with true there is nothing to reset. One undo
    // step is recorded although no value changes.
    controller->applyPresetXml (*element, true);
    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_Soviet_NAME"), "Rocket");
    EXPECT_EQ (undoable(), 1);
    EXPECT_EQ (controller->getUndoText(), "Restore \"Default\" preset values");
}

TEST_F (StateElementTest, UnnamedParametersKeepTheirValuesOrTakeTheirResetValues)
{
    edit (midBandFreqParam, 3000.0);
    edit (outGainParam, 4.0);
    edit (displayScaleParam, 2.0);
    const double midFreq = value (midBandFreqParam);
    const double outGain = value (outGainParam);

    // A partial element changes only what it names, whatever resetUnlisted says.
    for (bool resetUnlisted : { false, true })
    {
        // The second pass is the telling one: with true, an element without _Partial_ would reset
        // both edited parameters.
        controller->applyPresetXml (*parse ("<Ferrowin _Partial_=\"yes\" lowBandGainParam=\"-3.5\"/>"), resetUnlisted);
        EXPECT_NEAR (value (lowBandGainParam), -3.5, 1e-9);
        EXPECT_EQ (value (midBandFreqParam), midFreq);
        EXPECT_EQ (value (outGainParam), outGain);
    }

    // A complete element leaves the others alone...
    controller->applyPresetXml (*parse ("<Ferrowin lowBandGainParam=\"1.0\"/>"), false);
    EXPECT_EQ (value (lowBandGainParam), 1.0);
    EXPECT_EQ (value (midBandFreqParam), midFreq);

    // ...or resets them; the display scale is set like any other parameter.
    controller->applyPresetXml (*parse ("<Ferrowin lowBandGainParam=\"2.0\"/>"), true);
    EXPECT_EQ (value (lowBandGainParam), 2.0);

    for (int i = 0; i < parameterCount; ++i)
    {
        if (i == lowBandGainParam)
            continue;

        EXPECT_EQ (value (i), p (i).getResetValue()) << p (i).getId();
    }

    // Applying values selects nothing: slot 0 stays current and merely shows as modified.
    EXPECT_TRUE (controller->isPresetModified());
    EXPECT_EQ (current(), 0);
}

TEST_F (StateElementTest, CustomSettingsAreReplacedByACompleteElementAndMergedByAPartialOne)
{
    manager().customSettings["CUSTOM_MODEL_German_NAME"] = "Old";
    manager().customSettings["CUSTOM_MODEL_Soviet_NAME"] = "Kept";

    controller->applyPresetXml (*parse ("<Ferrowin _Partial_=\"1\" CUSTOM_MODEL_German_NAME=\"New\" Unknown=\"x\"/>"), false);
    // A size of 2 also shows that the attribute Unknown was not stored as a custom setting.
    EXPECT_EQ (manager().customSettings.size(), 2u);
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_German_NAME"), "New");
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_Soviet_NAME"), "Kept");

    // The flag is false and the unnamed setting goes all the same: for custom settings the missing
    // _Partial_ decides, not resetUnlisted.
    controller->applyPresetXml (*parse ("<Ferrowin CUSTOM_MODEL_German_NAME=\"Only\"/>"), false);
    EXPECT_EQ (manager().customSettings.size(), 1u);
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_German_NAME"), "Only");

    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (manager().getCustomSetting ("CUSTOM_MODEL_Soviet_NAME"), "Kept");
}

TEST_F (StateElementTest, APresetNameMakesANewUserPresetOfTheAppliedState)
{
    controller->selectPreset (7);
    const auto before = allValues();

    const int slot = controller->applyStateXml (*parse ("<Ferrowin _preset_name=\"Shared (v2) +3,-1\" outGainParam=\"2.5\" _Partial_=\"1\"/>"), false);
    ASSERT_EQ (slot, 22);
    EXPECT_EQ (current(), 22);
    EXPECT_EQ (controller->getPresetName (22), "Shared (v2) +3,-1");
    EXPECT_TRUE (manager().slots[22].used);
    EXPECT_EQ (value (outGainParam), 2.5);
    EXPECT_FALSE (controller->isPresetModified());
    // The entry belongs to the document readBack returns, a temporary that lives until the end of
    // this statement, so it is read in the same expression.
    EXPECT_EQ (entries (*readBack())[0]->getStringAttribute ("outGainParam"), "2.5");

    // The preset that was current is left unmodified; undo goes back to it, then to its values.
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (current(), 7);
    EXPECT_FALSE (controller->isPresetModified());
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (allValues(), before);
    // Undo takes back the selection and the values, not the store: the new preset keeps its slot
    // and name.
    EXPECT_EQ (controller->getPresetName (22), "Shared (v2) +3,-1");
}

TEST_F (StateElementTest, APresetNameThatCannotBeUsedMakesNoPresetButTheValuesApply)
{
    const char* refused[] = { "Bad/Name", "<b>", "Caf\xc3\xa9", "", "   ", "Mojo",
                              "A name that is thirty-three chars" };

    for (const char* name : refused)
    {
        auto element = parse ("<Ferrowin outGainParam=\"1.5\"/>");
        // Set through the element instead of typed into the XML text, where a name with angle
        // brackets would need escaping.
        element->setAttribute ("_preset_name", juce::String::fromUTF8 (name));
        // Moves the gain away from 1.5 again, so each pass proves that its own element was
        // applied.
        edit (outGainParam, 0.0);

        EXPECT_EQ (controller->applyStateXml (*element, false), -1) << name;
        EXPECT_EQ (value (outGainParam), 1.5);
    }

    EXPECT_EQ (current(), 0);
    EXPECT_FALSE (settingsFile().exists());

    // Every user slot in use: nothing is written, the values still apply.
    writeEntries ({ 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,
                    1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019 });
    // The twenty entries 1000 to 1019 fill slots 22 to 41. The name Fine is acceptable in itself,
    // so the -1 below comes from the lack of a slot.
    const auto full = settingsFile().loadFileAsString();
    EXPECT_EQ (controller->applyStateXml (*parse ("<Ferrowin _preset_name=\"Fine\" outGainParam=\"-1.5\"/>"), false), -1);
    EXPECT_EQ (value (outGainParam), -1.5);
    EXPECT_EQ (current(), 0);
    EXPECT_EQ (settingsFile().loadFileAsString(), full);
}

// accepted gives the name back, or an empty string if it is refused; cleaned instead alters a name
// until it fits. Both fold runs of spaces.
TEST_F (StateElementTest, PresetNameRule)
{
    for (const char* good : { "My Preset 1", "(A+B)-C, 2" })
        EXPECT_EQ (PresetNameRule::accepted (good), good) << good;

    EXPECT_EQ (PresetNameRule::accepted (juce::String::repeatedString ("x", 32)), juce::String::repeatedString ("x", 32));
    EXPECT_EQ (PresetNameRule::accepted (juce::String::repeatedString ("x", 33)), juce::String());

    for (const char* bad : { "a.b", "a_b", "a\"b", "a&b", "a<b", "line\nbreak" })
        EXPECT_EQ (PresetNameRule::accepted (bad), juce::String()) << bad;

    // A name given is kept as the settings reader reads it back: every name kept reads as itself.
    const auto x31 = juce::String::repeatedString ("x", 31);
    // Length counts after folding: A, forty spaces and B are 42 characters given but 3 kept, while
    // 31 x, three spaces and y still make 33. A tab is refused, not folded.
    const std::pair<juce::String, juce::String> given[] = {
        { "  My  Vocal ", "My Vocal" },
        { "A" + juce::String::repeatedString (" ", 40) + "B", "A B" },
        { x31 + " y", {} },          // 33 characters
        { x31 + "   y", {} },        // 33 once folded
        { x31 + "y", x31 + "y" },
        { "a\tb", {} },
        { "a&b", {} },
        { "   ", {} },
    };

    for (const auto& [text, kept] : given)
    {
        EXPECT_EQ (PresetNameRule::accepted (text), kept) << "'" << text << "'";

        if (kept.isNotEmpty())
        {
            EXPECT_EQ (PresetNameRule::cleaned (kept), kept) << "'" << kept << "'";
        }
    }

    // Cut to 32 characters the text would end in a space; that goes too, which leaves 31.
    EXPECT_EQ (PresetNameRule::cleaned (x31 + " y"), x31);
    EXPECT_EQ (PresetNameRule::cleaned ("My  Vocal"), "My Vocal");
}

TEST_F (StateElementTest, AnAppliedPreviewIsOneUndoStepBackToTheStateBeforeIt)
{
    edit (lowBandGainParam, 1.0);
    const int steps = undoable();
    const auto before = allValues();

    {
        // The block ends the session's life before the history is checked, so its destructor must
        // not take back what apply has kept.
        PreviewSession preview (*controller);
        preview.open();
        EXPECT_FALSE (controller->isUndoEnabled());

        controller->applyPresetXml (*parse ("<Ferrowin _Partial_=\"1\" midBandGainParam=\"4.0\" hpBypassParam=\"Off\"/>"), false);
        // The second element replaces midBandGainParam and leaves the bypass from the first in
        // place. The one step recorded by apply has to cover both elements and the edit after
        // them.
        controller->applyPresetXml (*parse ("<Ferrowin _Partial_=\"1\" midBandGainParam=\"5.0\" hpFreqParam=\"60\"/>"), false);
        edit (highBandGainParam, -2.0); // edits meanwhile are not recorded either
        EXPECT_EQ (undoable(), steps);

        preview.apply();
        EXPECT_FALSE (preview.isOpen());
    }

    EXPECT_TRUE (controller->isUndoEnabled());
    EXPECT_EQ (undoable(), steps + 1);
    EXPECT_EQ (value (midBandGainParam), 5.0);
    const auto previewed = allValues();

    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (allValues(), before);
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (allValues(), previewed);
}

TEST_F (StateElementTest, ACancelledPreviewLeavesValuesAndHistoryAsTheyWere)
{
    edit (lowBandGainParam, 1.0);
    const auto text = controller->getUndoText();
    const int steps = undoable();
    const auto before = allValues();

    PreviewSession preview (*controller);
    preview.open();
    // With true this also resets lowBandGainParam from 1.0, so cancel has to restore more than the
    // parameter named here.
    controller->applyPresetXml (*parse ("<Ferrowin outGainParam=\"6.0\"/>"), true);
    preview.cancel();

    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (undoable(), steps);
    EXPECT_EQ (controller->getUndoText(), text);
    EXPECT_TRUE (controller->isUndoEnabled());

    // A session dropped while open is cancelled.
    {
        // The first session still exists but was closed by its cancel, so another can open on the
        // same controller. The closing brace destroys this one while it is open.
        PreviewSession dropped (*controller);
        dropped.open();
        controller->applyPresetXml (*parse ("<Ferrowin _Partial_=\"1\" outGainParam=\"6.0\"/>"), false);
    }

    EXPECT_EQ (allValues(), before);
    EXPECT_EQ (undoable(), steps);
    EXPECT_TRUE (controller->isUndoEnabled());
}
} // namespace
