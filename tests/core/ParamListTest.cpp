/*
 * Checks how a ParamList owns its parameters, what it answers for entries it does not have, and
 * where getMakerDataFile places its files. The list tests use parameters that log their own
 * deletion, then read the log to see which object died and when. Bad or empty entries are
 * recognised by address, since the list hands out one shared invalidParameter for them. The folder
 * test works through the XDG_CONFIG_HOME environment variable, which belongs to the whole process.
 */
#include "core/DecibelParameter.h"
#include "core/DiscreteParameter.h"
#include "core/MakerDataFolder.h"
#include "core/ParamList.h"

#include "ScopedConfigFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Records its own destruction. */
class TracedParameter : public Parameter
{
public:
    TracedParameter (const juce::String& id, std::vector<juce::String>& log)
        : Parameter (id, "", "", 0, "", 0, 0.0, 1.0, 0.0)
        , destroyed (log)
    {
    }

    ~TracedParameter() override { destroyed.push_back (getId()); }

private:
    // Held by reference, so the vector must outlive each parameter that writes to it. The tests
    // declare it before the list for that reason: locals die in reverse order.
    std::vector<juce::String>& destroyed;
};

TEST (ParamList, BadIndicesAddressTheInvalidParameter)
{
    std::vector<juce::String> destroyed;
    ParamList list (7);

    for (int i = 0; i < 7; ++i)
        list.setParameter (i, std::make_unique<TracedParameter> ("p" + juce::String (i), destroyed));

    EXPECT_EQ (&list.getParameter (7), &invalidParameter);
    EXPECT_EQ (&list.getParameter (-1), &invalidParameter);
    EXPECT_EQ (list.getParameter (3).getId(), "p3");

    // The list keeps what it held and deletes the parameter it could not take.
    list.setParameter (7, std::make_unique<TracedParameter> ("extra", destroyed));
    ASSERT_EQ (destroyed.size(), 1u);
    EXPECT_EQ (destroyed[0], "extra");

    // Replacing an entry deletes the old parameter.
    list.setParameter (2, std::make_unique<TracedParameter> ("new2", destroyed));
    EXPECT_EQ (destroyed.back(), "p2");
    EXPECT_EQ (list.getParameter (2).getId(), "new2");
}

TEST (ParamList, DeletesItsParametersFromTheLastToTheFirst)
{
    std::vector<juce::String> destroyed;

    {
        // The inner scope ends the list's life before the log is read.
        ParamList list (3);

        for (int i = 0; i < 3; ++i)
            list.setParameter (i, std::make_unique<TracedParameter> ("p" + juce::String (i), destroyed));
    }

    EXPECT_EQ (destroyed, (std::vector<juce::String> { "p2", "p1", "p0" }));
}

TEST (ParamList, EntriesNotYetSetAddressTheInvalidParameter)
{
    ParamList list (2);
    EXPECT_EQ (&list.getParameter (0), &invalidParameter);
    // A negative count gives an empty list.
    EXPECT_EQ (ParamList (-3).getParameterCount(), 0);
}

TEST (ParamList, InvalidParameterReadsZeroAndRefusesEveryChange)
{
    auto& p = invalidParameter;
    EXPECT_EQ (p.getId(), "invalid");
    EXPECT_EQ (p.getName(), "invalid"); // built with an empty name, so the id spec stands in

    // Force is on for the two sets that have such a flag, so the refusal cannot be mistaken for
    // the skipping of an unchanged value.
    p.setValue (true, 0.7);
    p.setNormalisedValue (true, Parameter::valueChange, 0.7f);
    p.setValueFromText ("1");
    p.setDefaultValue (1.0);
    p.setRange (0, false, 0.0, 10.0, 5.0);
    p.setVisibleRange (0, 0.5, 1.0, 0.5);
    p.setChanged (0xFFFFFFFF);
    p.setSnapMap ("0,0.5,1");
    p.createDefaultSnapMap();

    EXPECT_EQ (p.getValue(), 0.0);
    EXPECT_EQ (p.getNormalisedValue(), 0.0f);
    EXPECT_EQ (p.getDefaultValue(), 0.0);
    EXPECT_EQ (p.getMaximum(), 1.0);
    EXPECT_EQ (p.getVisibleMinimum(), 0.0);
    EXPECT_EQ (p.getChangeBits(), 0u);
    EXPECT_TRUE (p.getSnapValues().empty());
}

TEST (ParamList, CompletionGivesContinuousParametersTheirDefaultSnapMap)
{
    ParamList list (4);
    list.setParameter (0, std::make_unique<DecibelParameter> ("gain", "", "dB", 1, "", 0, -18.0, 18.0, 0.0));
    list.setParameter (1, std::make_unique<DiscreteParameter> ("mode", "", "", 0, 2, 0, "a|b|c", 0));
    // Index 2 stays empty, so this parameter sits behind a gap.
    list.setParameter (3, std::make_unique<DecibelParameter> ("late", "", "dB", 1, "", 0, -18.0, 18.0, 0.0));
    list.completeList();

    // 19 values fit steps of 2 dB over the 36 dB range with both ends counted: 36 / 2 + 1.
    EXPECT_EQ (list.getParameter (0).getSnapValues().size(), 19u);
    EXPECT_TRUE (list.getParameter (1).getSnapValues().empty());

    // The missing entry 2 ends the completion.
    EXPECT_TRUE (list.getParameter (3).getSnapValues().empty());
}

TEST (MakerDataFolder, FollowsXdgConfigHome)
{
    ScopedConfigFolder config;
    const auto expected = config.getFolder().getChildFile ("Sarnivo");
    EXPECT_EQ (getMakerDataFile ({}), expected.getFullPathName());
    EXPECT_EQ (getMakerDataFile ("global.conf"), expected.getChildFile ("global.conf").getFullPathName());

    // A relative or missing value means ~/.config.
    const auto fallback = testenv::homeFolder().getChildFile (".config/Sarnivo").getFullPathName();
    // The final 1 lets setenv replace a value already there; with 0 an existing value would stay.
    setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ (getMakerDataFile ({}), fallback);
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (getMakerDataFile ({}), fallback);
}
} // namespace
