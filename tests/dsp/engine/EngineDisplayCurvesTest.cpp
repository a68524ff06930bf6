/*
 * Checks the decibel curves and the learning spectrum that an engine supplies for display, for
 * both sample types. The fixture prepares an engine and builds its frequency grid, a test then
 * changes settings or writes engine fields directly, and curves() collects what getResponseCurves
 * returns. That result holds two levels per frequency side by side, first the one with the filters
 * and then the one without them. No audio is processed, so the levels come from the settings
 * alone.
 */
#include "dsp/engine/EQDsp.h"

#include "support/AllocationCounter.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using testenv::gainOf;

template <typename T>
class DisplayCurvesOnEachSampleType : public testing::Test
{
protected:
    /** An engine at 48 kHz with every section off and the curve grid on the given frequencies. */
    std::unique_ptr<EQEngine<T>> engineWith (QualityMode quality, const std::vector<double>& frequencies)
    {
        auto engine = std::make_unique<EQEngine<T>>();
        engine->quality = quality;
        engine->prepare (48000.0);

        // Passing true as the third argument turns a band off; the tests below pass false to turn
        // one on.
        for (int band = 0; band < 3; ++band)
            engine->setBand (band, 0, true, 0.01, 1.0);

        // The grid is built from the processing rate, so this has to follow prepare.
        engine->curves.requestedFrequencies = frequencies;
        engine->curves.buildGrids (engine->getProcessingRate());
        return engine;
    }

    std::vector<double> curves (EQEngine<T>& engine)
    {
        // Room for two levels at each of 512 frequencies. The fill value is far from any expected
        // level, so an entry that is counted but not written shows up as a failure.
        std::vector<double> out (1024, 12345.0);
        out.resize (2 * engine.getResponseCurves (out.data(), 512));
        return out;
    }
};

using SampleTypeList = testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (DisplayCurvesOnEachSampleType, SampleTypeList);

TYPED_TEST (DisplayCurvesOnEachSampleType, FlatCurvesShowTheOutputGain)
{
    auto engine = this->engineWith (qualityFull, { 20.0, 1000.0, 15000.0 });
    engine->outputGain = gainOf (-6.0);

    for (double level : this->curves (*engine))
        EXPECT_NEAR (level, -6.0, 1e-9);

    std::vector<double> learn (63);
    ASSERT_EQ (engine->getMagnitudeCurveDb (learn.data(), 63), 63u);

    for (double level : learn)
        EXPECT_NEAR (level, -6.0, 1e-9);
}

TYPED_TEST (DisplayCurvesOnEachSampleType, ADeepCutShowsTheFloorAndTheSecondCurveLeavesTheFiltersOut)
{
    auto engine = this->engineWith (qualityFull, { 1.0, 5000.0 });
    engine->setHighPass (true, highPassNormal, 350.0 / 48000.0);

    const auto levels = this->curves (*engine);
    ASSERT_EQ (levels.size(), 4u);
    // Entries 0 and 1 belong to 1 Hz, entry 2 to 5 kHz. The floor is 10 * log10 (1e-7) = -70 dB,
    // met exactly.
    EXPECT_EQ (levels[0], -70.0) << "a squared magnitude below 1e-7";
    EXPECT_NEAR (levels[1], 0.0, 1e-9) << "without the high-pass";
    EXPECT_NEAR (levels[2], 0.0, 0.01);
}

TYPED_TEST (DisplayCurvesOnEachSampleType, AnEmptyCurveGridWritesNothing)
{
    auto engine = this->engineWith (qualityFull, {});
    std::vector<double> out (4, 7.0);
    EXPECT_EQ (engine->getResponseCurves (out.data(), 512), 0u);
    EXPECT_EQ (out, std::vector<double> (4, 7.0));
}

TYPED_TEST (DisplayCurvesOnEachSampleType, LiveCurvesFollowTheDesignBeforeTheRebuildAndShowTheAnalogShape)
{
    auto engine = this->engineWith (qualityLive, { 15000.0 });
    engine->setBand (1, 0, false, 15000.0 / 48000.0, gainOf (6.0));
    ASSERT_TRUE (engine->liveEngine.dirty) << "not rebuilt yet";

    std::vector<double> levels (2);
    // Starts after the vector has its memory, so the count covers the curve call alone.
    testenv::ScopedAllocationCounter counter;
    ASSERT_EQ (engine->getResponseCurves (levels.data(), 1), 1u);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_NEAR (levels[0], 6.0, 1e-9) << "the prototype's gain at its centre";
}

TYPED_TEST (DisplayCurvesOnEachSampleType, AutoGainEntersBothCurves)
{
    auto engine = this->engineWith (qualityFull, { 100.0, 1000.0 });
    engine->setBand (0, 0, false, 100.0 / 48000.0, gainOf (9.0));
    const auto without = this->curves (*engine);

    engine->setAutoGain (true);
    const double factorDb = 20.0 * std::log10 (engine->mainNetwork.autoGainFactor);
    // A factor close to 0 dB would let the comparison below pass even if auto gain were ignored.
    ASSERT_LT (factorDb, -0.1);
    const auto with = this->curves (*engine);

    for (size_t i = 0; i < with.size(); ++i)
        EXPECT_NEAR (with[i], without[i] + factorDb, 1e-9) << i;
}

TYPED_TEST (DisplayCurvesOnEachSampleType, TheLearnedSpectrumIsTheMeanOfTheAccumulatedOnes)
{
    auto engine = this->engineWith (qualityFull, {});
    const size_t n = engine->learnAccumulator.size();
    ASSERT_GT (n, 0u);
    std::vector<double> mean (n, 9.0);

    EXPECT_EQ (engine->getAccumulatedSpectrum (mean.data(), n), n);
    EXPECT_EQ (mean, std::vector<double> (n, 0.0)) << "nothing accumulated: zeros, no division";

    engine->learnAccumulator[3] = 3.0f;
    engine->accumulatedFrames = 3;
    engine->getAccumulatedSpectrum (mean.data(), n);
    // The mean is formed in float as sum times reciprocal; 3 * (1/3) rounds to 1.
    EXPECT_EQ (mean[3], (double) (3.0f * (1.0f / 3.0f)));
    EXPECT_EQ (engine->getAccumulatedSpectrum (mean.data(), n - 1), 0u) << "no room";
}
} // namespace
