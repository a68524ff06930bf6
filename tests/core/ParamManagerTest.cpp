/*
 * Exercises how ParamManager moves parameter state between the live parameters, the preset slots,
 * the A and B records and XML elements. The fixture builds a small manager of four parameters
 * whose flags differ, which shows which path respects which flag. A capture goes from the live
 * parameters into the current slot and the records, and applying a slot goes the other way.
 * Elements are read into and written from a slot, with the live value as a last resort for
 * unreadable text. Tests set fields such as currentSlot, linked and bActive directly to reach the
 * state they need.
 */
#include "core/BooleanParameter.h"
#include "core/DecibelParameter.h"
#include "core/FrequencyParameter.h"
#include "core/ParamManager.h"
#include "core/SafeXml.h"

#include <gtest/gtest.h>

namespace
{
// Positions in the manager's list and in each slot's vectors. The order must match the four
// numbers passed to record(), and count has to stay last because it gives the list its size.
enum
{
    gain,
    frequency,
    locked,
    hidden,
    count
};

class ParamManagerTest : public ::testing::Test
{
protected:
    ParamManagerTest()
        : manager (count, 2, 1)
    {
        // The part before the bar is the id, the part after it a short name that preset elements
        // may use instead.
        manager.setParameter (gain, std::make_unique<DecibelParameter> ("gainParam|g", "Gain", "dB", 1, "", Parameter::resetGroup, -18.0, 18.0, 0.0));
        manager.setParameter (frequency, std::make_unique<FrequencyParameter> ("freqParam", "Freq", "", 20.0, 20000.0, 1000.0));
        manager.setParameter (locked, std::make_unique<BooleanParameter> ("lockedParam", "", "", 0, "Off|On", Parameter::notSetByPresets, 0.0, 1.0, 0.0));
        manager.setParameter (hidden, std::make_unique<Parameter> ("hiddenParam", "", "", 0, "", Parameter::notSaved, 0.0, 10.0, 0.0));
        // Called once the four entries are filled, as completion stops at the first missing one.
        manager.completeList();
        manager.customKeys = { "CUSTOM_A", "CUSTOM_B" };
    }

    Parameter& p (int i) { return manager.getParameter (i); }

    // Builds a complete record. Defaults equal the values, so applying one shows in
    // getDefaultValue() too. No present marks are set: a complete record is applied without them,
    // while a partial one needs them.
    PresetSlot record (double g, double f, double l, double h)
    {
        PresetSlot slot (count);
        slot.values = { g, f, l, h };
        slot.defaults = { g, f, l, h };
        return slot;
    }

    // Callers dereference the result within one expression, which keeps the element alive for the
    // call, so the text must be well formed. EXPECT is used because ASSERT macros cannot leave a
    // function that returns a value.
    static std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        auto xml = SafeXml::parse (text);
        EXPECT_NE (xml, nullptr) << text;
        return xml;
    }

    ParamManager manager;
};

TEST_F (ParamManagerTest, ConstructionBuildsSlotsRecordsAndMarks)
{
    ParamManager product;
    EXPECT_EQ (product.getParameterCount(), 36);
    // 22 factory slots and 20 user slots, so 41 is the last index.
    EXPECT_EQ (product.slots.size(), 42u);
    EXPECT_EQ (product.referenceSlots.size(), 42u);
    EXPECT_EQ (product.slots[41].valueCount, 36);
    EXPECT_EQ (product.recordB.valueCount, 36);
    EXPECT_EQ (product.factoryCount, 22);
    EXPECT_EQ (product.userCount, 20);
    EXPECT_EQ (product.currentSlot, 0);
    EXPECT_TRUE (product.linked);
    EXPECT_TRUE (product.currentSlotChanged);
    EXPECT_FALSE (product.bActive || product.presetSelected || product.namesChanged);
}

TEST_F (ParamManagerTest, CaptureFollowsTheLinkedOrActiveRecord)
{
    p (gain).setValue (false, 3.0);
    manager.captureValues();
    EXPECT_TRUE (manager.slots[0].changed);
    EXPECT_TRUE (manager.recordA.changed);
    EXPECT_TRUE (manager.recordB.changed);
    EXPECT_EQ (manager.recordB.values[gain], 3.0);
    EXPECT_TRUE (manager.slots[0].present[hidden]);

    // Cleared by hand so that a mark seen later must come from the next capture.
    manager.slots[0].changed = manager.recordA.changed = manager.recordB.changed = false;
    manager.linked = false;
    manager.bActive = true;
    manager.customSettings["CUSTOM_A"] = "x";
    p (gain).setValue (false, 4.0);
    manager.captureValues();
    EXPECT_TRUE (manager.slots[0].changed);
    EXPECT_FALSE (manager.recordA.changed);
    EXPECT_TRUE (manager.recordB.changed);
    // A still holds the value of the linked capture, because after unlinking the capture wrote to
    // the active record B.
    EXPECT_EQ (manager.recordA.values[gain], 3.0);
    EXPECT_EQ (manager.recordB.customSettings.at ("CUSTOM_A"), "x");
    EXPECT_TRUE (manager.recordA.customSettings.empty());

    // Nothing new: no mark.
    manager.recordB.changed = false;
    manager.captureValues();
    EXPECT_FALSE (manager.recordB.changed);
}

TEST_F (ParamManagerTest, PresetsLeaveParametersFlaggedNotSetByPresets)
{
    p (locked).setValue (false, 1.0);
    const auto slot = record (6.0, 500.0, 0.0, 7.0);

    manager.applyPresetSlot (slot);
    EXPECT_EQ (p (gain).getValue(), 6.0);
    EXPECT_EQ (p (gain).getDefaultValue(), 6.0);
    EXPECT_EQ (p (hidden).getValue(), 7.0);
    EXPECT_EQ (p (locked).getValue(), 1.0);

    // applyValues writes the flagged parameter as well, value and default alike.
    manager.applyValues (slot);
    EXPECT_EQ (p (locked).getValue(), 0.0);
    EXPECT_EQ (p (locked).getDefaultValue(), 0.0);

    p (locked).setValue (false, 1.0);
    // The slot and its reference differ in every value, so the result tells which one was applied.
    // Restoring takes the reference and also sets the flagged parameter.
    manager.slots[0] = record (1.0, 100.0, 1.0, 1.0);
    manager.referenceSlots[0] = record (-3.0, 200.0, 0.0, 2.0);
    manager.restoreFactoryPreset();
    EXPECT_EQ (p (locked).getValue(), 0.0);
    EXPECT_EQ (p (gain).getValue(), -3.0);
}

TEST_F (ParamManagerTest, PartialRecordsChangeOnlyTheirPresentParametersAndMergeSettings)
{
    p (gain).setValue (false, 2.0);
    p (frequency).setValue (false, 300.0);
    manager.customSettings = { { "CUSTOM_A", "live" }, { "CUSTOM_B", "keep" } };

    // The record carries 5000 for the frequency, but without its present mark that number is
    // ignored and 300 stays.
    auto partial = record (-6.0, 5000.0, 1.0, 1.0);
    partial.partial = true;
    partial.present[gain] = true;
    partial.customSettings = { { "CUSTOM_A", "new" } };
    manager.applyPresetSlot (partial);

    EXPECT_EQ (p (gain).getValue(), -6.0);
    EXPECT_EQ (p (frequency).getValue(), 300.0);
    EXPECT_EQ (manager.customSettings, (CustomSettings { { "CUSTOM_A", "new" }, { "CUSTOM_B", "keep" } }));

    // A complete record replaces the settings as a whole, so CUSTOM_B vanishes and then reads as
    // an empty text.
    auto complete = record (0.0, 1000.0, 0.0, 0.0);
    complete.customSettings = { { "CUSTOM_A", "only" } };
    manager.applyPresetSlot (complete);
    EXPECT_EQ (manager.customSettings, (CustomSettings { { "CUSTOM_A", "only" } }));
    EXPECT_EQ (manager.getCustomSetting ("CUSTOM_A"), "only");
    EXPECT_EQ (manager.getCustomSetting ("CUSTOM_B"), "");
}

TEST_F (ParamManagerTest, RestoringTheCurrentSlotClearsTheMarksOfTheDefaultAndUserSlots)
{
    for (int slotIndex : { 0, 1, 2 })
    {
        manager.currentSlot = slotIndex;
        manager.referenceSlots[(size_t) slotIndex] = record (1.0, 100.0, 0.0, 0.0);
        manager.referenceSlots[(size_t) slotIndex].name = "Reference";
        // Set here so that restoring carries it over. Slots 0 and 2 still end with it cleared,
        // which shows that the clearing is a step of its own.
        manager.referenceSlots[(size_t) slotIndex].used = true;
        manager.slots[(size_t) slotIndex].name = "Edited";
        manager.namesChanged = false;

        manager.restoreFactoryPreset();
        const auto& slot = manager.slots[(size_t) slotIndex];
        EXPECT_EQ (slot.name, "Reference");
        EXPECT_TRUE (manager.namesChanged);

        // Slot 1 is a factory slot (below factoryCount 2): it keeps its marks.
        EXPECT_EQ (slot.used, slotIndex == 1) << slotIndex;
    }
}

TEST_F (ParamManagerTest, ComparesTheLiveStateWithTheInactiveRecordAndTheReference)
{
    // While linked, the capture fills both records from the live state, so the inactive one
    // matches.
    manager.captureValues();
    EXPECT_TRUE (manager.abStatesEqual());

    manager.customSettings["CUSTOM_A"] = "1";
    EXPECT_FALSE (manager.abStatesEqual());
    manager.customSettings.clear();

    manager.referenceSlots[0] = manager.slots[0];
    EXPECT_FALSE (manager.isPresetModified());
    manager.slots[0].name = "Renamed";
    EXPECT_TRUE (manager.isPresetModified());
    manager.slots[0].name = manager.referenceSlots[0].name;
    // Changed after the capture: the comparison sees the live value, not just what the slot held
    // before.
    p (frequency).setValue (false, 2000.0);
    EXPECT_TRUE (manager.isPresetModified());
}

TEST_F (ParamManagerTest, WritesValueTextsSettingsAndExactNumbers)
{
    auto slot = record (2.25, 2551.0, 1.0, 5.0);
    slot.values[gain] = 0.1;
    slot.customSettings = { { "CUSTOM_A", "x < y" } };

    juce::XmlElement element ("Sarnivo");
    element.setAttribute ("_Name_", "Mine");
    manager.writePresetValues (slot, element, true);

    EXPECT_EQ (element.getStringAttribute ("gainParam"), "0.1");
    // Frequency texts of this size move in steps of 100: 2551 becomes 2600 and 4449 becomes 4400.
    // The logical child keeps the number itself, 2551.0.
    EXPECT_EQ (element.getStringAttribute ("freqParam"), "2600");
    EXPECT_EQ (element.getStringAttribute ("lockedParam"), "On");
    EXPECT_FALSE (element.hasAttribute ("hiddenParam"));
    EXPECT_EQ (element.getStringAttribute ("CUSTOM_A"), "x < y");
    EXPECT_EQ (element.getStringAttribute ("_Name_"), "Mine");

    auto* logical = element.getChildByName ("logical");
    ASSERT_NE (logical, nullptr);
    EXPECT_EQ (logical->getStringAttribute ("freqParam"), "2551.0");
    EXPECT_EQ (logical->getStringAttribute ("lockedParam"), "1.0");
    EXPECT_FALSE (logical->hasAttribute ("hiddenParam"));

    // The text first, then the exact number; either is held at the step its text shows.
    PresetSlot back (count);
    // Serialising and parsing again shows that the written text alone carries the values.
    manager.applyPresetElement (back, *SafeXml::parse (element.toString()));
    EXPECT_EQ (back.values[frequency], 2600.0);

    element.setAttribute ("freqParam", "unreadable");
    logical->setAttribute ("freqParam", 4449.0);
    manager.applyPresetElement (back, *SafeXml::parse (element.toString()));
    EXPECT_EQ (back.values[frequency], 4400.0);

    // Written twice, one "logical" child and each attribute once.
    manager.writePresetValues (slot, element, true);
    EXPECT_EQ (element.getNumChildElements(), 1);
}

TEST_F (ParamManagerTest, PartialElementMarksOnlyWhatItNames)
{
    manager.defaultCustomSettings = { { "CUSTOM_B", "default" } };
    auto slot = record (1.0, 100.0, 0.0, 0.0);

    // A partial element neither gains default settings nor marks what it leaves out. FOREIGN is
    // dropped since it is not among the custom keys.
    manager.applyPresetElement (slot, *parse ("<p _Partial_=\"yes\" gainParam=\"-4.5\" CUSTOM_A=\"a\" FOREIGN=\"f\"/>"));
    EXPECT_TRUE (slot.partial);
    EXPECT_TRUE (slot.used);
    EXPECT_TRUE (slot.changed);
    EXPECT_EQ (slot.values[gain], -4.5);
    EXPECT_EQ (slot.present, (std::vector<bool> { true, false, false, false }));
    EXPECT_EQ (slot.customSettings, (CustomSettings { { "CUSTOM_A", "a" } }));

    auto complete = record (1.0, 100.0, 0.0, 0.0);
    // Without the partial mark everything counts as present: the frequency keeps the slot's 100,
    // and the missing CUSTOM_B comes from the defaults.
    manager.applyPresetElement (complete, *parse ("<p gainParam=\"-4.5\" CUSTOM_A=\"a\"/>"));
    EXPECT_FALSE (complete.partial);
    EXPECT_EQ (complete.present, (std::vector<bool> { true, true, true, true }));
    EXPECT_EQ (complete.values[frequency], 100.0);
    EXPECT_EQ (complete.customSettings, (CustomSettings { { "CUSTOM_A", "a" }, { "CUSTOM_B", "default" } }));
}

TEST_F (ParamManagerTest, UnreadableTextFallsBackToLogicalThenToTheLiveValue)
{
    p (gain).setValue (false, 5.0);

    // Slot, live and logical values are 1, 5 and 3, so the result names its source. The child's
    // tag is found in capitals too.
    auto slot = record (1.0, 100.0, 0.0, 0.0);
    manager.applyPresetElement (slot, *parse ("<p gainParam=\"loud\"><LOGICAL gainParam=\"3.0\"/></p>"));
    EXPECT_EQ (slot.values[gain], 3.0);

    slot = record (1.0, 100.0, 0.0, 0.0);
    manager.applyPresetElement (slot, *parse ("<p gainParam=\"nan\"/>"));
    EXPECT_EQ (slot.values[gain], 5.0);
    EXPECT_TRUE (slot.present[gain]);

    // A "logical" text that holds no number gives 0.
    slot = record (1.0, 100.0, 0.0, 0.0);
    manager.applyPresetElement (slot, *parse ("<p><logical gainParam=\"inf\"/></p>"));
    EXPECT_EQ (slot.values[gain], 0.0);
}

TEST_F (ParamManagerTest, AttributeNamesAreExactAndTheShortNameIsAFallback)
{
    auto slot = record (1.0, 100.0, 0.0, 0.0);
    // Unlike the logical tag, attribute names must match in case, so both are ignored and nothing
    // is marked.
    manager.applyPresetElement (slot, *parse ("<p _Partial_=\"1\" GAINPARAM=\"7\" FreqParam=\"50\"/>"));
    EXPECT_EQ (slot.values[gain], 1.0);
    EXPECT_EQ (slot.values[frequency], 100.0);
    EXPECT_EQ (slot.present, (std::vector<bool> { false, false, false, false }));

    manager.applyPresetElement (slot, *parse ("<p _Partial_=\"1\" g=\"7\"/>"));
    EXPECT_EQ (slot.values[gain], 7.0);
    EXPECT_TRUE (slot.present[gain]);

    // The id wins over the short name.
    manager.applyPresetElement (slot, *parse ("<p gainParam=\"2\" g=\"7\"/>"));
    EXPECT_EQ (slot.values[gain], 2.0);
}

TEST_F (ParamManagerTest, CopyingARecordLeavesItsPartialMark)
{
    auto source = record (1.0, 100.0, 0.0, 0.0);
    source.partial = true;
    source.used = true;
    source.name = "Source";

    // Neither copying nor assigning transfers the mark: a new slot starts without it and an
    // existing target keeps its own. Code that needs it on a copy has to set it.
    PresetSlot copy (source);
    EXPECT_FALSE (copy.partial);
    EXPECT_TRUE (copy.used);
    EXPECT_EQ (copy.name, "Source");

    PresetSlot target (count);
    target.partial = true;
    source.partial = false;
    target = source;
    EXPECT_TRUE (target.partial);
    EXPECT_EQ (target.values, source.values);
}
} // namespace
