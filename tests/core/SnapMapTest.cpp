#include "core/DecibelParameter.h"
#include "core/DiscreteParameter.h"
#include "core/FrequencyParameter.h"

#include "ParameterMakers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
Parameter makeLinear (double minimum = -18.0, double maximum = 18.0)
{
    return Parameter ("linearParam", "", "", 0, "", 0, minimum, maximum, 0.0);
}

void expectValues (const Parameter& p, const std::vector<double>& expected, double tolerance = 1.0e-9)
{
    const auto& values = p.getSnapValues();
    ASSERT_EQ (values.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], tolerance) << "value " << i;
}

TEST (SnapMap, ListThatStartsAndEndsOnTheRangeAddsNothing)
{
    auto gain = makeGain();
    gain.setSnapMap ("-18,-16,-14,-12,-10,-8,-6,-4,-2,0,2,4,6,8,10,12,14,16,18");
    expectValues (gain, { -18, -16, -14, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18 });
}

TEST (SnapMap, ListGetsTheMinimumInFrontAndTheMaximumAppended)
{
    auto frequency = makeFrequency();
    frequency.setSnapMap ("30,40,60,85,120,175,250,350,500,700,1k");
    expectValues (frequency, { 20, 30, 40, 60, 85, 120, 175, 250, 350, 500, 700, 1000, 20000 });
}

TEST (SnapMap, ListEdgeCases)
{
    auto frequency = makeFrequency();

    // The first part does not read: no minimum in front.
    frequency.setSnapMap (",30,x,40");
    expectValues (frequency, { 30, 40, 20000 });

    frequency.setSnapMap ("");
    expectValues (frequency, { 20000 });

    auto negative = makeLinear (-1.0, 0.0);
    negative.setSnapMap ("");
    expectValues (negative, {});

    // Value names read as the parameter's own texts; a quoted part may hold a comma.
    DiscreteParameter mode ("modeParam", "", "", 0, 2, 0, "A|\"B,C\"|D", 0);
    mode.setSnapMap ("a,\"b,c\"");
    expectValues (mode, { 0, 1, 2 });
}

TEST (SnapMap, LinearSeries)
{
    auto linear = makeLinear();
    linear.setSnapMap (":-12:12:6");
    expectValues (linear, { -12, -6, 0, 6, 12 });

    auto small = makeLinear (0.0, 5.0);
    small.setSnapMap ("::");
    expectValues (small, { 0, 1, 2, 3, 4, 5 });

    small.setSnapMap (":1:x:2");
    expectValues (small, { 1, 3, 5 });

    // "S" counts steps, a lower-case "s" is a plain step.
    auto ten = makeLinear (0.0, 10.0);
    ten.setSnapMap (":0:10:5S");
    expectValues (ten, { 0, 2, 4, 6, 8, 10 }, 1.0e-5);
    ten.setSnapMap (":0:10:5s");
    expectValues (ten, { 0, 5, 10 });
    // Ten steps by default; ten single-precision additions of 0.1 end just above the top.
    ten.setSnapMap (":0:10:S");
    EXPECT_EQ (ten.getSnapValues().size(), 10u);
    EXPECT_NEAR (ten.getSnapValues().back(), 9.0, 1.0e-5);
    ten.setSnapMap (":0:1:0.25L");
    expectValues (ten, { 0, 0.25, 0.5, 0.75, 1 });
    ten.setSnapMap (":0:2:0");
    expectValues (ten, { 0, 1, 2 });

    // A series that runs backwards produces nothing.
    ten.setSnapMap (":8:2:1");
    expectValues (ten, {});
}

TEST (SnapMap, FrequencySeriesByStepsAndByRatio)
{
    auto frequency = makeFrequency();

    frequency.setSnapMap (":20:20000:4S");
    expectValues (frequency, { 20, 112.468, 632.456, 3556.56, 20000 }, 0.05);

    // Steps of the normalised distance from 100 to 200 double each time; the position of 1600,
    // reached by single-precision additions, lands just above the end.
    frequency.setSnapMap (":100:1600:100");
    expectValues (frequency, { 100, 200, 400, 800 }, 0.01);

    frequency.setSnapMap (":100:1600:100L");
    EXPECT_EQ (frequency.getSnapValues().size(), 16u);
    EXPECT_EQ (frequency.getSnapValues().back(), 1600.0);
}

TEST (SnapMap, DecibelPlainStepsAreLinear)
{
    auto gain = makeGain();
    gain.setSnapMap (":-6:6:3");
    expectValues (gain, { -6, -3, 0, 3, 6 }, 1.0e-5);
}

TEST (SnapMap, SeriesThatDoNotAdvanceEndAfterTheirFirstValue)
{
    auto linear = makeLinear (0.0, 10.0);
    const char* stuck[] = { ":0:10:-1", ":0:10:-3S", ":0:10:-1L" };

    for (auto* spec : stuck)
    {
        linear.setSnapMap (spec);
        expectValues (linear, { 0 });
    }

    // Low at the top of the range: low + step lies beyond it, so the step is no distance at all.
    auto frequency = makeFrequency();
    frequency.setSnapMap (":20000:20000:100");
    expectValues (frequency, { 20000 });
}

TEST (SnapMap, HugeSeriesAndListsAreCapped)
{
    auto unit = makeLinear (0.0, 1.0);
    unit.setSnapMap (":0:1:100000000S");
    EXPECT_EQ ((int) unit.getSnapValues().size(), Parameter::maxSnapValues);

    unit.setSnapMap (":0:1:0.000000001L");
    EXPECT_EQ ((int) unit.getSnapValues().size(), Parameter::maxSnapValues);

    juce::StringArray parts;

    for (int i = 0; i < 5000; ++i)
        parts.add ("0.5");

    unit.setSnapMap (parts.joinIntoString (","));
    EXPECT_EQ ((int) unit.getSnapValues().size(), Parameter::maxSnapValues);
    EXPECT_EQ (unit.getSnapValues().back(), 1.0);
}

TEST (SnapMap, DefaultSnapMapOfADecibelRange)
{
    auto gain = makeGain();
    gain.createDefaultSnapMap();

    std::vector<double> expected;

    for (int i = -18; i <= 18; i += 2)
        expected.push_back (i);

    expectValues (gain, expected, 1.0e-9);
}

TEST (SnapMap, DefaultSnapMapOfAFrequencyRange)
{
    auto frequency = makeFrequency();
    frequency.createDefaultSnapMap();

    const auto& values = frequency.getSnapValues();
    ASSERT_EQ (values.size(), 11u);
    EXPECT_EQ (values.front(), 20.0);
    EXPECT_EQ (values.back(), 20000.0);

    for (size_t i = 1; i + 1 < values.size(); ++i)
    {
        EXPECT_GT (values[i], values[i - 1]);
        // Each is a stored text: whole Hz, or 100 Hz steps above 2500 Hz.
        const double grain = values[i] > 2500.0 ? 100.0 : 1.0;
        EXPECT_EQ (std::fmod (values[i], grain), 0.0) << values[i];
    }
}
} // namespace
