#include "FreshSettingsTest.h"
#include "core/PluginFactory.h"
#include "support/ProcessorSignals.h"
#include "support/ProductHostView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <utility>
#include <vector>

/*  The control-change rule (tests/dsp/engine/ControlChangeTest.cpp) for factory programs selected
    while audio plays: from the change until it settles the output never peaks more than 1 dB
    above the larger of the two programs' own peaks on the same signal. The whole processor runs
    at the engines' blocks of 32 frames, so each program's parameters reach the engines at once. */

namespace
{
namespace ps = processorSignals;

constexpr int engineBlock = 32;
constexpr double programSettleSeconds = 0.3; // fades, auto gain and the saturation stages' levels settle
constexpr double programWindowSeconds = 0.2;
constexpr float programInputPeak = 0.1f;

/** The output's peak over the window, with `from` selected through the settling and `to` at the
    window's start (the same program: the steady peak). */
float windowPeak (double rate, int from, int to, const std::vector<float>& left, const std::vector<float>& right)
{
    auto processor = createFerrowinProcessor();
    processor->setPlayConfigDetails (2, 2, rate, engineBlock);
    processor->prepareToPlay (rate, engineBlock);
    processor->setCurrentProgram (from);

    const int settle = (int) (programSettleSeconds * rate) / engineBlock * engineBlock;
    const auto out = ps::process (*processor, left, right, engineBlock, [&] (int block) {
        if (block * engineBlock == settle && to != from)
            processor->setCurrentProgram (to);
    });

    processor->releaseResources();
    float peak = 0.0f;

    for (const auto& channel : out)
        for (size_t i = (size_t) settle; i < channel.size(); ++i)
            peak = std::max (peak, std::abs (channel[i]));

    return peak;
}
} // namespace

class ProgramChangeTest : public FreshSettingsTest
{
};

TEST_F (ProgramChangeTest, FactoryProgramChangesNeverOvershootTheLargerSteadyPeak)
{
    const int programs = (int) productHostView::factoryPrograms.size();

    // Twenty pairs drawn with a fixed seed, and the pairs the fault was found on.
    std::vector<std::pair<int, int>> pairs { { 19, 4 }, { 4, 17 } };
    std::mt19937 random (82);

    while (pairs.size() < 22)
    {
        const int from = (int) (random() % (unsigned) programs), to = (int) (random() % (unsigned) programs);

        if (from != to && std::find (pairs.begin(), pairs.end(), std::pair (from, to)) == pairs.end())
            pairs.emplace_back (from, to);
    }

    const float oneDb = std::pow (10.0f, 1.0f / 20.0f);
    int failed = 0, cases = 0;

    for (const double rate : { 48000.0, 192000.0 })
    {
        const int length = (int) ((programSettleSeconds + programWindowSeconds) * rate);
        const auto left = ps::noise (length, 11, programInputPeak);
        const auto right = ps::noise (length, 12, programInputPeak);
        std::map<int, float> steady;

        for (const auto& [from, to] : pairs)
        {
            for (const int program : { from, to })
                if (steady.count (program) == 0)
                    steady[program] = windowPeak (rate, program, program, left, right);

            const float bound = std::max (steady[from], steady[to]);
            const float peak = windowPeak (rate, from, to, left, right);
            ++cases;
            failed += peak <= bound * oneDb ? 0 : 1;

            EXPECT_LE (peak, bound * oneDb) << productHostView::factoryPrograms[(size_t) from] << " (" << from << ") to "
                                            << productHostView::factoryPrograms[(size_t) to] << " (" << to << ") at " << rate
                                            << " Hz: peak " << peak << ", steady peak " << bound << " (" << peak / bound << "x)";
        }
    }

    std::printf ("%d of %d program changes overshot\n", failed, cases);
}
