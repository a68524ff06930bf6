/*
 * Copies a processor's state as one line of XML text and pastes texts back, checking which
 * parameters, custom settings, preset slots and undo steps a paste touches. Many tests take a
 * snapshot, apply a text, carry the permitted changes into the snapshot and compare it whole, so a
 * side effect on anything in it shows up. Later ones fill the state with large custom settings and
 * send it through the host's state block, the clipboard text and the settings file. Where a test
 * replaces or deletes that file, it then releases the shared settings document, so that the next
 * access starts from the file as it stands.
 */
#include "core/FreshSettingsTest.h"
#include "core/SafeXml.h"
#include "core/PluginFactory.h"
#include "core/ProductParameters.h"
#include "core/SarnivoAudioProcessor.h"
#include "ui/frame/ClipboardState.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Everything a paste may touch: values, custom settings, the preset slots and the history. */
struct Snapshot
{
    std::vector<double> values;
    CustomSettings custom;
    std::vector<std::pair<juce::String, bool>> slots;
    // The end of the undo history. It moves when a step is recorded, so comparing it shows whether
    // a paste that changed nothing also left undo alone.
    int historyEnd = 0;

    bool operator== (const Snapshot& other) const
    {
        return values == other.values && custom == other.custom && slots == other.slots && historyEnd == other.historyEnd;
    }
};

class ClipboardStateTest : public FreshSettingsTest
{
protected:
    // The reference is taken out of the processor just created, so it is valid only as long as
    // owned is. A processor of another type would make the cast throw and fail the test here.
    ClipboardStateTest()
        : owned (createFerrowinProcessor()),
          controller (dynamic_cast<SarnivoAudioProcessor&> (*owned).paramController)
    {
    }

    ParamManager& manager() { return controller.getParamManager(); }
    Parameter& parameter (int index) { return manager().getParameter (index); }

    Snapshot snapshot()
    {
        // Held for the whole copy, so values, settings, slots and history belong to the same
        // moment.
        const RecursiveMutex::ScopedLock sl (controller.getLock());
        Snapshot s;

        for (int i = 0; i < manager().getParameterCount(); ++i)
            s.values.push_back (parameter (i).getValue());

        s.custom = manager().customSettings;

        for (const auto& slot : manager().slots)
            s.slots.emplace_back (slot.name, slot.used);

        s.historyEnd = controller.getUndoHistory().getEnd();
        return s;
    }

    /** Values that lie between two of their texts, as a knob drag leaves them. */
    void setUnroundedValues()
    {
        // A copy carries the texts, which are rounded. Values like these differ from what their
        // own text reads back as, so they reveal a paste that writes a value whose text already
        // matches.
        controller.setNormalisedValue (ProductParams::lowBandGainParam, 0.61803f);
        controller.setNormalisedValue (ProductParams::midBandFreqParam, 0.31415f);
        controller.setNormalisedValue (ProductParams::tiltValueParam, 0.27182f);
        controller.setNormalisedValue (ProductParams::eqModelParam, 0.5f);
    }

    // Saves presets until no free slot is reported and returns how many were made. Callers compare
    // that with the number of user slots.
    int fillUserSlots()
    {
        int made = 0;

        for (int slot = controller.findFreeUserPresetSlot(); slot >= 0; slot = controller.findFreeUserPresetSlot())
        {
            // A refused save leaves its slot free, so the search would return the same slot again
            // and the loop would not end.
            if (! controller.saveAsUserPreset (slot, "Stored " + juce::String (made)))
                break;

            ++made;
        }

        return made;
    }

    // Declared before controller because members are initialised in this order and the reference
    // is taken from it.
    std::unique_ptr<juce::AudioProcessor> owned;
    ParamController& controller;
};

juce::String lowGain (const juce::String& value)
{
    // The value goes in as it is, without escaping, so a caller must not pass quotes or markup by
    // accident.
    return "<Ferrowin lowBandGainParam=\"" + value + "\"/>";
}
} // namespace

//==============================================================================
TEST_F (ClipboardStateTest, CopyIsOneLineStateElementWithoutDeclaration)
{
    setUnroundedValues();
    const auto text = ClipboardState::makeStateText (controller);

    EXPECT_TRUE (text.startsWith ("<Ferrowin ")) << text;
    EXPECT_TRUE (text.endsWith ("/>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("<?xml"));
    EXPECT_FALSE (text.contains ("_preset_name"));
    // The attribute holds the text the parameter shows, not its unrounded number.
    EXPECT_TRUE (text.contains ("lowBandGainParam=\"" + parameter (ProductParams::lowBandGainParam).getText() + "\""));
}

TEST_F (ClipboardStateTest, PastingTheCopyChangesNothingAndRecordsNoStep)
{
    setUnroundedValues();
    const auto before = snapshot();
    const auto result = ClipboardState::applyPastedState (controller, ClipboardState::makeStateText (controller));

    // Recognised and applied are separate answers: the text is a valid state, but there was
    // nothing in it to change. The snapshot compares exact values, so even rounding 0.61803 to its
    // text would fail here.
    EXPECT_TRUE (result.recognised);
    EXPECT_FALSE (result.applied);
    EXPECT_EQ (result.presetSlot, -1);
    EXPECT_TRUE (snapshot() == before);
}

TEST_F (ClipboardStateTest, CopyFromOneStatePastesIntoAnotherExactly)
{
    setUnroundedValues();
    const auto copied = ClipboardState::makeStateText (controller);
    juce::StringArray texts;

    for (int i = 0; i < manager().getParameterCount(); ++i)
        texts.add (parameter (i).getText());

    controller.revertPreset();
    // Makes sure the revert really moved the gain; otherwise the paste would have nothing to
    // restore and the test would prove nothing.
    ASSERT_NE (parameter (ProductParams::lowBandGainParam).getText(), texts[ProductParams::lowBandGainParam]);

    // Blanks and line breaks around the element are accepted, as text selected in a message often
    // brings them along.
    const auto result = ClipboardState::applyPastedState (controller, "\n  " + copied + "\n");
    EXPECT_TRUE (result.applied);

    // Texts are compared because the copy carries no more than these; the unrounded values need
    // not come back.
    for (int i = 0; i < manager().getParameterCount(); ++i)
        EXPECT_EQ (parameter (i).getText(), texts[i]) << parameter (i).getId();

    // One step: undo gives back the reverted state.
    EXPECT_TRUE (controller.undo());
    EXPECT_NE (parameter (ProductParams::lowBandGainParam).getText(), texts[ProductParams::lowBandGainParam]);
}

TEST_F (ClipboardStateTest, OnlyTheNamedParametersChange)
{
    auto expected = snapshot();
    const auto result = ClipboardState::applyPastedState (controller, "<Ferrowin midBandShapeParam=\"Narrow Bell\" hpFreqParam=\"42\"/>");

    ASSERT_TRUE (result.applied);
    EXPECT_EQ (parameter (ProductParams::midBandShapeParam).getText(), "Narrow Bell");
    EXPECT_EQ (parameter (ProductParams::hpFreqParam).getValue(), 42.0);

    auto after = snapshot();
    // The two named values and the history end are taken over from the result, so the comparison
    // that follows covers everything else in the snapshot.
    expected.values[ProductParams::midBandShapeParam] = after.values[ProductParams::midBandShapeParam];
    expected.values[ProductParams::hpFreqParam] = after.values[ProductParams::hpFreqParam];
    expected.historyEnd = after.historyEnd;
    EXPECT_TRUE (after == expected);
}

TEST_F (ClipboardStateTest, HostileTextsChangeNothingOrOnlyWhatIsValid)
{
    const auto gain = ProductParams::lowBandGainParam;
    const auto hp = ProductParams::hpFreqParam;
    const double gainMax = parameter (gain).getMaximum();
    const double hpMin = parameter (hp).getMinimum();

    // Both long texts are well-formed and name a valid gain, so their length is the one reason to
    // refuse them. In the second the padding alone is 64 KiB, and the markup around it takes it
    // over.
    juce::String huge = "<Ferrowin lowBandGainParam=\"4.5\" pad=\"";
    huge << juce::String::repeatedString ("x", 1024 * 1024) << "\"/>";
    juce::String justOver = "<Ferrowin lowBandGainParam=\"4.5\" pad=\"";
    justOver << juce::String::repeatedString ("x", 64 * 1024) << "\"/>";

    struct Case
    {
        const char* what;
        juce::String text;
        // Expected value by parameter index. Empty means that the paste must leave the whole
        // snapshot as it was.
        std::map<int, double> changes;
    };

    // A number outside the range is brought to its nearest end, so 99 gives the maximum and -1e300
    // the minimum, but nan, inf and 1e999, which is too large for a double, are dropped. A bad
    // attribute does not spoil a good one beside it. The byte counts are exact: the state takes 34
    // bytes, so 35 includes the single byte after it, and 41 covers the whole element with its two
    // odd bytes.
    const Case cases[] = {
        { "empty", "", {} },
        { "unrelated text", "Hello, this is not a state", {} },
        { "JSON", "{\"lowBandGainParam\": 4.5}", {} },
        { "another root", "<Sarnivo lowBandGainParam=\"4.5\"/>", {} },
        { "root in another case", "<ferrowin lowBandGainParam=\"4.5\"/>", {} },
        { "state inside another element", "<x><Ferrowin lowBandGainParam=\"4.5\"/></x>", {} },
        { "document type", "<!DOCTYPE Ferrowin [<!ENTITY e \"4.5\">]><Ferrowin lowBandGainParam=\"&e;\"/>", {} },
        { "entity", "<!ENTITY e \"4.5\"><Ferrowin lowBandGainParam=\"4.5\"/>", {} },
        { "1 MiB", huge, {} },
        { "just over 64 KiB", justOver, {} },
        { "not closed", "<Ferrowin lowBandGainParam=\"4.5\"", {} },
        { "NaN", lowGain ("nan"), {} },
        { "infinity", lowGain ("inf"), {} },
        { "overflow", lowGain ("1e999"), {} },
        { "no number", lowGain ("loud"), {} },
        { "above the range", lowGain ("99"), { { gain, gainMax } } },
        { "below the range", "<Ferrowin hpFreqParam=\"-1e300\"/>", { { hp, hpMin } } },
        { "unknown attributes", "<Ferrowin volume=\"11\" _Partial_=\"0\" lowBandGainParam=\"4.5\"/>", { { gain, 4.5 } } },
        { "exact numbers in a child", "<Ferrowin><logical lowBandGainParam=\"4.5\"/></Ferrowin>", {} },
        { "one bad, one good", "<Ferrowin lowBandGainParam=\"nan\" hpFreqParam=\"42\"/>", { { hp, 42.0 } } },
        { "non-ASCII value", lowGain (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9"))), {} },
        // A clipboard's bytes become a string as they are; a cut-off sequence must not be walked past.
        { "cut-off UTF-8 sequence", SafeXml::textOfBytes ("\xea\xe2", 2), {} },
        { "cut-off sequence after the state", SafeXml::textOfBytes ("<Ferrowin lowBandGainParam=\"4.5\"/>\xf0", 35),
          { { gain, 4.5 } } },
        { "malformed bytes in another value", SafeXml::textOfBytes ("<Ferrowin x=\"\xea\xe2\" lowBandGainParam=\"4.5\"/>", 41),
          { { gain, 4.5 } } },
    };

    for (const auto& c : cases)
    {
        // Puts the parameters back first, so a value accepted in one case cannot pass for the
        // result of the next.
        controller.revertPreset();
        auto expected = snapshot();
        const auto result = ClipboardState::applyPastedState (controller, c.text);
        auto after = snapshot();

        for (const auto& [index, value] : c.changes)
        {
            EXPECT_EQ (after.values[(size_t) index], value) << c.what;
            expected.values[(size_t) index] = value;
        }

        if (c.changes.empty())
        {
            EXPECT_FALSE (result.applied) << c.what;
        }
        else
        {
            // An accepted paste records undo steps, so the new history end is taken over. In the
            // cases without changes it stays in the comparison and must not have moved.
            expected.historyEnd = after.historyEnd;
        }

        EXPECT_TRUE (after == expected) << c.what;
        EXPECT_EQ (result.presetSlot, -1) << c.what;
    }
}

TEST_F (ClipboardStateTest, APresetNameMakesAUserPresetOnlyWhenValidNewAndRoomLeft)
{
    const auto factoryName = controller.getPresetName (1);

    struct Case
    {
        const char* what;
        juce::String name;
        bool makesPreset;
    };

    // The order counts: the last case repeats the first one's name and expects it to be taken by
    // then. A name of 32 characters is accepted and one of 40 is not.
    const Case cases[] = {
        { "a new valid name", "Shared Vocal (2)", true },
        { "32 characters", juce::String::repeatedString ("a", 32), true },
        { "40 characters", juce::String::repeatedString ("b", 40), false },
        { "non-ASCII", juce::String (juce::CharPointer_UTF8 ("Voc\xc3\xa4l")), false },
        { "a character outside the set", "Vocal/Bright", false },
        { "blanks only", "   ", false },
        { "a factory preset's name", factoryName, false },
        { "the name pasted before", "Shared Vocal (2)", false },
    };

    for (const auto& c : cases)
    {
        const auto before = snapshot();
        const auto text = "<Ferrowin _preset_name=\"" + c.name + "\" lowBandGainParam=\"-2.5\"/>";
        const auto result = ClipboardState::applyPastedState (controller, text);
        const auto after = snapshot();

        // Checked for the refused names too: a name that makes no preset does not hold back the
        // values pasted with it.
        EXPECT_EQ (parameter (ProductParams::lowBandGainParam).getValue(), -2.5) << c.what;
        EXPECT_EQ (result.presetSlot >= 0, c.makesPreset) << c.what;

        // No preset is lost or renamed; a new one only takes a slot that was free.
        for (size_t slot = 0; slot < before.slots.size(); ++slot)
        {
            // With no preset made the slot is -1 and matches none, so every user slot must be
            // unchanged. Otherwise the one that matches must lie in the user range, have been free
            // before, and now carry the name.
            if ((int) slot == result.presetSlot)
            {
                EXPECT_GE ((int) slot, manager().factoryCount) << c.what;
                EXPECT_FALSE (before.slots[slot].second) << c.what;
                EXPECT_EQ (after.slots[slot], std::make_pair (c.name, true)) << c.what;
            }
            else if ((int) slot >= manager().factoryCount)
            {
                EXPECT_EQ (after.slots[slot], before.slots[slot]) << c.what << " slot " << (int) slot;
            }
            else
            {
                // A factory slot's in-use mark follows the selection, which a new preset moves.
                EXPECT_EQ (after.slots[slot].first, before.slots[slot].first) << c.what << " slot " << (int) slot;
            }
        }

        // Moves the gain away from the pasted -2.5, so the next case has to set it again.
        controller.setNormalisedValue (ProductParams::lowBandGainParam, 0.5f);
    }
}

TEST_F (ClipboardStateTest, WithEveryUserSlotTakenANamedPasteMakesNoPresetAndKeepsTheStoredOnes)
{
    // The later checks mean something only if no user slot is left, so the test stops here if a
    // save was refused early.
    ASSERT_EQ (fillUserSlots(), manager().userCount);
    const auto before = snapshot();
    const auto file = juce::File (controller.getSettingsFilePath()).loadFileAsString();

    const auto result = ClipboardState::applyPastedState (controller, "<Ferrowin _preset_name=\"One Too Many\" lowBandGainParam=\"3\"/>");

    EXPECT_TRUE (result.applied);
    EXPECT_EQ (result.presetSlot, -1);
    EXPECT_EQ (parameter (ProductParams::lowBandGainParam).getValue(), 3.0);
    EXPECT_EQ (snapshot().slots, before.slots);
    EXPECT_FALSE (juce::File (controller.getSettingsFilePath()).loadFileAsString().contains ("One Too Many"));
    // The same length, along with the missing name, serves as the sign that nothing was written
    // for the refused preset.
    EXPECT_EQ (juce::File (controller.getSettingsFilePath()).loadFileAsString().length(), file.length());
}

TEST_F (ClipboardStateTest, CustomModelKeysArePastedOtherTextIsNot)
{
    const auto keys = ProductParams::customModelKeys ("British");
    // Guards the first element, which is read on the next line.
    ASSERT_FALSE (keys.isEmpty());
    const auto key = keys[0];

    const auto result = ClipboardState::applyPastedState (controller, "<Ferrowin " + key + "=\"123\" CUSTOM_MODEL_Nowhere=\"1\"/>");

    EXPECT_TRUE (result.applied);
    const RecursiveMutex::ScopedLock sl (controller.getLock());
    EXPECT_EQ (manager().getCustomSetting (key), "123");
    // A prefix that looks right is not enough: a key that no model has is left out, while the
    // valid one beside it is stored.
    EXPECT_EQ (manager().customSettings.count ("CUSTOM_MODEL_Nowhere"), 0u);
}

/** What a user hears and sees of a state: every parameter's text and every custom setting. */
std::pair<juce::StringArray, CustomSettings> liveState (ParamController& controller)
{
    // Unlike a snapshot, this is compared between different processors, so it leaves out slots and
    // history and uses texts, which survive saving where an unrounded value might not.
    const RecursiveMutex::ScopedLock sl (controller.getLock());
    auto& m = controller.getParamManager();
    juce::StringArray texts;

    for (int i = 0; i < m.getParameterCount(); ++i)
        texts.add (m.getParameter (i).getText());

    return { texts, m.customSettings };
}

TEST_F (ClipboardStateTest, LargeCustomPastesLeaveEverySaveReadableOrAreRefused)
{
    struct Case
    {
        const char* fill;
        int length;
        bool someFit;
    };

    // The writer escapes ">" to four bytes and a line break to five.
    const Case cases[] = {
        { ">", 60000, false },
        { "\n", 60000, false },
        { "x", 60000, false },
        { ">", 4096, true },
        { "y", 3000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fill).quoted() + " x " + juce::String (c.length));
        // Deleted and then released, so each case begins without presets or settings left by the
        // one before.
        juce::File (controller.getSettingsFilePath()).deleteFile();
        releaseProductSettingsDocument();

        const auto source = createFerrowinProcessor();
        auto& edited = dynamic_cast<SarnivoAudioProcessor&> (*source).paramController;
        // Two values off their defaults, so the restored and pasted states differ from those of a
        // fresh processor.
        edited.setNormalisedValue (ProductParams::lowBandGainParam, 0.8f);
        edited.setNormalisedValue (ProductParams::outGainParam, 0.3f);

        // Keys of the models not in use, so no model changes under the test.
        juce::StringArray keys;
        const auto& model = edited.getParamManager().getParameter (ProductParams::eqModelParam);

        for (int v = 0; v < 5; ++v)
            if (model.valueToText (v) != model.getText())
                keys.addArray (ProductParams::customModelKeys (model.valueToText (v)));

        int pasted = 0;

        for (int i = 0; i < 20; ++i)
        {
            const auto before = liveState (edited);
            const auto result = ClipboardState::applyPastedState (
                edited, "<Ferrowin " + keys[i] + "=\"" + juce::String::repeatedString (c.fill, c.length) + "\"/>");

            // A paste is taken or refused as a whole. After a refusal the state must equal the one
            // before, and the result must name the size as the reason.
            if (result.applied)
                ++pasted;
            else
                EXPECT_TRUE (result.tooLarge && liveState (edited) == before) << "paste " << i;
        }

        EXPECT_EQ (pasted > 0, c.someFit);
        // Whatever the twenty pastes left behind is what each of the three ways out below has to
        // reproduce.
        const auto expected = liveState (edited);

        // Saved by the host and restored.
        juce::MemoryBlock block;
        source->getStateInformation (block);
        const auto restored = createFerrowinProcessor();
        restored->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (liveState (dynamic_cast<SarnivoAudioProcessor&> (*restored).paramController) == expected) << "restore";

        // Copied and pasted.
        const auto copied = ClipboardState::makeStateText (edited);
        // A fresh processor, so the values must come from the pasted text and not from the one
        // that was copied.
        const auto target = createFerrowinProcessor();
        auto& pastedInto = dynamic_cast<SarnivoAudioProcessor&> (*target).paramController;
        EXPECT_TRUE (ClipboardState::applyPastedState (pastedInto, copied).applied);
        EXPECT_TRUE (liveState (pastedInto) == expected) << "paste of the copy, " << copied.getNumBytesAsUTF8() << " bytes";

        // Five user presets, then a new session.
        for (int n = 0; n < 5; ++n)
            EXPECT_TRUE (edited.saveAsUserPreset (edited.findFreeUserPresetSlot(), "Large " + juce::String (n)));

        // Makes the next processor read the presets back from the file instead of from memory.
        releaseProductSettingsDocument();
        const auto next = createFerrowinProcessor();
        auto& session = dynamic_cast<SarnivoAudioProcessor&> (*next).paramController;
        const RecursiveMutex::ScopedLock sl (session.getLock());
        auto& m = session.getParamManager();

        for (int n = 0; n < 5; ++n)
        {
            // User slots follow the factory ones, and the saves took the first free slot each
            // time, so preset n is at factoryCount + n.
            const auto& slot = m.slots[(size_t) (m.factoryCount + n)];
            EXPECT_TRUE (slot.used && slot.name == "Large " + juce::String (n)) << "preset " << n;
            EXPECT_TRUE (slot.customSettings == expected.second) << "preset " << n;
        }
    }
}

TEST_F (ClipboardStateTest, TwentyUserPresetsCarryingAllTheCustomSettingsAStateMayFitTheSettingsFile)
{
    // Every key of the models not in use, each value as long as the bound lets them all be.
    const auto& model = parameter (ProductParams::eqModelParam);
    juce::String text ("<Ferrowin");

    for (int v = 0; v < 5; ++v)
        if (model.valueToText (v) != model.getText())
            for (const auto& key : ProductParams::customModelKeys (model.valueToText (v)))
                text << " " << key << "=\"" << juce::String::repeatedString ("&amp;", 70) << "\"";

    text << "/>";
    ASSERT_TRUE (ClipboardState::applyPastedState (controller, text).applied);
    const auto custom = manager().customSettings;
    // Shows that the settings are close to the limit: 200 more "&" in one value, 1000 bytes when
    // written, no longer fit. Without this the file check below could pass with settings that are
    // far too small.
    ASSERT_FALSE (customSettingsFit (custom, { { custom.begin()->first, custom.begin()->second + juce::String::repeatedString ("&", 200) } }))
        << "at the bound";

    for (int n = 0; n < manager().userCount; ++n)
        ASSERT_TRUE (controller.saveAsUserPreset (controller.findFreeUserPresetSlot(), "Full " + juce::String (n))) << n;

    // Even with every user slot full of the largest settings, 64 KiB of the largest readable
    // document stay free.
    EXPECT_LE ((size_t) juce::File (controller.getSettingsFilePath()).getSize(), SafeXml::maxDocumentBytes - 64 * 1024)
        << "room left for the other settings";

    releaseProductSettingsDocument();
    const auto next = createFerrowinProcessor();
    auto& session = dynamic_cast<SarnivoAudioProcessor&> (*next).paramController;
    const RecursiveMutex::ScopedLock sl (session.getLock());
    auto& m = session.getParamManager();

    for (int n = 0; n < m.userCount; ++n)
        EXPECT_TRUE (m.slots[(size_t) (m.factoryCount + n)].customSettings == custom) << n;
}

TEST_F (ClipboardStateTest, AStoredPresetWithMoreCustomSettingsThanAStateMayCarryGivesItsValuesOnly)
{
    // As an earlier build could store it: a file its reader takes, whose preset would not copy.
    const juce::File file (controller.getSettingsFilePath());
    // The ">" stand unescaped, which XML permits in an attribute, so the file holds 300000 bytes
    // of value; written by the program they would take four times that.
    ASSERT_TRUE (file.replaceWithText ("<Sarnivo><presets><preset _No_=\"1000\" _Name_=\"Stored\" lowBandGainParam=\"-4.5\""
                                       " CUSTOM_MODEL_Soviet_NAME=\"" + juce::String::repeatedString (">", 300000) + "\"/></presets></Sarnivo>"));
    releaseProductSettingsDocument();

    const auto next = createFerrowinProcessor();
    auto& session = dynamic_cast<SarnivoAudioProcessor&> (*next).paramController;
    // The stored preset is expected in the first user slot, and the name check below confirms it
    // before the values are looked at.
    const int slot = session.getParamManager().factoryCount;
    session.selectPreset (slot);
    ASSERT_EQ (session.getPresetName (slot), "Stored");
    EXPECT_EQ (session.getParamManager().getParameter (ProductParams::lowBandGainParam).getText(), "-4.5");
    // The oversized settings are dropped as a whole, not cut down, while the gain stored with them
    // is kept.
    EXPECT_TRUE (session.getParamManager().customSettings.empty());

    const auto target = createFerrowinProcessor();
    auto& pastedInto = dynamic_cast<SarnivoAudioProcessor&> (*target).paramController;
    // With the settings gone the state is small enough to copy, and the receiving processor ends
    // up with the same one.
    EXPECT_TRUE (ClipboardState::applyPastedState (pastedInto, ClipboardState::makeStateText (session)).applied);
    EXPECT_TRUE (liveState (pastedInto) == liveState (session));
}

TEST_F (ClipboardStateTest, APresetSaveThatWouldOutgrowTheSettingsFileIsRefusedAndTheFileKept)
{
    // A file its reader still takes, with little room left.
    const juce::File file (controller.getSettingsFilePath());
    // The markup around the padding takes 35 bytes, so 965 remain below the limit, too few for a
    // preset.
    const auto text = "<Sarnivo><notes text=\"" + juce::String::repeatedString ("n", (int) SafeXml::maxDocumentBytes - 1000) + "\"/></Sarnivo>";
    ASSERT_TRUE (file.replaceWithText (text));
    releaseProductSettingsDocument();

    const int slot = controller.findFreeUserPresetSlot();
    // The slot is used as an index further down, so the test ends here if none is free.
    ASSERT_GE (slot, 0);
    controller.setNormalisedValue (ProductParams::lowBandGainParam, 0.8f);

    EXPECT_FALSE (controller.saveAsUserPreset (slot, "Too Much"));
    EXPECT_EQ (manager().storeFault, SettingsFileFault::tooLarge);
    // Compared in full: a refused save must leave the old content in place, not a shortened or
    // half-written file.
    EXPECT_EQ (file.loadFileAsString(), text);
    // Memory has to agree with the file, so the slot is still free and does not carry the refused
    // name.
    EXPECT_FALSE (manager().slots[(size_t) slot].used);
    EXPECT_NE (controller.getPresetName (slot), "Too Much");

    // Overwriting a factory preset writes to the same file and has to be refused in the same way.
    EXPECT_FALSE (controller.overwriteFactoryPreset());
    EXPECT_EQ (file.loadFileAsString(), text);
}

TEST (ClipboardShortcutText, NamesTheCommandKeyOfThisPlatform)
{
    // The framework's own description of the command modifier tells which key the platform has.
    const auto description = juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0).getTextDescription();
    const juce::String key = description.startsWithIgnoreCase ("ctrl") ? "Ctrl" : "Cmd";

    // The shortcut is given in lower case and shown as a capital.
    EXPECT_EQ (ClipboardState::commandShortcutText ('c'), key + "+C");
    EXPECT_EQ (ClipboardState::copyMenuText(), "Copy State (" + key + "+C)");
    EXPECT_EQ (ClipboardState::pasteMenuText(), "Paste State (" + key + "+V)");
   #if JUCE_LINUX || JUCE_WINDOWS
    // The expected key was derived from the framework's text, so on these two platforms it is also
    // checked against the known name.
    EXPECT_EQ (key, "Ctrl");
   #endif
}
